// The descriptions, titles and summaries of actions and action parts. Every fixed text is here, in the order
// the description writes its lines.
#include "model/TarvexDescriptions.h"

#include <algorithm>
#include <array>

#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"

namespace {

using namespace std::literals;

// Turns an action's settings into text for people: a full description, a one-line title and short
// summaries of search terms. GetDescription builds one string section by section, each appended
// line bringing its own line break, with labels right-aligned to a width taken from this table.
// The name functions map enum values to fixed words, and DescribeSearchType and DescribeTerms are
// shared by the main part, file filter, sectioning, extra processing and context. The code reads
// the action without changing it, and the longest entry here, "Matches to delete", sets the label
// width to 17.
constexpr std::array<std::u16string_view, 14> kLabels = {u"Action type",
                                                         u"Matches to delete",
                                                         u"What to list",
                                                         u"What to rename",
                                                         u"Search type",
                                                         u"Options",
                                                         u"Sort",
                                                         u"Search",
                                                         u"Replace",
                                                         u"Collect",
                                                         u"Extra processing",
                                                         u"File sectioning",
                                                         u"Target",
                                                         u"Backup"};

// DescribeSearchType indexes this table with the part's SearchType and no range check, so order
// and number of entries must match the enum's values.
constexpr std::array<std::u16string_view, 11> kSearchTypeNames = {u"Literal text",
                                                                  u"List of literal text",
                                                                  u"Delimited literal text",
                                                                  u"Regular expression",
                                                                  u"Free-spacing regular expression",
                                                                  u"List of regular expressions",
                                                                  u"List of free-spacing regular expressions",
                                                                  u"Delimited regular expressions",
                                                                  u"Binary data",
                                                                  u"List of binary data",
                                                                  u"Delimited binary data"};

// The "Long" limits are half the default ones: they serve when a search term and its replacement
// share a line, 45 + 45 characters instead of 90. The "Short" ones serve the terms of a list.
constexpr size_t kAbbreviateText = 90, kAbbreviateTextLong = 45, kAbbreviateTextShort = 15;
// Counted in bytes before the conversion to hex, so the text shown is longer than these numbers.
constexpr size_t kAbbreviateBytes = 40, kAbbreviateBytesLong = 20, kAbbreviateBytesShort = 8;
constexpr size_t kSummaryTerms = 6;
constexpr size_t kHexDumpLine = 16;
// Counted from a row's first digit. Sixteen bytes take 32 digits, 14 single spaces and one double
// space, 48 in all, which leaves three spaces before the characters. A change of kHexDumpLine
// needs a new value here.
constexpr size_t kHexCharColumn = 51;

// Appends an options line when Words (each followed by "; ") is not empty.
void AppendOptionsLine(std::u16string& Text, std::u16string Words) {
  // Must come before the cut below, where size() - 2 would wrap around for an empty text.
  if (Words.empty()) return;
  // Drops the last separator: "case sensitive; whole words; " becomes "case sensitive; whole
  // words".
  Words.resize(Words.size() - 2);
  Text += kDescriptionLineBreak;
  Text += LabelledLine(u"Options", Words);
}

void AppendLine(std::u16string& Text, std::u16string_view Label, std::u16string_view Value) {
  Text += kDescriptionLineBreak;
  Text += LabelledLine(Label, Value);
}

// The two extra columns stand for the ": " after the label, so with a width of 17 a continued
// value starts at column 19, right under its first line.
std::u16string ContinuationIndent() { return std::u16string(size_t(DescriptionLabelWidth()) + 2, u' '); }

std::u16string PartOptionWords(const TTarvexActionPart& Part) {
  std::u16string Words;
  if (Part.IsMultiTerm() && Part.Concurrent) Words += u"non-overlapping; ";
  if (Part.CaseSensitive) Words += u"case sensitive; ";
  if (Part.SupportsCaseAdaptive() && Part.CaseAdaptive) Words += u"adapt case; ";
  // Each kind of search type reports just its own flag: WholeWords left set on a regex part is not
  // shown, nor DotAll on a literal one.
  if (IsRegexSearchType(Part.SearchType)) {
    if (Part.DotAll) Words += u"dot matches newlines; ";
  } else if (Part.WholeWords) {
    Words += u"whole words; ";
  }
  return Words;
}

// Meant for list types. Disabled entries count too, so the number can be higher than that of the
// steps DescribeTerms lists.
size_t TermCount(const TTarvexActionPart& Part) {
  return Part.SearchType == stHexList ? Part.SearchBytesList.size() : Part.SearchTexts.size();
}

// No default label, here and in the name functions below: a compiler that checks enum switches can
// then point out a new value without a name. The return after the switch covers values outside the
// enum.
std::u16string_view ActionTypeName(TActionType Type) {
  switch (Type) {
    case atSimple:
    case atSearch: return u"Search";
    case atCollect: return u"Collect data";
    case atFind: return u"List files";
    case atFindName: return u"File name search";
    case atRename: return u"Rename files";
    case atReplace: return u"Search and replace";
    case atDelete: return u"Search and delete";
    case atMerge: return u"Merge files";
    case atSplit: return u"Split files";
  }
  return {};
}

std::u16string_view PathPartName(TPathPart Part) {
  switch (Part) {
    case ppName: return u"File name only";
    case ppRelative: return u"Relative path";
    case ppFull: return u"Full path";
  }
  return {};
}

std::u16string_view DeleteTypeName(TDeleteType Type) {
  switch (Type) {
    case dtAll: return u"All matches";
    case dtDuplicate: return u"Duplicate matches";
    case dtDuplicateTerm: return u"Duplicates, separately per search term";
    case dtSecond: return u"Second and following matches";
    case dtSecondTerm: return u"Second and following, separately per search term";
  }
  return {};
}

std::u16string_view FilterTypeName(TFilterType Type) {
  switch (Type) {
    case ftOff: return u"no filter";
    case ftNone: return u"must not match any terms";
    case ftAny: return u"must match at least one term";
    case ftAll: return u"must match all terms";
  }
  return {};
}

std::u16string_view SectionTypeName(TSectionType Type) {
  switch (Type) {
    case sctWholeFile: return u"do not section files";
    case sctLine: return u"line by line";
    case sctLineBreaks: return u"line by line, including line breaks";
    case sctSplit: return u"split along delimiters";
    case sctSection: return u"search for sections";
    case sctSectionCollect: return u"search and collect sections";
  }
  return {};
}

std::u16string_view SortName(TResultsSortMatchesOption Sort) {
  switch (Sort) {
    case rsmNone: return {};
    case rsmAlphaInc: return u"alphabetically, A..Z";
    case rsmAlphaDec: return u"alphabetically, Z..A";
    case rsmTotalInc: return u"by increasing totals";
    case rsmTotalDec: return u"by decreasing totals";
  }
  return {};
}

std::u16string_view ContextTypeName(TContextType Type) {
  switch (Type) {
    case ctNone: return u"No context";
    case ctSection: return u"Use sections as context";
    case ctLine: return u"Use lines as context";
    case ctRecord: return u"Fixed-length records";
    case ctSplit: return u"Split along delimiters";
    case ctSearch: return u"Search for context";
    case ctCollect: return u"Search and collect context";
  }
  return {};
}

// AppendTarget uses these words except for atRename, for which it has two wordings of its own.
std::u16string_view TargetTypeName(TTargetType Type) {
  switch (Type) {
    case ttSame: return u"modify original files";
    case ttCopyModified: return u"copy only modified files";
    case ttCopyAll: return u"copy all searched files";
    case ttNone: return u"do not save results to file";
    case ttSingle: return u"save results into a single file";
    case ttMove: return u"move matching files";
    case ttDelete: return u"delete matching files";
    case ttReplacement: return u"based on search matches";
    case ttPlaceholders: return u"using path placeholders";
  }
  return {};
}

std::u16string_view TargetDestName(TTargetDest Dest) {
  switch (Dest) {
    case tdSingleFolder: return u"into single folder";
    case tdFolderTree: return u"into folder tree";
    case tdArchive: return u"into .zip archive";
    case tdNumberedArchive: return u"into numbered .zip archive";
    case tdPlaceholders: return u"using path placeholders";
  }
  return {};
}

std::u16string_view LineBreakName(TLineBreakStyle Style) {
  switch (Style) {
    case lbsSame: return u"original line break style";
    case lbsCRLF: return u"Windows (CR LF)";
    case lbsLF: return u"UNIX (LF)";
    case lbsCR: return u"Macintosh (CR)";
  }
  return {};
}

std::u16string_view BackupTypeName(TBackupType Type) {
  switch (Type) {
    case btNone: return u"no backups";
    case btSingleBak: return u"with .bak extension";
    case btSingleTilde: return u"with .~* extension";
    case btMultiBak: return u"with numbered .bakN extension";
    case btMultiName: return u"with numbered name \"Backup N of ...\"";
    case btSame: return u"same file name as original";
    case btPlaceholders: return u"using path placeholders";
    case btHistory: return u"into hidden history folder";
  }
  return {};
}

std::u16string_view BackupDestName(TBackupDest Dest) {
  switch (Dest) {
    case bdSameFolder: return u"into the same folder as original";
    // Has no words because AppendBackups skips them for a subfolder and shows just the quoted
    // location.
    case bdSubfolder: return {};
    case bdSingleFolder: return u"into single folder";
    case bdFolderTree: return u"into folder tree";
    case bdArchive: return u"into .zip archive";
    case bdNumberedArchive: return u"into numbered .zip archive";
  }
  return {};
}

std::u16string Quoted(std::u16string_view Text) { return u"\"" + std::u16string(Text) + u"\""; }

// The action's search text for titles: the text, or the hex of the bytes for binary single and delimited types.
std::u16string TitleText(const TTarvexAction& Action) {
  // List types need no case here, since FileTitle and GetTitle put a count of terms into their
  // titles instead of this text.
  if (Action.SearchType == stHex || Action.SearchType == stHexDelimited) return BytesToHex(Action.SearchBytes);
  return Action.SearchText;
}

std::u16string TitleReplacement(const TTarvexAction& Action) {
  if (Action.SearchType == stHex) return BytesToHex(Action.ReplaceBytes);
  return Action.ReplaceText;
}

// The titles of find files, find by name and merge: list, text and bare forms by target type.
std::u16string FileTitle(const TTarvexAction& Action, std::u16string_view ListForm, std::u16string_view TextForm,
                         std::u16string_view Bare) {
  // Three outcomes, as for copying: "Copy files containing 3 search terms" for a list, "Copy files
  // containing "foo"" for a single text, and plain "Copy files" when there is nothing to search
  // for. An empty list still takes the first form, with 0.
  if (IsListSearchType(Action.SearchType)) return FormatCount(ListForm, int64_t(TermCount(Action)));
  const std::u16string Text = TitleText(Action);
  if (!Text.empty()) return std::u16string(TextForm) + Quoted(Text);
  return std::u16string(Bare);
}

}  // namespace

