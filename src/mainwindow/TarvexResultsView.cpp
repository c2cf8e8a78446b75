// The results view and its build thread (see TarvexResultsView.h).
#include "mainwindow/TarvexResultsView.h"

#include <QPointer>
#include <algorithm>

#include "mainwindow/TarvexEditorCoreReplacer.h"
#include "model/TarvexFSItems.h"
#include "platform/dirlist.h"
#include "platform/dispatcher.h"
#include "windowbase/QueuedCall.h"

namespace {

// Aligned displays put the match in a fixed column, so ApplyWrap and SetWordWrap keep them
// unwrapped and ApplyTabs gives them tab mode 2.
bool IsAligned(TResultsDisplayOption D) { return D == rdoAlignMatchContext || D == rdoAlignMatchContextNumber; }
// Displays whose lines start with a number column: continuation lines hang under the text.
bool HangsUnderNumbers(TResultsDisplayOption D) { return D == rdoMatchNumber || D == rdoMatchContextNumber; }
// Wider than HangsUnderNumbers by rdoAlignMatchContextNumber: that display needs the tab stop
// after its numbers but no hanging indent, since it does not wrap.
bool IsNumbered(TResultsDisplayOption D) { return HangsUnderNumbers(D) || D == rdoAlignMatchContextNumber; }
bool IsMatchItem(const TTarvexItem& I) {
  return I.Kind == tikMatch || I.Kind == tikFileUnique || I.Kind == tikGlobalUnique;
}

}  // namespace

// Needs First ordered by NewStart and Second by OldStart, both without overlaps, because the index
// into First only moves forward. Example: First {0, 10, 5} puts A's 0 to 10 at 5 in B, and Second
// {8, 20, 100} puts B's 8 to 20 at 100 in C. They share B's 8 to 15, which gives {3, 10, 100}: A's
// 3 to 10 at 100 in C.
TTextMoves ComposeTextMoves(const TTextMoves& First, const TTextMoves& Second) {
  TTextMoves out;
  size_t i = 0;
  for (const TTextMove& b : Second) {
    const auto endOf = [](const TTextMove& M) { return M.NewStart + (M.OldEnd - M.OldStart); };
    while (i < First.size() && endOf(First[i]) <= b.OldStart) ++i;
    // Uses its own index and leaves i where it is, since one stretch of First can reach into
    // several stretches of Second.
    for (size_t k = i; k < First.size() && First[k].NewStart < b.OldEnd; ++k) {
      const TTextMove& a = First[k];
      const int64_t from = std::max(b.OldStart, a.NewStart), to = std::min(b.OldEnd, endOf(a));
      // Stretches that merely touch give an empty part, which is left out.
      if (to > from)
        out.push_back(
            {a.OldStart + (from - a.NewStart), a.OldStart + (to - a.NewStart), b.NewStart + (from - b.OldStart)});
    }
  }
  return out;
}

// ---- Build thread.

TTarvexResultsBuildThread::TTarvexResultsBuildThread(std::unique_ptr<TTarvexData> Data, const TTarvexData* Previous,
                                                     bool ForMessages, TDeliver Deliver, plat::TThreadPriority Priority)
    : data_(std::move(Data)),
      building_(data_.get()),
      previous_(Previous),
      forMessages_(ForMessages),
      deliver_(std::move(Deliver)),
      thread_([this, Priority] {
        // The thread member is declared last in the class, so the lock, the flags and the text
        // pointers are all initialised before this lambda can run. A member that Execute uses must
        // stay declared above it.
        if (Priority != plat::TThreadPriority::Normal) plat::SetCurrentThreadPriority(Priority);
        Execute();
      }) {}

// The lock decides between two outcomes. If the text is not yet delivered, it is told to abort and
// Execute drops it. If it is delivered, it may already be shown or freed, so building_ must not be
// touched. The join comes after the lock is let go, because Execute needs the same lock to finish.
TTarvexResultsBuildThread::~TTarvexResultsBuildThread() {
  {
    plat::TLockHold hold(lock_);
    stop_ = true;
    if (!delivered_) building_->Aborted = true;
  }
  thread_.join();
}

