// Editor shortcuts: the default table with and without AltGr layouts, the handler over a recording editor,
// the classic keys, the text form of shortcut values, chord prefixes and the Qt key mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/TestEditor.h"
#include "editor/VQShortCuts.h"

namespace shortcuts_test {

namespace {

// The test editor, logging the commands the shortcut handler runs.
class TRecordingEditor : public edtest::TTestEditor {
 public:
  // The logging overrides don't call the base class, so those commands leave text and selection
  // untouched. Commands without an override, such as undo and redo, really run, which is why the
  // undo test checks the buffer instead.
  std::vector<std::string> Log;
  bool RightToLeft = false;

  void CutToClipboard(bool Append) override { Log.push_back(Append ? "CutAppend" : "Cut"); }
  void CopyToClipboard(bool Append) override { Log.push_back(Append ? "CopyAppend" : "Copy"); }
  void PasteFromClipboard(bool Swap) override { Log.push_back(Swap ? "PasteSwap" : "Paste"); }
  void SelectAll() override { Log.push_back("SelectAll"); }
  void DeleteLine() override { Log.push_back("DeleteLine"); }
  void DuplicateLine() override { Log.push_back("DuplicateLine"); }
  void ExpandSelection(bool FixedStart, bool Rectangular) override {
    Log.push_back(std::string("ExpandSelection") + (FixedStart ? " fixed" : "") + (Rectangular ? " rect" : ""));
  }
  void DuplicateSelection(const TCaretPos*) override { Log.push_back("DuplicateSelection"); }
  void MoveSelection(const TCaretPos*) override { Log.push_back("MoveSelection"); }
  void ClearSelection() override { Log.push_back("ClearSelection"); }
  void CenterCaret(bool OnlyWhenHidden) override { Log.push_back(OnlyWhenHidden ? "CenterCaret hidden" : "Center"); }
  void InstantSearch(bool Backward) override { Log.push_back(Backward ? "SearchBack" : "SearchForward"); }
  void GoToMatchingBracket() override { Log.push_back("GoToBracket"); }
  void SelectToMatchingBracket() override { Log.push_back("SelectToBracket"); }
  void InsertMatchingBracket() override { Log.push_back("InsertBracket"); }
  // The flags are appended as a number, so a plain move without flags reads "Left0".
  void CaretLeft(TCaretMoveFlags F) override { Log.push_back("Left" + std::to_string(F)); }
  void CaretRight(TCaretMoveFlags F) override { Log.push_back("Right" + std::to_string(F)); }
  void CaretUp(TCaretMoveFlags F) override { Log.push_back("Up" + std::to_string(F)); }
  void CaretDown(TCaretMoveFlags F) override { Log.push_back("Down" + std::to_string(F)); }
  void CaretEnd(TCaretMoveFlags F) override { Log.push_back("End" + std::to_string(F)); }
  bool IsRightToLeft() override { return RightToLeft; }
};

struct TFixture : edtest::TFixtureOf<TRecordingEditor> {
  explicit TFixture(std::u16string Text = u"one two three") : TFixtureOf(std::move(Text)) {}
};

TEST(EditorShortCuts, DefaultsRunTheirCommandsInTableOrder) {
  // Passing false builds the table for layouts without AltGr, which keeps the Ctrl+Alt letter keys
  // bound.
  const TVQEditorShortCuts keys(false);
  const struct {
    // The low byte is the virtual key and the high bits are modifiers: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. So 0x6058 is Shift+Ctrl+X and 0xC059 is Ctrl+Alt+Y.
    TShortCut Key;
    const char* Command;
  } cases[] = {
      {0x4058, "Cut"},
      {0x6058, "CutAppend"},
      {0x4043, "Copy"},
      {0x6043, "CopyAppend"},
      {0x4056, "Paste"},
      {0x6056, "PasteSwap"},
      {0x4041, "SelectAll"},
      {0xC059, "DeleteLine"},
      {0xE059, "DuplicateLine"},
      {0x6044, "ExpandSelection"},
      {0x4044, "DuplicateSelection"},
      {0x404D, "MoveSelection"},
      {0xC055, "ClearSelection"},
      {0xC028, "SearchForward"},
      {0xC026, "SearchBack"},
      {0x40DD, "GoToBracket"},
      {0x40DB, "SelectToBracket"},
      {0x60DD, "InsertBracket"},
  };
  for (const auto& c : cases) {
    // A new fixture for each key keeps the log to one entry, so a key that ran two commands would
    // fail the comparison.
    TFixture f;
    EXPECT_TRUE(keys.Handle(f.Editor, c.Key)) << std::hex << c.Key;
    EXPECT_EQ(f.Editor.Log, std::vector<std::string>{c.Command}) << std::hex << c.Key;
  }
  TFixture f;
  EXPECT_FALSE(keys.Handle(f.Editor, scCtrl | 'Q'));
  // ShortCutFromKey returns 0 for a key it can't map, so 0 must run nothing.
  EXPECT_FALSE(keys.Handle(f.Editor, 0));
  EXPECT_TRUE(f.Editor.Log.empty());
}

TEST(EditorShortCuts, ExpandSelectionIsHandledButNotReportedAsAnEditorKey) {
  const TVQEditorShortCuts keys(false);
  // The two methods disagree on this key: Handle runs it, IsEditorShortCut denies it. Code that
  // asks only IsEditorShortCut won't learn that the key is taken.
  EXPECT_FALSE(keys.IsEditorShortCut(0x6044));
  EXPECT_FALSE(keys.IsEditorShortCut(0));
  EXPECT_TRUE(keys.IsEditorShortCut(0x405A));
  EXPECT_TRUE(keys.IsEditorShortCut(0x2074));
  TFixture f;
  EXPECT_TRUE(keys.Handle(f.Editor, 0x6044));
  EXPECT_EQ(f.Editor.Log, std::vector<std::string>{"ExpandSelection"});
}

TEST(EditorShortCuts, AltGrLayoutsLeaveTheFiveCtrlAltKeysUnbound) {
  // One AltGr layout among those installed is enough to give true; 0x0409 alone gives false.
  const bool withGerman = AnyAltGrLayout({0x0409, 0x0407});
  EXPECT_TRUE(withGerman);
  EXPECT_FALSE(AnyAltGrLayout({0x0409}));
  EXPECT_FALSE(KeyboardLayoutsUseAltGr());  // AltGr is a key of its own here
  const TVQEditorShortCuts german(withGerman);
  TFixture f;
  // Windows reports AltGr as Ctrl+Alt, so Ctrl+Alt with a letter could swallow a typed character.
  // These five are such letter keys. The two search keys below use Ctrl+Alt with an arrow, which
  // types nothing, and stay bound.
  for (int key : {0xC059, 0xE059, 0xC055, 0xC042, 0xC045}) {
    EXPECT_FALSE(german.IsEditorShortCut(key)) << std::hex << key;
    EXPECT_FALSE(german.Handle(f.Editor, key)) << std::hex << key;
  }
  EXPECT_TRUE(f.Editor.Log.empty());
  EXPECT_TRUE(german.Handle(f.Editor, 0xC028));
  EXPECT_TRUE(german.Handle(f.Editor, 0xC026));
  EXPECT_EQ(f.Editor.Log, (std::vector<std::string>{"SearchForward", "SearchBack"}));
  EXPECT_EQ(EditorShortCuts().ClearSelection, 0xC055);
}

TEST(EditorShortCuts, UndoAndRedoAreConsumedEvenWithNothingToDo) {
  const TVQEditorShortCuts keys(false);
  TFixture f(u"");
  // The result says that the key was consumed, not that anything changed, so an empty history
  // still gives true.
  EXPECT_TRUE(keys.Handle(f.Editor, 0x405A));
  EXPECT_TRUE(keys.Handle(f.Editor, 0x4059));
  f.Editor.InsertTypedCharWide(u'x');
  ASSERT_EQ(f.Buffer.Text(), u"x");
  EXPECT_TRUE(keys.Handle(f.Editor, 0x405A));
  EXPECT_EQ(f.Buffer.Text(), u"");
  EXPECT_TRUE(keys.Handle(f.Editor, 0x4059));
  EXPECT_EQ(f.Buffer.Text(), u"x");
}

TEST(EditorShortCuts, GoToSelectionEndsMoveTheCaretOnlyWithASelection) {
  const TVQEditorShortCuts keys(false);
  TFixture f;
  // Without a selection the key is consumed, but neither the caret nor the view moves.
  EXPECT_TRUE(keys.Handle(f.Editor, 0xC042));
  EXPECT_TRUE(f.Editor.Log.empty());
  // Offsets count bytes, two per character, so 4 to 14 covers characters 2 to 7. The keys then
  // jump to the start and the end of that range, each followed by a CenterCaret that acts only
  // when the caret is hidden.
  f.Editor.SelectRange(TLinearCaretPos(4), TLinearCaretPos(14), false);
  EXPECT_TRUE(keys.Handle(f.Editor, 0xC042));
  EXPECT_EQ(static_cast<const TLinearCaretPos&>(f.Editor.GetCaret()).Offset, 4);
  EXPECT_TRUE(keys.Handle(f.Editor, 0xC045));
  EXPECT_EQ(static_cast<const TLinearCaretPos&>(f.Editor.GetCaret()).Offset, 14);
  EXPECT_EQ(f.Editor.Log, (std::vector<std::string>{"CenterCaret hidden", "CenterCaret hidden"}));
}

TEST(EditorShortCuts, ClassicKeysOnlyWhenSwitchedOnAndAfterTheTable) {
  TVQEditorShortCuts keys(false);
  TFixture f;
  EXPECT_FALSE(keys.Handle(f.Editor, scCtrl | 'E'));
  EXPECT_FALSE(keys.IsEditorShortCut(scCtrl | 'E'));
  keys.ClassicKeys = true;
  EXPECT_TRUE(keys.IsEditorShortCut(scCtrl | 'E'));
  // Classic keys match exactly; an added Shift makes it a different key.
  EXPECT_FALSE(keys.IsClassicShortCut(scCtrl | scShift | 'E'));
  EXPECT_TRUE(keys.Handle(f.Editor, scCtrl | 'E'));
  EXPECT_TRUE(keys.Handle(f.Editor, scCtrl | 'S'));
  // In right-to-left text the same Ctrl+S moves the caret right instead of left, so the log shows
  // "Right0" after "Left0".
  f.Editor.RightToLeft = true;
  EXPECT_TRUE(keys.Handle(f.Editor, scCtrl | 'S'));
  EXPECT_TRUE(keys.Handle(f.Editor, scCtrl | 'A'));  // SelectAll takes Ctrl+A first
  EXPECT_EQ(f.Editor.Log, (std::vector<std::string>{"Up0", "Left0", "Right0", "SelectAll"}));
  EXPECT_FALSE(keys.Handle(f.Editor, scCtrl | 'Q'));

  // The chords need Ctrl+Q registered as a prefix.
  const TShortCut chordX = static_cast<TShortCut>(('X') | (3 << 8));
  // The chord keeps its letter in the low byte and its prefix index from bit 8 up: 'X' with index
  // 3 is 0x358. Slot 3 is still empty here, so the value doesn't match any classic chord.
  EXPECT_FALSE(keys.IsClassicShortCut(chordX));
  ShortCutPrefixes[3] = scCtrl | 'Q';
  EXPECT_TRUE(keys.IsClassicShortCut(chordX));
  f.Editor.Log.clear();
  EXPECT_TRUE(keys.Handle(f.Editor, chordX));
  EXPECT_EQ(f.Editor.Log, std::vector<std::string>{"End" + std::to_string(cmWholePage)});
  EXPECT_EQ(ShortCutToText(chordX), "Ctrl+Q, X");
  // The prefix table is global to the process. A leftover Ctrl+Q in slot 3 would make the prefix
  // test below find index 3 where it expects 0.
  ShortCutPrefixes[3] = 0;
}

TEST(ShortCutText, ModifiersInOrderThenTheKeyName) {
  const struct {
    // F keys count up from 112, so F24 is 135. The keypad digit gives the same text as the main
    // row's 0, so text can't tell the two apart. A key without a name gives an empty string, with
    // no modifiers left over.
    TShortCut Key;
    const char* Text;
  } cases[] = {
      {0x6044, "Shift+Ctrl+D"}, {0x1000 | 0x4000 | 0x41, "Windows+Ctrl+A"},
      {0x2074, "Shift+F5"},     {0x8000 | 135, "Alt+F24"},
      {0x08, "BkSp"},           {0x2D, "Ins"},
      {0x21, "PgUp"},           {0x4000 | 0x60, "Ctrl+0"},  // keypad digit
      {0x40DD, "Ctrl+]"},       {0xE000 | 0x07, ""},        // no key has code 7
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutToText(c.Key).toStdString(), c.Text) << std::hex << c.Key;
}

TEST(ShortCutPrefixes, TheHighestIndexWinsAndAbsentIsZero) {
  // Index 0 means that no prefix was found, so a prefix has to be stored in a slot above 0.
  EXPECT_EQ(ShortCutPrefixIndex(0x4051), 0);
  ShortCutPrefixes[2] = 0x4051;
  ShortCutPrefixes[9] = 0x4051;
  EXPECT_EQ(ShortCutPrefixIndex(0x4051), 9);
  // Empties both slots again, since other tests share the table.
  ShortCutPrefixes[2] = ShortCutPrefixes[9] = 0;
}

TEST(ShortCutKeys, QtKeysMapToVirtualKeysAndBack) {
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Z, Qt::ControlModifier), 0x405A);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_F5, Qt::ShiftModifier), 0x2074);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier), 0xC028);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier), 0x60DD);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_A, Qt::MetaModifier | Qt::ControlModifier), 0x5041);
  // Qt uses Key_5 for both rows of digits and only the keypad modifier tells them apart: 96 + 5 =
  // 101 on the keypad, '5' on the main row.
  EXPECT_EQ(ShortCutFromKey(Qt::Key_5, Qt::KeypadModifier), 101);
  EXPECT_EQ(ShortCutFromKey(Qt::Key_5, Qt::NoModifier), '5');
  EXPECT_EQ(ShortCutFromKey(Qt::Key_Eacute, Qt::NoModifier), 0);
  // The second argument restores the keypad flag that a Qt key alone loses. Without it 100, the
  // keypad 4, would come back as 52, the main row's '4'.
  for (int vk : {8, 9, 13, 27, 32, 40, 46, 65, 55, 100, 112, 0xBA, 0xDE})
    EXPECT_EQ(QtKeyToVirtualKey(VirtualKeyToQtKey(static_cast<uint8_t>(vk)), vk >= 96 && vk <= 111), vk) << vk;
}

}  // namespace

}  // namespace shortcuts_test
