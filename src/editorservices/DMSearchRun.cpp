// The search run over the editor: the ranges the editor hands out, one match step forward or backward for literal
// text (with whole words) and for regular expressions, the N-th match across the stretches of the scope and the wrap,
// showing a match, and the find and count commands built on them.
//
// Forward, a match runs from MatchStart to Position; backward, from Position to MatchStart. With Lines the
// editor hands out one paragraph at a time and a match is the whole paragraph (with Invert: one that holds none).
#include "editor/EditorClipboard.h"
#include "editor/VQEditLinear.h"
#include "editor/VQEditorWindow.h"
#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchAbort.h"
#include "editorservices/DMSearchInternal.h"
#include "editorviews/VQEditIDE.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexOptions.h"
#include "pattern/VQRegexParser.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

using C = TSearchCommand;

// Letters, marks, digits and the connector punctuation.
bool IsWordChar(char16_t Ch) { return UnicodeCategories[Ch] <= ucPc; }

}  // namespace

// ---- Ranges.

void TDMSearch::BeginRangeAtCaret(bool Backward, bool SkipSelection) {
  Wrapped = false;
  Editor = dynamic_cast<TVQLinearEditor*>(ShownEditor());
  Data = Editor ? Editor->Data : nullptr;
  if (!Data) return EndSearch();
  Editor->GetFindFirstRange(Backward, SkipSelection, Opt.OptLines, Opt.OptSelection, CanWrap, WrapStop, WrapStart,
                            Limit, Position);
}

void TDMSearch::BeginRangeFromStart() {
  Wrapped = false;
  Editor = dynamic_cast<TVQLinearEditor*>(ShownEditor());
  Data = Editor ? Editor->Data : nullptr;
  if (!Data) return EndSearch();
  Editor->GetFindNextRange(Position, Limit, Opt.OptLines, Opt.OptSelection, false, WrapStop, WrapStart);
  CanWrap = false;
}

void TDMSearch::BeginRangeFromEnd() {
  Wrapped = false;
  Editor = dynamic_cast<TVQLinearEditor*>(ShownEditor());
  Data = Editor ? Editor->Data : nullptr;
  if (!Data) return EndSearch();
  Editor->GetFindPreviousRange(Position, Limit, Opt.OptLines, Opt.OptSelection, false, WrapStop, WrapStart);
  CanWrap = false;
}

void TDMSearch::ContinueForward() {
  if (Opt.OptLoop && CanWrap && Editor) {
    CanWrap = false;
    Editor->GetFindNextRange(Position, Limit, Opt.OptLines, Opt.OptSelection, true, WrapStop, WrapStart);
    Wrapped = true;
  } else {
    EndSearch();
  }
}

void TDMSearch::ContinueBackward() {
  if (Opt.OptLoop && CanWrap && Editor) {
    CanWrap = false;
    Editor->GetFindPreviousRange(Position, Limit, Opt.OptLines, Opt.OptSelection, true, WrapStop, WrapStart);
    Wrapped = true;
  } else {
    EndSearch();
  }
}

void TDMSearch::EndSearch() {
  Editor = nullptr;
  Data = nullptr;
}

// ---- Preparing.

bool TDMSearch::PrepareSearch(bool Quiet) {
  Matcher.reset();
  PreparedRegex = Opt.OptRegex;
  if (!Opt.OptRegex) {
    PreparedSearch = Opt.OptCase ? SearchText : UnicodeLowerCase(SearchText);
    return true;
  }
  if (!RegexOptions) RegexOptions = std::make_unique<TRegexOptions>(false, false, true);
  RegexOptions->CaseInsensitive = !Opt.OptCase;
  RegexOptions->DotAll = Opt.OptDotAll;
  if (!RegexParser) RegexParser = std::make_unique<TRegexParser>(false, false, false);
  // Whole words: a start-of-word assertion before the expression and an end-of-word one after each branch.
  const std::u16string text = Opt.OptWords ? u"\\m(?:" + SearchText + u")\\M" : SearchText;
  try {
    std::unique_ptr<TPattern> pattern = RegexParser->ParseString(text, RegexOptions.get());
    if (!pattern) throw ERegexParser(u"The regular expression could not be compiled.", u"", 0, 0);
    // A matcher that can hold the replacement, compiled against its pattern by PrepareReplace.
    Matcher = std::make_unique<TPatternMatcherReplacer>(std::move(pattern));
  } catch (const ERegexParser&) {
    if (Quiet) return false;
    throw;
  }
  PreparedSearch = SearchText;
  PreparedWords = Opt.OptWords;
  return true;
}