void TTarvexResultsBuildThread::Execute() {
  // Errors inside a build become text; nothing else is reported from here.
  if (forMessages_)
    building_->BuildMessages();
  else
    building_->BuildResults(previous_);
  building_->MakeLineTable(TVQEditorText::kTableGrowth);
  // The lock is held through the call of deliver_, so a stop comes either wholly before the
  // hand-over or wholly after it. The view's Deliver takes pendingLock_ inside this lock, which
  // fixes the lock order: nobody may destroy the thread object while holding pendingLock_.
  plat::TLockHold hold(lock_);
  if (stop_) {
    data_.reset();
    return;
  }
  delivered_ = true;
  deliver_(std::move(data_));
}

// ---- Editor.

int TTarvexResultsEditor::ParaWrapIndent(int Para) {
  // A text without a table of indents is answered at once, without looking up the paragraph.
  if (!Shown || Shown->WrapIndents().empty()) return 0;
  return Shown->GetWrapIndent(ParaEntry(Para).Start);
}

int TTarvexResultsEditor::LineWrapIndent(int Line, TAlternateView View) {
  const int indent = TVQEditorIDE::LineWrapIndent(Line, View);
  // An indent from the base class wins. The text's table is asked only when the base has none, by
  // way of the paragraph that holds the line's first character.
  if (indent != 0 || !Shown || Shown->WrapIndents().empty()) return indent;
  return ParaWrapIndent(ParaOfOffset(LineEntry(View, Line).Start));
}

int TTarvexResultsEditor::BookmarkOnLine(int Line, TAlternateView View) {
  if (!Shown || !Shown->Results || Line < 0 || Line >= LineCounts[View]) return 0;
  const auto& marks = Shown->Results->Bookmarks;
  // Saves the walk over the pieces for each painted line while no bookmark is set.
  if (std::all_of(marks.begin(), marks.end(), [](const TResultsBookmark& B) { return B.Kind == rbkNone; })) return 0;
  const int64_t start = LineEntry(View, Line).Start;
  // The line covers the offsets from start up to but not including stop; the last line ends with
  // the text.
  const int64_t stop = Line + 1 < LineCounts[View] ? static_cast<int64_t>(LineEntry(View, Line + 1).Start) : DataSize();
  int32_t i = Shown->PieceAt(start);
  if (i < 0) return 0;
  // PieceAt may give a piece that began on an earlier line. It is skipped, so a record that wraps
  // over several lines gets its mark only where it starts.
  if (Shown->StartOf(i) < start) ++i;
  int mark = 0;
  for (; i < Shown->Count() && Shown->StartOf(i) < stop; ++i) {
    const void* object = Shown->ItemAt(i).Object;
    if (!object) continue;
    for (size_t b = 0; b < marks.size(); ++b) {
      if (marks[b].Kind != rbkNone && marks[b].Object == object) {
        // Shifted by one because 0 means no mark: bookmark 0 gives 1 and bookmark 9 gives 10. The
        // inner loop stops at the lowest bookmark, while a later piece on the line overwrites an
        // earlier one's mark.
        mark = static_cast<int>(b) + 1;
        break;
      }
    }
  }
  return mark;
}

void TTarvexResultsEditor::PaintMarginColors(int Line) {
  TVQEditorIDE::PaintMarginColors(Line);
  MarginMark = BookmarkOnLine(Line, PaintView);
}

// ---- View.

TTarvexResultsView::TTarvexResultsView(QWidget* Parent)
    : TVQEditorFoldingView(Parent), alive_(std::make_shared<TTarvexResultsView*>(this)) {
  InitEditor();
  QObject::connect(&foldTimer_, &QTimer::timeout, this, [this] { ApplyFoldRangesWhenScanned(); });
  Editor->ReadOnly = true;
  // An empty text without results stands in until the first build, so that data_ can be used
  // without a null check from here on.
  data_ = std::make_unique<TTarvexData>(nullptr, TResultsOptions{}, false, Settings);
  ResultsEditor().Shown = data_.get();
  ResultsEditor().SetData(data_.get());
}

TTarvexResultsView::~TTarvexResultsView() {
  // The build goes first: it may still read data_ or staged_ as its previous text, and its
  // callback uses this view and alive_. The releaser must be joined too, since destroying a
  // joinable std::thread ends the program. Only then is alive_ dropped, which turns swaps still
  // queued into no-ops, and the editor is detached before the text it reads is cleared.
  thread_.reset();
  if (releaser_.joinable()) releaser_.join();
  alive_.reset();
  TTarvexResultsEditor& ed = ResultsEditor();
  ed.SetSyntaxParser(nullptr);
  ed.Shown = nullptr;
  ed.SetData(nullptr);
  data_->Clear(true);
}

