// The editor panel on the real match editor, offscreen, with a host that answers its questions: the close
// question's three answers, opening the open file again, a member of an archive inside a missing archive, the
// settings in the settings file, walking past the last match of the last file, printing with the print palettes,
// the text layout commands, the focus request, and the before-write hook of a run over an unchanged and a
// modified document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "EditorCoreFixture.h"
#include "core/TarvexCore.h"
#include "editor/VQEditLinear.h"
#include "editor/VQEditorText.h"
#include "editorservices/VQEditPrintPreview.h"
#include "editorservices/VQEditPrinter.h"
#include "mainwindow/FrameEditor.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexFSItems.h"
#include "text/MemIniFile.h"
#include "windowbase/UndoDropDown.h"

namespace {

using namespace editorcore_fixture;

// Answers from a queue (eaCancel when empty) and records every question.
class TScriptedHost : public TEditorHost {
 public:
  // The answer comes from the scripted queue. The question text is kept, so a test can check both
  // that it was asked and how it was worded.
  int AskCanClose(const std::u16string& Text) override { return Next(Text); }
  // Draws from the same queue as the close question. The callback argument is ignored, so the
  // scripted answer alone decides what happens to the run.
  int AskRunWrites(const std::u16string& Text, const std::function<bool()>&) override { return Next(Text); }
  // Records the question but takes nothing from Answers. Returning false gives up at the first
  // question, so a test sees one entry in Asked for one missing file.
  bool AskRetryMissingFile(const std::u16string& Text) override {
    Asked.push_back(Text);
    return false;
  }
  std::u16string AskOpenFile(const std::u16string&) override { return FileToOpen; }
  std::u16string AskSaveFile(const std::u16string&) override { return FileToSave; }
  // Counts the call and then passes it to the base class, so the core really is aborted and a test
  // can read that from the core itself.
  void AbortRun(TTarvexCore& Core) override {
    ++Aborts;
    TEditorHost::AbortRun(Core);
  }
  // As with AbortRun, the base class still does the pausing; the counter is extra.
  void PauseRun(TTarvexCore& Core) override {
    ++Pauses;
    TEditorHost::PauseRun(Core);
  }

  bool MayTakeFocus() override { return MayFocus; }

  // Consumed from the front, one entry for each question. Tests assign the whole queue before a
  // step, which also drops answers left over from an earlier step.
  std::deque<int> Answers;
  std::vector<std::u16string> Asked;
  bool MayFocus = true;
  std::u16string FileToOpen, FileToSave;
  int Aborts = 0, Pauses = 0;
  bool Printers = true;
  std::vector<std::u16string> AssistantErrors;
  bool PrintersInstalled() override { return Printers; }
  // Joins title and text with a colon and a space, so one string shows both. Tests that look for a
  // title therefore compare the beginning of the entry.
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    AssistantErrors.push_back(Title + u": " + Text);
  }

