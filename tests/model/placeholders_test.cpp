// Match and action placeholders: where each word is accepted or refused, sharing, numbering and letter
// styles, dates and times from ICU for a given locale, sizes, sections, matches, term counts and groups, the
// 8-bit twins, clones and counterparts; and the path placeholders of a compiled action.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexPlaceholders.h"
#include "pattern/VQRegexParser.h"
#include "platform/icu.h"
#include "platform/strings.h"
#include "support/MissingLibrary.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// A parse failure is recorded but does not stop the test, since the expectation is non-fatal; the
// options object is handed back either way, and the caller passes ownership on to the table.
std::unique_ptr<TPlaceholderOptions> Options(std::u16string_view Text) {
  auto O = std::make_unique<TPlaceholderOptions>();
  EXPECT_TRUE(O->ParseOptions(Text));
  return O;
}

// The placeholder for Name written as %Name%, with no options.
TTarvexPlaceholder* Add(TTarvexPlaceholders& T, std::u16string_view Name, int Part = kPartMain,
                        bool InReplacement = true, bool Sectioning = true, bool LineByLine = true, int32_t Key = -1) {
  // The token keeps the case of Name while the word looked up is upper case. Both are needed:
  // MATCHNA and MATCHNa look up the same word, and only the token tells the table which letter
  // style was written.
  const std::u16string Token = u"%" + std::u16string(Name) + u"%";
  std::u16string Upper(Name);
  // Only ASCII letters are folded, which is enough for the placeholder words used here.
  for (char16_t& c : Upper)
    if (c >= u'a' && c <= u'z') c -= 32;
  // The last two arguments, 10 and 20, are the source range of the placeholder. They are fixed so
  // that a refusal can be checked to report exactly this range in StartPos and EndPos.
  return T.AddPlaceholder(Token, Upper, nullptr, Part, Key, Sectioning, LineByLine, InReplacement, 10, 20);
}

// One byte per character, so the offsets in the tests below can be counted directly in the
// literal.
TVQEditorDataBigBufferPtr Text(std::string_view S) {
  return TVQEditorDataBigBuffer::CreateFromEncoded(S, AnsiDataFormat);
}

// The date is fixed at 7 March 2026. Its one-digit day and month show whether a locale pads them:
// 3/7/26 for en_US, 07.03.26 for de_DE.
TDateTime At(int Hour, int Minute, int Second = 0) {
  plat::DateTimeParts p;
  p.year = 2026, p.month = 3, p.day = 7, p.hour = Hour, p.minute = Minute, p.second = Second;
  return plat::EncodeDateTime(p);
}

}  // namespace

