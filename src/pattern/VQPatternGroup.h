// Capture groups of a compiled pattern.
//
// A group is one link of a chain (group 0, the whole match, first; then the numbered groups; named groups
// may live in a chain shared between patterns). It keeps a stack of captures rather than one, because the
// matcher pushes a capture each time the group's token matches and pops it again when it backtracks past
// that point; the last capture on the stack is the group's value. The text and a byte copy of the last
// capture are computed on demand by the matcher and cached until the stack changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textbuffer/VQEditData.h"

// Invariant: Starts, Ends and Lengths have the same size, at least Count; entries below Count are the
// captures on the stack, the last one (Count - 1) being the group's value. The caches describe that last
// capture and are dropped whenever the stack changes.
class TPatternGroup {
 public:
  std::vector<PosVQEdit> Starts;
  std::vector<PosVQEdit> Ends;   // before the start for a capture made backward
  std::vector<int64_t> Lengths;  // absolute distance in bytes between start and end
  int32_t Count = 0;             // captures on the stack; 0 = the group did not take part
  PosVQEdit CurrentStart;        // where the group's current attempt began
  std::u16string CachedText;     // text of the last capture, valid while TextCached
  bool TextCached = false;
  TVQEditorDataPtr CachedData;    // copy of the last capture's bytes (taken before the buffer changes)
  TPatternGroup* Next = nullptr;  // next group of the chain (freed by FreeChain, not by the destructor)
  bool Used = false;              // some token or replacement element refers to the group
  std::u16string Name;            // empty for a numbered group
  int32_t Number = 0;             // 0 is the whole match

  TPatternGroup(std::u16string_view name, int32_t number) : Name(name), Number(number) {}
  TPatternGroup(const TPatternGroup&) = delete;
  TPatternGroup& operator=(const TPatternGroup&) = delete;

  // Appends group after the last group of the receiver's chain.
  void AppendGroup(TPatternGroup* group);
  // A new chain with the names and numbers of the chain from the receiver on, without captures.
  TPatternGroup* CopyChain() const;
  // The first group from the receiver on with that number (or exact, case-sensitive name); nullptr.
  TPatternGroup* FindByNumber(int32_t n);
  TPatternGroup* FindByName(std::u16string_view name);
  // Frees the receiver and every group after it; nullptr is ignored.
  static void FreeChain(TPatternGroup* group);

  // The capture stack. Push grows the arrays to 16 entries first and doubles them when full.
  void PushCapture(const PosVQEdit& start, const PosVQEdit& end);
  // Drops the last capture; its start becomes CurrentStart again (the attempt it began is resumed).
  void PopCapture();
  void ResetCaptures();
  void DropCaches();
  // The group took part: it has a capture with a start of 0 or more.
  bool TookPart() const { return Count > 0 && Starts[Count - 1].Offset >= 0; }
  // The last capture's start, end and length; -1, -1 and 0 when the group did not take part.
  int64_t LastStart() const { return Count > 0 ? Starts[Count - 1].Offset : -1; }
  int64_t LastEnd() const { return Count > 0 ? Ends[Count - 1].Offset : -1; }
  int64_t LastLength() const { return Count > 0 ? Lengths[Count - 1] : 0; }
};

// A snapshot of one group's last capture, kept by a caller after the buffer changed. Snapshots form a
// chain in the order of the groups they were taken from.
class TPatternGroupSaved {
 public:
  int64_t Start = -1;  // -1 when the group did not take part
  int64_t Stop = -1;
  int64_t Length = 0;  // Stop - Start
  std::u16string Name;
  int32_t Number = 0;
  TPatternGroupSaved* Next = nullptr;  // owned
  bool HasText = false;                // the snapshot carries the captured text
  std::u16string Text;

  TPatternGroupSaved() = default;
  ~TPatternGroupSaved();  // frees the rest of the chain (iteratively)
  TPatternGroupSaved(const TPatternGroupSaved&) = delete;
  TPatternGroupSaved& operator=(const TPatternGroupSaved&) = delete;

  // One snapshot per group of the chain from groups on, in chain order; each carries the group's cached
  // text when it has one. nullptr for an empty chain.
  static TPatternGroupSaved* SaveChain(const TPatternGroup* groups);
  // Resets every group of the chain; a snapshot (taken in the same order) with a start of 0 or more
  // becomes its group's single capture, the positions located again in data, its text restored.
  static void RestoreChain(TPatternGroup* groups, const TPatternGroupSaved* saved, const TVQEditorData& data);
};
