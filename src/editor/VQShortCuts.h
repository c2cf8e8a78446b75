// The editor's command keys: the 16-bit shortcut value (virtual-key code, chord prefix index and modifier bits,
// kept in that form because it is shown and stored), its text form, the chord prefix table, the mapping of Qt
// keys to virtual-key codes, the keyboard-layout AltGr rule, and the table of editor command shortcuts with the
// handler that runs them on an editor.
//
// On X11 and Wayland AltGr is a key of its own, so Ctrl+Alt never types characters there and
// KeyboardLayoutsUseAltGr answers false; the layout-identifier rule stays available for a given list.
#pragma once

#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <vector>

class TVQViewableEditor;

// Bits 0-7 virtual key, 8-11 chord prefix index (1..15, 0 = single key), 12 Windows key, 13 Shift, 14 Ctrl, 15 Alt.
using TShortCut = uint16_t;
constexpr TShortCut scWindows = 0x1000, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr TShortCut ShortCutKey(TShortCut S) { return S & 0xFF; }
constexpr int ShortCutChordIndex(TShortCut S) { return (S >> 8) & 0x0F; }

// The chord prefixes, entries 1..15 (entry 0 unused); all 0 unless a prefix is registered.
extern std::array<TShortCut, 16> ShortCutPrefixes;
// The index of S in ShortCutPrefixes, the highest index winning; 0 when absent.
int ShortCutPrefixIndex(TShortCut S);
// "Shift+Ctrl+D", "Windows+Ctrl+A", "Shift+F5"; a chord as "Ctrl+Q, X"; empty for a key without a name.
QString ShortCutToText(TShortCut S);

// Virtual-key codes of Qt keys (0 when the key has none) and back (0 when none). Keypad keys map to the keypad
// codes only with Keypad set.
uint8_t QtKeyToVirtualKey(int QtKey, bool Keypad = false);
int VirtualKeyToQtKey(uint8_t VirtualKey);
// The shortcut value of a key press; 0 when the key has no virtual-key code.
TShortCut ShortCutFromKey(int QtKey, Qt::KeyboardModifiers Modifiers);

// Layout identifiers (the language word of a layout) on which Ctrl+Alt is AltGr.
bool IsAltGrLayout(uint16_t LayoutId);
bool AnyAltGrLayout(const std::vector<uint16_t>& LayoutIds);
// False on this platform: AltGr is its own key (see the file comment).
bool KeyboardLayoutsUseAltGr();
bool CurrentLayoutUsesAltGr();

class TVQEditorShortCuts {
 public:
  // Fills the defaults; the five Ctrl+Alt entries only when UseAltGr is false.
  explicit TVQEditorShortCuts(bool UseAltGr = KeyboardLayoutsUseAltGr());

  bool ClassicKeys = false;
  TShortCut Undo = 0, Redo = 0, Cut = 0, CutAppend = 0, Copy = 0, CopyAppend = 0, Paste = 0, PasteSwap = 0,
            SelectAll = 0, DeleteLine = 0, DuplicateLine = 0, BeginSelection = 0, EndSelection = 0, ExpandSelection = 0,
            DuplicateSelection = 0, MoveSelection = 0, SwapSelections = 0, ClearSelection = 0, GoToSelectionStart = 0,
            GoToSelectionEnd = 0, GoToPrevEditPos = 0, InstantSearchForward = 0, InstantSearchBackward = 0,
            GoToMatchingBracket = 0, SelectToMatchingBracket = 0, InsertMatchingBracket = 0;

  // Whether S belongs to the editor (ExpandSelection excepted, so that its key stays free for menus).
  bool IsEditorShortCut(TShortCut S) const;
  bool IsClassicShortCut(TShortCut S) const;
  // Runs the command bound to S on Editor; true when S is bound (also when the command had nothing to do).
  bool Handle(TVQViewableEditor& Editor, TShortCut S) const;

 private:
  bool HandleClassic(TVQViewableEditor& Editor, TShortCut S) const;
};

// The program's one table, made on first use.
const TVQEditorShortCuts& EditorShortCuts();
