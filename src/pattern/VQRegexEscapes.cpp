// The regex compiler's handlers of single characters outside classes: literals, backslash escapes,
// quotations, back-references, numeric escapes, Unicode properties and placeholders.
#include <cassert>

#include "pattern/VQRegexNumbers.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexProperties.h"

namespace {

// Turns the piece of regex text that the syntax has just matched into a pattern node, appends it
// with AppendToken and answers with a hook code: Accept ends a token, kRegexContinue lets a longer
// one go on, kRegexReject refuses the reading. Some tokens take two handlers that pass state
// through fields: Quoting and QuoteStart span a quotation, BackrefFirstDigit and BackrefFirstFound
// lead from HandleBackref to HandleBackrefDigits, PropertyNegated from HandlePropertyNegate to
// HandleProperty. References to groups not known yet wait in AddForwardRef for the end of the
// parse. Fail and UnknownToken throw, so the handlers need no return after them.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A token that never matches ("\P{Any}").
TPatternToken* CreateNever() {
  // Create() gives the node the parser also uses for an empty branch, so Empty is cleared before
  // Fail is set.
  TPatternToken* t = TPatternToken::Create();
  t->Empty = false;
  t->Fail = true;
  return t;
}

// The character of the simple letter escapes ("\n", "\t", ...) that stand for one control character; 0 for
// other letters. "\b" is a word boundary outside classes and backspace inside them, so it is not here.
char16_t ControlEscape(char16_t letter) {
  switch (letter) {
    case u'a': return 7;
    case u'e': return 27;
    case u'f': return 12;
    case u'n': return 10;
    case u'r': return 13;
    case u't': return 9;
    case u'v': return 11;
    default: return 0;
  }
}

}  // namespace

TPatternToken* TRegexParser::CreateLiteral(char16_t c, bool ignoreCase) {
  // NUL becomes a class of one character instead of a Char token: Char 0 is what HandleLiteral
  // leaves in a token that holds a text.
  if (c == 0) return TPatternToken::CreateClass(TPatternChar::Create(0).release(), false);
  return TPatternToken::CreateChar(c, false, ignoreCase);
}

TPatternToken* TRegexParser::CreateLiteralByte(uint8_t b, bool ignoreCase) {
  return TPatternToken::CreateByte(b, false, ignoreCase);
}

THookCode TRegexParser::HandleLiteral(const TBackTrackInfo& s) {
  const bool ci = CurrentOptions().CaseInsensitive;
  // In a byte regex c stays 0, which skips the surrogate test below; the byte itself is read by
  // TokenLastByte.
  const char16_t c = ByteRegex ? 0 : TokenLastChar(s);
  TPatternToken* t = LastToken;
  // A low surrogate right after the literal of its high half: the pair is one character, which a quantifier
  // repeats whole.
  if (c >= 0xDC00 && c <= 0xDFFF && t && t->Kind() == TTokenKind::Char && t->Char >= 0xD800 && t->Char <= 0xDBFF &&
      !t->Negated && t->MinCount == 1 && t->MaxCount == 1 && CurrentPos.Offset > RangeStartPos &&
      CharBefore(CurrentPos.Offset) == t->Char) {
    t->Text = {t->Char, c};
    t->Char = 0;
    t->OneChar = false;
    t->IgnoreCase = false;  // no case forms beyond the BMP
    return Accept(s);
  }
  AppendToken(ByteRegex ? CreateLiteralByte(TokenLastByte(s), ci) : CreateLiteral(c, ci));
  return Accept(s);
}

void TRegexParser::AppendQuoted(int64_t start, int64_t end) {
  // An empty quotation appends nothing and leaves LastToken at the token before it.
  if (end <= start) return;
  const bool ci = CurrentOptions().CaseInsensitive;
  if (ByteRegex) {
    ByteString bytes;
    Data->GetBytesBetween(bytes, start, end);
    // One token per byte lets a following quantifier find the last byte alone; the single text
    // token below is split by Quantify when that is needed.
    for (char b : bytes) AppendToken(CreateLiteralByte(static_cast<uint8_t>(b), ci));
    return;
  }
  const std::u16string text = TextBetween(start, end);
  AppendToken(text.size() == 1 ? CreateLiteral(text[0], ci) : TPatternToken::CreateText(text, ci));
}

