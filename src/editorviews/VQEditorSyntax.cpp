// The syntax-coloured text editor: the parser and the data, parsing what the views show, the parse reports of a
// background parse, keeping the data in step with the edits, clicks, hints and spell checking.
#include "editorviews/VQEditorSyntax.h"

#include <algorithm>
#include <climits>

#include "editor/VQEditorWindow.h"
#include "editorviews/SyntaxViewColors.h"

// Colours the editor's text by running a syntax parser over the ranges the views need and keeping
// the resulting colour runs in data_, per view or shared. ParseView is the centre: it hands a
// range to a background parse or, if none is wanted, parses at once and repaints what changed.
// Background reports come back through poster_ to ParsedRepaint. Flags in state_ tell whether a
// parse is awaited and whether the bracket highlight is stale. Parsing can fail and drop both
// parser and data, so callers look at ColoringActive or fetch the data again afterwards.
TVQEditorSyntax::TVQEditorSyntax(TVQEditorBaseView* MainView) : TVQEditTrackingView(MainView) {
  for (size_t i = 0; i < 3; ++i) {
    BracketTextColors[i] = SyntaxQColor(kBracketTextColors[i]);
    BracketColors[i] = SyntaxQColor(kBracketColors[i]);
  }
  // Reports are moved to the window thread because ParsedRepaint touches the views.
  poster_ = std::make_unique<TSyntaxRepaintPoster>([this](int64_t From, int64_t To) { ParsedRepaint(From, To); },
                                                   PostToWindowThread);
}

TVQEditorSyntax::~TVQEditorSyntax() {
  // No report reaches this editor from here on, and the parser forgets the data before it is freed.
  if (ParserHoldsViewData(parser_, data_)) parser_->StopBackgroundParse();
  // The poster's callback captures this, so it must go before the members it works on.
  poster_.reset();
  FreeData();
  parser_ = nullptr;
}

// ---- Parser and data ----

TSyntaxData* TVQEditorSyntax::SyntaxData(TAlternateView View) const {
  return SyntaxDataOfView(data_, altShared_, View);
}

bool TVQEditorSyntax::ColoringActive(TAlternateView View) const {
  const TSyntaxData* d = SyntaxData(View);
  if (!parser_ || !d || state_->Waiting.load() || DataSize() == 0) return false;
  // A background parse may be changing the runs, so even counting them needs the lock.
  TSyntaxDataLock lock(*d);
  return d->RunCount() > 0;
}

void TVQEditorSyntax::FreeData() { FreeViewData(parser_, data_, altShared_); }

void TVQEditorSyntax::ClearBrackets(int View) {
  for (int v = 0; v < kViewCount; ++v)
    if (View < 0 || View == v) brackets_[static_cast<size_t>(v)] = TBracketHighlight();
}

void TVQEditorSyntax::SetSyntaxParser(TSyntaxParser* Parser) {
  if (Parser == parser_) return;
  TSyntaxParser* old = parser_;
  // The old parser's thread may be colouring this editor's data: it stops and lets go of it first.
  DetachParserFromViewData(old, data_);
  // The alternate view keeps data of its own only if it had some and the new parser needs data per
  // view. Without a new parser both are freed. parser_ changes only after this, since TakeOverData
  // also gets the old parser.
  if (data_[avMain]) {
    if (data_[avAlternate]) {
      if (Parser && Parser->NeedsDataPerView(BracketOption()))
        data_[avAlternate] = Parser->TakeOverData(data_[avAlternate], old, true);
      else
        data_[avAlternate].reset();
    }
    altShared_ = false;
    if (Parser)
      data_[avMain] = Parser->TakeOverData(data_[avMain], old, true);
    else
      data_[avMain].reset();
  }
  ClearBrackets(-1);
  parser_ = Parser;
  RestyleShapedLines();  // shaped lines drop the old colouring's styles
  // No report will come from the detached parser, and a flag left set would keep ColoringActive
  // false.
  state_->Waiting = false;
  state_->RepaintWhenParsed = false;
  if (DataSize() > 0 && parser_) RefreshSyntax(false, -1);
  if (ViewShown(avMain)) {
    InvalidateViews();
    if (parser_ && DataSize() > 0) CaretMoved();
  }
}

