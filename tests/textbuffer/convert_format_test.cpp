// ConvertFormat: the re-encoding of a whole block buffer. Which conversions only change the format, which run in
// place (reusing the very blocks), which build a new chain; stateful and TSCII sources; refusals and stream
// failures, after which the buffer is consistent and the observer's reset ended.
//
// The expected bytes come from the parts the conversion is built of, run over one contiguous string: the source
// decoded by DecodeStatefulString (the source reader's rules) and encoded by TVQFormatEncoder. The buffers cut
// their content into blocks of uneven lengths, so that characters and units straddle block seams.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestBuffers.h"
#include "buffered_checks.h"
#include "decode_buffers.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplex.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataStateful.h"
#include "textbuffer/VQEditDataThread.h"

namespace convert_format_test {

namespace {

using Buffered = TVQEditorDataBuffered;

const std::vector<int> kUnevenBlocks = {7, 1, 3, 65536, 5, 2, 40000};

std::string EncodeText(TVQEditDataFormat format, std::u16string_view text) {
  TVQFormatEncoder encoder(format);
  std::string bytes;
  uint8_t out[32];
  for (char16_t u : text) bytes.append(reinterpret_cast<const char*>(out), static_cast<size_t>(encoder.Put(u, out)));
  bytes.append(reinterpret_cast<const char*>(out), static_cast<size_t>(encoder.Finish(out)));
  return bytes;
}

// What converting Bytes from Source into Target must give.
std::string Expected(const std::string& bytes, TVQEditDataFormat source, TVQEditDataFormat target) {
  return EncodeText(target, DecodeStatefulString(source, bytes));
}

// A text of Count characters mixing ASCII, Latin, CJK, a lone surrogate now and then, and emoji.
std::u16string MixedText(size_t count, unsigned seed) {
  std::u16string t;
  uint32_t x = seed * 2654435761u + 1;
  while (t.size() < count) {
    x = x * 1103515245u + 12345u;
    switch ((x >> 16) % 8) {
      case 0: t += u"\U0001F600"; break;
      case 1: t += static_cast<char16_t>(0x4E00 + (x >> 8) % 0x5000); break;
      case 2: t += static_cast<char16_t>(0xC0 + (x >> 8) % 0x40); break;
      case 3: t += (x >> 8) % 50 == 0 ? u'\xDC01' : u'\n'; break;
      default: t += static_cast<char16_t>(u'a' + (x >> 8) % 26);
    }
  }
  return t;
}

std::vector<const TVQDataBuffer*> BlockIds(const Buffered& b) { return Blocks(b); }

bool AllMemoryBlocks(const Buffered& b) {
  for (const TVQDataBuffer* p = b.FirstBlock; p; p = p->Next)
    if (!p->IsMemoryBlock()) return false;
  return true;
}

}  // namespace

// Where no byte changes, only the format does, and the observer sees a reset only when the format changed.
TEST(ConvertFormat, OnlyTheFormatChangesWhereTheBytesStay) {
  struct Row {
    const char* name;
    std::string bytes;
    int format, source, target;
    std::vector<std::string> calls;
  } rows[] = {
      {"empty buffer", "", 6, 1, 10, {"BeginReset", "EndReset"}},
      {"UTF-8 to UTF-8", "a\xC3\xA9", 1, 1, 1, {}},
      {"UTF-8 bytes of a Windows 1252 buffer", "a\xC3\xA9", 10, 1, 1, {"BeginReset", "EndReset"}},
      {"ISCII to Mac Devanagari", "\xA1\xE9\xB3", 150, 150, 192, {"BeginReset", "EndReset"}},
      {"Mac Gujarati to ISCII Bengali", "\xB3", 193, 193, 151, {"BeginReset", "EndReset"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto b = Buffered::CreateFromEncoded(r.bytes, static_cast<TVQEditDataFormat>(r.format));
    TRecordingObserver o;
    b->Observer = &o;
    const auto blocks = BlockIds(*b);
    b->ConvertFormat(static_cast<TVQEditDataFormat>(r.source), static_cast<TVQEditDataFormat>(r.target));
    EXPECT_EQ(b->DataFormat, r.target);
    EXPECT_EQ(ContentOf(*b), r.bytes);
    EXPECT_EQ(BlockIds(*b), blocks);
    EXPECT_EQ(o.Names(), r.calls);
  }
}

// A byte-order swap reverses every unit where it lies, also a unit cut by a block seam, in the very same blocks;
// blocks of a stream are read first and become memory blocks.
TEST(ConvertFormat, ByteOrderSwapsInPlace) {
  const std::u16string text = MixedText(60000, 1);
  struct Row {
    int source, target;
  } rows[] = {{6, 7}, {7, 6}, {4, 5}, {5, 4}};
  for (const Row& r : rows) {
    for (bool backed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << r.source << " to " << r.target << (backed ? ", stream blocks" : ""));
      const auto source = static_cast<TVQEditDataFormat>(r.source), target = static_cast<TVQEditDataFormat>(r.target);
      const std::string bytes = EncodeText(source, text);
      auto b = MakeBlockBuffer(bytes, source, kUnevenBlocks, backed);
      TRecordingObserver o;
      b->Observer = &o;
      const auto blocks = BlockIds(*b);
      b->ConvertFormat(source, target);
      EXPECT_EQ(b->DataFormat, target);
      EXPECT_EQ(ContentOf(*b), EncodeText(target, text));
      EXPECT_EQ(BlockIds(*b), blocks);
      EXPECT_TRUE(AllMemoryBlocks(*b));
      EXPECT_EQ(ChainFault(*b), "");
      EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
      EXPECT_EQ(b->BackingStream() != nullptr, backed) << "the stream stays";
    }
  }
}

// Into a byte-per-character format the bytes are rewritten in place, one byte a character (one "?" for a whole
// surrogate pair), and the blocks left over at the end are freed.
TEST(ConvertFormat, ByteTargetsAreWrittenInPlace) {
  struct Row {
    const char* name;
    std::string bytes;
    int source, target;
    std::string expected;
    bool lost;
  } rows[] = {
      {"Windows 1252 to DOS 437", "\x80\xE9z", 10, 33, "?\x82z", true},
      {"Windows 1252 to ISO 8859-15, which has no currency sign", "\xA4\xE9", 10, 31, "?\xE9", true},
      {"UTF-8 with an emoji",
       "a\xC3\xA9\xF0\x9F\x98\x80"
       "b",
       1, 10, "a\xE9?b", true},
      {"UTF-8 ending inside a sequence", "ab\xC3", 1, 10, "ab\xC3", false},
      {"UTF-8 with a stray byte (U+0080, which 1252 lacks)", "a\x80\xE2\x82\xAC", 1, 10, "a?\x80", true},
      {"UTF-16 LE", std::string("\xAC\x20\xE9\x00", 4), 6, 10, "\x80\xE9", false},
      {"escapes", "\\u20ACx&#233;", 140, 10, "\x80x&#233;", false},
      {"references into ASCII", "&#233;&eacute;", 143, 60, "??", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto source = static_cast<TVQEditDataFormat>(r.source), target = static_cast<TVQEditDataFormat>(r.target);
    auto b = MakeBlockBuffer(r.bytes, source, {3, 1, 2}, false);
    const TVQDataBuffer* first = b->FirstBlock;
    UnmappableCharFound = false;
    b->ConvertFormat(source, target);
    EXPECT_EQ(ContentOf(*b), r.expected);
    EXPECT_EQ(UnmappableCharFound, r.lost);
    EXPECT_EQ(b->FirstBlock, first) << "the first block is reused";
    EXPECT_EQ(ChainFault(*b), "");
    EXPECT_EQ(b->DataFormat, target);
  }
  UnmappableCharFound = false;
}

// A double-byte lead byte before a byte that cannot trail stands alone, and that byte (a line feed, a digit)
// is converted as a character of its own.
TEST(ConvertFormat, LeadByteBeforeANonTrailByteKeepsThatByte) {
  struct Row {
    std::string bytes;
    int source, target;
    std::string expected;
  } rows[] = {
      {"A\x82\nB\x82\xA0", 100, 1, "A\xC2\x82\nB\xE3\x81\x82"},
      {"\x81"
       "1",
       102, 6,
       std::string("\x81\x00"
                   "1\x00",
                   4)},
      {"\xA4\r\n", 103, 1, "\xC2\xA4\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    auto b = MakeBlockBuffer(r.bytes, static_cast<TVQEditDataFormat>(r.source), {3, 1, 2}, false);
    b->ConvertFormat(static_cast<TVQEditDataFormat>(r.source), static_cast<TVQEditDataFormat>(r.target));
    EXPECT_EQ(ContentOf(*b), r.expected);
    EXPECT_EQ(ChainFault(*b), "");
  }
  UnmappableCharFound = false;
}

// A large text from a stream: every block is read before the first byte changes, then rewritten in place.
TEST(ConvertFormat, ALargeTextFromAStreamIntoABytePerCharacterFormat) {
  const std::string bytes = EncodeText(1, MixedText(300000, 2));
  TCountingStream* stream;
  auto b = LoadKept(std::make_unique<TCountingStream>(bytes), stream, true, 0);
  b->SetFormat(1);
  b->ConvertFormat(1, 18);
  EXPECT_EQ(ContentOf(*b), Expected(bytes, 1, 18));
  EXPECT_EQ(stream->BytesRead, static_cast<int64_t>(bytes.size())) << "each block read once";
  EXPECT_TRUE(AllMemoryBlocks(*b));
  EXPECT_EQ(ChainFault(*b), "");
  EXPECT_EQ(b->BackingStream(), stream);
}

// The Indic reading rules look back over the run of halants (and nuktas) before a sign: an ISCII source is never
// rewritten in place, and the blocks that such a run reaches back into are kept until it has been read, even
// where blocks of one byte put every byte of the run into a block of its own.
TEST(ConvertFormat, IndicSourcesKeepWhatTheirRulesLookBackAt) {
  std::string bytes;
  for (int run = 1; run < 40; ++run) bytes += "\xB3" + std::string(static_cast<size_t>(run), '\xE8') + "\xE9\xA2";
  while (bytes.size() < 3 * kDataBlockSize) bytes += bytes;
  for (int source : {150, 152, 194}) {
    for (int target : {60, 10, 6}) {
      SCOPED_TRACE(::testing::Message() << source << " to " << target);
      auto b = MakeBlockBuffer(bytes, static_cast<TVQEditDataFormat>(source), {1, 1, 2, 70000}, false);
      UnmappableCharFound = false;
      b->ConvertFormat(static_cast<TVQEditDataFormat>(source), static_cast<TVQEditDataFormat>(target));
      EXPECT_TRUE(ContentOf(*b) ==
                  Expected(bytes, static_cast<TVQEditDataFormat>(source), static_cast<TVQEditDataFormat>(target)));
      EXPECT_EQ(ChainFault(*b), "");
    }
  }
  UnmappableCharFound = false;
}

// Into a new chain the reader frees the old blocks behind it, and the reading rules of UTF-8 and UTF-32 look a
// few bytes behind the cursor (the lead byte of a supplementary character, the start of a unit). In blocks of one
// byte each such byte is in a block of its own, which must still be there. Into a byte-per-character format the
// conversion writes over the bytes it has read, and must not write over those the reader still looks back at:
// there, in "\xBE\xFB\xB1\x99", the bytes written for the first two would make the stray continuation bytes
// after them the second half of a supplementary character. The first three rows are inputs that once went
// wrong; the table runs every format whose characters take more than one byte, over text and over malformed
// bytes, in one-byte blocks.
TEST(ConvertFormat, BlocksTheReaderStillLooksBackIntoAreKept) {
  struct Row {
    int source, target;
    std::string bytes;
    std::vector<int> blocks;
  };
  std::vector<Row> rows = {
      {1, 6, std::string("\x00\x1C\x98\x00", 4), {1}},
      {4, 1, std::string("\x32\x20\x04\x00", 4), {1, 5}},
      {1, 36, std::string("\x00\xBE\xFB\xB1\x99\x21\xF4\xF4\x00\xA9\x10\x60\x00\x00\x00\x67", 16), {1}},
  };
  const std::u16string text = u"a\u00E9\u20AC\U0001F600\u4E2D\u0915\u094D\u0937 \uD55C\U00010348z";
  const std::string malformed("\x00\x1C\x98\x00\xF0\x9F\x98\xED\xA0\x80\xE8\xE8\xE9\xA2\x32\x20\x04\x00\x1B$B", 21);
  for (int f = 0; f < kDataFormatCount; ++f) {
    const auto format = static_cast<TVQEditDataFormat>(f);
    if (SingleByteDataFormats.Contains(format) || !HasEncodingRule(format)) continue;
    const std::string encoded =
        StatefulDataFormats.Contains(format) ? EncodeStatefulString(format, text, false) : EncodeText(format, text);
    for (const std::string& bytes : {encoded, encoded + malformed})
      for (int target : {6, 1, 36})
        if (target != f) rows.push_back({f, target, bytes, {1}});
  }
  UnmappableCharFound = false;
  for (const Row& row : rows) {
    const auto source = static_cast<TVQEditDataFormat>(row.source);
    const auto target = static_cast<TVQEditDataFormat>(row.target);
    SCOPED_TRACE(::testing::Message() << row.source << " to " << row.target << ", " << row.bytes.size() << " bytes");
    const bool stateless = StatelessDataFormats.Contains(source);
    auto b = MakeBlockBuffer(row.bytes, stateless ? source : 0, row.blocks, false);
    if (b->FixedCharWidth > 1) b->TruncateToWholeChars();
    const std::string before = ContentOf(*b);
    b->ConvertFormat(source, target);
    EXPECT_TRUE(ContentOf(*b) == Expected(before, source, target));
    EXPECT_EQ(ChainFault(*b), "");
  }
  UnmappableCharFound = false;
}

// Conversions work on characters, not code units: UTF-8 with emoji through UTF-16 or UTF-32 and back is the same
// bytes, however the blocks cut the sequences.
TEST(ConvertFormat, UTF8WithEmojiRoundTripsThroughTheWideFormats) {
  const std::string utf8 = EncodeText(1, MixedText(100000, 3));
  for (int wide : {6, 7, 4, 5}) {
    SCOPED_TRACE(wide);
    auto b = MakeBlockBuffer(utf8, 1, kUnevenBlocks, false);
    b->ConvertFormat(1, static_cast<TVQEditDataFormat>(wide));
    EXPECT_EQ(ContentOf(*b), Expected(utf8, 1, static_cast<TVQEditDataFormat>(wide)));
    EXPECT_EQ(ChainFault(*b), "");
    b->ConvertFormat(static_cast<TVQEditDataFormat>(wide), 1);
    EXPECT_EQ(ContentOf(*b), utf8);
    EXPECT_EQ(ChainFault(*b), "");
  }
  // The emoji itself, from UTF-16 to UTF-8: four bytes, not two three-byte surrogates.
  auto b = Buffered::CreateFromText(u"\U0001F600", 6);
  b->ConvertFormat(6, 1);
  EXPECT_EQ(ContentOf(*b), "\xF0\x9F\x98\x80");
}

// A real U+FFFF in the text is a character like any other: it is kept, not taken for the reader's "nothing".
TEST(ConvertFormat, UFFFFInTheTextIsKept) {
  auto b = Buffered::CreateFromText(u"a\uFFFFb", 6);
  b->ConvertFormat(6, 1);
  EXPECT_EQ(ContentOf(*b),
            "a\xEF\xBF\xBF"
            "b");
  b->ConvertFormat(1, 190);
  EXPECT_EQ(ContentOf(*b), "ab") << "Mac Chinese Simplified writes nothing for it";
}

// TSCII: one byte may stand for up to four characters, so converting it into a byte-per-character format cannot
// run in place; the new chain holds every character ("?" for each Tamil one). Into UTF-16 it reads as the
// source reader reads it, prefix vowels after their consonants.
TEST(ConvertFormat, TSCIIIntoBytePerCharacterAndWideFormats) {
  // 0x82 (four code points), 0x87 and 0x8C (several each), a prefix vowel before a consonant, a two-part vowel.
  const std::string unit = "a\x82\x87\x8C\xA6\xB8\xA6\xB8\xA1 z\xAA\xAB";
  std::string bytes;
  while (bytes.size() < 200000) bytes += unit;
  for (int target : {18, 10, 6, 1}) {
    SCOPED_TRACE(target);
    auto b = MakeBlockBuffer(bytes, 0, kUnevenBlocks, false);
    UnmappableCharFound = false;
    b->ConvertFormat(230, static_cast<TVQEditDataFormat>(target));
    const std::string expected = Expected(bytes, 230, static_cast<TVQEditDataFormat>(target));
    EXPECT_EQ(ContentOf(*b), expected);
    EXPECT_EQ(UnmappableCharFound, target == 18 || target == 10);
    EXPECT_EQ(ChainFault(*b), "");
    if (target == 18) {
      EXPECT_GT(expected.size(), bytes.size()) << "more characters than bytes";
    }
  }
  EXPECT_EQ(DecodeStatefulString(230, "\x82"), DecodeComplexString(230, "\x82"));
  UnmappableCharFound = false;
}

// The stateful formats become readable through the conversion: what their writer wrote reads back as the text.
TEST(ConvertFormat, StatefulSourcesReadBackWhatTheirWriterWrote) {
  const std::u16string text = u"A+B a\u20AC \u20ACa \\~ \u00A5\u65E5\u672C\r\n\uD55C\uAD6D\u4E2D\u6587 ~~ end";
  for (int format : {200, 210, 211, 212, 215, 216, 218}) {
    SCOPED_TRACE(format);
    UnmappableCharFound = false;
    const std::string bytes = EncodeStatefulString(static_cast<TVQEditDataFormat>(format), text, false);
    auto b = MakeBlockBuffer(bytes, 0, {5, 3}, false);
    TRecordingObserver o;
    b->Observer = &o;
    b->ConvertFormat(static_cast<TVQEditDataFormat>(format), 6);
    EXPECT_EQ(ContentOf(*b), Expected(bytes, static_cast<TVQEditDataFormat>(format), 6));
    EXPECT_EQ(b->DataFormat, 6);
    EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}))
        << "the stateful source keeps format 0 meanwhile";
  }
  auto b = Buffered::CreateFromEncoded("+AOk-", 0);
  b->ConvertFormat(200, 1);
  EXPECT_EQ(ContentOf(*b), "\xC3\xA9");
  UnmappableCharFound = false;
}

// A target without an encoder is refused before anything changes: bytes, format, observer and bracket.
TEST(ConvertFormat, ATargetWithoutAnEncoderIsRefusedBeforeAnythingChanges) {
  for (int target : {0, 2, 54, 130, 200, 230}) {
    SCOPED_TRACE(target);
    auto b = Buffered::CreateFromEncoded("a\xC3\xA9", 1);
    TRecordingObserver o;
    b->Observer = &o;
    EXPECT_THROW(b->ConvertFormat(10, static_cast<TVQEditDataFormat>(target)), EConversionError);
    EXPECT_EQ(ContentOf(*b), "a\xC3\xA9");
    EXPECT_EQ(b->DataFormat, 1);
    EXPECT_TRUE(o.Calls.empty());
    EXPECT_EQ(b->CurrentChangeDepth(), 0);
  }
}

namespace {

// A stream whose reads fail once the given number of bytes has been read, until told otherwise.
class TFailingStream : public TStream {
 public:
  TFailingStream(std::string Bytes, int64_t FailAfter) : inner_(std::move(Bytes)), failAfter_(FailAfter) {}
  bool Failing = true;
  int64_t Read(void* buffer, int64_t count) override {
    if (Failing && read_ + count > failAfter_) throw EReadError("test stream: the device is gone");
    read_ += count;
    return inner_.Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() override { return inner_.Size(); }
  void SetSize(int64_t newSize) override { inner_.SetSize(newSize); }

 private:
  TMemoryStream inner_;
  int64_t failAfter_;
  int64_t read_ = 0;
};

}  // namespace

// A buffer whose text exists only in it (edited, or a sharer of another's stream) or that converts in place has
// every block read before anything changes: a failing read leaves it as it was, and nothing is lost.
TEST(ConvertFormat, AFailingReadBeforeAnyChangeLeavesTheBufferAsItWas) {
  const std::string bytes = EncodeText(1, MixedText(200000, 4));
  struct Row {
    const char* name;
    int target;
    bool edit;
  } rows[] = {{"edited, new chain", 6, true}, {"unedited, in place", 10, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TFailingStream* stream;
    auto b = LoadKept(std::make_unique<TFailingStream>(bytes, 3 * kDataBlockSize), stream, true, 1);
    if (r.edit) b->InsertTextAt(u"\u00E9", 0);
    TRecordingObserver o;
    b->Observer = &o;
    EXPECT_THROW(b->ConvertFormat(1, static_cast<TVQEditDataFormat>(r.target)), EReadError);
    EXPECT_TRUE(o.Calls.empty());
    EXPECT_EQ(b->DataFormat, 1);
    EXPECT_EQ(b->CurrentChangeDepth(), 0);
    stream->Failing = false;
    EXPECT_EQ(ContentOf(*b), (r.edit ? "\xC3\xA9" : "") + bytes);
    EXPECT_EQ(ChainFault(*b), "");
  }
}

// An unedited buffer that owns its stream converts into a new chain as it reads; a read that fails midway
// leaves it empty in the target format (its text is still in the file), with the reset ended.
TEST(ConvertFormat, AFailingReadMidwayLeavesAnEmptyBufferInTheTarget) {
  const std::string bytes = EncodeText(1, MixedText(200000, 5));
  TFailingStream* stream;
  auto b = LoadKept(std::make_unique<TFailingStream>(bytes, 3 * kDataBlockSize), stream, true, 1);
  TRecordingObserver o;
  b->Observer = &o;
  EXPECT_THROW(b->ConvertFormat(1, 6), EReadError);
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(b->DataFormat, 6);
  EXPECT_EQ(ChainFault(*b), "");
  EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
  EXPECT_EQ(b->CurrentChangeDepth(), 0);
}

namespace {

// A stream that notes, at each read, how far the buffer that reads it still reaches back: the start of its
// first block against the position read.
class TWatchingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  const Buffered* Watched = nullptr;
  int64_t MostHeldBehind = 0;
  int64_t Read(void* buffer, int64_t count) override {
    if (Watched && Watched->FirstBlock)
      MostHeldBehind = std::max(MostHeldBehind, Position() - Watched->FirstBlock->Start);
    return TMemoryStream::Read(buffer, count);
  }
};

}  // namespace

// Into a new chain the old blocks behind the reader are freed as it goes, so the old and the new text are never
// both held in full.
TEST(ConvertFormat, ANewChainFreesTheOldBlocksBehindTheReader) {
  const std::string bytes = EncodeText(1, MixedText(600000, 6));
  ASSERT_GT(bytes.size(), 10u * kDataBlockSize);
  for (bool randomAccess : {true, false}) {
    SCOPED_TRACE(randomAccess ? "random access" : "in order");
    TWatchingStream* stream;
    auto b = LoadKept(std::make_unique<TWatchingStream>(bytes), stream, randomAccess, 1);
    stream->Watched = b.get();
    b->ConvertFormat(1, 6);
    EXPECT_LE(stream->MostHeldBehind, 3 * kDataBlockSize);
    EXPECT_EQ(ContentOf(*b), Expected(bytes, 1, 6));
    EXPECT_EQ(ChainFault(*b), "");
  }
}

namespace {

// A worker that reads its buffer's text over and over and pauses for every edit.
class TReadingWorker : public TThreadVQEditData {
 public:
  using TThreadVQEditData::TThreadVQEditData;
  ~TReadingWorker() override { Shutdown(); }
  std::atomic<int> Reads{0};
  void DataChanged(int64_t) override {}