// The quotation runs to "\E" or the end; the same handler (or the one of the end) closes it.
bool TRegexParser::StartQuotation(char16_t c, const TBackTrackInfo& s) {
  if (c != u'Q' || Quoting) return false;
  Quoting = true;
  // s.Pos is just past "\Q", so the quoted text starts here. Nothing is appended until the
  // quotation closes.
  QuoteStart = s.Pos.Offset;
  return true;
}

THookCode TRegexParser::HandleEscape(const TBackTrackInfo& s) {
  const char16_t c = TokenLastChar(s);
  if (StartQuotation(c, s)) return kRegexContinue;
  if (c == u'E') {
    if (!Quoting) Fail(s, u"\\E only allowed as part of a \\Q..\\E sequence", {}, u"characters.html#qe");
    Quoting = false;
    // Steps back over the "\E" itself. In "\Qa.b\E", counting one offset per character, QuoteStart
    // is 2 and s.Pos is 7, so the range 2 to 5 gives "a.b".
    AppendQuoted(QuoteStart, CharsBefore(s.Pos.Offset, 2));
    return Accept(s);
  }
  TPatternToken* node = nullptr;
  switch (c) {
    case u'A': node = TPatternToken::CreateSubjectEdge(true); break;
    case u'z': node = TPatternToken::CreateSubjectEdge(false); break;
    case u'Z': node = TPatternToken::CreateFinalBreakEnd(); break;
    case u'G': node = TPatternToken::CreateSearchStart(); break;
    case u'b':
    case u'y': node = TPatternToken::CreateWordBoundary(kWordBoundary); break;
    case u'B':
    case u'Y': node = TPatternToken::CreateWordBoundary(kNotWordBoundary); break;
    case u'm': node = TPatternToken::CreateWordBoundary(kWordStart); break;
    case u'M': node = TPatternToken::CreateWordBoundary(kWordEnd); break;
    // The capitals of "\d" and "\w" take the complement within kAllCategoryMask; "\S" instead
    // passes the negation on to the class token.
    case u'd': node = TPatternToken::CreateCategories(kDigitCategoryMask); break;
    case u'D': node = TPatternToken::CreateCategories(kAllCategoryMask & ~kDigitCategoryMask); break;
    case u'w': node = TPatternToken::CreateCategories(kWordCategoryMask); break;
    case u'W': node = TPatternToken::CreateCategories(kAllCategoryMask & ~kWordCategoryMask); break;
    case u's': node = TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Whitespace), false); break;
    case u'S': node = TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Whitespace), true); break;
    case u'X': node = TPatternToken::CreateGrapheme(); break;
    default:
      // A 0 from ControlEscape leads on to the letter test, which makes a letter without a meaning
      // an error, while "\." reaches the last branch. UnknownToken throws, so node is set by the
      // time it is appended.
      if (const char16_t control = ControlEscape(c)) {
        node = ByteRegex ? CreateLiteralByte(static_cast<uint8_t>(control), false) : CreateLiteral(control, false);
      } else if (IsAsciiLetter(c)) {
        UnknownToken(s);
      } else {
        // Any other character stands for itself.
        node = ByteRegex ? CreateLiteralByte(TokenLastByte(s), false) : CreateLiteral(c, false);
      }
  }
  AppendToken(node);
  return Accept(s);
}

THookCode TRegexParser::HandleEscapeAtEnd(const TBackTrackInfo& s) {
  // Outside a quotation this throws, so the rest runs for an open "\Q".
  if (!Quoting) UnknownToken(s);
  // A quotation without "\E" runs to the end of the regex; a final backslash is dropped.
  Quoting = false;
  int64_t end = s.Pos.Offset;
  // For "\Qab\" the end moves from 5 back to 4 and "ab" is appended.
  if (end > QuoteStart && CharBefore(end) == u'\\') end = CharsBefore(end, 1);
  AppendQuoted(QuoteStart, end);
  return Accept(s);
}

THookCode TRegexParser::HandleBackref(const TBackTrackInfo& s) {
  // The first digit counts as a complete reference at once, and HandleBackrefDigits may widen it.
  // With twelve groups "\12" refers to group 1 here and to group 12 afterwards; with eleven it
  // stays group 1, followed by a literal "2".
  BackrefFirstDigit = TokenLastChar(s) - u'0';
  TPatternGroup* group = FindNumberedGroup(BackrefFirstDigit);
  BackrefFirstFound = group != nullptr;
  const bool ci = CurrentOptions().CaseInsensitive;
  if (group)
    AppendToken(TPatternToken::CreateBackReference(group, ci));
  else
    AddForwardRef(RegexDecimal(BackrefFirstDigit), ci, false, s.Pos.Offset);
  return Accept(s);
}

