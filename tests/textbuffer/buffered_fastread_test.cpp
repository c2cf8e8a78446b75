// The block buffer's character reads run inside the current block and take the full cursor only across a seam.
// These runs hold the two together: random edit scripts change a block buffer (seams everywhere: small uneven
// blocks, in memory or read from a stream through a small cache), and after each edit a random walk of reads
// forward and backward through one position must give what the memory buffer gives on the same bytes, with the
// position left placed in its block. The bulk reads (ReadNextChars, ReadPrevChars) decode runs in one pass; they
// are held to the single reads of the same buffer at random positions, lengths and limits, through the random
// edits and over every storage, and the UTF-16 string buffers with them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "buffered_checks.h"
#include "decode_buffers.h"
#include "textbuffer/VQEditDataGapString.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

struct TFastReadCase {
  const char* Name;
  TVQEditDataFormat Format;
  bool Backed;
};

// A byte alphabet that gives every format's rules work: ASCII, UTF-8 leads and continuations, double-byte leads
// and trails, bytes above 0x80 of the code pages, escape and halant bytes.
std::string RandomText(std::mt19937& rng, size_t n) {
  static const uint8_t kBytes[] = {'a',  'b',  ' ',  '\n', '\\', '~',  '{',  0x00, 0x80, 0x81, 0x9F, 0xA1,
                                   0xB0, 0xBF, 0xC3, 0xCD, 0xE2, 0xE8, 0xEF, 0xF0, 0xF7, 0xFE, 0xFF};
  std::string s(n, ' ');
  for (char& c : s) c = static_cast<char>(kBytes[rng() % sizeof kBytes]);
  return s;
}

// Whether Pos stands in its block as the position form says (its block agrees with its offset).
bool Placed(const TVQEditorDataBuffered& B, const PosVQEdit& Pos) {
  const TVQDataBuffer* b = Pos.Block;
  if (!b) return B.Size == 0;
  if (b->Start + Pos.BlockOffset != Pos.Offset || Pos.BlockOffset < 0) return false;
  return Pos.BlockOffset < b->Length || (Pos.BlockOffset == b->Length && Pos.Offset == B.Size);
}

// One bulk read from Pos, held to the single reads of Ref from the same offset (Ref may be Data itself): the
// units, the offset after each, where Pos ends, and Pos placed again. Returns a description of the first
// difference, empty when there is none.
std::string BulkReadFault(const TVQEditorData& Data, PosVQEdit& Pos, const TVQEditorData& Ref, bool Forward, size_t Max,
                          int64_t Limit, bool AsBytes) {
  PosVQEdit r = Pos;
  Ref.InitPos(r);
  std::u16string want;
  std::vector<int64_t> wantEnds;
  const int64_t stop = Forward ? std::min(Limit, Ref.Size) : std::max<int64_t>(Limit, 0);
  while (want.size() < Max && (Forward ? r.Offset < stop : r.Offset > stop)) {
    uint8_t b = 0;
    if (!AsBytes)
      want += Forward ? Ref.ReadNextChar(r) : Ref.ReadPrevChar(r);
    else
      want += (Forward ? Ref.ReadNextByte(r, b) : Ref.ReadPrevByte(r, b)) ? char16_t(b) : char16_t(0x100);
    wantEnds.push_back(r.Offset);
  }
  std::u16string got(Max, u'\0');
  std::vector<int64_t> ends(Max, -1);
  const int64_t from = Pos.Offset;
  const size_t n = Forward ? Data.ReadNextChars(Pos, got.data(), Max, Limit, ends.data(), AsBytes)
                           : Data.ReadPrevChars(Pos, got.data(), Max, Limit, ends.data(), AsBytes);
  const std::string where = std::string(Forward ? "ReadNextChars" : "ReadPrevChars") + " from " + std::to_string(from) +
                            " max " + std::to_string(Max) + " limit " + std::to_string(Limit) +
                            (AsBytes ? " as bytes" : "");
  // A run may end early (at a seam), but not before its first unit.
  if (n > want.size() || (n == 0 && !want.empty())) return where + ": read " + std::to_string(n);
  for (size_t i = 0; i < n; ++i) {
    // As bytes, a character that is no byte is any unit above 255.
    const bool same = AsBytes && want[i] > 255 ? got[i] > 255 : got[i] == want[i];
    if (!same || ends[i] != wantEnds[i])
      return where + ": unit " + std::to_string(i) + " is " + std::to_string(got[i]) + " ending at " +
             std::to_string(ends[i]) + ", want " + std::to_string(want[i]) + " ending at " +
             std::to_string(wantEnds[i]);
  }
  if (Pos.Offset != (n == 0 ? from : wantEnds[n - 1]))
    return where + ": position left at " + std::to_string(Pos.Offset);
  // Without Ends the same run is read.
  PosVQEdit again;
  again.Offset = from;
  Data.InitPos(again);
  std::u16string plain(Max, u'\0');
  const size_t m = Forward ? Data.ReadNextChars(again, plain.data(), Max, Limit, nullptr, AsBytes)
                           : Data.ReadPrevChars(again, plain.data(), Max, Limit, nullptr, AsBytes);
  if (m != n || plain.compare(0, n, got, 0, n) != 0 || again.Offset != Pos.Offset)
    return where + ": differs without ends";
  return "";
}

