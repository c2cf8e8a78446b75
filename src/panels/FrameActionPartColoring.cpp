// The part editor's colouring: the parser each box takes by search type, which "%...%" tokens count as
// placeholders, which back-references exist, and the delimiter boxes' words (see FrameActionPart.h).
#include <QComboBox>
#include <algorithm>
#include <array>
#include <mutex>

#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxListParsers.h"
#include "editorservices/VQEditControl.h"
#include "model/PathExtract.h"
#include "model/TarvexAction.h"
#include "model/TarvexActionPart.h"
#include "panels/FrameActionPart.h"
#include "pattern/VQPatternPlaceholder.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "primitives/VQRegexGroupList.h"
#include "text/VQStringTools.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// The match and action placeholder words the colouring accepts (the path placeholders are asked separately).
constexpr std::array<std::u16string_view, 61> kMatchPlaceholders = {u"ACTIONDATE",
                                                                    u"ACTIONTIME",
                                                                    u"ACTIONDAY",
                                                                    u"ACTIONMONTH",
                                                                    u"ACTIONYEAR",
                                                                    u"ACTIONHOUR12",
                                                                    u"ACTIONHOUR24",
                                                                    u"ACTIONMIN",
                                                                    u"ACTIONSEC",
                                                                    u"ACTIONAMPM",
                                                                    u"FILEDATE",
                                                                    u"FILETIME",
                                                                    u"FILEDAY",
                                                                    u"FILEMONTH",
                                                                    u"FILEYEAR",
                                                                    u"FILEHOUR12",
                                                                    u"FILEHOUR24",
                                                                    u"FILEMIN",
                                                                    u"FILESEC",
                                                                    u"FILEAMPM",
                                                                    u"FILESIZE",
                                                                    u"FILESIZEB",
                                                                    u"FILESIZEKB",
                                                                    u"FILESIZEMB",
                                                                    u"FILESIZEGB",
                                                                    u"SECTION",
                                                                    u"SECTIONLEFT",
                                                                    u"SECTIONRIGHT",
                                                                    u"SECTIONN",
                                                                    u"SECTIONNZ",
                                                                    u"SECTIONNA",
                                                                    u"LINE",
                                                                    u"LINELEFT",
                                                                    u"LINERIGHT",
                                                                    u"LINEN",
                                                                    u"LINENZ",
                                                                    u"LINENA",
                                                                    u"MATCH",
                                                                    u"MATCHN",
                                                                    u"MATCHNZ",
                                                                    u"MATCHNA",
                                                                    u"MATCHSTART",
                                                                    u"MATCHSTARTZ",
                                                                    u"MATCHSTOP",
                                                                    u"MATCHSTOPZ",
                                                                    u"MATCHFILEN",
                                                                    u"MATCHFILENZ",
                                                                    u"MATCHFILENA",
                                                                    u"MATCHSECTIONN",
                                                                    u"MATCHSECTIONNZ",
                                                                    u"MATCHSECTIONNA",
                                                                    u"MATCHTERMN",
                                                                    u"MATCHTERMNZ",
                                                                    u"MATCHTERMNA",
                                                                    u"MATCHFILETERMN",
                                                                    u"MATCHFILETERMNZ",
                                                                    u"MATCHFILETERMNA",
                                                                    u"MATCHSECTIONTERMN",
                                                                    u"MATCHSECTIONTERMNZ",
                                                                    u"MATCHSECTIONTERMNA",
                                                                    u"MATCHCOUNT"};

// The words must match in full and nothing is trimmed: "TAB" equals "Tab", but "Tab " with a
// trailing space does not. The length test comes first, so words of different lengths cost no case
// conversion.
bool SameWord(const std::u16string& A, std::u16string_view B) {
  return A.size() == B.size() && UnicodeUpperCase(A) == UnicodeUpperCase(std::u16string(B));
}

// One group lister for every editor; the colouring runs on the GUI thread, the lock keeps it honest anyway.
std::mutex ListerLock;
// The lister is built on the first call and lives until the program ends. The returned reference
// carries no lock of its own, so a caller must hold ListerLock for as long as it uses the lister,
// as CheckBackRef does.
TRegexParserGroupList& Lister() {
  static TRegexParserGroupList lister;
  return lister;
}

