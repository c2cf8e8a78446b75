// The cache of shaped lines: slots keyed by line number mod 4,096, reuse with and without eviction, temporary and
// orphaned lines freed by their last user, large lines leaving their slots, keys shifted after lines were removed
// or inserted, restyling in place, and two threads sharing one cache.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "editor/VQUniscribe.h"

namespace {

struct TCacheFixture {
  TUniscribeLineCache Cache{{QStringLiteral("DejaVu Sans")}, QFont(QStringLiteral("DejaVu Sans"), 11), 0, false};

  // The line of Key holding Text (one use held by the caller).
  TUniscribeLine* Build(int Key, const std::string& Text, bool MayEvict = false) {
    std::u16string t(Text.begin(), Text.end());
    std::vector<int64_t> ends;
    for (size_t i = 1; i <= t.size(); ++i) ends.push_back(static_cast<int64_t>(i));
    return Cache.BuildLine(Key, t, ends, 0, MayEvict, nullptr);
  }
  std::string TextOf(TUniscribeLine* L) { return L ? std::string(L->Text.begin(), L->Text.end()) : "(none)"; }
  // The text of the line cached for Key, without holding it.
  std::string Cached(int Key) { return TextOf(Cache.PeekLine(Key)); }
};

}  // namespace

// Lines 904 and 5000 share a slot: an unused 904 is reused for 5000 with MayEvict; without it, or while 904 is
// held, 5000 is a temporary line that PutLine frees.
TEST(UniscribeCache, SharedSlotWithAndWithoutEviction) {
  struct TCase {
    const char* Name;
    bool MayEvict, Held904;
    bool Reused;
  };
  for (const TCase& c : {TCase{"evict", true, false, true}, TCase{"no evict", false, false, false},
                         TCase{"evict while held", true, true, false}}) {
    SCOPED_TRACE(c.Name);
    TCacheFixture f;
    TUniscribeLine* l904 = f.Build(904, "nine");
    if (!c.Held904) f.Cache.PutLine(l904);
    TUniscribeLine* l5000 = f.Build(5000, "five", c.MayEvict);
    EXPECT_EQ(l5000 == l904, c.Reused);
    EXPECT_EQ(l5000->LineKey, c.Reused ? 5000 : TUniscribeLine::kTemporaryKey);
    EXPECT_EQ(f.Cached(904), c.Reused ? "(none)" : "nine");
    EXPECT_EQ(f.Cache.LinesAlive(), c.Reused ? 1 : 2);
    f.Cache.PutLine(l5000);
    EXPECT_EQ(f.Cache.LinesAlive(), 1);
    EXPECT_EQ(f.Cached(c.Reused ? 5000 : 904), c.Reused ? "five" : "nine");
    if (c.Held904) f.Cache.PutLine(l904);
  }
}

// GetLine counts a use; negative keys build temporary lines; a line whose layout was discarded while held becomes
// an orphan when its slot is built again, and its holder's PutLine frees it.
TEST(UniscribeCache, UsesTemporaryAndOrphanedLines) {
  TCacheFixture f;
  TUniscribeLine* l = f.Build(7, "seven");
  f.Cache.PutLine(l);
  EXPECT_EQ(l->UseCount, 0);
  TUniscribeLine* got = f.Cache.GetLine(7);
  ASSERT_EQ(got, l);
  EXPECT_EQ(l->UseCount, 1);
  EXPECT_EQ(f.Cache.GetLine(7 + 4096), nullptr);

  TUniscribeLine* temp = f.Build(-1, "temp");
  EXPECT_EQ(temp->LineKey, TUniscribeLine::kTemporaryKey);
  EXPECT_EQ(f.Cache.LinesAlive(), 2);
  f.Cache.PutLine(temp);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);

  // Line 7 is still held; its layout is discarded and the line built again.
  f.Cache.InvalidateLines(7, 7, 0);
  EXPECT_EQ(l->LineKey, TUniscribeLine::kNoKey);
  TUniscribeLine* rebuilt = f.Build(7, "seven again");
  EXPECT_NE(rebuilt, l);
  EXPECT_EQ(l->LineKey, TUniscribeLine::kTemporaryKey);
  EXPECT_EQ(f.Cache.LinesAlive(), 2);
  f.Cache.PutLine(l);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);
  f.Cache.PutLine(rebuilt);
  // A discarded line without users is reused in place.
  f.Cache.InvalidateAll();
  TUniscribeLine* reused = f.Build(7, "seven once more");
  EXPECT_EQ(reused, rebuilt);
  f.Cache.PutLine(reused);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);
}

