// The list parsers: the layout of items, labels, terms and replacements, the node reuse across edits, and the
// reference check of replacements against their term's groups.
#include "editorfeatures/SyntaxListParsers.h"

#include <algorithm>

#include "editorfeatures/SyntaxRegexColors.h"
#include "primitives/VQRegexGroupList.h"
#include "textbuffer/VQEditData.h"

namespace {

// Splits a box's text into items and their parts, and writes colour runs for them in ascending
// text order. In the regex list, Parse cuts out each part and TakeNode supplies its list node,
// kept from the last parse or newly tokenized; the node's tokens then give the runs. While a part
// is tokenized, the tokenizer calls back into CheckBackRef, which reads the term's bounds and the
// group cache, so Parse sets these before it takes an item's first part. Clicks and bracket
// searches read the node chain that stays behind. The literal list keeps no nodes and rebuilds its
// runs on every parse.
constexpr int kEditorSectionHeader = 27;
constexpr int kEditorComment = 10;
constexpr int kEditorErrorMessage = 31;
constexpr int32_t kLiteralColorError = 3;
constexpr int32_t kLiteralColorComment = 4;
// The literal list has only six colours, so its delimiter is index 5, while the regex list has it
// at 12. GetColorName translates between the two numberings.
constexpr int32_t kLiteralColorDelimiter = 5;

// Nine digits at most keep the value at 999999999 or below. On a failure Value may hold the digits
// read so far: "12a" returns false with 12 in it.
bool IsNumber(const std::u16string& s, int64_t& Value) {
  if (s.empty() || s.size() > 9) return false;
  Value = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    Value = Value * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

bool FindListDelimiter(const TVQEditorData& Text, std::u16string_view Delimiter, int64_t From, int64_t Limit,
                       int64_t& Start, int64_t& End) {
  if (From >= Limit) return false;
  // Only a non-empty delimiter is searched as text. An empty one means line breaks, so callers
  // with an optional label or replacement delimiter must test it for empty before they call.
  if (!Delimiter.empty()) return Text.FindTextRange(Delimiter, From, Limit, Start, End);
  PosVQEdit p;
  p.Offset = From;
  Text.InitPos(p);
  while (p.Offset < Limit) {
    const int64_t at = p.Offset;
    const char16_t c = Text.ReadNextChar(p);
    if (c != u'\n' && c != u'\r') continue;
    Start = at;
    End = p.Offset;
    // CR LF counts as one delimiter: in "a\r\nb" Start is 1 and End is 3. The look ahead uses a
    // copy of the position and stays below Limit, so a pair cut by Limit ends after its CR.
    if (c == u'\r' && p.Offset < Limit) {
      PosVQEdit q = p;
      if (Text.ReadNextChar(q) == u'\n') End = q.Offset;
    }
    return true;
  }
  return false;
}

// ---- TSyntaxDataRegexList

void TSyntaxDataRegexList::Clear(int32_t) {
  TSyntaxData::Clear(-1);
  FreeItems(nullptr);
}

// The successor is read before the delete because the node is gone afterwards. With After given,
// the head of the chain survives and Items stays valid; only freeing everything has to reset it.
void TSyntaxDataRegexList::FreeItems(TSyntaxRegexList* After) {
  for (TSyntaxRegexList* n = After ? After->NextItem : Items; n;) {
    TSyntaxRegexList* next = n->NextItem;
    delete n;  // unlinks itself
    n = next;
  }
  if (!After) Items = nullptr;
}

size_t TSyntaxDataRegexList::ItemCount() const {
  size_t n = 0;
  for (const TSyntaxRegexList* i = Items; i; i = i->NextItem) ++n;
  return n;
}

// ---- TSyntaxParserRegexList

TSyntaxParserRegexList::TSyntaxParserRegexList() { TSyntaxParserRegexList::ResetColors(); }

const TSyntaxColor* TSyntaxParserRegexList::GetColor(int32_t Index) const {
  return Index == kRxColorDelimiter ? &ColorDelimiter : TSyntaxParserRegex::GetColor(Index);
}

std::u16string TSyntaxParserRegexList::GetColorName(int32_t Index) const {
  return Index == kRxColorDelimiter ? RegexColorName(kRxColorDelimiter) : TSyntaxParserRegex::GetColorName(Index);
}

void TSyntaxParserRegexList::SetColors(const TSyntaxColors& Colors) {
  TSyntaxParserRegex::SetColors(Colors);
  AssignListDelimiterColor(ColorDelimiter, Colors);
}

// Answers for a replacement from its own term: first by group name, then by number. A number is
// decided here for good, so with two groups "2" is accepted and "3" refused, and "0" always
// passes. An unknown name, a number of more than nine digits, an empty term or a reference inside
// a regex goes to the owner's handler, and without a handler the answer is false.
void TSyntaxParserRegexList::CheckBackRef(const std::u16string& BackRef, bool ReplacementText, bool& IsBackRef) {
  IsBackRef = false;
  if (ReplacementText && PartStop > PartStart) {
    // A negative count means that this item's groups are not listed yet. The listing waits for the
    // first reference, so items whose replacements hold none never pay for it.
    if (GroupCountCache < 0) {
      GroupNames.clear();
      int32_t count = 0;
      try {
        RegexParserGroupList().ListGroups(count, &GroupNames, TermFreeSpacing, PartStop, PartStart, Text);
      } catch (...) {
        // A term whose groups cannot be listed is treated as having none. The stored 0 also keeps
        // the next reference of the item from trying again.
        count = 0;
        GroupNames.clear();
      }
      GroupCountCache = count;
    }
    if (std::find(GroupNames.begin(), GroupNames.end(), BackRef) != GroupNames.end()) {
      IsBackRef = true;
      return;
    }
    int64_t n = 0;
    if (IsNumber(BackRef, n)) {
      IsBackRef = n <= GroupCountCache;
      return;
    }
  }
  if (OnCheckBackRef) OnCheckBackRef(BackRef, ReplacementText, IsBackRef);
}

// Lives for one Parse call. Kept nodes still carry offsets from before the edit, while parts are
// cut from the current text, so the edit's place and length change are needed to compare them.
struct TSyntaxParserRegexList::TParseState {
  TSyntaxDataRegexList* Data = nullptr;
  TSyntaxRegexList* LastUsed = nullptr;  // the last node of this parse
  bool HasEdit = false;
  int64_t EditStart = 0;
  int64_t OldEditEnd = 0;  // where the edited text ended before the edit
  int64_t Delta = 0;
  TSyntaxRegex Modes;  // the box's modes for regex parts
  // The delimiter whose run is added before the next part: its start, and whether it marks an error.
  int64_t PendingStart = -1;
  bool PendingError = false;
};

TSyntaxRegexList* TSyntaxParserRegexList::TakeNode(TParseState& S, int64_t Start, int64_t Stop, bool IsRegex,
                                                   bool Reusable, bool& Reused) {
  // The only candidate is the node that follows the last one used. This works because Parse asks
  // for parts in text order, the order of the chain.
  TSyntaxRegexList* cand = S.LastUsed ? S.LastUsed->NextItem : S.Data->Items;
  Reused = false;
  // Modes matter only for regex nodes: the same text gives other tokens when, for instance, free
  // spacing is switched. For a replacement the caller decides through Reusable.
  if (cand && Reusable && cand->IsRegex == IsRegex &&
      (!IsRegex || (cand->DotAll == S.Modes.DotAll && cand->Caseless == S.Modes.Caseless &&
                    cand->MultiLine == S.Modes.MultiLine && cand->FreeSpacing == S.Modes.FreeSpacing))) {
    // Before the edit, offsets must be equal. A part that ends exactly at EditStart is still
    // untouched, since typed text that had joined it would have moved its Stop further.
    if ((!S.HasEdit || Stop <= S.EditStart) && cand->ItemStart == Start && cand->ItemStop == Stop) {
      Reused = true;
    } else if (S.HasEdit && cand->ItemStart >= S.OldEditEnd && cand->ItemStart + S.Delta == Start &&
               cand->ItemStop + S.Delta == Stop) {
      // Text after the edit, untouched: only its position changed.
      cand->MoveBy(static_cast<int32_t>(S.Delta));
      Reused = true;
    }
  }
  if (Reused) {
    S.LastUsed = cand;
    return cand;
  }
  // Kept nodes that start within this part (in current positions) can no longer be used.
  while (cand) {
    // Brings the old start into current positions: behind the edit it shifts by Delta, inside the
    // replaced text it falls back to EditStart, before the edit it stays.
    int64_t start = cand->ItemStart;
    if (S.HasEdit && start >= S.OldEditEnd)
      start += S.Delta;
    else if (S.HasEdit && start >= S.EditStart)
      start = S.EditStart;
    // A node that starts behind Stop may still serve a later part, so it and its successors are
    // kept. One that starts exactly at Stop cannot, because a delimiter stands before the next
    // part.
    if (start > Stop) break;
    TSyntaxRegexList* next = cand->NextItem;
    // The head must move on before the delete, or Items would point to a freed node.
    if (cand == S.Data->Items) S.Data->Items = next;
    delete cand;
    cand = next;
  }
  auto* node = new TSyntaxRegexList(S.LastUsed, cand);
  if (!S.LastUsed) S.Data->Items = node;
  S.LastUsed = node;
  node->ItemStart = static_cast<int32_t>(Start);
  node->ItemStop = static_cast<int32_t>(Stop);
  // The node remembers the modes it was tokenized with; the next parse compares them before it
  // reuses the node.
  node->DotAll = S.Modes.DotAll;
  node->Caseless = S.Modes.Caseless;
  node->MultiLine = S.Modes.MultiLine;
  node->FreeSpacing = S.Modes.FreeSpacing;
  auto check = [this](const std::u16string& Ref, bool Replacement, bool& Ok) { CheckBackRef(Ref, Replacement, Ok); };
  if (IsRegex) {
    TRegexParserSyntax& tokenizer = SharedRegexParserSyntax();
    // The tokenizer is shared, so this parser's checks are installed through a scope object around
    // this one call.
    TSyntaxRegexEventsScope scope(tokenizer, OnCheckPlaceholder, check);
    tokenizer.ParseRegex(Text, Start, node, Stop);
  } else {
    TRegexReplaceParserSyntax& tokenizer = SharedRegexReplaceParserSyntax();
    TSyntaxRegexEventsScope scope(tokenizer, OnCheckPlaceholder, check);
    tokenizer.ParseReplacement(Text, Start, node, Stop);
  }
  return node;
}

bool TSyntaxParserRegexList::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool, bool) {
  From = RangeFrom;
  To = RangeTo;
  TSyntaxDataRegexList* data = ListData();
  // Clear also frees the node chain, so the next parse that gets past this test tokenizes
  // everything anew.
  if (!data || Text->Size > MaxTextSize) {
    Data->Clear(-1);
    Data->AddRun(kRxColorPlain, RangeFrom);
    return true;
  }
  // Clear is not called on this path, as it would free the nodes that TakeNode is about to reuse.
  // The whole range is coloured again each time; reuse saves only the tokenizing.
  TParseState s;
  s.Data = data;
  s.HasEdit = data->HasPendingEdit();
  s.EditStart = data->EditStart;
  s.Delta = data->EditDelta;
  // Example: two characters at 10 are replaced by five. EditEnd is 15 and EditDelta 3, so the old
  // text ended at 12, and an old node at [20, 30) now matches the part [23, 33).
  s.OldEditEnd = data->EditEnd - data->EditDelta;
  AskOptions(s.Modes);
  TermFreeSpacing = s.Modes.FreeSpacing;
  Data->LastColor = -1;

  // Runs must be added in ascending order, so a waiting delimiter is written before whatever
  // follows it: a part, a label, the next delimiter or the end of the parse.
  const auto flush = [&] {
    if (s.PendingStart < 0) return;
    AddColor(s.PendingError ? kRxColorError : kRxColorDelimiter, s.PendingStart);
    s.PendingStart = -1;
  };
  const auto setPending = [&](int64_t Start, bool Error) {
    flush();
    s.PendingStart = Start;
    s.PendingError = Error;
  };
  const auto colourPart = [&](int64_t Start, int64_t Stop, bool IsRegex, bool Reusable) {
    bool reused = false;
    TSyntaxRegexList* node = TakeNode(s, Start, Stop, IsRegex, Reusable, reused);
    flush();
    if (IsRegex)
      TSyntaxParserRegex::ColorTokens(node->First);
    else
      TSyntaxParserRegexReplace::ColorTokens(node->First);
    return reused;
  };

  const int64_t size = RangeTo;
  // An empty DelimiterReplace has to switch replacements off here, because FindListDelimiter would
  // take it for a line break.
  const bool replacements = ReplacementsPerRegex >= 1 && !DelimiterReplace.empty();
  bool anyRun = false;
  for (int64_t pos = RangeFrom; pos < size;) {
    int64_t itemEnd = size, next = size;
    const bool hasItemDelimiter = FindListDelimiter(*Text, DelimiterRegex, pos, size, itemEnd, next);
    if (!hasItemDelimiter) itemEnd = next = size;
    GroupCountCache = -1;
    PartStart = pos;
    int64_t a = 0, b = 0;
    // The search stops at itemEnd, so a label delimiter in the next item is not taken for this
    // one. With ":" as the prefix, "n:abc" gets a comment run at 0 and its term starts at 2.
    if (!DelimiterPrefix.empty() && FindListDelimiter(*Text, DelimiterPrefix, PartStart, itemEnd, a, b)) {
      flush();
      AddColor(kRxColorComment, PartStart);
      PartStart = b;
    }
    PartStop = itemEnd;
    int64_t replStart = 0, replEnd = 0;
    const bool hasReplacement =
        replacements && FindListDelimiter(*Text, DelimiterReplace, PartStart, itemEnd, replStart, replEnd);
    // The term's end is narrowed before any part is taken, since CheckBackRef lists the groups
    // between PartStart and PartStop.
    if (hasReplacement) PartStop = replStart;
    const bool termEmpty = PartStop == PartStart;
    bool termReused = false;
    if (!termEmpty) termReused = colourPart(PartStart, PartStop, true, true);
    int32_t k = 0;
    if (hasReplacement) {
      setPending(replStart, termEmpty);
      int64_t partStart = replEnd;
      // k counts replacements, empty ones included. With "=" and two allowed, "a=b=c=d" gives the
      // term "a" and the replacements "b" and "c=d", because the search stops once k reaches the
      // limit.
      k = 1;
      for (;;) {
        int64_t partEnd = itemEnd, nextStart = 0, nextEnd = 0;
        bool more = false;
        if (k < ReplacementsPerRegex && partStart < itemEnd &&
            FindListDelimiter(*Text, DelimiterReplace, partStart, itemEnd, nextStart, nextEnd)) {
          partEnd = nextStart;
          more = true;
        }
        // A replacement is checked against its term's groups: it is kept only while its term was.
        if (partEnd > partStart) colourPart(partStart, partEnd, RegexPairs, termReused);
        if (!more) break;
        setPending(partEnd, false);
        partStart = nextEnd;
        ++k;
      }
    }
    // With one replacement expected, the break after "a" is an error and the one after "b=c" is
    // not. A last item without a delimiter behind it has no place to show the error.
    if (hasItemDelimiter) setPending(itemEnd, termEmpty || k < ReplacementsPerRegex);
    anyRun = true;
    pos = next;
  }
  flush();
  // Nodes behind the last one used belong to text that no longer exists. If no part had text,
  // LastUsed is null and the whole chain goes.
  data->FreeItems(s.LastUsed);
  if (!anyRun) {
    Data->Clear(-1);
    Data->AddRun(kRxColorPlain, RangeFrom);
  }
  return true;
}

// The first node that ends at or after Pos decides alone, so a click right behind a part still
// counts for it, while one inside a label or a longer delimiter finds nothing.
bool SelectListTokenAt(const TSyntaxRegexList* Items, TVQLinearEditor* Editor, int64_t Pos) {
  for (const TSyntaxRegexList* n = Items; n; n = n->NextItem)
    if (n->ItemStop >= Pos) return Pos >= n->ItemStart && TSyntaxParserRegexReplace::SelectTokenAt(Editor, *n, Pos);
  return false;
}

void FindListBracketMatch(const TSyntaxRegexList* Items, int64_t& BracketStart, int64_t& BracketEnd,
                          int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  // BracketStart is both input and output, so the position is saved before the search can
  // overwrite it.
  const int64_t pos = BracketStart;
  State = 0;
  const TSyntaxRegexList* node = Items;
  while (node && node->ItemStop <= pos) node = node->NextItem;
  // A node ending at pos was already passed over, unlike for a click. With nodes [0, 3) and [4,
  // 7), position 3 reaches the second node, lies before its start and reports no bracket.
  if (!node || !node->IsRegex || pos < node->ItemStart ||
      !TSyntaxParserRegex::FindBracketIn(*node, pos, BracketStart, BracketEnd, MatchStart, MatchEnd)) {
    BracketStart = -1;
    MatchStart = -1;
  }
}

void AssignListDelimiterColor(TSyntaxColor& Delimiter, const TSyntaxColors& Colors) {
  if (!dynamic_cast<const TSyntaxColorsRegex*>(&Colors))
    Delimiter.AssignColor(Colors.GetColors(kEditorSectionHeader));
  else if (Colors.Count() > kRxColorDelimiter)
    Delimiter.Assign(Colors.GetColors(kRxColorDelimiter));
}

bool TSyntaxParserRegexList::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  TSyntaxDataRegexList* data = ListData();
  if (!data || AllPlain()) return false;
  return SelectListTokenAt(data->Items, Editor, Pos);
}