std::u16string NumberText(int64_t Number) {
  const std::string s = std::to_string(Number);
  // Digits and a minus sign are all that to_string yields for an integer, so widening each char
  // gives the right UTF-16 text.
  return std::u16string(s.begin(), s.end());
}

std::u16string FormatCount(std::u16string_view Text, int64_t Number) {
  std::u16string Result(Text);
  // A plain text replacement of the first "%d", not printf formatting: other percent signs stay as
  // they are, and a text without "%d" comes back unchanged.
  const size_t At = Result.find(u"%d");
  if (At != std::u16string::npos) Result.replace(At, 2, NumberText(Number));
  return Result;
}

int32_t DescriptionLabelWidth() {
  // Worked out once, at the first call; the language makes the initialisation of a local static
  // safe when several threads arrive together.
  static const int32_t Width = [] {
    size_t W = 0;
    for (std::u16string_view L : kLabels) W = std::max(W, L.size());
    return int32_t(W);
  }();
  return Width;
}

std::u16string LabelledLine(std::u16string_view Label, std::u16string_view Value) {
  const size_t W = size_t(DescriptionLabelWidth());
  // Pads on the left so that the colons line up: "Sort" gets 17 - 4 = 13 spaces. The comparison
  // guards the unsigned subtraction, and a label wider than W simply gets no padding.
  std::u16string Line(Label.size() < W ? W - Label.size() : 0, u' ');
  Line += Label;
  Line += u": ";
  Line += Value;
  return Line;
}