THookCode TRegexParser::HandleBackrefDigits(const TBackTrackInfo& s) {
  if (s.Count == 0) return kRegexContinue;
  const std::u16string digits = TokenText(s);
  // Up to nine further digits after the first make ten, whose value fits int64_t; the comparison
  // below then keeps the lookup within int32_t.
  if (BackrefFirstFound && digits.size() < 10) {
    // "\12" names group 12 when it exists.
    int64_t number = BackrefFirstDigit;
    for (char16_t c : digits) number = number * 10 + (c - u'0');
    if (number <= 0x7FFFFFFF) {
      if (TPatternGroup* group = FindNumberedGroup(static_cast<int32_t>(number))) {
        // LastToken is still the node HandleBackref appended. It is pointed at the longer number's
        // group and keeps its place and case flag.
        LastToken->BackRef = group;
        group->Used = true;
        return Accept(s);
      }
    }
  }
  // Otherwise the further digits are ordinary characters.
  const bool ci = CurrentOptions().CaseInsensitive;
  // This is also the path when the first digit went to AddForwardRef: the pending reference keeps
  // that one digit.
  for (char16_t c : digits)
    AppendToken(ByteRegex ? CreateLiteralByte(static_cast<uint8_t>(c), ci) : CreateLiteral(c, ci));
  return Accept(s);
}

THookCode TRegexParser::HandleNamedBackref(const TBackTrackInfo& s) {
  const std::u16string name = GroupText(NumberGroup);
  const bool ci = CurrentOptions().CaseInsensitive;
  // FindGroup tries the text as a name first and then as a number. The name of a group that opens
  // later is kept for ResolveForwardRefs.
  if (TPatternGroup* group = FindGroup(name))
    AppendToken(TPatternToken::CreateBackReference(group, ci));
  else
    AddForwardRef(name, ci, false, s.Pos.Offset);
  return Accept(s);
}

THookCode TRegexParser::HandleGroupPlaceholder(const TBackTrackInfo& s) {
  // "%group" NAME [":" OPTIONS] "%"
  const std::u16string text = TokenText(s);
  // Cuts the six characters of "%group" and the final "%": "%group12%" has nine characters, so two
  // remain from position 6, "12".
  const std::u16string_view inner = std::u16string_view(text).substr(6, text.size() - 7);
  const size_t colon = inner.find(u':');
  const std::u16string_view name = inner.substr(0, colon);
  if (colon != std::u16string_view::npos) {
    TPlaceholderOptions options;
    if (!options.ParseOptions(inner.substr(colon))) return kRegexReject;
  }
  // An empty name has to stop here, since the digit test below would let it pass as a number.
  if (name.empty()) return kRegexReject;
  TPatternGroup* group = nullptr;
  bool numbered = true;
  int32_t number = 0;
  for (char16_t c : name)
    if (c < u'0' || c > u'9') numbered = false;
  // Nine digits give at most 999999999, which fits an int; a longer run is looked up as a name.
  // Unlike a backslash reference, a group not known yet fails at once instead of waiting for the
  // end of the parse.
  if (numbered && name.size() < 10) {
    number = RegexDigitsValue(name, 10);
    group = FindNumberedGroup(number);
    if (!group)
      Fail(s, u"Backreference to undefined numbered capturing group %d", {RegexDecimal(number)}, u"brackets.html");
  } else {
    group = FindNamedGroup(name);
    if (!group) Fail(s, u"Backreference to undefined named capturing group %s", {name}, u"named.html");
  }
  AppendToken(TPatternToken::CreateBackReference(group, CurrentOptions().CaseInsensitive));
  return Accept(s);
}

THookCode TRegexParser::HandlePlaceholder(const TBackTrackInfo& s) {
  TPatternPlaceholder* placeholder = CreatePlaceholder(TokenText(s));
  if (!placeholder) return kRegexReject;  // the "%" is an ordinary character
  AppendToken(TPatternToken::CreatePlaceholder(placeholder, CurrentOptions().CaseInsensitive));
  return Accept(s);
}