// Runs each row through AddPlaceholder and checks one of three outcomes: a placeholder in the
// expected list, a refusal with the expected message, or a null return without an exception.
TEST(PlaceholderWords, ListsAndRefusals) {
  // Messages start at 100 so that they can share the Result field with the list values; the loop
  // takes anything from M1 to M4 as a refusal, so a list value must stay below 100.
  enum Expect { M1 = 100, M2, M3, M4, None };
  struct Case {
    std::u16string_view Name;
    int Part;
    bool InReplacement, Sectioning, LineByLine;
    int Result;  // a list, or a message, or None
    uint8_t Kind;
  };
  // The same word can change list and kind with its context. MATCHTERMN goes to plMatchNumber as
  // kind 33 outside a replacement, to plMatch as kind 36 inside one, and is refused in the file
  // sectioning part. SECTION is refused in that part even when the replacement flag is set.
  const Case Cases[] = {
      {u"ACTIONDATE", kPartFileFilter, false, false, false, plAction, 1},
      {u"ACTIONAMPM", kPartFileSectioning, false, false, false, plAction, 10},
      {u"FILEHOUR12", kPartContext, true, false, false, plFile, 16},
      {u"FILESIZE", kPartMain, false, false, false, plFile, 21},
      {u"FILESIZEB", kPartMain, false, false, false, plFile, 21},
      {u"FILESIZEGB", kPartMain, false, false, false, plFile, 24},
      {u"SECTION", kPartMain, false, true, true, M1, 0},
      {u"SECTION", kPartFileSectioning, true, true, true, M1, 0},
      {u"SECTION", kPartMain, true, false, false, M3, 0},
      {u"SECTION", kPartExtra, true, true, false, plSection, 25},
      {u"SECTIONLEFT", kPartMain, true, true, false, plMatch, 26},
      {u"LINE", kPartMain, true, true, false, M4, 0},
      {u"LINE", kPartMain, false, true, true, M1, 0},
      {u"LINERIGHT", kPartMain, true, true, true, plMatch, 27},
      {u"LINE", kPartMain, true, true, true, plSection, 25},
      {u"SECTIONN", kPartFileSectioning, false, false, false, plSectioning, 28},
      {u"SECTIONNZ", kPartMain, false, false, false, M3, 0},
      {u"SECTIONNA", kPartMain, false, true, false, plSection, 28},
      {u"LINENZ", kPartFileSectioning, false, true, false, plSectioning, 28},
      {u"LINEN", kPartMain, true, true, false, M4, 0},
      {u"MATCH", kPartMain, false, false, false, M1, 0},
      {u"MATCH", kPartMain, true, false, false, plMatch, 29},
      {u"MATCHSTOPZ", kPartFileSectioning, true, true, true, M1, 0},
      {u"MATCHSTART", kPartExtra, true, false, false, plMatch, 39},
      {u"MATCHN", kPartFileSectioning, false, true, true, M2, 0},
      {u"MATCHN", kPartFileFilter, false, false, false, plMatchNumber, 30},
      {u"MATCHSECTIONNZ", kPartContext, true, false, false, plMatchNumber, 32},
      {u"MATCHTERMN", kPartFileSectioning, true, true, true, M2, 0},
      {u"MATCHTERMN", kPartMain, false, false, false, plMatchNumber, 33},
      {u"MATCHTERMN", kPartMain, true, false, false, plMatch, 36},
      {u"MATCHFILETERMNA", kPartExtra, false, false, false, plMatch, 37},
      {u"MATCHSECTIONTERMNZ", kPartMain, false, false, false, plMatchNumber, 35},
      {u"MATCHCOUNT", kPartMain, true, false, false, None, 0},
      {u"FILENAME", kPartMain, true, false, false, None, 0},
      {u"NOSUCHWORD", kPartMain, true, false, false, None, 0},
  };
  // Indexed by Result - M1, so the order here must follow M1 to M4: M3, for example, picks entry
  // 2, the message about needing sectioning.
  const std::u16string_view Messages[] = {kPlaceholderOnlyInReplacement, kPlaceholderNotInSectioning,
                                          kPlaceholderNeedsSectioning, kPlaceholderNeedsLineByLine};
  for (const Case& c : Cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.Name) + " part " + std::to_string(c.Part));
    // A new table for each row keeps placeholders of earlier rows from being shared or counted,
    // which the size check of exactly one depends on.
    TTarvexPlaceholders T("en_US");
    if (c.Result >= M1 && c.Result <= M4) {
      try {
        Add(T, c.Name, c.Part, c.InReplacement, c.Sectioning, c.LineByLine);
        // Reached only if no exception was thrown; without it a row whose refusal went missing
        // would pass silently.
        ADD_FAILURE() << "accepted";
      } catch (const ERegexParser& e) {
        EXPECT_EQ(e.Message(), ERegexParser::FormatMessage(Messages[c.Result - M1], {c.Name}));
        EXPECT_EQ(e.HelpTopic, u"placeholders.html");
        EXPECT_EQ(e.StartPos, 10);
        EXPECT_EQ(e.EndPos, 20);
      }
      continue;
    }
    // Key 4 is passed in every accepted row so that the last check can tell which lists keep it.
    TTarvexPlaceholder* P = Add(T, c.Name, c.Part, c.InReplacement, c.Sectioning, c.LineByLine, 4);
    if (c.Result == None) {
      EXPECT_EQ(P, nullptr);
      continue;
    }
    // A failed assertion leaves the whole test, not just this row, so later rows are not run; it
    // guards the dereference that follows.
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Kind, c.Kind);
    ASSERT_EQ(T.List(static_cast<TPlaceholderList>(c.Result)).size(), 1u);
    EXPECT_EQ(T.First(static_cast<TPlaceholderList>(c.Result)), P);
    // Only match numbers keep the key. MATCHTERMN in a replacement lands in plMatch and stores -1,
    // because its term is given with each match instead.
    EXPECT_EQ(P->Key, c.Result == plMatchNumber ? 4 : -1);
  }
}