class BufferedFastRead : public testing::TestWithParam<TFastReadCase> {
 protected:
  void SetUp() override { SetBlockCacheLimit(3); }
  void TearDown() override { SetBlockCacheLimit(kBlockCacheLimit); }
};

// The same edit on the buffer and on the plain string: 0 inserts Bytes at P, 1 deletes P .. Stop, 2 replaces it.
void EditBoth(TVQEditorDataBuffered& B, std::string& Model, int Kind, PosVQEdit& P, int64_t Stop,
              const std::string& Bytes) {
  const auto at = static_cast<size_t>(P.Offset), n = static_cast<size_t>(Stop - P.Offset);
  if (Kind == 0) {
    B.InsertBytes(P, Bytes, 0);
    Model.insert(at, Bytes);
  } else if (Kind == 1) {
    B.DeleteRange(P, Stop);
    Model.erase(at, n);
  } else {
    B.ReplaceWithBytes(P, Bytes, Stop);
    Model.replace(at, n, Bytes);
  }
}

TEST_P(BufferedFastRead, ReadsAgreeWithTheMemoryBufferThroughRandomEdits) {
  const TFastReadCase c = GetParam();
  std::mt19937 rng(4711u + static_cast<unsigned>(c.Format) * 3 + c.Backed);
  auto probe = TVQEditorDataBuffered::CreateFromEncoded("", c.Format);
  const int64_t width = std::max<int64_t>(probe->FixedCharWidth, 1);
  auto whole = [&](int64_t n) { return n - n % width; };

  std::string model = RandomText(rng, static_cast<size_t>(whole(3000)));
  auto buffer = MakeBlockBuffer(model, c.Format, {37, 5, 120, 1, 64, 9}, c.Backed);
  TVQEditorDataBuffered& b = *buffer;

  for (int step = 0; step < 60; ++step) {
    // One edit at a unit boundary: insert, delete or replace of up to 40 bytes.
    const int64_t at = whole(static_cast<int64_t>(rng() % static_cast<uint64_t>(b.Size + 1)));
    const int64_t stop = std::min(b.Size, at + whole(static_cast<int64_t>(rng() % 41)));
    const std::string bytes = RandomText(rng, static_cast<size_t>(whole(static_cast<int64_t>(rng() % 41))));
    PosVQEdit p = PlacedAt(b, at);
    if (step % 3 != 0 || !bytes.empty()) EditBoth(b, model, step % 3, p, stop, bytes);
    ASSERT_EQ(ChainFault(b), "") << "step " << step;
    ASSERT_EQ(b.Size, static_cast<int64_t>(model.size()));
    if (b.Size == 0) continue;

    // A walk of reads from a random start; both buffers read the same bytes by the same rules.
    auto ref = TVQEditorDataBigBuffer::CreateFromEncoded(model, c.Format);
    const int64_t start = whole(static_cast<int64_t>(rng() % static_cast<uint64_t>(b.Size)));
    PosVQEdit pb = PlacedAt(b, start), pr = PosIn(*ref, start);
    for (int i = 0; i < 400; ++i) {
      const int op = static_cast<int>(rng() % 8);
      const bool forward = op % 2 == 0;
      if ((forward && pb.Offset >= b.Size) || (!forward && pb.Offset <= 0)) continue;
      std::string what;
      switch (op) {
        case 0:
          what = "ReadNextChar";
          ASSERT_EQ(b.ReadNextChar(pb), ref->ReadNextChar(pr)) << what;
          break;
        case 1:
          what = "ReadPrevChar";
          ASSERT_EQ(b.ReadPrevChar(pb), ref->ReadPrevChar(pr)) << what;
          break;
        case 2:
        case 3: {
          what = forward ? "ReadNextByte" : "ReadPrevByte";
          uint8_t x = 0, y = 0;
          const bool rb = forward ? b.ReadNextByte(pb, x) : b.ReadPrevByte(pb, x);
          const bool rr = forward ? ref->ReadNextByte(pr, y) : ref->ReadPrevByte(pr, y);
          ASSERT_EQ(rb, rr) << what;
          ASSERT_EQ(x, y) << what;
          break;
        }
        case 6:
        case 7: {
          const size_t max = rng() % 4 == 0 ? 1 + rng() % 3 : 1 + rng() % 300;
          const int64_t limit = forward ? pb.Offset + static_cast<int64_t>(rng() % 400) - 20
                                        : pb.Offset - static_cast<int64_t>(rng() % 400) + 20;
          what = BulkReadFault(b, pb, *ref, forward, max, limit, rng() % 3 == 0);
          ASSERT_EQ(what, "") << "step " << step;
          pr = PosIn(*ref, pb.Offset);
          break;
        }
        default: {
          const int64_t n = rng() % 8 == 0 ? 1 + rng() % 200 : rng() % 4;
          what = (forward ? "SkipForward " : "SkipBackward ") + std::to_string(n);
          if (forward) {
            b.SkipForward(pb, n), ref->SkipForward(pr, n);
          } else {
            b.SkipBackward(pb, n), ref->SkipBackward(pr, n);
          }
          break;
        }
      }
      ASSERT_EQ(pb.Offset, pr.Offset) << what << " at step " << step << ", read " << i;
      ASSERT_TRUE(Placed(b, pb)) << what << " left the position outside its block at " << pb.Offset;
    }
  }
  EXPECT_EQ(ContentOf(b), model);
}

