// The text editor's background scan and layout: a large text opens before its scan ends, lookups wait until the
// worker has got where they need, the finished tables equal a synchronous scan and layout of the same text, edits
// (typing, replace-all, undo, redo) made while the worker runs leave the tables right, progress reaches the window
// thread through posted calls, and closing the view ends the worker.
//
// Nothing here sleeps: the worker hands over at most a bounded number of batches before the window thread takes
// them, so a text of 100,000 paragraphs is certainly not finished until a lookup or a posted call takes them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "editor/editortext_fixture.h"
#include "platform/qtdispatcher.h"

namespace {

using edtext::TTextFixture;

// Paragraphs of words of varied length (some longer than the view), CR LF and LF breaks, some tabs.
std::string WordsText(int Paras, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::string t;
  for (int p = 0; p < Paras; ++p) {
    const int words = static_cast<int>(rng() % 12);
    for (int w = 0; w < words; ++w) {
      if (w > 0) t += rng() % 9 == 0 ? '\t' : ' ';
      t.append(1 + rng() % 9, static_cast<char>('a' + rng() % 26));
    }
    t += rng() % 5 == 0 ? "\r\n" : "\n";
  }
  return t;
}

using TSnapshot = std::vector<std::tuple<int64_t, int, int>>;

TSnapshot Lines(TVQEditorText& E, TAlternateView View) {
  TSnapshot r;
  for (int i = 0; i < E.LineCounts[View]; ++i) {
    int px = 0;
    const int cols = E.LineWrapIndentEx(i, View, px);
    r.emplace_back(E.LineEntry(View, i).Start, static_cast<int>(E.LineEntry(View, i).Kind), cols * 100000 + px);
  }
  return r;
}

TSnapshot Paras(TVQEditorText& E) {
  TSnapshot r;
  for (int i = 0; i < E.ParaTableCount; ++i)
    r.emplace_back(E.ParaEntry(i).Start, static_cast<int>(E.ParaEntry(i).Kind), 0);
  return r;
}

// Waits for the whole scan and layout through the lock calls.
void WaitAll(TVQEditorText& E) {
  E.LockScannedTo(E.DataSize());
  E.Unlock();
  E.LockParasTo(INT_MAX);
  E.Unlock();
  ASSERT_TRUE(E.TablesComplete());
}

// The tables as they are, then the same editor scanned and laid out again synchronously: both must agree.
void ExpectSameAsSynchronous(TVQEditorText& E, const std::string& Where) {
  WaitAll(E);
  const TSnapshot paras = Paras(E), main = Lines(E, avMain);
  const TSnapshot alt = E.Views[avAlternate] ? Lines(E, avAlternate) : TSnapshot{};
  E.StopLayoutThread(false);
  E.RescanLineBreaks(false);
  if (E.WordWrapActive()) E.RebuildDisplayLines(false, true, true);
  EXPECT_EQ(paras, Paras(E)) << Where;
  EXPECT_EQ(main, Lines(E, avMain)) << Where;
  if (E.Views[avAlternate]) {
    EXPECT_EQ(alt, Lines(E, avAlternate)) << Where;
  }
}

// Runs the event loop until Done() (or a generous limit, which fails the test).
template <class TDone>
bool PumpUntil(TDone Done) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

// Installs a Qt-backed dispatcher for one test, so that the worker's posted progress calls run.
struct TDispatcherScope {
  TDispatcherScope() { plat::SetMainThreadDispatcher(&Dispatcher); }
  ~TDispatcherScope() { plat::SetMainThreadDispatcher(nullptr); }
  plat::TQtMainThreadDispatcher Dispatcher;
};

constexpr int kBigParas = 100000;

TEST(EditorTextBackground, ABigTextOpensBeforeItsScanEndsAndEndsEqualToASynchronousScan) {
  struct {
    const char* Name;
    int Wrap, Indent;
    bool Split;
  } modes[] = {
      {"no wrap", 0, 0, false},
      {"at the width", -1, 0, false},
      {"at the width, own indents, split", -1, -1, true},
      {"after 30 columns, split", 30, 2, true},
  };
  const std::string text = WordsText(kBigParas, 119);
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Name);
    edtext::TSplitFixture f(text);
    if (!m.Split) f.E->SetAlternateView(nullptr, false);
    f.E->SetWordWrap(m.Wrap, m.Indent);
    // The first screen is there, the rest is not.
    EXPECT_FALSE(f.E->TablesComplete());
    EXPECT_GE(f.E->LineCounts[avMain], 2);
    EXPECT_GT(f.E->LineEntry(avMain, 1).Start, 0);
    EXPECT_NE(f.E->LayoutThread, nullptr);
    // Counting the paragraphs waits for the whole scan.
    EXPECT_EQ(f.E->ParaCount(), kBigParas + 1);
    ExpectSameAsSynchronous(*f.E, m.Name);
  }
}

