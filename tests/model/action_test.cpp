// Actions and action parts: defaults, copying, the conversions between the forms of terms, the XML form
// written and read back, preparation for a run, and validation with its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/TarvexAction.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestSearchPrefs.h"

using namespace std::literals;

namespace {

// Preferences with fixed backup defaults.
class TTestPrefs : public testsupport::TTestSearchPrefs {
 public:
  // Reset copies the backup values into a new action, as the defaults test expects. The limit of
  // 100 is what PrepareForRun cuts a larger record size down to.
  TTestPrefs() {
    BackupType = btSingleBak;
    BackupDest = bdSubfolder;
    BackupLocation = u"_bak";
    ContextLimit = 100;
  }
};

// Prefs is declared before Scope because members are built in order and destroyed in reverse: the
// scope refers to the preferences and must end before they do.
class ActionTest : public ::testing::Test {
 protected:
  TTestPrefs Prefs;
  TSearchPrefsScope Scope{Prefs};
};

// The saved bytes also serve as a comparison of whole actions: two actions with equal bytes agree
// in everything that is written.
std::string Save(const TTarvexAction& Action) {
  TMemoryStream Stream;
  Action.SaveToStream(Stream);
  return Stream.Bytes();
}

// Exceptions from the reader pass through to the caller; the test of refused documents depends on
// that.
std::unique_ptr<TTarvexAction> Load(const std::string& Bytes) {
  TMemoryStream Stream(Bytes);
  return TTarvexAction::LoadFromStream(Stream, u"a.tva");
}

std::unique_ptr<TTarvexAction> RoundTrip(const TTarvexAction& Action) { return Load(Save(Action)); }

// An action document around Body; a body written as one "actionfile" element holding the action's attributes and
// children becomes the stored form, an "action" child of "actionfile".
std::string ActionBody(std::string_view Body) {
  // A body with another root, such as a stored part, is returned unchanged, and so is one already
  // in the stored form. Otherwise the text after the opening name is moved to an inner action
  // element: an empty actionfile with bogus="1" becomes an actionfile holding an empty action with
  // bogus="1".
  constexpr std::string_view Open = "<actionfile";
  if (!Body.starts_with(Open) || Body.starts_with("<actionfile><action")) return std::string(Body);
  std::string Inner = "<action" + std::string(Body.substr(Open.size()));
  // The closing tag of actionfile is 13 characters long. A body that closes itself has no such tag
  // and needs no replacement.
  if (Inner.ends_with("</actionfile>")) Inner.replace(Inner.size() - 13, 13, "</action>");
  return "<actionfile>" + Inner + "</actionfile>";
}

// Version goes into the version attribute, which decides whether the reader applies its rules for
// old documents. The namespace stays the same for all versions.
std::string Frame(std::string_view Version, std::string_view Body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"" +
         std::string(Version) + "\">" + ActionBody(Body) + "</tvr:tarvex>";
}

void AddTerm(TTarvexActionPart& Part, std::u16string Text, std::u16string Replace = u"", std::u16string Label = u"",
             bool Enabled = true) {
  // The five lists run in parallel, one entry per term at the same index, so a term has to be
  // added to all of them together. Lists of unequal length are refused when they are checked.
  Part.SearchTexts.push_back(std::move(Text));
  Part.ReplaceTexts.push_back(std::move(Replace));
  Part.TextLabels.push_back(std::move(Label));
  Part.TextEnabled.push_back(Enabled);
  Part.Formulas.emplace_back();
}

// Validate's title and message, or two empty texts when it passes.
std::pair<std::u16string, std::u16string> Validation(TTarvexAction& Action) {
  try {
    Action.Validate();
  } catch (const ETarvexValidate& e) {
    return {e.Title, e.Message()};
  }
  return {};
}

bool StartsWith(const std::u16string& S, std::u16string_view Prefix) { return S.starts_with(Prefix); }

}  // namespace

// --- Parts --------------------------------------------------------------------------------------------------

TEST_F(ActionTest, DefaultsOfPartsAndAction) {
  TTarvexAction A;
  A.PathPart = ppFull;
  A.Reset();
  EXPECT_EQ(A.SearchType, stRegex);
  EXPECT_TRUE(A.Concurrent);
  EXPECT_EQ(A.ReplaceDelimiter, u"===");
  EXPECT_EQ(A.ActionType, atSimple);
  EXPECT_EQ(A.CollectSort, rsmAlphaInc);
  EXPECT_EQ(A.CollectMinimum, 1);
  EXPECT_EQ(A.CollectBetweenType, cbtLineBreak);
  EXPECT_EQ(A.TargetType, ttNone);
  EXPECT_EQ(A.PathPart, ppFull);  // Reset leaves it
  // These three are the values set in TTestPrefs: the backup defaults come from the preferences in
  // scope.
  EXPECT_EQ(A.BackupType, btSingleBak);
  EXPECT_EQ(A.BackupDest, bdSubfolder);
  EXPECT_EQ(A.BackupLocation, u"_bak");
  EXPECT_EQ(A.Context.ContextType, ctLine);
  EXPECT_EQ(A.Context.RecordSize, 32);
  EXPECT_TRUE(A.Context.Numbering);
  EXPECT_EQ(A.Sectioning.SectionType, sctWholeFile);
  EXPECT_EQ(A.FileFilter.FilterType, ftOff);
  EXPECT_FALSE(A.ExtraProcessing.Enabled);
}

TEST_F(ActionTest, StoredPartKeepsTheNatureOfItsSource) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atMerge;
  A.TargetType = ttReplacement;
  A.SearchType = stLiteralList;
  AddTerm(A, u"a");
  AddTerm(A, u"b");
  TTarvexActionPartStorage S;
  // The action does not have the two flags set; Assign works them out from its source. A merge
  // whose target is named by the replacement text uses one replacement for the whole list, while a
  // section part uses none.
  S.Assign(A);
  EXPECT_TRUE(S.UseReplace);
  EXPECT_TRUE(S.CommonReplace);
  TTarvexActionPartStorage T;
  T.Assign(A.Sectioning);
  EXPECT_FALSE(T.UseReplace);
  EXPECT_FALSE(T.CommonReplace);
}