// Writes rows of 16 bytes, the hex digits first and the same bytes as characters in a column to
// their right. Rows after the first start with a line break and the indent, so the result can
// directly follow a label. Empty input gives an empty text.
std::u16string HexDump(std::string_view Bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string Text;
  std::u16string Chars;
  size_t LineStart = 0;  // position of the current line's first digit in Text
  for (size_t I = 0; I < Bytes.size(); ++I) {
    const size_t Column = I % kHexDumpLine;
    if (Column == 0) {
      if (I > 0) {
        Text += kDescriptionLineBreak;
        Text += ContinuationIndent();
      }
      // Taken after the indent, so that the character column is measured from the first digit and
      // falls at the same place in each row.
      LineStart = Text.size();
      Chars.clear();
    } else {
      // A wider gap after the eighth byte splits the row into two halves.
      Text += Column == kHexDumpLine / 2 ? u"  " : u" ";
    }
    const unsigned char B = static_cast<unsigned char>(Bytes[I]);
    Text += kDigits[B >> 4];
    Text += kDigits[B & 15];
    // Control bytes such as tabs and line breaks become a middle dot, as they would otherwise tear
    // the row apart.
    Chars += B < 32 ? u'\u00B7' : DecodeDefaultByte(B);
    // Closes a full row and also a last, shorter one.
    if (Column == kHexDumpLine - 1 || I + 1 == Bytes.size()) {
      // A full row is 48 characters long and gets 3 spaces; a last row of three bytes is 8 long
      // and gets 43. The subtraction cannot wrap, because 48 is below kHexCharColumn.
      Text.append(LineStart + kHexCharColumn - Text.size(), u' ');
      Text += Chars;
    }
  }
  return Text;
}