void TVQEditorSyntax::RefreshSyntax(bool Reset, int32_t Scope) {
  if (!parser_ && !data_[avMain]) return;
  if (Reset && parser_) {
    // A reset clears what a running parse would commit into.
    if (ParserHoldsViewData(parser_, data_)) parser_->StopBackgroundParse();
    state_->Waiting = false;
  }
  if (Reset || !data_[avMain]) {
    ClearBrackets(avMain);
    state_->BracketsDirty = true;
  }
  if (!data_[avMain]) {
    // parser_ is not null here, as the first line returns when both the parser and the main data
    // are missing.
    data_[avMain] = parser_->CreateData();
  } else if (Reset) {
    data_[avMain]->Clear(Scope);
  }
  if (Reset || !SyntaxData(avAlternate) || !HasAlternate()) {
    ClearBrackets(avAlternate);
    state_->BracketsDirty = true;
  }
  // This comes last because the main view's data must exist before the alternate view's is
  // arranged around it.
  ArrangeAlternateData(parser_, data_, altShared_, HasAlternate(), BracketOption(), Reset, Scope);
}

void TVQEditorSyntax::SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> NewData) {
  if (NewData && NewData.get() == data_[avMain].get()) return;
  FreeData();
  // Takes ownership of the ready-made data. Null leaves the editor without data, and an existing
  // alternate view shares the main view's.
  data_[avMain] = std::move(NewData);
  altShared_ = HasAlternate();
  ClearBrackets(-1);
  state_->BracketsDirty = true;
}

TSyntaxData* TVQEditorSyntax::ParseAll() {
  if (!parser_) return SyntaxData(ActiveView);
  if (!SyntaxData(ActiveView)) RefreshSyntax(false, -1);
  ParseView(false, ActiveView, 0, DataSize());
  // The data is looked up again because a failed parse frees it; the result may then be null.
  return SyntaxData(ActiveView);
}

void TVQEditorSyntax::DropColoring() {
  FreeData();
  // Only the pointer is cleared; the parser object itself is not deleted here.
  parser_ = nullptr;
  state_->Waiting = false;
  state_->RepaintWhenParsed = false;
  ClearBrackets(-1);
  RestyleShapedLines();
  InvalidateViews();
}

// ---- Parsing ----

TSyntaxParsedEvent TVQEditorSyntax::ParsedHandler() {
  // Every report also asks for the bracket highlight to be found again.
  return SyntaxParseReportHandler(state_, poster_->Handler(),
                                  std::shared_ptr<std::atomic<bool>>(state_, &state_->BracketsDirty));
}

void TVQEditorSyntax::ParsedRepaint(int64_t From, int64_t To) {
  ++ParsedRepaints;
  // This pair of bounds stands for the whole text, which also settles a pending RepaintWhenParsed.
  if (From <= 0 && To == INT64_MAX) {
    state_->RepaintWhenParsed = false;
    InvalidateViews();
    return;
  }
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) InvalidateRange(static_cast<TAlternateView>(v), From, To);
}

void TVQEditorSyntax::InvalidateRange(TAlternateView View, int64_t From, int64_t To) {
  if (!ViewShown(View) || LineHeight == 0 || DataSize() == 0) return;
  // Lines the layout has not reached yet are painted when it reaches them.
  const int64_t covered = CoveredTo();
  From = std::max<int64_t>(0, From);
  To = std::min(To, covered);
  // The range is half open, but RepaintOffsetRange takes the last offset itself: 10 to 20 is
  // passed as 10 and 19. An empty range inside the laid-out text still repaints its own position.
  if (From >= To) {
    if (From == To && From < covered) RepaintOffsetRange(View, From, From);
    return;
  }
  RepaintOffsetRange(View, From, To - 1);
}

