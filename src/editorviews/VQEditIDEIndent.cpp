// Folding by indentation: a worker of the text buffer reads the leading blanks of every paragraph and turns the
// indentation levels into unfolded blocks, which it hands to the editor under the folding lock. It waits for the
// paragraph scan without spinning (the window thread wakes it when the table grows) and stops at once when an edit
// asks it to; a stopped scan hands over nothing, so the previous blocks stay.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

#include "editorviews/VQEditIDE.h"
#include "platform/dispatcher.h"

namespace {
constexpr int kParaStretch = 4096;   // paragraph starts copied under one hold of the layout lock
constexpr size_t kLeadChunk = 128;   // characters read at a time from a paragraph's start
constexpr int kResultGrowth = 1024;  // blocks the result grows by

bool IsBreakChar(char16_t C) {
  return C == 0x0A || C == 0x0B || C == 0x0C || C == 0x0D || C == 0x85 || C == 0x2028 || C == 0x2029;
}
}  // namespace

TVQEditorFoldingIndentThread::TVQEditorFoldingIndentThread(TVQEditorIDE& Editor, int HalfVisibleLines)
    : TThreadVQEditData(*Editor.Data),
      editor_(Editor),
      halfVisible_(HalfVisibleLines),
      stops_(Editor.IndentTabStops()),
      tabSize_(std::max(1, Editor.TabSize)) {}

TVQEditorFoldingIndentThread::~TVQEditorFoldingIndentThread() { Stop(); }

void TVQEditorFoldingIndentThread::Stop() {
  Terminate();
  {
    plat::TLockHold l(waitLock_);
    grew_.notify_all();
  }
  editor_.LayoutLock.NotifyWaiters();
  Shutdown();
}

void TVQEditorFoldingIndentThread::Restart(int64_t Offset) {
  TThreadVQEditData::Restart(Offset);
  {
    plat::TLockHold l(waitLock_);
    grew_.notify_all();
  }
  editor_.LayoutLock.NotifyWaiters();
}

void TVQEditorFoldingIndentThread::TablesGrew() {
  plat::TLockHold l(waitLock_);
  ++growth_;
  grew_.notify_all();
}

bool TVQEditorFoldingIndentThread::ReadParas(int Para, std::vector<int64_t>& Starts, int& Count, bool& Complete) {
  const std::function<bool()> stop = [this] { return StopWanted(); };
  if (!editor_.LayoutLock.LockYielding(stop)) return false;
  Count = editor_.ParaTableCount;
  Complete = editor_.ParaScanComplete;
  Starts.clear();
  // Paragraph i ends where entry i + 1 begins: the last entry only closes the one before it.
  const int end = std::min(Count, Para + kParaStretch + 1);
  for (int i = Para; i < end; ++i) Starts.push_back(editor_.ParaEntry(i).Start);
  editor_.LayoutLock.unlock();
  return true;
}

