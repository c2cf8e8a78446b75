// The wildcard and mask tokenizers' handlers and the three mask parsers.
#include "editorfeatures/SyntaxWildcard.h"

#include "editorfeatures/SyntaxRegexColors.h"
#include "textbuffer/VQEditData.h"

namespace {

// Colour indexes of the wildcard parsers.
constexpr int32_t kWildPlain = 0;
constexpr int32_t kWildSpecial = 2;
constexpr int32_t kWildError = 3;
constexpr int32_t kWildClass = 4;
constexpr int32_t kWildDelimiter = 5;
// An index into the palette that SetColors receives when it is not a regex palette, unlike the run
// colours above.
constexpr int kEditorErrorMessage = 31;

bool IsMaskSeparator(char16_t c) { return c == u';' || c == u',' || c == u':'; }
// The double quote is left out because the callers treat it in different ways: it toggles quoting
// in a wildcard mask but is an error inside a class.
bool IsInvalidInName(char16_t c) { return c == u'<' || c == u'>' || c == u'|'; }

}  // namespace

// ---- TWildcardParserSyntax

void TWildcardParserSyntax::ColorWildcard(TVQEditorData* AData, int64_t Start, TSyntaxData* ASyntaxData, int64_t Stop) {
  SyntaxData = ASyntaxData;
  LastPos = Start;
  // -1 means that no class is open; the check after the parse relies on it.
  ClassStart = -1;
  BeginColor();
  // Drops the borrowed pointers on every way out, an exception included, since the tokenizer
  // object outlives the call.
  struct TEnd {
    TWildcardParserSyntax& P;
    ~TEnd() {
      P.SyntaxData = nullptr;
      P.Data = nullptr;
    }
  } end{*this};
  ParseRange(AData, Start, Stop);
  // A class still open at the end of the text is coloured as an error from ClassStart on.
  // SyntaxData is still set here, because the guard above runs after this line.
  if (ClassStart >= 0) SyntaxData->AddRun(kWildError, ClassStart);
}

// Colours the token that reaches from LastPos to the current position. A run is written only when
// the colour changes, so in "ab*" one starts at a and one at the star, but none at b. LastPos
// moves on in either case, as the next token starts there.
THookCode TWildcardParserSyntax::Run(int32_t Color, const TBackTrackInfo& s) {
  if (SyntaxData->LastColor != Color) SyntaxData->AddRun(Color, LastPos);
  LastPos = s.Pos.Offset;
  return kRegexContinue;
}

THookCode TWildcardParserSyntax::HandleLiteral(const TBackTrackInfo& s) { return Run(kWildPlain, s); }

THookCode TWildcardParserSyntax::HandleSpaces(const TBackTrackInfo& s) {
  // The qualified call bypasses overrides, so spaces in a derived tokenizer are plain text without
  // passing its own HandleLiteral.
  return TWildcardParserSyntax::HandleLiteral(s);
}

THookCode TWildcardParserSyntax::HandleQuestion(const TBackTrackInfo& s) { return Run(kWildSpecial, s); }

THookCode TWildcardParserSyntax::HandleStar(const TBackTrackInfo& s) { return Run(kWildSpecial, s); }

THookCode TWildcardParserSyntax::HandleClassOpen(const TBackTrackInfo&) {
  InClass = true;
  // Nothing is coloured yet: whether this becomes a class or an error depends on a closing bracket
  // being found.
  ClassStart = LastPos;
  return kRegexContinue;
}

THookCode TWildcardParserSyntax::HandleClassClose(const TBackTrackInfo& s) {
  InClass = false;
  // AddRun is called without the colour test in Run, so that of two neighbours such as "[a][b]"
  // the second gets a start of its own. FindBracketMatch takes the ends of a class run for its
  // brackets.
  SyntaxData->AddRun(kWildClass, ClassStart);
  ClassStart = -1;
  LastPos = s.Pos.Offset;
  return kRegexContinue;
}

THookCode TWildcardParserSyntax::HandlePlaceholder(const TBackTrackInfo& s) {
  if (!OnCheckPlaceholder) return kRegexReject;
  // The answer starts as false, so a handler has to accept the name explicitly. On a rejection
  // LastPos is untouched, and the text is still there for the token that is tried next.
  bool ok = false;
  std::u16string text;
  Data->GetTextBetween(text, LastPos, s.Pos.Offset);
  OnCheckPlaceholder(text, ok);
  if (!ok) return kRegexReject;
  return Run(kWildSpecial, s);
}