void TVQEditorSyntax::ParseView(bool Quick, TAlternateView View, int64_t From, int64_t To) {
  TSyntaxData* d = SyntaxData(View);
  if (!parser_ || !d || !Data) return;
  const int64_t length = DataSize();
  const bool brackets = BracketOption();
  // From is clamped first so that To can never fall before it: with length 100, a request from 120
  // to 90 becomes 100 to 100.
  From = std::clamp<int64_t>(From, 0, length);
  To = std::clamp<int64_t>(To, From, length);
  parser_->SetData(d, Data);
  const TBackgroundColoring background = ColorInBackground(
      *parser_, *d, *state_, [this] { return ParsedHandler(); }, brackets, Quick, From, To, length);
  if (background == TBackgroundColoring::RepaintAll) InvalidateViews();
  // The view being painted already picks up its state from this call, so invalidating it again
  // would only cause another paint.
  if (background == TBackgroundColoring::Pending && (!inPaintBegin_ || View != PaintView))
    InvalidateRange(View, From, To);
  if (background != TBackgroundColoring::NotWanted) return;
  if (d->IsParsed(From, To)) return;
  int64_t changedFrom = -1, changedTo = -1;
  try {
    ++SyncParses;
    d->BeginParse(0, length, nullptr);
    if (From < To)
      parser_->Parse(From, To, 0, length, brackets, Quick);
    else
      From = To;
    d->EndParse(changedFrom, changedTo, From, To);
  } catch (...) {
    // A parser that fails (or runs past its time budget) colours nothing more in this editor; painting goes on
    // in plain text.
    DropColoring();
    // d points to freed data and parser_ is null from here on, so nothing below may run.
    return;
  }
  state_->BracketsDirty = true;
  if (changedFrom >= changedTo) return;
  // The view being painted shows the new colours anyway; the other one repaints when it shows the same data.
  for (int v = 0; v < kViewCount; ++v) {
    const auto view = static_cast<TAlternateView>(v);
    if (!Views[v] || SyntaxData(view) != d || (inPaintBegin_ && view == PaintView)) continue;
    InvalidateRange(view, changedFrom, changedTo);
  }
}

bool TVQEditorSyntax::ParseVisible(TAlternateView View) {
  if (!parser_ || !SyntaxData(View) || !Views[View]) return ColoringActive(View);
  int64_t from = 0, to = DataSize();
  if (LineCounts[View] >= 2) {
    // The last line entry only marks where the text ends. With 11 entries the last real line is 9,
    // and its end is the start of entry 10.
    const int top = std::min(TopLines[View], LineCounts[View] - 2);
    const int last = StepLines(top, VisibleLines[View], -1, View);
    LockLinesTo(last + 1, View);
    from = LineEntry(View, top).Start;
    to = LineEntry(View, std::min(last + 1, LineCounts[View] - 1)).Start;
    Unlock();
    if (last + 1 >= LineCounts[View] - 1) to = DataSize();
  }
  ParseView(true, View, from, to);
  // Asked afresh, since the parse may have been left pending or may have dropped the colouring.
  return ColoringActive(View);
}

// ---- Edit tracking ----

