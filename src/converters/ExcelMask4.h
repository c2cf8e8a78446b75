// Number-format masks ("#,##0.00", "0.00%", "h:mm AM/PM", "_($#,##0_);[Red]($#,##0)"): a mask is parsed once
// into up to four sections (positive, negative, zero, text), each a token list with its flags, and a number is
// rendered through the section that fits it - digit placeholders, literals, thousands separators, scaling and
// percent; a fraction ("# ?/?": 3.25 is "3 1/4"); the exponent form; or a date or time.
//
// Rendering never fails on a number: a date or time section given a serial outside 0 to 2,958,465 (31 December
// 9999), or one that is not finite, renders the number in the general format instead. Mask characters without a
// meaning become literal characters; an unterminated quote or bracket ends its section.
//
// Where the rendering departs from a literal reading of the mask rules, it does so because the literal result is
// wrong for a reader: halves round away from zero on the number's 15-digit decimal form (0.25 under "0.0"
// gives 0.3, as the value was typed); elapsed hours, minutes and seconds are whole units of the time rounded to
// the millisecond (0.99 of a day under "[h]:mm" is 23:45, not 24:45); a time showing fractions of a second is
// rounded to them before it is split, so the carry reaches the fields (59.96 seconds under "mm:ss.0" is 01:00.0,
// never 00:59.0 or 00:59.9); elapsed hours count as an hour for the minute rule ("[h]:mm" shows minutes, not
// months); a comma after a date or time field is punctuation ("mmmm d, yyyy"). As spreadsheets show them: a minus
// sign that no digit placeholder takes leads the text ("$"0.00 gives -$1.50); an exponent mask with several
// places before the point scales the mantissa to them ("##0.0E+0" gives 12.3E+3, "00.0E+00" 12.3E+03); a zero
// section written empty ("0;-0;;@") shows zero as nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converters/XLSFormatSettings4.h"

inline constexpr std::u16string_view kMsgFormatStringTooLong = u"Format string more than 255 characthers";

enum class TMaskToken : uint8_t {
  Char,
  Text,
  DigitOrNothing,  // #
  DigitOrSpace,    // ?
  DigitOrZero,     // 0
  DecimalPoint,
  Percent,
  IntegerPart,  // inserted by the parser before the first digit placeholder or decimal point
  NoOp,         // "@" and an exponent's "E+" / "E-"
  Year2,
  Year4,
  Month,
  Month2,
  MonthShort,
  MonthLong,
  MonthLetter,
  Day,
  Day2,
  DayShort,
  DayLong,
  Hour,  // 24-hour clock
  Hour2,
  Hour12,
  Hour12Two,
  ElapsedHours,
  Minute,
  Minute2,
  ElapsedMinutes,
  Second,
  Second2,
  ElapsedSeconds,
  AmPmUpper,  // AM/PM
  AmPmLower,  // am/pm
  AP,         // a/p
};

struct TMaskItem {
  TMaskToken Kind;
  std::u16string Text;  // Char: one character; Text: the literal text
};

struct TMaskSection {
  std::vector<TMaskItem> Tokens;
  uint32_t Color = 0;
  bool IsText = false, Thousands = false, HasDecimal = false, Percent = false, Exponent = false, DateTime = false,
       ZeroSection = false, Fraction = false;
  int SlashPos = -1;      // of the fraction's "/" (a literal character token), when Fraction
  int DecimalPos = -1;    // of the decimal-point token, after the integer-part marker went in
  int Decimals = 0;       // digit placeholders after the decimal point (exponent digits included)
  int ScalingCommas = 0;  // commas after the last digit placeholder, at most 4
};

class TExcelMask {
 public:
  static constexpr size_t kMaxMaskLength = 255;
  static constexpr int kMaxScalingCommas = 4;
  static constexpr size_t kMaxIntegerChars = 299;
  // Serials a date or time can show: 0 (30 December 1899) to the last millisecond of 31 December 9999.
  static constexpr double kMaxDateSerial = 2958466.0;
  // The largest denominator a fraction is searched with (four "?" places).
  static constexpr int64_t kMaxFractionDenominator = 9999;
  // The most places an exponent form's mantissa parts and exponent take.
  static constexpr int kMaxExponentPlaces = 30;

  // Rendering uses Settings (the process's set when null); it must outlive the mask.
  explicit TExcelMask(const TXLSFormatSettings* Settings = nullptr) : FSettings(Settings) {}

