// Capture groups of a compiled pattern.
//
// A group is one link of a chain (group 0, the whole match, first; then the numbered groups; named groups
// may live in a chain shared between patterns). It keeps a stack of captures rather than one, because the
// matcher pushes a capture each time the group's token matches and pops it again when it backtracks past
// that point; the last capture on the stack is the group's value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TPatternGroup {
 public:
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
};