void TVQEditorSyntax::TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) {
  state_->BracketsDirty = true;
  const int64_t size = DataSize();
  // The buffer already holds the new text, so an insertion as long as the whole buffer means it
  // was empty before. Such edits start the colouring over instead of shifting it.
  const bool whole =
      (Kind == 0 && NewLength == size) || (Kind == 1 && size == 0) || (Kind == 2 && (size == 0 || size == NewLength));
  if (whole) {
    if (parser_)
      RefreshSyntax(true, -1);
    else
      ClearBrackets(-1);
    return;
  }
  // Moves a highlight behind the edit and drops one the edit touches. For 10 to 11, inserting 3
  // bytes at 10 gives 13 to 14, deleting 2 at 8 gives 8 to 9, and deleting 4 at 8 removes it.
  // Edits at or after End change nothing.
  auto follow = [&](int64_t& Start, int64_t& End) {
    if (Start < 0) return;
    if (Pos > Start) {
      if (Pos < End) Start = End = -1;
      return;
    }
    int64_t shift = NewLength - OldLength;
    if (Kind != 0 && Pos + OldLength > Start) {
      Start = End = -1;
      return;
    }
    if (Kind == 0) shift = NewLength;
    Start += shift;
    End += shift;
  };
  for (TBracketHighlight& b : brackets_) {
    follow(b.BracketStart, b.BracketEnd);
    follow(b.MatchStart, b.MatchEnd);
  }
  // The brackets are followed before this return, because they belong to the editor and not to the
  // parser's data.
  if (parser_ && parser_->SkipsEditTracking()) return;
  TrackViewDataEdit(data_, Kind, Pos, OldLength, NewLength, size);
}

// ---- Layout and reset ----

void TVQEditorSyntax::CaretMoved() {
  if (BracketOption()) {
    // When the search cannot run now, the dirty flag lets DoEndUpdate catch up later.
    if (UpdateLock() == 0 && NotChanging() && !WaitingForParse() && !inBracketUpdate_)
      UpdateBrackets(false);
    else
      state_->BracketsDirty = true;
  }
  TVQEditorText::CaretMoved();
}

void TVQEditorSyntax::DoEndUpdate(bool Scroll) {
  TVQEditorText::DoEndUpdate(Scroll);
  if (HasWindow() && BracketOption() && BracketsDirty() && !WaitingForParse() && UpdateLock() == 0 && NotChanging())
    UpdateBrackets(false);
}

void TVQEditorSyntax::RebuildLayout(int Arg) {
  // The old runs are cleared before the base class lays out again, so no line is shaped with
  // colours of the former state.
  if (parser_) RefreshSyntax(true, -1);
  ClearBrackets(-1);
  TVQEditorText::RebuildLayout(Arg);
}

void TVQEditorSyntax::EndReset() {
  if (parser_) RefreshSyntax(true, -1);
  ClearBrackets(-1);
  TVQEditorText::EndReset();
}

void TVQEditorSyntax::BeginReset() {
  // The parse must stop before the reset starts; as its report will not come, Waiting is cleared
  // by hand.
  if (parser_) parser_->StopBackgroundParse();
  state_->Waiting = false;
  TVQEditorText::BeginReset();
}

void TVQEditorSyntax::UpdateViewSizes() {
  if (parser_) RefreshSyntax(false, -1);
  TVQEditorText::UpdateViewSizes();
}

void TVQEditorSyntax::RebuildDisplayLines(bool Background, bool Main, bool Alternate) {
  // The flag is set for the length of the rebuild and cleared afterwards only if it was clear
  // before, so an earlier request survives.
  const bool was = state_->RepaintWhenParsed.exchange(true);
  TVQEditorText::RebuildDisplayLines(Background, Main, Alternate);
  if (!was) state_->RepaintWhenParsed = false;
}

void TVQEditorSyntax::SetAlternateView(TVQEditorBaseView* View, bool SharedWish) {
  TVQEditorText::SetAlternateView(View, SharedWish);
  if (parser_ || data_[avMain]) RefreshSyntax(false, -1);
}

// ---- Clicks, hints, links ----

bool TVQEditorSyntax::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && (Shift & ssDouble) != 0 && ColoringActive(ActiveView)) {
    const TAlternateView v = ActiveView;
    // The click may land on text not coloured yet, so the visible part is parsed before the parser
    // is asked for an action. If it takes the click, the base class does not see it.
    if (ParseVisible(v)) {
      TCaretPosPtr p = PosFromPoint(X, Y, false, true, v);
      if (p) {
        parser_->SetData(SyntaxData(v), Data);
        if (parser_->DoAction(this, OffsetOf(*p))) return true;
      }
    }
  }
  return TVQEditorText::MouseDown(Button, Shift, X, Y);
}

