/*
 * Shows a file with the matches of its results record coloured, and steps through, replaces and
 * reverts those matches. The editor models report each length change to the core's corrector
 * before handling the edit themselves. Parsing and selecting map record positions forward through
 * that corrector, while caret and selection are mapped back to be compared with the record.
 * ApplySyntax picks the parser from the file's scheme and the results link, so it has to run again
 * after either changes. Replacements funnel into Replace, which wraps them in one undo step and
 * then raises the core's change events.
 */
#include "mainwindow/TarvexMatchesEditor.h"

#include <algorithm>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/SyntaxOverlay.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorviews/VQEditHexSyntax.h"
#include "editorviews/VQEditIDE.h"
#include "mainwindow/TarvexEditorUndo.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// The entries a record colours and walks: its matches, or for a target record without matches the collected
// text.
bool UsesCollected(const TResultsFile& File) {
  return File.IsTarget() && static_cast<const TResultsFileTarget&>(File).Replacements.empty();
}

size_t EntryCount(const TResultsFile& File) {
  if (UsesCollected(File)) return static_cast<const TResultsFileTarget&>(File).Collected.size();
  return RecordMatchCount(File);
}

void EntryRange(const TResultsFile& File, size_t Index, int64_t& Start, int64_t& Stop) {
  if (UsesCollected(File)) {
    const TResultsUniqueMatch* u = static_cast<const TResultsFileTarget&>(File).Collected[Index];
    Start = u->CollectStart;
    Stop = u->CollectStop;
    return;
  }
  const TResultsMatch* m = RecordMatch(File, Index);
  Start = MatchStartIn(*m, File);
  // A stop that comes before its start is raised to the start, so such a match counts as empty
  // instead of having a negative length.
  Stop = std::max(Start, MatchStopIn(*m, File));
}

// The first entry starting at or after Pos (record positions).
size_t FirstEntryFrom(const TResultsFile& File, int64_t Pos) {
  // The binary search needs the entries in ascending order of start. With starts 10, 20 and 30 and
  // Pos 15 it probes 20, then 10, and returns index 1; when every start lies below Pos it returns
  // the entry count, which callers must not use as an index.
  size_t lo = 0, hi = EntryCount(File);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    int64_t s, e;
    EntryRange(File, mid, s, e);
    if (s < Pos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool ReplacesMatches(const TTarvexResults* Results) {
  return Results && (Results->ActionType == atReplace || Results->ActionType == atDelete);
}

// A model whose buffer observer puts every edit into the core's corrector (the text and the hex model).
template <class TModel>
class TEditorMatchesOf : public TModel {
 public:
  TEditorMatchesOf(TVQEditorBaseView* View, TTarvexEditorCore& Core) : TModel(View), core_(Core) {}
  void EndReset() override {
    TModel::EndReset();
    // The base model finishes its reset first; the corrector then starts again without the edits
    // recorded for the former content.
    core_.ResetCorrector();
  }
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    // Recorded before the base model handles the edit, so that any recolouring it sets off already
    // maps with the new offsets. The same order holds for insertions and replacements.
    core_.RecordChange(Offset, -Length);
    TModel::Deleted(std::move(OldData), Length, Offset);
  }
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override {
    core_.RecordChange(Offset, Length);
    TModel::Inserted(std::move(NewData), Length, Offset);
  }
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    // The length both texts share moves nothing, so just the difference is recorded, behind the
    // shared part. Replacing 5 units at offset 100 with 8 records +3 at 105; replacing 8 with 5
    // records -3 at 105; equal lengths record nothing.
    if (NewLength != OldLength) core_.RecordChange(Offset + std::min(OldLength, NewLength), NewLength - OldLength);
    TModel::Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
  }

 private:
  TTarvexEditorCore& core_;
};
using TEditorMatches = TEditorMatchesOf<TVQEditorIDE>;
using TEditorMatchesHex = TEditorMatchesOf<TVQEditorHexSyntax>;

}  // namespace

// ---- The match colouring.

TSyntaxParserTarvexMatches::TSyntaxParserTarvexMatches(TTarvexEditorCore& Core) : core_(Core) {
  DataPerView = true;
  SetColors(TSyntaxColorsTarvex());
}

const TSyntaxColor* TSyntaxParserTarvexMatches::GetColor(int32_t Index) const {
  // An index outside the table gets the first or last colour instead of reading past the array.
  return &colors_[static_cast<size_t>(std::clamp(Index, 0, kColorCount - 1))];
}