void TSyntaxParserRegexList::FindBracketMatch(bool, bool, bool, int64_t& BracketStart, int64_t& BracketEnd,
                                              int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  TSyntaxDataRegexList* data = ListData();
  FindListBracketMatch(data ? data->Items : nullptr, BracketStart, BracketEnd, MatchStart, MatchEnd, State);
}

// ---- TSyntaxParserLiteralReplaceList

TSyntaxParserLiteralReplaceList::TSyntaxParserLiteralReplaceList() { TSyntaxParserLiteralReplaceList::ResetColors(); }

const TSyntaxColor* TSyntaxParserLiteralReplaceList::GetColor(int32_t Index) const {
  switch (Index) {
    case kLiteralColorError: return &ColorError;
    case kLiteralColorComment: return &ColorComment;
    case kLiteralColorDelimiter: return &ColorDelimiter;
    default: return TSyntaxParserPlaceholders::GetColor(Index);
  }
}

std::u16string TSyntaxParserLiteralReplaceList::GetColorName(int32_t Index) const {
  switch (Index) {
    case kLiteralColorError: return RegexColorName(kRxColorError);
    case kLiteralColorComment: return RegexColorName(kRxColorComment);
    case kLiteralColorDelimiter: return RegexColorName(kRxColorDelimiter);
    default: return TSyntaxParserPlaceholders::GetColorName(Index);
  }
}

