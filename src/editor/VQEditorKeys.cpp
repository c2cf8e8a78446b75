// Keyboard input of the editor window: the table of editing and navigation keys, the editor shortcuts, Ctrl+accent
// composition (Ctrl+' then e types é), Ctrl+R as a second redo key, typed text, the application command keys, and
// text committed by an input method.
//
// Qt delivers a key press and the text it types in one event, so the steps run in one handler: the key table,
// then the shortcut table and the accent keys, then Ctrl+R, then the typed text. A key the steps leave alone is
// ignored, so that it reaches the parent (Alt+letter opens menus, Escape closes dialogs).
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <string_view>

#include "editor/UndoBase.h"
#include "editor/VQEditorWindow.h"
#include "editor/VQShortCuts.h"

namespace {

struct TAccentRow {
  char16_t Accent;
  const char16_t* From;  // letters (and digits) that compose
  const char16_t* To;    // their composed characters, position by position
};

// Each row lists capital letters, then small letters, then any extra characters.
constexpr TAccentRow kAccentTable[] = {
    {u'\'', u"ACDEGIKLMNOPRSUWYZacdegiklmnoprsuwyz", u"ÁĆÐÉǴÍḰĹḾŃÓṔŔŚÚẂÝŹáćðéǵíḱĺḿńóṕŕśúẃýź"},
    {u'`', u"AEINOUWYaeinouwy", u"ÀÈÌǸÒÙẀỲàèìǹòùẁỳ"},
    {u':', u"AEHIOUWXYaehiouwxyt", u"ÄËḦÏÖÜẄẌŸäëḧïöüẅẍÿẗ"},
    {u'^', u"ACDEGHIJKLNORSTUWYZacdeghijklnorstuwyz", u"ÂĈĎÊĜĤÎĴǨĽŇÔŘŜŤÛŴŶŽâĉďêĝĥîĵǩľňôřŝťûŵŷž"},
    {u'~', u"AEINOUVYaeinouvy", u"ÃẼĨÑÕŨṼỸãẽĩñõũṽỹ"},
    {u',', u"CDEGHKLNRSTcdeghklnrst", u"ÇḐȨĢḨĶĻŅŖŞŢçḑȩģḩķļņŗşţ"},
    {u'@', u"ACRUacruwy", u"Å©®Ůå©®ůẘẙ"},
    {u'/', u"CDEFGHILOTYZbcdefghilotyz234", u"¢Đ€ƒǤĦƗ£ØŦ¥Ƶƀ¢đ€ƒǥħɨ£øŧ¥ƶ½¾¼"},
    {u'&', u"AOSaos", u"ÆŒ§æœß"},
};

constexpr bool RowsMatch() {
  for (const TAccentRow& row : kAccentTable)
    if (std::u16string_view(row.From).size() != std::u16string_view(row.To).size()) return false;
  return true;
}
static_assert(RowsMatch(), "every accent row pairs each letter with one character");

// The Qt keys of the navigation and editing keys the table handles itself.
bool IsTableKey(int Key) {
  switch (Key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Clear:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete: return true;
    default: return false;
  }
}

// Ctrl+R redoes as well as the table's redo key (Ctrl+Y), when the table leaves Ctrl+R free (the classic keys
// take it). It is not claimed at the shortcut override, so that a window command bound to Ctrl+R stays reachable.
bool HandleRedoKey(TVQViewableEditor& E, const QKeyEvent& Event) {
  if (ShortCutFromKey(Event.key(), Event.modifiers()) != (scCtrl | 'R')) return false;
  if (E.UndoManager != nullptr && E.UndoManager->RedoCount() > 0) E.UndoManager->Redo();
  return true;
}

// A key of the table with what decides its meaning.
struct TTableKey {
  int Key;
  bool Shift, Ctrl, Alt;
  bool ScrollMode;     // Scroll Lock is on and honoured: Home and End scroll, Ctrl turns the other keys back
  bool CtrlScrolling;  // Ctrl (or the scroll mode) may make the vertical keys scroll
  bool ScrollKey;      // ... and does for this key press
  TCaretMoveFlags Expand, Rect;
  TAlternateView View;
  bool CaretFollowsScroll;
};

// The keys that move the caret or scroll: page keys, Home and End, the arrows. False for any other key.
bool MoveKey(TVQViewableEditor& e, const TTableKey& k) {
  switch (k.Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool up = k.Key == Qt::Key_PageUp;
      if (k.CtrlScrolling && k.ScrollKey) {
        if (k.CaretFollowsScroll) {
          e.CaretIntoView();
          up ? e.CaretUp(cmWholePage) : e.CaretDown(cmWholePage);
        } else {
          e.ScrollBy(up ? sdUp : sdDown, k.View, 1, false, true);
        }
      } else {
        const TCaretMoveFlags f = cmWholePage | k.Expand | cmScrollAlong | k.Rect;
        up ? e.CaretUp(f) : e.CaretDown(f);
      }
      return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool home = k.Key == Qt::Key_Home;
      if (k.ScrollMode) {
        e.ScrollBy(home ? sdUp : sdDown, k.View, 1, true, false);
        if (k.CaretFollowsScroll) e.CaretIntoView();
      } else {
        const TCaretMoveFlags f = (k.Ctrl ? cmWholeText : 0) | k.Expand | k.Rect;
        home ? e.CaretHome(f) : e.CaretEnd(f);
      }
      return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool left = (k.Key == Qt::Key_Left) != e.IsRightToLeft();
      const TCaretMoveFlags f = (k.Ctrl ? cmWholeUnit : 0) | k.Expand | k.Rect;
      left ? e.CaretLeft(f) : e.CaretRight(f);
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool up = k.Key == Qt::Key_Up;
      if (k.Alt && !k.Ctrl && !k.Shift) {
        e.NavigateAtCaret(up);
      } else if (k.Alt && k.Ctrl) {
        e.InstantSearch(up);
      } else if (k.CtrlScrolling && k.ScrollKey) {
        e.ScrollBy(up ? sdUp : sdDown, k.View, 1, false, false);
        if (k.CaretFollowsScroll) e.CaretIntoView();
      } else {
        const TCaretMoveFlags f = (k.CtrlScrolling || !k.Ctrl ? 0 : cmWholeUnit) | k.Expand | k.Rect;
        up ? e.CaretUp(f) : e.CaretDown(f);
      }
      return true;
    }
    default: return false;
  }
}

