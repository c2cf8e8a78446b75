// The base parser, the static parser, the threaded parser with its worker thread, and the repaint poster.
#include "editorfeatures/SyntaxParser.h"

#include <algorithm>

#include "editorfeatures/SyntaxOverlay.h"
#include "platform/dispatcher.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditData.h"

// ---- TSyntaxParser

TSyntaxParser::~TSyntaxParser() {
  // One at a time off the list: a user that hears may free or remove another user.
  while (!users_.empty()) {
    TSyntaxParserUser* u = users_.back();
    users_.pop_back();
    u->SyntaxParserFreed(this);
  }
}

void TSyntaxParser::AddUser(TSyntaxParserUser* User) {
  // A null or repeated user is ignored, so each user hears of the parser's end at most once.
  if (User != nullptr && std::find(users_.begin(), users_.end(), User) == users_.end()) users_.push_back(User);
}

void TSyntaxParser::RemoveUser(TSyntaxParserUser* User) { std::erase(users_, User); }

void TSyntaxParser::SetData(TSyntaxData* AData, TVQEditorData* AText) {
  Data = AData;
  Text = AText;
  // Called last, so the handler finds both fields already set.
  if (OnPrepare) OnPrepare(AData, AText);
}

bool TSyntaxParser::NeedsDataPerView(bool Brackets) const {
  return Brackets && HasBrackets ? DataPerViewBrackets : DataPerView;
}

void TSyntaxParser::ResetColors() {
  const TSyntaxColors defaults;
  SetColors(defaults);
}

// Gets this parser's data out of a wrapper: the old parser hosted this one, or was an overlay with
// it as a layer, directly or hosted. Once something is taken, the wrapper is freed together with
// whatever else it held.
std::unique_ptr<TSyntaxData> TSyntaxParser::TakeOverData(std::unique_ptr<TSyntaxData>& OldData,
                                                         TSyntaxParser* OldParser, bool FreeOld) {
  std::unique_ptr<TSyntaxData> result;
  if (OldData && OldParser) {
    if (OldParser->HostedParser() == this) {
      if (auto* plug = dynamic_cast<TSyntaxDataPlugIn*>(OldData.get())) result = std::move(plug->Inner);
    } else if (TSyntaxParserOverlay* overlay = OldParser->AsOverlay()) {
      if (auto* data = dynamic_cast<TSyntaxDataOverlay*>(OldData.get())) {
        for (int32_t i = 0; i < overlay->LayerCount && !result; ++i) {
          TSyntaxParser* layer = overlay->Layers[i];
          if (layer == this) {
            result = std::move(data->Datas[i]);
          } else if (layer->HostedParser() == this) {
            if (auto* plug = dynamic_cast<TSyntaxDataPlugIn*>(data->Datas[i].get())) result = std::move(plug->Inner);
          }
        }
      }
    }
  }
  if (FreeOld || result) OldData.reset();
  return result;
}

std::vector<TSyntaxColor> TSyntaxParser::CreateExportColors() const {
  std::vector<TSyntaxColor> list;
  const int32_t count = GetColorCount();
  if (count <= 0) return list;
  const TSyntaxColor& plain = *GetColor(0);
  // Entry 0 takes over only the plain style. The colours of the other entries are measured against
  // the plain ones.
  TSyntaxColor first;
  first.Style = plain.Style;
  list.push_back(first);
  for (int32_t i = 1; i < count; ++i) {
    const TSyntaxColor& c = *GetColor(i);
    TSyntaxColor e;
    // A colour equal to the plain one becomes clDefault, so an export needs to write only real
    // differences; others are resolved to RGB.
    e.FGColor = c.FGColor == clDefault || c.FGColor == plain.FGColor ? clDefault : ColorToRGB(c.FGColor);
    e.BGColor = c.BGColor == clDefault || c.BGColor == plain.BGColor ? clDefault : ColorToRGB(c.BGColor);
    e.Style = c.Style;
    list.push_back(e);
  }
  return list;
}