TEST_F(ActionTest, SplitDelimitedWithReplacements) {
  TTarvexActionPartStorage P;
  P.Reset();
  P.UseReplace = true;
  P.SearchType = stLiteralDelimited;
  // The line break parts the terms, the triple equals sign parts search from replacement, and the
  // prefix up to the triple colon is cut off. That leaves "one" with "1", and "two", which has no
  // delimiter, with an empty replacement.
  P.SearchText = u"lbl:::one===1\r\ntwo";
  P.PrefixDelimiter = u":::";
  // ConvertTerms works from the form it is given to the form now in SearchType. The new type must
  // therefore be set first and the old one passed in.
  P.SearchType = stLiteralList;
  P.ConvertTerms(stLiteralDelimited);
  ASSERT_EQ(P.SearchTexts, (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(P.ReplaceTexts, (std::vector<std::u16string>{u"1", u""}));
  EXPECT_EQ(P.TextEnabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(P.TextLabels.size(), 2u);
  EXPECT_EQ(P.Formulas.size(), 2u);
}

TEST_F(ActionTest, JoinToDelimitedFillsDefaultDelimiters) {
  TTarvexActionPartStorage P;
  P.UseReplace = true;
  P.SearchType = stLiteralList;
  AddTerm(P, u"a", u"x", u"first");
  AddTerm(P, u"skip", u"", u"", false);
  AddTerm(P, u"b", u"y");
  P.SearchType = stLiteralDelimited;
  // Both delimiters start empty, since Reset was not called, and are filled because the joined
  // text needs them. The disabled term is left out, and a prefix is written just for the term with
  // a label, so the second line begins directly with "b".
  P.ConvertTerms(stLiteralList);
  EXPECT_EQ(P.SearchText, u"first:::a===x\r\nb===y");
  EXPECT_EQ(P.PrefixDelimiter, u":::");
  EXPECT_EQ(P.ReplaceDelimiter, u"===");
}

TEST_F(ActionTest, DelimitedBytesSplitAndJoinLikeText) {
  TTarvexActionPartStorage P;
  P.Reset();
  P.UseReplace = true;
  P.SearchType = stHexDelimited;
  // A hex escape in C++ runs on for as long as hex digits follow. The equals signs and the
  // carriage return end the ones here; a digit or a letter from a to f in their place would be
  // taken into the byte.
  P.SearchBytes = "lbl:::\x01\x02===\xFF\r\n\x03";
  P.PrefixDelimiter = u":::";
  P.SearchType = stHexList;
  P.ConvertTerms(stHexDelimited);
  ASSERT_EQ(P.SearchBytesList, (std::vector<std::string>{"\x01\x02", "\x03"}));
  EXPECT_EQ(P.ReplaceBytesList, (std::vector<std::string>{"\xFF", ""}));
  EXPECT_EQ(P.BytesEnabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(P.BytesLabels, (std::vector<std::u16string>{u"", u""}));

  TTarvexActionPartStorage J;
  J.UseReplace = true;
  J.SearchType = stHexList;
  J.SearchBytesList = {"\x01", "\x02", "\x03"};
  J.ReplaceBytesList = {"\xAA", "", "\xBB"};
  J.BytesLabels = {u"one", u"", u""};
  J.BytesEnabled = {true, false, true};
  J.SearchType = stHexDelimited;
  // The middle entry is disabled and disappears, so bytes 01 and 03 are joined with their
  // replacements AA and BB, and the label "one" becomes the prefix of the first.
  J.ConvertTerms(stHexList);
  EXPECT_EQ(J.SearchBytes, "one:::\x01===\xAA\r\n\x03===\xBB");
  EXPECT_EQ(J.PrefixDelimiter, u":::");
  EXPECT_EQ(J.ReplaceDelimiter, u"===");
}

TEST_F(ActionTest, ConvertTermsBetweenForms) {
  // Regex list to hex: nothing crosses between text and bytes.
  TTarvexActionPartStorage P;
  P.SearchType = stRegexList;
  AddTerm(P, u"a+");
  // The text terms stay where they are and the byte fields stay empty, so the list is still there
  // for a later change back to a text type.
  P.SearchType = stHex;
  P.ConvertTerms(stRegexList);
  EXPECT_EQ(P.SearchTexts.size(), 1u);
  EXPECT_TRUE(P.SearchBytes.empty());
  EXPECT_TRUE(P.SearchText.empty());
  // List to single takes the first enabled non-empty term; single to list makes one term.
  TTarvexActionPartStorage Q;
  Q.UseReplace = true;
  Q.SearchType = stLiteralList;
  AddTerm(Q, u"off", u"0", u"", false);
  AddTerm(Q, u"", u"");
  AddTerm(Q, u"on", u"1");
  Q.SearchType = stLiteral;
  // The first term is disabled and the second is blank, so the third is taken, together with its
  // own replacement "1".
  Q.ConvertTerms(stLiteralList);
  EXPECT_EQ(Q.SearchText, u"on");
  EXPECT_EQ(Q.ReplaceText, u"1");
  TTarvexActionPartStorage R;
  R.SearchType = stHex;
  R.SearchBytes = "\x01\x02";
  R.SearchType = stHexList;
  // The single term becomes a list of one, and it has to come out enabled or the new list would
  // search for nothing.
  R.ConvertTerms(stHex);
  EXPECT_EQ(R.SearchBytesList, (std::vector<std::string>{"\x01\x02"}));
  EXPECT_EQ(R.BytesEnabled, (std::vector<bool>{true}));
}

TEST_F(ActionTest, TermHelpers) {
  TTarvexActionPartStorage P;
  P.SearchType = stRegexList;
  // All three terms are blank: one plain, one with a label, one disabled. LastBlankTerm passes
  // over the disabled one and answers 1. Once that term has taken its label as text, the answer
  // moves back to 0.
  AddTerm(P, u"");
  AddTerm(P, u"", u"", u"lab");
  AddTerm(P, u"", u"", u"", false);
  EXPECT_FALSE(P.HasSearchText());
  EXPECT_EQ(P.LastBlankTerm(), 1);
  P.FillBlankTermsFromLabels();
  EXPECT_EQ(P.SearchTexts[1], u"lab");
  EXPECT_EQ(P.LastBlankTerm(), 0);
  // Whole words does not go with a regex type, so NormalizeOptions drops it.
  P.WholeWords = true;
  P.NormalizeOptions();
  EXPECT_FALSE(P.WholeWords);
  // A single term is not a list, so there is no index to report even though the blank entries are
  // still stored.
  P.SearchType = stLiteral;
  EXPECT_EQ(P.LastBlankTerm(), -1);
}

TEST_F(ActionTest, CheckTermCounts) {
  TTarvexActionPartStorage P;
  P.SearchTexts = {u"a", u"b"};
  // With true, lists that are wholly absent are filled with blanks up to the number of search
  // terms, here two.
  P.CheckTermCounts(true, u"counts");
  EXPECT_EQ(P.ReplaceTexts.size(), 2u);
  EXPECT_EQ(P.Formulas.size(), 2u);
  P.ReplaceTexts.clear();
  // With false, a missing replacement list is an error and not filled. The formulas already number
  // two from the call before, so the replacements are what is refused.
  EXPECT_THROW(P.CheckTermCounts(false, u"counts"), EVQXMLReader);
  P.ReplaceTexts = {u"", u""};
  P.Formulas = {u"f"};
  // Filling covers absent lists but not short ones: one formula for two terms is refused even with
  // true.
  EXPECT_THROW(P.CheckTermCounts(true, u"counts"), EVQXMLReader);
}

TEST_F(ActionTest, CollectGroupNames) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atReplace;
  A.SearchType = stRegexDelimited;
  A.SearchText = u"(?<one>a)===(x)\r\n(b)";
  A.ExtraProcessing.Enabled = true;
  A.ExtraProcessing.SearchType = stRegex;
  A.ExtraProcessing.SearchText = u"(?<extra>e)";
  std::vector<std::u16string> Names;
  // Unnamed groups such as (b) add nothing to the names. The value 2 brings the main part's named
  // group; 3 brings that of the extra processing as well, after the main part's.
  A.CollectGroupNames(2, Names);
  EXPECT_EQ(Names, (std::vector<std::u16string>{u"one"}));
  Names.clear();
  A.CollectGroupNames(3, Names);
  EXPECT_EQ(Names, (std::vector<std::u16string>{u"one", u"extra"}));
}

TEST_F(ActionTest, StoredPartStreamAndIni) {
  TTarvexActionPartStorage P;
  P.Reset();
  P.UseReplace = true;
  P.SearchType = stLiteralList;
  AddTerm(P, u"a", u"1", u"L");
  AddTerm(P, u"b", u"2");
  TMemIniFile Ini;
  // The number picks the entry within the section, and loading and erasing need the same section
  // and number. Entry 4 is written below while entry 3 is still there.
  P.SaveToIni(Ini, u"History", 3);
  TTarvexActionPartStorage Q;
  Q.LoadFromIni(Ini, u"History", 3);
  EXPECT_TRUE(Q.UseReplace);
  EXPECT_EQ(Q.SearchTexts, P.SearchTexts);
  EXPECT_EQ(Q.ReplaceTexts, P.ReplaceTexts);
  EXPECT_EQ(Q.TextLabels, P.TextLabels);
  // A list with a common replacement keeps it through the stored form.
  TTarvexActionPartStorage C;
  C.Reset();
  // With a common replacement the text lives in ReplaceText, and the per-term list is still
  // brought to the length of the search list with blanks, so that the parallel lists keep equal
  // lengths.
  C.UseReplace = C.CommonReplace = true;
  C.SearchType = stLiteralList;
  AddTerm(C, u"a");
  AddTerm(C, u"b");
  C.ReplaceText = u"common";
  C.SaveToIni(Ini, u"History", 4);
  TTarvexActionPartStorage D;
  D.LoadFromIni(Ini, u"History", 4);
  EXPECT_EQ(D.ReplaceText, u"common");
  EXPECT_EQ(D.ReplaceTexts, (std::vector<std::u16string>{u"", u""}));
  // Loading an erased entry is not an error. The part keeps the values it was created with, which
  // is why its delimiter is empty where Reset would have given the triple equals sign.
  TTarvexActionPartStorage::EraseFromIni(Ini, u"History", 3);
  TTarvexActionPartStorage Empty;
  Empty.LoadFromIni(Ini, u"History", 3);
  EXPECT_EQ(Empty.SearchType, stLiteral);  // zero values, not reset
  EXPECT_TRUE(Empty.ReplaceDelimiter.empty());
  // Unknown content stops reading quietly.
  TMemoryStream Bad(Frame("4.2",
                          "<actionpart searchtype=\"literal\" bogus=\"1\"><searchtext>x</searchtext>"
                          "</actionpart>"));
  TTarvexActionPartStorage B;
  // The unknown attribute comes before the search text, so reading ends before the text is reached
  // and it stays empty. No exception gets out to the caller.
  B.CreateFromStream(Bad);
  EXPECT_EQ(B.SearchType, stLiteral);
  EXPECT_TRUE(B.SearchText.empty());
}

TEST_F(ActionTest, DelimitedPartWithEmptyReplaceDelimiter) {
  // Written without "replacedelimiter"; the action reader resets to "===", the stored-part reader keeps it empty.
  TTarvexAction A;
  A.Reset();
  A.ActionType = atReplace;
  A.TargetType = ttSame;
  A.SearchType = stLiteralDelimited;
  A.SearchText = u"a=b";
  // Clearing the delimiter after Reset is what makes the writer leave the attribute out.
  A.ReplaceDelimiter.clear();
  const std::string Bytes = Save(A);
  EXPECT_EQ(Bytes.find("replacedelimiter"), std::string::npos);
  EXPECT_EQ(Load(Bytes)->ReplaceDelimiter, u"===");
  TMemoryStream Stream(Frame("4.2",
                             "<x><actionpart searchtype=\"literal delimited\" concurrent=\"1\">"
                             "<searchtext>a=b</searchtext></actionpart></x>"));
  // CreateFromXML goes on from where the reader stands. The document start and one more tag, the
  // enclosing element, are therefore consumed first.
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  ASSERT_TRUE(Reader.ReadTag());
  TTarvexActionPartStorage P;
  P.CreateFromXML(Reader);
  EXPECT_EQ(P.SearchType, stLiteralDelimited);
  EXPECT_TRUE(P.ReplaceDelimiter.empty());
  EXPECT_EQ(P.SearchText, u"a=b");
}

// --- Action XML ---------------------------------------------------------------------------------------------

TEST_F(ActionTest, RoundTripKeepsTheSettings) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atCollect;
  A.SearchType = stRegexList;
  AddTerm(A, u"(a)", u"\\1", u"first");
  AddTerm(A, u"b", u"B", u"", false);
  // AddTerm has already given both terms an empty formula; this replaces the whole list, keeping
  // one entry for each of the two terms.
  A.Formulas = {u"f1", u""};
  // Many of the settings from here on differ from what Reset gives, for example 3 for a minimum of
  // 1 and 64 for a record size of 32. A value that the reader skipped would fall back to the
  // default and be noticed.
  A.CollectMinimum = 3;
  A.GroupMatches = true;
  A.TargetType = ttSingle;
  A.TargetLocation = u"/tmp/out.txt";
  A.Context.ContextType = ctRecord;
  A.Context.RecordSize = 64;
  A.Context.Numbering = false;
  A.Context.ExtraBefore = 2;
  A.Sectioning.SectionType = sctSection;
  A.Sectioning.SearchType = stLiteral;
  A.Sectioning.SearchText = u"--";
  A.Sectioning.WholeSections = true;
  A.CollectBetweenType = cbtDual;
  A.CollectTextBetween = u";";
  A.CollectTextBetweenFiles = u"|";
  A.Comments = u"note";
  A.GroupMatches = false;
  const std::string Bytes = Save(A);
  // The formula is stored as character data that needs no escaping, and the empty formula of the
  // second term must come back as an empty entry.
  EXPECT_NE(Bytes.find("<sondrixformula><![CDATA[f1]]></sondrixformula>"), std::string::npos);
  EXPECT_NE(Bytes.find("collectminimum=\"3\""), std::string::npos);
  EXPECT_NE(Bytes.find("concurrent=\"1\""), std::string::npos);
  auto B = RoundTrip(A);
  EXPECT_EQ(B->ActionType, atCollect);
  EXPECT_EQ(B->SearchTexts, A.SearchTexts);
  EXPECT_EQ(B->ReplaceTexts, A.ReplaceTexts);
  EXPECT_EQ(B->TextLabels, A.TextLabels);
  EXPECT_EQ(B->TextEnabled, A.TextEnabled);
  EXPECT_EQ(B->Formulas, A.Formulas);
  EXPECT_EQ(B->CollectMinimum, 3);
  EXPECT_EQ(B->TargetType, ttSingle);
  EXPECT_EQ(B->TargetLocation, u"/tmp/out.txt");
  EXPECT_EQ(B->Context.ContextType, ctRecord);
  EXPECT_EQ(B->Context.RecordSize, 64);
  EXPECT_FALSE(B->Context.Numbering);
  EXPECT_EQ(B->Context.ExtraBefore, 2);
  EXPECT_EQ(B->Sectioning.SectionType, sctSection);
  EXPECT_EQ(B->Sectioning.SearchText, u"--");
  EXPECT_TRUE(B->Sectioning.WholeSections);
  EXPECT_EQ(B->CollectTextBetween, u";");
  EXPECT_EQ(B->CollectTextBetweenFiles, u"|");
  EXPECT_EQ(B->Comments, u"note");
  // Saving the result again must give the same bytes. That catches differences in written settings
  // that are not compared above, while the single comparisons catch a setting that the writer
  // itself loses.
  EXPECT_EQ(Save(*B), Bytes);
}

// Header and footer texts: which of the eight elements an action writes, and that reading any of them turns the
// texts on.
TEST_F(ActionTest, HeaderAndFooterElements) {
  // Source and TargetTexts say which pairs of header and footer elements are expected in the
  // document. Bytes tells whether they belong to the binary family of element names or to the text
  // family.
  struct TCase {
    const char* Name;
    TActionType Type;
    TTargetType Target;
    TSearchType Search;
    bool Source, TargetTexts, Bytes;
  };
  // A single target file brings the target texts, a target per source file leaves them out, and
  // finding files has no use for the source texts. The hex search writes the same elements as its
  // text counterpart, under the binary names.
  const TCase Cases[] = {
      {"collect into one file", atCollect, ttSingle, stLiteral, true, true, false},
      {"collect per file", atCollect, ttCopyModified, stLiteral, true, false, false},
      {"find files", atFind, ttSingle, stLiteral, false, true, false},
      {"split", atSplit, ttReplacement, stLiteral, true, true, false},
      {"binary collect", atCollect, ttSingle, stHex, true, true, true},
  };
  for (const auto& C : Cases) {
    TTarvexAction A;
    A.Reset();
    A.ActionType = C.Type;
    A.TargetType = C.Target;
    A.TargetLocation = u"/tmp/t";
    A.SearchType = C.Search;
    A.SearchText = u"a";
    A.SearchBytes = "a";
    A.CollectHeaderFooter = true;
    // All eight texts are filled in every case, so an element missing from the document is missing
    // because of the action's type or target, never because its text was empty.
    A.CollectTextHeaderSource = u"hs", A.CollectTextFooterSource = u"fs";
    A.CollectTextHeaderTarget = u"ht", A.CollectTextFooterTarget = u"ft";
    A.CollectBytesHeaderSource = "HS", A.CollectBytesFooterSource = "FS";
    A.CollectBytesHeaderTarget = "HT", A.CollectBytesFooterTarget = "FT";
    const std::string Bytes = Save(A);
    const std::string Kind = C.Bytes ? "collectbytes" : "collecttext";
    EXPECT_EQ(Bytes.find("<" + Kind + "headersource>") != std::string::npos, C.Source) << C.Name;
    EXPECT_EQ(Bytes.find("<" + Kind + "footersource>") != std::string::npos, C.Source) << C.Name;
    EXPECT_EQ(Bytes.find("<" + Kind + "headertarget>") != std::string::npos, C.TargetTexts) << C.Name;
    EXPECT_EQ(Bytes.find("<" + Kind + "footertarget>") != std::string::npos, C.TargetTexts) << C.Name;
    // The family that does not fit the search type must be absent altogether, although its texts
    // are set.
    EXPECT_EQ(Bytes.find(C.Bytes ? "<collecttext" : "<collectbytes"), std::string::npos) << C.Name;
    auto B = RoundTrip(A);
    // The action that was read has the switch on because elements were found, so it must equal
    // whether at least one pair was expected.
    EXPECT_EQ(B->CollectHeaderFooter, C.Source || C.TargetTexts) << C.Name;
    if (C.TargetTexts && !C.Bytes) {
      EXPECT_EQ(B->CollectTextFooterTarget, u"ft") << C.Name;
    }
    if (C.Source && C.Bytes) {
      EXPECT_EQ(B->CollectBytesHeaderSource, "HS") << C.Name;
    }
    EXPECT_EQ(Save(*B), Bytes) << C.Name;
  }
}

TEST_F(ActionTest, ActionDocumentOnDisk) {
  testsupport::TTempFolder Folder;
  TTarvexAction A;
  A.Reset();
  A.ActionType = atReplace;
  A.SearchText = u"a";
  A.ReplaceText = u"b";
  A.TargetType = ttSame;
  A.Comments = u"kept";
  const std::u16string Name = Folder.Name("a.tva");
  A.SaveToFile(Name);
  auto B = TTarvexAction::LoadFromFile(Name);
  EXPECT_EQ(B->Comments, u"kept");
  EXPECT_EQ(Save(*B), Save(A));
  std::u16string Title, Message;
  // Term starts at a value that no outcome gives, so the -1 expected for a valid action shows that
  // CheckValid wrote to it.
  int32_t Term = 7;
  EXPECT_TRUE(B->CheckValid(Title, Message, &Term)) << plat::Utf16ToUtf8(Title + u": " + Message);
  EXPECT_EQ(Term, -1);
  // After the change of type the terms come from the lists, and the text "a" that made the action
  // valid no longer counts. Index 1 is the blank entry.
  B->SearchType = stLiteralList;
  AddTerm(*B, u"x");
  AddTerm(*B, u"");
  EXPECT_FALSE(B->CheckValid(Title, Message, &Term));
  EXPECT_EQ(Title, u"Search text cannot be blank");
  EXPECT_TRUE(StartsWith(Message, u"You did not enter any text to search for step #1"));
  EXPECT_EQ(Term, 1);
  EXPECT_THROW(TTarvexAction::LoadFromFile(Folder.Name("missing.tva")), Exception);
}

TEST_F(ActionTest, SequenceFailureIsAListFailure) {
  try {
    // The object thrown is of the derived class and is caught by reference to its base. It is not
    // sliced, which is what allows the cast back to the derived class below. Of the two numbers,
    // the list index comes first and the term index second.
    throw ETarvexValidateSequence(nullptr, u"T", u"M", 2, 3);
  } catch (const ETarvexValidateList& e) {
    EXPECT_EQ(e.Title, u"T");
    EXPECT_EQ(e.Message(), u"M");
    EXPECT_EQ(e.ListIndex, 2);
    EXPECT_EQ(e.TermIndex, 3);
    EXPECT_EQ(static_cast<const ETarvexValidateSequence&>(e).Step, nullptr);
  }
}

TEST_F(ActionTest, CollectMinimumOnlyAboveOne) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atSearch;
  A.SearchText = u"x";
  // The default of 1 is left out of the document, and the reader gets it back from its own
  // defaults. The round trip test shows a value of 3 being written.
  EXPECT_EQ(Save(A).find("collectminimum"), std::string::npos);
  EXPECT_EQ(RoundTrip(A)->CollectMinimum, 1);
}

TEST_F(ActionTest, HexListWithCommonReplacement) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atMerge;
  A.TargetType = ttReplacement;
  A.SearchType = stHexList;
  A.SearchBytesList = {"\x01", "\x02"};
  A.BytesEnabled = {true, true};
  A.BytesLabels = {u"", u""};
  // A common replacement for the list, here given as bytes and with no per-term replacements set.
  A.ReplaceBytes = "/t/x";
  const std::string Bytes = Save(A);
  // The common replacement is written once, right after the first search term: 01, then the
  // replacement, then 02. A second copy would be read as a replacement of the second term.
  const size_t First = Bytes.find("<replacebytes>");
  ASSERT_NE(First, std::string::npos);
  EXPECT_EQ(Bytes.find("<replacebytes>", First + 1), std::string::npos);
  EXPECT_LT(Bytes.find("<searchbytes>01</searchbytes>"), First);
  EXPECT_GT(Bytes.find("<searchbytes>02</searchbytes>"), First);
  auto B = RoundTrip(A);
  EXPECT_EQ(B->ReplaceBytes, "/t/x");
  EXPECT_EQ(B->SearchBytesList, A.SearchBytesList);
}

