// The fixture of the undo manager's tests: a sandboxed user (the trash lies inside it), a folder of files and
// backups, an injected mount table with a media folder of the test's own, the process-wide controls, and
// helpers that record files as an action left them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "managers/UndoControl.h"
#include "managers/UndoStatus.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexUndo.h"
#include "platform/filetree.h"
#include "platform/strings.h"
#include "support/TestArchives.h"
#include "support/TestFolders.h"
#include "support/WaitUntil.h"

// Statuses print as their words in failure messages.
inline void PrintTo(TUndoStatusFile S, std::ostream* Os) { *Os << UndoStatusFileTable.Word(S); }
inline void PrintTo(TUndoStatusAction S, std::ostream* Os) { *Os << UndoStatusActionTable.Word(S); }

namespace undotest {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

inline constexpr double kSecond = 1.0 / 86400.0;

class UndoTest : public ::testing::Test {
 public:
  explicit UndoTest(bool Watch = false) { MakeControls(Watch); }
  ~UndoTest() override {
    // Records leave the drive trees before the controls go.
    History.reset();
    Controls.reset();
  }

  void MakeControls(bool Watch) {
    History.reset();
    TManagedUndoDrives::TOptions O;
    O.ReadMountTable = [this] {
      std::lock_guard Hold(MountsLock);
      return Mounts;
    };
    O.MediaFolders = {{B("media"), false}};
    O.UserName = "";
    O.Watch = Watch;
    O.MountTableMaxAgeMs = 0;
    Controls = std::make_unique<TUndoControls>(O);
    History = std::make_unique<TTarvexUndo>();
  }

  std::string B(const std::string& Leaf) const { return (Root() / Leaf).string(); }
  std::u16string U(const std::string& Leaf) const { return plat::FileNameToUnicode(B(Leaf)); }
  const fs::path& Root() const { return Sandbox.Temp().Path(); }

  void Put(const std::string& Leaf, const std::string& Bytes) {
    fs::create_directories(fs::path(B(Leaf)).parent_path());
    WriteBytes(B(Leaf), Bytes);
  }
  std::string Get(const std::string& Leaf) const { return ReadBytes(B(Leaf)); }
  bool Exists(const std::string& Leaf) const { return fs::exists(B(Leaf)); }
  // Moves the file's last-write time by Seconds.
  void Shift(const std::string& Leaf, double Seconds) {
    TDateTime D;
    int64_t S;
    ASSERT_TRUE(GetFileDateAndSize(U(Leaf), D, S));
    ASSERT_TRUE(plat::SetFileLastWriteTime(U(Leaf), D + Seconds * kSecond));
  }

  // The date and size of a file on disk or in an archive ("a.zip::x.txt"), as the action recorded them.
  static void Info(const std::u16string& Path, TDateTime& Date, int64_t& Size) {
    TUndoControl C;
    Date = 0;
    Size = 0;
    if (C.Locate(Path)) C.GetFileInfo(Date, Size);
    C.ReleaseArchives();
  }

  // A file record as the action left it: ages and sizes from the files now. Empty leaves give empty paths.
  static TUndoFile& Record(TUndoAction& A, const std::u16string& Source, const std::u16string& Target,
                           const std::u16string& Backup, bool BackupNeeded) {
    TDateTime TA = 0, BA = 0;
    int64_t TS = 0, BS = 0;
    Info(Target, TA, TS);
    if (!Backup.empty()) Info(Backup, BA, BS);
    return A.AddFile(Source, Target, Backup, false, BackupNeeded, TS, TA, BS, BA);
  }

  // A search-and-replace action over the given leaves: "<leaf>" changed, its backup "<leaf>.bak".
  TUndoAction& ReplaceAction(const std::vector<std::string>& Leaves) {
    auto A = std::make_unique<TUndoAction>();
    A->Kind = uakAction;
    for (const std::string& L : Leaves) Record(*A, U(L), U(L), U(L + ".bak"), true);
    return Add(std::move(A));
  }

  // Files "<leaf>" ("new") with backups "<leaf>.bak" ("old"), a replace action over them, the history reloaded.
  void Replaced(const std::vector<std::string>& Leaves) {
    for (const std::string& L : Leaves) {
      Put(L, "new");
      Put(L + ".bak", "old");
    }
    ReplaceAction(Leaves);
    Reload();
  }

  TUndoAction& Add(std::unique_ptr<TUndoAction> A) {
    History->AddAction(std::move(A));
    return *History->GetAction(0);
  }

  // The history written by the model's writer and read back, as the manager loads it (nothing current).
  void Reload() {
    const std::u16string File = U("history.tvu");
    History->SaveToFile(File);
    History.reset();
    History = TTarvexUndo::CreateFromFile(File);
  }

  // Every status of the history computed now.
  void CheckAll() {
    for (const auto& A : History->Actions) CheckStatus(*Controls, *A, UINT64_MAX);
  }

  void SetMounts(std::vector<std::string> Points) {
    std::lock_guard Hold(MountsLock);
    Mounts.clear();
    for (std::string& P : Points) {
      plat::TMountEntry E;
      E.MountPoint = std::move(P);
      E.FsType = "ext4";
      Mounts.push_back(E);
    }
  }

  // Waits until Done holds; the bound only ends a hang (sanitizer builds on a loaded machine are slow).
  static bool WaitFor(const std::function<bool()>& Done) {
    return testsupport::WaitUntil(Done, std::chrono::seconds(60));
  }

  testsupport::TUserSandbox Sandbox;
  std::mutex MountsLock;
  std::vector<plat::TMountEntry> Mounts = {[] {
    plat::TMountEntry E;
    E.MountPoint = "/";
    E.FsType = "ext4";
    return E;
  }()};
  std::unique_ptr<TUndoControls> Controls;
  std::unique_ptr<TTarvexUndo> History;
};

using testsupport::MakeZip;
using testsupport::ZipContents;

}  // namespace undotest