std::u16string AbbreviateText(std::u16string_view Text, bool Long, bool Short) {
  // Short wins when both flags are set. The dots come on top of the limit: 90 characters stay
  // whole, while 91 become 90 plus "...", 93 in all.
  const size_t Limit = Short ? kAbbreviateTextShort : Long ? kAbbreviateTextLong : kAbbreviateText;
  if (Text.size() <= Limit) return std::u16string(Text);
  return std::u16string(Text.substr(0, Limit)) + u"...";
}

std::u16string AbbreviateBytes(std::string_view Bytes, bool Long, bool Short) {
  const size_t Limit = Short ? kAbbreviateBytesShort : Long ? kAbbreviateBytesLong : kAbbreviateBytes;
  if (Bytes.size() <= Limit) return BytesToHex(Bytes);
  // Cutting the bytes instead of the hex text keeps the digits of each byte together and converts
  // no more than is shown.
  return BytesToHex(Bytes.substr(0, Limit)) + u"...";
}

// The words come back with a trailing "; ", which AppendOptionsLine expects and cuts off; another
// caller has to deal with it.
std::u16string GetOptionsSummary(const TTarvexActionPart& Part) {
  std::u16string Words = PartOptionWords(Part);
  // Sectioning, context, filter and extra processing come through here as plain parts. The cast
  // succeeds for the action itself and adds the options that just an action has.
  if (const auto* Action = dynamic_cast<const TTarvexAction*>(&Part)) {
    if (Action->FindAllApplies()) Words += u"list only files matching all search terms; ";
    if (Action->GroupsIdenticalMatches()) {
      Words += u"group identical matches; ";
      if (Action->GroupFiles) Words += u"group results for all files; ";
    }
  }
  return Words;
}

std::u16string DescribeSearchType(const TTarvexActionPart& Part) {
  std::u16string Text = LabelledLine(u"Search type", kSearchTypeNames[Part.SearchType]);
  AppendOptionsLine(Text, GetOptionsSummary(Part));
  return Text;
}

