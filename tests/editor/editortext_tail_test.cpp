// A jump to the end of a long text that the background worker has not reached: the end shows at once, laid out
// as a full layout lays it out; paging up lays out the text above it; when the worker gets there the indexes become
// exact under the top line and the caret; a drag of the scroll bar to its end and an edit at the end work too.
//
// The texts are a few megabytes: the tests lower the distance past the worker at which a jump lays out a tail, so
// that the worker, which hands over a bounded number of batches before the window thread takes them, is certainly
// far from the end when the jump comes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/editortext_fixture.h"
#include "platform/qtdispatcher.h"

namespace tail_test {

using edtext::TTextFixture;

// Paragraphs of words of varied length, many longer than the 400-pixel view; CR LF and LF breaks.
std::string ManyWords(int Paras, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::string t;
  for (int p = 0; p < Paras; ++p) {
    const int words = static_cast<int>(rng() % 14);
    for (int w = 0; w < words; ++w) {
      if (w > 0) t += ' ';
      t.append(1 + rng() % 9, static_cast<char>('a' + rng() % 26));
    }
    t += rng() % 5 == 0 ? "\r\n" : "\n";
  }
  return t;
}

struct TDispatcher {
  TDispatcher() { plat::SetMainThreadDispatcher(&Dispatcher); }
  ~TDispatcher() { plat::SetMainThreadDispatcher(nullptr); }
  plat::TQtMainThreadDispatcher Dispatcher;
};

constexpr int kParas = 100000;

using TEntries = std::vector<std::pair<int64_t, int>>;

TEntries LinesOf(TVQEditorText& E, int From, int To) {
  TEntries r;
  for (int i = From; i < To; ++i)
    r.emplace_back(E.LineEntry(avMain, i).Start, static_cast<int>(E.LineEntry(avMain, i).Kind));
  return r;
}

// An editor over Text with its tables complete, for comparison.
struct TReference {
  TReference(const std::string& Text, int Wrap) : F(Text) {
    F.E->SetWordWrap(Wrap, 0);
    F.E->WaitForWholeText();
  }
  // The line starting where E's line I starts, and the lines from there.
  TEntries LinesFrom(TVQEditorText& E, int I, int N) {
    const int at = F.E->LineOfOffset(avMain, E.LineEntry(avMain, I).Start);
    return LinesOf(*F.E, at, at + N);
  }
  TTextFixture F;
};

// The editor over Text after its first screen, the worker far from the end, jump distances lowered.
void FirstScreen(TTextFixture& F, int Wrap) {
  TVQEditorText& e = *F.E;
  e.TailJumpBytes = 256 << 10;
  e.TailBytes = 16 << 10;
  e.SetWordWrap(Wrap, 0);
  e.LockLinesTo(e.VisibleLines[avMain] + 1, avMain);
  e.Unlock();
  ASSERT_FALSE(e.TablesComplete());
}

TEST(EditorTextTail, AJumpToTheEndShowsItAtOnceAndTheIndexesBecomeExactWhenTheWorkerArrives) {
  struct Case {
    const char* Name;
    int Wrap;
    bool ByEvents;  // the worker gets there through its posted progress calls, else through a lookup that waits
  } cases[] = {
      {"wrapped at the view's width, a lookup waits", -1, false},
      {"wrapped at the view's width, progress calls", -1, true},
      {"wrapped after 30 columns", 30, false},
      {"not wrapped: paragraphs", 0, false},
  };
  const std::string text = ManyWords(kParas, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatcher dispatcher;
    TTextFixture f(text);
    TVQEditorText& e = *f.E;
    FirstScreen(f, c.Wrap);
    e.CaretEnd(cmWholeText);
    EXPECT_EQ(e.TailsPlaced, 1);
    ASSERT_FALSE(e.TablesComplete()) << "the worker got to the end first: lower the jump distance";
    EXPECT_EQ(e.ActiveCaret().Offset, e.DataSize());
    EXPECT_EQ(e.ActiveCaret().Line, e.LineCounts[avMain] - 2);
    EXPECT_EQ(e.TopLines[avMain], e.LineCounts[avMain] - 1 - e.VisibleLines[avMain]);
    EXPECT_TRUE(e.LineLaidOut(avMain, e.TopLines[avMain]));
    // The last page is laid out as a full layout lays it out.
    TReference ref(text, c.Wrap);
    const int page = e.VisibleLines[avMain] + 1;
    EXPECT_EQ(LinesOf(e, e.TopLines[avMain], e.TopLines[avMain] + page), ref.LinesFrom(e, e.TopLines[avMain], page));

    // Paging up lays out the text above the tail; every page shown is the full layout's.
    for (int i = 0; i < 12; ++i) {
      e.CaretUp(cmWholePage);
      const int top = e.TopLines[avMain];
      ASSERT_TRUE(e.LineLaidOut(avMain, top)) << "page " << i;
      ASSERT_TRUE(e.LineLaidOut(avMain, e.ActiveCaret().Line)) << "page " << i;
      ASSERT_EQ(LinesOf(e, top, top + page), ref.LinesFrom(e, top, page)) << "page " << i;
    }
    ASSERT_FALSE(e.TablesComplete());
    const int64_t topStart = e.LineEntry(avMain, e.TopLines[avMain]).Start;
    const int64_t caret = e.ActiveCaret().Offset;

    // The worker closes the gap: the top line and the caret keep their text, their indexes become exact.
    if (c.ByEvents) {
      QElapsedTimer t;
      t.start();
      while (!e.TablesComplete() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } else {
      e.WaitForWholeText();
    }
    ASSERT_TRUE(e.TablesComplete());
    EXPECT_FALSE(e.HasTail());
    EXPECT_EQ(e.LineEntry(avMain, e.TopLines[avMain]).Start, topStart);
    EXPECT_EQ(e.TopLines[avMain], ref.F.E->LineOfOffset(avMain, topStart));
    EXPECT_EQ(e.ActiveCaret().Offset, caret);
    EXPECT_EQ(e.ActiveCaret().Line, ref.F.E->LineOfOffset(avMain, caret));
    EXPECT_EQ(e.LineCounts[avMain], ref.F.E->LineCounts[avMain]);
    EXPECT_EQ(LinesOf(e, 0, e.LineCounts[avMain]), LinesOf(*ref.F.E, 0, ref.F.E->LineCounts[avMain]));
    EXPECT_EQ(f.Paras(), ref.F.Paras());
  }
}

// A drag of the vertical bar to its end goes to the end, not to the last page laid out.
TEST(EditorTextTail, DraggingTheBarToItsEndShowsTheEnd) {
  TDispatcher dispatcher;
  const std::string text = ManyWords(kParas, 42);
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  FirstScreen(f, -1);
  e.ScrollToLineIndex(e.LineEstimate(avMain).Total(), avMain);
  EXPECT_EQ(e.TailsPlaced, 1);
  const int top = e.TopLines[avMain];
  EXPECT_EQ(top, e.LineCounts[avMain] - 1 - e.VisibleLines[avMain]);
  EXPECT_EQ(e.LineEntry(avMain, e.LineCounts[avMain] - 1).Start, e.DataSize());
  // A drag into the middle of the hole goes to the nearer side laid out.
  e.ScrollToLineIndex(top / 2 + e.LineEstimate(avMain).Total() / 100, avMain);
  EXPECT_TRUE(e.LineLaidOut(avMain, e.TopLines[avMain]));
  EXPECT_TRUE(e.LineLaidOut(avMain, e.TopLines[avMain] + e.VisibleLines[avMain] - 1));
}

// Typing at the end while the tail is shown: the tail goes, the edit lands without waiting for the worker (the
// caret placed after it lays out a new tail), and the tables end right.
TEST(EditorTextTail, TypingAtTheEndLandsAndTheTablesEndRight) {
  TDispatcher dispatcher;
  const std::string text = ManyWords(kParas, 43);
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  FirstScreen(f, -1);
  e.CaretEnd(cmWholeText);
  ASSERT_TRUE(e.HasTail());
  e.BeginUndoEdit<TVQEditorUndoTyping>();
  f.Buffer->InsertBytesAt("the end", 7, f.Buffer->Size);
  e.EndUndoEdit();
  EXPECT_FALSE(e.TablesComplete());
  EXPECT_EQ(e.TailsPlaced, 2);
  EXPECT_EQ(e.ActiveCaret().Offset, e.DataSize());
  EXPECT_TRUE(e.LineLaidOut(avMain, e.ActiveCaret().Line));
  EXPECT_EQ(e.LineEntry(avMain, e.ActiveCaret().Line + 1).Start, e.DataSize());
  e.WaitForWholeText();
  EXPECT_EQ(f.Text(), text + "the end");
  TReference ref(text + "the end", -1);
  EXPECT_EQ(LinesOf(e, 0, e.LineCounts[avMain]), LinesOf(*ref.F.E, 0, ref.F.E->LineCounts[avMain]));
  EXPECT_EQ(f.Paras(), ref.F.Paras());
  EXPECT_EQ(e.ActiveCaret().Line, e.LineOfOffset(avMain, e.ActiveCaret().Offset));
}

}  // namespace tail_test
