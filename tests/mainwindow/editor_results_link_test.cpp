// The editor panel and the results panel joined as the window joins them, offscreen: the replaced flags that the
// editor's replace, undo and redo change are recoloured in the results text (and followed there when the
// preferences ask), and replacing from the results a file the editor shows edits the editor's document, not the
// file on disk, without moving the results caret. A match opened from the results shows its line from the first
// column unless the match lies beyond the panel's width.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>

#include "EditorCoreFixture.h"
#include "editor/VQEditLinear.h"
#include "editor/VQEditorText.h"
#include "mainwindow/FrameEditor.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexAction.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "platform/dirlist.h"
#include "platform/qtdispatcher.h"

namespace {

using namespace editorcore_fixture;

class QuietResultsHost : public TResultsHost {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string&) override { Errors.push_back(Title); }
  void ClearAssistantError() override {}
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  std::vector<std::u16string> Errors;
};

class QuietEditorHost : public TEditorHost {
 public:
  // As a docked panel raised from behind another: it gets its size only when shown.
  void ShowEditorPanel() override {
    if (!Panel || Panel->isVisible()) return;
    Panel->resize(800, 300);
    Panel->show();
  }
  QWidget* Panel = nullptr;
  int AskCanClose(const std::u16string&) override { return eaNo; }
  int AskRunWrites(const std::u16string&, const std::function<bool()>&) override { return eaNo; }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  std::u16string AskOpenFile(const std::u16string&) override { return {}; }
  std::u16string AskSaveFile(const std::u16string&) override { return {}; }
};

class EditorResultsLink : public EditorCoreFixture {
 protected:
  EditorResultsLink() {
    plat::SetMainThreadDispatcher(&dispatcher_);
    Results = std::make_unique<TFrameResults>(ResultsHost);
    Results->resize(600, 300);
    (void)Results->winId();
    Editor = std::make_unique<TFrameEditor>(EditorHost);
    Editor->Prefs = &prefs_;
    Editor->Editor->Prefs = &prefs_;
    Editor->Editor->Core().Prefs = &prefs_;
    Editor->resize(500, 300);
    Editor->show();
    Editor->ConnectResults(Results.get());
  }
  ~EditorResultsLink() override {
    DropResults();
    Editor.reset();
    Results.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }

  // "one needle" on disk with the replacement "pin" for its needle, its item recording the file as the run saw it;
  // shown in both panels with the results text listing matches.
  void ShowOneFile() {
    DropResults();
    std::unique_ptr<TResultsFileSource> f = NewRecord("link/one.txt", "one needle\n");
    ASSERT_NE(f, nullptr);
    TResultsContext* c = f->InsertContext(0, 1, 0, 0, 0, 10, {}, u"one needle");
    Match = f->AddMatch(0, u"needle", 0, 0, {}, 4, 10);
    Match->SetContext(c, 5);
    Match->SetReplacement(u"pin");
    f->MarkMatched();
    File = f.get();
    Run->AddFile(std::move(f), 0);
    TTarvexAction action;
    action.ActionType = atReplace;
    Run->SetupForAction(action);
    Results->TakeResults(Run.get(), &Selection, action, false);
    Results->ComboDisplay->setCurrentIndex(rdoMatch);
    emit Results->ComboDisplay->activated(rdoMatch);
    Settle();
    Editor->SetResults(&Selection, Run.get(), true);
    ASSERT_TRUE(Editor->OpenFile(Path, File));
  }
  // New results with a record of the file Leaf holding Text, its item recording the file as the run saw it.
  std::unique_ptr<TResultsFileSource> NewRecord(const std::string& Leaf, const std::string& Text) {
    Run = std::make_unique<TTarvexResults>();
    Path = Put(Leaf, Text);
    auto* item = dynamic_cast<TFSFile*>(Selection.FindPath(Path, false, false, true, true));
    plat::TDirEntry e;
    if (!item || !plat::GetEntryKind(Path, e)) return nullptr;
    item->SetFileInfo(e.LastWrite, e.Size);
    return Run->CreateFileSource(item);
  }
  // Both panels let go of the results before they go.
  void DropResults() {
    if (!Run) return;
    Results->ResultsReleased(Run.get());
    Editor->ClearResultsLink();
    Run.reset();
  }
  void Settle() {
    for (int i = 0; i < 60000 && Results->ResultsView->Building(); ++i) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
    ASSERT_FALSE(Results->ResultsView->Building());
    QApplication::processEvents();
    Results->UpdateActions();
  }
  // The category of the match's entry in the results text (replaced or not).
  int32_t Category() const {
    const TTarvexData& text = Results->ResultsView->Data();
    const int32_t at = text.IndexOfMatch(Match);
    return at < 0 ? -1 : text.CategoryOf(at);
  }
  int64_t ResultsCaret() const { return Results->ResultsView->ResultsEditor().GetCaretOffset(); }
  std::string EditorText() const { return TextOf(Editor->Editor->Core().Data()); }

  plat::TQtMainThreadDispatcher dispatcher_;
  QuietResultsHost ResultsHost;
  QuietEditorHost EditorHost;
  std::unique_ptr<TFrameResults> Results;
  std::unique_ptr<TFrameEditor> Editor;
  TTarvexFileSelection Selection{true, false};
  std::unique_ptr<TTarvexResults> Run;
  std::u16string Path;
  TResultsFileSource* File = nullptr;
  TResultsMatch* Match = nullptr;
};

