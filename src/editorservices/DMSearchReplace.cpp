// The replacing commands of the search panel module: the prepared replacement (a literal text made into a buffer
// once, or a regex replacement compiled against the search), the letter case adapted to each match, replacing
// the shown match, replace next and previous, replace all with its two strategies, and cutting every match to
// the clipboard.
//
// Replace all changes a literal text as it goes: each match is replaced in place and the search goes on after
// the replacement. A regular expression must never see replaced text (a lookbehind, "$`" or an anchor would read
// it), so its replacements are collected while it searches and applied from the end of the text backward when
// the bracket closes; no match position has to move. Either way the editor's bracket makes the whole command one
// undo step.
//
// Ownership: a buffer made for one match goes to the editor; the prepared literal replacement stays the
// module's and the editor inserts a copy of it every time.
#include <algorithm>

#include "editor/EditorClipboard.h"
#include "editor/VQEditLinear.h"
#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchInternal.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexReplaceParser.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

using C = TSearchCommand;

// Hands a match's replacement to the editor: its own buffer is taken over, the prepared one copied.
void Replace(TVQLinearEditor& Editor, int64_t Start, int64_t Stop, TVQEditorDataPtr Owned, TVQEditorData* Kept,
             TVQEditorData* CutTarget, int64_t CutOffset) {
  if (Owned)
    Editor.ReplaceRange(Start, Stop, Owned.release(), false, CutTarget, CutOffset);
  else
    Editor.ReplaceRange(Start, Stop, Kept, true, CutTarget, CutOffset);
}

// A byte buffer reads each byte as the character of that number (ISO 8859-1): its replacements are built in that
// format and then taken over byte for byte.
TVQEditorDataPtr AsBytes(const TVQEditorData& Latin1) {
  std::string bytes;
  Latin1.GetEncodedBetween(dfIso8859_1, bytes, 0, Latin1.Size);
  return TVQEditorDataBuffered::CreateFromEncoded(bytes, dfBytes);
}

// A text in the format of Data.
TVQEditorDataPtr NewTextIn(const TVQEditorData& Data, std::u16string_view S) {
  if (Data.DataFormat != dfBytes) return Data.NewFromText(S);
  return AsBytes(*TVQEditorDataBuffered::CreateFromText(S, dfIso8859_1));
}

// The end of a line's text: before the line break that ends the stretch A..B, if one does.
int64_t LineTextEnd(const TVQEditorData& Data, int64_t A, int64_t B) {
  PosVQEdit p;
  p.Offset = B;
  Data.InitPos(p);
  if (B <= A) return B;
  const char16_t last = Data.ReadPrevChar(p);
  if (!IsLineBreakChar(last)) return B;
  const int64_t end = p.Offset;
  if (last == u'\n' && end > A && Data.ReadPrevChar(p) == u'\r') return p.Offset;
  return end;
}

}  // namespace

TPatternMatcherReplacer* TDMSearch::Replacer() const { return dynamic_cast<TPatternMatcherReplacer*>(Matcher.get()); }

// ---- The prepared replacement.

bool TDMSearch::PrepareReplace(bool Quiet) {
  PreparedReplace = ReplacementText;
  if (!Opt.OptRegex) {
    PrepareReplacementData();
    AdaptedKind = 0;
    AdaptedText.clear();
    return true;
  }
  TPatternMatcherReplacer* r = Replacer();
  if (!r) return true;
  r->Replacement.reset();
  // An empty replacement leaves the matcher without one: the matches are removed.
  if (ReplacementText.empty()) return true;
  if (!ReplaceParser) ReplaceParser = std::make_unique<TRegexReplaceParser>(false, false);
  try {
    r->Replacement = ReplaceParser->ParseReplacement(*r->Pattern, ReplacementText);
  } catch (const ERegexParser&) {
    // The compiled search goes too, so that the next command compiles both again.
    Matcher.reset();
    if (Quiet) return false;
    throw;
  }
  return true;
}

