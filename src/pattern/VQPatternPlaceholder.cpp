// Placeholder options: parsing of the option syntax, arithmetic, letter case and padding.
//
// The option syntax is tiny and context-dependent (":L" is lower case, ":10L" padding), so it is parsed
// by hand in one pass rather than through a pattern.
#include "pattern/VQPatternPlaceholder.h"

#include <limits>

#include "text/VQStringTools.h"

// Reads the option syntax into TPlaceholderOptions and applies those options to the text and byte
// values of a placeholder. A setter runs the arithmetic steps when the input is a decimal number,
// stores the result, and then has FormatText or FormatAnsi convert its case and pad it. Both kinds
// of string share the templates below and differ in the converter and in the padding letter that
// undoes folding. Folded covers both values: FoldCase sets it, and setting plain text or padding
// with that letter clears it.
static_assert(kCaseUpper == ckUpper && kCaseLower == ckLower && kCaseInitials == ckTitle && kCaseFirst == ckSentence,
              "placeholder case options are handed to the string tools as they are");

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a run of at least one digit from text[i] on into an Int32; false on no digit or overflow.
bool ReadNumber(std::u16string_view text, size_t& i, int32_t& value) {
  if (i >= text.size() || !IsDigit(text[i])) return false;
  // The limit is tested after each digit, so v stays below 21474836480 and no digit run, however
  // long, can overflow it. On overflow value is unchanged, but i has already moved.
  int64_t v = 0;
  while (i < text.size() && IsDigit(text[i])) {
    v = v * 10 + (text[i++] - u'0');
    if (v > std::numeric_limits<int32_t>::max()) return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

int MathOp(char16_t c) {
  switch (c) {
    case u'+': return 0;
    case u'-': return 1;
    case u'*': return 2;
    case u'/': return 3;
    default: return -1;
  }
}

// One step in the integer type T, wrapping around on overflow (computed in the unsigned type, which is
// defined behaviour); a division by zero leaves n unchanged.
template <typename T>
T ApplyStep(T n, const TPlaceholderMath& step) {
  using U = std::make_unsigned_t<T>;
  const T operand = step.Operand;
  switch (step.Op) {
    case 0: return static_cast<T>(static_cast<U>(n) + static_cast<U>(operand));
    case 1: return static_cast<T>(static_cast<U>(n) - static_cast<U>(operand));
    case 2: return static_cast<T>(static_cast<U>(n) * static_cast<U>(operand));
    case 3:
      if (operand == 0) return n;
      // The minimum has no positive counterpart, so a signed division would be undefined; here
      // INT32_MIN divided by -1 gives INT32_MIN again.
      if (operand == -1) return static_cast<T>(U(0) - static_cast<U>(n));  // wraps for the minimum
      return n / operand;
    default: return n;
  }
}

// Pads s (a UTF-16 or byte string) to width by the padding kind.
template <typename S>
void Pad(S& s, int32_t width, uint8_t padding) {
  // Width is a minimum counted in code units or bytes; a longer value is never cut.
  if (padding == kPadNone || width <= 0 || static_cast<int64_t>(s.size()) >= width) return;
  const size_t n = static_cast<size_t>(width) - s.size();
  using C = typename S::value_type;
  switch (padding) {
    case kPadSpacesBefore: s.insert(0, n, C(' ')); break;
    case kPadSpacesAfter: s.append(n, C(' ')); break;
    case kPadCentred:
      // An odd rest puts the extra space in front: "ab" at width 5 gets two spaces before and one
      // after.
      s.insert(0, (n + 1) / 2, C(' '));
      s.append(n / 2, C(' '));
      break;
    // Zeros go in front of a minus sign too: "-5" at width 4 becomes "00-5".
    case kPadZeros: s.insert(0, n, C('0')); break;
    case kPadCapitalA: s.insert(0, n, C('A')); break;
    case kPadSmallA: s.insert(0, n, C('a')); break;
    default: break;
  }
}

// Case conversion, then padding. Padding with the letter that folding does not produce (capital A for the
// lowercased UTF-16 value, small a for the uppercased 8-bit value) leaves the value unfolded.
template <typename S, typename Convert>
void Format(S& value, const TPlaceholderOptions& o, Convert convert, uint8_t unfoldingPad, bool& folded) {
  if (o.CaseConversion != kCaseNone) value = convert(value, o.CaseConversion);
  const size_t before = value.size();
  Pad(value, o.Width, o.Padding);
  // A number set while Folded is true shows why: "8" padded to "AA8" must be folded again to
  // "aa8". If nothing was added, the flag keeps its state.
  if (o.Padding == unfoldingPad && value.size() != before) folded = false;
}

std::u16string DecimalText(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

bool ParsePlaceholderInt(std::u16string_view s, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - u'0');
    // One more than the maximum passes here so that "-2147483648" can be read; the test after the
    // sign is applied rejects 2147483648 itself.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

void TPlaceholderOptions::Clear() {
  Width = 0;
  Padding = kPadNone;
  CaseConversion = kCaseNone;
  LetterNumber = -1;
  Math.clear();
}

bool TPlaceholderOptions::IsEmpty() const {
  // A width or a padding kind alone does nothing, so ":0L" counts as empty, while ":A" does not
  // because it sets LetterNumber to 0.
  return (Padding == kPadNone || Width == 0) && CaseConversion == kCaseNone && LetterNumber < 0 && Math.empty();
}

bool TPlaceholderOptions::Equals(const TPlaceholderOptions& other) const {
  return Width == other.Width && Padding == other.Padding && CaseConversion == other.CaseConversion &&
         LetterNumber == other.LetterNumber && Math == other.Math;
}

// Each turn of the loop starts at a colon. Arithmetic steps add up in Math, while a repeated
// width, case or letter option overwrites the earlier one. Nothing is cleared first, so a caller
// reusing the object must call Clear.
bool TPlaceholderOptions::ParseOptions(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u':' || i + 1 >= text.size()) return false;
    const char16_t c = text[++i];
    if (MathOp(c) >= 0) {
      // Steps may follow each other without a new colon and run strictly left to right: ":+1*2"
      // turns 5 into 12, just as ":+1:*2" does.
      while (i < text.size() && MathOp(text[i]) >= 0) {
        TPlaceholderMath step;
        step.Op = static_cast<uint8_t>(MathOp(text[i++]));
        if (!ReadNumber(text, i, step.Operand)) return false;
        Math.push_back(step);
      }
    } else if (IsDigit(c)) {
      // A width needs a letter after it, so ":10" alone fails.
      if (!ReadNumber(text, i, Width) || i >= text.size()) return false;
      switch (text[i++]) {
        case u'L':
        case u'l': Padding = kPadSpacesBefore; break;
        case u'R':
        case u'r': Padding = kPadSpacesAfter; break;
        case u'C':
        case u'c': Padding = kPadCentred; break;
        case u'Z':
        case u'z': Padding = kPadZeros; break;
        case u'A': Padding = kPadCapitalA; break;
        case u'a': Padding = kPadSmallA; break;
        default: return false;
      }
    } else {
      ++i;
      switch (c) {
        case u'A':
        case u'a':
          LetterNumber = 0;
          // ReadNumber fails without a digit, so it is called only when one follows; a bare "A"
          // keeps the 0.
          if (i < text.size() && IsDigit(text[i]) && !ReadNumber(text, i, LetterNumber)) return false;
          break;
        case u'F':
        case u'f': CaseConversion = kCaseFirst; break;
        case u'I':
        case u'i': CaseConversion = kCaseInitials; break;
        case u'L':
        case u'l': CaseConversion = kCaseLower; break;
        case u'U':
        case u'u': CaseConversion = kCaseUpper; break;
        default: return false;
      }
    }
  }
  return true;
}

bool TPlaceholderOptions::ParsePlaceholder(std::u16string_view text, std::u16string& name) {
  size_t colon = std::u16string_view::npos;
  // The last character is left out of the search, so a colon there belongs to the name.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u':') {
      colon = i;
      break;
    }
  Clear();
  if (colon == std::u16string_view::npos) {
    name = text;
    return true;
  }
  // The options run from the colon up to the closing character: "%n:4Z%" has its colon at 2,
  // passes the 3 characters ":4Z" and yields the name "%n%".
  if (!ParseOptions(text.substr(colon, text.size() - 1 - colon))) {
    name.clear();
    return false;
  }
  name = std::u16string(text.substr(0, colon)) + u'%';
  return true;
}

