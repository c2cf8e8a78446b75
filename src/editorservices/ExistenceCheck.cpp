// Existence checks grouped by mount, one worker thread per mount, with a time-out (see ExistenceCheck.h).
#include "editorservices/ExistenceCheck.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fileinfo.h"
#include "platform/storage.h"
#include "platform/strings.h"

namespace edsvc {

bool DefaultExistenceProbe(const std::u16string& Path, bool Folder) {
  return Folder ? plat::FolderExists(Path) : plat::FileExists(Path);
}

std::u16string MountGroupOf(const std::u16string& Path, const std::vector<plat::TMountEntry>& Table) {
  if (Path.empty() || Path[0] != u'/') return {};
  auto entry = plat::FindMountOf(plat::UnicodeToFileName(Path), Table);
  return entry ? plat::FileNameToUnicode(entry->MountPoint) : std::u16string{};
}

namespace {

// What the caller and the workers share; the workers keep it alive after a time-out.
struct TShared {
  std::mutex Lock;
  std::condition_variable Done;
  int Pending = 0;
  std::vector<bool> Results;
};

struct TGroup {
  std::u16string MountPoint;
  std::vector<size_t> Indexes;
  std::vector<TExistenceQuery> Queries;
};

}  // namespace

std::vector<bool> CheckExistence(const std::vector<TExistenceQuery>& Queries, const TExistenceOptions& Options) {
  std::vector<plat::TMountEntry> ownTable;
  const std::vector<plat::TMountEntry>* table = Options.Table;
  if (!table) {
    ownTable = plat::ReadMountTable();
    table = &ownTable;
  }
  std::map<std::u16string, TGroup> groups;
  for (size_t i = 0; i < Queries.size(); ++i) {
    std::u16string mount = MountGroupOf(Queries[i].Path, *table);
    TGroup& g = groups[mount];
    g.MountPoint = mount;
    g.Indexes.push_back(i);
    g.Queries.push_back(Queries[i]);
  }
  auto shared = std::make_shared<TShared>();
  shared->Results.assign(Queries.size(), false);
  TExistenceProbe probe = Options.Probe ? Options.Probe : TExistenceProbe(DefaultExistenceProbe);
  shared->Pending = static_cast<int>(groups.size());
  for (auto& [mount, group] : groups) {
    std::thread([shared, probe, g = std::move(group)] {
      std::vector<bool> found(g.Queries.size(), false);
      if (g.MountPoint.empty() || probe(g.MountPoint, true))
        for (size_t i = 0; i < g.Queries.size(); ++i) found[i] = probe(g.Queries[i].Path, g.Queries[i].Folder);
      std::lock_guard<std::mutex> hold(shared->Lock);
      for (size_t i = 0; i < found.size(); ++i) shared->Results[g.Indexes[i]] = found[i];
      --shared->Pending;
      shared->Done.notify_all();
    }).detach();
  }
  std::unique_lock<std::mutex> hold(shared->Lock);
  shared->Done.wait_for(hold, Options.Timeout, [&] { return shared->Pending == 0; });
  // A late worker may still write into shared->Results, so the answer is a copy taken under the lock; paths of
  // unfinished groups are still false there.
  return shared->Results;
}

}  // namespace edsvc