void TDMSearch::PrepareReplacementData() {
  PreparedReplacement.reset();
  const bool adapt = !Opt.OptCase && Opt.OptCaseAdaptive;
  if (Opt.OptRegex || adapt || !Data || PreparedReplace.empty()) return;
  PreparedReplacement = NewTextIn(*Data, PreparedReplace);
}

void TDMSearch::ClearPreparedReplace() {
  PreparedReplace.clear();
  PreparedReplacement.reset();
  AdaptedKind = 0;
  AdaptedText.clear();
  if (TPatternMatcherReplacer* r = Replacer()) r->Replacement.reset();
}

TDMSearch::TMatchReplacement TDMSearch::GetReplacementData() {
  TMatchReplacement out;
  const bool adapt = !Opt.OptCase && Opt.OptCaseAdaptive;
  const int64_t a = std::min(MatchStart, Position), b = std::max(MatchStart, Position);
  if (TPatternMatcherReplacer* r = Opt.OptRegex ? Replacer() : nullptr) {
    if (!r->Replacement) return out;
    const bool bytes = Data->DataFormat == dfBytes;
    TVQEditorDataPtr built = bytes ? TVQEditorDataBuffered::CreateFromText(u"", dfIso8859_1) : Data->NewFromText(u"");
    r->PrepareContext(Data, b, a);
    r->AppendReplacement(built.get());
    r->ClearContext();
    if (built->Size == 0) return out;
    if (bytes) built = AsBytes(*built);
    if (adapt && b > a) {
      const CaseKind kind = Data->GetCaseKindBetween(a, b);
      if (kind != built->GetCaseKindBetween(0, built->Size)) {
        std::u16string text;
        built->GetText(text);
        built = NewTextIn(*Data, UnicodeConvertCase(text, kind));
      }
    } else if (auto* buffered = dynamic_cast<TVQEditorDataBuffered*>(built.get())) {
      buffered->CompactBlocks();
    }
    out.Owned = std::move(built);
    return out;
  }
  if (!adapt) {
    out.Kept = PreparedReplacement.get();
    return out;
  }
  if (PreparedReplace.empty()) return out;
  if (a == b) {
    out.Owned = NewTextIn(*Data, PreparedReplace);
    return out;
  }
  // A match in one letter case (all upper, all lower, capitalised) gets the replacement in that case; a match
  // in mixed case gets it as typed.
  const CaseKind kind = Data->GetCaseKindBetween(a, b);
  if (kind == ckNone) {
    out.Owned = NewTextIn(*Data, PreparedReplace);
    return out;
  }
  if (kind != AdaptedKind) {
    AdaptedText = UnicodeConvertCase(PreparedReplace, kind);
    AdaptedKind = kind;
  }
  out.Owned = NewTextIn(*Data, AdaptedText);
  return out;
}

// ---- Replacing the shown match.

bool TDMSearch::SelectionIsMatch() {
  if (!Editor || !Data) return false;
  if (Editor->HasSelection() && Editor->GetSelection().Rectangular) return false;
  const int64_t s = Editor->HasSelection() ? Editor->GetSelectionStartOffset() : Editor->GetCaretOffset();
  const int64_t e = Editor->HasSelection() ? Editor->GetSelectionEndOffset() : s;
  const int64_t a = std::min(s, e), b = std::max(s, e);
  const int count = MatchCount;
  struct TRestoreCount {
    int& Count;
    int Old;
    ~TRestoreCount() { Count = Old; }
  } restore{MatchCount, count};
  if (Matcher && !Opt.OptLines) {
    // The match that starts where the selection starts must end where it ends.
    const bool selection = Opt.OptSelection;
    bool found =
        Matcher->FindInRangeLimited(a, a, false, Data, selection ? WrapStop : Data->Size, selection ? WrapStart : 0) &&
        Matcher->MatchEnd.Offset == b;
    if (found && Matcher->MatchStart.Offset != a) found = false;
    if (found && Replacer() && Replacer()->Replacement) {
      Matcher->SaveGroupData();
      Matcher->SaveGroupText();
    }
    Matcher->ReleaseData();
    MatchStart = a;
    Position = b;
    return found;
  }
  if (a == b) return false;  // literal text is never empty, and a line is never empty either
  Position = a;
  Limit = b;
  const bool found = MatchForward();
  const bool exact = Opt.OptLines || (std::min(MatchStart, Position) == a && std::max(MatchStart, Position) == b);
  MatchStart = a;
  Position = b;
  return found && exact;
}

