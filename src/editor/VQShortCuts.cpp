// Shortcut values, their text, the key mapping and the editor shortcut table (see VQShortCuts.h).
#include "editor/VQShortCuts.h"

#include <QKeySequence>
#include <algorithm>
#include <string_view>
#include <utility>

#include "editor/UndoBase.h"
#include "editor/VQEditView.h"

// Turns Qt key presses into shortcut values, turns those into text, and runs the editor command
// bound to a value. A value holds a virtual-key code in its low byte, modifier flags above it and,
// for the second key of a two-key shortcut, an index into this array. ShortCutFromKey builds the
// value; Handle compares it with the table's entries and passes what is left to HandleClassic when
// ClassicKeys is on. The array is shared global state: until Ctrl+Q is entered in it, the two-key
// classic commands match nothing.
std::array<TShortCut, 16> ShortCutPrefixes{};

// Slot 0 is not searched, because 0 is the answer for "not a prefix". If a prefix is entered
// twice, the higher slot wins. Unset slots hold 0, so S should be a real shortcut: 0 would match
// one of them.
int ShortCutPrefixIndex(TShortCut S) {
  for (int i = 15; i >= 1; --i)
    if (ShortCutPrefixes[static_cast<size_t>(i)] == S) return i;
  return 0;
}

namespace {

// Qt key and virtual-key code pairs beyond digits, letters and function keys.
constexpr std::pair<int, uint8_t> kKeyTable[] = {
    {Qt::Key_Backspace, 8},     {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},       {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},        {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},     {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},        {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},     {Qt::Key_End, 35},
    {Qt::Key_Home, 36},         {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},           {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},         {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},       {Qt::Key_Delete, 46},
    {Qt::Key_Menu, 93},         {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},  {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},      {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},     {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},  {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
};

// Keypad keys: the keypad digit codes 96..105 and the operators.
constexpr std::pair<int, uint8_t> kKeypadTable[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109}, {Qt::Key_Period, 110}, {Qt::Key_Slash, 111},
};

// The layout identifiers on which Ctrl+Alt stands for AltGr.
constexpr uint16_t kAltGrLayouts[] = {
    0x0405, 0x0406, 0x0407, 0x040A, 0x040B, 0x040C, 0x040D, 0x040E, 0x040F, 0x0410, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0418, 0x041B, 0x041C, 0x041D, 0x0425, 0x0427, 0x042E, 0x042F, 0x0432, 0x0438, 0x043A, 0x043B,
    0x0452, 0x045B, 0x046C, 0x046E, 0x046F, 0x0488, 0x0807, 0x0809, 0x080C, 0x0813, 0x0816, 0x083B, 0x0C0C,
    0x1009, 0x100C, 0x1809, 0xF001, 0xF003, 0xF005, 0xF006, 0xF007, 0xF00A, 0xF00E, 0xF010, 0xF012, 0xF013,
    0xF01E, 0xF020, 0xF026, 0xF027, 0xF028, 0xF029, 0xF02B, 0xF02D, 0xF086, 0xF09F, 0xF0A0, 0xF0A1, 0xF0AE,
};
// Stops the build when an entry is added or lost without this count being changed as well.
static_assert(std::size(kAltGrLayouts) == 65);

// Codes without a name of their own here go through VirtualKeyToQtKey and take Qt's native text.
// An empty result means the code is unknown, and ShortCutToText then gives no text at all.
QString KeyName(uint8_t Key) {
  static const char* const kNavigation[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  switch (Key) {
    case 8: return "BkSp";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 45: return "Ins";
    case 46: return "Del";
    default: break;
  }
  if (Key >= 32 && Key <= 40) return kNavigation[Key - 32];
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return QString(QChar(Key));
  // Keypad digits read like the main ones: 101 - 48 is 53, the character "5".
  if (Key >= 96 && Key <= 105) return QString(QChar(Key - 48));
  // 112 gives F1 and 135 gives F24.
  if (Key >= 112 && Key <= 135) return QStringLiteral("F%1").arg(Key - 111);
  int qt = VirtualKeyToQtKey(Key);
  return qt != 0 ? QKeySequence(qt).toString(QKeySequence::NativeText) : QString();
}

}  // namespace

// The modifiers come out in a fixed order, whatever order they were combined in: scCtrl | scShift
// | 'X' reads "Shift+Ctrl+X".
QString ShortCutToText(TShortCut S) {
  QString name = KeyName(static_cast<uint8_t>(ShortCutKey(S)));
  if (name.isEmpty()) return {};
  QString text;
  if (S & scWindows) text += "Windows+";
  if (S & scShift) text += "Shift+";
  if (S & scCtrl) text += "Ctrl+";
  if (S & scAlt) text += "Alt+";
  text += name;
  // The prefix is itself a shortcut, so its text comes from the same function. With Ctrl+Q in slot
  // 1, a plain C carrying chord index 1 reads "Ctrl+Q, C". The recursion ends because a prefix is
  // expected to carry no chord index of its own.
  if (int chord = ShortCutChordIndex(S); chord != 0)
    text = ShortCutToText(ShortCutPrefixes[static_cast<size_t>(chord)]) + ", " + text;
  return text;
}

// The keypad flag must be looked at first, since Qt reports the same key value for both digit
// rows: Key_5 becomes 101 from the keypad and 53 otherwise. Keypad keys not listed there, such as
// Enter or the arrows, fall through to the general table. 0 means that the key has no code.
uint8_t QtKeyToVirtualKey(int QtKey, bool Keypad) {
  if (Keypad) {
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<uint8_t>(96 + QtKey - Qt::Key_0);
    for (auto [qt, vk] : kKeypadTable)
      if (qt == QtKey) return vk;
  }
  // For digits and letters, Qt's key values and the virtual-key codes are both the ASCII codes, so
  // no table is needed.
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<uint8_t>(QtKey);
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return static_cast<uint8_t>(QtKey);
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<uint8_t>(112 + QtKey - Qt::Key_F1);
  for (auto [qt, vk] : kKeyTable)
    if (qt == QtKey) return vk;
  return 0;
}

// Not an exact inverse of QtKeyToVirtualKey: the keypad origin is lost, so 101 gives Key_5, which
// maps back to 53 unless the keypad flag is passed again.
int VirtualKeyToQtKey(uint8_t VirtualKey) {
  if ((VirtualKey >= '0' && VirtualKey <= '9') || (VirtualKey >= 'A' && VirtualKey <= 'Z')) return VirtualKey;
  if (VirtualKey >= 96 && VirtualKey <= 105) return Qt::Key_0 + VirtualKey - 96;
  if (VirtualKey >= 112 && VirtualKey <= 135) return Qt::Key_F1 + VirtualKey - 112;
  // Where several Qt keys share a code, the first row wins, so the order of the table matters: 9
  // gives Key_Tab rather than Key_Backtab, 13 gives Key_Return and 0xBB gives Key_Equal.
  for (auto [qt, vk] : kKeyTable)
    if (vk == VirtualKey) return qt;
  for (auto [qt, vk] : kKeypadTable)
    if (vk == VirtualKey) return qt;
  return 0;
}

// The keypad modifier only helps to choose the code and leaves no flag in the result. Shift+Tab,
// which Qt reports as Key_Backtab, becomes scShift | 9.
TShortCut ShortCutFromKey(int QtKey, Qt::KeyboardModifiers Modifiers) {
  uint8_t vk = QtKeyToVirtualKey(QtKey, Modifiers.testFlag(Qt::KeypadModifier));
  // The modifiers are dropped along with an unknown key, so pressing Shift alone gives 0, which
  // Handle refuses.
  if (vk == 0) return 0;
  TShortCut s = vk;
  if (Modifiers & Qt::MetaModifier) s |= scWindows;
  if (Modifiers & Qt::ShiftModifier) s |= scShift;
  if (Modifiers & Qt::ControlModifier) s |= scCtrl;
  if (Modifiers & Qt::AltModifier) s |= scAlt;
  return s;
}

bool IsAltGrLayout(uint16_t LayoutId) {
  return std::find(std::begin(kAltGrLayouts), std::end(kAltGrLayouts), LayoutId) != std::end(kAltGrLayouts);
}

bool AnyAltGrLayout(const std::vector<uint16_t>& LayoutIds) {
  return std::any_of(LayoutIds.begin(), LayoutIds.end(), IsAltGrLayout);
}

bool KeyboardLayoutsUseAltGr() { return false; }

bool CurrentLayoutUsesAltGr() { return false; }

TVQEditorShortCuts::TVQEditorShortCuts(bool UseAltGr) {
  Undo = scCtrl | 'Z';
  Redo = scCtrl | 'Y';
  Cut = scCtrl | 'X';
  CutAppend = scCtrl | scShift | 'X';
  Copy = scCtrl | 'C';
  CopyAppend = scCtrl | scShift | 'C';
  Paste = scCtrl | 'V';
  PasteSwap = scCtrl | scShift | 'V';
  SelectAll = scCtrl | 'A';
  BeginSelection = scCtrl | scShift | 'B';
  EndSelection = scCtrl | scShift | 'E';
  ExpandSelection = scCtrl | scShift | 'D';
  DuplicateSelection = scCtrl | 'D';
  MoveSelection = scCtrl | 'M';
  // 0x74 is 116, which is F5 in the key mapping above.
  GoToPrevEditPos = scShift | 0x74;
  // 0x28 is the Down key and 0x26, used in the next line, is Up, so the arrow points the way the
  // search goes.
  InstantSearchForward = scCtrl | scAlt | 0x28;
  InstantSearchBackward = scCtrl | scAlt | 0x26;
  // 0xDD is the right bracket key and 0xDB the left one.
  GoToMatchingBracket = scCtrl | 0xDD;
  SelectToMatchingBracket = scCtrl | 0xDB;
  InsertMatchingBracket = scCtrl | scShift | 0xDD;
  // On layouts where Ctrl+Alt is AltGr these keys type characters.
  if (!UseAltGr) {
    DeleteLine = scCtrl | scAlt | 'Y';
    DuplicateLine = scCtrl | scShift | scAlt | 'Y';
    ClearSelection = scCtrl | scAlt | 'U';
    GoToSelectionStart = scCtrl | scAlt | 'B';
    GoToSelectionEnd = scCtrl | scAlt | 'E';
  }
}

bool TVQEditorShortCuts::IsEditorShortCut(TShortCut S) const {
  // An entry holding 0 answers to no key; without this test, the value of an unmapped key would
  // match it.
  if (S == 0) return false;
  const TShortCut entries[] = {Undo,
                               Redo,
                               Cut,
                               CutAppend,
                               Copy,
                               CopyAppend,
                               Paste,
                               PasteSwap,
                               SelectAll,
                               DeleteLine,
                               DuplicateLine,
                               BeginSelection,
                               EndSelection,
                               DuplicateSelection,
                               MoveSelection,
                               SwapSelections,
                               ClearSelection,
                               GoToSelectionStart,
                               GoToSelectionEnd,
                               GoToPrevEditPos,
                               InstantSearchForward,
                               InstantSearchBackward,
                               GoToMatchingBracket,
                               SelectToMatchingBracket,
                               InsertMatchingBracket};
  if (std::find(std::begin(entries), std::end(entries), S) != std::end(entries)) return true;
  return ClassicKeys && IsClassicShortCut(S);
}

bool TVQEditorShortCuts::IsClassicShortCut(TShortCut S) const {
  const uint8_t key = static_cast<uint8_t>(ShortCutKey(S));
  // Compares the whole masked byte instead of testing for the Ctrl flag, so a value with any
  // further bit set in that byte is not taken for a plain Ctrl key.
  if ((S & 0xFF00) == scCtrl)
    return std::string_view("ACDEFGHINRSTVWXYZ").find(static_cast<char>(key)) != std::string_view::npos;
  int ctrlQ = ShortCutPrefixIndex(scCtrl | 'Q');
  // The test for 0 matters: with no Ctrl+Q prefix entered, ctrlQ is 0, the same index that a
  // shortcut without a prefix has, and a bare letter would pass as a command.
  return ctrlQ != 0 && ShortCutChordIndex(S) == ctrlQ &&
         std::string_view("CDERSTXY").find(static_cast<char>(key)) != std::string_view::npos;
}

// The comparisons run in order, so if two entries hold the same value, the earlier one here takes
// the key. The result tells whether the key was recognised, not whether anything changed: Undo
// with an empty history still returns true.
bool TVQEditorShortCuts::Handle(TVQViewableEditor& E, TShortCut S) const {
  if (S == 0) return false;
  if (S == Undo) {
    if (E.UndoManager != nullptr && E.UndoManager->UndoCount() > 0) E.UndoManager->Undo();
  } else if (S == Redo) {
    if (E.UndoManager != nullptr && E.UndoManager->RedoCount() > 0) E.UndoManager->Redo();
  } else if (S == Cut) {
    E.CutToClipboard(false);
  } else if (S == CutAppend) {
    E.CutToClipboard(true);
  } else if (S == Copy) {
    E.CopyToClipboard(false);
  } else if (S == CopyAppend) {
    E.CopyToClipboard(true);
  } else if (S == Paste) {
    E.PasteFromClipboard(false);
  } else if (S == PasteSwap) {
    E.PasteFromClipboard(true);
  } else if (S == SelectAll) {
    E.SelectAll();
  } else if (S == DeleteLine) {
    E.DeleteLine();
  } else if (S == DuplicateLine) {
    E.DuplicateLine();
  } else if (S == BeginSelection) {
    E.BeginSelection(false);
  } else if (S == EndSelection) {
    E.EndSelection(false);
  } else if (S == ExpandSelection) {
    // Passes on the current selection's shape, so a rectangular selection is expanded as a
    // rectangle.
    E.ExpandSelection(false, E.GetSelection().Rectangular);
  } else if (S == DuplicateSelection) {
    E.DuplicateSelection(nullptr);
  } else if (S == MoveSelection) {
    E.MoveSelection(nullptr);
  } else if (S == SwapSelections) {
    E.SwapSelections();
  } else if (S == ClearSelection) {
    E.ClearSelection();
  } else if (S == GoToSelectionStart || S == GoToSelectionEnd) {
    if (E.HasSelection()) {
      const TSelectionRange& sel = E.GetSelection();
      E.SetCaret(S == GoToSelectionStart ? sel.StartPos() : sel.EndPos());
      E.CenterCaret(true);
    }
  } else if (S == GoToPrevEditPos) {
    E.GoToPrevEditPos();
  } else if (S == InstantSearchForward) {
    E.InstantSearch(false);
  } else if (S == InstantSearchBackward) {
    E.InstantSearch(true);
  } else if (S == GoToMatchingBracket) {
    E.GoToMatchingBracket();
  } else if (S == SelectToMatchingBracket) {
    E.SelectToMatchingBracket();
  } else if (S == InsertMatchingBracket) {
    E.InsertMatchingBracket();
  } else {
    // Classic keys come last, so the table overrides them: with the default entries Ctrl+X cuts,
    // while Ctrl+E is free and moves the caret up.
    return ClassicKeys && HandleClassic(E, S);
  }
  return true;
}

bool TVQEditorShortCuts::HandleClassic(TVQViewableEditor& E, TShortCut S) const {
  const bool rtl = E.IsRightToLeft();
  const uint8_t key = static_cast<uint8_t>(ShortCutKey(S));
  // These two go by direction on the screen. In a right-to-left view the editor's own left and
  // right moves are swapped, so Ctrl+S calls CaretRight there.
  auto left = [&](TCaretMoveFlags f) { rtl ? E.CaretRight(f) : E.CaretLeft(f); };
  auto right = [&](TCaretMoveFlags f) { rtl ? E.CaretLeft(f) : E.CaretRight(f); };
  auto scroll = [&](uint8_t dir) {
    E.ScrollBy(dir, E.ActiveView, 1, false, false);
    E.CaretIntoView();
  };
  if ((S & 0xFF00) == scCtrl) {
    switch (key) {
      // E, X, S and D lie as a cross on the keyboard and move up, down, left and right; A and F
      // widen the sideways moves to whole units, R and C the vertical ones to pages.
      case 'E': E.CaretUp(0); return true;
      case 'R': E.CaretUp(cmWholePage | cmScrollAlong); return true;
      case 'S': left(0); return true;
      case 'F': right(cmWholeUnit); return true;
      case 'G': E.DeleteChar(); return true;
      case 'H': E.Backspace(); return true;
      case 'I': E.Tab(false); return true;
      case 'N': E.NewLine(); return true;
      case 'T': E.TruncateWord(); return true;
      case 'W': scroll(sdUp); return true;
      case 'A': left(cmWholeUnit); return true;
      case 'C': E.CaretDown(cmWholePage | cmScrollAlong); return true;
      case 'D': right(0); return true;
      case 'V': E.Overwrite = !E.Overwrite; return true;
      case 'X': E.CaretDown(0); return true;
      case 'Z': scroll(sdDown); return true;
      // Returning false lets the caller treat the key as unhandled.
      default: return false;
    }
  }
  int ctrlQ = ShortCutPrefixIndex(scCtrl | 'Q');
  if (ctrlQ == 0 || ShortCutChordIndex(S) != ctrlQ) return false;
  // Only the key code counts from here on; modifiers held with the second key are not compared.
  switch (key) {
    case 'C': E.CaretEnd(cmWholeText); return true;
    case 'R': E.CaretHome(cmWholeText); return true;
    case 'D': E.CaretEnd(0); return true;
    case 'S': E.CaretHome(0); return true;
    case 'X': E.CaretEnd(cmWholePage); return true;
    case 'E': E.CaretHome(cmWholePage); return true;
    case 'T': E.BeheadLine(); return true;
    case 'Y': E.TruncateLine(); return true;
    default: return false;
  }
}

// Built on the first call and shared from then on. The reference is const, so different bindings
// need a table object of their own.
const TVQEditorShortCuts& EditorShortCuts() {
  static const TVQEditorShortCuts table;
  return table;
}