void TTarvexResultsView::StartBuild(TTarvexResults* Results, const TResultsOptions& Options, bool ShowBackupFiles,
                                    bool KeepShowing, bool ForMessages) {
  // A text that grew too large is no base for the next one: the new build starts from nothing,
  // with the updating text shown meanwhile.
  if (data_->TooLarge) KeepShowing = false;
  const TBuildKey key{Results, Options, ShowBackupFiles, Settings, ForMessages};
  // A results text on its way for the same results and options (shown or built ahead) is let finish: this build
  // then starts from it and only adds what came since. Starting over from the older text shown threw away what the
  // other build had done, such as a run's last rebuild at the run's end.
  if (KeepShowing && !ForMessages && (building_ || staging_) && thread_ && key == buildKey_) {
    followUp_ = true;
    // When a build ahead was running, the wait for a visible text begins now. When a shown build
    // was already running, its start time stands.
    if (!building_) buildStart_ = std::chrono::steady_clock::now();
    building_ = true;
    return;
  }
  // The running build may be reading the shown or the staged text, so it has to end before
  // ShowText or a later swap releases either of them.
  StopBuild();
  if (!KeepShowing) ShowText(kUpdatingText);
  const bool same = data_->Results == Results && data_->Options == Options &&
                    data_->ShowBackupFiles == ShowBackupFiles && data_->Settings == Settings;
  // A text built ahead holds all the shown one does and more.
  const TTarvexData* previous = !KeepShowing || !same || ForMessages ? nullptr : staged_ ? staged_.get() : data_.get();
  // Set after ShowText, whose Cancel resets it to false.
  building_ = true;
  buildStart_ = std::chrono::steady_clock::now();
  Launch(key, previous);
}

void TTarvexResultsView::StageBuild(TTarvexResults* Results, const TResultsOptions& Options, bool ShowBackupFiles) {
  const TBuildKey key{Results, Options, ShowBackupFiles, Settings, false};
  // Building ahead makes sense only for exactly what is shown. With other results, options or
  // settings the staged text could not serve as the previous text of the next build, so the call
  // does nothing.
  if (building_ || staging_ || data_->TooLarge ||
      !(key == TBuildKey{data_->Results, data_->Options, data_->ShowBackupFiles, data_->Settings, false}))
    return;
  thread_.reset();
  staging_ = true;
  stageStart_ = std::chrono::steady_clock::now();
  Launch(key, staged_ ? staged_.get() : data_.get());
}

void TTarvexResultsView::Launch(const TBuildKey& Key, const TTarvexData* Previous) {
  uint64_t generation = 0;
  {
    plat::TLockHold hold(pendingLock_);
    // Each launch takes a new number and its callback keeps a copy, by which Deliver recognises a
    // text that is no longer wanted.
    generation = ++generation_;
  }
  buildKey_ = Key;
  auto text = std::make_unique<TTarvexData>(Key.Results, Key.Options, Key.ShowBackupFiles, Key.Settings);
  thread_ = std::make_unique<TTarvexResultsBuildThread>(
      std::move(text), Previous, Key.ForMessages,
      [this, generation](std::unique_ptr<TTarvexData> Text) { Deliver(generation, std::move(Text)); },
      backgroundBuilds_ ? plat::TThreadPriority::Background : plat::TThreadPriority::Normal);
}

void TTarvexResultsView::StopBuild() {
  followUp_ = false;
  // Destroying the thread waits for it, so no delivery can come after this and refill pending_
  // once it is cleared below. It must happen outside pendingLock_: the thread may be waiting for
  // that lock in Deliver, and both sides would then wait forever.
  thread_.reset();
  staging_ = false;
  {
    plat::TLockHold hold(pendingLock_);
    pending_.reset();
    ++generation_;
  }
}

void TTarvexResultsView::Deliver(uint64_t Generation, std::unique_ptr<TTarvexData> Text) {
  {
    plat::TLockHold hold(pendingLock_);
    if (Generation != generation_) return;
    pending_ = std::move(Text);
  }
  // Runs on the build thread, so the swap is only queued here. It holds a weak pointer because the
  // view can be destroyed before the queue gets to it; the build thread itself is always joined
  // before alive_ goes.
  std::weak_ptr<TTarvexResultsView*> alive = alive_;
  auto swap = [alive] {
    if (auto view = alive.lock()) (*view)->Swap();
  };
  if (plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher())
    d->Post(std::move(swap));
  else
    wb::PostQueued(this, std::move(swap));
}