int64_t TDMSearch::ReplacedEnd() const {
  const int64_t a = std::min(MatchStart, Position), b = std::max(MatchStart, Position);
  // A whole line is replaced up to its line break, which stays; cutting takes the line break too.
  return Opt.OptLines && !CutTarget ? LineTextEnd(*Data, a, b) : b;
}

bool TDMSearch::ReplaceCurrent() {
  if (!Editor || !Data || Editor->GetReadOnly() || !SelectionIsMatch()) return false;
  TMatchReplacement r = GetReplacementData();
  if (r.Empty() && MatchStart == Position) return false;
  if (Opt.OptLines) {
    const int64_t end = ReplacedEnd();
    Editor->SetCaretOffset(end);
    Editor->SelectOffsets(false, MatchStart, end);
  }
  if (r.Owned)
    Editor->ReplaceSelection(r.Owned.release(), false, nullptr, -1);
  else
    Editor->ReplaceSelection(r.Kept, true, nullptr, -1);
  return true;
}

// ---- Replace all.

void TDMSearch::ReplaceForwardStep() {
  if (!Editor || Editor->GetReadOnly()) return;
  TMatchReplacement r = GetReplacementData();
  const int64_t a = std::min(MatchStart, Position), b = ReplacedEnd();
  if (r.Empty() && a == b) return;
  if (Opt.OptRegex && ReplaceEditor) {
    // Applied when the bracket closes: the matcher goes on over the unchanged text.
    PendingReplacements.push_back({std::move(r.Owned), a, b});
    return;
  }
  const int64_t before = Data->Size, end = std::max(MatchStart, Position);
  Replace(*Editor, a, b, std::move(r.Owned), r.Kept, CutTarget.get(), -1);
  // The search goes on after the replacement; the end of the scope moves with the text.
  const int64_t delta = Data->Size - before;
  Position = end + delta;
  Limit += delta;
  WrapStop += delta;
}

void TDMSearch::ReplaceBackwardStep() {
  if (!Editor || Editor->GetReadOnly()) return;
  TMatchReplacement r = GetReplacementData();
  const int64_t a = std::min(MatchStart, Position), b = ReplacedEnd();
  if (r.Empty() && a == b) return;
  const int64_t before = Data->Size;
  Replace(*Editor, a, b, std::move(r.Owned), r.Kept, CutTarget.get(), -1);
  // The search goes on before the match, where nothing moved; the start of the pass (where a wrapped pass
  // stops) lies after it and moves with the text.
  Position = a;
  WrapStart += Data->Size - before;
}

void TDMSearch::BeginReplaceAll(bool Cut) {
  if (ReplaceEditor) EndReplaceAll();
  if (!Editor || Editor->GetReadOnly()) return;
  ReplaceEditor = Editor;
  ReplaceEditor->BeginReplaceAll(Cut, Opt.OptLines);
}

void TDMSearch::EndReplaceAll() {
  TVQLinearEditor* ed = ReplaceEditor;
  if (!ed) return;
  ReplaceEditor = nullptr;
  struct TClose {
    TVQLinearEditor* E;
    std::vector<TReplacement>& Pending;
    ~TClose() {
      Pending.clear();
      E->EndReplaceAll();
    }
  } close{ed, PendingReplacements};
  if (PendingReplacements.empty()) return;
  // From the end backward: the offsets of the matches before each replacement stay valid. A match never
  // reaches into the replacement after it, and the removed texts, each inserted at the same place of the cut
  // target, end up in document order.
  std::stable_sort(PendingReplacements.begin(), PendingReplacements.end(),
                   [](const TReplacement& x, const TReplacement& y) { return x.Start < y.Start; });
  int64_t bound = ed->Data ? ed->Data->Size : 0;
  const int64_t cutOffset = CutTarget ? CutTarget->Size : -1;
  for (auto it = PendingReplacements.rbegin(); it != PendingReplacements.rend(); ++it) {
    const int64_t stop = std::min(it->Stop, bound);
    const int64_t start = std::min(it->Start, stop);
    ed->ReplaceRange(start, stop, it->Data.release(), false, CutTarget.get(), cutOffset);
    bound = start;
  }
}