TEST_F(ActionTest, SectioningElementByActionType) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atFindName;
  A.SearchText = u"x";
  // Finding by name has no sections, so the section type is not written even though it is set, and
  // the inversion of results is the one attribute left. A rename writes no element at all.
  A.Sectioning.InvertResults = true;
  A.Sectioning.SectionType = sctSection;
  EXPECT_NE(Save(A).find("<sectioning invertresults=\"1\"/>"), std::string::npos);
  A.ActionType = atRename;
  EXPECT_EQ(Save(A).find("<sectioning"), std::string::npos);
}

TEST_F(ActionTest, Version3SectionTypeMovesNumberingToContext) {
  // The body has no context element, so whatever context comes out was supplied by the reader. The
  // same body is read once as an old document and once as a current one.
  const std::string Body =
      "<actionfile actiontype=\"search\" searchtype=\"literal\"><searchtext>x</searchtext>"
      "<sectioning sectiontype=\"line\"/></actionfile>";
  // In an old document a section type of lines also stood for what is shown. The reader therefore
  // sets the context to the section and turns numbering on.
  auto Old = Load(Frame("3.5", Body));
  EXPECT_EQ(Old->Sectioning.SectionType, sctLine);
  EXPECT_EQ(Old->Context.ContextType, ctSection);
  EXPECT_TRUE(Old->Context.Numbering);
  auto New = Load(Frame("4.2", Body));
  EXPECT_EQ(New->Sectioning.SectionType, sctLine);
  EXPECT_EQ(New->Context.ContextType, ctLine);  // the default, untouched
  // The old type that counted lines is split in two: the section becomes the whole file and the
  // context becomes the line.
  auto Count = Load(Frame("3.5",
                          "<actionfile actiontype=\"search\"><searchtext>x</searchtext>"
                          "<sectioning sectiontype=\"whole file count lines\"/></actionfile>"));
  EXPECT_EQ(Count->Sectioning.SectionType, sctWholeFile);
  EXPECT_EQ(Count->Context.ContextType, ctLine);
}