// Edits of every size change, including replaces of the same length (whose renumbering may end early), each
// followed by position lookups from scattered offsets: the chain stays sound, and InitPos and SyncPos from a
// position without a block place every offset in the block a plain walk from the first block finds.
TEST(BufferedBlockLookup, LookupsAfterEditsAgreeWithAPlainWalk) {
  std::mt19937 rng(97);
  std::string model = RandomText(rng, 20000);
  auto buffer = MakeBlockBuffer(model, 0, {37, 5, 120, 1, 64, 9, 700}, false);
  TVQEditorDataBuffered& b = *buffer;
  auto walk = [&](int64_t offset) {
    TVQDataBuffer* x = b.FirstBlock;
    while (x && x->Next && x->Next->Start <= offset) x = x->Next;
    return x;
  };
  for (int step = 0; step < 300; ++step) {
    const int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(b.Size + 1));
    const int64_t stop = std::min(b.Size, at + static_cast<int64_t>(rng() % 41));
    // Every other replace keeps the length, so that nothing after the edit moves.
    const size_t n = step % 4 == 2 ? static_cast<size_t>(stop - at) : rng() % 41;
    const std::string bytes = RandomText(rng, n);
    PosVQEdit p = PlacedAt(b, at);
    EditBoth(b, model, std::min(step % 4, 2), p, stop, bytes);
    ASSERT_EQ(ChainFault(b), "") << "step " << step;
    ASSERT_EQ(b.Size, static_cast<int64_t>(model.size()));
    // Near the edit, at both ends, and anywhere: the lookup starts from whichever block is nearest.
    const int64_t offsets[] = {at,
                               std::min(b.Size, at + 1),
                               0,
                               b.Size,
                               b.Size / 2,
                               static_cast<int64_t>(rng() % static_cast<uint64_t>(b.Size + 1)),
                               std::max<int64_t>(0, at - 1)};
    for (const int64_t o : offsets) {
      PosVQEdit q;
      q.Offset = o;
      b.InitPos(q);
      ASSERT_EQ(q.Block, walk(o)) << "InitPos at " << o << ", step " << step;
      ASSERT_EQ(q.BlockOffset, q.Block ? o - q.Block->Start : 0);
      PosVQEdit r;
      r.Offset = o;
      b.SyncPos(r);
      ASSERT_EQ(r.Block, q.Block) << "SyncPos at " << o << ", step " << step;
    }
  }
  EXPECT_EQ(ContentOf(b), model);
}