// The table test formats its expected text from the same constants as the code, so it would not
// notice a changed wording. Here one message is spelled out in full.
TEST(PlaceholderWords, ExactMessagesAndMatchCount) {
  TTarvexPlaceholders T("en_US");
  try {
    Add(T, u"SECTION", kPartMain, true, false, false);
    ADD_FAILURE();
  } catch (const ERegexParser& e) {
    EXPECT_EQ(e.Message(),
              u"The placeholder SECTION is only available when using file sectioning (i.e. the file sectioning type "
              u"is set to anything but \"do not section files\".");
  }
  EXPECT_FALSE(T.UsesMatchCount);
  // The match count has no placeholder object: the call returns null like an unknown word, and the
  // flag is the only trace that it was used. The mixed case also shows that the upper-case word
  // decides.
  EXPECT_EQ(Add(T, u"MatchCount"), nullptr);
  EXPECT_TRUE(T.UsesMatchCount);
}

// Sharing depends on the word, the options, the key and the letter style together; a difference in
// one of them gives a separate object.
TEST(PlaceholderWords, EqualUsesShareOneObject) {
  TTarvexPlaceholders T("en_US");
  TTarvexPlaceholder* A = T.AddPlaceholder(u"%MATCHN%", u"MATCHN", nullptr, kPartMain, 0, false, false, false, 0, 8);
  TTarvexPlaceholder* B =
      T.AddPlaceholder(u"%MATCHN:0Z%", u"MATCHN", Options(u":0Z"), kPartMain, 0, false, false, true, 0, 8);
  TTarvexPlaceholder* C =
      T.AddPlaceholder(u"%MATCHN:3Z%", u"MATCHN", Options(u":3Z"), kPartMain, 0, false, false, true, 0, 8);
  TTarvexPlaceholder* D =
      T.AddPlaceholder(u"%MATCHN:3Z%", u"MATCHN", Options(u":3Z"), kPartMain, 0, false, false, true, 0, 8);
  TTarvexPlaceholder* E =
      T.AddPlaceholder(u"%MATCHN:3Z%", u"MATCHN", Options(u":3Z"), kPartMain, 1, false, false, true, 0, 8);
  EXPECT_EQ(A, B);  // empty options equal none
  EXPECT_NE(A, C);
  EXPECT_EQ(C, D);
  EXPECT_NE(C, E);  // another term
  // Five calls leave three objects: A and B are one, C and D are one, and E stands alone because
  // its key is 1.
  EXPECT_EQ(T.List(plMatchNumber).size(), 3u);
  // Next follows the order of creation and skips the call that only returned a shared object, so C
  // comes straight after A.
  EXPECT_EQ(A->Next, C);
  EXPECT_EQ(Add(T, u"MATCHNA"), Add(T, u"MATCHNA"));
  // Both calls pass the same upper-case word; the last letter of the token alone keeps them apart.
  EXPECT_NE(Add(T, u"MATCHNA"), Add(T, u"MATCHNa"));
  EXPECT_NE(Add(T, u"MATCHNA"), Add(T, u"MATCHNZ"));
  EXPECT_EQ(T.FindOrAddText(u"abc"), T.FindOrAddText(u"abc"));
  EXPECT_NE(T.FindOrAddText(u"abc"), T.FindOrAddText(u"abd"));
  EXPECT_EQ(T.FindOrAddTextAnsi("xy"), T.FindOrAddTextAnsi("xy"));
  // The 8-bit and UTF-16 texts are kept in one list: abc, abd and xy make three.
  EXPECT_EQ(T.List(plText).size(), 3u);
}

