// The conversion cache's index file: the exact bytes against a golden file packed independently
// (tools/gen_cache_index_golden.py), reading back, and every way a damaged or foreign index is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConversionCacheFixture.h"
#include "support/TestPaths.h"

namespace conversioncacheindex_test {

namespace fs = std::filesystem;
using namespace cachetest;

namespace {

constexpr auto kConv = TCacheList::Converter;
constexpr auto kIF = TCacheList::IFilter;

// A file that cannot be opened reads as an empty string, so callers must check for that
// themselves.
std::string ReadAll(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// cache_ plays the running program. A second TTestCache over the same prefs_ plays the next start:
// it finds the same folder and knows only what the index file tells it.
class CacheIndexTest : public CacheTest {
 protected:
  fs::path IndexPath() const { return CacheFolder() / "Tarvex 4 Conversion Cache.dat"; }
  // The stream is a temporary, so the bytes are flushed and the file closed before the call
  // returns. It creates no folder: the cache folder must already exist.
  void WriteIndexBytes(const std::string& Bytes) { std::ofstream(IndexPath(), std::ios::binary) << Bytes; }

  // The items of the golden file, made through queries and outcomes with a clock of quarter days.
  void MakeGoldenItems() {
    cache_.Clock = 46000.5;
    cache_.Step = 0.25;
    // In UTF-16 the last letter before ".pdf" takes two units, so b has 15 units but 14
    // characters; a length counted in characters would not match the golden bytes.
    const std::u16string a = u"/docs/a.doc", b = u"/docs/b \u00fc\U0001F600.pdf";
    cache_.Times[a] = 45999.75;  // b's time cannot be read: 0
    // A negative answer tells the client to convert into that slot, and the outcome is reported
    // with the same negative number. Both lists draw slots from one counter, so reordering these
    // queries changes the golden bytes.
    ASSERT_EQ(cache_.Query(kConv, b, 1), -4096);
    cache_.RecordOutcome(kConv, -4096, coPassword, 1);
    ASSERT_EQ(cache_.Query(kConv, a, 1), -4097);
    MakeFile(TextPath(4097), 11);
    cache_.RecordOutcome(kConv, -4097, coStored, 1);
    ASSERT_EQ(cache_.Query(kIF, a, 1), -4098);
    cache_.RecordOutcome(kIF, -4098, coNoText, 1);
    // A path too long for the index: it is left out of the file.
    ASSERT_EQ(cache_.Query(kConv, u"/docs/" + std::u16string(515, u'x'), 1), -4099);
    // The path has 6 + 515 = 521 units, one over the limit of 520, but it still uses up slot 4099.
    cache_.RecordOutcome(kConv, -4099, coFailed, 1);
  }
};

TEST_F(CacheIndexTest, WrittenIndexMatchesTheGoldenFileAndReadsBack) {
  MakeGoldenItems();
  ASSERT_TRUE(cache_.WriteIndex());
  const std::string golden = ReadAll(fs::path(TARVEX_TEST_DATA) / "conversion_cache_index.dat");
  // Without this, a missing golden file and a missing index would compare as equal.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadAll(IndexPath()), golden);

  TTestCache next(prefs_);
  ASSERT_TRUE(next.LoadIndex());
  // The counter is stored by itself, not derived from the items: the highest slot in the file is
  // 4098, yet 4099 must not be handed out again.
  EXPECT_EQ(next.NextId(), 4100);
  EXPECT_EQ(next.TotalSize(), 11);
  TCacheIndex expected = cache_.ToIndex();
  std::erase_if(expected.Lists[0], [](const TCacheIndexItem& i) { return i.Id == 4099; });
  const TCacheIndex loaded = next.ToIndex();
  EXPECT_EQ(loaded.Lists, expected.Lists);
  // Loaded items are held by nobody and answer as before.
  EXPECT_EQ(next.Query(kConv, u"/docs/a.doc", 5), 4097);
  // Answers from 4096 up are slots to read; smaller positive ones are recorded outcomes, returned
  // in place of a slot.
  EXPECT_EQ(next.Query(kIF, u"/docs/a.doc", 5), coNoText);
}

TEST_F(CacheIndexTest, DamagedOrForeignIndexesGiveAnEmptyCache) {
  MakeGoldenItems();
  const std::string good = EncodeCacheIndex(cache_.ToIndex());
  // Overwrites four bytes of a copy, lowest byte first, so each case has a single damaged field:
  // 300 becomes 2C 01 00 00. The unsigned cast makes -1 four FF bytes.
  auto withInt32 = [&](size_t Offset, int32_t Value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[Offset + i] = static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 255);
    return bytes;
  };
  // The version is at byte 0, the next id at 4, the first list's item count at 16 and its first
  // name's length at 20.
  const size_t firstCount = 16, firstLength = 20;
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string error;  // what the file reader says; empty where the items' check refuses it
  };
  const Case cases[] = {
      {"version 300", withInt32(0, 300), u"Cache out of date"},
      {"name length 0", withInt32(firstLength, 0), u"Invalid file name length"},
      {"name length 521", withInt32(firstLength, 521), u"Invalid file name length"},
      {"count beyond the bytes", withInt32(firstCount, 1000000), u"Invalid item count"},
      {"negative count", withInt32(firstCount, -1), u"Invalid item count"},
      {"next id below the slots", withInt32(4, 100), u""},
      {"empty file", "", u"Index truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIndexBytes(c.bytes);
    TCacheIndex read;
    std::u16string error;
    // The next id of 100 passes here because its bytes are well formed; it takes LoadIndex, which
    // also checks the items, to refuse it.
    EXPECT_EQ(ReadCacheIndexFile(plat::FileNameToUnicode(IndexPath().string()), read, error), c.error.empty());
    EXPECT_EQ(plat::Utf16ToUtf8(error), plat::Utf16ToUtf8(c.error));
    TTestCache next(prefs_);
    EXPECT_FALSE(next.LoadIndex());
    EXPECT_EQ(next.List(kConv).Count() + next.List(kIF).Count(), 0u);
    EXPECT_EQ(next.NextId(), kFirstCacheSlotId);
    EXPECT_EQ(next.TotalSize(), 0);
  }
  // Cut anywhere, the index never gives items from missing bytes.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    TCacheIndex index;
    std::u16string error;
    // The loop stops one byte short of the full size, so each cut is a true prefix, including
    // those that end exactly between two items.
    ASSERT_FALSE(DecodeCacheIndex(std::string_view(good).substr(0, cut), index, error)) << cut;
    EXPECT_TRUE(index.Lists[0].empty() && index.Lists[1].empty());
  }
  // No index at all.
  fs::remove(IndexPath());
  TTestCache none(prefs_);
  EXPECT_FALSE(none.LoadIndex());
}

TEST_F(CacheIndexTest, InconsistentItemsAreRefused) {
  // The defaults make a valid item, so each case below breaks one rule.
  auto item = [](const char16_t* Name, int32_t Id, int32_t Status = csStored, int64_t Size = 5) {
    return TCacheIndexItem{Name, Id, Status, Size, 46000, 45000};
  };
  struct Case {
    const char* what;
    std::vector<TCacheIndexItem> converter, ifilter;
  };
  const Case cases[] = {
      {"slot below 4096", {item(u"/a", 4095)}, {}},
      {"slot not below NextId", {item(u"/a", 5000)}, {}},
      {"one slot twice", {item(u"/a", 4096)}, {item(u"/b", 4096)}},
      {"one path twice in a list", {item(u"/a", 4096), item(u"/a", 4097)}, {}},
      {"negative size", {item(u"/a", 4096, csStored, -1)}, {}},
      {"status that reads as a slot", {item(u"/a", 4096, 4096)}, {}},
      {"negative status", {item(u"/a", 4096, -2)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCacheIndex index;
    // Slots 4096 to 4999 are valid; 5000 is the next to be handed out, so no item may hold it yet.
    index.NextId = 5000;
    index.Lists = {c.converter, c.ifilter};
    // All cases share cache_, so a refused load must leave nothing behind for the next one.
    EXPECT_FALSE(cache_.LoadFrom(index));
    EXPECT_EQ(cache_.List(kConv).Count() + cache_.List(kIF).Count(), 0u);
  }
  // One path in both lists is fine; the total is the sum of the sizes whatever the header claimed.
  TCacheIndex index;
  index.NextId = 5000;
  index.TotalSize = 999;
  index.Lists[0] = {item(u"/a", 4096)};
  index.Lists[1] = {item(u"/a", 4097, csStored, 7)};
  ASSERT_TRUE(cache_.LoadFrom(index));
  // 5, the default size, plus 7.
  EXPECT_EQ(cache_.TotalSize(), 12);
}

TEST_F(CacheIndexTest, AbandonedConversionsAreDroppedWithTheirFiles) {
  TCacheIndex index;
  index.NextId = 4098;
  // An unfinished conversion costs only its own item, not the whole index. Slot 4097 gets no file
  // here and /b still stays: loading does not require the text to exist.
  index.Lists[0] = {{u"/a", 4096, csConverting, 0, 46000, 0}, {u"/b", 4097, csStored, 5, 46000, 0}};
  MakeFile(TextPath(4096), 3);
  MakeFile(SidePath(4096), 1);
  ASSERT_TRUE(cache_.LoadFrom(index));
  EXPECT_EQ(Item(u"/a"), nullptr);
  EXPECT_NE(Item(u"/b"), nullptr);
  EXPECT_FALSE(fs::exists(TextPath(4096)));
  EXPECT_FALSE(fs::exists(SidePath(4096)));
}

TEST_F(CacheIndexTest, EncodingLeavesOutNamesTheIndexCannotHold) {
  TCacheIndex index;
  index.NextId = 4100;
  // These limits mirror the reader's: it refuses a whole index over one name of length 0 or 521,
  // so writing such a name would lose all the other items.
  index.Lists[1] = {{std::u16string(520, u'a'), 4096, csStored, 0, 1, 2},
                    {std::u16string(521, u'b'), 4097, csStored, 0, 1, 2},
                    {u"", 4098, csStored, 0, 1, 2}};
  TCacheIndex back;
  std::u16string error;
  // Decoding succeeds only if the written count covers the one name kept, not all three.
  ASSERT_TRUE(DecodeCacheIndex(EncodeCacheIndex(index), back, error)) << plat::Utf16ToUtf8(error);
  ASSERT_EQ(back.Lists[1].size(), 1u);
  EXPECT_EQ(back.Lists[1][0], index.Lists[1][0]);
}

TEST_F(CacheIndexTest, NoIndexIsWrittenWhereTheCacheFolderCannotBe) {
  // Storing an item first makes the cache folder, whose permissions are then changed.
  Store(u"/d/a.doc", 5);
  // A cache folder that others may write into is refused.
  fs::permissions(CacheFolder(), fs::perms::all);
  EXPECT_FALSE(cache_.WriteIndex());
  EXPECT_FALSE(fs::exists(IndexPath()));
}

}  // namespace

}  // namespace conversioncacheindex_test
