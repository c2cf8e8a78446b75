// The list of search terms beside a part editor's boxes: one line per term with its check box (enabled), number and
// caption. The frame edits the term arrays of its part in place and keeps them parallel: the byte terms for a hex
// list, the text terms for every other type. The part editor's boxes edit the current term.
//
// Commands: move up and down, add (Ctrl: a copy of the current term), delete, cut, copy and paste one term (Ctrl:
// the whole part), check and uncheck all, and the exchange with the library panel (disabled until one is given).
// Terms and whole parts travel over the clipboard as small XML documents in the stored-file form
// (FrameSearchListClipboard.h); what other programs put there is read as untrusted.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "panels/FrameSearchListClipboard.h"

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolBar;
class TTarvexActionPart;
class TTarvexActionPartStorage;

namespace panels {

// The library panel as the term list sees it.
class TSearchListLibrary {
 public:
  virtual ~TSearchListLibrary() = default;
  // Adds a copy of Part as a new library item.
  virtual void AddActionPart(const TTarvexActionPartStorage& Part) = 0;
  // The part of the selected library item into Part; false when the selected item holds none.
  virtual bool SelectedPart(TTarvexActionPartStorage& Part) = 0;
};

class TFrameSearchList : public QWidget {
 public:
  explicit TFrameSearchList(QWidget* Parent = nullptr);
  ~TFrameSearchList() override;

  // The part whose terms are edited (not owned); null shows nothing.
  void SetPart(TTarvexActionPart* Part);
  TTarvexActionPart* Part() const { return part_; }
  int Current() const { return current_; }
  // Makes line Index current (clamped) and fires OnChange, as a click on it does.
  void SetCurrent(int Index);
  // Rebuilds the lines from the part; an empty term list first gets one empty, enabled term.
  void Refresh();
  // The current term changed or the list was edited.
  std::function<void()> OnChange;
  // A whole part was assigned into the part (pasted or taken from the library): the panel shows it again.
  std::function<void()> OnPartAssigned;
  // A clipboard payload could not be read; the panel shows Message. Unset: a message box.
  std::function<void(const std::u16string& Message)> OnError;
  // The library panel, or null (its two commands are then disabled).
  void SetLibrary(TSearchListLibrary* Library);
  // The tool bar's images: 24 pixels when Large, else 16.
  void SetLargeIcons(bool Large);
  // The line of term Index shows its caption again (the part editor changed the term's text).
  void UpdateLine(int Index);

  // The commands; Modifiers are the keys held when the command runs (Ctrl changes add, copy and paste).
  void ActionUp();
  void ActionDown();
  void ActionAdd(Qt::KeyboardModifiers Modifiers = {});
  void ActionDel();
  void ActionCut();
  void ActionCopy(Qt::KeyboardModifiers Modifiers = {});
  void ActionPaste(Qt::KeyboardModifiers Modifiers = {});
  void ActionCopyAll();
  void ActionPasteAll();
  void ActionCheckAll() { SetAllEnabled(true); }
  void ActionUncheckAll() { SetAllEnabled(false); }
  void ActionLibrary();
  void ActionLibraryUse();
  // Sets every command's enabled state from the list and the clipboard.
  void UpdateActions();

  // The height the tool bar asks for, for the part editor's layout.
  int ToolBarHeight() const;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // The controls. They carry object names (the commands "Action" and their verb, as ActionUp): tests find them by
  // those.
  QToolBar* ToolBar = nullptr;
  QListWidget* List = nullptr;
  QLineEdit* EditCaption = nullptr;
  QMenu* ListPopup = nullptr;
  QAction *ActUp = nullptr, *ActDown = nullptr, *ActAdd = nullptr, *ActDel = nullptr, *ActCut = nullptr,
          *ActCopy = nullptr, *ActPaste = nullptr, *ActCheckAll = nullptr, *ActUncheckAll = nullptr,
          *ActLibrary = nullptr, *ActLibraryUse = nullptr;

  // The constructor's steps: the tool bar, list and caption box; the commands; their long hints; the list's menu.
  void BuildControls();
  void BuildActions();
  void SetActionHints();
  void BuildListPopup();
  bool Bytes() const;
  int TermCount() const;
  std::u16string LineText(int Index) const;
  TSearchListTerm TermAt(int Index) const;
  void InsertTerm(int Index, const TSearchListTerm& Term);
  void RemoveTerm(int Index);
  void SwapTerms(int A, int B);
  void SetAllEnabled(bool Enabled);
  void ListClick();
  void ListClickCheck(QListWidgetItem* Item);
  void EditCaptionChange();
  void Changed();
  void ReportError(const std::u16string& Message);

  TTarvexActionPart* part_ = nullptr;
  TSearchListLibrary* library_ = nullptr;
  int current_ = 0;
  bool updating_ = false;
};

}  // namespace panels