// The keys that change the text: Backspace, Tab, Return and Delete. False when the key is not consumed.
bool EditKey(TVQViewableEditor& e, const TTableKey& k) {
  const bool persistent = e.Options.Contains(editPersistentSelection);
  switch (k.Key) {
    case Qt::Key_Backspace:
      if (k.Alt) {
        if (e.UndoManager == nullptr) return true;
        if (k.Shift && e.UndoManager->RedoCount() > 0) e.UndoManager->Redo();
        if (!k.Shift && e.UndoManager->UndoCount() > 0) e.UndoManager->Undo();
      } else if (e.HasSelection() && !persistent) {
        e.DeleteSelection();
      } else if (k.Ctrl) {
        k.Shift ? e.BeheadLine() : e.BeheadWord();
      } else {
        e.Backspace();
      }
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (k.Ctrl) return false;
      e.Tab(k.Shift || k.Key == Qt::Key_Backtab);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: k.Ctrl ? e.InsertPageBreak() : e.NewLine(); return true;
    case Qt::Key_Delete:
      if (!k.Shift && !k.Ctrl) {
        if (e.HasSelection() && !persistent)
          e.DeleteSelection();
        else
          e.DeleteChar();
      } else if (k.Shift && !k.Ctrl) {
        e.CutToClipboard(false);
      } else if (k.Shift) {
        e.TruncateLine();
      } else if (e.HasSelection()) {
        e.DeleteSelection();
      } else {
        e.TruncateWord();
      }
      e.EnsureCaretVisible(k.View);
      return true;
    default: return false;
  }
}

}  // namespace

char16_t ComposeAccent(char16_t Accent, char16_t Ch) {
  for (const TAccentRow& row : kAccentTable) {
    if (row.Accent != Accent) continue;
    const std::u16string_view from(row.From), to(row.To);
    const size_t at = from.find(Ch);
    return at != std::u16string_view::npos ? to[at] : Ch;
  }
  return Ch;
}

void TVQEditorView::keyPressEvent(QKeyEvent* Event) {
  if (Editor == nullptr) {
    TVQEditorBaseView::keyPressEvent(Event);
    return;
  }
  if (Event->key() == Qt::Key_ScrollLock) ScrollLockToggled = !ScrollLockToggled;
  Editor->SetActiveView(ViewIndex);
  bool consumed = HandleTableKey(*Event);
  if (consumed)
    PendingAccent = 0;
  else
    consumed = HandleShortCutOrAccent(*Event);
  if (!consumed && HandleRedoKey(*Editor, *Event)) {
    PendingAccent = 0;
    consumed = true;
  }
  if (consumed) {
    Event->accept();
    return;
  }
  // Typed text: not with Ctrl, Alt or the Windows key held (those are commands for someone else).
  const QString text = Event->text();
  const Qt::KeyboardModifiers mods = Event->modifiers();
  if (text.isEmpty() || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 ||
      Event->key() == Qt::Key_Escape) {
    Event->ignore();
    return;
  }
  for (QChar c : text) {
    const char16_t ch = c.unicode();
    if (ch < 32 || ch == 127) continue;  // control characters are swallowed
    Editor->InsertTypedCharWide(PendingAccent != 0 ? ComposeAccent(PendingAccent, ch) : ch);
    PendingAccent = 0;
  }
  PendingAccent = 0;
  Event->accept();
}