void TSyntaxParserTarvexMatches::SetColors(const TSyntaxColors& Palette) {
  constexpr int32_t kPaletteIndex[kColorCount] = {0, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Palette entries 11 to 20 land in slots 4 to 13. A shorter palette leaves the slots it can't
  // fill with the colours they had.
  for (int32_t i = 0; i < kColorCount; ++i)
    if (kPaletteIndex[i] < Palette.Count()) colors_[static_cast<size_t>(i)].Assign(Palette.GetColors(kPaletteIndex[i]));
}

int32_t TSyntaxParserTarvexMatches::ColorOf(size_t Index) const {
  const TResultsFile* file = core_.ResultsFile();
  if (!file) return 0;
  if (UsesCollected(*file)) return 3;
  const TResultsMatch& m = *RecordMatch(*file, Index);
  const bool fountain = FountainColors && !ReplacesMatches(core_.Results());
  // Terms repeat every ten colours, and the second modulo keeps negative terms in range: term 12
  // gives 4 + 2 = 6, and term -3 gives -3, then 7, then colour 11.
  const int32_t term = kFirstTermColor + ((m.SearchTerm % 10) + 10) % 10;
  if (!file->IsTarget()) {
    // In a source file the replaced flags win over the term colours, and a replacement made in
    // this file wins over one made in the target.
    if (m.SourceReplaced) return 3;
    if (m.TargetReplaced) return 2;
    return fountain ? term : 1;
  }
  if (fountain) return term;
  return m.TargetReplaced ? 3 : 1;
}

int64_t TSyntaxParserTarvexMatches::AlignForward(int64_t Pos) const {
  if (!Text) return Pos;
  const int64_t width = Text->FixedCharWidth;
  if (width == 1) return Pos;
  // Rounds up to a whole character: with width 4, position 5 becomes (5 + 3) / 4 * 4 = 8, and 8
  // stays 8. Other widths can't be computed this way, so the text itself is asked to align.
  if (width == 2 || width == 4) return (Pos + width - 1) / width * width;
  PosVQEdit p;
  p.Offset = std::min(Pos, Text->Size);
  Text->InitPos(p);
  Text->AlignPos(p, true);
  return p.Offset;
}

// Turns the entries into runs, plain text between them and one colour for each visible entry. From
// may move back to the start of an entry and To forward to the end of one, so that no entry is cut
// at the edge of the range. Entries 10-20 and 15-30 in a range 0-100 give plain at 0, a match at
// 10, the next match at 20 and plain at 30.
bool TSyntaxParserTarvexMatches::Parse(int64_t& From, int64_t& To, int64_t, int64_t, bool, bool) {
  TSyntaxData& data = *Data;
  data.AdjustParseRange(From, To);
  if (From >= To) return true;
  const TResultsFile* file = core_.ResultsFile();
  const size_t count = file ? EntryCount(*file) : 0;
  const TOffsetCorrector& corrector = core_.Corrector;
  const bool mapped = corrector.HasChanges();
  // Without recorded edits, record positions are current positions and the mapping is skipped.
  auto single = [&](int64_t Pos) { return mapped ? corrector.MapAllToAfter(Pos) : Pos; };
  // The first entry whose current stop lies after From: a binary search on current starts, then back over
  // entries that reach into From.
  size_t first = 0;
  if (count > 0) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      int64_t s, e;
      EntryRange(*file, mid, s, e);
      if (single(s) < From)
        lo = mid + 1;
      else
        hi = mid;
    }
    first = lo;
    // The search went by starts, so an entry that begins before From but ends after it still has
    // to be picked up here.
    while (first > 0) {
      int64_t s, e;
      EntryRange(*file, first - 1, s, e);
      if (single(e) <= From) break;
      --first;
    }
    if (first < count) {
      int64_t s, e;
      EntryRange(*file, first, s, e);
      // The first run has to begin where its entry begins. An entry that starts behind From leaves
      // From alone, and the gap becomes plain text.
      From = std::min(From, single(s));
    }
  }
  // One sweep maps the ascending starts of this range.
  std::unique_ptr<TOffsetCorrectorMultiLinearToAfter> mapper;
  if (mapped) mapper = std::make_unique<TOffsetCorrectorMultiLinearToAfter>(corrector);
  int64_t cur = From, last = -1;
  auto run = [&](int32_t Color, int64_t Start) {
    const int64_t at = AlignForward(Start);
    // Two starts inside one character align to the same place, and the later run is dropped so
    // that run positions keep rising. With width 4, starts 5 and 7 both become 8, and the first
    // one's colour stays.
    if (at > last) data.AddRun(Color, at);
    last = at;
  };
  for (size_t i = first; i < count && cur < To; ++i) {
    int64_t s, e;
    EntryRange(*file, i, s, e);
    if (mapper) {
      s = mapper->Map(s);
      // An end may lie beyond the next entry's start, so it is peeked at and not mapped, which
      // keeps the positions given to Map ascending. The maximum guards against an end that falls
      // before the mapped start.
      e = std::max(s, mapper->Peek(e));
    }
    if (e <= cur || s == e) continue;  // inside the previous run, or empty: no run of its own
    // Where entries overlap, the earlier one keeps the shared part and this one begins at its end,
    // so runs never overlap.
    if (s > cur)
      run(0, cur);
    else
      s = cur;
    cur = e;
    run(ColorOf(i), s);
  }
  // The rest of the range is plain. If the last entry passes To instead, as 40-60 does with To at
  // 50, To grows to 60 to report how far the runs reach.
  if (cur < To)
    run(0, cur);
  else
    To = cur;
  return true;
}