TEST_F(ActionTest, TargetDelimiterOfOldDocuments) {
  // The line break is written as character references because an XML reader turns a literal line
  // break in an attribute into spaces. The value has to reach both the text and the byte field,
  // since the search type may be of either kind.
  auto A = Load(Frame("3.5",
                      "<actionfile actiontype=\"collect\" targetdelimiter=\"&#13;&#10;\">"
                      "<searchtext>x</searchtext></actionfile>"));
  EXPECT_EQ(A->CollectBetweenType, cbtLineBreak);
  EXPECT_EQ(A->CollectTextBetween, u"\r\n");
  EXPECT_EQ(A->CollectBytesBetween, "\r\n");
}

TEST_F(ActionTest, CollectTextIsReadAsReplaceText) {
  auto A = Load(Frame("4.2",
                      "<actionfile actiontype=\"collect\" searchtype=\"literal\"><searchtext>x</searchtext>"
                      "<collecttext>y</collecttext></actionfile>"));
  EXPECT_EQ(A->ReplaceText, u"y");
  // The closing bracket is part of the text looked for, so that longer element names beginning the
  // same way do not match.
  EXPECT_EQ(Save(*A).find("collecttext>"), std::string::npos);
}

TEST_F(ActionTest, ReaderRefusals) {
  // The second text is what the message must contain to show where the reader was. In the first
  // list case one search term meets two replacements; in the extra processing case one term has no
  // replacement at all, which is refused as well and not filled in.
  const std::pair<const char*, const char*> Cases[] = {
      {"<actionfile bogus=\"1\"/>", "Action"},
      {"<actionfile><bogus/></actionfile>", "Action"},
      {"<actionfile><context bogus=\"1\"/></actionfile>", "Action/context"},
      {"<actionfile searchtype=\"literal list\"><searchtext>a</searchtext><replacetext>1</replacetext>"
       "<replacetext>2</replacetext></actionfile>",
       "main part"},
      {"<actionfile><extraprocessing searchtype=\"literal list\"><searchtext>a</searchtext></extraprocessing>"
       "</actionfile>",
       "extra processing"},
  };
  for (const auto& [Body, Expected] : Cases) {
    try {
      // Reaching the line after this one means the document was accepted. That is recorded as a
      // failure without ending the test, so the remaining bodies are still tried.
      Load(Frame("4.2", Body));
      ADD_FAILURE() << Body;
    } catch (const EVQXMLReader& e) {
      EXPECT_NE(e.Message().find(plat::Utf8ToUtf16(Expected)), std::u16string::npos) << Body;
    }
  }
}

