// TRegexReplaceParser: what each token of a replacement text appends to the replacement being built.
#include "pattern/VQRegexReplaceParser.h"

#include "pattern/VQPatternGroup.h"
#include "pattern/VQRegexNumbers.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Builds a TPatternReplacement while the base class runs its syntax over the replacement text: the
// handlers turn recognized tokens into text, byte, group or special elements. The entry points
// wrap the text in a data buffer and end in ParseRange, which sets the per-parse fields, calls
// Tokenize and hands over the result. CurrentPos marks the start of the token being read; Accept
// moves it past the token, while a handler answering kRegexContinue leaves it, so the next handler
// sees the token from its start. LastToken and PendingCase carry state between handlers, as for
// the letter and digits of "\U12". One object therefore runs one parse at a time.
constexpr const char16_t* kReplaceHelp = u"refreplace.html";
constexpr const char16_t* kUndefinedNumbered = u"Backreference to undefined numbered capturing group %d";
constexpr const char16_t* kUndefinedNamed = u"Backreference to undefined named capturing group %s";
// Group numbers with more digits than this name no group.
constexpr size_t kMaxGroupNumberDigits = 9;

}  // namespace

TRegexReplaceParser::TRegexReplaceParser(bool allowPlaceholders, bool allowAmpersand)
    : TRegexReplaceParserBase(allowPlaceholders, allowAmpersand) {}

TRegexReplaceParser::~TRegexReplaceParser() = default;

std::unique_ptr<TPatternReplacement> TRegexReplaceParser::ParseReplacement(const TPattern& pattern,
                                                                           std::u16string_view text) {
  return ParseReplacementText(pattern.Groups, pattern.Groups->Next, text, nullptr);
}

std::unique_ptr<TPatternReplacement> TRegexReplaceParser::ParseReplacementText(TPatternGroup* wholeMatchGroup,
                                                                               TPatternGroup* groups,
                                                                               std::u16string_view text,
                                                                               TPatternGroup* sharedGroups) {
  // The buffer is local and outlives the parse only until this function returns, so nothing in the
  // replacement may point into it; the handlers copy the text they need.
  TVQEditorDataUnicodeString data{std::u16string(text)};
  return ParseRange(wholeMatchGroup, groups, 0, data.Size, &data, sharedGroups);
}

std::unique_ptr<TPatternReplacement> TRegexReplaceParser::ParseReplacementBytes(TPatternGroup* wholeMatchGroup,
                                                                                TPatternGroup* groups,
                                                                                std::string_view bytes,
                                                                                TPatternGroup* sharedGroups) {
  // Format 0: each byte is read as itself.
  TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, dfBytes);
  return ParseRange(wholeMatchGroup, groups, 0, data->Size, data.get(), sharedGroups);
}

std::unique_ptr<TPatternReplacement> TRegexReplaceParser::ParseRange(TPatternGroup* wholeMatchGroup,
                                                                     TPatternGroup* groups, int64_t startPos,
                                                                     int64_t endPos, TVQEditorData* data,
                                                                     TPatternGroup* sharedGroups) {
  // Runs on return and on an exception alike. After a normal parse Replacement has already been
  // moved into the return value, so the reset finds nothing; after an exception it frees the
  // half-built replacement. LastToken points into that replacement and must not outlast it.
  struct Clear {
    TRegexReplaceParser* p;
    ~Clear() {
      p->WholeMatchGroup = p->Groups = p->SharedGroups = nullptr;
      p->Data = nullptr;
      p->Replacement.reset();
      p->LastToken = nullptr;
      p->PendingCase = kCaseNone;
    }
  } clear{this};
  WholeMatchGroup = wholeMatchGroup;
  Groups = groups;
  SharedGroups = sharedGroups;
  Data = data;
  Replacement = std::make_unique<TPatternReplacement>();
  LastToken = nullptr;
  PendingCase = kCaseNone;
  // Decided anew for each parse from the buffer, so one parser can serve text and byte
  // replacements in turn.
  ByteReplacement = data->FixedCharWidth == 1;
  CurrentPos.Offset = startPos;
  data->InitPos(CurrentPos);
  Tokenize(data, startPos, endPos);
  // Replacement is a member, so it has to be moved explicitly; the move happens before the
  // destructor of clear resets it.
  return std::move(Replacement);
}

