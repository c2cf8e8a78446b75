// Real files and preferences for the tests of the editor document core and the match editor: a private folder,
// the program's preferences with no backups and no schemes, a core that keeps its errors and undo actions, and a
// record of a replace action's results with matches at given positions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "mainwindow/TarvexEditorCore.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexUndo.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

namespace editorcore_fixture {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

inline std::u16string Wide(const fs::path& P) { return plat::FileNameToUnicode(P.string()); }
inline std::string Narrow(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

inline std::string TextOf(const TVQEditorData& Data) {
  std::u16string s;
  Data.GetText(s);
  return Narrow(s);
}

class EditorCoreFixture : public ::testing::Test {
 protected:
  EditorCoreFixture()
      : cscs_(Folder("schemes/user"), Folder("schemes/program")),
        fns_(Folder("schemes/user"), Folder("schemes/program")),
        prefs_(cscs_, fns_, proxy_) {
    prefs_.SetDefaults();
    prefs_.BackupType = btNone;
  }

  std::u16string Folder(const std::string& Leaf) {
    fs::create_directories(sandbox_.Temp().Path() / Leaf);
    return Wide(sandbox_.Temp().Path() / Leaf);
  }
  fs::path P(const std::string& Leaf) const { return sandbox_.Temp().Path() / Leaf; }
  std::u16string Put(const std::string& Leaf, const std::string& Bytes) const {
    fs::create_directories(P(Leaf).parent_path());
    WriteBytes(P(Leaf), Bytes);
    return Wide(P(Leaf));
  }
  // A core on the test's preferences that keeps its errors and undo actions.
  std::unique_ptr<TTarvexEditorCore> NewCore(TUndoActionKind Kind = uakEditor) {
    auto core = std::make_unique<TTarvexEditorCore>(Kind);
    core->Prefs = &prefs_;
    core->OnError = [this](const std::u16string& Text) { Errors.push_back(Text); };
    core->OnUndoAction = [this](std::unique_ptr<TUndoAction> Action) { Actions.push_back(std::move(Action)); };
    return core;
  }
  // Replaces the whole text of Core's buffer.
  static void Type(TTarvexEditorCore& Core, const std::u16string& Text) {
    Core.Data().ReplaceWithTextBetween(Text, 0, Core.Data().Size);
  }
  void RuleFor(const std::u16string& Mask, TVQEditDataFormat Format) {
    auto d = std::make_unique<TTarvexDataFormatPrefs>();
    d->FileMask = Mask;
    d->DataFormat = Format;
    prefs_.DataFormats.insert(prefs_.DataFormats.begin(), std::move(d));
    prefs_.CompileDataFormatMasks();
  }

  testsupport::TUserSandbox sandbox_;
  TCSCSList cscs_;
  TFileNavigatorList fns_;
  TProxySettings proxy_{TDetectedProxy{}};
  TTarvexPrefs prefs_;
  TSearchPrefsScope scope_{prefs_};
  std::vector<std::u16string> Errors;
  std::vector<std::unique_ptr<TUndoAction>> Actions;
};

// A results record of Name with a match for each (start, stop, replacement) on a replace action's results.
struct TRecord {
  TTarvexResults Results;
  TResultsFileSource* File = nullptr;
  std::vector<TResultsMatch*> Matches;

  TRecord(const std::u16string& Name, const std::u16string& Text,
          const std::vector<std::tuple<int64_t, int64_t, std::u16string>>& Ranges) {
    Results.ActionType = atReplace;
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = Name;
    for (const auto& [start, stop, replacement] : Ranges) {
      // Positions are bytes of the file (one byte per character here).
      TResultsMatch* m = f->AddMatch(0, Text.substr(size_t(start), size_t(stop - start)), 0, 0, {}, start, stop);
      m->SetReplacement(replacement);
      Matches.push_back(m);
    }
    f->MarkMatched();
    File = f.get();
    Results.AddFile(std::move(f), 0);
  }
};

}  // namespace editorcore_fixture