// --- Preparation --------------------------------------------------------------------------------------------

TEST_F(ActionTest, PrepareForRun) {
  // A simple action has no settings for context, sections or target. Leftovers of these from
  // another action type are set back to neutral values before a run.
  TTarvexAction Simple;
  Simple.Reset();
  Simple.Context.ContextType = ctSearch;
  Simple.Sectioning.SectionType = sctSection;
  Simple.TargetType = ttSingle;
  Simple.PrepareForRun();
  EXPECT_EQ(Simple.Context.ContextType, ctNone);
  EXPECT_FALSE(Simple.Context.Numbering);
  EXPECT_EQ(Simple.Sectioning.SectionType, sctWholeFile);
  EXPECT_EQ(Simple.TargetType, ttNone);

  TTarvexAction Split;
  Split.Reset();
  Split.ActionType = atSplit;
  Split.TargetType = ttSame;
  Split.GroupMatches = true;
  // The preferences of this fixture limit the size to 100, so 1000 is cut down to that.
  Split.Context.RecordSize = 1000;
  Split.PrepareForRun();
  // A split takes its file names from the replacement texts, so the target type is forced whatever
  // was stored.
  EXPECT_EQ(Split.TargetType, ttReplacement);
  EXPECT_FALSE(Split.GroupMatches);
  EXPECT_EQ(Split.Context.RecordSize, 100);

  TTarvexAction Collect;
  Collect.Reset();
  Collect.ActionType = atCollect;
  Collect.TargetType = ttSingle;
  Collect.CollectBetweenType = cbtDual;
  Collect.CollectTextBetween = Collect.CollectTextBetweenFiles = u"x";
  // PrepareForRun changes the action in place, so the copy has to be taken before the first call.
  auto Different = Collect.Clone();
  Collect.PrepareForRun();
  // Separate texts between matches and between files matter only when they differ. Here both are
  // "x" and no grouping is needed; with "y" between the files the matches must be kept together by
  // file.
  EXPECT_EQ(Collect.TargetOrder, toNone);
  Different->CollectTextBetweenFiles = u"y\n";
  Different->TargetLineBreakStyle = lbsCRLF;
  Different->PrepareForRun();
  EXPECT_EQ(Different->TargetOrder, toNoneGroup);
  // The line feed in the text follows the line break style chosen for the target, so "y" and a
  // line feed become "y", carriage return and line feed.
  EXPECT_EQ(Different->CollectTextBetweenFiles, u"y\r\n");

  TTarvexAction Rename;
  Rename.Reset();
  Rename.ActionType = atRename;
  Rename.TargetType = ttSame;
  Rename.PrepareForRun();
  // A renamed file cannot stay where it is under the same name, so the run treats it as a move.
  EXPECT_EQ(Rename.TargetType, ttMove);
}

