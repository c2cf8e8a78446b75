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

struct TDifferentialCase;

class AnchoredFindTest : public CoreTest {
 protected:
  void ExpectPlainResults(const TDifferentialCase& Case);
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

// Random texts of Pieces (with, in UTF-8, raw bytes from Malformed) with the literals and their Variants planted,
// each ended by one of Endings (raw bytes in UTF-8: a lead byte without room for its sequence reads as the
// character of its value); every match of every literal, from a start of 0, 1 or 2, in both case settings, in
// every byte storage, must be the plain character search's.
struct TDifferentialCase {
  std::vector<std::u16string> Literals, Pieces, Variants;
  std::vector<std::string> Malformed, Endings;
  std::vector<TVQEditDataFormat> Formats;
  uint32_t Seed;
};

void AnchoredFindTest::ExpectPlainResults(const TDifferentialCase& Case) {
  std::mt19937 Rng(Case.Seed);
  const auto Pick = [&Rng](const auto& List) -> const auto& { return List[Rng() % List.size()]; };
  for (const TVQEditDataFormat Format : Case.Formats) {
    for (int Round = 0; Round < 6; ++Round) {
      std::string Text;
      for (int i = 0; i < 400; ++i) {
        if (Format == dfUtf8 && !Case.Malformed.empty() && Rng() % 12 == 0)
          Text += Pick(Case.Malformed);
        else if (Rng() % 15 == 0)
          Text += Encode(Rng() % 2 ? Pick(Case.Literals) : Pick(Case.Variants), Format);
        else
          Text += Encode(Pick(Case.Pieces), Format);
      }
      if (Format == dfUtf8 && !Case.Endings.empty()) Text += Pick(Case.Endings);
      for (const TByteStorage Kind : kAllStorages) {
        auto Buffer = MakeByteBuffer(Kind, Text, Format, 16 + Round * 7);
        for (const std::u16string& Literal : Case.Literals) {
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

TEST_F(AnchoredFindTest, EveryMatchAsThePlainCharacterSearchFindsIt) {
  ExpectPlainResults({{u"café", u"CAFÉ x", u"straße", u"aßa", u"ſa", u"s\u017Fs", u"kék", u"\u212Aa", u"ai\u0130",
                       u"ıi", u"σς a", u"x😀a", u"é", u"щ.f", u"a\u00E9", u"e\u00C9f", u"\u00A9f", u"ekkx", u"a€€x"},
                      std::vector<std::u16string>(std::begin(kPieces), std::end(kPieces)),
                      std::vector<std::u16string>(std::begin(kVariants), std::end(kVariants)),
                      std::vector<std::string>(std::begin(kMalformed), std::end(kMalformed)),
                      {},
                      {dfUtf8, dfWin1252, dfWin1251, dfKoi8R},
                      22});
}

// Literals without an ASCII character: with the case kept, found by the bytes of their characters. The texts
// hold the other letter cases, characters whose sequences differ from the literals' in one byte, the same
// characters cut short (E4 B8 reads as U+4E00, D0 alone before ASCII as U+0400), the halves of a character
// beyond U+FFFF stored one by one, and end in lead bytes read as the characters of their value (E9 as é).
TEST_F(AnchoredFindTest, LiteralsWithoutAsciiCharactersAsThePlainSearch) {
  ExpectPlainResults({{u"é", u"ä", u"привет", u"Привет", u"при", u"東京", u"ΣΟΦΙΑ", u"σοφια", u"😀", u"東😀", u"\u4E00",
                       u"\u0400\u0430", u"Ā", u"ßé", u"日本語", u"東京x", u"№5"},
                      {u"п", u"П", u"р",  u"Р",  u"и",  u"И",  u"в",  u"В",      u"е",      u"Е", u"т", u"Т", u"а",
                       u"я", u" ", u"東", u"京", u"本", u"日", u"語", u"\u4E00", u"\u4E01", u"σ", u"ς", u"Σ", u"ο",
                       u"Ο", u"φ", u"Φ",  u"ι",  u"Ι",  u"α",  u"Α",  u"é",      u"É",      u"ä", u"Ä", u"e", u"ß",
                       u"ẞ", u"Ā", u"ā",  u"😀",  u"\n", u"x",  u"X",  u"\u0400", u"\u0401", u"№", u"5"},
                      {u"ПРИВЕТ", u"пРИВЕТ", u"привет", u"ПриВет", u"σοφιας", u"Σοφια", u"ΣΟΦΙΑ", u"東京", u"東亰",
                       u"É", u"Ä", u"日本", u"Ā", u"東京X", u"№5"},
                      {"\xE4\xB8", "\xE4\xB8x", "\xD0", "\xD0 ", "\xC3", "\xE9", "\xE0\x80", "\xED\xA0\xBD\xED\xB8\x80",
                       "\xF0\x9F\x98", "\x80", "\xBF", "\xC4\x80", "\xC4"},
                      {"", "\xE9", "\xC3",
                       "\xE9"
                       "a",
                       "\xE4", "\xD0", "\xDF", "\xC3\xA9"},
                      {dfUtf8, dfWin1251, dfWin1252, dfKoi8R},
                      2212});
}

// With the case ignored, runs of characters with two letter cases of one byte length are sought as either case's
// bytes at each position, every mix of the two found: the texts hold the literals in mixed letter cases, the
// characters that a mix of one letter's lead byte and the other's continuation byte spells (р is D1 80, Р is
// D0 A0: D1 A0 is Ѡ, D0 80 is Ѐ), letters with three forms (σ ς Σ) or none of their own in a code page, and
// stray bytes that complete a lead byte into such a mix.
TEST_F(AnchoredFindTest, CaseIgnoredRunsFoundInEitherLetterCase) {
  ExpectPlainResults(
      {{u"привет", u"Привет мир", u"рр", u"ѠР", u"σοφια", u"άλφα", u"щит!", u"kék", u"éa", u"мир x", u"a№б"},
       {u"п", u"П", u"р", u"Р", u"и", u"И", u"в",      u"В", u"е", u"Е", u"т", u"Т", u"Ѡ",  u"ѡ", u"Ѐ",
        u"ѐ", u"м", u"М", u"щ", u"Щ", u"σ", u"ς",      u"Σ", u"ο", u"Ο", u"ά", u"Ά", u"λ",  u"Λ", u"φ",
        u"α", u"Α", u"é", u"É", u"k", u"K", u"\u212A", u" ", u"!", u"a", u"A", u"x", u"\n", u"№", u"б"},
       {u"пРиВеТ", u"ПРИВЕТ МИР", u"пРИВЕТ мИР", u"РР", u"рР", u"ѡр", u"ΣΟΦΙΑ", u"ΆΛΦΑ", u"ЩИТ!", u"KÉK", u"\u212AÉk",
        u"ÉA", u"МИР X", u"A№Б"},
       {"\xD0", "\xD1", "\x80", "\xA0", "\xBF", "\x9F", "\xCE", "\xCF"},
       {"", "\xD1", "\xC3", "\xC9"},
       {dfUtf8, dfWin1251, dfKoi8R, dfWin1253},
       2223});
}

}  // namespace
