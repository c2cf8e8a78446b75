// The result of running a navigation scheme over a text: a tree of navigation nodes and every range of text
// that belongs to them, in one array sorted by start and then by end.
//
// The root (TFileNavigatorData itself) owns every node and every range; nodes and ranges live in flat lists,
// so freeing a tree of any depth never recurses, and every walk over the tree is a loop. Positions are byte
// offsets of the text as it was parsed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileNavigatorData;
class TFileNavigatorDataNode;

// A range that the code editor may fold, by byte offsets.
struct TFileNavigatorFold {
  int64_t Start = 0;
  int64_t End = 0;
  bool operator==(const TFileNavigatorFold&) const = default;
};

class TFileNavigatorDataRange {
 public:
  TFileNavigatorDataNode* Node = nullptr;  // null for a fold range of an element without node templates
  bool Foldable = false;
  TFileNavigatorDataRange* Next = nullptr;  // neighbours in the node's chain of ranges
  TFileNavigatorDataRange* Prev = nullptr;
  int64_t Start = 0;
  int64_t End = 0;
  // Ends settled after the parse. Start: 0 final; 1 the end of the previous sibling's main range; 2 the start
  // of the parent's main range; 3 the end of the parent's main range.
  uint8_t DeferredStart = 0;
  // End: 0 final; 1 the start of the next node at the same or a higher level; 2 the start of the next node
  // above the parent's level; 4 the start of the first child, else as 1; 5 the end of the last child, else
  // as 1.
  uint8_t DeferredEnd = 0;

  // A range that shares its node with other ranges: a jump can go from one to the next.
  bool IsLinked() const { return Next || Prev; }
};

class TFileNavigatorDataNode {
 public:
  TFileNavigatorDataNode(const TFileNavigatorDataNode&) = delete;
  TFileNavigatorDataNode& operator=(const TFileNavigatorDataNode&) = delete;
  virtual ~TFileNavigatorDataNode() = default;

  // A child with this caption. With Merge, an existing child whose caption compares equal (in the locale's
  // collation, with or without regard to case) is returned. Children of a node whose first child came from a
  // sorting template are kept in caption order; others in order of arrival.
  TFileNavigatorDataNode* AddChild(const std::u16string& ACaption, bool Merge, bool Sort, bool CaseSensitive);

  TFileNavigatorDataNode* Parent = nullptr;
  TFileNavigatorDataNode* FirstChild = nullptr;
  TFileNavigatorDataNode* LastChild = nullptr;
  TFileNavigatorDataNode* NextSibling = nullptr;
  TFileNavigatorDataNode* PrevSibling = nullptr;
  std::u16string Caption;
  bool ChildrenSorted = false;
  TFileNavigatorDataRange* FirstRange = nullptr;  // the node's ranges in (start, end) order
  TFileNavigatorDataRange* LastRange = nullptr;
  TFileNavigatorDataRange* MainRange = nullptr;  // the range that stands for the node
  int32_t Depth = 0;                             // 0 for the root

 protected:
  explicit TFileNavigatorDataNode(TFileNavigatorData* AOwner) : owner_(AOwner) {}

 private:
  friend class TFileNavigatorData;
  void InsertChildBefore(TFileNavigatorDataNode* Child, TFileNavigatorDataNode* Before);

  TFileNavigatorData* owner_;
  TFileNavigatorDataNode* following_ = nullptr;   // scratch of the end resolution
  std::vector<TFileNavigatorDataNode*> ordered_;  // the children in order, kept while they are sorted
};

class TFileNavigatorData : public TFileNavigatorDataNode {
 public:
  // The array grows by this many entries at a time.
  static constexpr int32_t kRangeGrowth = 1024;

  TFileNavigatorData();
  ~TFileNavigatorData() override;

  // Adds a range to the array (after every range with the same or a smaller start and end, found by walking
  // back from the end: ranges mostly arrive in ascending order) and to Node's chain (before the first range
  // with the same or a greater start and end). It becomes the node's main range when MakeMain is set or the
  // node has none. Node may be null.
  TFileNavigatorDataRange* AddRange(TFileNavigatorDataNode* Node, bool Foldable, bool MakeMain, int64_t End,
                                    int64_t Start);
  // Gives a range new ends and moves it within the array so that the array stays sorted. The node's chain is
  // left as it is.
  void MoveRange(TFileNavigatorDataRange* Range, int64_t End, int64_t Start);
  int32_t RangeCount() const { return static_cast<int32_t>(ranges_.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(ranges_.capacity()); }
  TFileNavigatorDataRange* GetRange(int32_t Index) const { return ranges_[static_cast<size_t>(Index)]; }
  int32_t IndexOfRange(const TFileNavigatorDataRange* Range) const;
  // The innermost range around Pos; with PreferLinked the innermost linked one, when there is one. -1 for none.
  // Not to be called while another thread changes the tree.
  int32_t FindRangeAt(bool PreferLinked, int64_t Pos) const;

  // Settles the deferred starts, then the deferred ends (TextSize stands for "no next node").
  void ResolveDeferredStarts();
  void ResolveDeferredEnds(int64_t TextSize);

  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }

 private:
  friend class TFileNavigatorDataNode;
  TFileNavigatorDataNode* NewNode(const std::u16string& Caption);
  size_t InsertIndex(int64_t Start, int64_t End) const;

  std::vector<std::unique_ptr<TFileNavigatorDataNode>> nodes_;
  std::vector<std::unique_ptr<TFileNavigatorDataRange>> ownedRanges_;
  std::vector<TFileNavigatorDataRange*> ranges_;  // sorted by start, then end
  // The largest end of ranges 0 to i, built by the first lookup after a change: it finds the first range that
  // reaches a position by bisection.
  mutable std::vector<int64_t> maxEnds_;
};