void TTarvexResultsView::KeepStaged(std::unique_ptr<TTarvexData> Text) {
  // Each text built ahead keeps its stretches as stretches of the shown text, so that whichever is shown next
  // carries the shown text's blocks with their fold state.
  MovesFromShown(*Text);
  std::unique_ptr<TTarvexData> old = std::move(staged_);
  staged_ = std::move(Text);
  if (old) Release(std::move(old));
}

void TTarvexResultsView::MovesFromShown(TTarvexData& Text) const {
  // A text built from the staged one has stretches of a text that was never shown. If the staged
  // text came from the shown one, the two steps are joined into one; if not, nothing links the new
  // text to the shown one and the stretches are dropped. A text built straight from the shown one
  // passes unchanged.
  if (staged_ && Text.FoldMovesFrom == staged_.get()) {
    if (staged_->FoldMovesFrom == data_.get()) {
      Text.FoldMoves = ComposeTextMoves(staged_->FoldMoves, Text.FoldMoves);
      Text.FoldMovesFrom = data_.get();
    } else {
      Text.FoldMoves.clear();
      Text.FoldMovesFrom = nullptr;
    }
  }
}

void TTarvexResultsView::DropStaged() {
  if (staged_) Release(std::move(staged_));
}

void TTarvexResultsView::Attach(std::unique_ptr<TTarvexData> Text, TSyntaxParserTarvex* WithParser) {
  TTarvexResultsEditor& ed = ResultsEditor();
  // Reads staged_, so it has to run before DropStaged.
  MovesFromShown(*Text);
  // What was built ahead is older than any text shown from here on.
  DropStaged();
  // The blocks of the stretches the new text copied from the shown one stay as they are, fold state included.
  TFoldingCarry carry;
  // Blocks can be carried only while the editor still holds the old text, and only if all of them
  // have been placed: while some still wait in the ranges or in carry_, the editor's set is
  // incomplete.
  if (Text->FoldMovesFrom == data_.get() && !Text->FoldMoves.empty() && FoldingPlaced())
    carry = ed.CarryFoldingBlocks(Text->FoldMoves);
  carry_ = std::move(carry);
  // Parser and data are detached before Shown changes, so the editor does not lay out the old text
  // with the new text's indents. Shown and KnownParas are then set before SetData, which can use
  // them from its first layout on.
  ed.SetSyntaxParser(nullptr);
  ed.SetData(nullptr);
  ed.Shown = Text.get();
  // The build recorded the text's line starts: the editor needs no scan to show any line of it.
  ed.KnownParasFor = Text.get();
  ed.KnownParas = Text->LineStarts();
  ed.SetData(Text.get());
  ed.SetSyntaxParser(WithParser);
  // The editor owns the runs from here on; the text still reads them.
  ed.SetSyntaxData(Text->HandOverRuns());
  // The old text is kept until the editor is wholly on the new one, and data_ changes before the
  // fold ranges are applied because they are read from it.
  std::unique_ptr<TTarvexData> old = std::move(data_);
  data_ = std::move(Text);
  ApplyFoldRangesWhenScanned();
  Release(std::move(old));
}

void TTarvexResultsView::Release(std::unique_ptr<TTarvexData> Old) {
  // The old runs went with the editor's previous data: the old text must not reach them any more. Workers of
  // the editor that still read it stop here; the rest of it (blocks, items, line starts) is the thread's.
  Old->LetGoOfRuns();
  Old->StopReaders();
  // Assigning to a std::thread that is still joinable ends the program, so the earlier release is
  // joined first. This also keeps it to one release thread at a time.
  if (releaser_.joinable()) releaser_.join();
  releaser_ = std::thread([Text = std::move(Old), background = backgroundBuilds_]() mutable {
    if (background) plat::SetCurrentThreadPriority(plat::TThreadPriority::Background);
    // Freed here by hand, so that the work is done at the lowered priority inside the thread's
    // body and not when the lambda itself is destroyed.
    Text.reset();
  });
}