TEST(EditorTextBackground, AJumpToTheEndWaitsUntilTheWorkerIsThereAndAFinishedWorkerIsFreed) {
  const std::string text = WordsText(kBigParas, 7);
  TTextFixture f(text);
  f.E->SetWordWrap(-1, 0);
  ASSERT_FALSE(f.E->TablesComplete());
  f.E->SetCaretOffset(f.Buffer->Size);
  EXPECT_TRUE(f.E->TablesComplete());
  const int line = f.E->ActiveCaret().Line;
  EXPECT_EQ(line, f.E->LineCounts[avMain] - 2);
  // The worker ends by itself; the next lookup frees it and reads without waiting.
  if (f.E->LayoutThread) f.E->LayoutThread->WaitFor();
  EXPECT_EQ(f.E->LineOfOffset(avMain, f.Buffer->Size), line);
  EXPECT_EQ(f.E->LayoutThread, nullptr);
  ExpectSameAsSynchronous(*f.E, "after the jump");
}

TEST(EditorTextBackground, ClosingTheViewDuringTheScanEndsTheWorker) {
  auto f = std::make_unique<TTextFixture>(WordsText(kBigParas * 3, 3));
  f->E->SetWordWrap(-1, 0);
  ASSERT_NE(f->E->LayoutThread, nullptr);
  ASSERT_EQ(f->Buffer->WorkerCount(), 1u);
  TVQEditorData* buffer = f->Buffer.get();
  f->E->SetData(nullptr);
  EXPECT_EQ(f->E->LayoutThread, nullptr);
  EXPECT_EQ(buffer->WorkerCount(), 0u);
  f.reset();  // the view and its editor go with nothing left running
}

TEST(EditorTextBackground, EmptyingTheTextWhileTheWorkerRunsEndsItInsideTheEdit) {
  TTextFixture f(WordsText(kBigParas, 17));
  f.E->SetWordWrap(-1, -1);
  ASSERT_NE(f.E->LayoutThread, nullptr);
  // The edit's report rescans the empty text, which ends the worker while the buffer's edit is still open.
  f.Buffer->DeleteBetween(0, f.Buffer->Size);
  EXPECT_EQ(f.E->LayoutThread, nullptr);
  EXPECT_EQ(f.Buffer->WorkerCount(), 0u);
  EXPECT_EQ(f.E->LineCounts[avMain], 2);
  // A new big text starts a new worker.
  f.Buffer->InsertBytesAt(WordsText(kBigParas, 18), static_cast<int64_t>(WordsText(kBigParas, 18).size()), 0);
  ExpectSameAsSynchronous(*f.E, "after emptying and filling again");
}

TEST(EditorTextBackground, ProgressArrivesThroughPostedCallsAndRefreshesTheScrollBarsAtDoublingCounts) {
  TDispatcherScope dispatcher;
  TTextFixture f(WordsText(kBigParas, 11));
  ASSERT_FALSE(f.E->TablesComplete());
  ASSERT_TRUE(PumpUntil([&] { return f.E->TablesComplete() && !f.E->LayoutThread; }));
  // 256, 512 ... 65,536 lines: at most one refresh per threshold and one at the end, never one per batch.
  EXPECT_GE(f.E->ScrollBarRefreshes, 1);
  EXPECT_LE(f.E->ScrollBarRefreshes, 10);
  EXPECT_EQ(f.E->ProgressThreshold[avMain], 131072);
  ExpectSameAsSynchronous(*f.E, "posted progress");
}