// ---- Helpers

void TRegexReplaceParser::AppendToken(TReplaceToken* token) {
  Replacement->Add(token);
  LastToken = token;
  PendingCase = kCaseNone;
}

void TRegexReplaceParser::AppendText(std::u16string_view text) {
  if (ByteReplacement) {
    std::string bytes;
    // Keeps the low 8 bits of each character, which loses nothing for text read from a buffer of
    // one byte per character.
    for (char16_t c : text) bytes += static_cast<char>(c);
    AppendBytes(bytes);
    return;
  }
  AppendUnicodeText(text);
}

void TRegexReplaceParser::AppendUnicodeText(std::u16string_view text) {
  if (LastToken && LastToken->IsPlainText()) {
    LastToken->Text += text;
    // A case letter applies only to a group reference directly after it, so extending an existing
    // element drops it just as AppendToken does.
    PendingCase = kCaseNone;
  } else {
    AppendToken(TReplaceToken::CreateText(text, false));
  }
}

void TRegexReplaceParser::AppendBytes(std::string_view bytes) {
  // Only an element made of bytes and nothing else may grow; after UTF-16 text, a group, a
  // placeholder or a special element the bytes start an element of their own.
  if (LastToken && !LastToken->Bytes.empty() && LastToken->Text.empty() && !LastToken->Group &&
      !LastToken->Placeholder && LastToken->Special == kReplaceNone) {
    LastToken->Bytes += bytes;
    PendingCase = kCaseNone;
  } else {
    AppendToken(TReplaceToken::CreateBytes(bytes));
  }
}

// Groups is searched before SharedGroups, so a number found in both resolves to the pattern's own
// group.
TPatternGroup* TRegexReplaceParser::FindGroupByNumber(int64_t number) const {
  if (number == 0) return WholeMatchGroup;
  for (TPatternGroup* chain : {Groups, SharedGroups})
    if (chain)
      if (TPatternGroup* g = chain->FindByNumber(static_cast<int32_t>(number))) return g;
  return nullptr;
}

TPatternGroup* TRegexReplaceParser::FindGroupByName(std::u16string_view name) const {
  if (name.empty()) return nullptr;  // numbered groups have empty names
  for (TPatternGroup* chain : {Groups, SharedGroups})
    if (chain)
      if (TPatternGroup* g = chain->FindByName(name)) return g;
  return nullptr;
}

// Leading zeros do not count: "007" finds group 7 and "000" the whole match. An empty name goes to
// FindGroupByName, which answers nullptr.
TPatternGroup* TRegexReplaceParser::FindGroup(std::u16string_view name) const {
  if (name.empty() || name.find_first_not_of(u"0123456789") != std::u16string_view::npos) return FindGroupByName(name);
  const size_t first = name.find_first_not_of(u'0');
  // At most nine significant digits, so the largest number, 999999999, still fits the int32_t cast
  // in FindGroupByNumber.
  if (first != std::u16string_view::npos && name.size() - first > kMaxGroupNumberDigits) return nullptr;
  int64_t n = 0;
  for (char16_t c : name) n = n * 10 + (c - u'0');
  return FindGroupByNumber(n);
}

std::u16string TRegexReplaceParser::TokenText(const TBackTrackInfo& s) const {
  std::u16string text;
  // Covers everything since the last accepted token, including parts already seen by handlers that
  // answered kRegexContinue: "$1" at the first digit, "$12" at the second.
  if (s.Pos.Offset != CurrentPos.Offset) Data->GetTextBetween(text, CurrentPos.Offset, s.Pos.Offset);
  return text;
}

void TRegexReplaceParser::Fail(std::u16string_view format, std::u16string_view arg, int64_t startPos,
                               int64_t endPos) const {
  throw ERegexReplaceParser(format, {arg}, kReplaceHelp, startPos, endPos);
}

// ---- Handlers