// Checks the number styles first on their own, then through placeholders with offsets, padding and
// zero-based counting.
TEST(PlaceholderNumbers, LetterStyles) {
  struct Case {
    int64_t N;
    std::u16string_view Upper;
  };
  // Letters are base-26 digits of N - 1 with A as zero. For 27 that is 26 = 1*26 + 0, giving BA,
  // and for 677 it is 676 = 1*26*26, giving BAA. Zero, negative numbers and the very large last
  // value fall back to decimal digits.
  const Case Cases[] = {{1, u"A"},    {2, u"B"},     {26, u"Z"}, {27, u"BA"}, {52, u"BZ"},
                        {676, u"ZZ"}, {677, u"BAA"}, {0, u"0"},  {-5, u"-5"}, {int64_t{1} << 40, u"1099511627776"}};
  for (const Case& c : Cases) {
    EXPECT_EQ(NumberStyleText(c.N, kStyleUpperLetters), c.Upper) << c.N;
    std::u16string Lower(c.Upper);
    for (char16_t& ch : Lower)
      if (ch >= u'A' && ch <= u'Z') ch += 32;
    EXPECT_EQ(NumberStyleText(c.N, kStyleLowerLetters), Lower) << c.N;
  }

  TTarvexPlaceholders T("en_US");
  TTarvexPlaceholder* Upper = Add(T, u"MATCHNA");
  TTarvexPlaceholder* Lower = Add(T, u"MATCHNa");
  // The token is all lower case here, so the style must come from its last letter and not from a
  // mix of cases in the word.
  TTarvexPlaceholder* AllLower = Add(T, u"matchna");
  TTarvexPlaceholder* Zero = Add(T, u"MATCHNZ");
  TTarvexPlaceholder* Padded = T.AddPlaceholder(u"%MATCHFILEN:+10:4Z%", u"MATCHFILEN", Options(u":+10:4Z"), kPartMain,
                                                -1, false, false, true, 0, 0);
  TTarvexPlaceholder* LetterPad = T.AddPlaceholder(u"%MATCHSECTIONNa:3a%", u"MATCHSECTIONNA", Options(u":3a"),
                                                   kPartMain, -1, false, false, true, 0, 0);
  // Match 28 gives 27 = 1*26 + 1, so BB, and 27 for the zero-based form. File match 5 plus the
  // offset 10 is 15, padded to four digits as 0015. Section match 2 is b, padded with the letter
  // for one to aab.
  T.UpdateMatchNumbers(28, 5, 2, {}, {}, {});
  EXPECT_EQ(Upper->Value, u"BB");
  EXPECT_EQ(Lower->Value, u"bb");
  EXPECT_EQ(AllLower->Value, u"bb");
  EXPECT_EQ(Zero->Value, u"27");
  EXPECT_EQ(Padded->Value, u"0015");
  EXPECT_EQ(LetterPad->Value, u"aab");
  T.UpdateMatchNumbersAnsi(1, 1, 1, {}, {}, {});
  EXPECT_EQ(Upper->ValueAnsi, "A");
  EXPECT_EQ(Zero->ValueAnsi, "0");
  EXPECT_EQ(Upper->Value, u"BB");  // the 8-bit twin leaves the UTF-16 value alone

  // Section numbers, in the sectioning part and elsewhere; numbers that count from zero.
  TTarvexPlaceholder* InSectioning = Add(T, u"SECTIONNZ", kPartFileSectioning);
  TTarvexPlaceholder* LineNZ = Add(T, u"LINENZ", kPartMain, true, true, true);
  // A section number used in the sectioning part sits in a list of its own and is filled by this
  // call, not by UpdateSection.
  T.UpdateSectionNumber(1);
  EXPECT_EQ(InSectioning->Value, u"0");
  auto Data = Text("abc");
  // The range 0 to 3 is the section's text and 7 its number, which the zero-based form shows as 6.
  T.UpdateSection(0, 3, 7, *Data);
  EXPECT_EQ(LineNZ->Value, u"6");
}

