// Characters beyond U+FFFF in the byte buffers: stored as four-byte UTF-8 or as UTF-32 they read as their
// surrogate pair, exactly as the UTF-16 string buffer reads them, in every storage and both directions; counts,
// ranges, literal search and conversion agree; and edits of the block buffer never split the bytes of one stored
// character.
//
// The differential tests draw random text of ASCII, BMP and supplementary characters, encode it with glibc's
// iconv (an encoder independent of this system) into each Unicode format, and compare every reading with the
// UTF-16 string buffer's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffered_checks.h"
#include "decode_buffers.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Random text: a character in three ASCII, then BMP (no surrogates) and supplementary characters, a few of them
// line breaks, so that CR LF and pairs sit next to each other.
std::u16string RandomText(std::mt19937& rng, size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) {
    switch (rng() % 7) {
      case 0:
      case 1: text += static_cast<char16_t>(0x20 + rng() % 0x5F); break;
      case 2: text += (rng() % 2) ? u"\r\n" : u"\n"; break;
      case 3: {
        char16_t c;
        do c = static_cast<char16_t>(0x80 + rng() % 0xFF7E);
        while (c >= 0xD800 && c <= 0xDFFF);
        text += c;
        break;
      }
      default: {
        const char32_t cp = (rng() % 4 == 0) ? 0x1F600 + rng() % 0x50 : 0x10000 + rng() % 0x100000;
        text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
  }
  return text;
}

std::string Utf16LEBytes(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) s += static_cast<char>(c & 0xFF), s += static_cast<char>(c >> 8);
  return s;
}

struct TUnicodeFormat {
  TVQEditDataFormat Format;
  const char* IconvName;
};
constexpr TUnicodeFormat kUnicodeFormats[] = {
    {1, "UTF-8"}, {6, "UTF-16LE"}, {7, "UTF-16BE"}, {4, "UTF-32LE"}, {5, "UTF-32BE"}};

std::string Encode(std::u16string_view text, const char* to) {
  const std::optional<std::string> bytes = Glibc("UTF-16LE", to, Utf16LEBytes(text));
  EXPECT_TRUE(bytes.has_value()) << to;
  return bytes.value_or("");
}

TEST(Supplementary, EveryFormatAndStorageReadsLikeTheUtf16Buffer) {
  std::mt19937 rng(20);
  for (int round = 0; round < 4; ++round) {
    const std::u16string text = RandomText(rng, 300);
    const std::u16string reversed(text.rbegin(), text.rend());
    for (const TUnicodeFormat& f : kUnicodeFormats) {
      const std::string bytes = Encode(text, f.IconvName);
      for (TByteStorage kind : kAllStorages) {
        SCOPED_TRACE(std::string(f.IconvName) + " in the " + StorageName(kind));
        auto b = MakeByteBuffer(kind, bytes, f.Format);
        const TReadTrace fwd = ReadForward(*b);
        ASSERT_EQ(fwd.Chars, text);
        TReadTrace bwd = ReadBackward(*b);
        ASSERT_EQ(bwd.Chars, reversed);
        // The same boundaries both ways: backward reading stops where forward reading started each unit.
        std::vector<int64_t> starts = {0};
        starts.insert(starts.end(), fwd.Offsets.begin(), fwd.Offsets.end() - 1);
        std::reverse(bwd.Offsets.begin(), bwd.Offsets.end());
        ASSERT_EQ(bwd.Offsets, starts);
        // Bulk reads, counts and ranges agree with the single reads.
        std::u16string bulk(text.size() + 8, u'\0');
        PosVQEdit p = PosIn(*b, 0);
        size_t n = 0;
        while (size_t got = b->ReadNextChars(p, bulk.data() + n, 7, b->Size, nullptr, false)) n += got;
        bulk.resize(n);
        EXPECT_EQ(bulk, text);
        EXPECT_EQ(b->CharCountBetween(0, b->Size), static_cast<int64_t>(text.size()));
        std::vector<int64_t> bounds = starts;
        bounds.push_back(b->Size);
        for (int k = 0; k < 20; ++k) {
          const size_t i = rng() % bounds.size(), j = i + rng() % (bounds.size() - i);
          EXPECT_EQ(b->CharCountBetween(bounds[i], bounds[j]), static_cast<int64_t>(j - i));
          std::u16string range;
          b->GetRangeText(PosIn(*b, bounds[i]), range, bounds[j]);
          EXPECT_EQ(range, text.substr(i, j - i)) << bounds[i] << ".." << bounds[j];
          PosVQEdit q = PosIn(*b, bounds[i]);
          b->SkipForward(q, static_cast<int64_t>(j - i));
          EXPECT_EQ(q.Offset, bounds[j]);
          b->SkipBackward(q, static_cast<int64_t>(j - i));
          EXPECT_EQ(q.Offset, bounds[i]);
        }
        // Every boundary is valid, and each aligns to itself.
        for (int64_t o : bounds) {
          PosVQEdit q = PosIn(*b, o);
          b->AlignPos(q, false);
          ASSERT_EQ(q.Offset, o);
          ASSERT_TRUE(b->IsValidOffset(o)) << o;
        }
      }
    }
  }
}