constexpr TFastReadCase kFastReadCases[] = {
    {"Utf8", 1, false},       {"Utf8Stream", 1, true},    {"Utf16LE", 6, false},           {"Utf16BEStream", 7, true},
    {"Utf32LE", 4, false},    {"Windows1252", 10, false}, {"Windows1252Stream", 10, true}, {"ShiftJis", 100, false},
    {"GbkStream", 102, true}, {"Iscii", 150, false},
};

INSTANTIATE_TEST_SUITE_P(, BufferedFastRead, testing::ValuesIn(kFastReadCases),
                         [](const testing::TestParamInfo<TFastReadCase>& i) { return std::string(i.param.Name); });

// Every storage of the byte buffers and the UTF-16 string buffer: bulk reads of random lengths toward random
// limits (inside the content, beyond its ends, inside a character) from random positions, in runs that follow
// one another, against the single reads of the same buffer.
TEST(BulkRead, AgreesWithSingleReadsInEveryStorageAndFormat) {
  const TVQEditDataFormat formats[] = {1, 6, 7, 4, 5, 10, 100, 102, 150};
  std::mt19937 rng(2718);
  for (const TVQEditDataFormat format : formats) {
    const size_t width =
        static_cast<size_t>(std::max(TVQEditorDataBuffered::CreateFromEncoded("", format)->FixedCharWidth, 1));
    for (const TByteStorage storage : kAllStorages) {
      for (int round = 0; round < 12; ++round) {
        const std::string bytes = RandomText(rng, width * (1 + rng() % 300));
        TByteBufferHolder h = MakeByteBuffer(storage, bytes, format);
        const TVQEditorData& data = *h.Buffer;
        PosVQEdit p;
        p.Offset = static_cast<int64_t>(rng() % static_cast<uint64_t>(data.Size + 1));
        data.AlignPos(p, true);
        for (int i = 0; i < 40; ++i) {
          const bool forward = rng() % 2 == 0;
          const int64_t limit = static_cast<int64_t>(rng() % static_cast<uint64_t>(data.Size + 20)) - 10;
          const std::string fault = BulkReadFault(data, p, data, forward, rng() % 70, limit, rng() % 3 == 0);
          ASSERT_EQ(fault, "") << StorageName(storage) << " format " << format << " round " << round;
        }
      }
    }
  }
  for (int round = 0; round < 50; ++round) {
    std::u16string text(rng() % 40, u'a');
    for (char16_t& c : text) c = static_cast<char16_t>(rng() % 3 == 0 ? 0x100 + rng() % 0x2000 : 'a' + rng() % 26);
    TVQEditorDataUnicodeString data(text);
    TVQEditorDataGapString gap(text);
    PosVQEdit p, q;
    p.Offset = q.Offset = 2 * static_cast<int64_t>(rng() % (text.size() + 1));
    for (int i = 0; i < 20; ++i) {
      const bool forward = rng() % 2 == 0;
      const int64_t limit = static_cast<int64_t>(rng() % (2 * text.size() + 20)) - 10;
      const size_t max = rng() % 50;
      const bool asBytes = rng() % 3 == 0;
      ASSERT_EQ(BulkReadFault(data, p, data, forward, max, limit, asBytes), "") << "string buffer";
      ASSERT_EQ(BulkReadFault(gap, q, data, forward, max, limit, asBytes), "") << "gap buffer";
    }
  }
}

}  // namespace
