// Placeholder values and their formatting options.
//
// A placeholder is a named value ("%name%" or "%name:options%" in search terms and replacement texts)
// whose current text the matcher compares and the replacement builder inserts. The owners of the
// placeholder tables derive their own classes from TPatternPlaceholder and set the value before every use;
// setting formats it at once (arithmetic, letter case, padding), so readers always see the final text.
//
// Arithmetic is defined for every input: Int32 and Int64 results wrap around on overflow (two's
// complement), and a division by zero leaves the value unchanged, because values are set in the middle of
// a run where nobody expects an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPatternGroup;

// One arithmetic step: Op 0 add, 1 subtract, 2 multiply, 3 integer divide (truncating toward zero).
struct TPlaceholderMath {
  uint8_t Op = 0;
  int32_t Operand = 0;
  bool operator==(const TPlaceholderMath&) const = default;
};

enum : uint8_t {
  kPadNone = 0,
  kPadSpacesBefore = 1,  // "L"
  kPadSpacesAfter = 2,   // "R"
  kPadCentred = 3,       // "C"
  kPadZeros = 4,         // "Z"
  kPadCapitalA = 5,      // "A"
  kPadSmallA = 6,        // "a"
};

// Numbered as the string tools number their case kinds (ckUpper .. ckSentence).
enum : uint8_t {
  kCaseNone = 0,
  kCaseUpper = 1,     // "U"
  kCaseLower = 2,     // "L"
  kCaseInitials = 3,  // "I": initial capitals (title case)
  kCaseFirst = 4,     // "F": first letter capital (sentence case)
};

// The options written after the name: ":+1:*2", ":4Z", ":U:6L", ":A3".
class TPlaceholderOptions {
 public:
  int32_t Width = 0;
  uint8_t Padding = kPadNone;
  uint8_t CaseConversion = kCaseNone;
  // The number given with the "A" option; -1 when absent, 0 for "A" without digits.
  int32_t LetterNumber = -1;
  std::vector<TPlaceholderMath> Math;

  void Clear();
  // True when no option has an effect.
  bool IsEmpty() const;
  bool Equals(const TPlaceholderOptions& other) const;

  // Parses one or more options, each introduced by ":". False on a syntax error (the fields are then
  // partly set). A digit run that does not fit in an Int32 is a syntax error; so is a lone ":".
  bool ParseOptions(std::u16string_view text);
  // "%name:options%" parses the options and gives name "%name%"; text without a colon before its last
  // character clears the options and gives the text itself. False, with an empty name, on a syntax error.
  bool ParsePlaceholder(std::u16string_view text, std::u16string& name);
};

// The current value of one placeholder, already formatted.
class TPatternPlaceholder {
 public:
  std::u16string Value;
  std::string ValueAnsi;
  // When set, a replacement inserts the value in the letter case of this group's text.
  TPatternGroup* CaseGroup = nullptr;
  std::unique_ptr<TPlaceholderOptions> Options;
  // Value is lowercased and ValueAnsi uppercased for case-insensitive matching.
  bool Folded = false;

  TPatternPlaceholder() = default;
  virtual ~TPatternPlaceholder() = default;
  TPatternPlaceholder(const TPatternPlaceholder&) = delete;
  TPatternPlaceholder& operator=(const TPatternPlaceholder&) = delete;

  // The arithmetic steps applied in order; n unchanged without options. Overflow wraps around; a step
  // dividing by zero is skipped.
  int32_t ApplyMath(int32_t n) const;
  int64_t ApplyMath64(int64_t n) const;

  // Set a value and format it. A text that is a decimal Int32 (optional sign, digits only) goes through
  // the arithmetic steps when there are any; any other text is taken as it stands.
  void SetText(std::u16string_view s);
  void SetAnsi(std::string_view s);
  void SetNumber(int32_t n);
  void SetNumberAnsi(int32_t n);

  // Case conversion, then padding, of the current value.
  void FormatText();
  void FormatAnsi();
  // Lowercases Value and uppercases ValueAnsi (ASCII letters), once until the next change.
  void FoldCase();
  // True when both option sets are absent or empty, or both exist and are equal.
  bool OptionsEqual(const TPlaceholderOptions* options) const;

 private:
  bool HasMath() const { return Options && !Options->Math.empty(); }
};

// Lists of placeholders kept by the owners of placeholder tables (not owned by the lists).
using TPatternPlaceholderArray = std::vector<TPatternPlaceholder*>;
using TPatternPlaceholderArrayArray = std::vector<TPatternPlaceholderArray>;

// The decimal Int32 that s spells (an optional "+" or "-", then one or more digits), or false.
bool ParsePlaceholderInt(std::u16string_view s, int32_t& value);