TEST(EditorTextBackground, TheLineEstimateCountsTheBytesNotLaidOutAtTheRateOfThoseLaidOut) {
  struct Case {
    const char* Name;
    TLineEstimate E;
    int64_t Total;
  } cases[] = {
      {"short text, complete", {3, 30, 30, true}, 3},
      {"complete: the count is exact whatever the bytes", {7, 10, 1000, true}, 7},
      {"nothing laid out yet", {0, 0, 8000, false}, 8000 / TLineEstimate::kBytesPerLineUnknown},
      {"short lines, half laid out", {1000, 50000, 100000, false}, 2000},
      // A long paragraph laid out counts as the lines it wrapped into: the rate is per byte, not per paragraph.
      {"a very long line among the first", {10009, 1000700, 2001400, false}, 20018},
      {"the frontier at the end, not complete", {5, 100, 100, false}, 6},
      {"a rest smaller than a line", {1000, 99990, 100000, false}, 1001},
      {"more lines than an index holds", {INT_MAX - 10, int64_t{1} << 30, int64_t{1} << 40, false}, INT_MAX - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.E.Total(), c.Total) << c.Name;
}

// While the worker runs the vertical bar spans an estimate of the whole text, short lines or a few very long
// paragraphs alike; a drag beyond the lines laid out goes as far as they go without waiting; the top line keeps
// its index and its text when the scan ends under it, and the bar's range becomes the exact count.
TEST(EditorTextBackground, TheBarEstimatesTheWholeTextAndKeepsTheTopLineWhenTheScanEnds) {
  const std::string longPara = [] {
    std::string p = WordsText(30000, 3);
    std::replace(p.begin(), p.end(), '\n', ' ');
    std::replace(p.begin(), p.end(), '\r', ' ');
    return p + "\n";
  }();
  // Tolerance: the share of the real count the estimate may miss by. The long paragraphs, not reached when the
  // estimate is taken, fill their lines more densely than the short lines laid out before them; counted by
  // paragraphs they would be a few lines instead of tens of thousands.
  struct Case {
    const char* Name;
    std::string Text;
    double Tolerance;
  } cases[] = {
      {"all short lines", WordsText(kBigParas, 21), 0.05},
      {"a few very long lines",
       WordsText(kBigParas / 2, 22) + longPara + WordsText(kBigParas / 4, 23) + longPara + longPara +
           WordsText(kBigParas / 4, 24),
       0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatcherScope dispatcher;
    TTextFixture f(c.Text);
    TVQEditorText& e = *f.E;
    e.SetWordWrap(-1, 0);
    e.LockLinesTo(2000, avMain);
    e.Unlock();
    ASSERT_FALSE(e.TablesComplete());
    ASSERT_NE(e.LayoutThread, nullptr);
    TVQScrollInfo info;
    int scale = 0;
    e.GetScrollInfo(Qt::Vertical, info, avMain, scale);
    const int64_t estimated = static_cast<int64_t>(info.Max) * scale;

    // A drag to the bar's end goes to the last lines laid out, and does not wait for the worker.
    e.ScrollToLineIndex(estimated, avMain);
    EXPECT_FALSE(e.TablesComplete());
    EXPECT_GT(e.TopLines[avMain], 1000);
    EXPECT_LE(e.TopLines[avMain], e.LineCounts[avMain] - 2);

    e.SetTopLine(avMain, 1500);
    ASSERT_EQ(e.TopLines[avMain], 1500);
    const int64_t topStart = e.LineEntry(avMain, 1500).Start;
    e.GetScrollInfo(Qt::Vertical, info, avMain, scale);
    EXPECT_EQ(info.Pos, 1500 / scale);

    ASSERT_TRUE(PumpUntil([&] { return e.TablesComplete() && !e.LayoutThread; }));
    EXPECT_EQ(e.TopLines[avMain], 1500);
    EXPECT_EQ(e.LineEntry(avMain, 1500).Start, topStart);
    const int64_t lines = e.LineCounts[avMain] - 1;
    EXPECT_NEAR(static_cast<double>(estimated), static_cast<double>(lines), c.Tolerance * static_cast<double>(lines));
    e.GetScrollInfo(Qt::Vertical, info, avMain, scale);
    EXPECT_EQ(info.Max, (lines - 1) / scale);
    EXPECT_EQ(info.Pos, 1500 / scale);
    ExpectSameAsSynchronous(e, c.Name);
  }
}

// An editor whose line-number margin is ten pixels per digit.
class TMarginEditor : public TVQEditorText {
 public:
  using TVQEditorText::TVQEditorText;
  void ApplyFontMetrics() override { LeftMargin = NumberLines == numNone ? 0 : MarginDigits * 10; }
};

class TMarginView : public edtext::TFixedWidthView {
 protected:
  TVQViewableEditor* CreateEditor() override { return new TMarginEditor(this); }
};

// A 400 x 200 view with numbered lines wrapping at its width over Text, with posted progress calls.
struct TMarginFixture {
  explicit TMarginFixture(const std::string& Text) {
    view.resize(400, 200);
    view.UpdateTextRect();
    (void)view.winId();
    view.InitEditor();
    TVQEditorText& e = view.Ed();
    e.UndoManager = &undo;
    e.NumberLines = numLines;
    e.WordWrap = -1;
    buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    e.SetData(buffer.get());
    e.LayoutChanged();
  }
  ~TMarginFixture() {
    view.Ed().SetData(nullptr);
    view.Ed().UndoManager = nullptr;
  }
  int CountDigits() { return static_cast<int>(std::to_string(view.Ed().LineCounts[avMain] - 1).size()); }
  TDispatcherScope dispatcher;
  TMarginView view;
  TUndoBase undo;
  TVQEditorDataBufferedPtr buffer;
};

TEST(EditorTextBackground, AWiderLineNumberMarginStartsTheLayoutAtTheWidthAgain) {
  TMarginFixture f(WordsText(20000, 5) + std::string(3000, 'x'));
  TVQEditorText& e = f.view.Ed();
  ASSERT_TRUE(PumpUntil([&] { return e.TablesComplete() && !e.LayoutThread; }));
  EXPECT_GE(e.MarginRestarts, 1);
  EXPECT_EQ(e.MarginDigits, f.CountDigits());
  EXPECT_EQ(e.LeftMargin, e.MarginDigits * 10);
  ExpectSameAsSynchronous(e, "after the margin grew");
}

// The margin's digits come from the estimated count, which long wrapped paragraphs followed by many empty lines
// leave short; a jump to the end waits for the worker and frees it, and the margin then still gets the digits of
// the last lines (and the text is laid out again at the narrower width).
TEST(EditorTextBackground, AfterAJumpThatWaitedForTheWorkerTheMarginHoldsTheLastLinesDigits) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::string(1000, 'x') + "\n";
  TMarginFixture f(text + std::string(200000, '\n'));
  TVQEditorText& e = f.view.Ed();
  ASSERT_NE(e.LayoutThread, nullptr);
  const int before = e.MarginDigits;
  e.SetCaretOffset(e.DataSize());
  ASSERT_TRUE(e.TablesComplete());
  ASSERT_LT(before, f.CountDigits());
  ASSERT_TRUE(PumpUntil([&] { return e.TablesComplete() && !e.LayoutThread && e.MarginDigits == f.CountDigits(); }));
  EXPECT_EQ(e.LeftMargin, e.MarginDigits * 10);
  EXPECT_EQ(e.ActiveCaret().Offset, e.DataSize());
  EXPECT_EQ(e.LineOfOffset(avMain, e.DataSize()), e.LineCounts[avMain] - 2);
  ExpectSameAsSynchronous(e, "after the jump");
}

TEST(EditorTextBackground, EditsWhileTheWorkerRunsLeaveTheTablesRight) {
  TDispatcherScope dispatcher;
  const char* pieces[] = {"a", "word ", " ", "\n", "\r\n", "\r", "\t", "longerwordthatwraps "};
  struct {
    int Wrap, Indent;
  } modes[] = {{-1, -1}, {0, 0}, {25, 0}};
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << "wrap " << m.Wrap);
    std::mt19937 rng(54 + static_cast<unsigned>(m.Wrap));
    edtext::TSplitFixture f(WordsText(60000, 13 + static_cast<unsigned>(m.Wrap)));
    TVQEditorText& e = *f.E;
    e.SetWordWrap(m.Wrap, m.Indent);
    for (int step = 0; step < 240; ++step) {
      const int64_t size = f.Buffer->Size;
      const int64_t at = static_cast<int64_t>(rng() % static_cast<unsigned>(size + 1));
      const std::string piece = pieces[rng() % std::size(pieces)];
      switch (rng() % 8) {
        case 0:
        case 1: {  // typing
          e.BeginUndoEdit<TVQEditorUndoTyping>();
          f.Buffer->InsertBytesAt(piece, static_cast<int64_t>(piece.size()), at);
          e.EndUndoEdit();
          break;
        }
        case 2: {  // deleting
          e.BeginUndoEdit<TVQEditorUndoDelete>();
          f.Buffer->DeleteBetween(at, std::min<int64_t>(size, at + 1 + static_cast<int64_t>(rng() % 40)));
          e.EndUndoEdit();
          break;
        }
        case 3: {  // a replace-all: several replacements in one change bracket
          e.BeginUndoEditChange<TVQEditorUndoReplaceMatchAll>(false, 0);
          e.BeginChange();
          for (int r = 0; r < 5; ++r) {
            const int64_t s = static_cast<int64_t>(rng() % static_cast<unsigned>(f.Buffer->Size));
            f.Buffer->ReplaceWithBytesBetween(piece, s, std::min<int64_t>(f.Buffer->Size, s + 3));
          }
          e.EndChange(false, 0);
          e.EndUndoEdit();
          break;
        }
        case 4:
          if (f.Undo.UndoCount() > 0) f.Undo.Undo();
          break;
        case 5:
          if (f.Undo.RedoCount() > 0) f.Undo.Redo();
          break;
        case 6: (void)e.LineOfOffset(avMain, at); break;    // a lookup that may wait for the worker
        default: QCoreApplication::processEvents(); break;  // posted progress calls
      }
      if (step % 80 == 79) {
        ExpectSameAsSynchronous(e, "step " + std::to_string(step));
        e.SetWordWrap(0, 0);  // start the background work again from scratch
        e.SetWordWrap(m.Wrap, m.Indent);
        e.RescanLineBreaks(true);
      }
    }
    ExpectSameAsSynchronous(e, "at the end");
  }
}