THookCode TRegexReplaceParser::BackslashHook(const TBackTrackInfo&) { return kRegexContinue; }

THookCode TRegexReplaceParser::DollarHook(const TBackTrackInfo&) { return kRegexContinue; }

THookCode TRegexReplaceParser::HandleText(const TBackTrackInfo& s) {
  AppendText(TokenText(s));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleBackslashText(const TBackTrackInfo& s) {
  AppendText(u"\\");
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleDollarText(const TBackTrackInfo& s) {
  AppendText(u"$");
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleControlEscape(const TBackTrackInfo& s) {
  const std::u16string token = TokenText(s);
  const char16_t letter = token.back();
  AppendText(letter == u'n' ? u"\n" : letter == u'r' ? u"\r" : u"\t");
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleHexEscape(const TBackTrackInfo& s) {
  std::u16string digits;
  Data->GetTextBetween(digits, HexGroup->LastStart(), HexGroup->LastEnd());
  const int value = RegexDigitsValue(digits, 16);
  if (digits.size() == 2)
    AppendBytes(std::string(1, static_cast<char>(value)));
  else
    AppendUnicodeText(std::u16string(1, static_cast<char16_t>(value)));  // a character, also among bytes
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleWholeMatch(const TBackTrackInfo& s) {
  AppendToken(TReplaceToken::CreateGroupRef(WholeMatchGroup, kCaseNone, false));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleSubject(const TBackTrackInfo& s) {
  AppendToken(TReplaceToken::CreateSpecial(kReplaceSubject, kCaseNone, false));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleBeforeMatch(const TBackTrackInfo& s) {
  AppendToken(TReplaceToken::CreateSpecial(kReplaceBeforeMatch, kCaseNone, false));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleAfterMatch(const TBackTrackInfo& s) {
  AppendToken(TReplaceToken::CreateSpecial(kReplaceAfterMatch, kCaseNone, false));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleLastGroup(const TBackTrackInfo& s) {
  // Any group may be the last one to take part in a match.
  for (TPatternGroup* g = Groups; g; g = g->Next) g->Used = true;
  AppendToken(TReplaceToken::CreateSpecial(kReplaceLastGroup, kCaseNone, false));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleCaseLetter(const TBackTrackInfo& s) {
  // Cleared first so that a letter left from an earlier attempt cannot reach a reference written
  // without one.
  PendingCase = kCaseNone;
  if (s.Count > 0) {
    // Setting bit 0x20 folds ASCII capitals to small letters: "U" (0x55) becomes "u" (0x75).
    switch (TokenText(s).back() | 0x20) {
      case u'u': PendingCase = kCaseUpper; break;
      case u'l': PendingCase = kCaseLower; break;
      case u'i': PendingCase = kCaseInitials; break;
      case u'f': PendingCase = kCaseFirst; break;
    }
  }
  return kRegexContinue;
}

THookCode TRegexReplaceParser::HandleGroupDigit(const TBackTrackInfo& s) {
  const std::u16string token = TokenText(s);
  const int digit = token.back() - u'0';
  // The reference is appended at once, before it is known whether a second digit follows;
  // HandleGroupSecondDigit then corrects or removes it. PendingCase is read here before
  // AppendToken resets it.
  if (TPatternGroup* g = FindGroupByNumber(digit)) {
    AppendToken(TReplaceToken::CreateGroupRef(g, PendingCase, false));
    return kRegexContinue;  // a second digit may follow
  }
  if (StrictGroups) Fail(kUndefinedNumbered, RegexDecimal(digit), CurrentPos.Offset, s.Pos.Offset);
  if (MissingGroupIsEmpty)
    PendingCase = kCaseNone;
  else
    AppendText(token);
  // Accepting ends the token, so no second digit is tried: with group 1 undefined, "$12" does not
  // reach group 12, and the "2" is read as what follows.
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleGroupSecondDigit(const TBackTrackInfo& s) {
  if (s.Count == 0) return Accept(s);
  const std::u16string token = TokenText(s);
  // LastToken is still the reference HandleGroupDigit appended, so its group supplies the tens:
  // for "$12", 1 * 10 + 2 = 12.
  const int64_t number = static_cast<int64_t>(LastToken->Group->Number) * 10 + (token.back() - u'0');
  if (TPatternGroup* g = FindGroupByNumber(number)) {
    // Changing the element in place keeps the case conversion given with the first digit. No new
    // reference is created, so Used has to be set here.
    LastToken->Group = g;
    g->Used = true;
  } else if (SecondDigitIsText) {
    // Only the last digit becomes text: without a group 12, "$12" yields group 1 followed by "2".
    // This branch comes before the StrictGroups test, so no error is raised for the pair.
    AppendText(token.substr(token.size() - 1));
  } else {
    if (StrictGroups) {
      // The error range starts three characters before the end of the token, the length of "$12".
      PosVQEdit start = s.Pos;
      Data->SkipBackward(start, 3);
      Fail(kUndefinedNumbered, RegexDecimal(number), start.Offset, s.Pos.Offset);
    }
    // Takes back the reference to the first digit's group, since the two digits together name no
    // group. LastToken must then follow the new tail, or it would refer to the removed element and
    // later text could not join the element before it.
    Replacement->RemoveLast();
    LastToken = Replacement->Tail;
    if (!MissingGroupIsEmpty) AppendText(token);
  }
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleNamedGroup(const TBackTrackInfo& s) {
  std::u16string name;
  Data->GetTextBetween(name, NumberGroup->LastStart(), NumberGroup->LastEnd());
  // FindGroup lets "${2}" and "${name}" share this path: digits are looked up as a number, other
  // names as a name.
  if (TPatternGroup* g = FindGroup(name)) {
    AppendToken(TReplaceToken::CreateGroupRef(g, kCaseNone, false));
    return Accept(s);
  }
  if (StrictGroups) Fail(kUndefinedNamed, name, CurrentPos.Offset, s.Pos.Offset);
  // With MissingGroupIsEmpty nothing is appended, but Accept still moves past the token, so the
  // reference disappears from the output.
  if (!MissingGroupIsEmpty) AppendText(TokenText(s));
  return Accept(s);
}

THookCode TRegexReplaceParser::HandleGroupPlaceholder(const TBackTrackInfo& s) {
  TPlaceholderOptions options;
  std::u16string name;
  // Rejecting before anything is appended leaves the replacement and CurrentPos as they were, so
  // the "%" can be read as text.
  if (!options.ParsePlaceholder(TokenText(s), name)) return kRegexReject;
  // name is "%group...%": the group's own name lies between "%group" and the final "%".
  constexpr size_t kPrefix = 6;  // "%group"
  // For "%group1%" the size is 8, so one character from index 6 is taken: "1". "%group%" has size
  // 7 and gives an empty name, which finds no group.
  std::u16string groupName = name.size() > kPrefix + 1 ? name.substr(kPrefix, name.size() - kPrefix - 1) : u"";
  std::u16string suffix;
  PlaceholderNameHook(groupName, suffix);
  if (TPatternGroup* g = FindGroup(groupName)) {
    AddGroupReference(g, options, suffix);
    return Accept(s);
  }
  // An unknown group is not an error here, even with StrictGroups: the whole text gets a second
  // chance as an ordinary placeholder.
  return HandlePlaceholder(s);
}

THookCode TRegexReplaceParser::HandlePlaceholder(const TBackTrackInfo& s) {
  // The CreatePlaceholder of this class returns nullptr, so "%name%" stays text unless a subclass
  // overrides it.
  TPatternPlaceholder* placeholder = CreatePlaceholder(TokenText(s));
  if (!placeholder) return kRegexReject;
  AppendToken(TReplaceToken::CreatePlaceholder(placeholder));
  return Accept(s);
}

void TRegexReplaceParser::AddGroupReference(TPatternGroup* group, const TPlaceholderOptions& options,
                                            std::u16string_view) {
  // The case conversion comes from the placeholder's own options, not from PendingCase. The suffix
  // is ignored here and serves overrides that split one off in PlaceholderNameHook.
  AppendToken(TReplaceToken::CreateGroupRef(group, options.CaseConversion, false));
}