// --- Validation ---------------------------------------------------------------------------------------------

TEST_F(ActionTest, ValidationOfSearchTerms) {
  TTarvexAction Find;
  Find.Reset();
  Find.ActionType = atFind;
  Find.SearchType = stLiteral;
  // Finding files works without a search text, so a blank single term passes. A list type with no
  // enabled step does not, as the next check shows.
  EXPECT_EQ(Validation(Find).first, u"");
  Find.SearchType = stRegexList;
  auto [Title, Message] = Validation(Find);
  EXPECT_EQ(Title, u"Search text cannot be blank");
  EXPECT_TRUE(StartsWith(Message, u"Please enable one or more steps in the <A HREF=\"Action.Main.ListSearch\">"));

  TTarvexAction List;
  List.Reset();
  List.ActionType = atSearch;
  List.SearchType = stRegexList;
  AddTerm(List, u"a");
  AddTerm(List, u"");
  try {
    List.Validate();
    FAIL();
  } catch (const ETarvexValidateList& e) {
    // TermIndex counts from zero and points at the blank second term. ListIndex 2 stands for the
    // main list; the section list further down reports 1.
    EXPECT_EQ(e.TermIndex, 1);
    EXPECT_EQ(e.ListIndex, 2);
    EXPECT_TRUE(StartsWith(e.Message(), u"You did not enter any text to search for step #1 in the search list."));
  }
  // A label from a stored file is escaped; a blank term with a label takes the label as its text.
  List.TextLabels[1] = u"<b>";
  EXPECT_EQ(Validation(List).first, u"");
  EXPECT_EQ(List.SearchTexts[1], u"<b>");
  // The label had been copied into the text by the validation before, so both are cleared to make
  // the term blank again.
  List.SearchTexts[1].clear();
  List.TextLabels[1] = u"";
  List.Sectioning.SectionType = sctSection;
  List.Sectioning.SearchType = stLiteralList;
  AddTerm(List.Sectioning, u"", u"", u"<b>");
  List.Sectioning.TextLabels[0] = u"<b>";
  try {
    // Both lists now hold a faulty term, and the index shows that the section list is reported
    // before the main one. The label must appear escaped because messages contain markup of their
    // own.
    List.Validate();
    FAIL();
  } catch (const ETarvexValidateList& e) {
    EXPECT_EQ(e.ListIndex, 1);
    EXPECT_NE(e.Message().find(u"step \"&lt;b&gt;\" in the section search list"), std::u16string::npos);
  }
}