int32_t TPatternPlaceholder::ApplyMath(int32_t n) const {
  if (Options)
    for (const TPlaceholderMath& step : Options->Math) n = ApplyStep<int32_t>(n, step);
  return n;
}

// The wider type wraps later: 2147483647 with ":+1" gives 2147483648 here but -2147483648 in
// ApplyMath.
int64_t TPatternPlaceholder::ApplyMath64(int64_t n) const {
  if (Options)
    for (const TPlaceholderMath& step : Options->Math) n = ApplyStep<int64_t>(n, step);
  return n;
}

void TPatternPlaceholder::SetText(std::u16string_view s) {
  int32_t n;
  // Without arithmetic steps the text is not read as a number, so "007" keeps its zeros; with
  // ":+1" it becomes "8".
  if (HasMath() && ParsePlaceholderInt(s, n)) {
    // Folded can stay as it is, since digits and a minus sign have no letter case.
    Value = DecimalText(ApplyMath(n));
  } else {
    Value = s;
    Folded = false;
  }
  FormatText();
}

void TPatternPlaceholder::SetAnsi(std::string_view s) {
  int32_t n;
  std::u16string wide(s.begin(), s.end());
  // Where char is signed, the copy above widens byte 0xE9 to 0xFFE9; this makes it 0x00E9.
  for (size_t i = 0; i < s.size(); ++i) wide[i] = static_cast<unsigned char>(s[i]);
  if (HasMath() && ParsePlaceholderInt(wide, n)) {
    ValueAnsi = std::to_string(ApplyMath(n));
  } else {
    ValueAnsi = s;
    Folded = false;
  }
  FormatAnsi();
}

void TPatternPlaceholder::SetNumber(int32_t n) {
  Value = DecimalText(ApplyMath(n));
  FormatText();
}

void TPatternPlaceholder::SetNumberAnsi(int32_t n) {
  ValueAnsi = std::to_string(ApplyMath(n));
  FormatAnsi();
}

void TPatternPlaceholder::FormatText() {
  if (Options) Format(Value, *Options, UnicodeConvertCase, kPadCapitalA, Folded);
}

void TPatternPlaceholder::FormatAnsi() {
  if (Options) Format(ValueAnsi, *Options, ByteConvertCase, kPadSmallA, Folded);
}

void TPatternPlaceholder::FoldCase() {
  if (Folded) return;
  Folded = true;
  Value = UnicodeLowerCase(Value);
  ValueAnsi = ByteUpperCase(ValueAnsi);
}

bool TPatternPlaceholder::OptionsEqual(const TPlaceholderOptions* options) const {
  const bool mineEmpty = !Options || Options->IsEmpty();
  const bool theirsEmpty = !options || options->IsEmpty();
  // This comes before Equals, which compares raw fields and would tell ":0L" from ":0R" although
  // neither has an effect.
  if (mineEmpty && theirsEmpty) return true;
  return Options && options && Options->Equals(*options);
}