// ---- TFileMaskWildcardParserSyntax

void TFileMaskWildcardParserSyntax::ColorMask(TVQEditorData* AData, int64_t Start, TSyntaxData* ASyntaxData,
                                              int64_t Stop) {
  ColorWildcard(AData, Start, ASyntaxData, Stop);
}

THookCode TFileMaskWildcardParserSyntax::HandleLiteral(const TBackTrackInfo& s) {
  // The handler runs after the character was consumed, so it is the one before the current
  // position.
  const char16_t c = CharBefore(s.Pos.Offset);
  if (c == u'"') {
    InQuotes = !InQuotes;
    SyntaxData->AddRun(kWildSpecial, LastPos);
    LastPos = s.Pos.Offset;
    return kRegexContinue;
  }
  // Inside quotes a separator is part of the name.
  if (IsMaskSeparator(c) && !InQuotes) return Run(kWildDelimiter, s);
  // This test ignores InQuotes: quoting does not make these characters valid.
  if (IsInvalidInName(c)) return Run(kWildError, s);
  return TWildcardParserSyntax::HandleLiteral(s);
}

THookCode TFileMaskWildcardParserSyntax::HandleLineBreaks(const TBackTrackInfo& s) {
  // An unclosed quote ends with its line, so separators on the next line count again.
  InQuotes = false;
  return Run(kWildDelimiter, s);
}

// A character no file name holds splits the class colour around it.
THookCode TFileMaskWildcardParserSyntax::HandleClassChar(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;
  const char16_t c = CharBefore(s.Pos.Offset);
  if (c != u'"' && !IsInvalidInName(c)) return kRegexContinue;
  // Steps back over the character to its start, taking two bytes when the text has no fixed width.
  const int64_t at = s.Pos.Offset - (Data->FixedCharWidth > 0 ? Data->FixedCharWidth : 2);
  // For "[a<b]" in two-byte text, the class run starts at 0, the error at 4 and the rest of the
  // class at 6. When two such characters follow each other, at equals ClassStart and no empty
  // class run is written.
  if (at > ClassStart) SyntaxData->AddRun(kWildClass, ClassStart);
  SyntaxData->AddRun(kWildError, at);
  ClassStart = s.Pos.Offset;
  return kRegexContinue;
}

// ---- TFileMaskRegexParserSyntax

bool TFileMaskRegexParserSyntax::ParseMask(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree, int64_t Stop) {
  // Only Separator sets this to a position, so a value of 0 or more after the parse means that a
  // separator ended the mask and another one may follow.
  ResumePos = -1;
  ParseRegex(AData, Start, ATree, Stop);
  return ResumePos >= 0;
}

// Ends the parse of one mask and leaves both edges of the separator for the caller. For "a;b" in
// two-byte text SeparatorStart is 2 and ResumePos is 4.
THookCode TFileMaskRegexParserSyntax::Separator(const TBackTrackInfo& s) {
  SeparatorStart = LastPos;
  ResumePos = s.Pos.Offset;
  return kRegexStopAll;
}

THookCode TFileMaskRegexParserSyntax::HandleLiteral(const TBackTrackInfo& s) {
  const char16_t c = CharBefore(s.Pos.Offset);
  if (IsMaskSeparator(c)) return Separator(s);
  // The vertical bar is not tested here, unlike in IsInvalidInName, because it separates
  // alternatives in a regular expression.
  if (c == u'"' || c == u'<' || c == u'>') return SyntaxError(s);
  return TRegexParserSyntax::HandleLiteral(s);
}

THookCode TFileMaskRegexParserSyntax::HandleLineBreak(const TBackTrackInfo& s) { return Separator(s); }

TWildcardParserSyntax& SharedWildcardParserSyntax() {
  // Built on the first call and shared by all callers. It holds the state of the running parse, so
  // two parses must not use it at the same time.
  static TWildcardParserSyntax parser;
  return parser;
}

TFileMaskWildcardParserSyntax& SharedFileMaskWildcardParserSyntax() {
  static TFileMaskWildcardParserSyntax parser;
  return parser;
}

TFileMaskRegexParserSyntax& SharedFileMaskRegexParserSyntax() {
  static TFileMaskRegexParserSyntax parser;
  return parser;
}

// ---- TSyntaxParserWildcard