// Each line appended starts with a line break, so the result goes straight behind an existing
// line. Label names the replacement lines and is used only when the part has a replacement.
std::u16string DescribeTerms(const TTarvexActionPart& Part, std::u16string_view Label) {
  std::u16string Text;
  const bool Replace = Part.HasReplacement();
  const bool Common = Part.UsesCommonReplacement();
  switch (Part.SearchType) {
    case stLiteralList:
    case stRegexList:
    case stRegexFreeList: {
      int64_t N = 0;
      for (size_t I = 0; I < Part.SearchTexts.size(); ++I) {
        // Terms beyond the end of TextEnabled count as enabled, so a short or empty flag list
        // hides nothing.
        if (I < Part.TextEnabled.size() && !Part.TextEnabled[I]) continue;
        // N rises for enabled terms alone, so the steps are numbered without gaps: with the second
        // of three terms disabled, the third is shown as "Step 2".
        AppendLine(Text, u"Step " + NumberText(++N), Part.SearchTexts[I]);
        // A term without an entry in ReplaceTexts still gets its replacement line, with an empty
        // value, so that each step keeps its pair.
        if (Replace && !Common)
          AppendLine(Text, Label, I < Part.ReplaceTexts.size() ? std::u16string_view(Part.ReplaceTexts[I]) : u"");
      }
      // A replacement shared by all terms is written once, after the last step.
      if (Replace && Common) AppendLine(Text, Label, Part.ReplaceText);
      break;
    }
    case stHexList: {
      int64_t N = 0;
      for (size_t I = 0; I < Part.SearchBytesList.size(); ++I) {
        // The same rules as for the text lists: missing flags mean enabled, and the step numbers
        // close up over disabled entries.
        if (I < Part.BytesEnabled.size() && !Part.BytesEnabled[I]) continue;
        AppendLine(Text, u"Step " + NumberText(++N), HexDump(Part.SearchBytesList[I]));
        if (Replace && !Common)
          AppendLine(Text, Label,
                     HexDump(I < Part.ReplaceBytesList.size() ? std::string_view(Part.ReplaceBytesList[I]) : ""));
      }
      if (Replace && Common) AppendLine(Text, Label, HexDump(Part.ReplaceBytes));
      break;
    }
    case stHex:
    // A delimited type keeps its terms together in one value, so it gets one "Search" line like a
    // single term. The text types do the same under default.
    case stHexDelimited:
      AppendLine(Text, u"Search", HexDump(Part.SearchBytes));
      if (Replace) AppendLine(Text, Label, HexDump(Part.ReplaceBytes));
      break;
    default:
      AppendLine(Text, u"Search", Part.SearchText);
      if (Replace) AppendLine(Text, Label, Part.ReplaceText);
      break;
  }
  return Text;
}

// A one-line form for places with little room. Unlike DescribeTerms it neither leaves out disabled
// list entries nor shows the replacements of a list.
std::u16string TermsSummary(const TTarvexActionPart& Part, bool WithReplacement) {
  switch (Part.SearchType) {
    case stLiteralList:
    case stRegexList:
    case stRegexFreeList:
    case stHexList: {
      const bool Hex = Part.SearchType == stHexList;
      const size_t Count = TermCount(Part);
      const auto& Labels = Hex ? Part.BytesLabels : Part.TextLabels;
      std::u16string Text;
      // Shows at most six terms. Bounding by Count as well keeps the index inside the term list
      // when it is shorter.
      for (size_t I = 0; I < std::min(Count, kSummaryTerms); ++I) {
        std::u16string Term;
        // A label, where there is one, stands in for its term; an empty or missing label falls
        // back to the term itself.
        if (I < Labels.size() && !Labels[I].empty())
          Term = Labels[I];
        else if (Hex)
          Term = AbbreviateBytes(Part.SearchBytesList[I], false, true);
        else
          Term = Part.SearchTexts[I];
        if (I > 0) Text += u", ";
        Text += AbbreviateText(Term, false, true);
      }
      // The number is the total, not the remainder: eight terms give the first six and then ", ...
      // (8 steps)".
      if (Count > kSummaryTerms) Text += u", ... (" + FormatCount(u"%d steps", int64_t(Count)) + u")";
      return Text;
    }
    case stLiteralDelimited:
    // Delimited types show just the search text, even when WithReplacement is set.
    case stRegexDelimited: return AbbreviateText(Part.SearchText);
    case stHex: {
      // WithReplacement doubles as the Long flag: with a replacement each side is cut to 20 bytes,
      // without one the search term may take 40.
      std::u16string Text = AbbreviateBytes(Part.SearchBytes, WithReplacement);
      if (WithReplacement) Text += u" -> " + AbbreviateBytes(Part.ReplaceBytes, true);
      return Text;
    }
    case stHexDelimited: return AbbreviateBytes(Part.SearchBytes);
    default: {
      // As for bytes, the room is shared: 45 characters a side with a replacement, 90 without.
      std::u16string Text = AbbreviateText(Part.SearchText, WithReplacement);
      if (WithReplacement) Text += u" -> " + AbbreviateText(Part.ReplaceText, true);
      return Text;
    }
  }
}

