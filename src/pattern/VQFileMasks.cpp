// TFileMasks: compiling mask lists with the process-wide mask compilers (under their lock), storing compile
// errors, and matching a file's name and path.
#include "pattern/VQFileMasks.h"

namespace {

// The compilers live until the program ends; building their syntax is the expensive step.
std::mutex& CompilerLock() {
  static std::mutex lock;
  return lock;
}

TWildcardParserMask& WildcardCompiler() {
  static TWildcardParserMask* const parser = new TWildcardParserMask(false);
  return *parser;
}

TRegexParserMask& RegexCompiler() {
  static TRegexParserMask* const parser = new TRegexParserMask();
  return *parser;
}

}  // namespace

std::unique_ptr<TFileMasks> TFileMasks::CreateFrom(std::u16string_view masks, bool isRegex) {
  auto result = std::make_unique<TFileMasks>();
  result->SetMasks(masks, isRegex);
  return result;
}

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
  std::unique_lock<std::mutex> lock(CompilerLock());
  if (ParseList(masks, nullptr, false)) {
    TakePatterns();
    Valid = true;
  }
}

void TFileMasks::BeginMasks(bool isRegex) {
  if (building_.owns_lock()) {
    // A second BeginMasks on the same object restarts the build.
    std::unique_ptr<TPattern> name, path;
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
}

void TFileMasks::AddMasks(std::u16string_view masks, void* tag) {
  Valid = false;
  ClearError();
  if (!building_.owns_lock()) {
    ErrorMessage = u"Mask lists are added between BeginMasks and FinishMasks";
    return;
  }
  Valid = ParseList(masks, tag, true);
}

void TFileMasks::FinishMasks() {
  if (!building_.owns_lock()) return;
  TakePatterns();
  building_.unlock();
  building_.release();
}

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
  static_cast<TFileMasks*>(object)->MatchedTag = state.Token->Tag;
  return kHookContinue;
}

bool TFileMasks::Matches(std::u16string_view path, std::u16string_view name) {
  MatchedTag = nullptr;
  if (NameMatcher.Pattern) {
    const bool found = NameMatcher.FindInString(name, false);
    if (found || !PathMatcher.Pattern) return found;
  }
  if (!PathMatcher.Pattern) return false;
  return PathMatcher.FindInString(path, false);
}