int32_t TVQEditorSyntax::ColorAt(TAlternateView View, int64_t Pos, int64_t* NextStart) const {
  const TSyntaxData* d = SyntaxData(View);
  // Takes no lock itself, so callers hold one where a parse may be running. On this return
  // NextStart is left untouched.
  if (!d || d->RunCount() == 0) return -1;
  int64_t start = 0;
  const int32_t color = d->GetRunAt(start, Pos);
  if (NextStart) {
    int32_t next = 0;
    *NextStart = d->NextRunStart(next, Pos);
  }
  return color;
}

int TVQEditorSyntax::GetCursorAt(int X, int Y, TAlternateView View) {
  if (!parser_ || !SyntaxData(View) || !ViewShown(View) || LineHeight == 0) return 0;
  if (!ParseVisible(View)) return 0;
  TCaretPosPtr p = PosFromPoint(X, Y, false, true, View);
  if (!p) return 0;
  const int64_t pos = OffsetOf(*p);
  TSyntaxData* d = SyntaxData(View);
  int32_t color;
  {
    // The lock covers only the lookup and is released before DoHint is called.
    TSyntaxDataLock lock(*d);
    color = ColorAt(View, pos, nullptr);
  }
  if (color < 0 || color >= parser_->GetColorCount()) return 0;
  parser_->SetData(d, Data);
  parser_->DoHint(this, pos);
  // DoHint is given this editor and could lead to the parser being dropped, hence the second
  // check.
  return parser_ ? parser_->GetColor(color)->Cursor : 0;
}

bool TVQEditorSyntax::FollowLinkAtCaret() {
  const TAlternateView v = ActiveView;
  if (!ColoringActive(v) || !ParseVisible(v)) return false;
  parser_->SetData(SyntaxData(v), Data);
  return parser_->DoAction(this, Carets[v]->Offset);
}

// ---- Spell checking ----

void TVQEditorSyntax::ParseAhead(int64_t Pos) {
  const TAlternateView v = ActiveView;
  int64_t to = DataSize();
  if (LineCounts[v] >= 2) {
    const int line = LineOfOffset(v, Pos);
    // At least one line per screen is assumed, so a view without visible lines still parses ahead.
    const int last = StepLines(line, kSpellScreens * std::max(1, VisibleLines[v]), -1, v);
    LockLinesTo(last + 1, v);
    if (last + 1 < LineCounts[v] - 1) to = LineEntry(v, last + 1).Start;
    Unlock();
  }
  // The range reaches at least one byte past Pos, unless the text ends there.
  ParseView(false, v, Pos, std::max(to, std::min(DataSize(), Pos + 1)));
}

void TVQEditorSyntax::NextWordForSpelling(int64_t& Start, int64_t& End, bool& Skipped) {
  const TAlternateView v = ActiveView;
  while (true) {
    TVQEditorText::NextWordForSpelling(Start, End, Skipped);
    if (Start < 0 || !ColoringActive(v)) return;
    TSyntaxData* d = SyntaxData(v);
    if (!d->IsParsed(Start, End)) ParseAhead(Start);
    // ParseAhead can drop the colouring or leave it pending; the word then stands as found, and d
    // must be fetched again.
    if (!ColoringActive(v)) return;
    d = SyntaxData(v);
    int64_t next = -1;
    int32_t color;
    {
      TSyntaxDataLock lock(*d);
      color = ColorAt(v, Start, &next);
    }
    const TSyntaxColor* style = color >= 0 && color < parser_->GetColorCount() ? parser_->GetColor(color) : nullptr;
    if (!style || style->SpellCheck) return;
    // A word in text that is not checked: go on behind its run.
    Skipped = true;
    if (next < 0) {
      Start = -1;
      return;
    }
    // Going on from the later of the two ensures progress: for a word from 10 to 16 whose run ends
    // at 12, the search resumes at 16.
    Start = std::max(next, End);
  }
}
