// The match editor on the real control, offscreen: typed text around and inside matches keeps their colour runs
// right; replacing and reverting one match (by a click on its run), the matches of a list in any order and all
// matches, each one undo step that also sets the flags back and forth; saving the result with its backup and undo
// action; walking from match to match.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "EditorCoreFixture.h"
#include "core/TarvexConverterSeam.h"
#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxData.h"
#include "editorviews/VQEditIDE.h"
#include "mainwindow/TarvexMatchesEditor.h"

namespace {

using namespace editorcore_fixture;

class MatchesEditor : public EditorCoreFixture {
 protected:
  // A shown editor with an undo list on File, opened with Record's results (replace results).
  void Show(const std::u16string& File, TRecord* Record) {
    Editor = std::make_unique<TTarvexMatchesEditor>();
    Editor->Prefs = &prefs_;
    Editor->Core().Prefs = &prefs_;
    Editor->Core().OnError = [this](const std::u16string& Text) { Errors.push_back(Text); };
    Editor->Core().OnUndoAction = [this](std::unique_ptr<TUndoAction> A) { Actions.push_back(std::move(A)); };
    Editor->Core().OnMatchChanged = [this](TResultsMatch*) { ++MatchEvents; };
    Editor->Core().OnMatchesChanged = [this](const std::vector<TResultsMatch*>& L) { ListEvents.push_back(L.size()); };
    Editor->resize(500, 300);
    Editor->SetUndo(&Undo);
    Editor->show();
    Editor->Open(File, Record ? &Record->Results : nullptr, Record ? Record->File : nullptr);
    QApplication::processEvents();
  }
  std::string Text() const { return TextOf(Editor->Core().Data()); }
  // The colour of every character of the text, as the match colouring gives it ('.' plain, else the colour).
  std::string Colors() {
    TSyntaxData data;
    TSyntaxParserTarvexMatches& parser = Editor->MatchesParser();
    TVQEditorData& text = Editor->Core().Data();
    parser.SetData(&data, &text);
    data.BeginParse(0, text.Size, {});
    int64_t from = 0, to = text.Size;
    parser.Parse(from, to, 0, text.Size, false, false);
    int64_t changedFrom = 0, changedTo = 0;
    data.EndParse(changedFrom, changedTo, from, to);
    std::string out;
    for (int64_t i = 0; i < text.Size; ++i) {
      int64_t start = 0;
      const int32_t c = data.GetRunAt(start, i);
      out += c == 0 ? '.' : static_cast<char>('0' + c);
    }
    parser.SetData(nullptr, nullptr);
    return out;
  }
  void Caret(int64_t Offset) {
    Editor->LinearEditor()->ClearSelection();
    Editor->LinearEditor()->SetCaretOffset(Offset);
  }
  // The newest edit step (caret moves are steps too) and the number of edit steps.
  const TUndoItem* LastEdit() const {
    for (int i = Undo.UndoCount(); i-- > 0;)
      if (!Undo.UndoItem(i)->IsNavigation()) return Undo.UndoItem(i);
    return nullptr;
  }
  std::string Caption() const { return LastEdit() ? LastEdit()->GetCaption().toStdString() : ""; }
  std::string Description() const { return LastEdit() ? LastEdit()->GetDescription().toStdString() : ""; }
  int Edits() const {
    int n = 0;
    for (int i = 0; i < Undo.UndoCount(); ++i) n += Undo.UndoItem(i)->IsNavigation() ? 0 : 1;
    return n;
  }
  // Undoes the steps down to and including the newest edit.
  void UndoEdit() {
    while (Undo.UndoCount() > 0) {
      const bool edit = !Undo.UndoItem(Undo.UndoCount() - 1)->IsNavigation();
      Undo.Undo();
      if (edit) return;
    }
  }

