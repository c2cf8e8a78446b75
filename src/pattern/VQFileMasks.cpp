// TFileMasks: compiling mask lists with the process-wide mask compilers (under their lock), storing compile
// errors, and matching a file's name and path.
#include "pattern/VQFileMasks.h"

#include <algorithm>
#include <iterator>

// When false, Matches skips the suffix table and runs the patterns.
std::atomic<bool> FileMaskShortcut{true};

namespace {

// The compilers live until the program ends; building their syntax is the expensive step.
std::mutex& CompilerLock() {
  static std::mutex lock;
  return lock;
}

// Callers hold CompilerLock, because the parser gathers masks over several calls. It is never
// deleted, so a TFileMasks destroyed late in the program can still reach it.
TWildcardParserMask& WildcardCompiler() {
  static TWildcardParserMask* const parser = new TWildcardParserMask(false);
  return *parser;
}

TRegexParserMask& RegexCompiler() {
  static TRegexParserMask* const parser = new TRegexParserMask();
  return *parser;
}

}  // namespace

// --- TMaskSuffixTable ---

namespace {

bool IsPlainExtensionChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
         c == u'.';
}

// Narrower than the extension characters: "-" is left out, so a range such as "[a-z]" is not read
// as three members but goes to the pattern.
bool IsClassMemberChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

void TMaskSuffixTable::Clear() {
  eligible_ = true;
  order_ = 0;
  longest_ = 0;
  suffixes_.clear();
  std::fill(std::begin(endings_), std::end(endings_), 0);
}

void TMaskSuffixTable::AddList(std::u16string_view masks, void* tag) {
  if (!eligible_) return;
  // Exactly one separator between masks and none at either end; anything else (empty masks, spaces, line
  // breaks, quotes) has its own reading and stays with the pattern.
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < masks.size() && masks[end] != u';' && masks[end] != u',' && masks[end] != u':') ++end;
    if (!AddMask(masks.substr(start, end - start), tag)) {
      // One mask the table cannot hold disables it altogether. A partly filled table would answer
      // NoMatch for names that only the pattern accepts. "*.c;" ends here as well, since its last
      // mask is empty.
      Disable();
      return;
    }
    if (end == masks.size()) return;
    start = end + 1;
  }
}

// Spells a mask out into its lower-case suffixes: "*.[ch]pp" starts from ".", becomes ".c" and
// ".h" at the bracket, and ends as ".cpp" and ".hpp". Returns false, with nothing stored, for a
// mask of another shape.
bool TMaskSuffixTable::AddMask(std::u16string_view mask, void* tag) {
  if (mask.size() < 3 || mask[0] != u'*' || mask[1] != u'.') return false;
  std::vector<std::u16string> spelled{u"."};
  for (size_t i = 2; i < mask.size();) {
    if (IsPlainExtensionChar(mask[i])) {
      for (std::u16string& s : spelled) s += LowerAscii(mask[i]);
      ++i;
      continue;
    }
    if (mask[i] != u'[') return false;
    const size_t close = mask.find(u']', i + 1);
    if (close == std::u16string_view::npos || close == i + 1) return false;
    std::u16string members;
    for (size_t k = i + 1; k < close; ++k) {
      if (!IsClassMemberChar(mask[k])) return false;
      const char16_t c = LowerAscii(mask[k]);
      // "[cC]" folds to the single member "c", so no suffix is spelled twice.
      if (members.find(c) == std::u16string::npos) members += c;
    }
    // Brackets multiply the number of spellings, so the limit is checked before the larger list is
    // built.
    if (spelled.size() * members.size() > kMaxSpelledOut) return false;
    std::vector<std::u16string> next;
    next.reserve(spelled.size() * members.size());
    for (const std::u16string& s : spelled)
      for (char16_t c : members) next.push_back(s + c);
    spelled = std::move(next);
    i = close + 1;
  }
  // The spellings of one mask are equally long, so the first stands for the rest. The limit also
  // keeps the window in Lookup within its fixed buffer.
  if (spelled.front().size() > kMaxSuffix) return false;
  longest_ = std::max(longest_, spelled.front().size());
  for (std::u16string& s : spelled) {
    // Every extension has its dot and at least one character, all lower-cased ASCII.
    const size_t at = PairIndex(s[s.size() - 2], s.back());
    // One bit per pair of final characters: index 130 is bit 2 of word 2.
    endings_[at >> 6] |= uint64_t{1} << (at & 63);
    suffixes_.emplace(std::move(s), Entry{order_, tag});
  }
  // Counts masks rather than spellings and runs on across lists until Clear, so a lower order
  // means an earlier mask.
  ++order_;
  return true;
}

