// Any bytes may be an archive opened as a folder, and any entry of it may be an archive again. The first byte
// picks the name the archive is known by (and so its format); the rest is the archive file. Every item is
// extracted and every item whose name makes it an archive is opened in turn, with budgets lowered so that the
// nesting cap and the byte caps trip on small inputs. Opening, listing and extracting must end in a listing or
// an exception of ours (never a crash, a hang or a temporary file left behind), and an item name must be clean.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/TarvexArchive.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace {

constexpr int kMaxItemsPerArchive = 16;  // bounds the work per input
constexpr int kMaxNesting = 3;

const char16_t* const kNames[] = {u"a.zip", u"a.tar", u"a.tar.gz", u"a.tar.bz2", u"a.7z",  u"a.gz",  u"a.bz2",
                                  u"a.rar", u"a.cab", u"a.iso",    u"a.xar",     u"a.lha", u"a.rpm", u"a.deb"};

void Walk(TArchiveList& List, const std::u16string& Path, int Depth) {
  TListedArchive* a = nullptr;
  try {
    a = List.AcquireArchive(Path, false);
  } catch (const Exception&) {
    return;  // past the nesting cap, or the outer archive could not extract this one
  }
  if (!a) return;
  if (a->Opened) {
    const int n = std::min(a->ItemCount(), kMaxItemsPerArchive);
    for (int i = 0; i < n; ++i) {
      const TListedArchiveItem item = a->GetItem(i);
      std::u16string clean, reason;
      if (!CheckArchiveEntryName(item.PackedName, clean, reason) || clean != item.PackedName) std::abort();
      if (item.IsFolder) continue;
      try {
        std::u16string file;
        a->ExtractItem(i, true, file);
      } catch (const Exception&) {
      }
      if (Depth < kMaxNesting + 1 && DefaultArchiveFormatOfName(item.PackedName) != afNone)
        Walk(List, Path + u"::" + item.PackedName, Depth + 1);
    }
  } else if (a->ErrorText.empty()) {
    std::abort();  // a failure to open always says why
  }
  List.ReleaseArchive(a, false, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 64 * 1024) return 0;
  // One folder per process, removed when the process ends.
  struct TFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("tarvex-fuzz-archive-" + std::to_string(getpid()));
    TFolder() { std::filesystem::create_directories(Path); }
    ~TFolder() {
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
    }
  };
  static const TFolder holder;
  const std::filesystem::path& folder = holder.Path;
  const std::u16string name = kNames[Data[0] % std::size(kNames)];
  const std::filesystem::path file = folder / plat::UnicodeToFileName(name);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data + 1), static_cast<std::streamsize>(Size - 1));
  }
  {
    TArchiveList list;
    list.MaxNesting = kMaxNesting;
    list.MaxItemBytes = 32 * 1024;
    list.MaxArchiveBytes = 256 * 1024;
    list.ExpansionRatio = 4;
    list.MinExpansionBytes = 64 * 1024;
    Walk(list, plat::FileNameToUnicode(file.string()), 0);
    if (list.Count() != 0) std::abort();  // every archive released
  }
  // Every extracted item and nested copy is deleted when its archive is released.
  const std::filesystem::path temp = plat::UnicodeToFileName(plat::PrivateTempFolder());
  if (!std::filesystem::is_empty(temp)) std::abort();
  std::filesystem::remove(file);
  return 0;
}
