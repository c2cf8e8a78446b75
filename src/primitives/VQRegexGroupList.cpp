// The capturing-group list: the handlers that count groups and keep the class depth, and the list forms.
#include "primitives/VQRegexGroupList.h"

#include "textbuffer/VQEditDataUnicodeString.h"

// Counts capturing groups and collects group names while the inherited parser walks a regex or a
// delimited list of regexes. The string forms wrap their text in a local data object and pass it
// to the range forms, which set the shared members and call ReadRegex. The parse then calls the
// handlers, whose return codes accept or reject a construct and which update Count, Names and
// ClassDepth. The caller's count is written only as the call ends.
TRegexParserGroupList::TRegexParserGroupList() : TRegexParserBase(false, false) {}

namespace {

// Stores the count and drops the names reference when a call ends, also by an exception.
struct TCallEnd {
  TRegexParserGroupList& Lister;
  int32_t& Count;
  ~TCallEnd() {
    Count = Lister.Count;
    Lister.Names = nullptr;
  }
};

}  // namespace

void TRegexParserGroupList::ReadRegex(TVQEditorData* Data, int64_t Start, int64_t Stop) {
  ParseRange(Data, Start, Stop);
  // The parameter hides the member, hence this->; clearing it leaves no pointer to a string form's
  // local data object.
  this->Data = nullptr;
}

void TRegexParserGroupList::ListGroups(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                                       int64_t Stop, int64_t Start, TVQEditorData* Data) {
  this->Count = 0;
  this->Names = Names;
  this->FreeSpacing = FreeSpacing;
  // Declared after the members are set; its destructor copies the total to the caller's Count,
  // which hides the member here.
  TCallEnd end{*this, Count};
  ReadRegex(Data, Start, Stop);
}

void TRegexParserGroupList::ListGroupsInString(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                                               std::u16string_view Text) {
  TVQEditorDataUnicodeString data{std::u16string(Text)};
  ListGroups(Count, Names, FreeSpacing, data.Size, 0, &data);
}

void TRegexParserGroupList::ListGroupsInList(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                                             std::u16string_view TermEndDelimiter, std::u16string_view ItemDelimiter,
                                             int64_t Stop, int64_t Start, TVQEditorData* Data) {
  this->Count = 0;
  this->Names = Names;
  this->FreeSpacing = FreeSpacing;
  TCallEnd end{*this, Count};
  int64_t pos = Start;
  while (pos < Stop) {
    int64_t itemEnd = Stop, next = Stop;
    // With ";" between items and "=" ending the regex, "a(b)=x;(c)" gives itemEnd 6, next 7 and
    // termEnd 4, so 0..4 is read, then 7..10, and Count is 2.
    if (!Data->FindTextRange(ItemDelimiter, pos, Stop, itemEnd, next)) itemEnd = next = Stop;
    int64_t termEnd = itemEnd, afterTerm = 0;
    // The search stops at itemEnd, so a terminator in a later item cannot end this one.
    if (!TermEndDelimiter.empty() && !Data->FindTextRange(TermEndDelimiter, pos, itemEnd, termEnd, afterTerm))
      termEnd = itemEnd;
    // ReadRegex leaves Count alone, so the items add up.
    ReadRegex(Data, pos, termEnd);
    pos = next;
  }
}

void TRegexParserGroupList::ListGroupsInListString(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                                                   std::u16string_view TermEndDelimiter,
                                                   std::u16string_view ItemDelimiter, std::u16string_view Text) {
  TVQEditorDataUnicodeString data{std::u16string(Text)};
  ListGroupsInList(Count, Names, FreeSpacing, TermEndDelimiter, ItemDelimiter, data.Size, 0, &data);
}

// ---- Handlers

THookCode TRegexParserGroupList::HandleGroupOpen(const TBackTrackInfo&) {
  ++Count;
  return kRegexContinue;
}

THookCode TRegexParserGroupList::HandleNumberedNamedGroup(const TBackTrackInfo& state) {
  return HandleNamedGroup(state);
}

THookCode TRegexParserGroupList::HandleNamedGroup(const TBackTrackInfo&) {
  ++Count;
  if (Names) Names->push_back(GroupText(NameGroup));
  return kRegexContinue;
}

THookCode TRegexParserGroupList::HandleClassOpen(const TBackTrackInfo&) {
  ++ClassDepth;
  return kRegexContinue;
}

THookCode TRegexParserGroupList::HandleClassSubtract(const TBackTrackInfo&) {
  // A subtracted class needs its own close: "[a-[b]]" takes the depth through 1, 2, 1, 0.
  ++ClassDepth;
  return kRegexContinue;
}

THookCode TRegexParserGroupList::HandleClassClose(const TBackTrackInfo&) {
  // A stray close must not make the depth negative.
  if (ClassDepth > 0) --ClassDepth;
  return kRegexContinue;
}

// A "#" comment to the end of the line counts only in free-spacing mode; otherwise "#" is a literal.
THookCode TRegexParserGroupList::HandleLineComment(const TBackTrackInfo&) {
  return FreeSpacing ? kRegexContinue : kRegexReject;
}

// Whitespace between "(" and "?", or between a quantifier and its "?" or "+", joins the two only in
// free-spacing mode; otherwise "( ?:" is a plain group.
THookCode TRegexParserGroupList::HandleGroupWhitespace(const TBackTrackInfo& state) {
  return FreeSpacing || state.Count == 0 ? kRegexContinue : kRegexReject;
}

THookCode TRegexParserGroupList::HandleSuffixWhitespace(const TBackTrackInfo& state) {
  return FreeSpacing || state.Count == 0 ? kRegexContinue : kRegexReject;
}

// Rejected even in free-spacing mode, unlike HandleLineComment.
THookCode TRegexParserGroupList::HandleClassLineComment(const TBackTrackInfo&) { return kRegexReject; }

TRegexParserGroupList& RegexParserGroupList() {
  static TRegexParserGroupList lister;
  return lister;
}