void TSyntaxParserLiteralReplaceList::SetColors(const TSyntaxColors& Colors) {
  AssignListDelimiterColor(ColorDelimiter, Colors);
  if (IsRegexPalette(Colors)) {
    ColorError.Assign(Colors.GetColors(kRxColorError));
    ColorComment.Assign(Colors.GetColors(kRxColorComment));
  } else {
    ColorError.Assign(Colors.GetColors(kEditorErrorMessage));
    ColorComment.Assign(Colors.GetColors(kEditorComment));
  }
  TSyntaxParserPlaceholders::SetColors(Colors);
}

bool TSyntaxParserLiteralReplaceList::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool,
                                            bool) {
  From = RangeFrom;
  To = RangeTo;
  Data->Clear(-1);
  Data->LastColor = -1;
  const bool replacements = ReplacementsPerRegex > 0 && !DelimiterReplace.empty();
  for (int64_t pos = RangeFrom; pos < RangeTo;) {
    int64_t itemEnd = RangeTo, next = RangeTo;
    const bool hasItemDelimiter = FindListDelimiter(*Text, DelimiterRegex, pos, RangeTo, itemEnd, next);
    if (!hasItemDelimiter) itemEnd = next = RangeTo;
    int64_t s = pos, a = 0, b = 0;
    if (!DelimiterPrefix.empty() && FindListDelimiter(*Text, DelimiterPrefix, s, itemEnd, a, b)) {
      Data->AddRun(kLiteralColorComment, s);
      s = b;
    }
    int32_t k = 0;
    // Each delimiter found closes the part before it, the term first. Once k reaches the limit,
    // the rest of the item is one part: with one replacement, "a=b=c" leaves "b=c" for the code
    // below the loop.
    while (replacements && k < ReplacementsPerRegex && FindListDelimiter(*Text, DelimiterReplace, s, itemEnd, a, b)) {
      ++k;
      if (a > s) {
        ColorPlaceholders(s, a);
        Data->AddRun(kLiteralColorDelimiter, a);
      } else {
        // Only the first delimiter can follow an empty term; at a later one the empty part is a
        // replacement, which is allowed.
        Data->AddRun(k == 1 ? kLiteralColorError : kLiteralColorDelimiter, a);  // an empty term is an error
      }
      s = b;
    }
    // The last part has text, so the item delimiter is right only if k equals the expected count.
    // With two replacements, "a=b" ends with k at 1 and its delimiter becomes an error.
    if (itemEnd > s) {
      ColorPlaceholders(s, itemEnd);
      if (hasItemDelimiter)
        Data->AddRun(k == (replacements ? ReplacementsPerRegex : 0) ? kLiteralColorDelimiter : kLiteralColorError,
                     itemEnd);
    } else if (hasItemDelimiter) {
      // Nothing stands before the item delimiter here; k at 0 means that the item has no term at
      // all.
      Data->AddRun(k == 0 ? kLiteralColorError : kLiteralColorDelimiter, itemEnd);
    }
    pos = next;
  }
  return true;
}