void TDMSearch::RefreshPreparedSearch() {
  if (PreparedRegex != Opt.OptRegex) PrepareSearch(false);
}

// ---- One step.

bool TDMSearch::IsWordAt(int64_t Offset, bool Before) const {
  PosVQEdit p;
  p.Offset = Offset;
  Data->InitPos(p);
  if (Before) return Offset > 0 && IsWordChar(Data->ReadPrevChar(p));
  return Offset < Data->Size && IsWordChar(Data->ReadNextChar(p));
}

bool TDMSearch::MatchWholeWordForward() {
  bool prevIsWord = IsWordAt(Position, true);
  PosVQEdit cur;
  cur.Offset = Position;
  Data->InitPos(cur);
  for (;;) {
    if (prevIsWord)
      while (cur.Offset < Limit && IsWordChar(Data->ReadNextChar(cur))) {
      }
    // Position becomes the start of the next word.
    for (;;) {
      Position = cur.Offset;
      if (cur.Offset >= Limit) break;
      if (IsWordChar(Data->ReadNextChar(cur))) break;
    }
    if (Position >= Limit) return false;
    MatchStart = Position;
    PosVQEdit end;
    end.Offset = Position;
    Data->InitPos(end);
    bool ok = Opt.OptCase ? Data->MatchText(PreparedSearch, end, Limit)
                          : Data->MatchTextIgnoreCase(PreparedSearch, end, Limit);
    if (ok && IsWordAt(end.Offset, false)) ok = false;
    if (ok) {
      Position = end.Offset;
      return true;
    }
    prevIsWord = true;
    cur.Offset = MatchStart;
    Data->InitPos(cur);
  }
}

bool TDMSearch::MatchWholeWordBackward() {
  bool nextIsWord = IsWordAt(Position, false);
  PosVQEdit cur;
  cur.Offset = Position;
  Data->InitPos(cur);
  for (;;) {
    if (nextIsWord)
      while (Limit < cur.Offset && IsWordChar(Data->ReadPrevChar(cur))) {
      }
    for (;;) {
      Position = cur.Offset;
      if (cur.Offset <= Limit) break;
      if (IsWordChar(Data->ReadPrevChar(cur))) break;
    }
    if (Position <= Limit) return false;
    MatchStart = Position;
    PosVQEdit start;
    start.Offset = Position;
    Data->InitPos(start);
    bool ok = Opt.OptCase ? Data->MatchText(PreparedSearch, start, Limit)
                          : Data->MatchTextIgnoreCase(PreparedSearch, start, Limit);
    if (ok && IsWordAt(start.Offset, true)) ok = false;
    if (ok) {
      Position = start.Offset;
      return true;
    }
    nextIsWord = true;
    cur.Offset = MatchStart;
    Data->InitPos(cur);
  }
}