TMaskSuffixTable::TAnswer TMaskSuffixTable::Lookup(std::u16string_view name, void*& tag) const {
  tag = nullptr;
  if (name.size() >= 2) {
    const char16_t before = name[name.size() - 2], last = name.back();
    // Quick way out: if both final characters are ASCII and no stored suffix ends in that pair,
    // nothing can match. The combined value is below 0x80 only when both are.
    if ((before | last) < 0x80 && !HasEnding(LowerAscii(before), LowerAscii(last))) return TAnswer::NoMatch;
  }
  for (char16_t c : name)
    if (c == u'/' || c == u'\\') return TAnswer::Unknown;
  const size_t window = std::min(name.size(), longest_);
  char16_t lower[kMaxSuffix];
  const std::u16string_view tail = name.substr(name.size() - window);
  for (size_t i = 0; i < window; ++i) {
    // Only ASCII is folded here, so other characters in the tail are left to the pattern.
    if (tail[i] >= 0x80) return TAnswer::Unknown;
    lower[i] = LowerAscii(tail[i]);
  }
  const Entry* best = nullptr;
  // Tries the tail from each dot and keeps the earliest mask. For "a.tar.gz" and a longest suffix
  // of 7, both ".tar.gz" and ".gz" are looked up; with "*.gz;*.tar.gz" the first mask wins.
  for (size_t i = 0; i < window; ++i) {
    if (lower[i] != u'.') continue;
    const auto found = suffixes_.find(std::u16string_view(lower + i, window - i));
    if (found != suffixes_.end() && (!best || found->second.order < best->order)) best = &found->second;
  }
  if (!best) return TAnswer::NoMatch;
  tag = best->tag;
  return TAnswer::Match;
}

// --- TFileMasks ---

std::unique_ptr<TFileMasks> TFileMasks::CreateFrom(std::u16string_view masks, bool isRegex) {
  auto result = std::make_unique<TFileMasks>();
  result->SetMasks(masks, isRegex);
  return result;
}

// After BeginMasks without FinishMasks, building_ still holds the compiler lock here; it is
// released when that member is destroyed, after this body.
TFileMasks::~TFileMasks() {
  if (!building_.owns_lock()) return;
  // A build left unfinished: the compiler drops what it holds, so the next build starts clean.
  std::unique_ptr<TPattern> name, path;
  if (IsRegex)
    RegexCompiler().FinishMasks(name, path);
  else
    WildcardCompiler().FinishMasks(name, path);
}

void TFileMasks::ClearPatterns() {
  NameMatcher.Pattern.reset();
  PathMatcher.Pattern.reset();
}

void TFileMasks::ClearError() {
  ErrorMessage.clear();
  ErrorStart = ErrorEnd = 0;
}

void TFileMasks::SetMasks(std::u16string_view masks, bool isRegex) {
  MatchedTag = nullptr;
  Valid = false;
  ClearError();
  ClearPatterns();
  IsRegex = isRegex;
  // The same lock is held from BeginMasks to FinishMasks and is not recursive, so a thread must
  // not call SetMasks while it has a build open, even on another object.
  std::unique_lock<std::mutex> lock(CompilerLock());
  suffixes_.Clear();
  if (ParseList(masks, nullptr, false)) {
    TakePatterns();
    Valid = true;
    if (!isRegex) suffixes_.AddList(masks, nullptr);
  }
  if (!Valid || isRegex) suffixes_.Disable();
}

