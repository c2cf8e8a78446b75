// The undo manager on its own: stacks, merging, the redo mark, action texts and the memory accounting.
#include "editor/UndoBase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <string>
#include <vector>

namespace {

// A step that logs its undo and redo and merges as told.
class TLogItem : public TUndoItem {
 public:
  // Tells how a step joins the one before it: not at all, absorbed by the older step, or put in
  // its place.
  enum TMerge { mNone, mKeepOlder, mTakeNewer };
  TLogItem(std::vector<std::string>& Log, std::string Name, bool Navigation = false, TMerge MergeAs = mNone,
           int64_t Size = 16)
      : log_(Log), name_(std::move(Name)), navigation_(Navigation), merge_(MergeAs), size_(Size) {}
  QString GetCaption() const override { return QString::fromStdString(name_); }
  QString GetDescription() const override { return QString::fromStdString("doing " + name_); }
  int64_t MemorySize() const override { return size_; }
  bool IsNavigation() const override { return navigation_; }
  TUndoItem* Merge(TUndoItem& Newer) override {
    // The cast holds only because every step in these tests is a TLogItem or derives from it.
    auto& n = static_cast<TLogItem&>(Newer);
    // Merge is called on the older step, but the choice is read from the newer one, so a test sets
    // it on the step it is adding. The returned step is the one kept; null keeps both.
    if (n.merge_ == mKeepOlder) {
      name_ += "+" + n.name_;
      // The older step takes over the size too, so the accounting can see how much it grew.
      size_ += n.size_;
      return this;
    }
    if (n.merge_ == mTakeNewer) return &Newer;
    return nullptr;
  }
  void Undo() override {
    // Throws before logging, so a failed undo leaves no entry.
    if (name_ == "fails") throw std::runtime_error("undo failed");
    log_.push_back("undo " + name_);
  }
  void Redo() override { log_.push_back("redo " + name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool navigation_;
  TMerge merge_;
  int64_t size_;
};

struct UndoBaseTest : ::testing::Test {
  TUndoItem* Add(std::string Name, bool Navigation = false, TLogItem::TMerge Merge = TLogItem::mNone,
                 int64_t Size = 16) {
    // AddItem takes ownership and returns the step that remains: the new one, the older one it
    // merged into, or null when nothing was kept.
    return Undo.AddItem(std::make_unique<TLogItem>(Log, std::move(Name), Navigation, Merge, Size));
  }
  // Index 0 is the oldest step and the last index the newest. At least one step must be present.
  std::string Newest() const { return Undo.UndoItem(Undo.UndoCount() - 1)->GetCaption().toStdString(); }
  // Declared before Undo so that it is destroyed after it: the steps held by Undo keep a reference
  // to this log.
  std::vector<std::string> Log;
  TUndoBase Undo;
};

TEST_F(UndoBaseTest, UndoAndRedoMoveStepsBetweenTheStacksAndFireTheEvents) {
  std::vector<std::string> events;
  Undo.OnUndo = [&](TUndoBase& /*s*/, TUndoItem& i) { events.push_back("U " + i.GetCaption().toStdString()); };
  Undo.OnRedo = [&](TUndoBase& /*s*/, TUndoItem& i) { events.push_back("R " + i.GetCaption().toStdString()); };
  Add("a");
  TUndoItem* b = Add("b");
  EXPECT_EQ(b->Owner, &Undo);
  Undo.Undo();
  Undo.Undo();
  EXPECT_EQ(Undo.UndoCount(), 0);
  EXPECT_EQ(Undo.RedoCount(), 2);
  // Redo takes the step undone last, so "a" returns first and "b" stays in the redo list.
  Undo.Redo();
  EXPECT_EQ(Log, (std::vector<std::string>{"undo b", "undo a", "redo a"}));
  EXPECT_EQ(events, (std::vector<std::string>{"U b", "U a", "R a"}));
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Undo.RedoCount(), 1);
  Undo.Clear();
  EXPECT_EQ(Undo.UndoCount() + Undo.RedoCount(), 0);
}

TEST_F(UndoBaseTest, NothingIsAddedWhileAStepIsBeingUndone) {
  bool sawBusy = false;
  // A non-null marker that is never dereferenced. Finding null afterwards proves that During ran
  // and that AddItem refused the inner step.
  TUndoItem* added = reinterpret_cast<TUndoItem*>(1);
  Undo.OnUndo = [&](TUndoBase&, TUndoItem&) {};
  struct TReentrant : TLogItem {
    using TLogItem::TLogItem;
    std::function<void()> During;
    void Undo() override { During(); }
  };
  auto item = std::make_unique<TReentrant>(Log, "r");
  item->During = [&] {
    sawBusy = Undo.Busy();
    added = Add("inner");
  };
  Undo.AddItem(std::move(item));
  Undo.Undo();
  EXPECT_TRUE(sawBusy);
  EXPECT_EQ(added, nullptr);
  EXPECT_FALSE(Undo.Busy());
  EXPECT_EQ(Undo.UndoCount(), 0);
}

TEST_F(UndoBaseTest, MergingKeepsTheStepTheNewestReturns) {
  Add("a");
  // "a" absorbs "b", so the returned pointer is the older step, still at index 0.
  EXPECT_EQ(Add("b", false, TLogItem::mKeepOlder), Undo.UndoItem(0));
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Newest(), "a+b");
  // Here the newer step replaces "a+b" in the same slot and must get its Owner set like a step
  // added normally.
  TUndoItem* c = Add("c", false, TLogItem::mTakeNewer);
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Undo.UndoItem(0), c);
  EXPECT_EQ(c->Owner, &Undo);
}

