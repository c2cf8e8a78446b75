// Reading scheme files (the value forms, versions 1 to 5, the failures and their messages) and the list of
// installed schemes (two folders, sorting, masks, lookups, parsers on first use).
#include <gtest/gtest.h>

#include <fstream>

#include "customscheme_fixtures.h"
#include "editorfeatures/CustomSchemeList.h"
#include "pattern/VQPatternMatcher.h"
#include "platform/locale.h"
#include "platform/scopeguard.h"
#include "support/TestFolders.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"

using namespace cscs;

namespace {

// These tests write small schemes out as file text and check what the reader, the parser and the
// list of installed schemes make of it. FileOf hands bare lines to the reader, while Sample
// describes one scheme that can be rendered at several versions. LoadError and TextError turn a
// rejected load into a string, so good and bad input compare the same way. The list tests put
// files into temporary folders with WriteFile and SchemeNamed, then look at order, lookups and
// parsers. Tests that switch the ANSI code page put it back through a scope guard, because later
// tests share that setting.
TCSCSFile FileOf(int Version, const std::vector<std::string>& Lines) {
  std::vector<std::u16string> l;
  for (const std::string& s : Lines) l.push_back(W(s));
  TCSCSFile f(std::move(l));
  f.Version = Version;
  return f;
}

TEST(CustomSchemeFile, ValueForms) {
  // A counted regex exists only from version 5 on.
  EXPECT_EQ(FileOf(5, {"3", "a", "b", "c", "next"}).ReadRegex(), u"a\r\nb\r\nc");
  // At version 4 the line "3" is the pattern itself, and the "a" after it does not become part of
  // it.
  EXPECT_EQ(FileOf(4, {"3", "a"}).ReadRegex(), u"3");
  // Zero is no line count for a regex, so "0" comes back as the pattern. A text block reads the
  // same line as a count and yields an empty block.
  EXPECT_EQ(FileOf(5, {"0", "a"}).ReadRegex(), u"0");
  EXPECT_EQ(FileOf(5, {"x+", "a"}).ReadRegex(), u"x+");
  EXPECT_EQ(FileOf(5, {"0", "a"}).ReadTextBlock(), u"");
  // A text block ends its last line with CR LF too, unlike a counted regex, which has CR LF only
  // between its lines.
  EXPECT_EQ(FileOf(5, {"2", "a", "b"}).ReadTextBlock(), u"a\r\nb\r\n");
  struct {
    const char* line;
    bool want;
  } const booleans[] = {{"true", false}, {"T", true}, {"True", true}, {"", false}, {"F", false}, {"t", false}};
  // The comparison is case-sensitive, so "true" and "t" read as false. An unknown word gives false
  // instead of an exception.
  for (const auto& c : booleans) EXPECT_EQ(FileOf(5, {c.line}).ReadBoolean(), c.want) << c.line;
  // The three failures are a line that is no integer, a read with no lines left, and a count of 2
  // with a single line behind it.
  EXPECT_THROW(FileOf(5, {"x1"}).ReadInteger(), Exception);
  EXPECT_THROW(FileOf(5, {}).ReadLine(), Exception);
  EXPECT_THROW(FileOf(5, {"2", "only one"}).ReadTextBlock(), Exception);
}

TEST(CustomSchemeFile, StyleNumbersByVersion) {
  struct {
    int version, number, index;
  } const cases[] = {
      {5, 0, 0},   {5, 1, 2},   {5, 42, 43}, {5, 43, 0},  {5, -1, 0},               // version 5: numbers as they are
      {4, 1, 3},   {4, 2, 7},   {4, 11, 12}, {4, 20, 34}, {4, 21, 35}, {4, 22, 0},  // through the old table
      {1, 16, 15}, {3, 19, 19},
  };
  // In version 5 a number n from 1 to 42 lands on palette index n + 1, so 42 gives 43, while 0
  // stays 0. Numbers outside the range, such as 43 and -1, fall back to 0 and do not throw. The
  // older table ends at 21, so 22 gives 0 as well.
  for (const auto& c : cases)
    EXPECT_EQ(TCSCSFile::StyleToPaletteIndex(c.number, c.version), c.index) << c.version << "/" << c.number;
}

// One description serves the tested versions because Text() leaves out the fields a version does
// not have. The values differ from the defaults, so a field that is skipped or read in the wrong
// place shows up in the checks.
Scheme Sample(int Version) {
  Scheme s;
  s.version = Version;
  s.scope1 = "main1";
  s.scope2 = "main2";
  s.comments = {"first", "second"};
  s.example = {"int x;"};
  s.style = 1;
  El word{.name = "Word", .regex = "\\bint\\b", .style = 7};
  El comment{.name = "Comment", .regex = "/\\*", .style = 5, .sw = 2};
  El link{.name = "Link", .regex = "https?://\\S+", .style = 1, .action = 4};
  s.els = {word, comment, link};
  s.pairs = {{"(", ")", true, 0}};
  Sub sub{.kind = 1,
          .style = 5,
          .els = {El{.name = "End", .regex = "\\*/", .style = 5, .sw = 1}},
          .bg = 3,
          .scope1 = "c1",
          .scope2 = "c2"};
  s.subs = {sub};
  return s;
}

TEST(CustomSchemeLoad, VersionsOneFourAndFive) {
  for (int version : {1, 4, 5}) {
    SCOPED_TRACE(version);
    Scheme s = Sample(version);
    if (version == 1) s.subs[0].els[0].sw = 0;  // version 1 has no "back"; 0 is no switch
    const auto p = Load(s);
    EXPECT_EQ(p->SyntaxName, u"Test scheme");
    EXPECT_EQ(p->Extensions, u"*.t;");
    EXPECT_EQ(p->AuthorWeb, u"https://example.com/");
    EXPECT_EQ(p->FileTypeWeb, version >= 2 ? u"https://example.com/type" : u"");
    EXPECT_EQ(p->Comments, u"first\r\nsecond\r\n");
    EXPECT_EQ(p->Example, version >= 4 ? u"int x;\r\n" : u"");
    EXPECT_TRUE(p->Selectable);
    // The main scheme is entry 0, so the first sub-scheme of the file is entry 1. After loading, a
    // switch value n of 2 or more means entry n - 2: 2 is the main scheme and 3 is the first
    // sub-scheme.
    ASSERT_EQ(p->SubSchemes.size(), 2u);
    const TCSCSSubSyntax& main = *p->SubSchemes[0];
    const TCSCSSubSyntax& sub = *p->SubSchemes[1];
    EXPECT_EQ(main.Scope1, u"main1");
    EXPECT_EQ(main.Scope2, version >= 4 ? u"main2" : u"");
    EXPECT_EQ(sub.Scope1, version >= 5 ? u"c1" : u"");
    // The background goes through the same style mapping as the other numbers: 3 in the file
    // becomes index 4. Files before version 5 have no such line and keep 0.
    EXPECT_EQ(sub.BackgroundStyle, version >= 5 ? 4 : 0);
    // Colour indexes: main plain 0, its elements 1..3, then the sub-scheme's block 4 (plain) and 5.
    EXPECT_EQ(sub.FirstColorIndex, 4);
    EXPECT_EQ(p->GetColorCount(), 6);
    // Colour 5 is the sub-scheme's block start 4 plus one for its first element. Colour 4 is the
    // plain text of that block, so it has no element and gets the general name.
    EXPECT_EQ(p->ElementOfColor(5)->Name, u"End");
    EXPECT_EQ(p->ElementOfColor(4), nullptr);
    EXPECT_EQ(p->GetColorName(4), u"Plain text");
    EXPECT_EQ(p->GetColorName(2), u"Comment");
    // Styles: version 5 numbers directly, older ones through the old table.
    EXPECT_EQ(main.PlainStyle, version >= 5 ? 2 : 3);
    EXPECT_EQ(main.Elements[0]->Style, version >= 5 ? 8 : 13);
    // The version 1 switch value 2 means sub-scheme 1 there, the main scheme in later versions.
    EXPECT_EQ(main.Elements[1]->Switch, version == 1 ? 3 : 2);
    EXPECT_EQ(main.Elements[2]->Action, actOpenBrowser);
    EXPECT_EQ(main.Elements[2]->Color.Cursor, cursor::HandPoint);
    EXPECT_EQ(main.Elements[0]->Color.Cursor, 0);
    // The one pair of the sample is a fixed pair, which is enough for HasBrackets.
    // HasRegexBrackets needs an element with bracket groups, and the sample has none.
    EXPECT_TRUE(p->HasBrackets);
    EXPECT_FALSE(p->HasRegexBrackets);
    ASSERT_EQ(p->FixedBrackets.size(), 1u);
    EXPECT_TRUE(p->FixedBrackets[0]->Forward != nullptr);
    // A toggle sub-scheme makes the data shared between views.
    EXPECT_FALSE(p->DataPerView);
    EXPECT_FALSE(p->DataPerViewBrackets);
  }
}

// Versions 1 and 2 get the same element, so the shift of the switch value is shown to end with
// version 1.
TEST(CustomSchemeLoad, VersionOneSwitchAdjustment) {
  for (int version : {1, 2}) {
    Scheme s;
    s.version = version;
    s.els = {El{.regex = "a", .sw = 1}};
    const auto p = Load(s);
    // Version 1: 1 is read as 2 (the main scheme); later versions keep 1 (back).
    EXPECT_EQ(p->SubSchemes[0]->Elements[0]->Switch, version == 1 ? 2 : 1) << version;
  }
}

TEST(CustomSchemeLoad, DataPerViewFollowsWhatThePatternsCanSpan) {
  struct {
    const char* regex;
    int pairKind;  // -1: no pair, -2: a one-sided regex bracket
    bool perView, perViewBrackets;
  } const cases[] = {
      {"[a-z]+", -1, true, true},
      {"\\d+\\.\\d+", -1, true, true},
      {"a.b", -1, false, false},   // "." reads NEL, LS and PS
      {"\\s+", -1, false, false},  // can match a line break
      {"[a-z]+", 0, true, false},  // pairs of kinds 0, 1 and 4 search beyond what a view parses
      {"[a-z]+", 2, true, true},
      {"(\\()", -2, true, false},  // an opening bracket whose closing partner another element gives
  };
  // The first flag holds without bracket highlighting and the second with it. In these cases a
  // pattern that can match a line break clears both, while a bracket that needs a search outside
  // the view clears only the second.
  for (const auto& c : cases) {
    Scheme s;
    s.els = {El{.regex = c.regex, .open = c.pairKind == -2 ? "1" : ""}};
    // The two negative kinds are markers of the table and add no pair. Only -2 changes the element
    // above, by making capture 1 an opening bracket.
    if (c.pairKind >= 0) s.pairs = {{"(", ")", true, c.pairKind}};
    const auto p = Load(s);
    EXPECT_EQ(p->DataPerView, c.perView) << c.regex;
    EXPECT_EQ(p->DataPerViewBrackets, c.perViewBrackets) << c.regex;
  }
}

TEST(CustomSchemeLoad, BracketGroups) {
  Scheme s;
  s.els = {
      El{.regex = "(\\()|(\\))", .open = "1", .close = "2", .pairing = "round", .nesting = "all", .closing = ")"},
      El{.regex = "(?<o>\\[)|(?<c>\\])", .open = "o", .close = "c", .pairing = "square", .nesting = "all"},
      // A group the regex does not have: loads, takes no part in bracket matching.
      El{.regex = "x", .open = "3"},
      // No pairing line: a nameless group.
      El{.regex = "<", .open = "0"},
      // A template: the group is named from each match.
      El{.regex = "(begin|end)", .open = "1", .pairing = "$1"},
  };
  const auto p = Load(s);
  const auto& els = p->SubSchemes[0]->Elements;
  EXPECT_TRUE(p->HasRegexBrackets);
  EXPECT_TRUE(p->HasBrackets);
  // Bracket groups may be given by number, as here, or by name, as in the next element. The number
  // 0 stands for the whole match.
  ASSERT_NE(els[0]->OpenGroup, nullptr);
  ASSERT_NE(els[0]->CloseGroup, nullptr);
  EXPECT_EQ(els[0]->PairingGroup->Name, u"round");
  // Both elements name "all", and the pointers are equal, so a nesting group is one shared object
  // for each name. Copies would make "(" and "[" nest independently.
  EXPECT_EQ(els[0]->PairingGroup->NestingGroup, els[1]->PairingGroup->NestingGroup);
  EXPECT_EQ(els[0]->NestingGroup->Name, u"all");
  EXPECT_NE(els[1]->OpenGroup, nullptr);
  EXPECT_EQ(els[2]->OpenGroup, nullptr);
  EXPECT_EQ(els[2]->PairingGroup, nullptr);
  EXPECT_EQ(els[3]->PairingGroup->Name, u"namelessbracketgroup3");
  // With "$1" the name depends on the matched text, so no group can exist after loading. Only the
  // template is kept, and the parse makes the group from it, for example "kw-begin" from the
  // template "kw-$1".
  EXPECT_EQ(els[4]->PairingGroup, nullptr);
  EXPECT_NE(els[4]->PairingTemplate, nullptr);
}

// The file name in this text is the one that Load and TextError pass to the parser, so the three
// places have to change together.
constexpr char16_t kInvalid[] = u"test.vqcscs is not a valid VQCSCS file";

// Returns "loaded" when nothing is thrown and leaves Detail untouched in that case. Only
// ECSCSInvalid is caught, so an exception of another type escapes and fails the test.
std::u16string LoadError(const Scheme& s, std::u16string* Detail = nullptr) {
  try {
    Load(s);
  } catch (const ECSCSInvalid& e) {
    if (Detail) *Detail = e.Detail;
    return e.Message();
  }
  return u"loaded";
}

// Takes raw text instead of a Scheme, because Text() could not render damage such as a wrong first
// line or a cut file.
std::u16string TextError(const std::string& Text) {
  TCSCSParser p;
  try {
    p.LoadFromText(W(Text), u"test.vqcscs");
  } catch (const ECSCSInvalid& e) {
    return e.Message();
  }
  return u"loaded";
}

TEST(CustomSchemeLoad, FailuresBecomeOneMessage) {
  const std::string good = Sample(5).Text();
  std::string wrongMagic = good;
  wrongMagic.replace(0, 6, "VQCSCX");
  std::string version6 = good;
  // The first line with its CR LF takes 8 characters, so the version digit sits at offset 8. The
  // body after the version line starts at 11, which the version 0 case uses.
  version6.replace(8, 1, "6");
  std::string notInteger = Sample(4).Text();
  // The first "1" line followed by "T" is the main scheme's plain style with its spelling flag.
  // The count of example lines is also 1 but is followed by "int x;", so the search passes over
  // it.
  notInteger.replace(notInteger.find("\r\n1\r\nT\r\n"), 3, "\r\nx");
  const std::string cases[] = {
      wrongMagic,
      version6,
      "VQCSCS\r\n5\r\nshort\r\n",
      notInteger,
      good.substr(0, good.size() / 2),  // runs out of lines
      "VQCSCS\r\n0\r\n" + good.substr(11),
  };
  for (const std::string& text : cases) EXPECT_EQ(TextError(text), kInvalid) << text.substr(0, 40);
  // The unedited text loads, so the failures above come from the edits and not from the sample.
  EXPECT_EQ(TextError(good), u"loaded");

  Scheme badRegex;
  badRegex.els = {El{.regex = "(a"}};
  EXPECT_EQ(LoadError(badRegex), kInvalid);
  Scheme emptyBracket;
  emptyBracket.pairs = {{"(", "", true, 0}};
  std::u16string detail;
  // The message stays general for the user, and the cause travels in Detail.
  EXPECT_EQ(LoadError(emptyBracket, &detail), kInvalid);
  EXPECT_EQ(detail, u"Both brackets must be specified");
}

TEST(CustomSchemeLoad, BracketGroupConflictsKeepTheirExactMessages) {
  // The texts are compared character by character, so the double blanks and the CR LF pairs belong
  // to what is expected.
  const std::u16string sameGroup =
      u"Bracket pairing group \"p\" is used with one bracket nesting group in one scheme element.  The same bracket "
      u"pairing group is used with another bracket nesting group in another scheme element.  \r\n\r\nAll brackets "
      u"that have the same pairing group must also have the same nesting group.  Check all scheme elements that use "
      u"\"p\" as the bracket pairing group and make sure they all use the same bracket nesting group (or no nesting "
      u"group at all).";
  const std::u16string fixedWithTemplate =
      u"This scheme element has a bracket pairing group \"p\" that is always the same.  It has a bracket nesting "
      u"group that differs depending on the text matched by the regular expression.  \r\n\r\nAll brackets that have "
      u"the same pairing group must also have the same nesting group.  If you want to use a fixed pairing group for "
      u"this element, you also need to use a fixed nesting group.  If you want the nesting group to change with the "
      u"regex match, then the pairing group should change with the regex match in the same way.";
  const std::u16string oneSub =
      u"Bracket group \"p\" is restricted to pair brackets within 1 subscheme for certain scheme elements but not for "
      u"others.  You have to make the same choice for all elements that use the same group for bracket pairing or "
      u"bracket nesting.";
  struct {
    std::vector<El> els;
    std::u16string detail;
  } const cases[] = {
      {{El{.regex = "\\(", .open = "0", .pairing = "p", .nesting = "n1"},
        El{.regex = "\\)", .close = "0", .pairing = "p", .nesting = "n2"}},
       sameGroup},
      {{El{.regex = "(\\w)", .open = "1", .pairing = "p", .nesting = "$1"}}, fixedWithTemplate},
      {{El{.regex = "\\(", .open = "0", .pairing = "p"},
        El{.regex = "\\)", .close = "0", .pairing = "p", .oneSub = true}},
       oneSub},
  };
  // In the first case both elements pair in "p" but nest in "n1" and "n2". In the second, "p" is
  // fixed while "$1" varies with the match. In the third, one of the two asks for pairing within
  // one sub-scheme and the other does not.
  for (const auto& c : cases) {
    Scheme s;
    s.els = c.els;
    std::u16string detail;
    EXPECT_EQ(LoadError(s, &detail), kInvalid);
    EXPECT_EQ(detail, c.detail);
  }
}

// ---- The list of installed schemes

void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  std::filesystem::create_directories(Path.parent_path());
  // Binary mode keeps the CR LF and the encoded bytes as given. The stream is a temporary, so the
  // file is flushed and closed before the next statement reads it, and an existing file is
  // replaced.
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string SchemeNamed(const std::string& Name, const std::string& Masks = "*.t") {
  Scheme s;
  s.name = Name;
  s.masks = Masks;
  return s.Text();
}

TEST(CustomSchemeList, TwoFoldersSortedByName) {
  testsupport::TTempFolder temp;
  const auto user = temp.Path() / "user", program = temp.Path() / "program";
  // The same file name exists in both folders. The user's copy wins, so "Program copy" must not
  // appear in the first list.
  WriteFile(user / "shared.vqcscs", SchemeNamed("Beta", "*.b"));
  WriteFile(program / "shared.vqcscs", SchemeNamed("Program copy"));
  WriteFile(program / "alpha.vqcscs", SchemeNamed("alpha", "*.a;*.aa;"));
  WriteFile(program / "twin1.vqcscs", SchemeNamed("Twin"));
  WriteFile(user / "twin2.vqcscs", SchemeNamed("twin", ""));
  // This file and the next three must give no entry: a name that starts with a dot, another
  // extension, an unsupported version and a text that is no scheme.
  WriteFile(program / ".hidden.vqcscs", SchemeNamed("Hidden"));
  WriteFile(program / "notes.txt", SchemeNamed("Not a scheme file"));
  WriteFile(program / "broken.vqcscs", "VQCSCS\r\n9\r\nBroken\r\n*.x\r\n");
  WriteFile(program / "junk.vqcscs", "junk");
  TCSCSList list(plat::FileNameToUnicode(user.string()), plat::FileNameToUnicode(program.string()));
  std::string names;
  for (int32_t i = 0; i < list.GetCount(); ++i) names += N(list.GetName(i)) + "|" + N(list.GetFileMasks(i)) + " ";
  // Case ignored in the order, both twins kept; a semicolon ends every non-empty mask list.
  EXPECT_EQ(names, "alpha|*.a;*.aa; Beta|*.b; twin| Twin|*.t; ");
  const int32_t shared = list.IndexOfFile(u"shared.vqcscs");
  ASSERT_GE(shared, 0);
  EXPECT_EQ(list.GetName(shared), u"Beta");
  EXPECT_TRUE(list.IsUserScheme(shared));
  const int32_t alpha = list.IndexOfFile(u"alpha.vqcscs");
  EXPECT_FALSE(list.IsUserScheme(alpha));
  EXPECT_EQ(list.GetFileName(alpha), u"alpha.vqcscs");
  // A lookup takes a bare file name or the full path that GetPath returns.
  EXPECT_EQ(list.IndexOfFile(list.GetPath(alpha)), alpha);
  EXPECT_EQ(list.IndexOfFile(u"ALPHA.vqcscs"), -1);  // paths compare exactly
  EXPECT_EQ(list.IndexOfFile(u"missing.vqcscs"), -1);

  // Portable mode: the program folder alone, every scheme counts as the user's.
  TCSCSList portable(u"", plat::FileNameToUnicode(program.string()));
  // The three are alpha, twin1 and the program's own shared file, which no user copy hides here.
  EXPECT_EQ(portable.GetCount(), 3);
  EXPECT_TRUE(portable.IsUserScheme(0));
}

TEST(CustomSchemeList, ParsersLoadOnFirstUseAndRetryAfterFailure) {
  testsupport::TTempFolder temp;
  const auto folder = temp.Path() / "schemes";
  Scheme bad;
  bad.name = "Bad";
  bad.els = {El{.regex = "(unclosed"}};
  WriteFile(folder / "bad.vqcscs", bad.Text());
  WriteFile(folder / "good.vqcscs", SchemeNamed("Good"));
  TCSCSList list(u"", plat::FileNameToUnicode(folder.string()));
  // The scheme with the broken regex is still listed, so listing does not compile patterns. Sorted
  // by name, "Bad" is entry 0 and "Good" entry 1.
  ASSERT_EQ(list.GetCount(), 2);
  TCSCSParser* good = list.GetParser(1);
  ASSERT_NE(good, nullptr);
  // The second call returns the same parser. A failed load gives null instead of an exception, and
  // it is not remembered, as the last check shows.
  EXPECT_EQ(good, list.GetParser(1));
  EXPECT_EQ(list.GetParser(0), nullptr);
  // Mend the file: the next call loads it.
  WriteFile(folder / "bad.vqcscs", SchemeNamed("Bad"));
  EXPECT_NE(list.GetParser(0), nullptr);
}

TEST(CustomSchemeList, DefaultFoldersAndEncodings) {
  testsupport::TUserSandbox sandbox;
  InitDefaultDataFormats(1252);
  // Declared right after the change, so the system code page comes back even when an ASSERT leaves
  // the test early.
  const plat::TScopeExit restore([] { InitDefaultDataFormats(plat::SystemAnsiCodePage()); });
  const auto cache = sandbox.Home() / ".cache" / "Velmora" / "Tarvex 4";
  // No mark: the ANSI code page (é is 0xE9 in the Western code pages the test locale gives).
  WriteFile(cache / "ansi.vqcscs", "VQCSCS\r\n5\r\nCaf\xE9\r\n*.c\r\n" + std::string(12, '\n'));
  // Twelve blank lines stand in for the rest of the scheme in this file and the one before. That
  // is enough for listing, and neither is asked for a parser.
  WriteFile(cache / "utf8.vqcscs", "\xEF\xBB\xBFVQCSCS\r\n5\r\nCaf\xC3\xA9 8\r\n*.c\r\n" + std::string(12, '\n'));
  std::string utf16 = "\xFF\xFE";
  // A zero byte after each character makes little-endian UTF-16, which is right only because the
  // scheme text is ASCII.
  for (char c : SchemeNamed("Wide")) utf16 += std::string{c, '\0'};
  WriteFile(cache / "utf16.vqcscs", utf16);
  const auto list = TCSCSList::CreateDefault(false);
  EXPECT_EQ(list->UserFolder(), plat::FileNameToUnicode(cache.string()) + u"/");
  // The schemes that ship beside the programs are listed too, sorted in by name; only the user's are looked at.
  std::vector<std::u16string> mine;
  int32_t wide = -1;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    if (!list->IsUserScheme(i)) continue;
    mine.push_back(list->GetName(i));
    if (list->GetName(i) == u"Wide") wide = i;
  }
  EXPECT_EQ(mine, (std::vector<std::u16string>{u"Caf\u00E9", u"Caf\u00E9 8", u"Wide"}));
  ASSERT_GE(wide, 0);
  EXPECT_NE(list->GetParser(wide), nullptr);
}

