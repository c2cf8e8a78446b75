// The undo manager: merging, the redo mark, undo and redo, the optional memory accounting and the action texts.
#include "editor/UndoBase.h"

#include <QAction>
#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/scopeguard.h"

TUndoItem::~TUndoItem() = default;

namespace {

// The steps of every accounting manager, oldest first, and what they hold together. Window thread only.
struct TGlobalAccounting {
  std::deque<TUndoItem*> Items;
  int64_t Used = 0;
  int64_t Max = 0;
};

TGlobalAccounting& Global() {
  static TGlobalAccounting g;
  return g;
}

void GlobalRemove(const TUndoItem* Item) {
  auto& items = Global().Items;
  auto it = std::find(items.begin(), items.end(), Item);
  if (it != items.end()) items.erase(it);
}

void GlobalReplace(const TUndoItem* Old, TUndoItem* New) {
  auto& items = Global().Items;
  auto it = std::find(items.begin(), items.end(), Old);
  if (it != items.end()) *it = New;
}

}  // namespace

QString FormatUndoText(const QString& Format, std::initializer_list<QString> Args) {
  const std::vector<QString> args(Args);
  QString out;
  size_t next = 0;
  for (qsizetype i = 0; i < Format.size(); ++i) {
    const QChar c = Format[i];
    if (c != u'%' || i + 1 >= Format.size()) {
      out += c;
      continue;
    }
    if (Format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // "%s" or "%N:s"
    qsizetype j = i + 1;
    size_t index = next;
    if (Format[j].isDigit()) {
      size_t n = 0;
      while (j < Format.size() && Format[j].isDigit()) n = n * 10 + static_cast<size_t>(Format[j++].digitValue());
      if (j < Format.size() && Format[j] == u':') {
        index = n;
        ++j;
      } else {
        j = i + 1;
      }
    }
    if (j < Format.size() && Format[j] == u's') {
      if (index < args.size()) out += args[index];
      next = index + 1;
      i = j;
    } else {
      out += c;  // not a place holder of ours: kept as it stands
    }
  }
  return out;
}

QString StripHotKey(const QString& Caption) {
  QString out;
  for (qsizetype i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == u'&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += Caption[i];
  }
  return out;
}

TUndoBase::TUndoBase(QObject* Parent)
    : QObject(Parent),
      HintNoUndo(tr("At the moment there is nothing that can be undone")),
      HintNoRedo(tr("At the moment there are no undone actions that can be redone")),
      Nothing(tr("<nothing>")),
      UndoCaption(tr("&Undo %s")),
      RedoCaption(tr("&Redo %s")),
      UndoHint(tr("Undo %s")),
      RedoHint(tr("Redo %s")),
      UndoLongCaption(tr("Undo %s")),
      RedoLongCaption(tr("Redo %s")) {}

TUndoBase::~TUndoBase() { Clear(); }

void TUndoBase::Forget(TUndoItemPtr Item) {
  if (!Item) return;
  if (Accounting()) {
    const int64_t size = Item->MemorySize();
    memoryUsed_ -= size;
    Global().Used -= size;
    GlobalRemove(Item.get());
  }
}

void TUndoBase::ClearUndo() {
  while (!undoList_.empty()) {
    TUndoItemPtr item = std::move(undoList_.back());
    undoList_.pop_back();
    Forget(std::move(item));
  }
}

void TUndoBase::ClearRedo() {
  while (!redoList_.empty()) {
    TUndoItemPtr item = std::move(redoList_.back());
    redoList_.pop_back();
    Forget(std::move(item));
  }
  redoMark_ = -1;
}

void TUndoBase::Clear() {
  ClearRedo();
  ClearUndo();
}

// AddItem:
// 1. Merge: unless the item is the first caret step recorded while redo steps exist, the newest step is asked to
//    merge it; the step it returns takes the newest step's place.
// 2. Otherwise the item is appended.
// 3. With accounting the counters grow by the stored step's size less the newest step's size before merging.
// 4. While redo steps exist, a navigation step sets the redo mark (the redo steps survive caret moves); any other
//    step ends the redo history.
// 5. With accounting and no redo steps: the oldest undo steps (never the newest) go while this manager is over
//    its limit; a newest step that alone is over it clears everything and null is returned.
// 6. With a global limit: the oldest steps of every manager go while the total is over it.
TUndoItem* TUndoBase::AddItem(TUndoItemPtr Item) {
  if (!Item) return nullptr;
  if (busy_) return nullptr;  // replaying a step records nothing; the item is freed
  TUndoItem* stored = nullptr;
  int64_t before = 0;
  const bool acc = Accounting();
  if (!undoList_.empty() && !(redoMark_ == -1 && Item->IsNavigation() && !redoList_.empty())) {
    TUndoItem* newest = undoList_.back().get();
    if (acc) before = newest->MemorySize();
    TUndoItem* merged = newest->Merge(*Item);
    if (merged == newest) {
      stored = newest;  // Item is freed on return
    } else if (merged == Item.get()) {
      TUndoItemPtr old = std::move(undoList_.back());
      Item->Owner = this;
      if (acc) GlobalReplace(old.get(), Item.get());
      stored = Item.get();
      undoList_.back() = std::move(Item);
    }
  }
  if (!stored) {
    before = 0;
    Item->Owner = this;
    stored = Item.get();
    undoList_.push_back(std::move(Item));
    if (acc) Global().Items.push_back(stored);
  }
  if (acc) {
    const int64_t grown = stored->MemorySize() - before;
    memoryUsed_ += grown;
    Global().Used += grown;
  }
  if (!redoList_.empty()) {
    if (undoList_.back()->IsNavigation()) {
      if (redoMark_ == -1) redoMark_ = UndoCount() - 1;
    } else {
      ClearRedo();
    }
  }
  if (acc && redoList_.empty()) {
    while (memoryUsed_ > MaxMemory && undoList_.size() > 1) {
      TUndoItemPtr oldest = std::move(undoList_.front());
      undoList_.pop_front();
      Forget(std::move(oldest));
    }
    if (memoryUsed_ > MaxMemory) {
      ClearUndo();
      return nullptr;
    }
  }
  if (!TrimGlobal(stored)) return nullptr;
  return stored;
}

bool TUndoBase::TrimGlobal(const TUndoItem* Stored) {
  TGlobalAccounting& g = Global();
  bool kept = true;
  while (g.Max > 0 && g.Used > g.Max && !g.Items.empty()) {
    TUndoItem* oldest = g.Items.front();
    TUndoBase* owner = oldest->Owner;
    if (oldest == Stored) kept = false;
    TUndoItemPtr item;
    if (!owner->undoList_.empty() && owner->undoList_.front().get() == oldest) {
      item = std::move(owner->undoList_.front());
      owner->undoList_.pop_front();
      if (owner->redoMark_ > 0) --owner->redoMark_;
    } else if (!owner->redoList_.empty() && owner->redoList_.back().get() == oldest) {
      // Undo pushes the newest step first, so the redo list ends with the oldest undone step.
      item = std::move(owner->redoList_.back());
      owner->redoList_.pop_back();
    } else {
      g.Items.pop_front();  // not where it should be: forget it, never free what we cannot find
      continue;
    }
    owner->Forget(std::move(item));
  }
  return kept;
}

void TUndoBase::Undo() {
  assert(!undoList_.empty() && "Undo with an empty undo list");
  if (undoList_.empty()) return;
  TUndoItemPtr item = std::move(undoList_.back());
  undoList_.pop_back();
  // A navigation step recorded after the last undo is reverted and dropped instead of kept for redo.
  const bool discard = redoMark_ != -1;
  if (discard && redoMark_ >= UndoCount()) redoMark_ = -1;
  {
    busy_ = true;
    plat::TScopeExit notBusy([this] { busy_ = false; });
    // A failing Undo frees the step (it has left its list) with its share of the accounting.
    plat::TScopeFailure forget([&] { Forget(std::move(item)); });
    item->Undo();
  }
  if (discard) {
    if (OnUndo) OnUndo(*this, *item);
    Forget(std::move(item));
    return;
  }
  TUndoItem& undone = *item;
  redoList_.push_back(std::move(item));
  if (OnUndo) OnUndo(*this, undone);
}

void TUndoBase::Redo() {
  while (redoMark_ >= 0 && !undoList_.empty()) Undo();
  redoMark_ = -1;
  assert(!redoList_.empty() && "Redo with an empty redo list");
  if (redoList_.empty()) return;
  undoList_.push_back(std::move(redoList_.back()));
  redoList_.pop_back();
  TUndoItem& item = *undoList_.back();
  {
    busy_ = true;
    plat::TScopeExit notBusy([this] { busy_ = false; });
    item.Redo();
  }
  if (OnRedo) OnRedo(*this, item);
}

bool TUndoBase::MakeRoom(int64_t Size) {
  if (!Accounting() || memoryUsed_ + Size <= MaxMemory) return true;
  ClearRedo();
  while (memoryUsed_ + Size > MaxMemory && !undoList_.empty()) {
    TUndoItemPtr oldest = std::move(undoList_.front());
    undoList_.pop_front();
    Forget(std::move(oldest));
  }
  return memoryUsed_ + Size <= MaxMemory;
}

void TUndoBase::SetGlobalMaxMemory(int64_t Bytes) { Global().Max = Bytes; }
int64_t TUndoBase::GlobalMemoryUsed() { return Global().Used; }

QString TUndoBase::FormatUndoHint(const TUndoItem& Item) const {
  return FormatUndoText(UndoHint, {Item.GetDescription()});
}
QString TUndoBase::FormatRedoHint(const TUndoItem& Item) const {
  return FormatUndoText(RedoHint, {Item.GetDescription()});
}
QString TUndoBase::FormatUndoLongCaption(const TUndoItem& Item) const {
  return FormatUndoText(UndoLongCaption, {Item.GetDescription()});
}
QString TUndoBase::FormatRedoLongCaption(const TUndoItem& Item) const {
  return FormatUndoText(RedoLongCaption, {Item.GetDescription()});
}

// The hint of an action is "short|long": the tool tip shows the caption without its hot key, the status tip the
// long text.
void TUndoBase::UpdateAction(QAction& Action, bool Undo) const {
  const auto& list = Undo ? undoList_ : redoList_;
  const QString& captionFormat = Undo ? UndoCaption : RedoCaption;
  QString caption, longHint;
  if (list.empty()) {
    caption = FormatUndoText(captionFormat, {Nothing});
    longHint = Undo ? HintNoUndo : HintNoRedo;
  } else {
    const TUndoItem& newest = *list.back();
    caption = FormatUndoText(captionFormat, {newest.GetCaption()});
    longHint = Undo ? FormatUndoHint(newest) : FormatRedoHint(newest);
  }
  Action.setEnabled(!list.empty());
  Action.setText(caption);
  Action.setToolTip(StripHotKey(caption));
  Action.setStatusTip(longHint);
}

void TUndoBase::UpdateUndoAction(QAction& Action) const { UpdateAction(Action, true); }
void TUndoBase::UpdateRedoAction(QAction& Action) const { UpdateAction(Action, false); }