TEST(PlaceholderDates, ActionAndFileDatesFromTheLocale) {
  TTarvexPlaceholders T("en_US");
  const char16_t* const Words[] = {u"ACTIONDATE",   u"ACTIONTIME",   u"ACTIONDAY", u"ACTIONMONTH", u"ACTIONYEAR",
                                   u"ACTIONHOUR12", u"ACTIONHOUR24", u"ACTIONMIN", u"ACTIONSEC",   u"ACTIONAMPM"};
  TTarvexPlaceholder* P[10];
  // P keeps the order of Words, so the indexes in the checks below refer to that array.
  for (int i = 0; i < 10; ++i) P[i] = Add(T, Words[i]);
  // Half past midnight separates the two clocks: the 12-hour form must show 12 and the 24-hour
  // form 0, both without padding.
  T.UpdateActionDate(At(0, 30, 5));
  EXPECT_EQ(P[0]->Value, u"3/7/26");
  EXPECT_EQ(P[1]->Value, u"12:30:05 AM");
  EXPECT_EQ(P[2]->Value, u"7");
  EXPECT_EQ(P[3]->Value, u"3");
  EXPECT_EQ(P[4]->Value, u"2026");
  EXPECT_EQ(P[5]->Value, u"12");
  EXPECT_EQ(P[6]->Value, u"0");
  EXPECT_EQ(P[7]->Value, u"30");
  EXPECT_EQ(P[8]->Value, u"5");
  EXPECT_EQ(P[9]->Value, u"AM");
  T.UpdateActionDate(At(13, 0));
  EXPECT_EQ(P[5]->Value, u"1");
  EXPECT_EQ(P[6]->Value, u"13");
  EXPECT_EQ(P[9]->Value, u"PM");
  EXPECT_EQ(P[1]->Value, u"1:00:00 PM");
  // The UTF-16 update leaves the 8-bit values empty; each encoding is filled only by its own call.
  EXPECT_EQ(P[1]->ValueAnsi, "");
  T.UpdateActionDateAnsi(At(13, 0));
  EXPECT_EQ(P[9]->ValueAnsi, "PM");
  EXPECT_EQ(P[1]->ValueAnsi, "1:00:00 PM");
  EXPECT_EQ(P[0]->ValueAnsi, "3/7/26");

  // Another locale, given to the table: its own date and time forms.
  TTarvexPlaceholders German("de_DE");
  TTarvexPlaceholder* Date = Add(German, u"FILEDATE");
  TTarvexPlaceholder* Time = Add(German, u"FILETIME");
  // The same moment as in the en_US checks, so the differences in the results come from the locale
  // alone: padded day and month, and a 24-hour clock.
  German.UpdateFileInfo(At(0, 30, 5), 0);
  EXPECT_EQ(Date->Value, u"07.03.26");
  EXPECT_EQ(Time->Value, u"00:30:05");
  EXPECT_EQ(German.Clone()->LocaleName(), "de_DE");

  // The locale's forms are made at the first use, whichever placeholder asks first: a worker's copy whose only
  // date placeholder is AM/PM still gets the locale's day periods.
  TTarvexPlaceholders Korean("ko_KR");
  // Cloned before anything was added or updated, so the copy cannot have taken over finished forms
  // and has to make them itself from the locale name.
  auto KoreanCopy = Korean.Clone();
  TTarvexPlaceholder* Period = Add(*KoreanCopy, u"ACTIONAMPM");
  KoreanCopy->UpdateActionDate(At(13, 0));
  EXPECT_EQ(Period->Value, u"\uC624\uD6C4");
  // A second update in the morning must replace the afternoon name, which shows that both day
  // periods were loaded.
  KoreanCopy->UpdateActionDate(At(9, 0));
  EXPECT_EQ(Period->Value, u"\uC624\uC804");
}

// Without ICU the dates and times keep the stored documents' own forms, and AM/PM its English names.
TEST(PlaceholderDates, WithoutIcuTheDocumentFormsStandIn) {
  // Created before the table and alive until the test ends, so ICU is out of reach when the forms
  // are made at the first update.
  testsupport::TMissingLibrary Missing(plat::IcuLibrary());
  TTarvexPlaceholders German("de_DE");
  TTarvexPlaceholder* Date = Add(German, u"FILEDATE");
  TTarvexPlaceholder* Time = Add(German, u"FILETIME");
  TTarvexPlaceholder* Period = Add(German, u"FILEAMPM");
  // An afternoon hour, so the 24-hour time 13:30:05 and the separate PM can both be seen.
  German.UpdateFileInfo(At(13, 30, 5), 0);
  EXPECT_EQ(Date->Value, u"2026-03-07");
  EXPECT_EQ(Time->Value, u"13:30:05");
  EXPECT_EQ(Period->Value, u"PM");
}

