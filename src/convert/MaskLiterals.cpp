// TMaskLiterals: reading the run each regex mask needs, and looking for the runs in a name.
#include "convert/MaskLiterals.h"

#include <algorithm>

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool Among(char16_t c, std::u16string_view Set) { return Set.find(c) != std::u16string_view::npos; }

// The characters that end a mask in a list.
bool IsSeparator(char16_t c) { return Among(c, u";,:\r\n"); }
// Unescaped characters that stand for themselves; anything else is syntax or left unjudged.
bool PlainLiteral(char16_t c) { return IsAsciiAlnum(c) || Among(c, u" ~-_'\"!@%&="); }
// Characters that a backslash makes literal.
bool EscapedLiteral(char16_t c) { return Among(c, u".~-_+*?()[]{}|^$#!@%&='\""); }
// Escapes of one character of a class.
bool EscapedClass(char16_t c) { return Among(c, u"dDwWsS"); }

// Reads one list; false when some mask of it has no run the reading is sure of.
class TListReader {
 public:
  explicit TListReader(std::u16string_view List) : list_(List) {}

  bool Read(std::vector<std::u16string>& Runs) {
    while (at_ < list_.size()) {
      const char16_t c = list_[at_];
      if (IsSeparator(c)) {
        if (!EndMask(Runs)) return false;
        ++at_;
        continue;
      }
      if (c != u' ') content_ = true;
      if (c == u'^' || c == u'$') {  // an anchor matches no character: it only ends the run
        EndRun();
        ++at_;
        continue;
      }
      char16_t literal = 0;
      if (!ReadAtom(literal)) return false;
      if (!AfterAtom(literal)) return false;
    }
    return EndMask(Runs);
  }

 private:
  // One atom: a literal character (Literal set) or a class of characters (Literal 0).
  bool ReadAtom(char16_t& Literal) {
    const char16_t c = list_[at_];
    if (c == u'\\') {
      if (at_ + 1 >= list_.size()) return false;
      const char16_t e = list_[at_ + 1];
      if (EscapedLiteral(e))
        Literal = e;
      else if (!EscapedClass(e))
        return false;
      at_ += 2;
      return true;
    }
    if (c == u'[') return SkipClass();
    if (c == u'.') {
      ++at_;
      return true;
    }
    if (!PlainLiteral(c)) return false;  // groups, alternatives, folder separators, characters beyond ASCII
    Literal = c;
    ++at_;
    return true;
  }

  // A bracketed class without nested brackets or separators in it.
  bool SkipClass() {
    size_t j = at_ + 1;
    if (j < list_.size() && list_[j] == u'^') ++j;
    if (j < list_.size() && list_[j] == u']') return false;
    for (; j < list_.size() && list_[j] != u']'; ++j) {
      if (list_[j] == u'[' || IsSeparator(list_[j])) return false;
      if (list_[j] == u'\\' && (++j >= list_.size() || IsSeparator(list_[j]))) return false;
    }
    if (j >= list_.size()) return false;
    at_ = j + 1;
    return true;
  }

  // The repeat after an atom decides whether the atom is needed: "*", "?" make it optional, "+" needs it once.
  bool AfterAtom(char16_t Literal) {
    const char16_t q = at_ < list_.size() ? list_[at_] : 0;
    if (q == u'{') return false;
    if (q == u'*' || q == u'?' || q == u'+') {
      if (q == u'+' && Literal) run_ += LowerAscii(Literal);
      EndRun();
      ++at_;
      if (at_ < list_.size() && (list_[at_] == u'?' || list_[at_] == u'+')) ++at_;  // lazy or possessive
      return true;
    }
    if (Literal)
      run_ += LowerAscii(Literal);
    else
      EndRun();
    return true;
  }

  void EndRun() {
    // Spaces at a run's ends are left out: whether the list keeps spaces around a mask is the compiler's matter.
    const size_t first = run_.find_first_not_of(u' ');
    const size_t last = run_.find_last_not_of(u' ');
    if (first != std::u16string::npos && last - first + 1 > best_.size()) best_ = run_.substr(first, last - first + 1);
    run_.clear();
  }

  bool EndMask(std::vector<std::u16string>& Runs) {
    EndRun();
    // An empty mask, or one without a run, may match any name.
    if (!content_ || best_.empty()) return false;
    if (std::find(Runs.begin(), Runs.end(), best_) == Runs.end()) Runs.push_back(best_);
    best_.clear();
    content_ = false;
    return true;
  }

  std::u16string_view list_;
  size_t at_ = 0;
  std::u16string run_;   // the literal characters read since the run last ended
  std::u16string best_;  // the longest run of the current mask
  bool content_ = false;
};

}  // namespace

std::optional<TMaskLiterals> TMaskLiterals::FromRegexLists(const std::vector<std::u16string_view>& Lists) {
  TMaskLiterals literals;
  if (Lists.empty()) return std::nullopt;
  for (const std::u16string_view list : Lists)
    if (!TListReader(list).Read(literals.runs_)) return std::nullopt;
  for (const std::u16string& run : literals.runs_) literals.firsts_[run[0] >> 6] |= uint64_t{1} << (run[0] & 63);
  return literals;
}

bool TMaskLiterals::MayMatch(std::u16string_view Text) const {
  // One pass: a character beyond ASCII leaves the answer to the patterns (the other case of a letter may be
  // another character there); a character that starts a run is compared with the runs that start with it.
  for (size_t p = 0; p < Text.size(); ++p) {
    const char16_t c = Text[p];
    if (c >= 0x80) return true;
    const char16_t lower = LowerAscii(c);
    if (((firsts_[lower >> 6] >> (lower & 63)) & 1) == 0) continue;
    for (const std::u16string& run : runs_) {
      if (run[0] != lower || run.size() > Text.size() - p) continue;
      size_t k = 1;
      while (k < run.size() && LowerAscii(Text[p + k]) == run[k]) ++k;
      if (k == run.size()) return true;
    }
  }
  return false;
}