bool TDMSearch::MatchForward() {
  const int64_t lineStart = Position, lineEnd = Limit;
  bool found = false;
  if (Matcher) {
    const bool selection = Opt.OptSelection;
    found = Matcher->FindInRangeLimited(Position, Limit, SkipEmptyAtStart, Data, selection ? WrapStop : Data->Size,
                                        selection ? WrapStart : 0);
    // A match may begin at Limit only when it is empty: a match that begins there belongs to the next stretch
    // (with Lines, to the next line).
    if (found) {
      const int64_t start = Matcher->MatchStart.Offset, end = Matcher->MatchEnd.Offset;
      found = start < Limit || start == end;
      if (!Opt.OptLines) {
        MatchStart = start;
        Position = end;
      }
    }
    // The captures a replacement reads are kept before the matcher lets go of the text.
    if (found && !(Opt.OptLines && Opt.OptInvert) && Replacer() && Replacer()->Replacement) {
      Matcher->SaveGroupData();
      Matcher->SaveGroupText();
    }
    Matcher->ReleaseData();
  } else {
    found = MatchLiteral(true);
  }
  return FinishStep(found, lineStart, lineEnd);
}

bool TDMSearch::MatchLiteral(bool Forward) {
  if (PreparedSearch.empty()) return false;
  if (Opt.OptWords) return Forward ? MatchWholeWordForward() : MatchWholeWordBackward();
  // The buffer's own find runs toward Limit, before or after Position.
  PosVQEdit p;
  p.Offset = Position;
  Data->InitPos(p);
  MatchStart =
      Opt.OptCase ? Data->FindText(PreparedSearch, p, Limit) : Data->FindTextIgnoreCase(PreparedSearch, p, Limit);
  Position = p.Offset;
  return MatchStart >= 0;
}

bool TDMSearch::FinishStep(bool Found, int64_t LineStart, int64_t LineEnd) {
  if (Opt.OptLines) {
    if (Opt.OptInvert) Found = !Found;
    MatchStart = LineStart;
    Position = LineEnd;
  }
  if (Found) ++MatchCount;
  return Found;
}

bool TDMSearch::MatchBackward() {
  // A regular expression is only ever searched forward.
  if (Matcher || PreparedRegex) return false;
  const int64_t lineStart = Position, lineEnd = Limit;
  return FinishStep(MatchLiteral(false), lineStart, lineEnd);
}

// ---- The N-th match.

bool TDMSearch::FindNextMatch(int N) {
  if (N < 1) N = 1;
  int seen = 0;
  bool atLimit = false;
  if (Data && Position >= Limit) {
    SkipEmptyAtStart = false;
    atLimit = !Editor->ContinueFindNext(Position, Limit);
  }
  for (;;) {
    if (!Data) return false;
    if (atLimit) {
      ContinueForward();
      if (!Data) return false;
      if (Position < Limit) RefreshPreparedSearch();
      atLimit = false;
    }
    if (!CanContinue()) {
      Aborted = true;
      return false;
    }
    if (MatchForward()) {
      SkipEmptyAtStart = true;
      if (++seen >= N) return true;
      if (Position >= Limit) {
        SkipEmptyAtStart = false;
        atLimit = !Editor->ContinueFindNext(Position, Limit);
      }
    } else {
      SkipEmptyAtStart = false;
      atLimit = !Editor->ContinueFindNext(Position, Limit);
    }
  }
}

bool TDMSearch::FindPreviousMatch(int N) {
  if (N < 1) N = 1;
  int seen = 0;
  bool atLimit = false;
  if (Data && Position <= Limit) atLimit = !Editor->ContinueFindPrevious(Position, Limit);
  for (;;) {
    if (!Data) return false;
    if (atLimit) {
      ContinueBackward();
      if (!Data) return false;
      if (Position > Limit) RefreshPreparedSearch();
      atLimit = false;
    }
    if (!CanContinue()) {
      Aborted = true;
      return false;
    }
    if (MatchBackward()) {
      if (++seen >= N) return true;
      if (Position <= Limit) atLimit = !Editor->ContinueFindPrevious(Position, Limit);
    } else {
      atLimit = !Editor->ContinueFindPrevious(Position, Limit);
    }
  }
}