bool TSyntaxParserStatic::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool /*Brackets*/,
                                bool /*Quick*/) {
  // Reports the whole range as done without adding a run, so the caller does not come back for
  // more of it.
  From = RangeFrom;
  To = RangeTo;
  return true;
}

// ---- TThreadSyntaxParser

TThreadSyntaxParser::TThreadSyntaxParser(TSyntaxParserThreaded& AParser, int64_t AFrom, int64_t ATo, int64_t ARangeFrom,
                                         int64_t ARangeTo, bool ABrackets)
    : TThreadVQEditData(*AParser.Text), Brackets(ABrackets), parser_(AParser) {
  From.store(AFrom);
  To.store(ATo);
  RangeFrom.store(ARangeFrom);
  RangeTo.store(ARangeTo);
}

// Ends the thread while the fields of this class still exist, since Execute uses them.
TThreadSyntaxParser::~TThreadSyntaxParser() { Shutdown(); }

void TThreadSyntaxParser::Restart(int64_t Offset) {
  TThreadVQEditData::Restart(Offset);
  // Lets the parser break off a long search, which would otherwise not notice the change until it
  // returned.
  parser_.Restarting();
}

void TThreadSyntaxParser::DataChanged(int64_t Delta) {
  const int64_t offset = RestartOffset.load();
  parser_.ChangeOffset.store(offset);
  parser_.ChangeDelta.store(Delta);
  parser_.TextChanged.store(true);
  if (parser_.Data) parser_.Data->TextLength.fetch_add(Delta);
  // Moves the bounds that lie at or after the change. Inserting 10 at 500 turns a range of 0 to
  // 1000 into 0 to 1010, and one of 600 to 1000 into 610 to 1010.
  if (RangeTo.load() >= offset) {
    RangeTo.fetch_add(Delta);
    if (RangeFrom.load() >= offset) RangeFrom.fetch_add(Delta);
  }
}

// Works in chunks: parse, commit with EndParse, report, then go on from the committed end. A chunk
// ends early when a waiter's position is reached.
void TThreadSyntaxParser::Execute() {
  TSyntaxParserThreaded& parser = parser_;
  plat::TScopeExit done([&] {
    // Runs on every way out. Done is set before the event, so a waiter that wakes up finds the
    // thread finished.
    Done.store(true);
    parser.Busy.store(false);
    Waiting.store(false);
    parser.Event.Set();
  });
  TSyntaxData& data = *parser.Data;
  for (;;) {
    WaitReached.store(false);
    int64_t from = From.load(), to = To.load();
    parser.Parse(from, to, RangeFrom.load(), RangeTo.load(), Brackets, true);
    int64_t changedFrom = 0, changedTo = 0;
    data.EndParse(changedFrom, changedTo, from, to);
    // ContinueParse can request a stop from inside the parse, so the test comes after the commit
    // and the report below is marked as terminated.
    if (StopRequested.load()) Terminate();
    parser.Committed.store(true);
    if (data.OnParsed) data.OnParsed(data.ParseTag, Terminated(), changedFrom, changedTo);
    // Woken only after EndParse, so the waiter finds the runs up to its position in place.
    if (WaitReached.load()) {
      Waiting.store(false);
      parser.Event.Set();
    }
    if (StopRequested.load() || Terminated() || to >= RangeTo.load() || data.ParsedTo >= RangeTo.load()) break;
    // The next chunk runs from what is committed to the end of the range.
    From.store(data.ParsedTo);
    To.store(RangeTo.load());
    // A waiter whose position the commit already covers need not wait for the next chunk.
    if (Waiting.load() && From.load() >= WaitPosition.load()) {
      Waiting.store(false);
      parser.Event.Set();
    }
    // The text length is read again because DataChanged may have altered it during the last chunk.
    data.BeginParse(data.ParseTag, data.TextLength.load(), data.OnParsed);
  }
}