void TFileMasks::BeginMasks(bool isRegex) {
  if (building_.owns_lock()) {
    // A second BeginMasks on the same object restarts the build.
    std::unique_ptr<TPattern> name, path;
    // IsRegex still names the compiler of the old build here, so this must run before it is
    // overwritten below.
    if (IsRegex)
      RegexCompiler().FinishMasks(name, path);
    else
      WildcardCompiler().FinishMasks(name, path);
  } else {
    building_ = std::unique_lock<std::mutex>(CompilerLock());
  }
  Valid = true;
  ClearError();
  ClearPatterns();
  IsRegex = isRegex;
  suffixes_.Clear();
  if (isRegex) suffixes_.Disable();
}

void TFileMasks::AddMasks(std::u16string_view masks, void* tag) {
  Valid = false;
  ClearError();
  if (!building_.owns_lock()) {
    ErrorMessage = u"Mask lists are added between BeginMasks and FinishMasks";
    suffixes_.Disable();
    return;
  }
  // Valid and the error fields describe the latest list only, so a caller has to check them after
  // each call.
  Valid = ParseList(masks, tag, true);
  if (Valid)
    suffixes_.AddList(masks, tag);
  else
    suffixes_.Disable();
}

void TFileMasks::FinishMasks() {
  if (!building_.owns_lock()) return;
  // Still under the lock, as the compiler is shared.
  TakePatterns();
  building_.unlock();
  // release only detaches the mutex and would leave it locked, so unlock has to come first.
  building_.release();
}

// With a callback, this object's address goes into the compiled masks, so the object must not move
// while its patterns are in use. Errors without a position leave ErrorStart and ErrorEnd at the 0
// set by ClearError.
bool TFileMasks::ParseList(std::u16string_view masks, void* tag, bool withCallback) {
  TPatternTokenCallback::Function callback = withCallback ? &TFileMasks::RecordTag : nullptr;
  void* object = withCallback ? this : nullptr;
  try {
    if (IsRegex)
      RegexCompiler().AddMasks(masks, tag, callback, object);
    else
      WildcardCompiler().AddMasks(masks, tag, callback, object);
    return true;
  } catch (const ERegexParser& e) {
    ErrorMessage = e.Message();
    ErrorStart = static_cast<int>(e.StartPos);
    ErrorEnd = static_cast<int>(e.EndPos);
  } catch (const EWildcardParser& e) {
    ErrorMessage = e.Message();
    ErrorStart = static_cast<int>(e.StartPos);
    ErrorEnd = static_cast<int>(e.EndPos);
  } catch (const Exception& e) {
    ErrorMessage = e.Message();
  }
  return false;
}

void TFileMasks::TakePatterns() {
  std::unique_ptr<TPattern> name, path;
  if (IsRegex)
    RegexCompiler().FinishMasks(name, path);
  else
    WildcardCompiler().FinishMasks(name, path);
  NameMatcher.Pattern = std::move(name);
  PathMatcher.Pattern = std::move(path);
}

THookCode TFileMasks::RecordTag(void* object, TBackTrackInfo& state) {
  // Runs during matching, when a marked mask end is reached, and passes on the tag its list was
  // added with.
  static_cast<TFileMasks*>(object)->MatchedTag = state.Token->Tag;
  return kHookContinue;
}

// Tries the name masks on the name first and the path masks on the full path only if those fail.
// The suffix table may answer only when there is no path pattern, because its NoMatch would
// otherwise hide a path match; Unknown falls through to the patterns.
bool TFileMasks::Matches(std::u16string_view path, std::u16string_view name) {
  MatchedTag = nullptr;
  if (NameMatcher.Pattern && !PathMatcher.Pattern && suffixes_.Usable() &&
      FileMaskShortcut.load(std::memory_order_relaxed)) {
    void* tag = nullptr;
    const TMaskSuffixTable::TAnswer answer = suffixes_.Lookup(name, tag);
    if (answer != TMaskSuffixTable::TAnswer::Unknown) {
      MatchedTag = tag;
      return answer == TMaskSuffixTable::TAnswer::Match;
    }
  }
  if (NameMatcher.Pattern) {
    const bool found = NameMatcher.FindInString(name, false);
    if (found || !PathMatcher.Pattern) return found;
  }
  if (!PathMatcher.Pattern) return false;
  return PathMatcher.FindInString(path, false);
}