bool TSyntaxParserTarvexMatches::DoAction(TVQLinearEditor*, int64_t Pos) {
  if (!ReplacesMatches(core_.Results()) || !Data || !OnReplaceAtCaret) return false;
  int64_t runStart = 0;
  const int32_t color = Data->GetRunAt(runStart, Pos);
  // Colour 1 is a match still to be replaced; 2 and 3 are replaced on one side or the other and
  // are reverted. ColorOf gives no term colours for replace and delete results, so these three
  // cover their match runs, and a click on plain text is left to the caller.
  if (color == 1) {
    OnReplaceAtCaret(false);
    return true;
  }
  if (color == 2 || color == 3) {
    OnReplaceAtCaret(true);
    return true;
  }
  return false;
}

// ---- The control.

TTarvexMatchesEditor::TTarvexMatchesEditor(QWidget* Parent)
    : TVQFileEditorControl(Parent, TDeferEditor{}), core_(std::make_unique<TTarvexEditorCore>(uakEditor)) {
  matchesParser_ = std::make_unique<TSyntaxParserTarvexMatches>(*core_);
  matchesParser_->OnReplaceAtCaret = [this](bool Revert) { ReplaceMatches(false, Revert); };
  // Creating an editor needs the core, and virtual calls made from the base constructor would not
  // reach this class. Its creation is therefore deferred until the core and the parser exist.
  InitControl();
  SetMatchBrackets(true);
}

TTarvexMatchesEditor::~TTarvexMatchesEditor() {
  // Parser and editor go while the members are still alive: the models refer to the core, and the
  // parser is owned here.
  SetSyntaxParser(nullptr);
  DestroyEditor();
}

TVQViewableEditor* TTarvexMatchesEditor::CreateEditor() {
  TVQEditorText* text = CreateTextEditor();
  ApplyTextSettings(*text);
  text->SetData(&core_->Data());
  return text;
}

void TTarvexMatchesEditor::DestroyEditor() { FreeEditor(); }

TVQEditorHex* TTarvexMatchesEditor::CreateHexEditor() { return new TEditorMatchesHex(this, *core_); }

TVQEditorText* TTarvexMatchesEditor::CreateTextEditor() { return new TEditorMatches(this, *core_); }

void TTarvexMatchesEditor::Open(const std::u16string& FileName, TTarvexResults* Results, TResultsFile* File) {
  TVQLinearEditor* editor = LinearEditor();
  // The buffer is detached while the core loads, so the model does not follow a half-loaded
  // document. Each way out of the load goes through reattach, the failing one included.
  editor->SetData(nullptr);
  headers_.clear();
  auto reattach = [&] {
    // The editor is looked up again because SetHexEditor may have put a new model in place since
    // the function began.
    LinearEditor()->SetData(&core_->Data());
    if (auto* ide = dynamic_cast<TVQEditorIDE*>(Editor)) {
      ide->SetColumnHeaders(headers_.empty() ? nullptr : &headers_);
      ide->SetColumnRuler(headers_.empty() ? 0 : -1);
      ide->UpdateTabStops();
    }
    DoModelChanged();
  };
  try {
    core_->Open(FileName, Results, &headers_, File);
  } catch (...) {
    reattach();
    ApplySyntax(false);
    throw;
  }
  const bool bytes = core_->Data().DataFormat == dfBytes;
  if (bytes != HexShown()) {
    // The model changes with the view; the buffer is attached to the new one.
    LinearEditor()->SetData(&core_->Data());
    SetHexEditor(bytes);
    // Detached again, so that reattach starts from the same state whether or not the view was
    // switched.
    LinearEditor()->SetData(nullptr);
  }
  reattach();
  SetReadOnly(core_->Data().ReadOnly);
  if (!bytes) ApplyFileNavigation(true);
  ApplySyntax(false);
}