TEST(Supplementary, LiteralSearchFindsThePairAtTheSameUnits) {
  const std::u16string text = u"x\U0001F600y\U00020000z\U0001F603\U0001F600";
  for (const TUnicodeFormat& f : kUnicodeFormats) {
    const std::string bytes = Encode(text, f.IconvName);
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::string(f.IconvName) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, f.Format);
      const TReadTrace t = ReadForward(*b);
      auto unitAt = [&](int64_t offset) {
        return offset == 0 ? 0 : std::find(t.Offsets.begin(), t.Offsets.end(), offset) - t.Offsets.begin() + 1;
      };
      for (std::u16string_view needle : {std::u16string_view(u"\U0001F600"), std::u16string_view(u"\U00020000")}) {
        std::vector<int64_t> got;
        PosVQEdit p = PosIn(*b, 0);
        for (int64_t r; (r = b->FindText(needle, p, b->Size)) >= 0;) got.push_back(unitAt(r));
        std::vector<int64_t> want;
        for (size_t at = text.find(needle); at != std::u16string::npos; at = text.find(needle, at + 1))
          want.push_back(static_cast<int64_t>(at));
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(Supplementary, ConversionKeepsTheCharacter) {
  // The UTF-16 buffer holding "a😀b", converted in place to UTF-8, reads back as a, the pair, b.
  auto b = TVQEditorDataBuffered::CreateFromEncoded(Utf16LEBytes(u"a\U0001F600b"), 6);
  b->ConvertFormat(6, 1);
  EXPECT_EQ(ContentOf(*b),
            "a\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(ReadForward(*b).Chars, u"a\U0001F600b");
  // And on through UTF-32 and back to UTF-16: the bytes glibc writes at each step.
  const std::u16string text = u"\U00010000\U0010FFFF\U0001F600\u00E9";
  auto c = TVQEditorDataBuffered::CreateFromEncoded(Encode(text, "UTF-8"), 1);
  for (const TUnicodeFormat& f : {kUnicodeFormats[3], kUnicodeFormats[4], kUnicodeFormats[2], kUnicodeFormats[0]}) {
    c->ConvertFormat(c->DataFormat, f.Format);
    EXPECT_EQ(ContentOf(*c), Encode(text, f.IconvName)) << f.IconvName;
    EXPECT_EQ(ReadForward(*c).Chars, text) << f.IconvName;
  }
}

// Edits at the position between the halves take the sequence's start: deleting from there removes the whole
// character, deleting up to there keeps it, an insertion lands before it.
TEST(Supplementary, EditsNeverSplitAStoredCharacter) {
  struct Row {
    const char* name;
    TVQEditDataFormat format;
    const char* iconvName;
  } formats[] = {{"utf8", 1, "UTF-8"}, {"utf32le", 4, "UTF-32LE"}, {"utf32be", 5, "UTF-32BE"}};
  for (const Row& f : formats) {
    SCOPED_TRACE(f.name);
    const std::u16string text = u"a\U0001F600b";
    const std::string bytes = Encode(text, f.iconvName);
    const int64_t unit = f.format == 1 ? 1 : 4, mid = unit + 2, after = unit + 4;
    {
      auto b = TVQEditorDataBuffered::CreateFromEncoded(bytes, f.format);
      PosVQEdit p = PosIn(*b, mid);
      b->DeleteRange(p, after);
      EXPECT_EQ(ReadForward(*b).Chars, u"ab") << "from between the halves";
    }
    {
      auto b = TVQEditorDataBuffered::CreateFromEncoded(bytes, f.format);
      PosVQEdit p = PosIn(*b, 0);
      b->DeleteRange(p, mid);
      EXPECT_EQ(ReadForward(*b).Chars,
                u"\U0001F600"
                u"b")
          << "up to between the halves";
    }
    {
      auto b = TVQEditorDataBuffered::CreateFromEncoded(bytes, f.format);
      PosVQEdit p = PosIn(*b, mid);
      b->InsertText(p, u"X");
      EXPECT_EQ(ReadForward(*b).Chars, u"aX\U0001F600b") << "an insertion";
      EXPECT_EQ(p.Offset, 2 * unit);
    }
    {
      auto b = TVQEditorDataBuffered::CreateFromEncoded(bytes, f.format);
      PosVQEdit p = PosIn(*b, mid);
      b->ReplaceWithText(p, u"\U00020000", after);
      EXPECT_EQ(ReadForward(*b).Chars,
                u"a\U00020000"
                u"b")
          << "a replacement";
      auto copy = b->CopyRange(PosIn(*b, 0), mid);
      EXPECT_EQ(ContentOf(*copy), bytes.substr(0, static_cast<size_t>(unit))) << "a raw copy";
    }
    for (TByteStorage kind : kAllStorages) {
      auto b = MakeByteBuffer(kind, bytes, f.format);
      ByteString raw;
      b->GetRangeEncoded(PosIn(*b, mid), f.format, static_cast<int64_t>(bytes.size()), raw);
      EXPECT_EQ(raw, bytes.substr(static_cast<size_t>(unit)))
          << "raw bytes from between the halves, " << StorageName(kind);
      b->GetRangeEncoded(PosIn(*b, 0), 0, mid, raw);
      EXPECT_EQ(raw, bytes.substr(0, static_cast<size_t>(unit))) << "raw bytes up to between the halves";
    }
  }
}

// Random edits at random offsets (aligned as an editor aligns them) keep the bytes well-formed: the content is
// always what glibc writes for the model text, whose edits take the pair's start where the buffer's do.
TEST(Supplementary, RandomEditsKeepTheBytesWellFormed) {
  std::mt19937 rng(7);
  for (const TUnicodeFormat& f : {kUnicodeFormats[0], kUnicodeFormats[3], kUnicodeFormats[4]}) {
    SCOPED_TRACE(f.IconvName);
    std::u16string model = RandomText(rng, 60);
    auto b = MakeBlockBuffer(Encode(model, f.IconvName), f.Format, {5, 3, 17}, false);
    for (int step = 0; step < 300; ++step) {
      const TReadTrace t = ReadForward(*b);
      std::vector<int64_t> bounds = {0};
      bounds.insert(bounds.end(), t.Offsets.begin(), t.Offsets.end());
      // A unit index and its offset; between the halves the model edit takes the pair's start.
      auto pick = [&](size_t& unit) {
        unit = rng() % bounds.size();
        const int64_t offset = bounds[unit];
        if (unit > 0 && unit < model.size() && model[unit] >= 0xDC00 && model[unit] <= 0xDFFF) --unit;
        return offset;
      };
      size_t i, j;
      int64_t from = pick(i), to = pick(j);
      if (from > to) std::swap(from, to), std::swap(i, j);
      const std::u16string insert = RandomText(rng, rng() % 3);
      PosVQEdit p = PosIn(*b, from);
      switch (rng() % 3) {
        case 0:
          b->DeleteRange(p, to);
          model.erase(i, j - i);
          break;
        case 1:
          b->InsertText(p, insert);
          model.insert(i, insert);
          break;
        default:
          b->ReplaceWithText(p, insert, to);
          model.replace(i, j - i, insert);
          break;
      }
      ASSERT_EQ(ChainFault(*b), "");
      ASSERT_EQ(ContentOf(*b), Encode(model, f.IconvName)) << "step " << step;
    }
  }
}

}  // namespace