 private:
  // Records first and answers second, so a question met with an empty queue still shows up in
  // Asked. An unexpected question gets eaCancel, the answer that neither saves nor discards a
  // document.
  int Next(const std::u16string& Text) {
    Asked.push_back(Text);
    if (Answers.empty()) return eaCancel;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

// Holds one panel wired to the scripted host and to the preferences of the core fixture. Tests
// drive it through its actions and methods, then look at the text, the files on disk and the
// questions the host recorded.
class FrameEditorTest : public EditorCoreFixture {
 protected:
  FrameEditorTest() {
    Frame = std::make_unique<TFrameEditor>(Host);
    // The panel, its match editor and the editor's core each have their own Prefs pointer. All
    // three must point at the same object, or a test that changes prefs_ would reach just a part
    // of the panel.
    Frame->Prefs = &prefs_;
    Frame->Editor->Prefs = &prefs_;
    Frame->Editor->Core().Prefs = &prefs_;
    // Errors raised by the core are collected instead of shown, so a test can also assert that
    // none was raised.
    Frame->Editor->Core().OnError = [this](const std::u16string& Text) { Errors.push_back(Text); };
    Frame->resize(500, 300);
    Frame->show();
  }
  std::string Text() const { return TextOf(Frame->Editor->Core().Data()); }
  // Edits through the linear editor, so the document becomes modified as it does when a user
  // types. The events are processed afterwards to let queued work finish before the test looks at
  // the result.
  void TypeAtStart(const std::u16string& Text) {
    Frame->Editor->LinearEditor()->SetCaretOffset(0);
    Frame->Editor->LinearEditor()->InsertString(Text);
    QApplication::processEvents();
  }

  // Declared before Frame because members are destroyed in reverse order: the panel goes first,
  // while the host it was given still exists.
  TScriptedHost Host;
  std::unique_ptr<TFrameEditor> Frame;
};

// The match at offsets 0 to 3 is replaced in the open document, giving "NEW cat", while the file
// still holds "old cat". After Yes both agree on the new text, so the match stays marked as
// replaced. After No the replacement is lost and the mark must go back to false. After Cancel the
// document is still open with the replacement in it, so the mark stays.
TEST_F(FrameEditorTest, TheCloseQuestionSavesDiscardsWithTheFlagsAsSavedOrKeepsTheDocument) {
  struct {
    const char* Name;
    int Answer;
    bool Closed;
    const char* OnDisk;
    bool FlagAfter;
  } cases[] = {
      {"yes saves", eaYes, true, "NEW cat", true},
      {"no gives the flags back as saved", eaNo, true, "old cat", false},
      {"cancel keeps the document", eaCancel, false, "old cat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written anew for each case, because the Yes case leaves "NEW cat" on disk.
    const std::u16string file = Put("close.txt", "old cat");
    TRecord record(file, u"old cat", {{0, 3, u"NEW"}});
    Frame->SetResults(nullptr, &record.Results, true);
    ASSERT_TRUE(Frame->OpenFile(file, record.File));
    Frame->Editor->ReplaceMatches(true, false);
    ASSERT_EQ(Text(), "NEW cat");
    // Checked before closing: without a mark that is set here, the No case could not show that it
    // is taken back.
    ASSERT_TRUE(record.Matches[0]->SourceReplaced);
    Host.Answers = {c.Answer};
    Host.Asked.clear();
    EXPECT_EQ(Frame->CloseFile(), c.Closed);
    ASSERT_EQ(Host.Asked.size(), 1u);
    EXPECT_NE(Host.Asked[0].find(u"close.txt has been modified"), std::u16string::npos);
    EXPECT_EQ(ReadBytes(P("close.txt")), c.OnDisk);
    EXPECT_EQ(record.Matches[0]->SourceReplaced, c.FlagAfter);
    // The file name doubles as the sign of an open document: it is empty exactly in the cases that
    // closed.
    EXPECT_EQ(Frame->FileName().empty(), c.Closed);
    // Leave the panel empty for the next case without asking again.
    Frame->ClearResultsLink();
    // Needed after the cancel case, where the document is still open and modified; No discards it.
    // In the other cases the panel is already empty.
    Host.Answers = {eaNo};
    Frame->CloseFile();
  }
}

// New must get past the close question before it touches the document. With eaCancel the command
// ends there and the typed text is still in place.
TEST_F(FrameEditorTest, AnUntitledModifiedDocumentIsAskedAboutAsUntitledAndNewDropsTheCommandOnCancel) {
  TypeAtStart(u"draft");
  Host.Answers = {eaCancel};
  Frame->ActionNew->trigger();
  ASSERT_EQ(Host.Asked.size(), 1u);
  EXPECT_EQ(Host.Asked[0], kEditorUntitledModifiedText);
  EXPECT_EQ(Text(), "draft");
}

TEST_F(FrameEditorTest, OpeningTheOpenFileAgainDoesNothingUnlessItChangedOnDisk) {
  const std::u16string file = Put("same.txt", "abc");
  ASSERT_TRUE(Frame->OpenFile(file));
  TypeAtStart(u"x");
  // Unchanged on disk: no question, the edits stay.
  EXPECT_TRUE(Frame->OpenFile(file));
  EXPECT_TRUE(Host.Asked.empty());
  EXPECT_EQ(Text(), "xabc");
  // Changed on disk: the edits are asked about first; No reads the file anew.
  Put("same.txt", "changed on disk");
  Host.Answers = {eaNo};
  EXPECT_TRUE(Frame->OpenFile(file));
  EXPECT_EQ(Host.Asked.size(), 1u);
  EXPECT_EQ(Text(), "changed on disk");
  // The text now comes straight from the file, so the earlier typing no longer counts as a change.
  EXPECT_FALSE(Frame->Modified());
}

// The match covers offsets 3 to 6 of "xx cat yy". Offsets 4 and 5 lie inside it and offset 8 lies
// in "yy". Going on, off and on again shows that the command is both disabled and enabled by a
// caret move alone.
TEST_F(FrameEditorTest, TheReplaceCommandsFollowTheCaretOntoAndOffAMatch) {
  const std::u16string file = Put("caret.txt", "xx cat yy");
  TRecord record(file, u"xx cat yy", {{3, 6, u"dog"}});
  Frame->SetResults(nullptr, &record.Results, true);
  ASSERT_TRUE(Frame->OpenFile(file, record.File));
  auto* ed = Frame->Editor->LinearEditor();
  for (const auto& [offset, enabled] : {std::pair{4, true}, std::pair{8, false}, std::pair{5, true}}) {
    ed->SetCaretOffset(offset);
    // The action is not refreshed by hand here; processing the events is what lets its state catch
    // up with the caret.
    QApplication::processEvents();
    EXPECT_EQ(Frame->ActionReplace->isEnabled(), enabled) << "caret at " << offset;
  }
}

TEST_F(FrameEditorTest, AMemberOfAnArchiveInsideAMissingArchiveAsksForTheOutermostArchive) {
  const std::u16string kept = Put("kept.txt", "kept");
  ASSERT_TRUE(Frame->OpenFile(kept));
  // This path is never created on disk. The two "::" separators in the name opened below make
  // inner.zip a member of gone.zip, and dir/a.txt a member of inner.zip.
  const std::u16string outer = Wide(P("gone.zip"));
  EXPECT_FALSE(Frame->OpenFile(outer + u"::inner.zip::dir/a.txt"));
  // One question in all: the path has two archive levels, but the outer one is the file that can
  // be missing on disk.
  ASSERT_EQ(Host.Asked.size(), 1u);
  EXPECT_EQ(Host.Asked[0], outer + u" does not seem to exist any longer");
  // Giving up leaves the open document as it was.
  EXPECT_EQ(Frame->FileName(), kept);
}

TEST_F(FrameEditorTest, SettingsGoToTheSettingsFileWithTheirDefaults) {
  TMemIniFile empty;
  // An empty settings file has no keys, so the values checked next are the defaults that LoadState
  // falls back on.
  Frame->LoadState(empty);
  EXPECT_FALSE(Frame->AutoIndent());
  EXPECT_TRUE(Frame->NumberLines());
  EXPECT_FALSE(Frame->WordWrap());
  EXPECT_EQ(Frame->Editor->ScrollBars(), ssBoth);

  // Each of the three settings is flipped away from its default. A setting that was not saved or
  // not loaded would then show up as the default further down.
  Frame->ActionWordWrap->trigger();
  Frame->ActionNumberLines->trigger();
  Frame->ActionAutoIndent->trigger();
  // Wrapped lines need no sideways scrolling, so turning word wrap on leaves the vertical scroll
  // bar alone.
  EXPECT_EQ(Frame->Editor->ScrollBars(), ssVertical);
  // Opening a file gives the history an entry, so that SaveState has something to write to the
  // EditorHistory section.
  const std::u16string file = Put("hist.txt", "h");
  ASSERT_TRUE(Frame->OpenFile(file));
  TMemIniFile ini;
  Frame->SaveState(ini);
  // The default passed to each read is the opposite of the expected value, so a missing key fails
  // the check instead of passing by luck.
  EXPECT_TRUE(ini.ReadBool(u"Editor", u"AutoIndent", false));
  EXPECT_FALSE(ini.ReadBool(u"Editor", u"NumberLines", true));
  EXPECT_TRUE(ini.ReadBool(u"Editor", u"WordWrap", false));
  EXPECT_TRUE(ini.SectionExists(u"EditorHistory"));

  // A second panel that never saw the actions, so what it shows can come from the settings alone.
  // Its host is declared first and therefore outlives it.
  TScriptedHost otherHost;
  TFrameEditor other(otherHost);
  other.LoadState(ini);
  EXPECT_TRUE(other.AutoIndent());
  EXPECT_FALSE(other.NumberLines());
  EXPECT_TRUE(other.WordWrap());
  // The setting must also arrive in the editor's own options, not just in the panel's getter.
  EXPECT_TRUE(other.Editor->Options().Contains(editAutoIndent));
}

// The walk has three steps: to the match in a.txt, on to the match in b.txt, and then to the end
// of b.txt because no further match follows.
TEST_F(FrameEditorTest, NextMatchAcrossFilesOpensTheNextFileAndStopsAtTheEndOfTheLast) {
  // Without this preference the walk is not meant to leave the current file.
  prefs_.EditNextPrevFile = true;
  const std::u16string a = Put("walk/a.txt", "xx cat"), b = Put("walk/b.txt", "cat yy");
  TRecord record(a, u"xx cat", {{3, 6, u"dog"}});
  auto second = std::make_unique<TResultsFileSource>();
  second->FileName = b;
  // The last two arguments are the offsets of "cat" in b.txt, 0 to 3.
  second->AddMatch(0, u"cat", 0, 0, {}, 0, 3)->SetReplacement(u"dog");
  second->MarkMatched();
  // Taken before the move below, which hands the record over to the results and leaves the unique
  // pointer empty.
  TResultsFileSource* secondFile = second.get();
  record.Results.AddFile(std::move(second), 0);
  // Records need a file item of the selection to be opened from the walk.
  TFSFile itemA(nullptr), itemB(nullptr);
  record.File->FileItem = &itemA;
  secondFile->FileItem = &itemB;

  Frame->SetResults(nullptr, &record.Results, true);
  ASSERT_TRUE(Frame->OpenResultsFile(*record.File));
  Frame->ActionNextMatch->trigger();
  EXPECT_EQ(Frame->FileName(), a);
  Frame->ActionNextMatch->trigger();
  EXPECT_EQ(Frame->FileName(), b) << "the walk goes on in the next file";
  auto* ed = Frame->Editor->LinearEditor();
  // Offset 3 is the end of the match at 0 to 3: stepping to a match leaves the caret behind it.
  EXPECT_EQ(ed->GetCaretOffset(), 3);
  Frame->ActionNextMatch->trigger();
  EXPECT_EQ(Frame->FileName(), b);
  // "cat yy" is six characters long, so 6 is the end of the text.
  EXPECT_EQ(ed->GetCaretOffset(), 6) << "past the last match of the last file the caret goes to the end";
  // The items are locals declared after the record, so they are destroyed before it. The links are
  // cut first so that the record is not left with pointers to dead items.
  record.File->FileItem = nullptr;
  secondFile->FileItem = nullptr;
}

TEST_F(FrameEditorTest, PrintingPreviewsACopyTitledWithTheFileOrExplainsThatThereIsNoPrinter) {
  const std::u16string file = Put("print.txt", "line one\nline two\n");
  ASSERT_TRUE(Frame->OpenFile(file));
  Host.Printers = false;
  bool previewed = false;
  // The handler receives the preview in place of a window on the screen, so the whole print
  // command runs within trigger().
  Frame->OnShowPreview = [&](edsvc::TVQEditorPrintPreview& Preview) {
    previewed = true;
    EXPECT_EQ(Preview.PrinterView().Title, u"Tarvex - " + file);
  };
  Frame->ActionPrint->trigger();
  EXPECT_FALSE(previewed);
  // The missing printer is reported before a preview is made, which is why the handler above did
  // not run.
  ASSERT_EQ(Host.AssistantErrors.size(), 1u);
  // The first 21 characters are the title and the colon that ShowAssistantError puts after it; the
  // explanation that follows is left unchecked.
  EXPECT_EQ(Host.AssistantErrors[0].substr(0, 21), u"No Pinters Available:");
  Host.Printers = true;
  Frame->ActionPrint->trigger();
  EXPECT_TRUE(previewed);
  EXPECT_EQ(Text(), "line one\nline two\n") << "the screen's document is untouched";
}

TEST_F(FrameEditorTest, AFileThatCannotBeOpenedIsExplainedInTheAssistantAsPlainText) {
  const std::u16string kept = Put("kept.txt", "kept");
  ASSERT_TRUE(Frame->OpenFile(kept));
  // Not an archive, and a name that reads as markup.
  const std::u16string archive = Put("a<b>.zip", "not a zip");
  EXPECT_FALSE(Frame->OpenFile(archive + u"::inner.txt"));
  ASSERT_EQ(Host.AssistantErrors.size(), 1u);
  const std::u16string& shown = Host.AssistantErrors[0];
  // Searching backwards from position 0 can match at the beginning alone, so this is a test of the
  // prefix.
  EXPECT_EQ(shown.rfind(u"Unable to Open File: ", 0), 0u) << Narrow(shown);
  EXPECT_NE(shown.find(u"a&lt;b&gt;.zip::inner.txt could not be opened"), std::u16string::npos) << Narrow(shown);
  EXPECT_NE(shown.find(u"Unable to open archive"), std::u16string::npos) << Narrow(shown);
  EXPECT_EQ(shown.find(u"<b>"), std::u16string::npos);
  EXPECT_TRUE(Errors.empty()) << "no box besides";
  // Unlike giving up on a missing archive, this failure leaves the panel without a document:
  // kept.txt is no longer open.
  EXPECT_TRUE(Frame->FileName().empty());
}

TEST_F(FrameEditorTest, PrintingUsesThePrintPalettesAndGivesTheScreenItsColoursBack) {
  // The light palette on paper, the dark one on screen: they differ where the matches are coloured.
  prefs_.ResultsColorsPreset = 1;
  const TSyntaxColors& screen = prefs_.GetResultsColors();
  const TSyntaxColors& paper = prefs_.GetResultsPrintColors();
  constexpr int kMatchEntry = 2, kMatchColor = 1;  // "Matched text highlight", the match editor's colour 1
  // Guards the test itself: with equal colours on screen and paper the later checks could not tell
  // the two palettes apart.
  ASSERT_NE(screen.GetColors(kMatchEntry).BGColor, paper.GetColors(kMatchEntry).BGColor);
  const std::u16string file = Put("printed.txt", "xx cat yy");
  TRecord record(file, u"xx cat yy", {{3, 6, u"dog"}});
  Frame->SetResults(nullptr, &record.Results, true);
  ASSERT_TRUE(Frame->OpenFile(file, record.File));
  // The preset was changed after the panel was built, so the new palette has to be pushed to the
  // parser before the screen colour is compared.
  Frame->ApplyPrefs();
  const TSyntaxParserTarvexMatches& matches = Frame->Editor->MatchesParser();
  ASSERT_EQ(matches.GetColor(kMatchColor)->BGColor, screen.GetColors(kMatchEntry).BGColor);
  TColor printed = clDefault;
  // The colour must be read while the preview is being shown. Once trigger() returns, the parser
  // is back on the screen palette, so a later read would miss the print colours.
  Frame->OnShowPreview = [&](edsvc::TVQEditorPrintPreview&) { printed = matches.GetColor(kMatchColor)->BGColor; };
  Frame->ActionPrint->trigger();
  EXPECT_EQ(printed, paper.GetColors(kMatchEntry).BGColor);
  EXPECT_EQ(matches.GetColor(kMatchColor)->BGColor, screen.GetColors(kMatchEntry).BGColor);
}

// The toggle and the menu change the editor's layout pair only, and the editor shows the new layout at once.
TEST_F(FrameEditorTest, RightToLeftSwapsTheEditorLayoutWithTheOtherDirectionAndIsOffForBytes) {
  // Toggling needs a second layout to go to.
  ASSERT_GT(prefs_.TextLayouts.Count(), 1);
  // Since -1 is no layout index, no partner is remembered yet and the first toggle has to find a
  // layout of the other direction by itself.
  prefs_.EditTextLayoutToggleRTL = -1;
  const int first = prefs_.EditTextLayout, regex = prefs_.RegexTextLayout;
  const bool firstRTL = prefs_.TextLayouts.Config(first).RightToLeft();
  Frame->ApplyPrefs();
  // Reads the layout from the text editor itself, so a change that reached the preferences but not
  // the display would be noticed.
  auto shownRTL = [this] { return Frame->Editor->TextEditor()->TextLayout == kLayoutComplexRTL; };
  ASSERT_EQ(shownRTL(), firstRTL);

  Frame->ActionToggleRTL->trigger();
  const int second = prefs_.EditTextLayout;
  EXPECT_NE(second, first);
  // The two settings trade places: the layout just left becomes the partner, so the next toggle
  // can return to it.
  EXPECT_EQ(prefs_.EditTextLayoutToggleRTL, first);
  EXPECT_NE(prefs_.TextLayouts.Config(second).RightToLeft(), firstRTL);
  EXPECT_EQ(Frame->ActionToggleRTL->isChecked(), !firstRTL);
  EXPECT_EQ(shownRTL(), !firstRTL);
  EXPECT_EQ(prefs_.RegexTextLayout, regex) << "the search boxes keep their layout";
  const QList<QAction*> entries = Frame->TextLayoutPopup->actions();
  // Menu entries are in the order of the layouts, so a layout index also picks its entry. The size
  // is checked before the list is indexed with it.
  ASSERT_GT(entries.size(), second);
  EXPECT_TRUE(entries[second]->isChecked()) << "the menu shows the layout in use";

  // Choosing the first layout in the menu goes back to it and keeps the other direction for the toggle.
  entries[first]->trigger();
  EXPECT_EQ(prefs_.EditTextLayout, first);
  EXPECT_EQ(prefs_.EditTextLayoutToggleRTL, second);
  EXPECT_EQ(shownRTL(), firstRTL);
  EXPECT_EQ(Frame->ActionToggleRTL->isChecked(), firstRTL);

  // A hex view shows bytes, which have no reading direction, so the command is both disabled and
  // unchecked whatever layout the preferences hold.
  Frame->Editor->SetHexEditor(true);
  Frame->UpdateActions();
  EXPECT_FALSE(Frame->ActionToggleRTL->isEnabled());
  EXPECT_FALSE(Frame->ActionToggleRTL->isChecked());
}

// The panel became the active one: the editor takes the focus unless a tool bar holds it or the window says no.
TEST_F(FrameEditorTest, TheFocusRequestTakesTheFocusOnlyWhenNothingElseMayKeepIt) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  auto* bar = new QToolBar(&window);
  auto* inBar = new QLineEdit(bar);
  bar->addWidget(inBar);
  // A panel of its own, because the fixture's Frame is a separate window and focus has to move
  // between widgets of one window. Like the other widgets it belongs to the window, which deletes
  // it.
  auto* frame = new TFrameEditor(Host, &window);
  for (QWidget* w : {static_cast<QWidget*>(elsewhere), static_cast<QWidget*>(bar), static_cast<QWidget*>(frame)})
    layout->addWidget(w);
  window.resize(500, 400);
  window.show();
  QApplication::setActiveWindow(&window);
  // The focus widget is that of the active window, so the cases mean nothing until the window is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct {
    const char* Name;
    QWidget* FocusFirst;
    bool MayFocus;
    bool EditorTakesIt;
  } cases[] = {
      {"focus elsewhere in the window", elsewhere, true, true},
      {"a tool bar in use keeps it", inBar, true, false},
      {"the window says no", elsewhere, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.FocusFirst->setFocus();
    QApplication::processEvents();
    // Makes sure the case starts with the focus where it says. Otherwise an editor still focused
    // from the case before could pass for one that took the focus.
    ASSERT_EQ(QApplication::focusWidget(), c.FocusFirst);
    Host.MayFocus = c.MayFocus;
    frame->RequestFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget() == frame->Editor, c.EditorTakesIt);
  }
}

// Adds the core of a run to the open panel. PrepareRun installs a hook that the core calls before
// it writes a file; the tests call that hook directly instead of running a search.
class FrameEditorHook : public FrameEditorTest {
 protected:
  TTarvexCore Core;
};

TEST_F(FrameEditorHook, AnUnchangedOpenFileThatTheRunWritesIsClosedWithoutAQuestion) {
  const std::u16string file = Put("run/a.txt", "abc");
  ASSERT_TRUE(Frame->OpenFile(file));
  Frame->PrepareRun(Core);
  ASSERT_TRUE(Core.EditSetup().OnBeforeWrite);
  // Another file: nothing happens.
  Core.EditSetup().OnBeforeWrite(u"", Put("run/b.txt", "b"));
  EXPECT_EQ(Frame->FileName(), file);
  // The open file as the backup's source or as the target.
  Core.EditSetup().OnBeforeWrite(u"", file);
  EXPECT_TRUE(Host.Asked.empty());
  EXPECT_TRUE(Frame->FileName().empty());
}

TEST_F(FrameEditorHook, AModifiedOpenFileIsAskedAboutAndEachAnswerDoesItsPart) {
  struct {
    const char* Name;
    int Answer;
    bool Closed, Aborted, Paused;
    const char* OnDisk;
  } cases[] = {
      {"abort", eaAbort, false, true, false, "abc"},
      {"yes saves, then closes", eaYes, true, false, false, "xabc"},
      {"no closes without saving", eaNo, true, false, false, "abc"},
      {"anything else pauses", eaCancel, false, false, true, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A core for each case, since an abort or a pause in one case would otherwise still be seen in
    // the next.
    TTarvexCore core;
    // Puts "abc" back on disk, because the Yes case saves "xabc".
    const std::u16string file = Put("run/m.txt", "abc");
    // The abort and pause cases leave a modified document open. No discards it, so each case
    // starts from the file on disk.
    Host.Answers = {eaNo};
    ASSERT_TRUE(Frame->CloseFile());
    ASSERT_TRUE(Frame->OpenFile(file));
    TypeAtStart(u"x");
    Frame->PrepareRun(core);
    // Drops the question that closing the previous document may have asked, so the count below is
    // about the hook alone.
    Host.Asked.clear();
    Host.Answers = {c.Answer};
    core.EditSetup().OnBeforeWrite(Wide(P("run/m.txt.bak")), file);
    ASSERT_EQ(Host.Asked.size(), 1u);
    EXPECT_NE(Host.Asked[0].find(u"m.txt in the editor"), std::u16string::npos);
    EXPECT_EQ(Frame->FileName().empty(), c.Closed);
    EXPECT_EQ(core.Aborted(), c.Aborted);
    EXPECT_EQ(core.Paused(), c.Paused);
    EXPECT_EQ(ReadBytes(P("run/m.txt")), c.OnDisk);
    // Called while the local core still exists, so the panel lets go of the run before the core is
    // destroyed at the end of the round.
    Frame->RunGone();
  }
}

TEST_F(FrameEditorHook, AnAbortedRunIsAnsweredAtOnceWithoutAQuestion) {
  const std::u16string file = Put("run/a.txt", "abc");
  ASSERT_TRUE(Frame->OpenFile(file));
  TypeAtStart(u"x");
  Frame->PrepareRun(Core);
  // With the abort already made there will be no write to protect the document from. The hook
  // therefore returns at once and the modified text stays open.
  Core.Abort();
  Core.EditSetup().OnBeforeWrite(u"", file);
  EXPECT_TRUE(Host.Asked.empty());
  EXPECT_EQ(Text(), "xabc");
}

}  // namespace