TSyntaxParserWildcard::TSyntaxParserWildcard() {
  // Builds the shared tokenizer now, so that the first parse does not have to.
  SharedWildcardParserSyntax();
  TSyntaxParserWildcard::ResetColors();
}

const TSyntaxColor* TSyntaxParserWildcard::GetColor(int32_t Index) const {
  if (Index == kWildError) return &ColorError;
  if (Index == kWildClass) return &ColorCharClass;
  return TSyntaxParserPlaceholders::GetColor(Index);
}

std::u16string TSyntaxParserWildcard::GetColorName(int32_t Index) const {
  if (Index == kWildError) return RegexColorName(kRxColorError);
  if (Index == kWildClass) return RegexColorName(kRxColorClass);
  return TSyntaxParserPlaceholders::GetColorName(Index);
}

void TSyntaxParserWildcard::SetColors(const TSyntaxColors& Colors) {
  TSyntaxParserPlaceholders::SetColors(Colors);
  if (IsRegexPalette(Colors)) {
    ColorError.Assign(Colors.GetColors(kRxColorError));
    ColorCharClass.Assign(Colors.GetColors(kRxColorClass));
  } else {
    // Another palette supplies just the error colour here; ColorCharClass keeps the value it has.
    ColorError.AssignColor(Colors.GetColors(kEditorErrorMessage));
  }
}

bool TSyntaxParserWildcard::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool, bool) {
  // The reported range is the one asked for, but the text is tokenized from its beginning, since
  // an open class or quote before the range changes the colours in it.
  From = RangeFrom;
  To = RangeTo;
  Data->Clear(-1);
  // No colour has this value, so the first token writes a run whatever its colour is.
  Data->LastColor = -1;
  TWildcardParserSyntax& tokenizer = Tokenizer();
  tokenizer.OnCheckPlaceholder = OnCheckPlaceholder;
  // The handler is lent to the shared tokenizer for this parse and taken back on every way out, so
  // it cannot be called for another parser's text.
  struct TClear {
    TWildcardParserSyntax& T;
    ~TClear() { T.OnCheckPlaceholder = nullptr; }
  } clear{tokenizer};
  tokenizer.ColorWildcard(Text, 0, Data, Text->Size);
  return true;
}

void TSyntaxParserWildcard::FindBracketMatch(bool, bool, bool, int64_t& BracketStart, int64_t& BracketEnd,
                                             int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  // BracketStart brings in the position to look at and is then reused for the result, so it has to
  // be saved first. State stays 2 unless a pair is found, which sets it to 0.
  const int64_t pos = BracketStart;
  BracketStart = MatchStart = -1;
  State = 2;
  if (!Data || !Text) return;
  const int64_t w = Text->FixedCharWidth > 0 ? Text->FixedCharWidth : 2;
  // Looks at the character after the position first, then at the one before it. For "[ab]" in
  // two-byte text and position 8, the second try at 6 finds the closing bracket at 6 and its
  // partner at 0.
  for (int64_t at : {pos, pos - w}) {
    if (at < 0) continue;
    int64_t start = 0;
    if (Data->GetRunAt(start, at) != kWildClass) continue;
    int32_t color = 0;
    int64_t end = Data->NextRunStart(color, at);
    if (end < 0) end = Text->Size;
    std::u16string open, close;
    Text->GetTextBetween(open, start, start + w);
    Text->GetTextBetween(close, end - w, end);
    // A class run need not hold both brackets, as HandleClassChar splits runs around errors.
    if (open != u"[" || close != u"]") continue;
    // A position inside the class, not on a bracket, counts as being on the opening one: 2 in
    // "[ab]" gives the bracket at 0 and the match at 6.
    const bool onClose = at >= end - w;
    BracketStart = onClose ? end - w : start;
    BracketEnd = BracketStart + w;
    MatchStart = onClose ? start : end - w;
    MatchEnd = MatchStart + w;
    State = 0;
    return;
  }
}

// ---- TSyntaxParserFileMaskWildcard

TSyntaxParserFileMaskWildcard::TSyntaxParserFileMaskWildcard() {
  SharedFileMaskWildcardParserSyntax();
  TSyntaxParserFileMaskWildcard::ResetColors();
}

const TSyntaxColor* TSyntaxParserFileMaskWildcard::GetColor(int32_t Index) const {
  return Index == kWildDelimiter ? &ColorDelimiter : TSyntaxParserWildcard::GetColor(Index);
}