TSearchOutcome TDMSearch::ReplaceAll(bool FromCaret, bool Backward, bool Cut) {
  MatchCount = 0;
  CutTarget.reset();
  ReplaceEditor = nullptr;
  PendingReplacements.clear();
  const TFlagScope inReplaceAll(InReplaceAll, true);
  if (FromCaret || Backward)
    BeginRangeAtCaret(Backward, false);  // the selected text takes part
  else
    BeginRangeFromStart();
  if (!Data) return {.Silent = true};
  TVQLinearEditor* const editor = Editor;
  PrepareSearch(false);
  if (Cut)
    ClearPreparedReplace();
  else
    PrepareReplace(false);
  // Replace All Next goes on from where the last command left the empty-match rule.
  if (!FromCaret) SkipEmptyAtStart = false;
  bool found = false;
  {
    // The bracket closes (and the collected replacements are applied) also when an error passes.
    struct TEnd {
      TDMSearch& M;
      ~TEnd() { M.EndReplaceAll(); }
    } end{*this};
    auto next = [&] { return Backward ? FindPreviousMatch(1) : FindNextMatch(1); };
    if (next()) {
      found = true;
      StopFlash();
      do {
        if (ReplaceEditor != Editor) {
          BeginReplaceAll(Cut);
          if (!Cut) {
            PrepareReplacementData();
          } else if (!CutTarget) {
            CutTarget = TVQEditorDataBuffered::CreateFromText(u"", Data->DataFormat);
            CutKind = Data->DataFormat == dfBytes ? skHexBytes : skText;
          }
        }
        if (Backward)
          ReplaceBackwardStep();
        else
          ReplaceForwardStep();
        ReportProgress(false);
      } while (next());
      SearchDone();
      ReportProgress(true);
    }
  }
  // A search range made from the selection ends with the command when the selection still covers it exactly.
  if (Opt.OptSelection && editor->HasSearchRange() && editor->GetSearchRange().Equals(editor->GetSelection()))
    editor->ClearSearchRange();
  if (Aborted) return {.Silent = true};
  return {found, false, MatchCount};
}

TSearchOutcome TDMSearch::RunReplace(TSearchCommand Command) {
  switch (Command) {
    case C::Replace:
    case C::ReplaceNext:
    case C::ReplacePrev: {
      const bool back = Command == C::ReplacePrev;
      BeginRangeAtCaret(back, false);
      if (!Data) return {.Silent = true};
      PrepareSearch(false);
      PrepareReplace(false);
      ReplaceCurrent();
      if (Command == C::Replace) return {.Silent = true};
      BeginRangeAtCaret(back, true);
      if (!Data) return {.Silent = true};
      SkipEmptyAtStart = true;
      const bool found = back ? FindPreviousMatch(1) : FindNextMatch(1);
      if (found) ShowMatch();
      return {found, Wrapped, MatchCount};
    }
    case C::ReplaceAll: return ReplaceAll(false, false, false);
    case C::ReplaceAllNext: return ReplaceAll(true, false, false);
    case C::ReplaceAllPrev: return ReplaceAll(false, true, false);
    case C::CutMatches: {
      struct TClip {
        TDMSearch& M;
        // The removed matches go to the clipboard, also when the command was stopped or failed after removing
        // some: they must not be lost.
        ~TClip() {
          if (M.CutTarget)
            EditorClipboard().SetEditorData(std::move(M.CutTarget), false, {}, 0, 1,
                                            static_cast<TClipboardSelKind>(M.CutKind));
        }
      } clip{*this};
      return ReplaceAll(false, false, true);
    }
    default: return {.Silent = true};
  }
}

}  // namespace edsvc