void TTarvexResultsView::ApplyFoldRangesWhenScanned() {
  TTarvexResultsEditor& ed = ResultsEditor();
  if (FoldingPlaced()) {
    foldTimer_.stop();
    return;
  }
  // Ranges past the scanned paragraphs would be merged again with every scanned batch, each time over all the
  // blocks placed so far: a long text gets its blocks in one go once its paragraphs are all known.
  if (!ed.ParaScanComplete) {
    // A running timer is left alone, so repeated calls do not push the next check back.
    if (!foldTimer_.isActive()) foldTimer_.start(kFoldPollMs);
    return;
  }
  foldTimer_.stop();
  ed.ApplyFoldingRanges(data_->FoldRanges, std::move(carry_));
  // Emptying both the carry and the ranges is what makes FoldingPlaced true, which ends the
  // polling and lets the next swap or layout change carry the blocks.
  carry_ = {};
  data_->FoldRanges.clear();
}

void TTarvexResultsView::Relayout(const std::function<void(TTarvexResultsEditor& Editor)>& Change) {
  TTarvexResultsEditor& ed = ResultsEditor();
  // Detaching the text lets its blocks go: they come along.
  if (FoldingPlaced()) carry_ = ed.CarryFoldingBlocks({{0, data_->Size, 0}});
  ed.SetData(nullptr);
  Change(ed);
  ed.SetData(data_.get());
  ApplyFoldRangesWhenScanned();
}

void TTarvexResultsView::ApplyWrap(TResultsDisplayOption Display) {
  TTarvexResultsEditor& ed = ResultsEditor();
  const int indent = HangsUnderNumbers(Display) ? TTarvexData::kWrapIndent : 0;
  int wrap = ed.WordWrap, wrapIndent = ed.WordWrapIndent;
  // The editor's current wrap is adjusted first: an aligned display switches it off, another one
  // only changes the indent. With wrap off, the user's choice in wordWrap_ brings it back, so
  // going from an aligned display to rdoMatchNumber wraps again with kWrapIndent.
  if (ed.WordWrap != 0) {
    if (IsAligned(Display))
      wrap = wrapIndent = 0;
    else
      wrapIndent = indent;
  } else if (wordWrap_ && !IsAligned(Display)) {
    wrap = -1;
    wrapIndent = indent;
  }
  // A relayout detaches and attaches the whole text, so it is spared when nothing changes.
  if (wrap == ed.WordWrap && wrapIndent == ed.WordWrapIndent) return;
  Relayout([&](TTarvexResultsEditor& Editor) { Editor.SetWordWrap(wrap, wrapIndent); });
}

void TTarvexResultsView::ApplyTabs(TResultsDisplayOption Display) {
  TTarvexResultsEditor& ed = ResultsEditor();
  // Tabs in shifted lines count from the hanging indent, so that they keep the columns the alignment used.
  ed.TabMode = IsAligned(Display) ? 2 : 0;
  ed.SetTabStops(IsNumbered(Display) ? std::vector<int>{TTarvexData::kNumberColumn} : std::vector<int>{});
}

void TTarvexResultsView::Swap() {
  std::unique_ptr<TTarvexData> next;
  {
    plat::TLockHold hold(pendingLock_);
    next = std::move(pending_);
  }
  // A cancel or a newer start has taken the text away since this swap was queued.
  if (!next) return;
  thread_.reset();  // it has delivered: this only waits for its last instructions
  if (staging_) {
    staging_ = false;
    lastStageMs_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stageStart_).count();
    KeepStaged(std::move(next));
    if (followUp_) {
      followUp_ = false;
      // The follow-up build now finds the text just staged and starts from it. OnStaged is not
      // called in this case.
      StartBuild(buildKey_.Results, buildKey_.Options, buildKey_.ShowBackupFiles, true, false);
    } else if (OnStaged) {
      OnStaged();
    }
    return;
  }
  TTarvexResultsEditor& ed = ResultsEditor();
  ed.BeginUpdate();
  // Line and caret are read before Attach, which replaces the text they belong to.
  const int top = ed.TopLines[avMain];
  const int64_t caret = ed.GetCaretOffset();
  // A view that follows a growing text keeps following it.
  const bool atEnd = data_->Size > 0 && caret >= data_->Size;
  const TResultsDisplayOption display = next->Options.Display;
  Attach(std::move(next), Parser);
  ApplyWrap(display);
  ApplyTabs(display);
  ed.ScrollToLine(avMain, top);
  ed.SetCaretOffset(atEnd ? data_->Size : std::min(caret, data_->Size));
  ed.CenterCaret(true);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - buildStart_).count();
  lastBuildMs_ = took;
  buildDuration_ = std::max<int64_t>(took, display == rdoNone ? kMinBuildMsWithoutDisplay : kMinBuildMs);
  building_ = false;
  ed.EndUpdate();
  if (followUp_) {
    // The build asked for meanwhile; the view is built once its text is shown.
    followUp_ = false;
    StartBuild(buildKey_.Results, buildKey_.Options, buildKey_.ShowBackupFiles, true, false);
    return;
  }
  if (OnBuilt) OnBuilt();
}

