// The stream reader: signatures (shared with the memory buffer), the placing of its window, files that change
// while they are read, offsets beyond 4 GB, ranges and streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "decode_buffers.h"
#include "support/TestFolders.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataByteFind.h"

namespace {

using Reader = TVQEditorDataStreamReader;

// Taking ints lets a row list values such as 0xEF and 0 directly: a plain literal passed as const
// char* would end at the first zero byte.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A reader that records where it fills its window.
class TRecordingReader : public Reader {
 public:
  using Reader::Reader;
  // Logs the offset before calling the base, so a fill that raises is still recorded.
  void FillWindow(int64_t Offset) const override {
    Fills.push_back(Offset);
    Reader::FillWindow(Offset);
  }
  // Mutable because FillWindow is const and still has to append to it.
  mutable std::vector<int64_t> Fills;
};

// ---- Signatures.

TEST(Signatures, BothBuffersApplyOneTable) {
  struct Row {
    const char* name;
    std::string bytes;
    TVQEditDataFormat format;  // with the caller's format 10
    // skipped is the length of the signature and size what is left of the range after it. FF FE 41
    // 00 42 gives 2 and 2: the odd last byte does not count.
    int64_t skipped, size;
  } rows[] = {
      {"utf8 signature alone", B({0xEF, 0xBB, 0xBF}), 1, 3, 0},
      {"utf8", B({0xEF, 0xBB, 0xBF, 'a'}), 1, 3, 1},
      {"utf32le alone", B({0xFF, 0xFE, 0, 0}), 4, 4, 0},
      {"utf16le with one character", B({0xFF, 0xFE, 0x41, 0}), 6, 2, 2},
      {"utf16le of odd length", B({0xFF, 0xFE, 0x41, 0, 0x42}), 6, 2, 2},
      {"utf16be", B({0xFE, 0xFF, 0, 0x41}), 7, 2, 2},
      {"utf32be", B({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41}), 5, 4, 4},
      {"backslash-u", "\\uFEFFab", 140, 6, 2},
      {"backslash-u mixed case", "\\uFeFf", 140, 6, 0},
      {"backslash-U is no signature", "\\UFEFFab", 10, 0, 8},
      {"hexadecimal reference", "&#xFEFF;", 141, 8, 0},
      {"hexadecimal reference, capital X, mixed case", "&#XfEfF;ab", 141, 8, 2},
      {"decimal reference", "&#65279;a", 142, 8, 1},
      {"another character reference", "&#12354;", 10, 0, 8},
      {"too short for a reference", "&#65279", 10, 0, 7},
      {"no signature", "plain", 10, 0, 5},
      {"empty", "", 10, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Six bytes stand before the range, so the signature must be looked for at the start of the
    // range and not of the stream.
    TMemoryStream stream("prefix" + r.bytes);
    Reader reader(stream, 6, static_cast<int64_t>(r.bytes.size()), 10, true);
    EXPECT_EQ(reader.DataFormat, r.format);
    EXPECT_EQ(reader.HasSignature, r.skipped > 0);
    EXPECT_EQ(reader.DataStart(), 6 + r.skipped);
    EXPECT_EQ(reader.Size, r.size);

    // The memory buffer loads from the stream's current position, so that is put back to the start
    // of the range first.
    stream.SetPosition(6);
    auto memory = TVQEditorDataBigBuffer::CreateFromStream(stream, static_cast<int64_t>(r.bytes.size()), 10, true);
    EXPECT_EQ(memory->DataFormat, r.format);
    EXPECT_EQ(memory->HasSignature, r.skipped > 0);
    // The memory buffer counts from its own first byte, so the six bytes of prefix do not appear
    // here as they do in DataStart.
    EXPECT_EQ(memory->DataOffset(), static_cast<size_t>(r.skipped));
    EXPECT_EQ(memory->Size, r.size);

    // With detection off the same bytes keep the caller's format 10, and a signature at their
    // start counts as data.
    Reader plain(stream, 6, static_cast<int64_t>(r.bytes.size()), 10, false);
    EXPECT_EQ(plain.DataFormat, 10);
    EXPECT_EQ(plain.DataStart(), 6);
  }
}

// ---- The window.

constexpr int64_t kMiB = Reader::kWindowSize;

TEST(StreamReader, WindowPlacement) {
  TMemoryStream stream(std::string(3 * kMiB, 'x'));
  TRecordingReader r(stream, 0, 3 * kMiB, 0, false);
  PosVQEdit p;
  r.ReadNextChar(p);
  EXPECT_EQ(r.Fills, std::vector<int64_t>{0});
  // Setting Offset by itself loads nothing; the next read decides whether the window still serves.
  p.Offset = kMiB - 1;
  r.ReadNextChar(p);
  EXPECT_EQ(r.Fills.size(), 1u) << "offset 1,048,575 is still in the window";
  r.ReadNextChar(p);
  EXPECT_EQ(r.Fills.back(), kMiB) << "a forward read at 1,048,576 reloads from there";

  // Backward from 1,048,576 with the window starting there: it ends at 1,048,575.
  p.Offset = kMiB;
  // The byte wanted is 1,048,575, just before the window. The refill is placed to end with it, so
  // that further backward steps find their bytes loaded: 1,048,575 + 1 - 1,048,576 = 0.
  r.ReadPrevChar(p);
  EXPECT_EQ(r.Fills.back(), 0);
  EXPECT_EQ(r.WindowStart() + r.WindowLength(), kMiB);

  // A backward search that starts at 1,048,577 (beyond the window) reloads from 2.
  r.Fills.clear();
  p.Offset = kMiB + 1;
  // An end of 0 below the position makes this a backward search. The window is placed to include
  // the position itself: 1,048,577 + 1 - 1,048,576 = 2.
  EXPECT_EQ(r.FindBytes("y", p, 0), -1);
  EXPECT_EQ(r.Fills.front(), 2);

  // A backward step from 1 to 0 when the window starts at 1 reloads from 0.
  r.FillWindow(1);
  // Drops the fill just forced at 1, so the list holds what the read itself causes.
  r.Fills.clear();
  p.Offset = 1;
  r.ReadPrevChar(p);
  EXPECT_EQ(r.Fills, std::vector<int64_t>{0});
}

TEST(StreamReader, ScansReadEveryMegabyteOnce) {
  // The extra 17 bytes make the last window a partial one and keep the backward fills off the
  // forward boundaries.
  const int64_t size = 4 * kMiB + 17;
  std::string content(static_cast<size_t>(size), 'a');
  TMemoryStream stream(content);
  TRecordingReader r(stream, 0, size, 0, false);
  EXPECT_EQ(ReadForward(r).Chars.size(), static_cast<size_t>(size));
  // Each forward fill starts at the first byte not yet read; the one at 4 MiB finds just 17 bytes.
  EXPECT_EQ(r.Fills, (std::vector<int64_t>{0, kMiB, 2 * kMiB, 3 * kMiB, 4 * kMiB}));
  r.Fills.clear();
  EXPECT_EQ(ReadBackward(r).Chars.size(), static_cast<size_t>(size));
  EXPECT_EQ(r.Fills, (std::vector<int64_t>{3 * kMiB, 2 * kMiB, kMiB, 0}))
      << "the last 17 bytes were still in the window; each fill ends at the byte read";
  // A backward search from the end, beyond the window: the first fill ends at the last byte.
  r.Fills.clear();
  PosVQEdit p = PosIn(r, size);
  EXPECT_EQ(r.FindBytes("b", p, 0), -1);
  // The first start is the position + 1 - 1 MiB, which is 4 MiB + 17 + 1 - 1 MiB = 3 MiB + 18.
  // Each further fill lies one window lower, until the 18 bytes left at the front are loaded from
  // 0 instead of a negative offset.
  EXPECT_EQ(r.Fills, (std::vector<int64_t>{3 * kMiB + 18, 2 * kMiB + 18, kMiB + 18, 18, 0}));
}

TEST(StreamReader, TheWindowIsNoLargerThanTheData) {
  struct TCase {
    int64_t Size;
    int32_t Window;
  };
  // The expected window is the data size held between 16 and 1 MiB: 5 bytes get 16, 100 get 100,
  // and 3 MiB get 1 MiB.
  const TCase cases[] = {{0, 16}, {5, 16}, {100, 100}, {kMiB - 1, kMiB - 1}, {kMiB, kMiB}, {3 * kMiB, kMiB}};
  for (const TCase& c : cases) {
    const std::string content(static_cast<size_t>(c.Size), 'q');
    TMemoryStream stream(content);
    TRecordingReader r(stream, 0, c.Size, 0, false);
    EXPECT_EQ(r.WindowSize(), c.Window) << c.Size;
    // A small document is still read whole from one fill, both ways.
    if (c.Size > kMiB) continue;
    EXPECT_EQ(ReadForward(r).Chars.size(), static_cast<size_t>(c.Size)) << c.Size;
    EXPECT_EQ(ReadBackward(r).Chars.size(), static_cast<size_t>(c.Size)) << c.Size;
    // Fills is not cleared between the two passes, so the backward one must reuse the window of
    // the forward one. At most one, not exactly one, because an empty document needs no fill.
    EXPECT_LE(r.Fills.size(), 1u) << c.Size;
  }
}

TEST(StreamReader, RangesInsideTheWindowDoNotTouchTheStream) {
  TMemoryStream stream("0123456789abcdefghij");
  TRecordingReader r(stream, 0, 20, 0, false, 16);
  // The last constructor argument made the window 16 bytes, so it now covers offsets 2 to 17.
  r.FillWindow(2);
  stream.SetSize(0);  // from now on the stream has nothing to give
  ByteString s;
  // The end is exclusive: offsets 3 to 9 are seven bytes, all inside the window.
  r.GetBytesBetween(s, 3, 10);
  EXPECT_EQ(s, "3456789");
  // Offset 0 lies before the window, so the request goes to the emptied stream and raises instead
  // of returning part of the range.
  EXPECT_THROW(r.GetBytesBetween(s, 0, 5), EReadError) << "outside the window the stream is read";
  EXPECT_EQ(r.WindowStart(), 2) << "a range read leaves the window alone";
  EXPECT_EQ(r.Fills.size(), 1u);
}

// ---- Files that change while they are read.

TEST(StreamReader, AFileShortenedWhileReadGivesAReadErrorNotStaleBytes) {
  testsupport::TTempFolder folder;
  const std::string path = folder.Bytes("shrinks");
  {
    // The inner block closes the writing handle before the file is opened for reading.
    TFileStream f(folder.Name("shrinks"), TFileStream::fmCreate);
    const std::string content(100, 'a');
    f.WriteBuffer(content.data(), 100);
  }
  TFileStream f(folder.Name("shrinks"), TFileStream::fmOpenRead);
  // A 16-byte window keeps the reads at 30 and 50 from being served by the first fill, which would
  // hide the truncation.
  Reader r(f, 0, 100, 0, false, 16);
  PosVQEdit p;
  EXPECT_EQ(r.ReadNextChar(p), 'a');
  ASSERT_EQ(::truncate(path.c_str(), 40), 0);
  p.Offset = 30;
  // A window from 30 would reach to 46 but the file now ends at 40. A short fill is accepted as
  // long as it holds the byte asked for.
  EXPECT_EQ(r.ReadNextChar(p), 'a') << "bytes that are still there read as before";
  p.Offset = 50;
  // The reader still takes the size to be 100, so offset 50 passes as inside the data and the
  // failure shows when the stream is read.
  EXPECT_THROW(r.ReadNextChar(p), EReadError);
  p.Offset = 0;
  // The search begins in bytes that still exist and raises once it needs those past 40, rather
  // than reporting that nothing was found.
  EXPECT_THROW(r.FindBytes("b", p, 100), EReadError);
  p.Offset = 100;
  EXPECT_THROW(r.ReadPrevChar(p), EReadError);
  ByteString s;
  EXPECT_THROW(r.GetBytesBetween(s, 0, 100), EReadError);
  TMemoryStream out;
  EXPECT_THROW(r.WriteToStream(out), EReadError);
  EXPECT_THROW(r.GetClipboardHandle(false, 0, 0), EReadError);
}

TEST(StreamReader, OffsetsBeyondFourGigabytes) {
  testsupport::TTempFolder folder;
  // The shift is done in int64_t because 5 << 30 does not fit in a 32-bit int.
  const int64_t size = (int64_t{5} << 30) + 3;
  const int64_t at = (int64_t{4} << 30) + kMiB + 5;  // past 4 GiB and off a window boundary
  {
    TFileStream f(folder.Name("sparse"), TFileStream::fmCreate);
    // Setting the size without writing leaves a hole, so on a file system with sparse files the 5
    // GB take up almost no disk space.
    f.SetSize(size);
    f.SetPosition(at);
    // The count of 8 is the two UTF-8 bytes of U+00E9 plus the six of needle, which is why needle
    // is later found at + 2.
    f.WriteBuffer("\xC3\xA9needle", 8);
  }
  TFileStream f(folder.Name("sparse"), TFileStream::fmOpenRead);
  TRecordingReader r(f, 0, size, 1, false);
  PosVQEdit p = PosIn(r, at);
  EXPECT_EQ(r.ReadNextChar(p), u'\u00E9');
  EXPECT_EQ(r.Fills.back(), at);
  r.ReadPrevChar(p);
  EXPECT_EQ(p.Offset, at);
  // Starting three windows early makes the search cross several refills at offsets that do not fit
  // in 32 bits.
  p = PosIn(r, at - 3 * kMiB);
  EXPECT_EQ(r.FindBytes("needle", p, size), at + 2);
  // at + 1 is the second byte of the two-byte character, so aligning backward has to return to at.
  p = PosIn(r, at + 1);
  r.AlignPos(p, false);
  EXPECT_EQ(p.Offset, at);
  ByteString s;
  r.GetBytesBetween(s, at + 2, at + 8);
  EXPECT_EQ(s, "needle");
  // A region that starts beyond 4 GiB, with the content's offsets counted from there.
  Reader region(f, at, 8, 1, false);
  PosVQEdit q;
  EXPECT_EQ(region.ReadNextChar(q), u'\u00E9');
}

// ---- The rest of the interface.

TEST(StreamReader, RangesStreamsAndClipboard) {
  TMemoryStream stream("--" + std::string("A\0B\0C\0", 6));
  Reader r(stream, 2, 6, 6, false, 16);
  // Offsets count from the start of the region, past the two dashes, so 2 to 6 is B and C.
  auto copy = r.CopyBetween(2, 6);
  EXPECT_NE(dynamic_cast<TVQEditorDataBigBuffer*>(copy.get()), nullptr);
  EXPECT_EQ(copy->DataFormat, 6);
  std::u16string text;
  copy->GetText(text);
  EXPECT_EQ(text, u"BC");
  TMemoryStream out;
  r.WriteToStream(out);
  EXPECT_EQ(out.Bytes(), std::string("A\0B\0C\0", 6));
  out.Clear();
  EXPECT_EQ(r.WriteRangeToStream(out, PosIn(r, 2), 4), 2);
  EXPECT_EQ(out.Bytes(), std::string("B\0", 2));
  // The last two header bytes are the arguments 1 and 2. The literal is split after \x02 because A
  // is a hexadecimal digit and would be taken into the escape.
  EXPECT_EQ(r.GetClipboardHandle(true, 1, 2), std::string("\x03\x06\x01\x02"
                                                          "A\0B\0C\0",
                                                          10));
  // Without the header the text is followed by a two-byte zero, so six bytes become eight.
  EXPECT_EQ(r.GetClipboardHandle(false, 0, 0), std::string("A\0B\0C\0\0\0", 8));
  EXPECT_TRUE(r.RangesEqual(PosIn(r, 0), PosIn(r, 0), 2, 6));
  EXPECT_FALSE(r.RangesEqual(PosIn(r, 0), PosIn(r, 2), 2, 4));

  TMemoryStream same(std::string("A\0B\0C\0", 6)), differs(std::string("A\0B\0D\0", 6));
  EXPECT_TRUE(r.SameContent(Reader(same, 0, 6, 6, false, 16)));
  EXPECT_FALSE(r.SameContent(Reader(differs, 0, 6, 6, false, 16)));
  // Equal bytes in equal format are not enough: a memory buffer does not count as the same content
  // as a reader.
  EXPECT_FALSE(r.SameContent(*TVQEditorDataBigBuffer::CreateFromEncoded(std::string("A\0B\0C\0", 6), 6)));

  try {
    TVQXMLWriter w(out, false);
    r.WriteToXML(w, false);
    ADD_FAILURE() << "WriteToXML must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TVQEditorDataStreamReader.WriteToXML not yet implemented");
  }

  r.ClearData();
  EXPECT_EQ(r.Size, 0);
  EXPECT_EQ(r.SourceStream(), nullptr);
  // The 8 bytes are the two dashes and the six of text: clearing detaches the reader and leaves
  // the stream as it was.
  EXPECT_EQ(stream.Size(), 8) << "the stream stays the caller's";
}

// A search stops when AbortRequested is set from elsewhere (here, by the window refill itself).
TEST(StreamReader, FindBytesStopsWhenAborted) {
  class TAbortingReader : public Reader {
   public:
    using Reader::Reader;
    void FillWindow(int64_t Offset) const override {
      Reader::FillWindow(Offset);
      // The fill at offset 0 does not abort, so a search can begin normally and is stopped by a
      // later refill.
      if (Offset > 0) AbortSearch(this);
    }
  };
  TMemoryStream stream(std::string(100, 'a') + "needle");
  TAbortingReader r(stream, 0, 106, 0, false, 16);
  PosVQEdit p;
  EXPECT_EQ(r.FindBytes("needle", p, r.Size), -1);
  EXPECT_EQ(p.Offset, 17) << "one byte of the second window was read, then the abort was seen";
  p.Offset = 0;
  EXPECT_EQ(r.FindBytes("needle", p, 10), -1) << "the next search clears the flag";
  // A search without a match leaves the position at its limit, here 10, whereas the aborted one
  // stopped at 17.
  EXPECT_EQ(p.Offset, 10);

  // Backward: the refill toward the start aborts, and the search stops long before the needle at the start.
  TMemoryStream backStream("needle" + std::string(100, 'a'));
  TAbortingReader back(backStream, 0, 106, 0, false, 16);
  // Both settings of the byte-search switch are run, since each must notice the abort.
  for (const bool fast : {true, false}) {
    vqbytefind::SetEnabled(fast);
    p.Offset = 106;
    EXPECT_EQ(back.FindBytes("needle", p, 0), -1);
    EXPECT_GT(p.Offset, 50);
    p.Offset = 106;
    EXPECT_EQ(back.FindBytesEither("needle", "NEEDLE", p, 0), -1);
    EXPECT_GT(p.Offset, 50);
  }
  // The switch is global, so it is turned on again for the tests that run after this one.
  vqbytefind::SetEnabled(true);
}

}  // namespace
