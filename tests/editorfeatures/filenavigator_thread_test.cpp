// The background parse: the hand-over on the main thread, edits while a parse runs (stopped, nothing handed
// over, or the result of the text the parse began on), cancelling, and a buffer that goes away first.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "editorfeatures/FileNavigator.h"
#include "filenavigator_fixtures.h"
#include "platform/eventloop.h"
#include "support/WaitUntil.h"
#include "textbuffer/VQEditDataBuffered.h"

using namespace fns;
using namespace std::chrono_literals;

namespace {

template <class Pred>
bool Eventually(Pred P, std::chrono::milliseconds Limit = 10000ms) {
  return testsupport::WaitUntil(P, Limit);
}

// A scheme whose one search over a long run of letters takes minutes unless it is aborted.
Scheme SlowScheme() {
  Scheme s;
  El slow;
  slow.regex = "\\w*[0-9]";
  s.layouts = {Layout{"Main", {slow}}};
  return s;
}

std::string Functions(int From, int To) {
  std::string s;
  for (int i = From; i < To; ++i) s += "func f" + std::to_string(i) + "() {\n  x\n}\n";
  return s;
}

int ChildCount(const TFileNavigatorDataNode& N) {
  int n = 0;
  for (const TFileNavigatorDataNode* c = N.FirstChild; c; c = c->NextSibling) ++n;
  return n;
}

class FileNavigatorThread : public ::testing::Test {
 protected:
  plat::TEventLoop loop;
  void SetUp() override { plat::SetMainThreadDispatcher(&loop); }
  void TearDown() override { plat::SetMainThreadDispatcher(nullptr); }

  struct THandOver {
    int Count = 0;
    std::unique_ptr<TFileNavigatorData> Data;
    std::vector<TFileNavigatorFold> Folds;
    bool OnMainThread = true;
  };
  TFileNavigatorParser::TParsedCallback Receiver(THandOver& H) {
    return [this, &H](std::unique_ptr<TFileNavigatorData> Data, const std::vector<TFileNavigatorFold>& Folds) {
      ++H.Count;
      H.OnMainThread = H.OnMainThread && loop.IsMainThread();
      H.Data = std::move(Data);
      H.Folds = Folds;
    };
  }
};

}  // namespace

TEST_F(FileNavigatorThread, AFinishedParseHandsOverOnTheMainThread) {
  auto scheme = CompiledScheme(BraceScheme(2));
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(Functions(0, 3), dfUtf8);
  THandOver h;
  int editor = 0;
  scheme->StartParse(*buffer, 1, Receiver(h), &editor);
  // The result waits for the main thread, so the parse counts as running until the loop serves it.
  EXPECT_TRUE(scheme->IsParsing());
  EXPECT_EQ(scheme->ParsingFor(), &editor);
  ASSERT_TRUE(loop.RunUntil([&] { return h.Count == 1; }, 10000ms));
  EXPECT_TRUE(h.OnMainThread);
  ASSERT_NE(h.Data, nullptr);
  EXPECT_EQ(ChildCount(*h.Data), 3);
  EXPECT_EQ(h.Folds.size(), 3u);
  EXPECT_EQ(scheme->FoldingRanges, h.Folds);
  ASSERT_TRUE(Eventually([&] { return !scheme->IsParsing(); }));
  EXPECT_EQ(scheme->ParsingFor(), nullptr);
  // A second parse of the same scheme after the first ended on its own.
  scheme->StartParse(*buffer, 1, Receiver(h), &editor);
  ASSERT_TRUE(loop.RunUntil([&] { return h.Count == 2; }, 10000ms));
  EXPECT_EQ(ChildCount(*h.Data), 3);
}

TEST_F(FileNavigatorThread, AnEditStopsARunningSearchAndNothingIsHandedOver) {
  auto scheme = CompiledScheme(SlowScheme());
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(std::string(100000, 'a'), dfUtf8);
  THandOver h;
  scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
  std::this_thread::sleep_for(20ms);  // the point: the edit comes while the search is under way
  // The edit waits for the worker's answer: without the abort it would wait for minutes.
  buffer->InsertTextAt(u"b", 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !scheme->IsParsing(); }, 10000ms));
  EXPECT_EQ(h.Count, 0);
  EXPECT_EQ(buffer->Size, 100001) << "the edit went through";
}

TEST_F(FileNavigatorThread, AHandOverDescribesTheTextTheParseBeganOn) {
  // Edits land at random moments of a parse: it is stopped (no hand-over), or it had already finished and
  // waited for the main thread (an edit on the main thread spares it), and then its result is that of the text
  // before the edit, never a mix.
  auto scheme = CompiledScheme(BraceScheme(2));
  int count = 200;
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(Functions(0, count), dfUtf8);
  std::mt19937 random(64);
  int handed = 0;
  for (int round = 0; round < 40; ++round) {
    THandOver h;
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));  // the point: an edit at any moment
    const int before = count;
    buffer->InsertTextAt(plat::Utf8ToUtf16(Functions(count, count + 1)), 0);
    ++count;
    ASSERT_TRUE(loop.RunUntil([&] { return !scheme->IsParsing(); }, 10000ms));
    if (h.Count == 0) continue;
    ++handed;
    ASSERT_NE(h.Data, nullptr);
    EXPECT_EQ(ChildCount(*h.Data), before) << "round " << round;
  }
  // Without edits the result is that of the final text.
  THandOver h;
  scheme->StartParse(*buffer, 2, Receiver(h), nullptr);
  ASSERT_TRUE(loop.RunUntil([&] { return h.Count == 1; }, 10000ms));
  EXPECT_EQ(ChildCount(*h.Data), count);
  RecordProperty("HandedOverDuringEdits", handed);
}

TEST_F(FileNavigatorThread, CancelledParsesHandNothingOver) {
  THandOver h;
  {
    // Cancelled while it searches.
    auto scheme = CompiledScheme(SlowScheme());
    TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(std::string(100000, 'a'), dfUtf8);
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    std::this_thread::sleep_for(10ms);  // the point: the cancel comes while the search is under way
    scheme->CancelParse();
    EXPECT_FALSE(scheme->IsParsing());
  }
  {
    // Cancelled while its result waits for the main thread: cancelling serves the call, which then does nothing.
    auto scheme = CompiledScheme(BraceScheme(2));
    TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(Functions(0, 3), dfUtf8);
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return loop.HasPendingWork(); })) << "the result waits for the loop";
    scheme->CancelParse();
    // Starting a parse cancels one that runs.
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    ASSERT_TRUE(loop.RunUntil([&] { return h.Count == 1; }, 10000ms));
  }
  {
    // The buffer goes first (it stops its workers); the scheme goes later.
    auto scheme = CompiledScheme(SlowScheme());
    TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromEncoded(std::string(100000, 'a'), dfUtf8);
    scheme->StartParse(*buffer, 1, Receiver(h), nullptr);
    std::this_thread::sleep_for(10ms);  // the point: the buffer goes while the search is under way
    buffer.reset();
    EXPECT_FALSE(scheme->IsParsing());
  }
  loop.RunUntil([] { return false; }, 50ms);
  EXPECT_EQ(h.Count, 1);
}
