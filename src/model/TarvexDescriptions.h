// How actions and their parts describe themselves to the user: the multi-line description (top of results,
// library panel, undo records), the one-line title (sequence steps, undo records, library entries) and the
// short summaries (option words, a one-line list of the terms). The texts and their layout are fixed here;
// the sequence's own title and description live with the sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TarvexAction.h"
#include "text/VQStringTools.h"  // BytesToHex

// Lines of a description are joined with this; a description neither starts nor ends with it.
inline constexpr std::u16string_view kDescriptionLineBreak = u"\r\n";

// The width of the label column: the length of the longest fixed label (17 with the English texts).
int32_t DescriptionLabelWidth();
// The label right-aligned in the label column (not padded when longer), ": " and the value.
std::u16string LabelledLine(std::u16string_view Label, std::u16string_view Value);

// 16 bytes per line with a character column; continuation lines start under the value of a labelled line.
std::u16string HexDump(std::string_view Bytes);
// At most 90 characters (45 with Long, 15 with Short), with "..." appended when cut.
std::u16string AbbreviateText(std::u16string_view Text, bool Long = false, bool Short = false);
// BytesToHex of at most 40 bytes (20 with Long, 8 with Short), with "..." appended when cut.
std::u16string AbbreviateBytes(std::string_view Bytes, bool Long = false, bool Short = false);

// The part's option words, each followed by "; ". For the action itself (its main part) the action's words
// follow the part's.
std::u16string GetOptionsSummary(const TTarvexActionPart& Part);
// The "Search type" line and, when there are option words, the "Options" line.
std::u16string DescribeSearchType(const TTarvexActionPart& Part);
// The term lines of the part, each preceded by CR LF; Label names the replacement lines.
std::u16string DescribeTerms(const TTarvexActionPart& Part, std::u16string_view Label);
// One line naming the part's terms.
std::u16string TermsSummary(const TTarvexActionPart& Part, bool WithReplacement);

// The multi-line description and the one-line title of an action.
std::u16string GetDescription(const TTarvexAction& Action);
std::u16string GetTitle(const TTarvexAction& Action);

// Number in decimal.
std::u16string NumberText(int64_t Number);
// Text with "%d" replaced by Number (the first occurrence).
std::u16string FormatCount(std::u16string_view Text, int64_t Number);