TEST(PlaceholderFiles, SizesAreWholeUnits) {
  TTarvexPlaceholders T("en_US");
  TTarvexPlaceholder* B = Add(T, u"FILESIZE");
  TTarvexPlaceholder* KB = Add(T, u"FILESIZEKB");
  TTarvexPlaceholder* MB = Add(T, u"FILESIZEMB");
  TTarvexPlaceholder* GB = Add(T, u"FILESIZEGB");
  // One byte short of a kilobyte must give 0 KB: the division drops the remainder and does not
  // round.
  T.UpdateFileInfo(At(1, 2), 1023);
  EXPECT_EQ(B->Value, u"1023");
  EXPECT_EQ(KB->Value, u"0");
  // Five gigabytes and one byte; the extra byte vanishes in the larger units. The multiplication
  // is done in 64 bits because the product does not fit in 32.
  T.UpdateFileInfo(At(1, 2), int64_t{5} * 1073741824 + 1);
  EXPECT_EQ(KB->Value, u"5242880");
  EXPECT_EQ(MB->Value, u"5120");
  EXPECT_EQ(GB->Value, u"5");
}

// Follows one match through the three update calls: the section text, then the numbers known
// before the match, then the match itself with its surroundings and counts.
TEST(PlaceholderMatches, TextsPositionsAndTermCounts) {
  TTarvexPlaceholders T("en_US");
  TTarvexPlaceholder* Section = Add(T, u"SECTION");
  TTarvexPlaceholder* Left = Add(T, u"SECTIONLEFT");
  TTarvexPlaceholder* Right = Add(T, u"SECTIONRIGHT");
  TTarvexPlaceholder* Match = Add(T, u"MATCH");
  TTarvexPlaceholder* Start = Add(T, u"MATCHSTART");
  TTarvexPlaceholder* StopZ = Add(T, u"MATCHSTOPZ");
  // Key 1 names the second term. This placeholder is filled by UpdateMatchNumbers, while the two
  // replacement ones below wait for UpdateMatch.
  TTarvexPlaceholder* TermInRegex = Add(T, u"MATCHTERMN", kPartMain, false, false, false, 1);
  TTarvexPlaceholder* TermInReplacement = Add(T, u"MATCHTERMN", kPartMain, true);
  TTarvexPlaceholder* FileTerm = Add(T, u"MATCHFILETERMN", kPartMain, true);
  auto File = Text("xx[Hello brave world]yy");
  // Counts for each term over the run, the file and the section. They differ on purpose, so a
  // value taken from the wrong array shows up.
  const int32_t Run[] = {4, 9}, InFile[] = {1, 3}, InSection[] = {0, 2};
  T.UpdateSection(3, 20, 1, *File);
  T.UpdateMatchNumbers(1, 1, 1, Run, InFile, InSection);
  // Positions count from the start of the file: the section is 3 to 20 and the match 9 to 14, ends
  // excluded. The left text is therefore 3 to 9 and the right text 14 to 20, without the brackets.
  // The last argument is the index of the term that matched.
  T.UpdateMatch(3, 20, 9, 14, File.get(), *File, Run, InFile, InSection, 1);
  EXPECT_EQ(Section->Value, u"Hello brave world");
  EXPECT_EQ(Match->Value, u"brave");
  EXPECT_EQ(Left->Value, u"Hello ");
  EXPECT_EQ(Right->Value, u" world");
  EXPECT_EQ(Start->Value, u"9");
  // The end offset is 14, just past the match; the zero-based form gives one less.
  EXPECT_EQ(StopZ->Value, u"13");
  EXPECT_EQ(TermInRegex->Value, u"10");       // the run's count of term 1, plus one
  EXPECT_EQ(TermInReplacement->Value, u"9");  // the count of the term that matched
  EXPECT_EQ(FileTerm->Value, u"3");

  // A section held in a buffer of its own: left and right run to that buffer's ends.
  auto Own = Text("Hello brave world");
  // The match is now 6 to 11 in the section's own buffer, although the section's file range is
  // still 3 to 20. Cutting the left text at 3 would give "lo " instead of the whole "Hello ".
  T.UpdateMatch(3, 20, 6, 11, File.get(), *Own, Run, InFile, InSection, 7);
  EXPECT_EQ(Left->Value, u"Hello ");
  EXPECT_EQ(Right->Value, u" world");
  EXPECT_EQ(TermInReplacement->Value, u"0");  // a term index beyond the counts
  // A match over the whole section, 0 to 17, leaves nothing on either side.
  T.UpdateMatch(3, 20, 0, 17, File.get(), *Own, Run, InFile, InSection, 0);
  EXPECT_EQ(Left->Value, u"");
  EXPECT_EQ(Right->Value, u"");
  T.UpdateMatchAnsi(3, 20, 6, 11, File.get(), *Own, Run, InFile, InSection, 0);
  EXPECT_EQ(Match->ValueAnsi, "brave");
  // Still the text of the last UTF-16 update, since the 8-bit update in between wrote only
  // ValueAnsi.
  EXPECT_EQ(Match->Value, u"Hello brave world");
}