// ReleaseLine keeps small lines in their slots without a layout, frees large ones (or orphans them while held).
TEST(UniscribeCache, ReleaseLineKeepsOnlySmallLines) {
  TCacheFixture f;
  TUniscribeLine* small = f.Build(1, "small");
  f.Cache.ReleaseLine(small);
  EXPECT_EQ(small->LineKey, TUniscribeLine::kNoKey);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);

  TUniscribeLine* large = f.Build(2, std::string(600, 'x'));
  EXPECT_GT(large->GlyphCount, TUniscribeLineCache::kKeepGlyphs);
  f.Cache.ReleaseLine(large);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);
  EXPECT_EQ(f.Cache.PeekLine(2), nullptr);

  TUniscribeLine* held = f.Build(3, std::string(600, 'y'));
  ++held->UseCount;  // a second holder
  f.Cache.ReleaseLine(held);
  EXPECT_EQ(held->LineKey, TUniscribeLine::kTemporaryKey);
  EXPECT_EQ(f.Cache.LinesAlive(), 2);
  f.Cache.PutLine(held);
  EXPECT_EQ(f.Cache.LinesAlive(), 1);
}

// InvalidateLines: the lines in the range lose their layout, the lines after it move by the shift.
TEST(UniscribeCache, InvalidateLinesShiftsKeys) {
  {
    SCOPED_TRACE("two lines removed");
    TCacheFixture f;
    for (int k = 10; k <= 14; ++k) f.Cache.PutLine(f.Build(k, "line" + std::to_string(k)));
    f.Cache.InvalidateLines(10, 10, -2);
    EXPECT_EQ(f.Cached(9), "line11");
    EXPECT_EQ(f.Cached(10), "line12");
    EXPECT_EQ(f.Cached(11), "line13");
    EXPECT_EQ(f.Cached(12), "line14");
    EXPECT_EQ(f.Cached(13), "(none)");
    EXPECT_EQ(f.Cached(14), "(none)");
    EXPECT_EQ(f.Cache.MaxLine(), 12);
    EXPECT_EQ(f.Cache.LinesAlive(), 4);  // the old line 10 was freed
  }
  {
    SCOPED_TRACE("two lines inserted");
    TCacheFixture f;
    for (int k = 10; k <= 12; ++k) f.Cache.PutLine(f.Build(k, "line" + std::to_string(k)));
    f.Cache.InvalidateLines(10, 10, 2);
    EXPECT_EQ(f.Cached(10), "(none)");
    EXPECT_EQ(f.Cached(13), "line11");
    EXPECT_EQ(f.Cached(14), "line12");
    EXPECT_EQ(f.Cache.MaxLine(), 14);
  }
  {
    SCOPED_TRACE("a moved line meets a valid one");
    TCacheFixture f;
    for (int k = 8; k <= 11; ++k) f.Cache.PutLine(f.Build(k, "line" + std::to_string(k)));
    TUniscribeLine* held = f.Cache.GetLine(11);
    f.Cache.InvalidateLines(10, 10, -2);
    EXPECT_EQ(f.Cached(9), "line9");  // the valid line stays, the moved one goes
    EXPECT_EQ(held->LineKey, TUniscribeLine::kTemporaryKey);
    f.Cache.PutLine(held);
    EXPECT_EQ(f.Cache.LinesAlive(), 3);
  }
}

// RestyleAll restyles every cached line in place; the next user shapes it again.
TEST(UniscribeCache, RestyleAll) {
  TCacheFixture f;
  f.Cache.PutLine(f.Build(0, "ab cd"));
  f.Cache.PutLine(f.Build(1, "ef"));
  const int shaped = f.Cache.RunsShaped();
  f.Cache.RestyleAll(usfBold);
  for (int k : {0, 1}) {
    TUniscribeLine* l = f.Cache.GetLine(k);
    ASSERT_NE(l, nullptr);
    for (int r = 0; r < l->RunCount; ++r) EXPECT_EQ(l->Runs[r].FontStyle, usfBold);
    EXPECT_EQ(l->GlyphCount, 0);
    f.Cache.ShapeRuns(*l);
    EXPECT_GT(l->GlyphCount, 0);
    f.Cache.PutLine(l);
  }
  EXPECT_EQ(f.Cache.RunsShaped(), shaped + 3);
}

// The window thread and a layout worker build and release lines of one cache at once.
TEST(UniscribeCache, TwoThreadsShareTheCache) {
  TCacheFixture f;
  auto work = [&](int Base) {
    for (int i = 0; i < 200; ++i) {
      const int key = Base + i % 50;
      TUniscribeLine* l = f.Cache.GetLine(key);
      if (!l) l = f.Build(key, "line " + std::to_string(key), true);
      if (i % 3 == 0)
        f.Cache.ReleaseLine(l);
      else
        f.Cache.PutLine(l);
      if (i % 40 == 0) f.Cache.InvalidateLines(Base, Base + 10, 0);
    }
  };
  std::thread worker(work, 0);
  work(25);
  worker.join();
  f.Cache.InvalidateAll();
  // Every line left is in a slot: nothing temporary leaked.
  int inSlots = 0;
  for (int k = 0; k < 100; ++k) {
    TUniscribeLine* l = f.Build(k, "x", true);
    f.Cache.PutLine(l);
    ++inSlots;
  }
  EXPECT_EQ(f.Cache.LinesAlive(), inSlots);
}