void TTarvexResultsView::ClearText(const std::u16string& Text) {
  auto text = std::make_unique<TTarvexData>(nullptr, TResultsOptions{}, false, Settings);
  if (!Text.empty()) text->AppendText(Text, kCatPlain);
  Attach(std::move(text), nullptr);
  ResultsEditor().SetCaretOffset(0);
}

void TTarvexResultsView::Cancel() {
  StopBuild();
  DropStaged();
  // The results may go after this: a file held with their positions is saved and let go first.
  if (Replacer) Replacer->ReleaseResults();
  ClearText({});
  building_ = false;
  if (OnBuilt) OnBuilt();
}

void TTarvexResultsView::ShowText(const std::u16string& Text) {
  TTarvexResultsEditor& ed = ResultsEditor();
  ed.BeginUpdate();
  // Cancel already calls OnBuilt, at a moment when the view is empty and Text is not yet attached.
  Cancel();
  ClearText(Text);
  ed.EndUpdate();
}

void TTarvexResultsView::ShowBuiltNow(TTarvexResults* Results, const TResultsOptions& Options,
                                      const std::function<void(TTarvexData& Text)>& Build) {
  TTarvexResultsEditor& ed = ResultsEditor();
  ed.BeginUpdate();
  Cancel();
  auto text = std::make_unique<TTarvexData>(Results, Options, false, Settings);
  Build(*text);
  Attach(std::move(text), Parser);
  ApplyWrap(Options.Display);
  ApplyTabs(Options.Display);
  ed.SetCaretOffset(0);
  ed.EndUpdate();
  if (OnBuilt) OnBuilt();
}

void TTarvexResultsView::ShowUniqueFileMatch(TTarvexResults* Results, const TResultsOptions& Options,
                                             const TResultsUniqueFileMatch& Entry) {
  ShowBuiltNow(Results, Options, [&](TTarvexData& Text) { Text.BuildUniqueFileMatch(&Entry); });
}

void TTarvexResultsView::ShowUniqueGlobalMatch(TTarvexResults* Results, const TResultsOptions& Options,
                                               const TResultsUniqueGlobalMatch& Match) {
  ShowBuiltNow(Results, Options, [&](TTarvexData& Text) { Text.BuildUniqueGlobalMatch(&Match); });
}

void TTarvexResultsView::SetWordWrap(bool On) {
  if (On == wordWrap_) return;
  wordWrap_ = On;
  const TResultsDisplayOption display = data_->Options.Display;
  Relayout([&](TTarvexResultsEditor& Editor) {
    // For an aligned display only wordWrap_ is recorded; ApplyWrap acts on it when a display that
    // can wrap is shown.
    if (!On)
      Editor.SetWordWrap(0, 0);
    else if (!IsAligned(display))
      Editor.SetWordWrap(-1, HangsUnderNumbers(display) ? TTarvexData::kWrapIndent : 0);
  });
}

// ---- Replacing.

bool ResultsFileChangedSinceRun(const TResultsFile& File) {
  const auto* item = dynamic_cast<const TFSFile*>(File.FSItem());
  if (!item) return true;
  plat::TDirEntry now;
  // A folder now standing under the file's name counts as changed too. Size and date must both
  // match exactly.
  if (!plat::GetEntryKind(File.FileName, now) || now.Kind != plat::TDirEntryKind::File) return true;
  return now.Size != item->FileSize() || now.LastWrite != item->FileDate();
}