// ---- TSyntaxParserThreaded

TSyntaxParserThreaded::~TSyntaxParserThreaded() { StopBackgroundParse(); }

void TSyntaxParserThreaded::SetData(TSyntaxData* AData, TVQEditorData* AText) {
  // Binding the same pair again must not disturb a running thread; the overlay does this before
  // each click or hint.
  if (AData == Data && AText == Text) return;
  // The thread reads Data through the parser, so it has to end before the pointers change.
  StopBackgroundParse();
  Data = AData;
  Text = AText;
}

bool TSyntaxParserThreaded::WantsBackgroundParse(bool Brackets, int64_t /*From*/, int64_t /*To*/, int64_t RangeFrom,
                                                 int64_t RangeTo) {
  // Holds for a finished thread too, until IsBackgroundParsing or a wait collects it. A range of
  // exactly the threshold size still counts as small.
  if (Thread) return true;
  const int64_t size = RangeTo - RangeFrom;
  if (Brackets && HasBrackets) return !DataPerViewBrackets && size > ThresholdBrackets;
  return !DataPerView && size > Threshold;
}

void TSyntaxParserThreaded::StartBackgroundParse(bool Brackets, int64_t From, int64_t To, int64_t RangeFrom,
                                                 int64_t RangeTo) {
  StopBackgroundParse();
  // Both are reset before the thread exists, so nothing it signals can be lost.
  Committed.store(false);
  Event.Reset();
  Thread = std::make_unique<TThreadSyntaxParser>(*this, From, To, RangeFrom, RangeTo, Brackets);
  Thread->Start();
}

void TSyntaxParserThreaded::StopBackgroundParse() {
  // Stopping also guards against a second call that arrives while the first is still shutting the
  // thread down.
  if (Stopping.load() || !Thread) return;
  Stopping.store(true);
  Thread->StopRequested.store(true);
  Restarting();
  // Shutdown wakes a thread that is paused for an edit before it waits for it to end. Inside an edit bracket of
  // the buffer it takes the thread off the buffer's worker list first, so the ending thread does not wait for
  // the worker lock this thread holds.
  Thread->Shutdown();
  Thread.reset();
  // The thread has ended without committing a chunk, so its started parse is withdrawn from the
  // data.
  if (!Committed.load())
    if (auto* data = dynamic_cast<TSyntaxDataThreaded*>(Data)) data->CancelPending();
  Stopping.store(false);
}

bool TSyntaxParserThreaded::IsBackgroundParsing() {
  if (!Thread) return false;
  if (!Thread->Done.load()) return true;
  StopBackgroundParse();
  return false;
}

bool TSyntaxParserThreaded::ReachedWithoutWaiting(int64_t To) {
  if (!Thread) return true;
  if (Thread->Done.load()) {
    StopBackgroundParse();
    return true;
  }
  // From is the start of the current chunk and all before it is committed, so a position up to
  // there needs no wait.
  if (Thread->From.load() >= To) {
    Thread->Waiting.store(false);
    return true;
  }
  return false;
}

bool TSyntaxParserThreaded::WaitForPosition(bool Quick, int64_t /*From*/, int64_t To) {
  if (ReachedWithoutWaiting(To)) return true;
  TThreadSyntaxParser& t = *Thread;
  // Reset before Waiting is raised; the other way round, a wake-up that came in between would be
  // erased.
  Event.Reset();
  t.WaitPosition.store(To);
  t.Waiting.store(true);
  // The thread may have committed past To, or ended, between the test above and the flag.
  if (t.Done.load() || t.From.load() >= To) return true;
  if (Quick) return Event.WaitFor(QuickWait);
  Event.Wait();
  return true;
}