THookCode TRegexParser::HandleOctal(const TBackTrackInfo& s) {
  const std::u16string text = TokenText(s);  // "\0" and up to three octal digits
  // Dropping the backslash leaves the leading 0, which adds nothing to the value: "\0101" gives 64
  // + 1 = 65.
  const int value = RegexDigitsValue(std::u16string_view(text).substr(1), 8);
  // NUL needs the class form that CreateLiteral makes; other values become byte tokens even in a
  // regex of characters.
  AppendToken(value == 0 ? CreateLiteral(0, false)
                         : CreateLiteralByte(static_cast<uint8_t>(value), CurrentOptions().CaseInsensitive));
  return Accept(s);
}

THookCode TRegexParser::HandleHexChar(const TBackTrackInfo& s) {
  const std::u16string digits = GroupText(HexDigitsGroup);
  const int value = RegexDigitsValue(digits, 16);
  const std::u16string text = TokenText(s);
  // "\xHH" and "\x{HH}" are bytes; "\x{H}", "\x{HHH}", "\x{HHHH}" and "\uHHHH" characters.
  const bool byte = text.size() > 1 && text[1] == u'x' && digits.size() == 2;
  const bool ci = CurrentOptions().CaseInsensitive;
  if (value == 0)
    AppendToken(CreateLiteral(0, false));
  else if (byte)
    AppendToken(CreateLiteralByte(static_cast<uint8_t>(value), ci));
  else
    AppendToken(TPatternToken::CreateChar(static_cast<char16_t>(value), false, ci));
  return Accept(s);
}

THookCode TRegexParser::HandleControlChar(const TBackTrackInfo& s) {
  if (s.Count == 0) UnknownToken(s);  // "\c" without a letter
  const char16_t x = TokenLastChar(s);
  // Both cases give the same control character: "A" is 65 - 64 = 1 and "a" is 97 - 96 = 1.
  const char16_t value = static_cast<char16_t>(x < u'a' ? x - 64 : x - 96);
  AppendToken(ByteRegex ? CreateLiteralByte(static_cast<uint8_t>(value), false) : CreateLiteral(value, false));
  return Accept(s);
}

// ---- Unicode properties

TPatternToken* TRegexParser::CreatePropertyNode(const TBackTrackInfo& s, std::u16string_view name, bool negated) {
  // The first table that knows the name decides: POSIX classes, then categories, scripts and
  // blocks. A new name in an earlier table would hide the same name in a later one.
  if (const TRegexPosixClass posix = RegexPosixClassByName(name)) {
    if (posix.Mask) return TPatternToken::CreateCategories(negated ? kAllCategoryMask & ~posix.Mask : posix.Mask);
    return TPatternToken::CreateClass(const_cast<TPatternChar*>(posix.Set), negated);
  }
  if (const uint32_t mask = LookupCategory(name)) {
    // Negating a mask that covers all categories leaves 0, which selects nothing; a token that
    // fails stands for it.
    const uint32_t selected = negated ? kAllCategoryMask & ~mask : mask;
    return selected ? TPatternToken::CreateCategories(selected) : CreateNever();
  }
  if (const uint8_t script = LookupScript(name)) return TPatternToken::CreateScript(script, negated);
  if (const uint8_t block = LookupBlock(name)) return TPatternToken::CreateBlock(block, negated);
  Fail(s, u"%s is not a valid Unicode property", {name}, u"unicode.html#prop");
}

THookCode TRegexParser::HandleProperty(const TBackTrackInfo& s) {
  const bool negated = PropertyNegated;
  // Cleared as soon as it is read, so the negation counts for this one property.
  PropertyNegated = false;
  AppendToken(CreatePropertyNode(s, GroupText(PropertyGroup), negated));
  return Accept(s);
}

THookCode TRegexParser::HandleNegProperty(const TBackTrackInfo& s) {
  AppendToken(CreatePropertyNode(s, GroupText(PropertyGroup), true));
  return Accept(s);
}

THookCode TRegexParser::HandlePropertyNegate(const TBackTrackInfo& s) {
  // Runs before HandleProperty; a Count of 0 means the optional mark was absent and clears the
  // flag.
  PropertyNegated = s.Count > 0;
  return kRegexContinue;
}