  TUndoBase Undo;
  std::unique_ptr<TTarvexMatchesEditor> Editor;
  int MatchEvents = 0;
  std::vector<size_t> ListEvents;
};

// Text typed at a match's start stays outside it, inside or at its stop joins it, before it shifts it.
TEST_F(MatchesEditor, TypedTextKeepsTheMatchRunsRight) {
  const std::u16string text = u"aa needle bb";
  const std::u16string path = Put("typed.txt", Narrow(text));
  struct Typed {
    int64_t At;
    std::string Expected;
  };
  // "aa needle bb": the match covers 3..9.
  const std::vector<Typed> typed = {
      {0, ".....111111..."},   // "XYaa needle bb"
      {3, ".....111111..."},   // "aa XYneedle bb": at the start, outside
      {5, "...11111111..."},   // "aa neXYedle bb": inside
      {9, "...11111111..."},   // "aa needleXY bb": at the stop, joins
      {12, "...111111....."},  // after
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.At);
    TRecord r(path, text, {{3, 9, u"pin"}});
    Show(path, &r);
    EXPECT_EQ(Colors(), "...111111...");
    Caret(t.At);
    QTest::keyClicks(Editor.get(), "XY");
    ASSERT_EQ(Editor->Core().Data().Size, 14);
    EXPECT_EQ(Colors(), t.Expected);
    EXPECT_EQ(Caption(), "typing");
    Editor.reset();
  }
}

TEST_F(MatchesEditor, ReplaceAllThenSaveThenUndo) {
  prefs_.BackupType = btSingleBak;
  const std::u16string text = u"one two one two one";
  const std::u16string path = Put("all.txt", Narrow(text));
  TRecord r(path, text, {{0, 3, u"1"}, {8, 11, u"111"}, {16, 19, u"uno"}});
  Show(path, &r);
  ASSERT_TRUE(Editor->CanReplaceFile());
  Editor->ReplaceMatches(true, false);
  EXPECT_EQ(Text(), "1 two 111 two uno");
  EXPECT_EQ(Colors(), "3.....333.....333");
  ASSERT_EQ(Edits(), 1);
  EXPECT_EQ(Caption(), "make 3 replacements");
  EXPECT_EQ(Description(), "making the replacements for 3 matches");
  EXPECT_EQ(ListEvents, std::vector<size_t>{3});
  for (TResultsMatch* m : r.Matches) EXPECT_TRUE(m->SourceReplaced);

  // Saved: the file, its backup and the undo action of the save.
  ASSERT_TRUE(Editor->Save());
  EXPECT_EQ(ReadBytes(P("all.txt")), "1 two 111 two uno");
  ASSERT_EQ(Actions.size(), 1u);
  EXPECT_EQ(ReadBytes(Narrow(Actions[0]->GetFile(0)->BackupFile)), Narrow(text));
  EXPECT_EQ(r.Matches[2]->FileStart, 14);  // the record follows the saved text

  // Undo in the editor: the text and the flags come back, the results hear of it once.
  UndoEdit();
  EXPECT_EQ(Text(), Narrow(text));
  for (TResultsMatch* m : r.Matches) EXPECT_FALSE(m->SourceReplaced);
  EXPECT_EQ(ListEvents, (std::vector<size_t>{3, 3}));
  EXPECT_EQ(Colors(), "111.....111.....111");
  Undo.Redo();
  EXPECT_EQ(Text(), "1 two 111 two uno");
  EXPECT_TRUE(r.Matches[1]->SourceReplaced);
  // The one rewritten stretch keeps every match in its place both ways.
  EXPECT_EQ(Colors(), "3.....333.....333");
  UndoEdit();
  EXPECT_EQ(Colors(), "111.....111.....111");
  EXPECT_TRUE(Errors.empty());
}