TEST_F(EditorResultsLink, ReplaceUndoAndRedoInTheEditorRecolourTheMatchInTheResults) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "the results follow the editor" : "the results caret stays");
    prefs_.EditNextPrevResults = follow;
    ShowOneFile();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Category(), kCatMatch);
    const int32_t entry = Results->ResultsView->Data().IndexOfMatch(Match);
    const int64_t entryStart = Results->ResultsView->Data().StartOf(entry);
    ASSERT_GT(entryStart, 0);
    Results->ResultsView->ResultsEditor().SetCaretOffset(0);

    Editor->Editor->LinearEditor()->SetCaretOffset(5);
    Editor->UpdateActions();
    ASSERT_TRUE(Editor->ActionReplace->isEnabled());
    Editor->ActionReplace->trigger();
    EXPECT_EQ(EditorText(), "one pin\n");
    EXPECT_TRUE(Match->SourceReplaced);
    EXPECT_EQ(Category(), kCatReplaced);
    EXPECT_EQ(ResultsCaret(), follow ? entryStart : 0);

    Results->ResultsView->ResultsEditor().SetCaretOffset(0);
    Editor->ActionUndo->trigger();
    EXPECT_EQ(EditorText(), "one needle\n");
    EXPECT_FALSE(Match->SourceReplaced);
    EXPECT_EQ(Category(), kCatMatch);
    EXPECT_EQ(ResultsCaret(), follow ? entryStart : 0);

    Editor->ActionRedo->trigger();
    EXPECT_TRUE(Match->SourceReplaced);
    EXPECT_EQ(Category(), kCatReplaced);

    // No to the close question gives the results the flags as saved, recoloured too.
    ASSERT_TRUE(Editor->CloseFile());
    EXPECT_FALSE(Match->SourceReplaced);
    EXPECT_EQ(Category(), kCatMatch);
  }
  EXPECT_EQ(ReadBytes(P("link/one.txt")), "one needle\n");
}

TEST_F(EditorResultsLink, ReplacingFromTheResultsAFileTheEditorShowsEditsTheEditorDocument) {
  prefs_.EditNextPrevResults = true;
  ShowOneFile();
  if (HasFatalFailure()) return;
  const TTarvexData& text = Results->ResultsView->Data();
  const int64_t inside = text.StartOf(text.IndexOfMatch(Match)) + 1;
  Results->ResultsView->ResultsEditor().SetCaretOffset(inside);
  Results->UpdateActions();
  ASSERT_TRUE(Results->ActionReplace->isEnabled());
  Results->ActionReplace->trigger();
  EXPECT_EQ(EditorText(), "one pin\n");
  EXPECT_TRUE(Editor->Modified());
  EXPECT_EQ(ReadBytes(P("link/one.txt")), "one needle\n") << "the file waits for the editor's save";
  EXPECT_EQ(Category(), kCatReplaced);
  EXPECT_EQ(ResultsCaret(), inside) << "the results' own command does not move its caret";
  EXPECT_TRUE(ResultsHost.Errors.empty());
  // The change is the editor's: its undo takes it back, in the results too.
  Editor->ActionUndo->trigger();
  EXPECT_EQ(EditorText(), "one needle\n");
  EXPECT_EQ(Category(), kCatMatch);
}

}  // namespace

namespace {

// The horizontal scroll of the editor's view, in characters.
int ColumnsScrolled(TFrameEditor& Editor) {
  TVQEditorText* text = Editor.Editor->TextEditor();
  return text ? text->ScrollX[text->ActiveView] / std::max<int>(1, text->CharWidth) : -1;
}

}  // namespace

TEST_F(EditorResultsLink, AMatchOpenedFromTheResultsShowsItsLineFromTheFirstColumn) {
  // The panel was hidden and small (a tab behind another) when the match was asked for.
  Editor->hide();
  Editor->resize(120, 300);
  EditorHost.Panel = Editor.get();
  DropResults();
  const std::string line = std::string(8, ' ') + "a line of text with the match near its end: needle";
  std::unique_ptr<TResultsFileSource> f = NewRecord("link/wide.txt", line + "\n" + std::string(200, 'x') + " needle\n");
  ASSERT_NE(f, nullptr);
  const int64_t at = static_cast<int64_t>(line.size()) - 6;
  TResultsMatch* first = f->AddMatch(0, u"needle", 0, 0, {}, at, at + 6);
  const int64_t far = static_cast<int64_t>(line.size()) + 1 + 201;
  TResultsMatch* beyond = f->AddMatch(0, u"needle", 0, 0, {}, far, far + 6);
  f->MarkMatched();
  File = f.get();
  Run->AddFile(std::move(f), 0);
  TTarvexAction action;
  action.ActionType = atSearch;
  Run->SetupForAction(action);
  Editor->SetResults(&Selection, Run.get(), true);

  // Within the width of the panel: the line shows from its first column.
  Editor->ShowFromResults(*File, first, nullptr, false);
  QApplication::processEvents();
  ASSERT_TRUE(Editor->isVisible());
  EXPECT_EQ(Editor->Editor->LinearEditor()->GetCaretOffset(), at + 6);
  EXPECT_EQ(ColumnsScrolled(*Editor), 0);
  // Beyond it: scrolled so that the match can be seen; the next match within the width scrolls back.
  Editor->ShowFromResults(*File, beyond, nullptr, false);
  QApplication::processEvents();
  EXPECT_GT(ColumnsScrolled(*Editor), 100);
  Editor->ShowFromResults(*File, first, nullptr, false);
  QApplication::processEvents();
  EXPECT_EQ(ColumnsScrolled(*Editor), 0);
}