TEST_F(ActionTest, ValidationRulesTable) {
  // Setup is a plain function pointer, so the lambdas in the table cannot capture anything. An
  // empty Title marks a case that must pass.
  struct TCase {
    const char* Name;
    void (*Setup)(TTarvexAction&);
    std::u16string_view Title;
    std::u16string_view MessageStart;
  };
  // Validation stops at the first rule that fails. A case therefore also sets what the other rules
  // ask for, such as a target location or no backup, so that the rule meant is the one reported.
  const TCase Cases[] = {
      {"P2 collect",
       [](TTarvexAction& A) {
         // Without a delimiter the text cannot be parted into search and replacement. Reset fills
         // the delimiter in, so it has to be cleared after it.
         A.ActionType = atCollect, A.SearchType = stLiteralDelimited, A.SearchText = u"a", A.ReplaceDelimiter.clear();
       },
       u"Search pair delimiter cannot be blank", u"To use a delimited list of search-and-collect pairs"},
      {"P3 split",
       [](TTarvexAction& A) {
         A.ActionType = atSplit, A.SearchType = stLiteralDelimited, A.SearchText = u"a", A.ReplaceDelimiter.clear();
       },
       u"Search pair delimiter cannot be blank", u"To use a delimited list of search term and target file pairs"},
      {"O0 O3",
       [](TTarvexAction& A) {
         // Three settings together bring the refusal: terms applied one after the other, line
         // sections, and a context of lines with one extra before. Using the sections themselves
         // as context would be accepted.
         A.ActionType = atSearch, A.SearchType = stLiteralList, A.Concurrent = false;
         AddTerm(A, u"a"), AddTerm(A, u"b");
         A.Sectioning.SectionType = sctLine, A.Context.ContextType = ctLine, A.Context.ExtraBefore = 1;
       },
       u"Overlapping replacements in sections allow only sections as context", u"You have configured a Tarvex action"},
      {"X0", [](TTarvexAction& A) { A.ActionType = atSearch, A.SearchText = u"a", A.Context.ContextType = ctSection; },
       u"No sections for context", u"You have set the <a href=\"Action.Context.ComboContextType\">"},
      {"K0",
       [](TTarvexAction& A) {
         // The main part searches bytes and the extra part searches text. The next case has the
         // same pair with the extra part left disabled and passes, so the kinds are compared only
         // when both parts take part.
         A.ActionType = atReplace, A.TargetType = ttSame, A.SearchType = stHex, A.SearchBytes = "a";
         A.ExtraProcessing.Enabled = true, A.ExtraProcessing.SearchType = stLiteral;
         A.ExtraProcessing.SearchText = u"x";
       },
       u"Cannot mix text and binary", u"Binary searches cannot be mixed"},
      {"K0 off when extra disabled",
       [](TTarvexAction& A) {
         A.ActionType = atReplace, A.TargetType = ttSame, A.SearchType = stHex, A.SearchBytes = "a";
         A.ExtraProcessing.SearchType = stLiteral, A.ExtraProcessing.SearchText = u"x";
       },
       u"", u""},
      {"N0",
       [](TTarvexAction& A) {
         // Ordering by number of matches is the one thing wrong here: the search text, the target
         // and the backup setting are all in order.
         A.ActionType = atMerge, A.SearchText = u"a", A.TargetType = ttSingle, A.TargetOrder = toTotalDec;
         A.TargetLocation = u"/tmp/merged.txt", A.BackupType = btNone;
       },
       u"Cannot order files by number of matches", u"The <a href=\"Action.ComboTargetOrder\">"},
      {"T0",
       [](TTarvexAction& A) {
         // In this kind of merge the replacement text names the target file. The term has none, so
         // there is nowhere to write.
         A.ActionType = atMerge, A.TargetType = ttReplacement, A.SearchType = stLiteralList, AddTerm(A, u"a");
       },
       u"No target file specified", u"You chose for a <a href=\"Action.ComboActionType\">merge files</a>"},
      {"target required",
       [](TTarvexAction& A) {
         A.ActionType = atSearch, A.SearchText = u"a", A.TargetType = ttSingle, A.BackupType = btNone;
       },
       u"Target file location required", u"In the <A HREF=\"Action.ComboTargetLocation\">"},
      {"target missing drive",
       [](TTarvexAction& A) {
         A.ActionType = atSearch, A.SearchText = u"a", A.TargetType = ttSingle, A.TargetLocation = u"Q:\\x.txt";
       },
       u"Target file location invalid", u"In the <A HREF=\"Action.ComboTargetLocation\">"},
      {"target RAR",
       [](TTarvexAction& A) {
         // The target is to be an archive, and the extension of its name decides the format. RAR
         // is not one that can be written, so the location is refused although the folder exists.
         A.ActionType = atReplace, A.SearchText = u"a", A.TargetType = ttCopyModified, A.TargetDest = tdArchive;
         A.TargetLocation = u"/tmp/out.rar";
       },
       u"Target file location invalid", u"In the <A HREF=\"Action.ComboTargetLocation\">"},
      {"placeholder target on missing drive passes",
       [](TTarvexAction& A) {
         // The same absent drive that was refused above passes here: a location with placeholders
         // becomes a real path only for a given file, so it cannot be checked beforehand.
         A.ActionType = atReplace, A.SearchText = u"a", A.TargetType = ttCopyModified, A.TargetDest = tdPlaceholders;
         A.TargetLocation = u"Q:\\%FILENAME%", A.BackupType = btNone;
       },
       u"", u""},
      {"placeholder target required",
       [](TTarvexAction& A) {
         A.ActionType = atReplace, A.SearchText = u"a", A.TargetType = ttCopyModified, A.TargetDest = tdPlaceholders;
         A.BackupType = btNone;
       },
       u"Target file location required",
       u"In the <A HREF=\"Action.ComboTargetLocation\">Target File Location</A> "
       u"field, please specify the full path to each target file using path placeholders.  Or select"},
      {"backup required",
       [](TTarvexAction& A) {
         // A location of one space counts as empty.
         A.ActionType = atReplace, A.SearchText = u"a", A.TargetType = ttSame, A.BackupDest = bdSingleFolder;
         A.BackupLocation = u" ";
       },
       u"Backup file location required", u"In the <A HREF=\"Action.ComboBackupLocation\">"},
      {"replace into a single file refused",
       [](TTarvexAction& A) {
         A.ActionType = atReplace, A.SearchText = u"a", A.TargetType = ttSingle, A.TargetLocation = u"/tmp/x";
       },
       u"Target type not supported", u"A <a href=\"Action.ComboActionType\">"},
      {"D1",
       [](TTarvexAction& A) {
         // Collecting all sections first loses track of which term a match belongs to in this
         // check, so duplicates per term are refused together with it.
         A.ActionType = atDelete, A.DeleteType = dtDuplicateTerm, A.SearchType = stLiteralList, AddTerm(A, u"a");
         A.Sectioning.FindAll = true, A.Sectioning.SectionType = sctLine;
       },
       u"Cannot track duplicates per search term", u"You selected to delete duplicate matches"},
  };
  for (const auto& C : Cases) {
    // A new action for each case keeps the settings of one row out of the next.
    TTarvexAction A;
    A.Reset();
    C.Setup(A);
    auto [Title, Message] = Validation(A);
    EXPECT_EQ(Title, C.Title) << C.Name;
    // Any message starts with an empty text, so for the cases that must pass it is the title
    // comparison that decides.
    EXPECT_TRUE(StartsWith(Message, C.MessageStart)) << C.Name;
  }
}

TEST_F(ActionTest, ComposedLocationMessages) {
  TTarvexAction A;
  A.Reset();
  A.ActionType = atSearch;
  A.SearchText = u"a";
  A.TargetType = ttCopyAll;
  A.TargetDest = tdArchive;
  A.BackupType = btNone;
  auto [Title, Message] = Validation(A);
  EXPECT_EQ(Title, u"Target file location required");
  // The message is put together from pieces that depend on the target type. These two checks look
  // at the joins, including the two spaces between sentences.
  EXPECT_NE(Message.find(u"should be created.  The archive file's extension"), std::u16string::npos);
  EXPECT_NE(Message.find(u"in the Preferences.  Or select another"), std::u16string::npos);
  // A folder whose first existing ancestor is a file is refused.
  A.TargetDest = tdSingleFolder;
  // On Linux this path leads through a file, so no folder could be created below it.
  A.TargetLocation = u"/proc/self/status/below";
  EXPECT_EQ(Validation(A).first, u"Target file location invalid");
  // Nothing below /tmp needs to exist yet: the first ancestor found is a folder, and the rest can
  // be created during the run.
  A.TargetLocation = u"/tmp/does-not-exist-yet/below";
  EXPECT_EQ(Validation(A).first, u"");
}
