// The undo machinery of the editors: one reversible step (TUndoItem) and the manager that holds the steps of
// one editor control (TUndoBase).
//
// The manager keeps an undo stack and a redo stack (newest last), merges a new step into the newest one when
// that step agrees (a run of typed keys, a run of caret moves), keeps the redo steps across caret moves made
// after an undo (they are reverted and dropped again before the next redo), and keeps the caption and hints of
// an undo and a redo QAction up to date. Memory accounting is optional: a manager with MaxMemory above 0 counts
// the estimated size of its steps and drops the oldest ones beyond its limit, and a process-wide limit
// (SetGlobalMaxMemory) does the same across every accounting manager. The program sets no limit, so undo is
// unlimited and MakeRoom never fails; the accounting exists for tests and for a later limit.
//
// Everything here runs on the window thread (the process-wide accounting list included).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class TUndoBase;

// One reversible step. The manager owns it once AddItem took it.
class TUndoItem {
 public:
  TUndoItem() = default;
  TUndoItem(const TUndoItem&) = delete;
  TUndoItem& operator=(const TUndoItem&) = delete;
  virtual ~TUndoItem();

  TUndoBase* Owner = nullptr;  // the manager holding the step; set when it is added

  // Short description for the action captions ("typing").
  virtual QString GetCaption() const = 0;
  // Long description for hints ("typing \"abc\"").
  virtual QString GetDescription() const = 0;
  // Estimated bytes held.
  virtual int64_t MemorySize() const { return 16; }
  // True for steps that only move the caret or change the selection.
  virtual bool IsNavigation() const { return false; }
  // Combines this step with Newer, the step recorded right after it: returns the step that now stands for both
  // (this or &Newer), or null when they stay separate.
  virtual TUndoItem* Merge(TUndoItem& /*Newer*/) { return nullptr; }
  virtual void Redo() = 0;
  virtual void Undo() = 0;
};

using TUndoItemPtr = std::unique_ptr<TUndoItem>;

// Texts with "%s" (the next argument) and "%0:s", "%1:s" (the argument of that index); "%%" is one "%".
QString FormatUndoText(const QString& Format, std::initializer_list<QString> Args);
// A caption without its hot-key markers: "&Undo" gives "Undo", "&&" gives "&".
QString StripHotKey(const QString& Caption);

class TUndoBase : public QObject {
  Q_OBJECT

 public:
  // Called after a step was undone or redone.
  using TUndoEvent = std::function<void(TUndoBase& Sender, TUndoItem& Item)>;

  explicit TUndoBase(QObject* Parent = nullptr);
  ~TUndoBase() override;

  // Takes Item: merges it into the newest step or appends it (see the .cpp). Returns the stored step that
  // holds it, or null when it was freed (while an Undo or Redo runs, or dropped by the memory limits).
  virtual TUndoItem* AddItem(TUndoItemPtr Item);
  // ClearRedo, then ClearUndo.
  virtual void Clear();
  void ClearUndo();
  void ClearRedo();  // also forgets the redo mark

  int UndoCount() const { return static_cast<int>(undoList_.size()); }
  int RedoCount() const { return static_cast<int>(redoList_.size()); }
  TUndoItem* UndoItem(int Index) const { return undoList_[static_cast<size_t>(Index)].get(); }
  TUndoItem* RedoItem(int Index) const { return redoList_[static_cast<size_t>(Index)].get(); }
  // Index in the undo list of the first navigation step recorded while redo steps exist; -1 when none.
  int RedoMark() const { return redoMark_; }
  // True while an Undo or Redo runs; the editors record nothing meanwhile.
  bool Busy() const { return busy_; }

  // Undoes the newest step (callers check UndoCount() > 0 first).
  void Undo();
  // Reverts the caret moves made since the last undo, then redoes the newest undone step (callers check
  // RedoCount() > 0 first).
  void Redo();

  // With accounting: makes room for a step of Size bytes, dropping the redo steps and the oldest undo steps; true
  // when it fits. Without accounting always true.
  bool MakeRoom(int64_t Size);

  // Enabled, caption, tool tip (the short hint) and status tip (the long hint) of an undo or redo action.
  void UpdateUndoAction(QAction& Action) const;
  void UpdateRedoAction(QAction& Action) const;
  QString FormatUndoHint(const TUndoItem& Item) const;
  QString FormatRedoHint(const TUndoItem& Item) const;
  QString FormatUndoLongCaption(const TUndoItem& Item) const;
  QString FormatRedoLongCaption(const TUndoItem& Item) const;

  // Memory accounting of this manager: 0 switches it off.
  int64_t MaxMemory = 0;
  int64_t MemoryUsed() const { return memoryUsed_; }
  // The process-wide limit across every accounting manager (0: none) and the bytes they hold together.
  static void SetGlobalMaxMemory(int64_t Bytes);
  static int64_t GlobalMemoryUsed();

  // The nine texts, translatable; they may be changed after construction.
  QString HintNoUndo, HintNoRedo, Nothing, UndoCaption, RedoCaption, UndoHint, RedoHint, UndoLongCaption,
      RedoLongCaption;
  TUndoEvent OnUndo, OnRedo;

 private:
  bool Accounting() const { return MaxMemory > 0; }
  void UpdateAction(QAction& Action, bool Undo) const;
  // Frees one item that left a list, with its share of the accounting.
  void Forget(TUndoItemPtr Item);
  // Trims to the global limit; false when Stored was among the dropped steps.
  bool TrimGlobal(const TUndoItem* Stored);

  std::deque<TUndoItemPtr> undoList_, redoList_;
  int redoMark_ = -1;
  bool busy_ = false;
  int64_t memoryUsed_ = 0;
};