// Group placeholders hold a pointer to their group and read its capture when UpdateGroups runs, so
// captures must be pushed before that call.
TEST(PlaceholderMatches, GroupsThatTookPartOrNot) {
  TTarvexPlaceholders T("en_US");
  TPatternGroup Took(u"", 1), Not(u"", 2);
  TTarvexPlaceholder* Text1 = T.AddMatchPlaceholder(41, 0, &Took, nullptr);
  TTarvexPlaceholder* Start1 = T.AddMatchPlaceholder(43, 0, &Took, nullptr);
  TTarvexPlaceholder* Stop1 = T.AddMatchPlaceholder(45, 0, &Took, nullptr);
  TTarvexPlaceholder* Text2 = T.AddMatchPlaceholder(41, 0, &Not, Options(u":U"));
  TTarvexPlaceholder* Start2 = T.AddMatchPlaceholder(43, 0, &Not, nullptr);
  TTarvexPlaceholder* Stop2 = T.AddExtraGroupPlaceholder(46, 0, &Not, nullptr);
  TTarvexPlaceholder* ExtraText = T.AddExtraGroupPlaceholder(42, 0, &Took, Options(u":U"));
  // Asking for a placeholder marks the group as used; nothing else in this test sets it.
  EXPECT_TRUE(Took.Used);
  EXPECT_EQ(T.AddMatchPlaceholder(41, 0, &Took, nullptr), Text1);
  auto Data = Text("one two three");
  // Characters 4 to 7 of the text are "two". The second group gets no capture and so stands for
  // one that took no part in the match.
  Took.PushCapture(PosVQEdit{4}, PosVQEdit{7});
  T.UpdateMatch(0, 13, 0, 13, Data.get(), *Data, {}, {}, {}, 0);
  T.UpdateGroups(*Data);
  EXPECT_EQ(Text1->Value, u"two");
  EXPECT_EQ(Start1->Value, u"4");
  EXPECT_EQ(Stop1->Value, u"7");
  // Upper-casing is asked for here too, and must cope with a group that has no text.
  EXPECT_EQ(Text2->Value, u"");
  // A position of -1 keeps a group that took no part apart from an empty capture at the start of
  // the text, which would be 0.
  EXPECT_EQ(Start2->Value, u"-1");
  EXPECT_EQ(Stop2->Value, u"-1");
  EXPECT_EQ(ExtraText->Value, u"TWO");
  T.UpdateGroupsAnsi(*Data);
  EXPECT_EQ(ExtraText->ValueAnsi, "TWO");
}