// One paragraph of Bytes bytes of words (no line break), starting with Indent.
std::string LongParagraph(int64_t Bytes, unsigned Seed, const std::string& Indent = "") {
  std::mt19937 rng(Seed);
  std::string t = Indent;
  while (static_cast<int64_t>(t.size()) < Bytes) {
    t.append(1 + rng() % 11, static_cast<char>('a' + rng() % 26));
    t += rng() % 13 == 0 ? '\t' : ' ';
  }
  t.resize(static_cast<size_t>(Bytes));
  return t;
}

// The wrap modes the budget tests run in: no wrap (only the scan budget counts), at the width with the automatic
// indent, after 30 columns with a fixed indent, and at the width in two views.
struct TWrapMode {
  const char* Name;
  int Wrap, Indent;
  bool Split;
};
constexpr TWrapMode kBudgetModes[] = {
    {"no wrap", 0, 0, false},
    {"at the width, own indents", -1, -1, false},
    {"after 30 columns, indent 2", 30, 2, false},
    {"at the width, split", -1, 0, true},
};

TEST(EditorTextBackground, ParagraphsLongerThanAPassEndEqualToASynchronousScan) {
  // A pass lays out at most kBatchLayoutBytes and scans at most kBatchScanBytes; these paragraphs sit at, just
  // under and just over those budgets, put a CR at the end of a pass's last chunk (the LF after it belongs to the
  // same break), and end the text without a final break.
  constexpr int64_t kLay = TVQEditorText::kBatchLayoutBytes, kScan = TVQEditorText::kBatchScanBytes;
  const std::string shortParas = WordsText(40, 3);
  struct {
    const char* Name;
    std::string Text;
  } texts[] = {
      {"at the layout budget", shortParas + LongParagraph(kLay, 1, "  \t ") + "\n" + LongParagraph(kLay - 1, 2) +
                                   "\r\n" + LongParagraph(kLay + 1, 3, "   ") + "\n" + shortParas},
      {"at the scan budget", LongParagraph(kScan, 4) + "\n" + LongParagraph(kScan + 1, 5, " ") + "\r\n" + shortParas +
                                 LongParagraph(kScan - 1, 6) + "\n"},
      {"a CR at a chunk's end", std::string(static_cast<size_t>(kScan - 1), 'x') + "\r\n" +
                                    std::string(static_cast<size_t>(kScan - 1), 'y') + "\r" + LongParagraph(9000, 7) +
                                    "\r\r\n" + shortParas},
      {"one paragraph of three passes' scan, no final break", shortParas + LongParagraph(3 * kScan + 17, 8, "\t")},
  };
  for (const auto& t : texts) {
    for (const TWrapMode& m : kBudgetModes) {
      SCOPED_TRACE(testing::Message() << t.Name << ", " << m.Name);
      edtext::TSplitFixture f(t.Text);
      if (!m.Split) f.E->SetAlternateView(nullptr, false);
      f.E->SetWordWrap(m.Wrap, m.Indent);
      ExpectSameAsSynchronous(*f.E, std::string(t.Name) + ", " + m.Name);
    }
  }
}