void TTarvexMatchesEditor::CloseFile(TVQEditDataFormat Format) {
  // Colouring stops first, so that no parse reads the record while the document and the link are
  // being taken away.
  SetSyntaxParser(nullptr);
  core_->NewFile(Format);
  core_->ClearResultsLink(true);
  headers_.clear();
  if (auto* ide = dynamic_cast<TVQEditorIDE*>(Editor)) {
    ide->SetColumnHeaders(nullptr);
    ide->SetColumnRuler(0);
  }
  SetReadOnly(false);
}

void TTarvexMatchesEditor::SetResultsLink(TTarvexResults* Results, TResultsFile* File) {
  core_->SetResultsLink(Results, File);
  // A refresh is asked for because the new record may lead to the parser already in use, whose
  // runs still show the old record.
  ApplySyntax(true);
  ApplyFileNavigation(true);
}

void TTarvexMatchesEditor::ClearResultsHighlight() {
  // The link has to be gone before ApplySyntax runs, since that chooses the match colouring by
  // asking whether the core is linked.
  core_->ClearResultsLink(false);
  if (UsesMatchHighlighting()) ApplySyntax(true);
}

bool TTarvexMatchesEditor::UsesMatchHighlighting() const {
  const TSyntaxParser* parser = StoredSyntaxParser();
  // The null test matters: with no parser set and no overlay built, both pointers are null and
  // would compare equal.
  return parser && (parser == matchesParser_.get() || parser == overlay_.get());
}

void TTarvexMatchesEditor::ApplyFileNavigation(bool On) {
  auto* ide = dynamic_cast<TVQEditorIDE*>(Editor);
  if (!ide) return;
  TFileNavigatorParser* scheme = nullptr;
  bool detailed = false;
  TTarvexPrefs* prefs = ActivePrefs();
  const std::u16string& name = core_->Data().FileName;
  if (On && prefs && !name.empty() && prefs->FileNavigationFor(name, scheme, detailed)) {
    ide->SetNavigationScheme(scheme);
    // The preferences may know the file and still give no scheme, which selects mode 3. With a
    // scheme the mode is 2 or 1, depending on the detail flag.
    ide->SetFoldingMode(scheme ? (detailed ? 2 : 1) : 3);
    return;
  }
  ide->SetNavigationScheme(nullptr);
  // Switching navigation off drops the scheme but leaves the folding mode as it is.
  if (On) ide->SetFoldingMode(0);
}

void TTarvexMatchesEditor::ApplySyntax(bool Refresh) {
  TTarvexPrefs* prefs = ActivePrefs();
  const std::u16string& name = core_->Data().FileName;
  TSyntaxParser* scheme = nullptr;
  if (!HexShown() && !name.empty() && prefs) {
    scheme = prefs->SyntaxSchemeFor(name);
    // A file whose name gives no scheme is tried as XML by its first characters. The size limit is
    // the length of the marker, and rfind from position 0 accepts it at the very start and nowhere
    // else.
    if (!scheme && core_->Data().Size >= 5) {
      std::u16string head;
      core_->Data().GetTextBetween(head, 0, std::min<int64_t>(core_->Data().Size, 10 * core_->Data().MinCharWidth));
      if (head.rfind(u"<?xml", 0) == 0) scheme = prefs->XMLSchemeParser();
    }
  }
  const bool linked = core_->IsLinkedToResults();
  if (prefs) matchesParser_->FountainColors = prefs->FountainColors;
  std::unique_ptr<TSyntaxParserOverlay> previous;
  TSyntaxParser* chosen = nullptr;
  if (scheme && linked) {
    // The overlay is kept while its lowest layer is the same scheme. Otherwise it is rebuilt with
    // the scheme first and the matches second, an order ApplyPalettes relies on when it recolours
    // layer 0.
    if (overlay_ && overlay_->LayerCount > 0 && overlay_->Layers[0] == scheme) {
      chosen = overlay_.get();
    } else {
      previous = std::move(overlay_);
      overlay_ = std::make_unique<TSyntaxParserOverlay>();
      overlay_->AddParser(scheme);
      overlay_->AddParser(matchesParser_.get());
      overlay_->CombineColors();
      chosen = overlay_.get();
    }
  } else {
    chosen = scheme ? scheme : (linked ? matchesParser_.get() : nullptr);
  }
  if (StoredSyntaxParser() != chosen)
    SetSyntaxParser(chosen);
  else if (Refresh && chosen)
    ResetSyntax(-1);
  if (chosen != overlay_.get()) previous = std::move(overlay_);
  // A previous overlay goes only once no model colours with it.
}