  const std::u16string& Mask() const { return FMask; }
  // Parses Value. Longer than 255 characters: raises "Format string more than 255 characthers" (EXLSError) and
  // keeps the previous mask. "General" in any letter case is the text "@".
  void SetMask(std::u16string_view Value);
  // One date/time section from an ICU date pattern ("M/d/yy", "HH:mm", "h:mm a"): the locale's short date or
  // short time. y, yyy, yyyy: four-digit year; yy: two-digit year, or four digits with FourDigitYear (a short
  // date keeps its century, as desktop short dates do); M and L: month as number, two digits, short, long name,
  // first letter; d, dd: day; E to EEE: short day name, EEEE: long; H, HH and k, kk: 24-hour clock; h, hh and
  // K, KK: 12-hour clock (12 at noon and midnight); m, mm: minute (never a month); s, ss: second; a, b, B:
  // AM/PM; quoted text: literal text; other letters (era, zone, fraction) are left out; any other character is
  // a literal character, a no-break space a plain space. The mask text becomes the pattern.
  void SetLocalePattern(std::u16string_view Pattern, bool FourDigitYear);

  std::u16string FormatNumber(double Value) const { return FormatNumber(Value, Settings()); }
  std::u16string FormatNumber(double Value, const TXLSFormatSettings& Settings) const;
  // The first section's date/time flag; false without a first section.
  bool IsDateTime() const;
  // The colour of the section FormatNumber would use for Value (0 when none).
  uint32_t Color(double Value) const;
  const TMaskSection* Section(int Index) const { return FSections[static_cast<size_t>(Index)].get(); }

  // The general format: up to 15 significant digits, no thousands separator, fixed notation when the number of
  // digits before the point lies between -3 and 15, else "1.5E-10" / "1E20"; "NAN", "INF", "-INF".
  static std::u16string General(double Value, const TXLSFormatSettings& Settings);
  // The exponent form: a sign, one digit, the decimal separator, further digits up to Precision significant
  // digits, "E", "+" or "-", and at least Digits exponent digits.
  static std::u16string ExponentForm(double Value, int Precision, int Digits, const TXLSFormatSettings& Settings);
  // The fraction nearest to Value (not negative, below 1e15) whose denominator is at most MaxDenominator.
  static void ClosestFraction(double Value, int64_t MaxDenominator, int64_t& Numerator, int64_t& Denominator);
  // Value with exactly Decimals decimals (halves away from zero), a leading "-", grouped when Thousands.
  static std::u16string Fixed(double Value, int Decimals, bool Thousands, const TXLSFormatSettings& Settings);

 private:
  const TXLSFormatSettings& Settings() const { return FSettings ? *FSettings : TXLSFormatSettings::Process(); }
  const TMaskSection* Choose(double& Value) const;
  std::u16string RenderNumber(const TMaskSection& S, double Value, const TXLSFormatSettings& Settings) const;
  std::u16string RenderDateTime(const TMaskSection& S, double Value, const TXLSFormatSettings& Settings) const;
  // A fraction section: the closest fraction whose denominator fits the denominator's places (or the one
  // written), after the whole number when placeholders come before the numerator.
  std::u16string RenderFraction(const TMaskSection& S, double Value, const TXLSFormatSettings& Settings) const;

  // The digit places of an exponent section: before the point, of them "0"s, after it, after the "E".
  struct TExponentPlaces {
    int Integer = 0, IntegerZeros = 0, Fraction = 0, Exponent = 0;
    bool Engineering = false;  // a "#" before the point
    bool PlusSign = true;      // "E+": the sign always; "E-": only a minus
  };
  static TExponentPlaces ExponentPlaces(const TMaskSection& S);
  // The exponent form of a mask with several places before the point ("##0.0E+0", "00.00E+00"), as spreadsheets
  // show it: with a "#" among the places the exponent is a multiple of their count (engineering notation),
  // otherwise the mantissa fills them all; the places after the point are its decimals.
  static std::u16string ScaledExponentForm(double Value, const TExponentPlaces& P, const TXLSFormatSettings& Settings);

  const TXLSFormatSettings* FSettings;
  std::u16string FMask;
  bool FIsByteSize = false;
  bool FHideZero = false;  // the mask has a zero section with nothing in it: zero shows as an empty text
  std::array<std::unique_ptr<TMaskSection>, 4> FSections;
};