 protected:
  void Execute() override {
    std::u16string text;
    while (!Terminated()) {
      Buffer()->GetText(text);
      ++Reads;
      if (RestartPending.load() && !PauseForRestart()) return;
    }
  }
};

}  // namespace

// The chain is replaced under the workers' feet only while they are held: a conversion is an edit to them.
TEST(ConvertFormat, WorkersArePausedWhileTheContentIsReplaced) {
  auto b = Buffered::CreateFromEncoded(EncodeText(1, MixedText(50000, 7)), 1);
  TReadingWorker worker(*b);
  struct TCheck : TRecordingObserver {
    TReadingWorker* Worker = nullptr;
    bool AlwaysPaused = true;
    void BeginReset() override { AlwaysPaused = AlwaysPaused && Worker->Paused.load(); }
  } observer;
  observer.Worker = &worker;
  b->Observer = &observer;
  worker.Start();
  for (int round = 0; round < 6; ++round) {
    while (worker.Reads == 0) std::this_thread::yield();
    worker.Reads = 0;
    if (round % 2 == 0)
      b->ConvertFormat(1, round % 4 == 0 ? 6 : 10);
    else
      b->ConvertFormat(b->DataFormat, 1);
  }
  EXPECT_TRUE(observer.AlwaysPaused);
  EXPECT_EQ(b->CurrentChangeDepth(), 0);
}

}  // namespace convert_format_test
