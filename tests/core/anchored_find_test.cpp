// Literals beyond ASCII found through the byte search of one of their ASCII characters, against the plain
// character search: every match the same over random texts of characters whose letter cases differ in
// UTF-8 length or reach ASCII letters from beyond ASCII (ß and ẞ, the Kelvin sign, long s, dotted and dotless
// i, final sigma, a character beyond U+FFFF), with stray and cut-short UTF-8 bytes, in UTF-8 and single-byte
// code pages, in every byte storage (window edges and block seams included).
#include <random>

#include "../textbuffer/decode_buffers.h"
#include "CoreTestSupport.h"

namespace {

// Turns the anchored search off for its lifetime.
struct TPlainOnly {
  TPlainOnly() { TTarvexMatcher::SetAnchoredTextFind(false); }
  ~TPlainOnly() { TTarvexMatcher::SetAnchoredTextFind(true); }
};

class AnchoredFindTest : public CoreTest {
 protected:
  void Compile(const std::u16string& Literal, bool CaseSensitive) {
    A().ActionType = atSearch;
    A().SearchType = stLiteral;
    A().SearchText = Literal;
    A().CaseSensitive = CaseSensitive;
    CoreTest::Compile();
  }
  // Every match of the term from From on, as start and end offsets.
  std::vector<std::pair<int64_t, int64_t>> All(TVQEditorData& D, int64_t From) {
    std::vector<std::pair<int64_t, int64_t>> Out;
    int64_t Start = From;
    while (Main().FindTerm(&D, D.Size, 0, Start, From)) {
      Out.emplace_back(Main().MatchStart, Main().MatchEnd);
      Start = Main().MatchEnd > Main().MatchStart ? Main().MatchEnd : Main().MatchEnd + 1;
    }
    return Out;
  }
};

// Pieces of the random texts: characters and, for UTF-8 only, raw bytes that are not well-formed.
const std::u16string kPieces[] = {u"a",      u"A",      u"c",  u"C", u"f", u"F", u"\u00E9", u"\u00C9", u"s",
                                  u"S",      u"\u017F", u"ß",  u"ẞ", u"k", u"K", u"\u212A", u"i",      u"I",
                                  u"\u0130", u"\u0131", u"σ",  u"Σ", u"ς", u" ", u"x",      u"e",      u"t",
                                  u"r",      u"😀",      u"\n", u"щ", u"Щ", u"."};
const std::string kMalformed[] = {"\xC3", "\x80", "\xA9", "\xF0\x9F", "\xE0\x80", "\xF0\x9F\x98", "\xFF"};

// Other letter cases of the literals below, planted into the texts with the literals themselves.
const std::u16string kVariants[] = {u"CAFÉ",     u"STRAẞE",         u"Straße", u"ſA",  u"KÉK", u"\u212AÉ\u212A",
                                    u"AI\u0130", u"ΣΣ A",           u"Щ.F",    u"EÉF", u"AÉ",  u"X😀A",
                                    u"éf",       u"E\u212A\u212AX", u"A€€X"};

std::string Encode(std::u16string_view Text, TVQEditDataFormat Format) {
  auto B = TVQEditorDataBuffered::CreateFromText(Text, Format);
  ByteString Bytes;
  B->GetBytesBetween(Bytes, 0, B->Size);
  return std::string(Bytes.begin(), Bytes.end());
}

TEST_F(AnchoredFindTest, EveryMatchAsThePlainCharacterSearchFindsIt) {
  const std::u16string Literals[] = {u"café",    u"CAFÉ x",   u"straße",  u"aßa",  u"ſa",  u"s\u017Fs", u"kék",
                                     u"\u212Aa", u"ai\u0130", u"ıi",      u"σς a", u"x😀a", u"é",        u"щ.f",
                                     u"a\u00E9", u"e\u00C9f", u"\u00A9f", u"ekkx", u"a€€x"};
  std::mt19937 Rng(22);
  for (const TVQEditDataFormat Format : {dfUtf8, dfWin1252, dfWin1251, dfKoi8R}) {
    for (int Round = 0; Round < 6; ++Round) {
      std::string Text;
      for (int i = 0; i < 400; ++i) {
        if (Format == dfUtf8 && Rng() % 12 == 0)
          Text += kMalformed[Rng() % std::size(kMalformed)];
        else if (Rng() % 15 == 0)
          Text += Encode(Rng() % 2 ? Literals[Rng() % std::size(Literals)] : kVariants[Rng() % std::size(kVariants)],
                         Format);
        else
          Text += Encode(kPieces[Rng() % std::size(kPieces)], Format);
      }
      for (const TByteStorage Kind : kAllStorages) {
        auto Buffer = MakeByteBuffer(Kind, Text, Format, 16 + Round * 7);
        for (const std::u16string& Literal : Literals) {
          for (const bool CaseSensitive : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(Text) + " " + StorageName(Kind) + " format " + std::to_string(Format) +
                         (CaseSensitive ? " case" : " nocase"));
            Compile(Literal, CaseSensitive);
            const int64_t From = static_cast<int64_t>(Rng() % 3);
            std::vector<std::pair<int64_t, int64_t>> Expected;
            {
              TPlainOnly Off;
              Expected = All(*Buffer, From);
            }
            ASSERT_EQ(All(*Buffer, From), Expected);
          }
        }
      }
    }
  }
}

}  // namespace