void TDMSearch::ShowMatch() {
  if (!Editor) return;
  const int64_t farEnd = std::max(Position, MatchStart), nearEnd = std::min(Position, MatchStart);
  const int64_t caret = Editor->AlignOffset(true, farEnd);
  const int64_t anchor = Editor->AlignOffset(false, nearEnd);
  Editor->SetCaretOffset(caret);
  Editor->SelectOffsets(false, anchor, caret);
  Editor->CenterCaret(true);
  SearchDone();
}

// ---- Incremental search.

void TDMSearch::IncrementalFind() {
  // Not skipping the selection: a match that grows as the user types stays where it is.
  BeginRangeAtCaret(false, false);
  if (!Data || !PrepareSearch(true)) return;
  if (!StartSelection) StartSelection = SaveSelection();
  auto visited = VisitedTexts.find(PreparedSearch);
  if (visited != VisitedTexts.end()) {
    if (visited->second) {
      TFlagScope busy(InIncremental, true);
      RestoreSelection(*visited->second);
    }
    return;
  }
  SkipEmptyAtStart = false;
  TFlagScope busy(InIncremental, true);
  if (FindNextMatch(1)) {
    if (Wrapped)
      Flash(WrappedImage, ActionIncremental);
    else
      StopFlash();
    ShowMatch();
    VisitedTexts[PreparedSearch] = SaveSelection();
  } else {
    Flash(NotFoundImage, ActionIncremental);
    ReportNotFound();
    VisitedTexts[PreparedSearch] = nullptr;
  }
}

// ---- The commands.

TSearchOutcome TDMSearch::RunFindLast() {
  if (!Opt.OptRegex) {
    BeginRangeFromEnd();
    if (!Data) return {.Silent = true};
    PrepareSearch(false);
    SkipEmptyAtStart = false;
    const bool found = FindPreviousMatch(1);
    if (found) ShowMatch();
    return {found, Wrapped, MatchCount};
  }
  // A regular expression runs forward only: the last of all matches from the start is the one shown.
  BeginRangeFromStart();
  if (!Data) return {.Silent = true};
  PrepareSearch(false);
  const TSearchOptions saved = Opt;
  Opt.OptLoop = Opt.OptAllFiles = Opt.OptAllProjects = false;
  SkipEmptyAtStart = false;
  bool found = false;
  try {
    if (FindNextMatch(1)) {
      found = true;
      TVQLinearEditor* ed = Editor;
      ed->BeginUpdate();
      do ShowMatch();
      while (FindNextMatch(1));
      ed->EndUpdate();
    } else {
      EndSearch();
    }
  } catch (...) {
    Opt.OptLoop = saved.OptLoop;
    Opt.OptAllFiles = saved.OptAllFiles;
    Opt.OptAllProjects = saved.OptAllProjects;
    throw;
  }
  Opt.OptLoop = saved.OptLoop;
  Opt.OptAllFiles = saved.OptAllFiles;
  Opt.OptAllProjects = saved.OptAllProjects;
  return {found, false, MatchCount};
}

TSearchOutcome TDMSearch::RunFold() {
  // One editor shows one document: the other files never take part.
  const bool allFiles = Opt.OptAllFiles, allProjects = Opt.OptAllProjects;
  Opt.OptAllFiles = Opt.OptAllProjects = false;
  struct TRestore {
    TDMSearch& M;
    bool Files, Projects;
    ~TRestore() {
      M.Opt.OptAllFiles = Files;
      M.Opt.OptAllProjects = Projects;
    }
  } restore{*this, allFiles, allProjects};
  MatchCount = 0;
  BeginRangeFromStart();
  auto* ide = dynamic_cast<TVQEditorIDE*>(Editor);
  if (!Data || !ide) return {.Silent = true};
  PrepareSearch(false);
  ide->BeginUpdate();
  struct TEndUpdate {
    TVQEditorIDE* E;
    ~TEndUpdate() { E->EndUpdate(); }
  } endUpdate{ide};
  SavedFoldingMode = ide->FoldingMode;
  ide->SetFoldingMode(0);
  ide->ClearFolding();
  SkipEmptyAtStart = false;
  if (!FindNextMatch(1)) {
    ide->SetFoldingMode(SavedFoldingMode);
    return {};
  }
  // Every paragraph holding a match stays visible, and so does the first: a folded block shows its first line.
  int a = 0, b = 0;
  do {
    b = ide->ParaOfOffset(MatchStart);
    if (a < b - 1) ide->AddFoldingBlock(a, b - 1, true);
    a = b;
  } while (FindNextMatch(1));
  if (b < ide->ParaCount() - 1) ide->AddFoldingBlock(b, ide->ParaCount() - 1, true);
  SearchDone();
  return {true, false, MatchCount};
}

