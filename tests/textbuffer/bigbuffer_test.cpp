// The memory text buffer: constructors, ranges and streams, the XML form and its decoding, byte search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "decode_buffers.h"
#include "support/TestFolders.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bigbuffer_test {

namespace {

using BigBuffer = TVQEditorDataBigBuffer;

// Reads from 0 to Size, so bytes that a constructor dropped beyond Size do not show. Taking the
// base class lets one helper serve different kinds of buffer.
std::string ContentOf(const TVQEditorData& b) {
  ByteString s;
  b.GetBytesBetween(s, 0, b.Size);
  return s;
}

// ---- Constructors.

TEST(BigBuffer, CreateSharesTheCallersArray) {
  auto bytes = std::make_shared<const ByteString>("shared");
  auto b = BigBuffer::Create(bytes, 10);
  EXPECT_EQ(b->Data().get(), bytes.get());
  EXPECT_TRUE(b->ReadOnly);
  EXPECT_EQ(b->Size, 6);
  EXPECT_EQ(BigBuffer::Create(nullptr, 1)->Size, 0);
  // Format 4 has four-byte characters, so six bytes round down to a Size of 4. The shared array
  // itself is not cut, which is why Data() still holds 6: Size, not the array's length, bounds the
  // content.
  auto odd = BigBuffer::Create(bytes, 4);
  EXPECT_EQ(odd->Size, 4) << "a partial last character is dropped, also from a shared array";
  EXPECT_EQ(odd->Data()->size(), 6u);
}

TEST(BigBuffer, CreateFromTextAndAnsi) {
  auto t = BigBuffer::CreateFromText(u"A\u20AC");
  EXPECT_EQ(t->DataFormat, 6);
  EXPECT_EQ(ContentOf(*t), std::string("A\0\xAC\x20", 4));
  auto empty = BigBuffer::CreateFromText(u"");
  EXPECT_EQ(empty->DataFormat, 6);
  EXPECT_EQ(empty->Size, 0);

  auto cyrillic = BigBuffer::CreateFromAnsi("\xC0", 1251);
  EXPECT_EQ(cyrillic->DataFormat, 9);
  std::u16string text;
  cyrillic->GetText(text);
  EXPECT_EQ(text, u"\u0410");
  // A code page without a data format: the bytes are taken as U+0000..U+00FF.
  auto unknown = BigBuffer::CreateFromAnsi("\xE9", 1361);
  EXPECT_EQ(unknown->DataFormat, 6);
  unknown->GetText(text);
  EXPECT_EQ(text, u"\u00E9");
  EXPECT_EQ(BigBuffer::CreateFromAnsi("", 1251)->DataFormat, AnsiDataFormat) << "an empty string has no code page";
}

TEST(BigBuffer, CreateFromStreamReadsFromTheCurrentPosition) {
  TMemoryStream s("xxHello");
  // Skipping the two x bytes first shows that loading starts where the stream stands: 2 plus 5
  // bytes leaves it at 7. A negative count, tried last, gives an empty buffer rather than an
  // error.
  s.SetPosition(2);
  auto b = BigBuffer::CreateFromStream(s, 5, 10, false);
  EXPECT_EQ(ContentOf(*b), "Hello");
  EXPECT_EQ(s.Position(), 7);
  EXPECT_EQ(BigBuffer::CreateFromStream(s, 0, 7, true)->DataFormat, 7);
  EXPECT_EQ(BigBuffer::CreateFromStream(s, -3, 7, true)->Size, 0);
}

TEST(BigBuffer, AShortStreamIsAnErrorNotContent) {
  TMemoryStream s("12345");
  EXPECT_THROW(BigBuffer::CreateFromStream(s, 10, 0, false), EReadError);
}

// The loader reads into an array it does not fill first: a file that shrinks between taking its size and
// reading it is an error, and the bytes never read cannot become content.
TEST(BigBuffer, AFileShortenedBeforeItIsReadIsAnErrorNotZeros) {
  testsupport::TTempFolder folder;
  {
    TFileStream f(folder.Name("shrinks"), TFileStream::fmCreate);
    const std::string content(100, 'a');
    f.WriteBuffer(content.data(), 100);
  }
  TFileStream f(folder.Name("shrinks"), TFileStream::fmOpenRead);
  // The file is cut through its path while f is already open, so 100 bytes are asked for and just
  // 40 exist. ASSERT is used because the rest proves nothing if the cut fails.
  ASSERT_EQ(::truncate(folder.Bytes("shrinks").c_str(), 40), 0);
  EXPECT_THROW(BigBuffer::CreateFromStream(f, 100, 1, false), EReadError);
  f.SetPosition(0);
  auto whole = BigBuffer::CreateFromStream(f, 40, 1, false);
  EXPECT_EQ(ContentOf(*whole), std::string(40, 'a'));
  EXPECT_EQ(whole->Data(), nullptr) << "read into an array of its own";
}

// A UTF-16 or UTF-32 unit cut short at the end: every constructor drops it, and a block buffer whose bytes end in
// one (after byte edits) reads it as one U+FFFD both ways, without reading past the end.
TEST(BigBuffer, AUnitCutShortAtTheEnd) {
  for (const TVQEditDataFormat format : {dfUtf16LE, dfUtf16BE, dfUtf32LE}) {
    const std::string whole = format == dfUtf32LE   ? std::string("a\0\0\0b\0\0\0", 8)
                              : format == dfUtf16LE ? std::string("a\0b\0", 4)
                                                    : std::string("\0a\0b", 4);
    // The tail is one byte less than a full unit: 3 for UTF-32, 1 for UTF-16. That makes 11 bytes
    // of which 8 are whole, or 5 of which 4 are whole.
    const std::string bytes = whole + std::string(format == dfUtf32LE ? 3 : 1, 'x');
    SCOPED_TRACE(int(format));
    EXPECT_EQ(BigBuffer::CreateFromEncoded(bytes, format)->Size, static_cast<int64_t>(whole.size()));
    EXPECT_EQ(TVQEditorDataBuffered::CreateFromEncoded(bytes, format)->Size, static_cast<int64_t>(whole.size()));
    // A seam after three bytes falls inside a unit in each of these formats, so the reader must
    // also join units across blocks. MakeBlockBuffer keeps the partial tail that the constructors
    // above drop.
    auto blocks = MakeBlockBuffer(bytes, format, {3, 2}, false);
    std::u16string text;
    blocks->GetText(text);
    EXPECT_EQ(text, u"ab\uFFFD");
    PosVQEdit p = PosIn(*blocks, blocks->Size);
    EXPECT_EQ(blocks->ReadPrevChar(p), 0xFFFD);
    EXPECT_EQ(p.Offset, static_cast<int64_t>(whole.size()));
    // Skipping back counts it as one character too, and lands on whole units after it.
    const int64_t width = format == dfUtf32LE ? 4 : 2;
    for (const int64_t count : {1, 2, 3}) {
      p = PosIn(*blocks, blocks->Size);
      blocks->SkipBackward(p, count);
      // The first step back covers just the partial tail, and each further one a full width. For
      // UTF-32 counts 1, 2 and 3 land on 8, 4 and 0; for UTF-16 on 4, 2 and 0.
      EXPECT_EQ(p.Offset, static_cast<int64_t>(whole.size()) - (count - 1) * width) << count;
    }
    p = PosIn(*blocks, 0);
    EXPECT_EQ(blocks->FindText(u"b\uFFFD", p, blocks->Size), static_cast<int64_t>(whole.size() / 2));
    p = PosIn(*blocks, 0);
    // x is the filler byte of the cut unit; it must not turn up as a character of its own.
    EXPECT_EQ(blocks->FindText(u"x", p, blocks->Size), -1);
  }
}

TEST(BigBuffer, SizesAboveTheMaximumAreRefusedBeforeAllocating) {
  // The maximum is set on the class, so it applies to other buffers too and must be put back at
  // the end. With 8, ten bytes are refused and exactly eight accepted.
  BigBuffer::SetMaxSize(8);
  TMemoryStream s("0123456789");
  EXPECT_THROW(BigBuffer::CreateFromStream(s, int64_t{1} << 40, 0, false), Exception);
  EXPECT_THROW(BigBuffer::CreateFromEncoded("0123456789", 0), Exception);
  EXPECT_NO_THROW(BigBuffer::CreateFromEncoded("01234567", 0));
  BigBuffer::SetMaxSize(BigBuffer::kDefaultMaxSize);
}

// ---- Ranges, streams, clipboard.

TEST(BigBuffer, Ranges) {
  auto b = BigBuffer::CreateFromEncoded("abcabcd", 10);
  ByteString s;
  b->GetBytesBetween(s, 5, 1);
  EXPECT_EQ(s, "bcab");
  PosVQEdit p = PosIn(*b, 2);
  b->GetRangeBytes(p, s, 6);
  EXPECT_EQ(s, "cabc");
  EXPECT_EQ(p.Offset, 2) << "Pos does not move";
  b->GetRangeEncoded(p, 0, 4, s);
  EXPECT_EQ(s, "ca") << "format 0 takes the raw bytes";
  b->GetRangeEncoded(p, 7, 4, s);
  EXPECT_EQ(s, std::string("\0c\0a", 4)) << "another format goes through a converted copy";

  struct Row {
    int64_t a0, a1, b0, b1;
    bool equal;
  } rows[] = {{0, 3, 3, 7, true}, {0, 4, 3, 7, false}, {0, 4, 3, 6, false}, {1, 1, 0, 0, true}, {0, 2, 4, 6, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.a0 << ".." << r.a1 << " vs " << r.b0 << ".." << r.b1);
    // The first range has to match only the start of the second, which may be longer: 0..3 is abc
    // and 3..7 is abcd, and they count as equal. The other way round fails: abca against abc finds
    // no fourth byte in the second range.
    EXPECT_EQ(b->RangesEqual(PosIn(*b, r.a0), PosIn(*b, r.b0), r.a1, r.b1), r.equal);
  }

  auto copy = b->CopyBetween(1, 4);
  EXPECT_EQ(ContentOf(*copy), "bca");
  EXPECT_EQ(copy->DataFormat, 10);
  // The formats differ, 10 against 1, yet the content counts as the same: the comparison is of
  // bytes only.
  EXPECT_TRUE(b->SameContent(*BigBuffer::CreateFromEncoded("abcabcd", 1)));
  EXPECT_FALSE(b->SameContent(*BigBuffer::CreateFromEncoded("abcabce", 10)));
  EXPECT_FALSE(BigBuffer::CreateFromText(u"abc")->SameContent(TVQEditorDataUnicodeString(u"abc")))
      << "only another memory buffer can have the same content";
}

TEST(BigBuffer, StreamsAndClipboard) {
  auto b = BigBuffer::CreateFromText(u"AB");
  TMemoryStream out;
  b->WriteToStream(out);
  EXPECT_EQ(out.Bytes(), std::string("A\0B\0", 4));
  out.Clear();
  EXPECT_EQ(b->WriteRangeToStream(out, PosIn(*b, 2), 4), 2);
  EXPECT_EQ(out.Bytes(), std::string("B\0", 2));
  // With true, four bytes precede the text; the last three are the data format 6 and the two
  // arguments 7 and 9. The literal is split because \x09 followed directly by A would be read as
  // one longer hex escape.
  EXPECT_EQ(b->GetClipboardHandle(true, 7, 9), std::string("\x03\x06\x07\x09"
                                                           "A\0B\0",
                                                           8));
  EXPECT_EQ(b->GetClipboardHandle(false, 0, 0), std::string("A\0B\0\0\0", 6)) << "a zero character ends it";
}

TEST(BigBuffer, ClearData) {
  TMemoryStream s("\xEF\xBB\xBFx");
  // EF BB BF is the UTF-8 signature. ClearData has to forget it together with the bytes, or the
  // emptied buffer would still claim to have one.
  auto b = BigBuffer::CreateFromStream(s, 4, 10, true);
  EXPECT_TRUE(b->HasSignature);
  b->ClearData();
  EXPECT_EQ(b->Size, 0);
  EXPECT_FALSE(b->HasSignature);
  EXPECT_EQ(ReadForward(*b).Chars, u"");
}

// ---- The XML form.

TEST(BigBuffer, XMLForm) {
  // Hex is written in upper case and base64 without padding. AB is 41 42, whose bits split into
  // the sextets 16, 20 and 8, hence QUI; FB FF gives 62, 63 and 60, hence +/8.
  struct Row {
    std::string bytes;
    TVQEditDataFormat format;
    const char* hex;
    const char* base64;
  } rows[] = {
      {"ABC", 0, "<data format=\"bytes\">414243</data>", "<data format=\"bytes\">QUJD</data>"},
      {"AB", 1, "<data format=\"utf8\">4142</data>", "<data format=\"utf8\">QUI</data>"},
      {"A", 10, "<data format=\"win1252\">41</data>", "<data format=\"win1252\">QQ</data>"},
      {"", 6, "<data format=\"utf16le\"></data>", "<data format=\"utf16le\"></data>"},
      {"\xFB\xFF", 0, "<data format=\"bytes\">FBFF</data>", "<data format=\"bytes\">+/8</data>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hex);
    auto b = BigBuffer::CreateFromEncoded(r.bytes, r.format);
    EXPECT_EQ(XmlOf(*b, false), r.hex);
    EXPECT_EQ(XmlOf(*b, true), r.base64);
  }
}

// Decodes Text (as a UTF-16 string buffer) from offset 0; returns the bytes and where Pos ended (in characters).
std::pair<std::string, int64_t> Decode(std::u16string_view text, bool base64, TVQEditDataFormat format = 0) {
  TVQEditorDataUnicodeString source{std::u16string(text)};
  PosVQEdit p;
  auto b = BigBuffer::CreateFromHexText(p, source, format, base64);
  return {ContentOf(*b), p.Offset / 2};
}

// A row's posAfter counts what decoding consumed, which can be more than it kept: in 414 the lone
// last 4 gives no byte, yet Pos ends at 3. White space and = padding are passed over in the same
// way, and < stops decoding without being consumed.
TEST(BigBuffer, CreateFromHexText) {
  struct Row {
    const char* name;
    std::u16string text;
    bool base64;
    TVQEditDataFormat format;
    std::string bytes;
    int64_t posAfter;  // in characters
  } rows[] = {
      {"hex", u"414243<", false, 0, "ABC", 6},
      {"white space between digits", u"4 1\r\n4\t2 43 <", false, 0, "ABC", 12},
      {"lower case", u"4a6B<", false, 0, "\x4A\x6B", 4},
      {"an odd digit before the end is dropped", u"414<", false, 0, "A", 3},
      {"a dangling digit at the very end is dropped", u"414", false, 0, "A", 3},
      {"text that runs to the end", u"4142", false, 0, "AB", 4},
      {"utf16 drops a partial character", u"414243<", false, 6, "AB", 6},
      {"base64", u"QUJD<", true, 0, "ABC", 4},
      {"base64 with padding", u"QUI=<", true, 0, "AB", 4},
      {"base64 without padding", u"QUI<", true, 0, "AB", 3},
      {"base64 double padding", u"QQ==</x>", true, 0, "A", 4},
      {"base64 padding at the very end", u"QUI=", true, 0, "AB", 4},
      {"base64 with line breaks", u"QU\nJD\r\nQQ<", true, 0, "ABCA", 9},
      {"base64 top characters", u"+/8<", true, 0, "\xFB\xFF", 3},
      {"empty", u"<", false, 0, "", 0},
      {"empty source", u"", true, 0, "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto [bytes, pos] = Decode(r.text, r.base64, r.format);
    EXPECT_EQ(bytes, r.bytes);
    EXPECT_EQ(pos, r.posAfter);
  }
}

TEST(BigBuffer, XMLFormRoundTripsThroughCreateFromHexText) {
  std::mt19937 rng(7);
  // 0 to 3 cover empty data and every remainder of base64's three-byte groups. 49152 divides by 3
  // and 49153 leaves one byte over, so long data is tried with and without an incomplete last
  // group.
  for (size_t n : {0, 1, 2, 3, 100, 49152, 49153, 200001}) {
    SCOPED_TRACE(n);
    const std::string bytes = RandomBytes(rng, n);
    auto b = BigBuffer::CreateFromEncoded(bytes, 0);
    for (bool base64 : {false, true}) {
      const std::string xml = XmlOf(*b, base64);
      const size_t open = xml.find('>') + 1;
      // The XML text is ASCII: read it back through a memory buffer in UTF-8, as the XML reader does.
      auto source = BigBuffer::CreateFromEncoded(xml, 1);
      PosVQEdit p = PosIn(*source, static_cast<int64_t>(open));
      auto back = BigBuffer::CreateFromHexText(p, *source, 0, base64);
      EXPECT_EQ(ContentOf(*back), bytes);
      EXPECT_EQ(xml[static_cast<size_t>(p.Offset)], '<') << "Pos stands on the closing tag";
    }
  }
}

// ---- Byte search (the rules are shared by every byte buffer; the memory buffer shows them).

TEST(BigBuffer, FindBytesResultsAndPositions) {
  // abc stands at 2..5 and 7..10. The direction follows from whether limit lies above or below
  // from, and the backward search from 12 meets the later match first, so it reports its end 10
  // and leaves Pos at its start 7.
  auto b = BigBuffer::CreateFromEncoded("xxabcxxabcxx", 0);
  struct Row {
    const char* name;
    std::string pattern;
    int64_t from, limit;
    int64_t result, posAfter;
  } rows[] = {
      {"forward gives the start, Pos at the end", "abc", 0, 12, 2, 5},
      {"backward gives the end, Pos at the start", "abc", 12, 0, 10, 7},
      {"not found: Pos at Limit", "abd", 0, 12, -1, 12},
      {"range shorter than the pattern", "abc", 3, 5, -1, 5},
      {"a match must end by Limit", "abc", 0, 4, -1, 4},
      {"backward stops at Limit", "abc", 12, 8, -1, 8},
      {"empty pattern is found at once", "", 4, 12, 4, 4},
      {"overlapping prefix", "xxa", 0, 12, 0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PosVQEdit p = PosIn(*b, r.from);
    EXPECT_EQ(b->FindBytes(r.pattern, p, r.limit), r.result);
    EXPECT_EQ(p.Offset, r.posAfter);
  }
}

TEST(BigBuffer, IgnoreCaseFoldsOnlyTheBuffersLetters) {
  for (const char* text : {"abc", "AbC", "ABC"}) {
    SCOPED_TRACE(text);
    auto b = BigBuffer::CreateFromEncoded(text, 10);
    PosVQEdit p = PosIn(*b, 0);
    EXPECT_TRUE(b->MatchBytesIgnoreCase("ABC", p, 3));
    EXPECT_EQ(p.Offset, 3);
    p = PosIn(*b, 3);
    EXPECT_TRUE(b->MatchBytesIgnoreCase("ABC", p, 0));
    EXPECT_EQ(p.Offset, 0);
    p = PosIn(*b, 0);
    // The buffer's letters are raised to upper case for the comparison but the pattern is taken as
    // it is, so abc fails even against a buffer that holds abc.
    EXPECT_FALSE(b->MatchBytesIgnoreCase("abc", p, 3)) << "the pattern must be given upper-case";
    p = PosIn(*b, 0);
    EXPECT_EQ(b->FindBytesIgnoreCase("BC", p, 3), 1);
  }
  // In format 10 (win1252) E9 and C9 are the small and capital form of one accented letter.
  // Folding would make the two bytes match the pattern C9 C9, so the mismatch shows that non-ASCII
  // letters are left alone.
  auto b = BigBuffer::CreateFromEncoded("\xE9\xC9", 10);
  PosVQEdit p = PosIn(*b, 0);
  EXPECT_FALSE(b->MatchBytesIgnoreCase("\xC9\xC9", p, 2)) << "only a..z are folded";
}

TEST(BigBuffer, MatchBytes) {
  auto b = BigBuffer::CreateFromEncoded("abcd", 0);
  PosVQEdit p = PosIn(*b, 0);
  EXPECT_FALSE(b->MatchBytes("abX", p, 4));
  EXPECT_EQ(p.Offset, 3) << "Pos ends after the last byte compared";
  p = PosIn(*b, 1);
  EXPECT_FALSE(b->MatchBytes("bcde", p, 4)) << "too long for the range";
  EXPECT_EQ(p.Offset, 1) << "the length test moves nothing";
  p = PosIn(*b, 4);
  EXPECT_FALSE(b->MatchBytes("Xd", p, 0));
  EXPECT_EQ(p.Offset, 2) << "backward, Pos ends at the last byte compared";
}

// The length test scales the distance by the minimum character width, so in UTF-16 a pattern may be longer
// than the range; a comparison that reaches Limit first is no match, even when every byte it compared agreed.
TEST(BigBuffer, MatchBytesCutShortByLimitIsNoMatch) {
  auto b = BigBuffer::CreateFromEncoded(std::string("A\0B\0C\0", 6), 6);
  PosVQEdit p = PosIn(*b, 0);
  EXPECT_FALSE(b->MatchBytes(std::string("A\0B\0C\0", 6), p, 4));
  // Pos at 4 shows that the bytes really were compared; a refusal by the length test would have
  // left it at 0.
  EXPECT_EQ(p.Offset, 4);
  p = PosIn(*b, 6);
  EXPECT_FALSE(b->MatchBytes(std::string("A\0B\0C\0", 6), p, 2));
  EXPECT_EQ(p.Offset, 2);
}

// FindBytes agrees with a plain string search in both directions, in every byte storage.
TEST(BigBuffer, FindBytesMatchesAPlainSearchInEveryStorage) {
  std::mt19937 rng(9);
  std::string text(3000, 'a');
  for (char& c : text) c = "abc"[rng() % 3];
  for (TByteStorage kind : kAllStorages) {
    SCOPED_TRACE(StorageName(kind));
    auto b = MakeByteBuffer(kind, text, 0);
    for (int i = 0; i < 200; ++i) {
      // Patterns are cut from the whole text, not from the searched range, and every fifth gets an
      // extra c, so a pattern need not occur in the range.
      const std::string pattern = text.substr(rng() % text.size(), 1 + rng() % 6) + (i % 5 == 0 ? "c" : "");
      int64_t from = rng() % text.size(), to = rng() % text.size();
      if (from > to) std::swap(from, to);
      SCOPED_TRACE(pattern + " in " + std::to_string(from) + ".." + std::to_string(to));
      const std::string_view range = std::string_view(text).substr(from, to - from);
      const size_t f = range.find(pattern), r = range.rfind(pattern);
      PosVQEdit p = PosIn(*b, from);
      ASSERT_EQ(b->FindBytes(pattern, p, to), f == std::string::npos ? -1 : from + static_cast<int64_t>(f));
      ASSERT_EQ(p.Offset, f == std::string::npos ? to : from + static_cast<int64_t>(f + pattern.size()));
      p = PosIn(*b, to);
      // Searching from the upper end down must find what rfind finds, but the result is the
      // match's end while Pos is left at its start. With from 10, r 5 and a three-byte pattern,
      // the result is 18 and Pos is 15.
      ASSERT_EQ(b->FindBytes(pattern, p, from),
                r == std::string::npos ? -1 : from + static_cast<int64_t>(r + pattern.size()));
      ASSERT_EQ(p.Offset, r == std::string::npos ? from : from + static_cast<int64_t>(r));
    }
  }
}

}  // namespace

}  // namespace bigbuffer_test