void TTarvexMatchesEditor::ApplyColors() {
  if (const TTarvexPrefs* prefs = ActivePrefs()) ApplyPalettes(prefs->GetResultsColors(), prefs->GetSyntaxColors());
}

void TTarvexMatchesEditor::ApplyPrintColors() {
  if (const TTarvexPrefs* prefs = ActivePrefs())
    ApplyPalettes(prefs->GetResultsPrintColors(), prefs->GetSyntaxPrintColors());
}

TTarvexPrefs* TTarvexMatchesEditor::ActivePrefs() const {
  return Prefs ? Prefs : (HasSearchPrefs() ? dynamic_cast<TTarvexPrefs*>(&SearchPrefs()) : nullptr);
}

void TTarvexMatchesEditor::ApplyPalettes(const TSyntaxColors& Results, const TSyntaxColors& Syntax) {
  matchesParser_->SetColors(Results);
  if (overlay_ && overlay_->LayerCount > 0) {
    overlay_->Layers[0]->SetColors(Syntax);
    // The overlay works with colours combined from its layers, so they are combined again once
    // both layers have their new palettes.
    overlay_->CombineColors();
  } else if (TSyntaxParser* p = StoredSyntaxParser(); p && p != matchesParser_.get()) {
    p->SetColors(Syntax);
  }
  ResetSyntax(-1);
}

// ---- Positions.

int64_t TTarvexMatchesEditor::Aligned(int64_t Pos, bool Forward) const {
  TVQEditorData& d = core_->Data();
  PosVQEdit p;
  p.Offset = std::clamp<int64_t>(Pos, 0, d.Size);
  d.InitPos(p);
  d.AlignPos(p, Forward);
  return p.Offset;
}

int64_t TTarvexMatchesEditor::Current(int64_t Pos, bool Forward) const {
  // Callers pass false for a match's start and true for its end, so a selection widens to whole
  // characters. In text of two-byte characters, 5 to 9 becomes 4 to 10.
  return Aligned(core_->Corrector.MapAllToAfter(Pos), Forward);
}

std::vector<TResultsMatch*> TTarvexMatchesEditor::MatchesInSelection() const {
  std::vector<TResultsMatch*> out;
  TVQLinearEditor* ed = LinearEditor();
  const TResultsFile* file = core_->ResultsFile();
  if (!file || !ed->HasSelection() || UsesCollected(*file)) return out;
  const TOffsetCorrector& c = core_->Corrector;
  // The selection is taken back through all recorded edits, so that it can be compared with the
  // stored match positions directly.
  int64_t a = c.MapToBefore(c.Count(), 0, ed->GetSelectionStartOffset());
  int64_t b = c.MapToBefore(c.Count(), 0, ed->GetSelectionEndOffset());
  if (a > b) std::swap(a, b);
  // Takes matches that lie wholly inside and stops at the first one starting at or behind the end.
  // For a selection 10-30, the matches 5-12 and 25-35 stay out, 12-18 is taken, and one starting
  // at 30 ends the loop.
  for (size_t i = FirstEntryFrom(*file, a), n = RecordMatchCount(*file); i < n; ++i) {
    TResultsMatch* m = RecordMatch(*file, i);
    if (MatchStartIn(*m, *file) >= b) break;
    if (MatchStopIn(*m, *file) <= b) out.push_back(m);
  }
  return out;
}