TSearchOutcome TDMSearch::RunCopyMatches() {
  MatchCount = 0;
  BeginRangeFromStart();
  if (!Data) return {.Silent = true};
  PrepareSearch(false);
  SkipEmptyAtStart = false;
  if (!FindNextMatch(1)) return {};
  StopFlash();
  // The matches one after another, each ending in a line break, in the document's own format.
  TVQEditorDataPtr target = TVQEditorDataBuffered::CreateFromText(u"", Data->DataFormat);
  const TClipboardSelKind kind = Data->DataFormat == dfBytes ? skHexBytes : skText;
  PosVQEdit end;
  do {
    const int64_t a = std::min(MatchStart, Position), b = std::max(MatchStart, Position);
    if (a == b) continue;
    end.Offset = target->Size;
    target->InitPos(end);
    target->InsertRangeBetween(end, *Data, a, b);
    PosVQEdit last;
    last.Offset = b;
    Data->InitPos(last);
    if (!IsLineBreakChar(Data->ReadPrevChar(last))) {
      end.Offset = target->Size;
      target->InitPos(end);
      target->InsertText(end, u"\r\n");
    }
  } while (FindNextMatch(1));
  // Stopped with Escape: the clipboard keeps what it held rather than a part of the matches.
  if (Aborted) return {.Silent = true};
  EditorClipboard().SetEditorData(std::move(target), false, {}, 0, 1, kind);
  return {true, false, MatchCount};
}

TSearchOutcome TDMSearch::RunSearch(TSearchCommand Command, int N) {
  // The commands that visit every match can be stopped with Escape.
  const TEscapeWatchScope escape(*this, Command == C::Count || Command == C::CopyMatches || Command == C::CutMatches ||
                                            Command == C::ReplaceAll || Command == C::ReplaceAllNext ||
                                            Command == C::ReplaceAllPrev);
  switch (Command) {
    case C::FindFirst: {
      MatchCount = 0;
      BeginRangeFromStart();
      if (!Data) return {.Silent = true};
      PrepareSearch(false);
      SkipEmptyAtStart = false;
      const bool found = FindNextMatch(N);
      if (found) ShowMatch();
      return {found, Wrapped, MatchCount};
    }
    case C::FindNext:
    case C::FindPrev: {
      const bool back = Command == C::FindPrev;
      BeginRangeAtCaret(back, true);
      if (!Data) return {.Silent = true};
      PrepareSearch(false);
      SkipEmptyAtStart = true;
      const bool found = back ? FindPreviousMatch(N) : FindNextMatch(N);
      if (found) ShowMatch();
      return {found, Wrapped, MatchCount};
    }
    case C::FindLast: return RunFindLast();
    case C::Count: {
      MatchCount = 0;
      BeginRangeFromStart();
      if (!Data) return {.Silent = true};
      PrepareSearch(false);
      SkipEmptyAtStart = false;
      // The scope is counted once: a count never wraps.
      while (FindNextMatch(1)) {
      }
      // A count stopped with Escape shows no number: it would be wrong.
      if (Aborted) return {.Silent = true};
      SearchDone();
      return {MatchCount > 0, false, MatchCount};
    }
    case C::Fold: return RunFold();
    case C::CopyMatches: return RunCopyMatches();
    default: return RunReplace(Command);
  }
}

}  // namespace edsvc