// Accepts one to nine ASCII digits, without sign or blanks; the largest result is 999999999, so
// the sum cannot overflow. N is meaningful only when the result is true: "12a" fails but leaves 12
// in N, while an empty or too long text leaves N untouched.
bool ParseInteger(const std::u16string& S, int64_t& N) {
  if (S.empty() || S.size() > 9) return false;
  N = 0;
  for (char16_t c : S) {
    if (c < u'0' || c > u'9') return false;
    N = N * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

// The inverse of DelimiterToStored for the special delimiters; a change to one needs the same
// change in the other. The tab has the same word in all three boxes and is handled before the
// switch, while the empty string depends on the box: "None" for the prefix, "Line break" for the
// search delimiter, and shown as it is for the replacement delimiter.
std::u16string DelimiterToShown(TDelimiterBox Box, const std::u16string& Stored) {
  if (Stored == u"\t") return kDelimiterTab;
  switch (Box) {
    case TDelimiterBox::Prefix:
      if (Stored.empty()) return kDelimiterNone;
      if (Stored == u"\r\n") return kDelimiterLineBreak;
      return Stored;
    case TDelimiterBox::Search:
      // An empty item delimiter means any line break.
      if (Stored.empty()) return kDelimiterLineBreak;
      return Stored;
    case TDelimiterBox::Replace:
      if (Stored == u"\r\n") return kDelimiterLineBreak;
      return Stored;
  }
  // Each enumerator returns inside the switch, so this is reached only for a Box value outside the
  // enumeration.
  return Stored;
}

// Words are recognised in any case, so "tab" and "TAB" both store a tab character. Anything else
// is stored exactly as typed.
std::u16string DelimiterToStored(TDelimiterBox Box, const std::u16string& Typed) {
  if (SameWord(Typed, kDelimiterTab)) return u"\t";
  // The search box stores the empty string here because that is its form of "any line break"; the
  // other two boxes store a carriage return and line feed.
  if (SameWord(Typed, kDelimiterLineBreak)) return Box == TDelimiterBox::Search ? u"" : u"\r\n";
  // "None" is special in the prefix box alone. Typed into one of the other boxes it stays a
  // delimiter of four letters.
  if (Box == TDelimiterBox::Prefix && SameWord(Typed, kDelimiterNone)) return {};
  return Typed;
}

// Writes only the field of the box that changed. The Updating test matters because filling the
// boxes from the part also raises change events, which must not be stored back.
void TFrameActionPart::ComboDelimiterChange(TDelimiterBox Box) {
  if (Updating || Part == nullptr) return;
  switch (Box) {
    case TDelimiterBox::Prefix:
      Part->PrefixDelimiter = DelimiterToStored(Box, ComboPrefixDelimiter->currentText().toStdU16String());
      break;
    case TDelimiterBox::Search:
      Part->SearchDelimiter = DelimiterToStored(Box, ComboSearchDelimiter->currentText().toStdU16String());
      break;
    case TDelimiterBox::Replace:
      Part->ReplaceDelimiter = DelimiterToStored(Box, ComboReplaceDelimiter->currentText().toStdU16String());
      break;
  }
  // The list parsers work with delimiters assigned to them in UpdateSyntaxParsers, so a new
  // delimiter reaches the colouring only through this call.
  UpdateSyntaxParsers();
}

// Parser may be null, which takes the colouring parser away from the box; the cast keeps a null
// pointer null. The box does not own the parser, which must stay alive while the box points at it.
void TFrameActionPart::SetBoxParser(TVQCustomEditorControl& Box, TSyntaxParserPlaceholders* Parser) {
  Box.SetSyntaxParser(static_cast<TSyntaxParser*>(Parser));
  // The reset also happens when the box already had this parser, because the parser's delimiters
  // or replacement count may have changed in the meantime.
  if (Parser != nullptr) Box.ResetSyntax(-1);
}

void TFrameActionPart::UpdateSyntaxParsers() {
  // Cleared before any parser is attached, so that a back-reference query raised by the
  // recolouring below sets the flag again and is not lost.
  BackRefsQueried = false;
  if (Part == nullptr) return;
  const TTarvexActionPart& p = *Part;
  // A list has one replacement per term only if the part replaces at all and its terms do not
  // share a common replacement. A search without replacement and a list with one shared
  // replacement both give 0.
  const int32_t perTerm = p.HasReplacement() && !p.UsesCommonReplacement() ? 1 : 0;
  SyntaxParserRegexList->ReplacementsPerRegex = perTerm;
  SyntaxParserLiteralList->ReplacementsPerRegex = perTerm;
  switch (p.SearchType) {
    case stLiteral:
    case stLiteralList:
    case stHex:
    case stHexList:
      // Literal and hex parts have no expression syntax, so one placeholder parser serves both
      // boxes.
      SetBoxParser(*EditSearchText, SyntaxParserLiteral.get());
      SetBoxParser(*EditReplaceText, SyntaxParserLiteral.get());
      break;
    case stRegex:
    case stRegexFree:
    case stRegexList:
    case stRegexFreeList:
      // The search expression and its replacement have different syntaxes, hence two parsers; the
      // list types use the same pair, as the boxes hold one term at a time.
      SetBoxParser(*EditSearchText, SyntaxParserRegexSearch.get());
      SetBoxParser(*EditReplaceText, SyntaxParserRegexReplace.get());
      break;
    case stLiteralDelimited:
    case stHexDelimited:
      // The delimiters must be in the parser before SetBoxParser runs, since that call resets the
      // colouring of the box.
      SyntaxParserLiteralList->DelimiterPrefix = p.PrefixDelimiter;
      SyntaxParserLiteralList->DelimiterRegex = p.SearchDelimiter;
      SyntaxParserLiteralList->DelimiterReplace = p.ReplaceDelimiter;
      SetBoxParser(*EditSearchText, SyntaxParserLiteralList.get());
      // In a delimited type the search text itself holds the whole list, including each term's
      // replacement when ReplacementsPerRegex is 1. The replacement box gets no parser.
      SetBoxParser(*EditReplaceText, nullptr);
      break;
    case stRegexDelimited:
      SyntaxParserRegexList->DelimiterPrefix = p.PrefixDelimiter;
      SyntaxParserRegexList->DelimiterRegex = p.SearchDelimiter;
      SyntaxParserRegexList->DelimiterReplace = p.ReplaceDelimiter;
      SetBoxParser(*EditSearchText, SyntaxParserRegexList.get());
      SetBoxParser(*EditReplaceText, nullptr);
      break;
  }
}

// Decides in three stages: the preference may switch placeholders off altogether, then the name is
// looked up in kMatchPlaceholders, and last the path placeholders are asked. Without preferences,
// placeholders count as switched on.
bool TFrameActionPart::CheckPlaceholder(const std::u16string& Placeholder) const {
  const TTarvexPrefs* prefs = host_.Prefs();
  if (prefs != nullptr && !prefs->ExpandPlaceholders) return false;
  TPlaceholderOptions options;
  std::u16string bare;
  // The size test protects the substr below: on an empty string a start of 1 would throw, and size
  // minus 2 would wrap around.
  if (!options.ParsePlaceholder(Placeholder, bare) || bare.size() < 2) return false;
  // Drops the enclosing character at each end and ignores case: a bare "%match%" has seven
  // characters, substr(1, 5) yields "match", and "MATCH" is looked up.
  const std::u16string name = UnicodeUpperCase(bare.substr(1, bare.size() - 2));
  if (std::find(kMatchPlaceholders.begin(), kMatchPlaceholders.end(), name) != kMatchPlaceholders.end()) return true;
  return TPathExtracter::IsPlaceholder(bare);
}

// Looks in two places: first the groups of the expression in this editor's own search box, which
// only replacement text can refer to, then the named groups of the action's earlier parts.
// Delimited types skip the first place because their search box holds a whole list and not one
// expression.
bool TFrameActionPart::CheckBackRef(const std::u16string& BackRef, bool ReplacementText) {
  // Set even when the answer turns out false, because a reference unknown now may become known
  // when an expression changes, and the colouring then has to be redone.
  BackRefsQueried = true;
  if (Part == nullptr) return false;
  if (ReplacementText && !IsDelimitedSearchType(Part->SearchType)) {
    // The text comes from the box, so for list types only the term being edited supplies groups.
    std::u16string text;
    EditSearchText->GetData()->GetText(text);
    int32_t count = 0;
    std::vector<std::u16string> names;
    {
      // The inner block ends the lock before the earlier parts are asked for their names below.
      std::lock_guard<std::mutex> guard(ListerLock);
      const bool free = Part->SearchType == stRegexFree || Part->SearchType == stRegexFreeList;
      try {
        Lister().ListGroupsInString(count, &names, free, text);
      } catch (const std::exception&) {
        // The groups listed before the error still count.
      }
    }
    if (std::find(names.begin(), names.end(), BackRef) != names.end()) return true;
    int64_t n = 0;
    // With two groups, "1" and "2" are accepted and "3" is refused; "0" always passes. A number is
    // decided here and never looked up in the earlier parts, but one of ten or more digits fails
    // ParseInteger and goes on as a name.
    if (ParseInteger(BackRef, n)) return n <= count;
  }
  // The first part has no part before it; the test also keeps PartIndex - 1 from becoming -1.
  if (PartIndex == 0 || Action == nullptr) return false;
  std::vector<std::u16string> names;
  try {
    Action->CollectGroupNames(PartIndex - 1, names);
  } catch (const std::exception&) {
    // The names listed before the error still count.
  }
  return std::find(names.begin(), names.end(), BackRef) != names.end();
}

}  // namespace panels