// A clone must be complete yet independent, and FindCounterpart is the way from a placeholder of
// one table to the same one in the other.
TEST(PlaceholderTables, ClonesAndCounterparts) {
  TTarvexPlaceholders T("en_US");
  TTarvexPlaceholder* N =
      T.AddPlaceholder(u"%MATCHN:2Z%", u"MATCHN", Options(u":2Z"), kPartMain, 0, false, false, true, 0, 0);
  TTarvexPlaceholder* Year = Add(T, u"ACTIONYEAR");
  TTarvexPlaceholder* Fixed = T.FindOrAddText(u"lit");
  Add(T, u"MATCHCOUNT");
  auto C = T.Clone();
  EXPECT_TRUE(C->UsesMatchCount);
  for (int L = 0; L < kPlaceholderListCount; ++L)
    EXPECT_EQ(C->List(static_cast<TPlaceholderList>(L)).size(), T.List(static_cast<TPlaceholderList>(L)).size());
  TTarvexPlaceholder* CN = T.FindCounterpart(N, *C);
  ASSERT_NE(CN, nullptr);
  EXPECT_NE(CN, N);
  EXPECT_EQ(CN->Kind, 30);
  EXPECT_EQ(CN->Key, 0);
  // The options are equal in content but separate objects, as each placeholder owns its own and
  // frees it with itself.
  EXPECT_NE(CN->Options.get(), N->Options.get());
  EXPECT_TRUE(CN->OptionsEqual(N->Options.get()));
  EXPECT_EQ(T.FindCounterpart(Year, *C)->Kind, 5);
  EXPECT_EQ(T.FindCounterpart(Fixed, *C)->Value, u"lit");
  // With the same table on both sides a placeholder is its own counterpart.
  EXPECT_EQ(C->FindCounterpart(CN, *C), CN);
  EXPECT_EQ(T.FindCounterpart(CN, *C), nullptr);  // not a placeholder of T
  // Each copy keeps its own values.
  C->UpdateMatchNumbers(3, 0, 0, {}, {}, {});
  // Run after the clone's update with another number, so shared storage would show 04 in both; the
  // padding to two digits comes from the copied options.
  T.UpdateMatchNumbers(4, 0, 0, {}, {}, {});
  EXPECT_EQ(CN->Value, u"03");
  EXPECT_EQ(N->Value, u"04");
}

// The path placeholders follow the same pattern as the match ones, with the path set first and the
// values made by a separate update.
TEST(PathPlaceholders, UpdateCloneAndCounterparts) {
  TTarvexPathExtracter E;
  EXPECT_FALSE(E.HasPlaceholders);
  TPathExtracterPlaceholder* Name = E.AddPlaceholder(u"%FILENAME%", Options(u":U"));
  TPathExtracterPlaceholder* Folder = E.AddPlaceholder(u"%FOLDER<1%", nullptr);
  EXPECT_TRUE(E.HasPlaceholders);
  EXPECT_EQ(Name->Next, Folder);
  E.SetPath(u"/home/ann/report.txt");
  // SetPath comes first, as the values are worked out from the path it stored.
  E.UpdatePlaceholders();
  EXPECT_EQ(Name->Value, u"REPORT.TXT");
  // Folder 1 is counted back from the file name, so /home/ann/report.txt gives ann and not home.
  EXPECT_EQ(Folder->Value, u"ann");
  E.UpdatePlaceholdersAnsi();
  EXPECT_EQ(Name->ValueAnsi, "REPORT.TXT");

  // Cloned after an update, so the clone starts from an extracter that already has a path and
  // values.
  auto C = E.Clone();
  EXPECT_EQ(C->Count(), 2u);
  TPathExtracterPlaceholder* CFolder = E.FindCounterpart(Folder, *C);
  ASSERT_NE(CFolder, nullptr);
  EXPECT_EQ(CFolder->Template, u"%FOLDER<1%");
  // A path with a drive and backslashes must split like one with slashes; the folder next to the
  // file name is Data.
  C->SetPath(u"C:\\Data\\x.txt");
  C->UpdatePlaceholders();
  EXPECT_EQ(CFolder->Value, u"Data");
  // Updating the clone must leave the original's values as they were.
  EXPECT_EQ(Folder->Value, u"ann");
  EXPECT_EQ(E.FindCounterpart(CFolder, *C), nullptr);
}
