// The text editor's background scan and layout: a worker of the text buffer that finds the paragraphs of a large
// text and cuts them into display lines while the window stays usable, and the layout lock that orders it with
// the window thread.
//
// The worker never writes the editor's tables. It works in passes; each pass, holding the layout lock, scans up
// to 256 paragraphs (and at most 1 MB) from where the tables (and the batches it has handed over) end, lays them
// out (at most 64 KB of text) for every view that wraps, and hands the result over as one batch under the thread
// lock. Both budgets may end a pass inside a paragraph: a paragraph of hundreds of megabytes is scanned and laid
// out over many passes, so the window thread never waits long for the lock. The window thread appends the
// batches to the tables, under the layout lock, when a posted progress call runs or when a lookup needs lines
// that are not there yet (it then waits for the next batch). So the tables only ever change on the window
// thread, and every read of them there is safe without a lock.
//
// Lock order, on both sides: the layout lock, then the thread lock. The worker answers an edit's restart request
// (pausing) at its safe point between passes, holding neither lock, or while it waits for the layout lock, which
// it then gives up; the window thread never waits for the worker while it holds the layout lock (inside a change
// bracket a lookup takes what is there, or does the missing work itself). After a pause the worker reads the
// tables afresh, so an edit needs to tell it nothing but that it happened.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/VQEditView.h"
#include "editor/VQEditorLineBreaks.h"
#include "platform/reentrantlock.h"
#include "textbuffer/VQEditDataThread.h"

class TVQEditorText;

// The layout lock: re-entrant for the window thread; the layout worker takes it for one pass at a time with
// LockYielding and gives way to the window thread, which never waits behind more than the pass in progress.
using TLayoutLock = plat::TReentrantLock;

// The display lines of one paragraph (or of several) with their wrap indents, as the layout routine makes them.
struct TWrapLines {
  TVQEditorLineBreakArray Lines;
  std::vector<int> Indents;  // filled only with an automatic wrap indent
  // Widths of the ASCII characters measured so far (-1: not yet), kept across the paragraphs of one layout pass:
  // measuring through the view costs far more than the rest of the layout.
  std::array<int16_t, 128> AsciiWidths = [] {
    std::array<int16_t, 128> a;
    a.fill(-1);
    return a;
  }();
  void Clear() {
    Lines.clear();
    Indents.clear();
  }
};

// Where the layout of one paragraph goes on: a wrap point inside it and the indent of its continuation lines
// (kept only with the automatic wrap indent; a fixed one is computed again). Budget: the bytes of text after which
// the layout stops at the next wrap point, so that a pass over a paragraph of any length stays short; From is then
// that wrap point, and -1 once the paragraph is complete.
struct TWrapResume {
  int64_t From = -1;  // -1: the paragraph's start
  int ContCols = 0, ContPx = 0;
  int64_t Budget = INT64_MAX;
};

// Where the background work stands: the frontier paragraph (the first one whose end is not known yet) with the
// offset where its scan goes on, and, per view that wraps, the first paragraph not laid out completely yet and the
// wrap point inside it where its layout goes on. A table's last entry is the view's frontier: a paragraph start,
// or such a wrap point.
struct TLayoutCursor {
  int Para = 0;
  TVQEditorLineBreak Frontier{0, 0};
  int64_t ScanAt = -1;  // beyond Frontier.Start: the characters before it hold no line break
  bool ScanDone = false;
  std::array<int, kViewCount> LaidPara{-1, -1};  // -1: the view needs no layout of its own
  std::array<TWrapResume, kViewCount> Laid{};
  std::array<bool, kViewCount> LaidDone{true, true};
  // The paragraph entries from index TailFirst on that the last scanning pass found while a view fell behind: the
  // view catches up over them before the window thread may have added them to the table.
  int TailFirst = 0;
  TVQEditorLineBreakArray Tail;
};

// One batch of results: the entries that follow the paragraph table's last entry (the last of them the new
// frontier, or the end entry when the scan is done), and per view the display entries that follow its table's last
// entry (with their indents).
struct TLayoutBatch {
  TVQEditorLineBreakArray Paras;
  std::array<TWrapLines, kViewCount> Lines;
  std::array<bool, kViewCount> LinesDone{false, false};
  bool ScanDone = false;
  bool Abandoned = false;  // stopped for an edit or the end: nothing in it counts
  bool Failed = false;     // the layout raised: word wrap goes off
  std::array<int64_t, 4> Counts{};
  bool Empty() const { return Paras.empty() && Lines[0].Lines.empty() && Lines[1].Lines.empty() && !Failed; }
};

// The base of the editor's text workers: the editor it serves, the thread lock, the queue of finished batches and
// the finished flag.
class TThreadVQEditorText : public TThreadVQEditData {
 public:
  // Created suspended; the editor starts it.
  explicit TThreadVQEditorText(TVQEditorText& Editor);
  ~TThreadVQEditorText() override;

  // When the worker has finished: clears the editor's LayoutThread (which frees this object) and returns true.
  virtual bool FreeIfFinished() = 0;

  // Takes the finished batches (window thread).
  std::deque<TLayoutBatch> TakeBatches();
  // Waits until a batch is ready, the worker has finished, or it is paused (window thread, without the layout
  // lock).
  void WaitForBatch();
  bool HasFinished() const { return finished_.load(); }
  // Asks the worker to end and waits for it.
  void Stop();
  // Ask the worker to read the tables afresh before its next pass.
  void TablesChanged() { rederive_.store(true); }

  static constexpr size_t kMaxQueuedBatches = 64;

 protected:
  void Restart(int64_t Offset) override;
  void DoTerminate() override;
  // Hands a batch over and wakes whoever waits for one.
  void Publish(TLayoutBatch&& Batch);
  // The worker waits while the queue is full; false when it should not go on (restart or end).
  bool WaitForRoom();
  bool StopWanted() const { return Terminated() || RestartPending.load(); }

  TVQEditorText& editor_;
  std::mutex threadLock_;
  std::condition_variable changed_;  // a batch was queued or taken, the worker finished, a restart came
  std::deque<TLayoutBatch> queue_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> rederive_{true};
};

// The paragraph scanner and layout worker of a text editor over a buffer of more than 65,536 bytes.
class TThreadVQEditorTextParagraphs : public TThreadVQEditorText {
 public:
  using TThreadVQEditorText::TThreadVQEditorText;
  ~TThreadVQEditorTextParagraphs() override;
  bool FreeIfFinished() override;
  void DataChanged(int64_t Delta) override;

 protected:
  void Execute() override;
};