TResultsMatch* TTarvexMatchesEditor::MatchAtCaret() const {
  const TResultsFile* file = core_->ResultsFile();
  if (!file || UsesCollected(*file)) return nullptr;
  const TOffsetCorrector& c = core_->Corrector;
  const int64_t caret = c.MapToBefore(c.Count(), 0, LinearEditor()->GetCaretOffset());
  if (file->IsTarget()) return static_cast<const TResultsFileTarget*>(file)->FindMatchAt(caret);
  return static_cast<const TResultsFileSource*>(file)->FindMatchAt(caret);
}

bool TTarvexMatchesEditor::CanReplaceAtCaret() {
  if (!core_->CanReplaceMatches()) return false;
  return !MatchesInSelection().empty() || MatchAtCaret() != nullptr;
}

// ---- Replacing.

void TTarvexMatchesEditor::Replace(const std::vector<TResultsMatch*>& Matches, bool Revert) {
  if (Matches.empty() || core_->Data().ReadOnly) return;
  auto* ed = dynamic_cast<TVQLinearUndoEditor*>(LinearEditor());
  if (!ed) return;
  ed->BeginUpdate();
  std::vector<TResultsMatch*> changed;
  try {
    // When undo can't be recorded or an edit is already open, the replacement is still made, but
    // no step of its own is begun.
    const bool record = ed->CanRecordUndo() && !ed->CurrentEdit;
    if (Matches.size() == 1) {
      TUndoReplaceBase* item = nullptr;
      if (record) {
        item = Revert ? static_cast<TUndoReplaceBase*>(&ed->BeginUndoEdit<TUndoRevert>())
                      : static_cast<TUndoReplaceBase*>(&ed->BeginUndoEdit<TUndoReplace>());
        // Setup must come before the replacement, because it reads the flag the match has now,
        // which undo restores.
        item->Setup(*core_, *Matches[0]);
      }
      core_->ReplaceAtStoredPositions(Matches, Revert, &changed);
      if (item) {
        // LastPasses is read after the replacement it describes and stored before the step is
        // closed; redo and undo replay the corrector changes from it.
        item->Passes = core_->LastPasses();
        ed->EndUndoEdit();
      }
      if (!changed.empty() && core_->OnMatchChanged) core_->OnMatchChanged(changed[0]);
    } else {
      TUndoReplaceListBase* item = nullptr;
      if (record) {
        item = Revert ? static_cast<TUndoReplaceListBase*>(&ed->BeginUndoEdit<TUndoRevertList>())
                      : static_cast<TUndoReplaceListBase*>(&ed->BeginUndoEdit<TUndoReplaceList>());
        item->Setup(*core_);
      }
      core_->ReplaceAtStoredPositions(Matches, Revert, &changed);
      if (item) {
        // Count covers all matches handed in, while the step lists just those whose flag changed,
        // since undo inverts every flag on its list.
        item->Count = static_cast<int>(Matches.size());
        item->Passes = core_->LastPasses();
        for (TResultsMatch* m : changed) item->AddMatch(m);
        ed->EndUndoEdit();
      }
      if (!changed.empty() && core_->OnMatchesChanged) core_->OnMatchesChanged(changed);
    }
  } catch (...) {
    if (ed->CurrentEdit) ed->EndUndoEdit();
    ed->EndUpdate();
    throw;
  }
  ed->EndUpdate();
}

void TTarvexMatchesEditor::ReplaceMatches(bool All, bool Revert) {
  if (!core_->CanReplaceMatches()) return;
  const TResultsFile& file = *core_->ResultsFile();
  std::vector<TResultsMatch*> list;
  if (All) {
    for (size_t i = 0, n = RecordMatchCount(file); i < n; ++i) list.push_back(RecordMatch(file, i));
  } else {
    list = MatchesInSelection();
    // The caret's match is used when the selection holds no whole match, which includes having no
    // selection at all.
    if (list.empty())
      if (TResultsMatch* m = MatchAtCaret()) list.push_back(m);
  }
  Replace(list, Revert);
}

// True means that File is the open record. It does not say that text changed, since Replace
// returns quietly for an empty list or a read-only document.
bool TTarvexMatchesEditor::ReplaceMatchesFromResults(bool Revert, const TResultsFile* File,
                                                     const std::vector<TResultsMatch*>* Matches) {
  if (!File || File != core_->ResultsFile()) return false;
  if (Matches) {
    Replace(*Matches, Revert);
  } else {
    std::vector<TResultsMatch*> list;
    for (size_t i = 0, n = RecordMatchCount(*File); i < n; ++i) list.push_back(RecordMatch(*File, i));
    Replace(list, Revert);
  }
  return true;
}

