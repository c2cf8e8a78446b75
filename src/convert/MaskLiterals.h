// A quick "cannot match" answer for regular-expression mask lists, before the compiled patterns run.
//
// Most regex mask lists are a few masks that each need a fixed run of characters to match: "\.bak\d*$" needs
// ".bak", "^Backup [0-9]+ of" needs "Backup". A name that holds none of these runs, in any letter case, matches
// none of the masks, and finding that out takes a few comparisons where the compiled patterns cost thousands of
// instructions per name. TMaskLiterals reads such a run off each mask; when any mask of the lists has no run it
// can be sure of (alternatives, groups, escapes it does not know, an empty mask), it makes no answer at all and
// every name goes to the patterns, as before.
//
// Only plain ASCII is judged: the masks match without regard to letter case, and outside ASCII a letter's other
// case may be a character of another width or a sign such as the Kelvin sign, so a text holding any character
// beyond ASCII is left to the patterns too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMaskLiterals {
 public:
  // The runs of these regex mask lists (as TFileMasks splits and compiles them); nothing when some mask needs
  // no run that the reading is sure of.
  static std::optional<TMaskLiterals> FromRegexLists(const std::vector<std::u16string_view>& Lists);

  // False when no mask can match the name: it holds no run. True means the patterns must decide. A mask with a
  // folder part (matched against the path) has no runs, so a list with one is never answered here.
  bool MayMatch(std::u16string_view Name) const;

  // The runs, lower-cased ASCII (for tests).
  const std::vector<std::u16string>& Runs() const { return runs_; }

 private:
  std::vector<std::u16string> runs_;
  uint64_t firsts_[2] = {0, 0};  // the ASCII characters that start a run, a bit each
};
