// The external editors menu with editors of the test's own, a desktop that the test answers for, and tvrecordargs
// as the editor: each start leaves a record of the program's working folder and arguments.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/PopupExternalEditors.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "text/DesktopEntry.h"
#include "windowbase/TarvexPrefs.h"

namespace popup_fixture {

struct TRecord {
  std::string Cwd;
  std::vector<std::string> Args;
  std::string Descriptors;  // "fds:" and the inherited descriptors above 2
  pid_t Pid = 0;
};

struct TEditorDef {
  std::u16string Caption, CommandLine, WorkingFolder, Extensions;
  bool Default = false, AllFiles = false;
};

class PopupFixture : public ::testing::Test {
 protected:
  testsupport::TTempFolder Folder;
  testsupport::TScopedEnv Env;
  TPopupExternalEditors::TEditors Editors;
  std::unique_ptr<TPopupExternalEditors> Menu = std::make_unique<TPopupExternalEditors>();
  std::vector<std::pair<std::u16string, std::u16string>> Errors;
  int Adverts = 0;
  TDesktopApp App;  // what the desktop answers for every file
  bool FileManagerAnswers = true;
  std::vector<std::pair<std::u16string, bool>> Managed;  // paths the file manager was asked to show
  std::vector<std::u16string> Opened;                    // paths the desktop opener got
  std::filesystem::path RecordDir;

  void SetUp() override {
    RecordDir = Folder.Path() / "records";
    std::filesystem::create_directories(RecordDir);
    Env.Set("TV_RECORD_DIR", RecordDir.string());
    Env.Set("TV_RECORD_HOLD", std::nullopt);
    Wire(*Menu);
  }

  void Wire(TPopupExternalEditors& M) {
    M.Editors = [this] { return &Editors; };
    M.OnShowError = [this](const std::u16string& Title, const std::u16string& Text) {
      Errors.emplace_back(Title, Text);
    };
    M.OnShowEditorAdvert = [this] { ++Adverts; };
    M.Desktop.DefaultApp = [this](const std::u16string&) { return App; };
    M.Desktop.ShowInFileManager = [this](const std::u16string& Path, bool IsFolder, std::function<void()>) {
      if (FileManagerAnswers) Managed.emplace_back(Path, IsFolder);
      return FileManagerAnswers;
    };
    M.Desktop.Open = [this](const std::u16string& Path) { Opened.push_back(Path); };
  }

  TTarvexEditorPrefs& AddEditor(const TEditorDef& D) {
    auto e = std::make_unique<TTarvexEditorPrefs>();
    e->Caption = D.Caption;
    e->CommandLine = D.CommandLine;
    e->WorkingFolder = D.WorkingFolder;
    e->Extensions = D.Extensions;
    e->Default = D.Default;
    e->AllFiles = D.AllFiles;
    e->CompileMasks();
    Editors.push_back(std::move(e));
    return *Editors.back();
  }

  static std::u16string Recorder() {
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/tvrecordargs")).toStdU16String();
  }
  // A command line that starts the recorder, followed by Rest.
  static std::u16string RecorderCommand(const std::u16string& Rest) {
    return QuoteCommandArgument(Recorder()) + (Rest.empty() ? u"" : u" " + Rest);
  }

  std::vector<TRecord> Records() const {
    std::vector<TRecord> out;
    for (const auto& e : std::filesystem::directory_iterator(RecordDir)) {
      if (e.path().extension() != ".rec") continue;
      const std::string bytes = testsupport::ReadBytes(e.path());
      TRecord r;
      r.Pid = static_cast<pid_t>(std::stol(e.path().stem().string()));
      size_t at = 0;
      for (size_t nul = bytes.find('\0'); nul != std::string::npos; at = nul + 1, nul = bytes.find('\0', at)) {
        if (at == 0)
          r.Cwd = bytes.substr(0, nul);
        else
          r.Args.push_back(bytes.substr(at, nul - at));
      }
      if (!r.Args.empty()) {
        r.Descriptors = r.Args.back();
        r.Args.pop_back();
      }
      out.push_back(std::move(r));
    }
    return out;
  }

  // Runs the event loop until Done answers true; false after a generous limit (a hung test, not a slow one).
  static bool WaitUntil(const std::function<bool()>& Done) { return QTest::qWaitFor(Done, 60000); }
  bool WaitForRecords(size_t N) const {
    return WaitUntil([&] { return Records().size() >= N; });
  }

  // The menu's items as the user sees them; "-" for a separator.
  static std::vector<std::string> Captions(const QMenu& M) {
    std::vector<std::string> out;
    for (QAction* a : M.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  }

  static std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }
};

}  // namespace popup_fixture