TEST_F(UndoBaseTest, CaretStepsAfterUndoKeepTheRedoStepsAndAreRevertedBeforeRedo) {
  Add("type");
  Undo.Undo();
  // The first navigation step never merges into the step before the mark; later ones merge into it.
  Add("move1", true, TLogItem::mKeepOlder);
  EXPECT_EQ(Undo.RedoCount(), 1);
  // The mark is the undo count at which the caret steps made after an undo begin. The stack was
  // empty, so it is 0; -1 means no mark.
  EXPECT_EQ(Undo.RedoMark(), 0);
  Add("move2", true, TLogItem::mKeepOlder);
  EXPECT_EQ(Undo.UndoCount(), 1);
  Log.clear();
  // Steps above the mark are undone first, so that "type" is redone in the state its undo left
  // behind. They don't go to the redo list, hence the counts of 1 and 0 below.
  Undo.Redo();
  EXPECT_EQ(Log, (std::vector<std::string>{"undo move1+move2", "redo type"}));
  EXPECT_EQ(Undo.RedoMark(), -1);
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Undo.RedoCount(), 0);
  // The redone step can be undone and redone again.
  Undo.Undo();
  Undo.Redo();
  EXPECT_EQ(Newest(), "type");
}

TEST_F(UndoBaseTest, AnEditAfterUndoEndsTheRedoHistory) {
  Add("a");
  Add("b");
  Undo.Undo();
  Add("move", true);
  EXPECT_EQ(Undo.RedoCount(), 1);
  // Unlike a caret step, an edit makes the undone "b" impossible to redo, so the redo list and the
  // mark are dropped. What remains is "a", "move" and "typing".
  Add("typing");
  EXPECT_EQ(Undo.RedoCount(), 0);
  EXPECT_EQ(Undo.RedoMark(), -1);
  EXPECT_EQ(Undo.UndoCount(), 3);
}

TEST_F(UndoBaseTest, AFailingUndoLeavesTheStepOutAndTheManagerNotBusy) {
  Add("a");
  Add("fails");
  EXPECT_THROW(Undo.Undo(), std::runtime_error);
  EXPECT_FALSE(Undo.Busy());
  // The step that threw ends up on neither stack; only "a" can still be undone.
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Undo.RedoCount(), 0);
}

TEST_F(UndoBaseTest, ActionsShowTheNewestStepOrNothing) {
  QAction undo, redo;
  Undo.UpdateUndoAction(undo);
  Undo.UpdateRedoAction(redo);
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_EQ(undo.text(), "&Undo <nothing>");
  EXPECT_EQ(undo.toolTip(), "Undo <nothing>");
  EXPECT_EQ(undo.statusTip(), "At the moment there is nothing that can be undone");
  EXPECT_EQ(redo.text(), "&Redo <nothing>");
  EXPECT_EQ(redo.statusTip(), "At the moment there are no undone actions that can be redone");
  Add("typing");
  Undo.UpdateUndoAction(undo);
  EXPECT_TRUE(undo.isEnabled());
  EXPECT_EQ(undo.text(), "&Undo typing");
  EXPECT_EQ(undo.toolTip(), "Undo typing");
  EXPECT_EQ(undo.statusTip(), "Undo doing typing");
  Undo.Undo();
  Undo.UpdateRedoAction(redo);
  EXPECT_TRUE(redo.isEnabled());
  EXPECT_EQ(redo.text(), "&Redo typing");
  EXPECT_EQ(redo.statusTip(), "Redo doing typing");
  EXPECT_EQ(Undo.FormatUndoLongCaption(*Undo.RedoItem(0)), "Undo doing typing");
  // The caption is a format in which %s takes the step's text. The undo stack is empty by now, so
  // the placeholder is filled in.
  Undo.UndoCaption = "Take back %s";
  Undo.UpdateUndoAction(undo);
  EXPECT_EQ(undo.text(), "Take back <nothing>");
}