// A click on a match run replaces it, a click on the replacement reverts it; a click on plain text does nothing.
TEST_F(MatchesEditor, ClicksOnRunsReplaceAndRevertOneMatch) {
  const std::u16string text = u"say hello now";
  const std::u16string path = Put("click.txt", Narrow(text));
  TRecord r(path, text, {{4, 9, u"bye"}});
  Show(path, &r);
  TSyntaxParserTarvexMatches& parser = Editor->MatchesParser();
  TSyntaxData data;
  auto click = [&](int64_t Pos) {
    // The colouring as the editor has it at the time of the click.
    parser.SetData(&data, &Editor->Core().Data());
    data.Clear(-1);
    data.BeginParse(0, Editor->Core().Data().Size, {});
    int64_t from = 0, to = Editor->Core().Data().Size, a = 0, b = 0;
    parser.Parse(from, to, 0, to, false, false);
    data.EndParse(a, b, from, to);
    Caret(Pos);
    const bool handled = parser.DoAction(Editor->LinearEditor(), Pos);
    parser.SetData(nullptr, nullptr);
    return handled;
  };
  EXPECT_FALSE(click(1));
  EXPECT_EQ(Edits(), 0);
  EXPECT_TRUE(click(6));
  EXPECT_EQ(Text(), "say bye now");
  EXPECT_EQ(Caption(), "make replacement");
  EXPECT_EQ(Description(), "replacing the search match \"hello\" with \"bye\"");
  EXPECT_EQ(MatchEvents, 1);
  EXPECT_TRUE(click(5));
  EXPECT_EQ(Text(), "say hello now");
  EXPECT_EQ(Caption(), "revert replacement");
  EXPECT_EQ(Description(), "reverting the replacement \"bye\" to the original match \"hello\"");
  EXPECT_FALSE(r.Matches[0]->SourceReplaced);
  // Undoing the revert gives the replaced flag back.
  UndoEdit();
  EXPECT_EQ(Text(), "say bye now");
  EXPECT_TRUE(r.Matches[0]->SourceReplaced);
  EXPECT_EQ(MatchEvents, 3);
  // Search-only results: a click on a match does nothing.
  r.Results.ActionType = atSearch;
  EXPECT_FALSE(click(5));
}

// A list whose later matches start before earlier ones still puts every replacement in its place; a list whose
// matches all are in the asked state already changes nothing and records nothing.
TEST_F(MatchesEditor, ListsFromTheResultsInAnyOrder) {
  const std::u16string text = u"a1 b2 c3 d4";
  const std::u16string path = Put("order.txt", Narrow(text));
  TRecord r(path, text, {{0, 2, u"AAA"}, {3, 5, u"B"}, {6, 8, u"CCCC"}, {9, 11, u""}});
  Show(path, &r);
  TRecord other(path, text, {{0, 1, u"z"}});
  EXPECT_FALSE(Editor->ReplaceMatchesFromResults(false, other.File, nullptr));
  const std::vector<TResultsMatch*> list = {r.Matches[2], r.Matches[0], r.Matches[3], r.Matches[1]};
  ASSERT_TRUE(Editor->ReplaceMatchesFromResults(false, r.File, &list));
  EXPECT_EQ(Text(), "AAA B CCCC ");
  EXPECT_EQ(Caption(), "make 4 replacements");
  const std::vector<TResultsMatch*> again = {r.Matches[1], r.Matches[0]};
  ASSERT_TRUE(Editor->ReplaceMatchesFromResults(false, r.File, &again));
  EXPECT_EQ(Edits(), 1);
  EXPECT_EQ(ListEvents, std::vector<size_t>{4});
  ASSERT_TRUE(Editor->ReplaceMatchesFromResults(true, r.File, nullptr));
  EXPECT_EQ(Text(), Narrow(text));  // the deleted match gets its text back too
  EXPECT_EQ(Caption(), "revert 4 replacements");
}