std::u16string TSyntaxParserFileMaskWildcard::GetColorName(int32_t Index) const {
  return Index == kWildDelimiter ? RegexColorName(kRxColorDelimiter) : TSyntaxParserWildcard::GetColorName(Index);
}

void TSyntaxParserFileMaskWildcard::SetColors(const TSyntaxColors& Colors) {
  // The base class sets the colours shared with a plain wildcard; the delimiter is the one added
  // here.
  TSyntaxParserWildcard::SetColors(Colors);
  AssignListDelimiterColor(ColorDelimiter, Colors);
}

// ---- TSyntaxParserFileMaskRegex

TSyntaxParserFileMaskRegex::TSyntaxParserFileMaskRegex() {
  SharedFileMaskRegexParserSyntax();
  TSyntaxParserFileMaskRegex::ResetColors();
}

const TSyntaxColor* TSyntaxParserFileMaskRegex::GetColor(int32_t Index) const {
  return Index == kRxColorDelimiter ? &ColorDelimiter : TSyntaxParserRegex::GetColor(Index);
}

std::u16string TSyntaxParserFileMaskRegex::GetColorName(int32_t Index) const {
  return Index == kRxColorDelimiter ? RegexColorName(kRxColorDelimiter) : TSyntaxParserRegex::GetColorName(Index);
}

void TSyntaxParserFileMaskRegex::SetColors(const TSyntaxColors& Colors) {
  TSyntaxParserRegex::SetColors(Colors);
  AssignListDelimiterColor(ColorDelimiter, Colors);
}

bool TSyntaxParserFileMaskRegex::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool, bool) {
  From = RangeFrom;
  To = RangeTo;
  Data->Clear(-1);
  Data->LastColor = -1;
  TSyntaxDataRegexList* data = ListData();
  // Without list data, or above the size limit, the text becomes one plain run and no token tree
  // is built.
  if (!data || Text->Size > MaxTextSize) {
    Data->AddRun(kRxColorPlain, RangeFrom);
    return true;
  }
  TFileMaskRegexParserSyntax& tokenizer = SharedFileMaskRegexParserSyntax();
  TSyntaxRegexEventsScope scope(tokenizer, OnCheckPlaceholder, nullptr);
  auto* node = new TSyntaxRegexList(nullptr, nullptr);
  data->Items = node;
  const int64_t size = Text->Size;
  int64_t pos = 0;
  // Each pass handles one mask that a separator ended; the last mask makes ParseMask return false
  // and is finished after the loop. "a;b" in two-byte text gives the items 0 to 2 and 4 to 6.
  while (tokenizer.ParseMask(Text, pos, node, size)) {
    node->ItemStart = static_cast<int32_t>(pos);
    node->ItemStop = static_cast<int32_t>(tokenizer.SeparatorStart);
    if (node->First) {
      ColorTokens(node->First);
      // The next node is created only after a mask with tokens, so "a;;b" uses two nodes, not
      // three.
      node = new TSyntaxRegexList(node, nullptr);
    } else {
      node->ClearTokens();  // an empty mask: the node serves the next one
    }
    // Added after the tokens of the mask, which keeps the run starts ascending.
    AddColor(kRxColorDelimiter, tokenizer.SeparatorStart);
    pos = tokenizer.ResumePos;
  }
  node->ItemStart = static_cast<int32_t>(pos);
  node->ItemStop = static_cast<int32_t>(size);
  if (node->First) {
    ColorTokens(node->First);
  } else {
    // If the list holds just this empty node, the head is cleared before the delete so that it
    // does not point to freed memory.
    if (data->Items == node) data->Items = nullptr;
    delete node;
  }
  // Covers empty text. A lone separator also leaves no items, but its delimiter run is there
  // already.
  if (!data->Items && Data->NewCount() == 0) Data->AddRun(kRxColorPlain, RangeFrom);
  return true;
}

bool TSyntaxParserFileMaskRegex::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  TSyntaxDataRegexList* data = ListData();
  return data && SelectListTokenAt(data->Items, Editor, Pos);
}

void TSyntaxParserFileMaskRegex::FindBracketMatch(bool, bool, bool, int64_t& BracketStart, int64_t& BracketEnd,
                                                  int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  TSyntaxDataRegexList* data = ListData();
  // Without list data a null list is passed on, leaving it to the helper to fill the results.
  FindListBracketMatch(data ? data->Items : nullptr, BracketStart, BracketEnd, MatchStart, MatchEnd, State);
}