// ---- Navigation.

void TTarvexMatchesEditor::SelectCurrent(int64_t Start, int64_t Stop, bool CaretAtStart) {
  TVQLinearEditor* ed = LinearEditor();
  // The caret goes to the end that lies in the direction of travel, so that repeated steps move
  // on. For 10-15, a forward step leaves it at 15 and the next search takes starts from 15 on; a
  // backward step leaves it at 10 and the next one looks before 10.
  const int64_t caret = CaretAtStart ? Start : Stop, anchor = CaretAtStart ? Stop : Start;
  ed->ClearSelection();
  ed->SetCaretOffset(caret);
  if (Start != Stop) ed->SelectOffsets(false, caret, anchor);
  // A view scrolled sideways for an earlier match would hide the start of this one's line.
  if (TVQEditorText* text = TextEditor()) text->SetScrollX(text->ActiveView, 0);
  ed->CenterCaret(false);
}

void TTarvexMatchesEditor::RevealCaret() {
  TVQEditorText* text = TextEditor();
  if (!text) return;
  text->SetScrollX(text->ActiveView, 0);
  text->CenterCaret(true);
}

const TResultsMatch* TTarvexMatchesEditor::FindAdjacentMatch(bool Backward, bool StopAtEnd) {
  const TResultsFile* file = core_->ResultsFile();
  const TOffsetCorrector& c = core_->Corrector;
  const int64_t caret = c.MapToBefore(c.Count(), 0, LinearEditor()->GetCaretOffset());
  const size_t count = file ? EntryCount(*file) : 0;
  size_t found = count;
  if (count > 0) {
    const size_t from = FirstEntryFrom(*file, caret);
    int64_t s, e;
    if (Backward) {
      // Walks down from the last entry that starts before the caret. The index is tested before it
      // is decremented, so the unsigned counter ends cleanly at 0.
      for (size_t i = from; i-- > 0;) {
        EntryRange(*file, i, s, e);
        if (s < e) {
          found = i;
          break;
        }
      }
    } else {
      for (size_t i = from; i < count; ++i) {
        EntryRange(*file, i, s, e);
        if (s < e) {
          found = i;
          break;
        }
      }
    }
  }
  // The entry count stands for nothing found, which also covers a file without a record.
  if (found == count) {
    if (!StopAtEnd) return nullptr;
    const int64_t end = Backward ? 0 : core_->Data().Size;
    SelectCurrent(end, end, Backward);
    return nullptr;
  }
  int64_t s, e;
  EntryRange(*file, found, s, e);
  SelectCurrent(Current(s, false), Current(e, true), Backward);
  // Collected text has no match object, so null comes back even though a range was selected. A
  // caller can't read null as a failed search.
  return UsesCollected(*file) ? nullptr : RecordMatch(*file, found);
}

const TResultsMatch* TTarvexMatchesEditor::SelectFirstOrLastMatch(bool Last) {
  const TResultsFile* file = core_->ResultsFile();
  if (!file || EntryCount(*file) == 0) return nullptr;
  const size_t i = Last ? EntryCount(*file) - 1 : 0;
  int64_t s, e;
  EntryRange(*file, i, s, e);
  // The caret again faces the direction of travel: at the start of the last entry, at the end of
  // the first. Empty entries are not skipped here, unlike in FindAdjacentMatch.
  SelectCurrent(Current(s, false), Current(e, true), Last);
  return UsesCollected(*file) ? nullptr : RecordMatch(*file, i);
}

void TTarvexMatchesEditor::SelectMatch(const TResultsMatch& Match) {
  const TResultsFile* file = core_->ResultsFile();
  // A match of another record is ignored, because its positions mean nothing in this text.
  if (!file || (file->IsTarget() ? Match.Target != file : Match.Source != file)) return;
  SelectCurrent(Current(MatchStartIn(Match, *file), false), Current(MatchStopIn(Match, *file), true), false);
}

void TTarvexMatchesEditor::SelectRange(int64_t Stop, int64_t Start) {
  if (Start >= Stop) {
    // Both ends are aligned the same way, which makes the range empty, so SelectCurrent moves the
    // caret and selects nothing.
    SelectCurrent(Current(Stop, true), Current(Stop, true), false);
    return;
  }
  SelectCurrent(Current(Start, false), Current(Stop, true), false);
}