bool TSyntaxParserThreaded::HasReachedPosition(int64_t /*From*/, int64_t To) {
  if (ReachedWithoutWaiting(To)) return true;
  // Leaves the request behind without blocking: the thread cuts its chunk at To and commits early.
  Thread->WaitPosition.store(To);
  Thread->Waiting.store(true);
  return false;
}

// Parsing loops call this with the position they have reached; false means they must end the chunk
// there.
bool TSyntaxParserThreaded::ContinueParse(bool CheckWait, int64_t Pos) {
  if (Stopping.load()) {
    Busy.store(false);
    return false;
  }
  // A parse on any other thread has no waiters or edits to look after and just goes on.
  if (!OnParserThread()) {
    Busy.store(false);
    return true;
  }
  TThreadSyntaxParser& t = *Thread;
  if (t.Terminated()) {
    Busy.store(false);
    return false;
  }
  if (CheckWait && t.Waiting.load() && Pos >= t.WaitPosition.load()) {
    Busy.store(false);
    // Ends only this chunk; the flag tells Execute to wake the waiter after the commit and then
    // continue.
    t.WaitReached.store(true);
    return false;
  }
  if (!t.RestartPending.load()) return true;
  // A change at 300 with Pos at 1000 spoils coloured text and stops the thread; a change at 5000
  // only pauses it.
  if (t.RestartOffset.load() <= Pos) {
    // What was coloured from the change on is invalid.
    Busy.store(false);
    t.StopRequested.store(true);
    return false;
  }
  // The change lies after Pos: wait for it, then go on. The thread's DataChanged records it meanwhile.
  Busy.store(true);
  return t.PauseForEdit();
}

// ---- TSyntaxRepaintPoster

struct TSyntaxRepaintPoster::TState {
  std::mutex Lock;
  bool Alive = true;
  bool Posted = false;
  int64_t From = -1;
  int64_t To = -1;
  TRepaint Repaint;
  std::function<void(std::function<void()>)> Post;
};

TSyntaxRepaintPoster::TSyntaxRepaintPoster(TRepaint Repaint, std::function<void(std::function<void()>)> Post)
    : state_(std::make_shared<TState>()) {
  state_->Repaint = std::move(Repaint);
  // Handler is called on parsing threads, so by default the repaint is handed to the main thread.
  state_->Post = Post ? std::move(Post) : [](std::function<void()> Task) {
    if (plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher()) d->Post(std::move(Task));
  };
}

TSyntaxRepaintPoster::~TSyntaxRepaintPoster() {
  std::lock_guard lock(state_->Lock);
  state_->Alive = false;
}

TSyntaxParsedEvent TSyntaxRepaintPoster::Handler() {
  std::weak_ptr<TState> weak = state_;
  return [weak](int32_t, bool, int64_t ChangedFrom, int64_t ChangedTo) {
    const std::shared_ptr<TState> s = weak.lock();
    if (!s) return;
    bool post = false;
    {
      std::lock_guard lock(s->Lock);
      if (!s->Alive) return;
      s->From = s->From < 0 ? ChangedFrom : std::min(s->From, ChangedFrom);
      s->To = s->To < 0 ? ChangedTo : std::max(s->To, ChangedTo);
      // Only the first report since the last repaint posts a call; later ones widen the range.
      // Reports of 100 to 200 and 50 to 120 lead to one repaint of 50 to 200.
      post = !s->Posted;
      s->Posted = true;
    }
    if (!post) return;
    // The posted call holds only a weak reference, so a destroyed poster drops it.
    s->Post([weak] {
      const std::shared_ptr<TState> s = weak.lock();
      if (!s) return;
      int64_t from, to;
      {
        std::lock_guard lock(s->Lock);
        if (!s->Alive) return;
        from = s->From;
        to = s->To;
        // Emptied before Repaint runs, so a report that arrives during it posts a new call.
        s->From = s->To = -1;
        s->Posted = false;
      }
      s->Repaint(from, to);
    });
  };
}