void TVQEditorFoldingIndentThread::Execute() {
  struct TLevel {
    int Column = 0;
    int Start = 0;
  };
  std::vector<TLevel> levels;
  levels.reserve(TVQEditorIDE::kIndentLevels);
  std::vector<TTextFoldingPara> result;
  std::vector<int64_t> starts;
  std::u16string lead(kLeadChunk, u'\0');
  const TVQEditorData& data = *Buffer();
  const int lastStop = stops_.empty() ? 0 : stops_.back();
  int j = 0, lastNonBlank = -1, count = 0;
  bool complete = false;
  auto emitBlock = [&](int First, int Last) {
    if (First >= Last) return;
    if (result.size() == result.capacity()) result.reserve(result.size() + kResultGrowth);
    result.push_back({First, Last, 0});
  };
  for (;;) {
    if (Terminated()) return;
    if (RestartPending.load()) {
      // The text is about to change: nothing is handed over; the editor's timer starts a new scan.
      StopForRestart();
      return;
    }
    uint64_t seen;
    {
      plat::TLockHold l(waitLock_);
      seen = growth_;
    }
    if (!ReadParas(j, starts, count, complete)) continue;
    if (starts.size() < 2) {
      if (complete) break;
      // Waits for the window thread to append paragraphs, or for a stop.
      plat::TLockHold l(waitLock_);
      while (growth_ == seen && !StopWanted()) grew_.wait(waitLock_);
      continue;
    }
    if (result.capacity() == 0) result.reserve(static_cast<size_t>(std::min(count, kResultGrowth)));
    for (size_t k = 0; k + 1 < starts.size(); ++k, ++j) {
      if ((j & 255) == 0 && StopWanted()) break;
      const int64_t from = starts[k], to = starts[k + 1];
      PosVQEdit pos;
      pos.Offset = from;
      data.InitPos(pos);
      int column = 0;
      bool blank = true;
      while (pos.Offset < to) {
        const size_t n = data.ReadNextChars(pos, lead.data(), kLeadChunk, to, nullptr, false);
        if (n == 0) break;
        size_t i = 0;
        for (; i < n; ++i) {
          const char16_t c = lead[i];
          if (c == u' ') {
            ++column;
          } else if (c == u'\t') {
            auto next = std::upper_bound(stops_.begin(), stops_.end(), column);
            column = next != stops_.end() ? *next : ((column - lastStop) / tabSize_ + 1) * tabSize_ + lastStop;
          } else {
            blank = IsBreakChar(c);
            break;
          }
        }
        if (i < n) break;
      }
      if (blank) continue;
      while (!levels.empty() && levels.back().Column > column) {
        const int depth = static_cast<int>(levels.size()) - 1;
        const TLevel l = levels.back();
        levels.pop_back();
        // Deep levels fold only when they are long enough to be worth it.
        if (depth <= 3 || l.Start + halfVisible_ < j - 1) emitBlock(l.Start, lastNonBlank);
      }
      const int header = std::max(0, lastNonBlank);
      lastNonBlank = j;
      if ((levels.empty() || levels.back().Column < column) &&
          static_cast<int>(levels.size()) < TVQEditorIDE::kIndentLevels)
        levels.push_back({column, j == 0 ? 0 : header});
    }
  }
  if (StopWanted()) return;
  const int finalPara = std::max(0, count - 2);
  for (auto it = levels.rbegin(); it != levels.rend(); ++it)
    if (it->Start > 0 && it->Start < finalPara) emitBlock(it->Start, finalPara);
  std::sort(result.begin(), result.end(),
            [](const TTextFoldingPara& A, const TTextFoldingPara& B) { return A.FirstPara < B.FirstPara; });
  {
    TVQEditorIDE::TLock lock = editor_.LockFolding();
    if (StopWanted()) return;
    editor_.RemoveFoldingBlocks(false);
    editor_.MergeBlocks(result, 0, finalPara + 1);
  }
  handedOver_.store(true);
  // The views repaint on the window thread.
  if (plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher())
    d->Post([e = &editor_, alive = editor_.Alive, posted = editor_.indentPosted_] {
      if (alive->load() && !posted->load()) e->IndentHandedOver();
    });
}

// ---- The editor's side ----

void TVQEditorIDE::StartIndentFolding() {
  if (indentPending_ || FoldingMode != 3 || DataSize() == 0 || !Data) return;
  FreeIndentThread();
  if (!ShownInMainView()) {
    indentPending_ = true;
    return;
  }
  indentThread_ = std::make_unique<TVQEditorFoldingIndentThread>(*this, std::max(1, VisibleLines[avMain]) / 2);
  indentThread_->Start();
}

void TVQEditorIDE::FreeIndentThread() {
  // Never with the folding lock held: the thread may be waiting for it to hand its blocks over.
  indentThread_.reset();
}

void TVQEditorIDE::IndentHandedOver() {
  ++IndentHandovers;
  if (indentThread_ && indentThread_->Finished()) indentThread_.reset();
  InvalidateViews();
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v]) Views[v]->PostUpdateScrollBars();
}

void TVQEditorIDE::WaitForIndentFolding() {
  // The paragraph scan goes on through posted calls of the window thread, and so does the hand-over's repaint.
  while (indentThread_ && !indentThread_->Finished()) {
    QCoreApplication::processEvents();
    TakeLayoutBatches();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool handed = indentThread_ && indentThread_->HandedOver();
  QCoreApplication::processEvents();
  // Without a window-thread dispatcher nothing was posted.
  if (handed && indentThread_) IndentHandedOver();
}