bool TVQEditorView::WantsKey(const QKeyEvent& Event) const {
  if (Editor == nullptr) return false;
  const int key = Event.key();
  const Qt::KeyboardModifiers mods =
      Event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (IsTableKey(key)) {
    if (mods == Qt::AltModifier)
      return key == Qt::Key_Backspace || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
             key == Qt::Key_Down;
    return !((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier) != 0);
  }
  // Typed text is never a shortcut of someone else.
  const QString text = Event.text();
  if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 && !text.isEmpty() &&
      text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
    return true;
  return EditorShortCuts().IsEditorShortCut(ShortCutFromKey(key, Event.modifiers()));
}

bool TVQEditorView::event(QEvent* Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (WantsKey(*key)) {
      key->accept();
      return true;
    }
  } else if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && WantsKey(*key)) {
      keyPressEvent(key);
      return true;
    }
  }
  return TVQEditorBaseView::event(Event);
}

bool TVQEditorView::HandleTableKey(QKeyEvent& Event) {
  const int key = Event.key();
  if (HandleAppCommand(key)) return true;
  if (!IsTableKey(key)) return false;
  TVQViewableEditor& e = *Editor;
  const Qt::KeyboardModifiers mods = Event.modifiers();
  const bool shift = (mods & Qt::ShiftModifier) != 0, ctrl = (mods & Qt::ControlModifier) != 0,
             alt = (mods & Qt::AltModifier) != 0;
  // Alt alone leaves every key but Backspace and the arrows to the menus.
  if (alt && !shift && !ctrl && key != Qt::Key_Backspace && key != Qt::Key_Left && key != Qt::Key_Right &&
      key != Qt::Key_Up && key != Qt::Key_Down)
    return false;
  const bool scrollMode = e.Options.Contains(editScrollLock) && ScrollLockToggled;
  const TTableKey k{key,
                    shift,
                    ctrl,
                    alt,
                    scrollMode,
                    e.Options.Contains(editCtrlScroll) || scrollMode,
                    scrollMode != ctrl,
                    TCaretMoveFlags(shift ? cmExpandSel : 0),
                    TCaretMoveFlags(RectangularFor(mods) ? cmRectangular : 0),
                    ViewIndex,
                    CaretFollowsScroll != 0};
  if (key == Qt::Key_Clear) {
    e.CenterCaret(false);
    return true;
  }
  if (key == Qt::Key_Insert) {
    if (!shift && !ctrl) {
      e.Overwrite = !e.Overwrite;
      DoModeChanged();
    } else if (ctrl) {
      e.CopyToClipboard(false);
    } else {
      e.PasteFromClipboard(false);
    }
    return true;
  }
  return MoveKey(e, k) || EditKey(e, k);
}

bool TVQEditorView::HandleShortCutOrAccent(QKeyEvent& Event) {
  const int key = Event.key();
  const Qt::KeyboardModifiers mods = Event.modifiers();
  // Keys without a virtual-key code (Qt names shifted punctuation by its character) only reach the accents.
  const TShortCut s = ShortCutFromKey(key, mods);
  if (s != 0 && EditorShortCuts().Handle(*Editor, s)) {
    PendingAccent = 0;
    return true;
  }
  if ((mods & Qt::ControlModifier) == 0) return false;
  // The key as typed with the current Shift state: Qt reports the character's own key (Shift+; is Key_Colon).
  if (key <= 0x20 || key > 0x7E) return false;
  const auto typed = static_cast<char16_t>(key);
  if ((mods & Qt::AltModifier) != 0) {
    if (CurrentLayoutUsesAltGr()) return false;
    const char16_t inverted = typed == u'?' ? u'\u00BF' : typed == u'!' ? u'\u00A1' : 0;
    if (inverted == 0) return false;
    Editor->InsertTypedCharWide(inverted);
    PendingAccent = 0;
    return true;
  }
  if (std::find(std::begin(kAccentKeys), std::end(kAccentKeys), typed) == std::end(kAccentKeys)) return false;
  PendingAccent = typed;
  return true;
}

// The keys of multimedia keyboards that stand for edit commands.
bool TVQEditorView::HandleAppCommand(int Key) {
  TVQViewableEditor& e = *Editor;
  switch (Key) {
    case Qt::Key_Undo:
      if (e.UndoManager != nullptr && e.UndoManager->UndoCount() > 0) e.UndoManager->Undo();
      return true;
    case Qt::Key_Redo:
      if (e.UndoManager != nullptr && e.UndoManager->RedoCount() > 0) e.UndoManager->Redo();
      return true;
    case Qt::Key_Copy: e.CopyToClipboard(false); return true;
    case Qt::Key_Cut: e.CutToClipboard(false); return true;
    case Qt::Key_Paste: e.PasteFromClipboard(false); return true;
    default: return false;
  }
}

// Text committed by an input method is inserted as one string; the composition itself is shown by the method.
void TVQEditorView::inputMethodEvent(QInputMethodEvent* Event) {
  if (Editor != nullptr && !Event->commitString().isEmpty()) {
    const std::u16string text = Event->commitString().toStdU16String();
    Editor->InsertString(text);
  }
  Event->accept();
}