namespace {

// File sectioning: its type, its terms and its options.
void AppendSectioning(std::u16string& Text, const TTarvexAction& Action) {
  const TTarvexActionPartSection& S = Action.Sectioning;
  AppendLine(Text, u"File sectioning", SectionTypeName(S.SectionType));
  if (S.UsesTerms()) {
    // DescribeSearchType starts without a line break, while each line of DescribeTerms brings its
    // own, so just the first call needs one put in front. The other sections follow the same
    // pattern.
    Text += std::u16string(kDescriptionLineBreak) + DescribeSearchType(S);
    Text += DescribeTerms(S, u"Collect");
  }
  // Flags left set from an earlier choice are not reported while whole files are searched, since
  // they belong to sections.
  if (S.SectionType != sctWholeFile) {
    std::u16string Words;
    if (S.InvertResults) Words += u"invert results; ";
    if (S.WholeSections) Words += u"match whole sections only; ";
    if (S.ReplaceSections) Words += u"collect/replace whole sections; ";
    if (S.FindAll) Words += u"list only sections matching all search terms; ";
    AppendOptionsLine(Text, std::move(Words));
  }
}

// The main part: its search type, the sort of identical matches and its terms.
void AppendMainPart(std::u16string& Text, const TTarvexAction& Action) {
  const TActionType Type = Action.ActionType;
  Text += std::u16string(kDescriptionLineBreak) + DescribeSearchType(Action);
  if (Action.GroupsIdenticalMatches() && Type != atSimple) {
    std::u16string Value(SortName(Action.CollectSort));
    // A minimum of 1 or less rules nothing out and is not mentioned; 3 adds "3 or more matches"
    // after the sort order.
    if (Action.CollectMinimum > 1) Value += u"; " + FormatCount(u"%d or more matches", Action.CollectMinimum);
    AppendLine(Text, u"Sort", Value);
  }
  // Stays empty for types not named below; DescribeTerms reads it only when the action has a
  // replacement.
  std::u16string_view Label;
  if (Type == atCollect)
    Label = u"Collect";
  else if (Type == atRename || Type == atReplace)
    Label = u"Replace";
  else if (Type == atSplit)
    Label = u"Target file";
  Text += DescribeTerms(Action, Label);
}

// Context: its type, its terms and its options.
void AppendContext(std::u16string& Text, const TTarvexAction& Action) {
  const TTarvexActionPartContext& C = Action.Context;
  AppendLine(Text, u"Context", ContextTypeName(C.ContextType));
  if (C.UsesTerms()) {
    Text += std::u16string(kDescriptionLineBreak) + DescribeSearchType(C);
    Text += DescribeTerms(C, u"Collect");
  }
  if (C.ContextType != ctNone) {
    // Decides the wording of the counts: two units of context read "2 lines before" when the
    // context is in lines, else "2 before".
    const bool InLines = Action.ContextInLines();
    std::u16string Words;
    // RecordSize is mentioned for fixed-length records alone, as the other context types are not
    // described by a size.
    if (C.ContextType == ctRecord) Words += FormatCount(u"record size %d", C.RecordSize) + u"; ";
    if (C.Numbering) Words += InLines ? u"show line numbers; " : u"count all context; ";
    if (C.Extra == ceLines) Words += u"expand to whole lines; ";
    if (C.ExtraBefore > 0) Words += FormatCount(InLines ? u"%d lines before" : u"%d before", C.ExtraBefore) + u"; ";
    if (C.ExtraAfter > 0) Words += FormatCount(InLines ? u"%d lines after" : u"%d after", C.ExtraAfter) + u"; ";
    AppendOptionsLine(Text, std::move(Words));
  }
}

// Target: where the results or the modified files go.
void AppendTarget(std::u16string& Text, const TTarvexAction& Action) {
  const TActionType Type = Action.ActionType;
  std::u16string Value;
  if (Type == atRename) {
    // For a rename, ttCopyModified means that the files are copied under their new names; any
    // other target type reads as renaming or moving.
    Value = Action.TargetType == ttCopyModified ? u"copy files" : u"rename or move files";
  } else {
    Value = TargetTypeName(Action.TargetType);
    if (Action.HasTargetDest()) Value += u" " + std::u16string(TargetDestName(Action.TargetDest));
    if (Action.TargetLocationType() != tltNone) {
      Value += u" " + Quoted(Action.TargetLocation) + u" ";
      // Encoding and line break style are given for these three types alone, on a continuation
      // line aligned with the value above.
      if (Type == atSimple || Type == atSearch || Type == atCollect) {
        Value += kDescriptionLineBreak;
        Value += ContinuationIndent();
        // The test has to come before the lookup, as any other value is used directly as an index
        // into DataFormatLabels.
        Value += Action.TargetEncoding == kOriginalTargetEncoding ? u"original encoding"sv
                                                                  : DataFormatLabels[Action.TargetEncoding];
        Value += u" ";
        Value += LineBreakName(Action.TargetLineBreakStyle);
      }
    }
  }
  AppendLine(Text, u"Target", Value);
}

// Backups of the modified files.
void AppendBackups(std::u16string& Text, const TTarvexAction& Action) {
  std::u16string Value(BackupTypeName(Action.BackupType));
  // Compares by enum order: a type added to TBackupType gets destination words only if its value
  // lies between these two. Type and destination together read like "with .bak extension into
  // single folder".
  if (Action.BackupType >= btSingleBak && Action.BackupType <= btSame && Action.BackupDest != bdSubfolder)
    Value += u" " + std::u16string(BackupDestName(Action.BackupDest));
  // Adds the location wherever one is needed, as in "with .bak extension "old"" for a subfolder.
  // No backups, history folder and same-folder destination show none.
  if (Action.BackupType != btNone && Action.BackupType != btHistory && Action.BackupDest != bdSameFolder)
    Value += u" " + Quoted(Action.BackupLocation);
  AppendLine(Text, u"Backup", Value);
}

}  // namespace