TEST(CustomSchemeList, UnmarkedBytesReadAsTheAnsiCodePage) {
  // Every code page a start may pick: ASCII comes out as the decoding reader gives it, and so does a byte above
  // ASCII or a NUL byte, which go through the reader.
  const plat::TScopeExit restore([] { InitDefaultDataFormats(plat::SystemAnsiCodePage()); });
  std::string ascii;
  // NUL is left out here and has its own text below, where the explicit length 3 keeps the string
  // from ending at the zero byte.
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  const std::string texts[] = {ascii, "VQCSCS\r\n5\r\nC\r\n*.c\r\n", "Caf\xE9\r\n", std::string("a\0b", 3), ""};
  for (const int codePage : {1252, 932, 1251, 874}) {
    // The ANSI format is set anew for each page, so both decoders below work with the same page.
    // In page 932 the byte 0xE9 starts a two-byte character, so a decoder that took bytes one at a
    // time would differ there.
    InitDefaultDataFormats(codePage);
    for (const std::string& t : texts) {
      std::u16string want;
      TVQEditorDataBuffered::CreateFromEncoded(t, AnsiDataFormat)->GetText(want);
      EXPECT_EQ(DecodeSchemeBytes(t), want) << codePage << " " << t.size();
    }
  }
}

}  // namespace