std::vector<std::pair<TResultsFileSource*, std::vector<TResultsMatch*>>> TTarvexResultsView::SelectedMatches() {
  std::vector<std::pair<TResultsFileSource*, std::vector<TResultsMatch*>>> out;
  TTarvexResultsEditor& ed = ResultsEditor();
  int64_t from = ed.GetCaretOffset(), to = from;
  if (ed.HasSelection()) {
    from = std::min(ed.GetSelectionStartOffset(), ed.GetSelectionEndOffset());
    to = std::max(ed.GetSelectionStartOffset(), ed.GetSelectionEndOffset());
  }
  int32_t i = data_->PieceAt(from);
  // Without a selection from equals to, and the second test keeps the piece at the caret. With the
  // caret at 40, a piece starting at 40 fails 40 < 40 but passes 40 <= 40, and one starting at 50
  // ends the walk.
  for (; i >= 0 && i < data_->Count() && (data_->StartOf(i) < to || data_->StartOf(i) <= from); ++i) {
    const TTarvexItem item = data_->ItemAt(i);
    if (item.Kind != tikMatch) continue;
    auto* m = const_cast<TResultsMatch*>(static_cast<const TResultsMatch*>(item.Object));
    if (!m->Source) continue;
    if (out.empty() || out.back().first != m->Source) out.push_back({m->Source, {}});
    auto& list = out.back().second;
    // A match shown in several pieces is taken once.
    if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
  }
  // ReplaceMatches expects file order, which the order of the display need not follow.
  for (auto& [file, matches] : out)
    std::sort(matches.begin(), matches.end(),
              [](const TResultsMatch* A, const TResultsMatch* B) { return A->FileStart < B->FileStart; });
  return out;
}

void TTarvexResultsView::UseEditorCore(TTarvexEditorCore* PanelCore) {
  if (!ownReplacer_) ownReplacer_ = std::make_unique<TTarvexEditorCoreReplacer>();
  Replacer = ownReplacer_.get();
  if (PanelCore) {
    PanelCore->LinkedCore = &ownReplacer_->Core;
    ownReplacer_->Core.OnUndoAction = PanelCore->OnUndoAction;
    ownReplacer_->Core.OnError = PanelCore->OnError;
  }
}

std::vector<TResultsFile*> TTarvexResultsView::FilesInSelection(bool WithMatches, TFileSide Side) {
  std::vector<TResultsFile*> out;
  if (!data_) return out;
  TTarvexResultsEditor& ed = ResultsEditor();
  int64_t from = ed.GetCaretOffset(), to = from;
  if (ed.HasSelection()) {
    from = std::min(ed.GetSelectionStartOffset(), ed.GetSelectionEndOffset());
    to = std::max(ed.GetSelectionStartOffset(), ed.GetSelectionEndOffset());
  }
  // The run at the caret, or just before it.
  int32_t i = data_->PieceAt(from > 0 && !ed.HasSelection() ? from - 1 : from);
  for (; i >= 0 && i < data_->Count() && (data_->StartOf(i) < to || data_->StartOf(i) <= from); ++i) {
    auto* file = const_cast<TResultsFile*>(data_->ResultsFileOfItem(i, false));
    if (!file) continue;
    if (Side == TFileSide::Source && file->IsTarget())
      file = static_cast<TResultsFileTarget*>(file)->SourceFile;
    else if (Side == TFileSide::Target && !file->IsTarget())
      file = static_cast<TResultsFileSource*>(file)->TargetFile;
    // Tested after the turn to Side, so it is the file returned that must hold the matches, not
    // the one shown.
    if (!file || (WithMatches && !file->HasMatches())) continue;
    if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
  }
  return out;
}

TTarvexResultsView::TFileMatches TTarvexResultsView::SelectedFiles() {
  TFileMatches out;
  for (TResultsFile* file : FilesInSelection(true, TFileSide::Source)) {
    // The cast holds because FilesInSelection has turned every target into its source.
    auto* source = static_cast<TResultsFileSource*>(file);
    std::vector<TResultsMatch*> all;
    for (const auto& m : source->Matches) all.push_back(m.get());
    out.push_back({source, std::move(all)});
  }
  return out;
}

bool TTarvexResultsView::CanReplaceAll() const {
  const TTarvexResults* r = data_ ? data_->Results : nullptr;
  return Replacer && r && (r->ActionType == atReplace || r->ActionType == atDelete) && r->MatchCount > 0;
}