TEST(UndoTexts, FormatsAndStripsLikeTheStringTable) {
  // An indexed argument also sets where a plain %s continues: after %0:s the next is argument 1,
  // so the third case ends in B. A %s with no argument left gives nothing, and %d is copied
  // unchanged.
  struct {
    const char* Format;
    QString Want;
  } cases[] = {
      {"typing \"%s\"", "typing \"A\""},
      {"swapping \"%0:s\" with \"%1:s\"", "swapping \"A\" with \"B\""},
      {"%1:s then %0:s then %s", "B then A then B"},
      {"100%% %s", "100% A"},
      {"%d stays", "%d stays"},
      {"%s %s %s", "A B "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatUndoText(c.Format, {"A", "B"}), c.Want) << c.Format;
  EXPECT_EQ(StripHotKey("&Undo && redo"), "Undo & redo");
}

TEST_F(UndoBaseTest, WithoutAccountingEverythingFits) {
  // No limit is set in this test, so any size fits and the sizes of the steps aren't added up,
  // even at 100 steps of 1 MiB.
  EXPECT_TRUE(Undo.MakeRoom(int64_t(1) << 40));
  for (int i = 0; i < 100; ++i) Add("s", false, TLogItem::mNone, 1 << 20);
  EXPECT_EQ(Undo.UndoCount(), 100);
  EXPECT_EQ(Undo.MemoryUsed(), 0);
}

TEST_F(UndoBaseTest, AccountingDropsTheOldestStepsBeyondTheLimit) {
  Undo.MaxMemory = 100;
  Add("a", false, TLogItem::mNone, 40);
  Add("b", false, TLogItem::mNone, 40);
  EXPECT_EQ(Undo.MemoryUsed(), 80);
  // 80 + 40 exceeds 100, so "a" goes and the total returns to 80.
  Add("c", false, TLogItem::mNone, 40);
  EXPECT_EQ(Undo.UndoCount(), 2);
  EXPECT_EQ(Undo.UndoItem(0)->GetCaption(), "b");
  EXPECT_EQ(Undo.MemoryUsed(), 80);
  // A merge counts only what it grew by.
  Add("d", false, TLogItem::mKeepOlder, 10);
  // "c" grows from 40 to 50 by absorbing "d", and with the 40 of "b" that makes 90.
  EXPECT_EQ(Undo.MemoryUsed(), 90);
  // MakeRoom frees the oldest steps until the new size fits.
  EXPECT_TRUE(Undo.MakeRoom(50));
  EXPECT_EQ(Undo.UndoCount(), 1);
  // 101 can never fit under 100, yet the history is emptied before false is returned.
  EXPECT_FALSE(Undo.MakeRoom(101));
  EXPECT_EQ(Undo.UndoCount(), 0);
  // A step larger than the whole limit clears the history and is not kept.
  Add("x", false, TLogItem::mNone, 10);
  EXPECT_EQ(Add("huge", false, TLogItem::mNone, 500), nullptr);
  EXPECT_EQ(Undo.UndoCount(), 0);
  EXPECT_EQ(Undo.MemoryUsed(), 0);
  EXPECT_EQ(TUndoBase::GlobalMemoryUsed(), 0);
}

TEST_F(UndoBaseTest, TheGlobalLimitDropsTheOldestStepOfAnyManager) {
  TUndoBase other;
  Undo.MaxMemory = other.MaxMemory = 1000;
  TUndoBase::SetGlobalMaxMemory(100);
  Add("mine1", false, TLogItem::mNone, 40);
  other.AddItem(std::make_unique<TLogItem>(Log, "theirs", false, TLogItem::mNone, 40));
  // Each manager is far below its own 1000, but together they reach 120 against the global 100.
  // "mine1" is the oldest step across both managers, so it goes.
  Add("mine2", false, TLogItem::mNone, 40);
  EXPECT_EQ(Undo.UndoCount(), 1);
  EXPECT_EQ(Undo.UndoItem(0)->GetCaption(), "mine2");
  EXPECT_EQ(other.UndoCount(), 1);
  EXPECT_EQ(TUndoBase::GlobalMemoryUsed(), 80);
  // An undone step leaves from the bottom of its redo list.
  other.Undo();
  // An undone step still counts and keeps its age. "theirs" is older than "mine2", so it is the
  // one dropped to get from 120 back to 80.
  Add("mine3", false, TLogItem::mNone, 40);
  EXPECT_EQ(other.RedoCount(), 0);
  EXPECT_EQ(Undo.UndoCount(), 2);
  Undo.Clear();
  other.Clear();
  EXPECT_EQ(TUndoBase::GlobalMemoryUsed(), 0);
  // The limit is shared by all managers in the process, so it is set back to 0 for the tests that
  // follow.
  TUndoBase::SetGlobalMaxMemory(0);
}

}  // namespace