// The steps below fix the order of the lines. Text must hold its first line before the others are
// appended, since each of those starts with a line break; the result therefore ends without one.
std::u16string GetDescription(const TTarvexAction& Action) {
  const TActionType Type = Action.ActionType;
  // 1. The action type, with the path part or what to delete.
  std::u16string Text = LabelledLine(u"Action type", ActionTypeName(Type));
  if (Type == atFind) AppendLine(Text, u"What to list", PathPartName(Action.PathPart));
  if (Type == atFindName) AppendLine(Text, u"What to search through", PathPartName(Action.PathPart));
  if (Type == atRename) AppendLine(Text, u"What to rename", PathPartName(Action.PathPart));
  if (Type == atDelete) AppendLine(Text, u"Matches to delete", DeleteTypeName(Action.DeleteType));
  // 2. Options of the action as a whole.
  {
    std::u16string Words;
    // InvertResults is stored with the sectioning, and AppendSectioning reports it for an atFind
    // action that sections its files. The IsSectioning test keeps it from being listed twice.
    if ((Type == atFind || Type == atFindName) && !Action.IsSectioning() && Action.Sectioning.InvertResults)
      Words += u"invert results; ";
    if (Action.FindAll) Words += u"list only files matching all search terms; ";
    AppendOptionsLine(Text, std::move(Words));
  }
  // 3. The file filter.
  if (Type != atSimple) {
    AppendLine(Text, u"File filter", FilterTypeName(Action.FileFilter.FilterType));
    if (Action.FileFilter.FilterType != ftOff) {
      Text += std::u16string(kDescriptionLineBreak) + DescribeSearchType(Action.FileFilter);
      Text += DescribeTerms(Action.FileFilter, u"");
    }
  }
  // 4. File sectioning.
  if (Type != atFindName && Type != atRename) AppendSectioning(Text, Action);
  // 5. The main part.
  if (Action.HasSearchText()) AppendMainPart(Text, Action);
  // 6. Extra processing.
  if (Action.ExtraProcessingApplies()) {
    // A heading without a value; the search type and terms follow on lines of their own.
    AppendLine(Text, u"Extra processing", u"");
    Text += std::u16string(kDescriptionLineBreak) + DescribeSearchType(Action.ExtraProcessing);
    Text += DescribeTerms(Action.ExtraProcessing, u"Replace");
  }
  // 7. Context.
  if (Action.ContextApplies()) AppendContext(Text, Action);
  // 8. Target.
  if (Action.HasTargetOptions()) AppendTarget(Text, Action);
  // 9. Backups.
  if (Action.ModifiesFiles()) AppendBackups(Text, Action);
  return Text;
}