TEST(EditorTextBackground, EditsAroundAPassThatEndedInsideAParagraphLeaveTheTablesRight) {
  // The layout stops inside the long paragraph; the edit goes before the paragraph (moving the stop), before the
  // stop inside the paragraph, after it, across it, or breaks the paragraph before it, and the lookups that finish
  // the work go on from the tables.
  constexpr int64_t kLay = TVQEditorText::kBatchLayoutBytes;
  const std::string head = WordsText(30, 21);
  const std::string text = head + LongParagraph(5 * kLay, 22, "    ") + "\n" + WordsText(30, 23);
  const auto paraStart = static_cast<int64_t>(head.size());
  struct {
    const char* Name;
    int64_t At;  // from the paragraph's start; negative: before it
    const char* Insert;
    int64_t Delete;
  } edits[] = {
      {"before the paragraph", -40, "several more words ", 0},
      {"inside, before the stop", 500, "inserted words ", 3},
      {"inside, after the stop", 4 * kLay, "x", 0},
      {"a break before the stop", 1000, "\r\n", 0},
      {"deleting across the stop", 2000, "", kLay},
  };
  for (const TWrapMode& m : kBudgetModes) {
    if (m.Wrap == 0) continue;
    for (const auto& ed : edits) {
      SCOPED_TRACE(testing::Message() << m.Name << ", " << ed.Name);
      edtext::TSplitFixture f(text);
      TVQEditorText& e = *f.E;
      if (!m.Split) e.SetAlternateView(nullptr, false);
      e.SetWordWrap(m.Wrap, m.Indent);
      // Holding the layout lock keeps the worker out: a lookup does the passes itself and stops as soon as it has
      // its line, here just inside the long paragraph.
      std::lock_guard hold(e.LayoutLock);
      e.RescanLineBreaks(true);
      e.LockLinesTo(e.LineOfOffset(avMain, paraStart) + 3, avMain);
      e.Unlock();
      ASSERT_FALSE(e.LinesComplete[avMain]);
      const TVQEditorLineBreak stop = e.LineEntry(avMain, e.LineCounts[avMain] - 1);
      ASSERT_EQ(stop.Kind, 0u) << "the table should end at a wrap point";
      ASSERT_GT(stop.Start, paraStart + kLay / 2);
      ASSERT_LT(stop.Start, paraStart + 2 * kLay);
      f.Buffer->DeleteBetween(paraStart + ed.At, paraStart + ed.At + ed.Delete);
      f.Buffer->InsertBytesAt(ed.Insert, static_cast<int64_t>(std::strlen(ed.Insert)), paraStart + ed.At);
      ExpectSameAsSynchronous(e, std::string(m.Name) + ", " + ed.Name);
    }
  }
}

}  // namespace