TEST_F(MatchesEditor, NextAndPreviousMatch) {
  const std::u16string text = u"x ab y ab z";
  const std::u16string path = Put("walk.txt", Narrow(text));
  TRecord r(path, text, {{2, 4, u"q"}, {5, 5, u"empty"}, {7, 9, u"q"}});
  Show(path, &r);
  TVQLinearEditor& ed = *Editor->LinearEditor();
  auto sel = [&] {
    const int64_t a = ed.GetSelectionStartOffset(), b = ed.GetSelectionEndOffset();
    return std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b)) + "@" +
           std::to_string(ed.GetCaretOffset());
  };
  Caret(0);
  EXPECT_EQ(Editor->FindAdjacentMatch(false, true), r.Matches[0]);
  EXPECT_EQ(sel(), "2-4@4");
  EXPECT_EQ(Editor->FindAdjacentMatch(false, true), r.Matches[2]);  // the empty match is passed by
  EXPECT_EQ(sel(), "7-9@9");
  EXPECT_EQ(Editor->FindAdjacentMatch(false, false), nullptr);  // nothing changes
  EXPECT_EQ(sel(), "7-9@9");
  EXPECT_EQ(Editor->FindAdjacentMatch(false, true), nullptr);  // to the end of the text
  EXPECT_EQ(ed.GetCaretOffset(), 11);
  EXPECT_EQ(Editor->FindAdjacentMatch(true, true), r.Matches[2]);
  EXPECT_EQ(sel(), "7-9@7");
  // Typed text before a match moves where it is selected.
  Caret(0);
  QTest::keyClicks(Editor.get(), "++");
  EXPECT_EQ(Editor->SelectFirstOrLastMatch(false), r.Matches[0]);
  EXPECT_EQ(sel(), "4-6@6");
  Editor->SelectMatch(*r.Matches[2]);
  EXPECT_EQ(sel(), "9-11@11");
}

// A converter that turns every document into two tab-separated columns under two headers.
class TSheetConverter : public ITarvexConverter {
 public:
  TVQEditorDataPtr ConvertFile(const std::u16string&, const std::u16string&, TVQEditorColumnHeaderList* Headers,
                               TConvertFileFormat) override {
    if (Headers) {
      Headers->push_back(std::make_unique<TVQEditorColumnHeader>(0, u"Name", taLeftJustify, false, false));
      Headers->push_back(std::make_unique<TVQEditorColumnHeader>(12, u"Count", taRightJustify, false, false));
    }
    auto text = std::make_unique<TVQEditorFile>();
    text->LoadFromText(u"apples\t3\npears\t5\n");
    return text;
  }
  TVQEditorDataPtr ReadWithIFilter(const std::u16string&, const std::u16string&, const std::u16string&,
                                   const std::u16string&) override {
    return nullptr;
  }
};

// A converted spreadsheet is read-only, shows its column headers as captions only and takes them as tab stops.
TEST_F(MatchesEditor, AConvertedSheetIsReadOnlyWithItsColumnHeaders) {
  const TConverterFactory previous =
      SetConverterFactory([](bool, TConverterAbortTest) { return std::make_unique<TSheetConverter>(); });
  const std::u16string path = Put("fruit.xls", "not really a sheet");
  ASSERT_NE(prefs_.ConvertFormatOf(path, u"fruit.xls", afNone), cffNone);
  Show(path, nullptr);
  SetConverterFactory(previous);
  EXPECT_EQ(Text(), "apples\t3\npears\t5\n");
  EXPECT_TRUE(Editor->Core().Data().ReadOnly);
  auto* ide = dynamic_cast<TVQEditorIDE*>(Editor->Editor);
  ASSERT_NE(ide, nullptr);
  ASSERT_EQ(ide->ColumnHeaders().size(), 2u);
  EXPECT_EQ(ide->ColumnRuler(), -1);
  EXPECT_EQ(ide->TabStops, (std::vector<int>{0, 12}));
  // Typing changes nothing.
  QTest::keyClicks(Editor.get(), "x");
  EXPECT_EQ(Text(), "apples\t3\npears\t5\n");
  // The next file clears them.
  Editor->Open(Put("plain.txt", "plain"), nullptr, nullptr);
  EXPECT_TRUE(ide == dynamic_cast<TVQEditorIDE*>(Editor->Editor) ? ide->ColumnHeaders().empty() : true);
  EXPECT_FALSE(Editor->Core().Data().ReadOnly);
}

}  // namespace