// Tries the forms from special to general: file searches by target type, merging, delimited terms,
// lists, and at last a single search term with its replacement. Each branch returns, so the order
// decides which form an action gets.
std::u16string GetTitle(const TTarvexAction& Action) {
  const TActionType Type = Action.ActionType;
  if (Type == atFind || Type == atFindName) {
    const bool Find = Type == atFind;
    switch (Action.TargetType) {
      case ttCopyModified:
        return Find
                   ? FileTitle(Action, u"Copy files containing %d search terms", u"Copy files containing ",
                               u"Copy files")
                   : FileTitle(Action, u"Copy files searching names for %d terms", u"Copy files named ", u"Copy files");
      case ttSingle:
        return Find ? FileTitle(Action, u"List files containing %d search terms", u"List files containing ",
                                u"List files")
                    : FileTitle(Action, u"File name search for %d search terms", u"File name search for ",
                                u"File name search");
      case ttMove:
        return Find
                   ? FileTitle(Action, u"Move files containing %d search terms", u"Move files containing ",
                               u"Move files")
                   : FileTitle(Action, u"Move files searching names for %d terms", u"Move files named ", u"Move files");
      // A file search with any other target type has an empty title, which callers must be ready
      // for.
      default: return {};
    }
  }
  if (Type == atMerge)
    return FileTitle(Action, u"Merge files containing %d search terms", u"Merge files containing ", u"Merge files");
  const std::u16string Search = TitleText(Action);
  // Delimited terms usually show the search text alone. With one common replacement they go on to
  // the last switch, where that replacement can be named too.
  if (IsDelimitedSearchType(Action.SearchType) && !Action.UsesCommonReplacement()) {
    const std::u16string Q = Quoted(Search);
    switch (Type) {
      case atCollect: return u"Search and collect " + Q;
      case atRename: return u"Rename files replacing " + Q;
      case atReplace: return u"Search and replace " + Q;
      case atDelete: return u"Search and delete " + Q;
      case atSplit: return u"Split files along " + Q;
      default: return u"Search for " + Q;
    }
  }
  if (IsListSearchType(Action.SearchType)) {
    // A list is named by its size, as in "Search and replace 3 search terms", whatever its terms
    // are.
    const int64_t Count = int64_t(TermCount(Action));
    switch (Type) {
      case atCollect: return FormatCount(u"Search and collect %d search terms", Count);
      case atRename: return FormatCount(u"Rename files replacing %d search terms", Count);
      case atReplace: return FormatCount(u"Search and replace %d search terms", Count);
      case atDelete: return FormatCount(u"Search and delete %d search terms", Count);
      case atSplit: return FormatCount(u"Split files using %d search terms", Count);
      default: return FormatCount(u"Search for %d search terms", Count);
    }
  }
  // R is built for every type that gets here but used just by collect, rename, replace and split;
  // for these an empty replacement shows as a pair of quotes.
  const std::u16string Q = Quoted(Search), R = Quoted(TitleReplacement(Action));
  switch (Type) {
    case atCollect: return u"Search for " + Q + u" and collect " + R;
    case atRename: return u"Rename files replacing " + Q + u" with " + R;
    case atReplace: return u"Search and replace " + Q + u" with " + R;
    case atDelete: return u"Search and delete " + Q;
    case atSplit: return u"Search for " + Q + u" and split into " + R;
    default: return u"Search for " + Q;
  }
}