std::vector<std::u16string> TTarvexResultsView::ReplaceInFiles(const TFileMatches& Files, bool Revert) {
  std::vector<std::u16string> refused;
  TTarvexResults* results = data_->Results;
  if (!Replacer || !results || Files.empty()) return refused;
  const bool batch = Files.size() > 1;
  if (batch) Replacer->BeginBatch();
  for (size_t i = Files.size(); i-- > 0;) {
    TResultsFileSource* file = Files[i].first;
    const std::vector<TResultsMatch*>& matches = Files[i].second;
    // The file as the run left it: its target when the run wrote one.
    const TResultsFile& edited = file->TargetFile ? static_cast<const TResultsFile&>(*file->TargetFile) : *file;
    // A file the view's own core already holds is not compared with the disk; the replacer goes on
    // with the copy it has open.
    const bool held = OwnReplacer() && OwnReplacer()->Core.ResultsFile() == &edited;
    if (!held && ResultsFileChangedSinceRun(edited)) {
      refused.push_back(edited.FileName);
      continue;
    }
    Replacer->ReplaceMatches(*results, *file, matches, Revert);
    // Recolours the matches in the shown text, so no rebuild is needed; the views are repainted
    // once after the last file.
    data_->RefreshMatchStates(matches);
  }
  if (batch) Replacer->EndBatch();
  ResultsEditor().InvalidateViews();
  return refused;
}

std::vector<std::u16string> TTarvexResultsView::ReplaceSelected(bool Revert) {
  return ReplaceInFiles(SelectedMatches(), Revert);
}

std::vector<std::u16string> TTarvexResultsView::ReplaceAll(bool Revert) {
  TFileMatches files;
  if (!CanReplaceAll()) return {};
  for (TResultsFileSource* source : data_->Results->SourceFiles) {
    // Files without matches stay out of the list, so they neither reach the replacer nor turn a
    // single file into a batch.
    if (!source->HasMatches()) continue;
    std::vector<TResultsMatch*> all;
    for (const auto& m : source->Matches) all.push_back(m.get());
    files.push_back({source, std::move(all)});
  }
  return ReplaceInFiles(files, Revert);
}

std::vector<std::u16string> TTarvexResultsView::ReplaceInSelectedFiles(bool Revert) {
  return ReplaceInFiles(SelectedFiles(), Revert);
}

// ---- Navigation.

void TTarvexResultsView::SelectItem(int32_t Index, bool Select) {
  TTarvexResultsEditor& ed = ResultsEditor();
  const int64_t start = data_->StartOf(Index);
  if (Select && ed.HasSelection()) {
    ed.SelectOffsets(false, data_->StopOf(Index), start);
  } else {
    ed.ClearSelection();
    ed.SetCaretOffset(start);
  }
  ed.EnsureCaretVisible(avMain);
}

void TTarvexResultsView::NextFile(bool Backward) {
  TTarvexResultsEditor& ed = ResultsEditor();
  const int32_t at = data_->PieceAt(ed.GetCaretOffset());
  if (at >= 0) {
    const TResultsFile* file = data_->ResultsFileOfItem(at, true);
    const int32_t step = Backward ? -1 : 1;
    for (int32_t i = at + step; i >= 0 && i < data_->Count(); i += step) {
      const TResultsFile* other = data_->ResultsFileOfItem(i, true);
      // Pieces that belong to no file are passed over. If the caret itself is on such a piece, the
      // first piece with a file is the goal.
      if (other && other != file) {
        SelectItem(i, false);
        return;
      }
    }
  }
  ed.ClearSelection();
  ed.SetCaretOffset(Backward ? 0 : data_->Size);
  ed.EnsureCaretVisible(avMain);
}

const TResultsMatch* TTarvexResultsView::NextMatch(bool Backward) {
  TTarvexResultsEditor& ed = ResultsEditor();
  const int32_t at = data_->PieceAt(ed.GetCaretOffset());
  if (at >= 0) {
    const TTarvexItem from = IsMatchItem(data_->ItemAt(at)) ? data_->ItemAt(at) : TTarvexItem{};
    const int32_t step = Backward ? -1 : 1;
    for (int32_t i = at + step; i >= 0 && i < data_->Count(); i += step) {
      const TTarvexItem item = data_->ItemAt(i);
      // Further pieces of the match at the caret are skipped, so one step always leaves that
      // match.
      if (!IsMatchItem(item) || item == from) continue;
      SelectItem(i, true);
      // Null does not mean that the caret stayed: it has moved to the unique match, which has no
      // single match record to return.
      return item.Kind == tikMatch ? static_cast<const TResultsMatch*>(item.Object) : nullptr;
    }
  }
  ed.ClearSelection();
  ed.SetCaretOffset(Backward ? 0 : data_->Size);
  ed.EnsureCaretVisible(avMain);
  return nullptr;
}
