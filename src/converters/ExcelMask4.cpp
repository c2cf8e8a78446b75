// Number-format masks: parsing into sections and rendering numbers, dates and times. See ExcelMask4.h.
#include "converters/ExcelMask4.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "converters/XLSUtils4.h"
#include "platform/datetime.h"

namespace {

using TK = TMaskToken;

// |Value| as decimal digits rounded to 15 significant digits: Value = 0.D1D2... x 10^Exp. No digits for zero;
// no trailing zeros.
struct TDecimalDigits {
  std::string Digits;
  int Exp = 0;
};

TDecimalDigits Decompose(double Value) {
  TDecimalDigits D;
  if (Value == 0) return D;
  char Buffer[40];
  // d.dddddddddddddde+XX, correctly rounded as printf's "%.14e" would give it.
  const auto End =
      std::to_chars(Buffer, Buffer + sizeof Buffer - 1, std::fabs(Value), std::chars_format::scientific, 14).ptr;
  *End = '\0';
  D.Digits.push_back(Buffer[0]);
  D.Digits.append(Buffer + 2, 14);
  D.Exp = std::atoi(Buffer + 17) + 1;
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  return D;
}

// Keeps the first Keep digits, rounding half away from zero on the digit that follows.
void RoundDigits(TDecimalDigits& D, int Keep) {
  if (Keep >= static_cast<int>(D.Digits.size())) return;
  if (Keep < 0) {
    D.Digits.clear();
    return;
  }
  const bool Up = D.Digits[static_cast<size_t>(Keep)] >= '5';
  D.Digits.resize(static_cast<size_t>(Keep));
  if (Up) {
    int i = Keep - 1;
    while (i >= 0 && D.Digits[static_cast<size_t>(i)] == '9') D.Digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++D.Digits[static_cast<size_t>(i)];
    } else {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Exp;
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
}

char DigitAt(const TDecimalDigits& D, int Index) {
  return Index >= 0 && Index < static_cast<int>(D.Digits.size()) ? D.Digits[static_cast<size_t>(Index)] : '0';
}

std::u16string Ascii(std::string_view S) { return std::u16string(S.begin(), S.end()); }

std::u16string Number(int64_t V, int MinDigits = 1) {
  std::string S = std::to_string(V);
  if (static_cast<int>(S.size()) < MinDigits) S.insert(0, static_cast<size_t>(MinDigits) - S.size(), '0');
  return Ascii(S);
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A month of a run of Count letters: number, two digits, short name, long name, first letter.
TK MonthToken(size_t Count) {
  return Count == 1   ? TK::Month
         : Count == 2 ? TK::Month2
         : Count == 3 ? TK::MonthShort
         : Count == 4 ? TK::MonthLong
                      : TK::MonthLetter;
}

bool IsDigitPlaceholder(TK K) { return K == TK::DigitOrNothing || K == TK::DigitOrSpace || K == TK::DigitOrZero; }
bool IsElapsed(TK K) { return K == TK::ElapsedHours || K == TK::ElapsedMinutes || K == TK::ElapsedSeconds; }

struct TColorName {
  std::u16string_view Name;
  uint32_t Color;
};
constexpr TColorName kColors[] = {{u"BLACK", 0x000000}, {u"CYAN", 0xFF00FF},  {u"MAGENTA", 0x800080},
                                  {u"WHITE", 0xFFFFFF}, {u"BLUE", 0xFF0000},  {u"GREEN", 0x008000},
                                  {u"RED", 0x0000FF},   {u"YELLOW", 0x00FFFF}};

// The content of a bracket: a currency text, an elapsed time, a colour; anything else (conditions, locale
// codes) changes nothing.
void ParseBracket(TMaskSection& S, std::u16string_view Raw) {
  std::u16string C(Raw);
  for (char16_t& c : C) c = Upper(c);
  if (!C.empty() && C[0] == u'$') {
    size_t Dash = C.find(u'-');
    S.Tokens.push_back({TK::Text, Dash == std::u16string::npos ? C : C.substr(1, Dash - 1)});
  } else if (C == u"H" || C == u"HH") {
    S.Tokens.push_back({TK::ElapsedHours, {}});
  } else if (C == u"M" || C == u"MM") {
    S.Tokens.push_back({TK::ElapsedMinutes, {}});
  } else if (C == u"S" || C == u"SS") {
    S.Tokens.push_back({TK::ElapsedSeconds, {}});
  } else {
    for (const TColorName& N : kColors)
      if (C == N.Name) S.Color = N.Color;
  }
  if (!S.Tokens.empty() && IsElapsed(S.Tokens.back().Kind)) S.DateTime = true;
}

// After "AM/PM", "am/pm" or "a/p": the nearest hour before it goes to the 12-hour clock.
void SwitchHourTo12(TMaskSection& S) {
  for (size_t i = S.Tokens.size(); i-- > 0;) {
    TK& K = S.Tokens[i].Kind;
    if (K == TK::Hour) K = TK::Hour12;
    if (K == TK::Hour2) K = TK::Hour12Two;
    if (K == TK::Hour12 || K == TK::Hour12Two) return;
  }
}

bool IsDigitChar(const TMaskItem& Item) {
  return Item.Kind == TK::Char && Item.Text.size() == 1 && Item.Text[0] >= u'0' && Item.Text[0] <= u'9';
}

// A fraction section ("# ?/?", "?/?", a written denominator such as "/100"): a "/" with digit placeholders right before
// it (the numerator) and placeholders or digits right after it (the denominator), in a number section without a decimal
// point or an exponent.
void FindFraction(TMaskSection& S) {
  if (S.DateTime || S.IsText || S.Exponent || S.HasDecimal) return;
  const int Count = static_cast<int>(S.Tokens.size());
  for (int t = 1; t + 1 < Count; ++t) {
    const TMaskItem& Item = S.Tokens[static_cast<size_t>(t)];
    if (Item.Kind != TK::Char || Item.Text != u"/") continue;
    if (!IsDigitPlaceholder(S.Tokens[static_cast<size_t>(t - 1)].Kind)) return;
    const TMaskItem& After = S.Tokens[static_cast<size_t>(t + 1)];
    if (!IsDigitPlaceholder(After.Kind) && !IsDigitChar(After)) return;
    S.Fraction = true;
    S.SlashPos = t;
    return;
  }
}

// Parses one section of a mask, a character or a run of characters at a time: quoted text, bracketed codes,
// date and time runs and the AM/PM markers take several characters; the rest one each. At the end the integer
// part is placed before the first digit placeholder and a fraction is looked for.
class TSectionParser {
 public:
  explicit TSectionParser(std::u16string_view Text) : T(Text), N(Text.size()) {}

  std::unique_ptr<TMaskSection> Parse() {
    size_t i = 0;
    while (i < N) i = Step(i);
    Finish();
    return std::move(Result);
  }

 private:
  // Reads the token at i and returns where the next one starts.
  size_t Step(size_t i) {
    const char16_t c = T[i];
    switch (c) {
      case u'"': return Quoted(i);
      case u'#': Digit(TK::DigitOrNothing); break;
      case u'?': Digit(TK::DigitOrSpace); break;
      case u'0': Digit(TK::DigitOrZero); break;
      case u'.':
        if (S.DecimalPos < 0) S.DecimalPos = static_cast<int>(S.Tokens.size());
        Add(TK::DecimalPoint);
        S.HasDecimal = true;
        break;
      case u',':
        // After a date or time field a comma is punctuation ("mmmm d, yyyy"), not a thousands separator.
        if (S.DateTime) {
          Add(TK::Char, u",");
          break;
        }
        S.Thousands = true;
        ++S.ScalingCommas;
        break;
      case u'%':
        Add(TK::Percent);
        S.Percent = true;
        break;
      case u'@':
        Add(TK::NoOp);
        S.IsText = true;
        S.Thousands = S.HasDecimal = S.Percent = S.Exponent = S.DateTime = false;
        break;
      case u'E':
      case u'e':
        if (i + 1 < N && (T[i + 1] == u'+' || T[i + 1] == u'-')) {
          Add(TK::NoOp, std::u16string(1, T[i + 1]));  // the sign rule of the exponent
          S.Exponent = true;
          return i + 2;
        }
        Add(TK::Char, std::u16string(1, c));
        break;
      case u'\\':
        if (i + 1 < N) Add(TK::Char, std::u16string(1, T[i + 1]));
        return i + 2;
      case u'_': return i + 2;
      case u'*': break;
      case u'[': return Bracket(i);
      case u'D':
      case u'H':
      case u'M':
      case u'S':
      case u'Y':
      case u'd':
      case u'h':
      case u'm':
      case u's':
      case u'y': return DateTimeRun(i);
      case u'a':
      case u'A': return AmPm(i);
      default: Add(TK::Char, std::u16string(1, c)); break;
    }
    return i + 1;
  }

  size_t Quoted(size_t i) {
    const size_t Close = T.find(u'"', i + 1);
    if (Close == std::u16string_view::npos) return N;
    Add(TK::Text, std::u16string(T.substr(i + 1, Close - i - 1)));
    return Close + 1;
  }

  size_t Bracket(size_t i) {
    const size_t Close = T.find(u']', i + 1);
    if (Close == std::u16string_view::npos) return N;
    ParseBracket(S, T.substr(i + 1, Close - i - 1));
    // Elapsed hours count as the last hour, so that "[h]:mm" shows minutes, as every reader expects.
    if (!S.Tokens.empty() && S.Tokens.back().Kind == TK::ElapsedHours)
      LastDateTime = static_cast<int>(S.Tokens.size()) - 1;
    return Close + 1;
  }

  // A run of one date or time letter; "m" is minutes after an hour and months otherwise, and an "s" turns the
  // month before it into minutes.
  size_t DateTimeRun(size_t i) {
    const char16_t L = Lower(T[i]);
    size_t j = i + 1;
    while (j < N && Lower(T[j]) == L) ++j;
    const size_t Count = j - i;
    const TK Last = LastDateTime >= 0 ? S.Tokens[static_cast<size_t>(LastDateTime)].Kind : TK::NoOp;
    S.DateTime = true;
    switch (L) {
      case u'y': Add(Count <= 2 ? TK::Year2 : TK::Year4); break;
      case u'm':
        if (Last == TK::Hour || Last == TK::Hour2 || Last == TK::ElapsedHours)
          Add(Count == 1 ? TK::Minute : TK::Minute2);
        else
          Add(MonthToken(Count));
        break;
      case u'd': Add(Count == 1 ? TK::Day : Count == 2 ? TK::Day2 : Count == 3 ? TK::DayShort : TK::DayLong); break;
      case u'h': Add(Count == 1 ? TK::Hour : TK::Hour2); break;
      case u's':
        if (Last == TK::Month) S.Tokens[static_cast<size_t>(LastDateTime)].Kind = TK::Minute;
        if (Last == TK::Month2) S.Tokens[static_cast<size_t>(LastDateTime)].Kind = TK::Minute2;
        Add(Count == 1 ? TK::Second : TK::Second2);
        break;
    }
    LastDateTime = static_cast<int>(S.Tokens.size()) - 1;
    return j;
  }

  // "a/p", "am/pm", "AM/PM", or a plain letter.
  size_t AmPm(size_t i) {
    Add(TK::Char, std::u16string(1, T[i]));
    const std::u16string_view Rest = T.substr(i);
    size_t Used = 1;
    if (Rest.starts_with(u"a/p")) {
      S.Tokens.back() = {TK::AP, {}};
      Used = 3;
    } else if (Rest.starts_with(u"am/pm")) {
      S.Tokens.back() = {TK::AmPmLower, {}};
      Used = 5;
    } else if (Rest.starts_with(u"AM/PM")) {
      S.Tokens.back() = {TK::AmPmUpper, {}};
      Used = 5;
    }
    if (Used > 1) SwitchHourTo12(S);
    return i + Used;
  }

  void Finish() {
    for (size_t t = 0; t < S.Tokens.size(); ++t) {
      const TK K = S.Tokens[t].Kind;
      if (!IsDigitPlaceholder(K) && K != TK::DecimalPoint) continue;
      S.Tokens.insert(S.Tokens.begin() + static_cast<std::ptrdiff_t>(t), TMaskItem{TK::IntegerPart, {}});
      if (S.DecimalPos >= static_cast<int>(t)) ++S.DecimalPos;
      if (IsDigitPlaceholder(K)) S.DateTime = false;
      break;
    }
    if (S.ScalingCommas > TExcelMask::kMaxScalingCommas) S.ScalingCommas = TExcelMask::kMaxScalingCommas;
    FindFraction(S);
  }

  void Add(TK Kind, std::u16string Text = {}) { S.Tokens.push_back({Kind, std::move(Text)}); }
  void Digit(TK Kind) {
    Add(Kind);
    if (S.HasDecimal) ++S.Decimals;
    S.ScalingCommas = 0;
  }

  std::u16string_view T;
  size_t N;
  std::unique_ptr<TMaskSection> Result = std::make_unique<TMaskSection>();
  TMaskSection& S = *Result;
  int LastDateTime = -1;  // the token made by the last date/time run
};

std::unique_ptr<TMaskSection> ParseSection(std::u16string_view T) { return TSectionParser(T).Parse(); }

bool EqualsIgnoreCase(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Lower(A[i]) != Lower(B[i])) return false;
  return true;
}

// Appends Piece reversed while the text stays within Limit characters.
void AppendReversed(std::u16string& Rev, std::u16string_view Piece, size_t Limit) {
  for (size_t i = Piece.size(); i-- > 0 && Rev.size() < Limit;) Rev.push_back(Piece[i]);
}

// The integer part of a number section: the tokens from Last back to the first, written right to left; the
// placeholders take the characters of IntChars from its end (the integer-part marker all that are left), the
// literals stand as they are. At most kMaxIntegerChars characters.
std::u16string IntegerWalk(const TMaskSection& S, int Last, std::u16string_view IntChars) {
  constexpr size_t Limit = TExcelMask::kMaxIntegerChars;
  std::u16string Rev;
  size_t Left = IntChars.size();  // integer characters not yet taken: IntChars[0, Left)
  // A minus sign that no placeholder took leads the whole text, ahead of literals written before the number
  // ("$"#,##0.00 shows -1234.5 as -$1,234.50, as spreadsheets do).
  bool LeadingMinus = false;
  for (int t = Last; t >= 0 && Rev.size() < Limit; --t) {
    const TMaskItem& Item = S.Tokens[static_cast<size_t>(t)];
    switch (Item.Kind) {
      case TK::Char:
      case TK::Text: AppendReversed(Rev, Item.Text, Limit); break;
      case TK::DigitOrNothing:
        if (Left > 0) Rev.push_back(IntChars[--Left]);
        break;
      case TK::DigitOrSpace: Rev.push_back(Left > 0 ? IntChars[--Left] : u' '); break;
      case TK::DigitOrZero: Rev.push_back(Left > 0 ? IntChars[--Left] : u'0'); break;
      case TK::Percent: Rev.push_back(u'%'); break;
      case TK::IntegerPart:
        LeadingMinus = Left > 0 && IntChars[0] == u'-';
        AppendReversed(Rev, IntChars.substr(LeadingMinus ? 1 : 0, LeadingMinus ? Left - 1 : Left), Limit);
        Left = 0;
        break;
      default: break;
    }
  }
  if (LeadingMinus) Rev.push_back(u'-');
  return std::u16string(Rev.rbegin(), Rev.rend());
}

}  // namespace

// --- Parsing ----------------------------------------------------------------------------------------------------

void TExcelMask::SetMask(std::u16string_view Value) {
  if (Value.size() > kMaxMaskLength) throw EXLSError(std::u16string(kMsgFormatStringTooLong));
  FMask = std::u16string(Value);
  FIsByteSize = Value == u"##,_b_y_t_e_s";
  FHideZero = false;
  std::u16string_view Text = EqualsIgnoreCase(Value, u"General") ? std::u16string_view(u"@") : Value;
  for (auto& S : FSections) S.reset();
  size_t Start = 0;
  int Index = 0;
  bool Quoted = false;
  for (size_t i = 0; i <= Text.size() && Index < 4; ++i) {
    if (i < Text.size() && Text[i] == u'"') Quoted = !Quoted;
    if (i < Text.size() && (Quoted || Text[i] != u';')) continue;
    if (i > Start) {
      FSections[static_cast<size_t>(Index)] = ParseSection(Text.substr(Start, i - Start));
      if (Index == 2) FSections[2]->ZeroSection = true;
    } else if (Index == 2) {
      FHideZero = true;  // "0;-0;" and "0;-0;;@": the zero section is written, and empty
    }
    ++Index;
    Start = i + 1;
  }
}

void TExcelMask::SetLocalePattern(std::u16string_view Pattern, bool FourDigitYear) {
  FMask = std::u16string(Pattern);
  FIsByteSize = false;
  FHideZero = false;
  for (auto& S : FSections) S.reset();
  auto Section = std::make_unique<TMaskSection>();
  Section->DateTime = true;
  auto Add = [&](TK Kind, std::u16string Text = {}) { Section->Tokens.push_back({Kind, std::move(Text)}); };
  const size_t N = Pattern.size();
  size_t i = 0;
  while (i < N) {
    const char16_t c = Pattern[i];
    if (c == u'\'') {
      // '' is a quote; 'text' is literal text, in which '' is a quote too.
      if (i + 1 < N && Pattern[i + 1] == u'\'') {
        Add(TK::Char, u"'");
        i += 2;
        continue;
      }
      std::u16string Text;
      size_t j = i + 1;
      for (; j < N; ++j) {
        if (Pattern[j] != u'\'') {
          Text.push_back(Pattern[j]);
        } else if (j + 1 < N && Pattern[j + 1] == u'\'') {
          Text.push_back(u'\'');
          ++j;
        } else {
          break;
        }
      }
      Add(TK::Text, Text);
      i = j + 1;
      continue;
    }
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
      Add(TK::Char, std::u16string(1, c == u'\u202F' || c == u'\u00A0' ? u' ' : c));
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < N && Pattern[j] == c) ++j;
    const size_t Count = j - i;
    i = j;
    switch (c) {
      case u'y':
      case u'Y':
      case u'u': Add(Count == 2 && !FourDigitYear ? TK::Year2 : TK::Year4); break;
      case u'M':
      case u'L': Add(MonthToken(Count)); break;
      case u'd': Add(Count == 1 ? TK::Day : TK::Day2); break;
      case u'E': Add(Count <= 3 ? TK::DayShort : TK::DayLong); break;
      case u'c':
      case u'e':
        if (Count >= 3) Add(Count == 3 ? TK::DayShort : TK::DayLong);
        break;
      case u'H':
      case u'k': Add(Count == 1 ? TK::Hour : TK::Hour2); break;
      case u'h':
      case u'K': Add(Count == 1 ? TK::Hour12 : TK::Hour12Two); break;
      case u'm': Add(Count == 1 ? TK::Minute : TK::Minute2); break;
      case u's': Add(Count == 1 ? TK::Second : TK::Second2); break;
      case u'a':
      case u'b':
      case u'B': Add(TK::AmPmUpper); break;
      default: break;  // era, zone, fractions and the like
    }
  }
  FSections[0] = std::move(Section);
}

bool TExcelMask::IsDateTime() const { return FSections[0] && FSections[0]->DateTime; }

const TMaskSection* TExcelMask::Choose(double& Value) const {
  if (Value < 0 && FSections[1]) {
    Value = -Value;
    return FSections[1].get();
  }
  if (Value == 0 && FSections[2]) return FSections[2].get();
  return FSections[0].get();
}

uint32_t TExcelMask::Color(double Value) const {
  const TMaskSection* S = Choose(Value);
  return S ? S->Color : 0;
}

// --- Plain number texts -----------------------------------------------------------------------------------------

std::u16string TExcelMask::General(double Value, const TXLSFormatSettings& Settings) {
  if (std::isnan(Value)) return u"NAN";
  if (std::isinf(Value)) return Value < 0 ? u"-INF" : u"INF";
  TDecimalDigits D = Decompose(Value);
  if (D.Digits.empty()) return u"0";
  std::u16string Out = Value < 0 ? u"-" : u"";
  const int Len = static_cast<int>(D.Digits.size());
  if (D.Exp >= -3 && D.Exp <= 15) {
    if (D.Exp <= 0) {
      Out += u"0" + Settings.DecimalSeparator + std::u16string(static_cast<size_t>(-D.Exp), u'0') + Ascii(D.Digits);
    } else {
      for (int i = 0; i < D.Exp; ++i) Out.push_back(static_cast<char16_t>(DigitAt(D, i)));
      if (Len > D.Exp)
        Out += Settings.DecimalSeparator + Ascii(std::string_view(D.Digits).substr(static_cast<size_t>(D.Exp)));
    }
    return Out;
  }
  Out.push_back(static_cast<char16_t>(D.Digits[0]));
  if (Len > 1) Out += Settings.DecimalSeparator + Ascii(std::string_view(D.Digits).substr(1));
  Out += u"E" + Number(D.Exp - 1);
  return Out;
}

std::u16string TExcelMask::ExponentForm(double Value, int Precision, int Digits, const TXLSFormatSettings& Settings) {
  if (!std::isfinite(Value)) return General(Value, Settings);
  TDecimalDigits D = Decompose(Value);
  RoundDigits(D, Precision);
  std::u16string Out = Value < 0 && !D.Digits.empty() ? u"-" : u"";
  Out.push_back(static_cast<char16_t>(DigitAt(D, 0)));
  if (Precision > 1) {
    Out += Settings.DecimalSeparator;
    for (int i = 1; i < Precision; ++i) Out.push_back(static_cast<char16_t>(DigitAt(D, i)));
  }
  const int Exponent = D.Digits.empty() ? 0 : D.Exp - 1;
  Out += Exponent < 0 ? u"E-" : u"E+";
  Out += Number(std::abs(Exponent), Digits);
  return Out;
}

TExcelMask::TExponentPlaces TExcelMask::ExponentPlaces(const TMaskSection& S) {
  TExponentPlaces P;
  bool AfterPoint = false, AfterE = false;
  for (const TMaskItem& Item : S.Tokens) {
    if (Item.Kind == TK::NoOp && !AfterE) {
      AfterE = true;
      P.PlusSign = Item.Text != u"-";
    } else if (Item.Kind == TK::DecimalPoint && !AfterE) {
      AfterPoint = true;
    } else if (IsDigitPlaceholder(Item.Kind)) {
      int& Count = AfterE ? P.Exponent : AfterPoint ? P.Fraction : P.Integer;
      ++Count;
      if (!AfterE && !AfterPoint && Item.Kind == TK::DigitOrZero) ++P.IntegerZeros;
      if (!AfterE && !AfterPoint && Item.Kind == TK::DigitOrNothing) P.Engineering = true;
    }
  }
  return P;
}

std::u16string TExcelMask::ScaledExponentForm(double Value, const TExponentPlaces& P,
                                              const TXLSFormatSettings& Settings) {
  const int Places = std::min(P.Integer, kMaxExponentPlaces), Fraction = std::min(P.Fraction, kMaxExponentPlaces);
  TDecimalDigits D = Decompose(Value);
  int Exponent = 0, IntDigits = 0;
  // The exponent for a first digit at 10^E: a multiple of the places with a "#" among them, else the one that
  // fills them all. Rounding may carry into a new first digit, which moves the exponent once more.
  const auto Place = [&](int E) {
    Exponent = P.Engineering ? (E >= 0 ? E / Places : -((-E + Places - 1) / Places)) * Places : E - (Places - 1);
    IntDigits = E - Exponent + 1;
  };
  if (!D.Digits.empty()) {
    Place(D.Exp - 1);
    const int Before = D.Exp;
    RoundDigits(D, IntDigits + Fraction);
    if (D.Exp != Before) Place(D.Exp - 1);
  }
  std::u16string Out = Value < 0 && !D.Digits.empty() ? u"-" : u"";
  std::u16string Whole;
  for (int i = 0; i < IntDigits; ++i) Whole.push_back(static_cast<char16_t>(DigitAt(D, i)));
  if (static_cast<int>(Whole.size()) < P.IntegerZeros)
    Whole.insert(0, static_cast<size_t>(P.IntegerZeros) - Whole.size(), u'0');
  Out += Whole;
  if (Fraction > 0) {
    Out += Settings.DecimalSeparator;
    for (int i = 0; i < Fraction; ++i) Out.push_back(static_cast<char16_t>(DigitAt(D, IntDigits + i)));
  }
  Out += u'E';
  if (Exponent < 0)
    Out += u'-';
  else if (P.PlusSign)
    Out += u'+';
  Out += Number(std::abs(Exponent), std::clamp(P.Exponent, 1, kMaxExponentPlaces));
  return Out;
}

std::u16string TExcelMask::Fixed(double Value, int Decimals, bool Thousands, const TXLSFormatSettings& Settings) {
  if (!std::isfinite(Value)) return General(Value, Settings);
  TDecimalDigits D = Decompose(Value);
  RoundDigits(D, D.Exp + Decimals);
  std::u16string Whole;
  if (D.Exp <= 0 || D.Digits.empty()) {
    Whole = u"0";
  } else {
    for (int i = 0; i < D.Exp; ++i) {
      if (Thousands && i > 0 && (D.Exp - i) % 3 == 0) Whole += Settings.ThousandSeparator;
      Whole.push_back(static_cast<char16_t>(DigitAt(D, i)));
    }
  }
  // A value that rounds to zero shows no minus sign.
  std::u16string Out = Value < 0 && !D.Digits.empty() ? u"-" + Whole : Whole;
  if (Decimals > 0) {
    Out += Settings.DecimalSeparator;
    for (int j = 0; j < Decimals; ++j)
      Out.push_back(static_cast<char16_t>(D.Digits.empty() ? '0' : DigitAt(D, D.Exp + j)));
  }
  return Out;
}

// --- Rendering --------------------------------------------------------------------------------------------------

std::u16string TExcelMask::FormatNumber(double Value, const TXLSFormatSettings& Settings) const {
  if (FIsByteSize) {
    if (Value == 0) return u"0 bytes";
    if (Value < 1024) return General(std::nearbyint(Value), Settings) + u" bytes";
    if (Value < 1048576.0) return Fixed(Value / 1024, 2, false, Settings) + u" kb";
    if (Value < 1073741824.0) return Fixed(Value / 1048576.0, 2, false, Settings) + u" Mb";
    return Fixed(Value / 1073741824.0, 2, false, Settings) + u" Gb";
  }
  if (Value == 0 && FHideZero) return {};
  double X = Value;
  const TMaskSection* S = Choose(X);
  if (!S || S->Tokens.empty() || S->IsText) return General(X, Settings);
  if (S->DateTime) {
    // Serials no calendar date belongs to render as numbers instead of failing the workbook.
    if (!(X >= 0 && X < kMaxDateSerial)) return General(Value, Settings);
    return RenderDateTime(*S, X, Settings);
  }
  if (!std::isfinite(X)) return General(X, Settings);
  if (S->Fraction) return RenderFraction(*S, X, Settings);
  if (S->Exponent) {
    const TExponentPlaces P = ExponentPlaces(*S);
    if (P.Integer > 1) return ScaledExponentForm(X, P, Settings);
    const int Precision = std::min(std::max(S->Decimals - 1, 2), 18);
    const int Digits = S->DecimalPos >= 0 && S->DecimalPos <= 4 ? S->DecimalPos : 0;
    return ExponentForm(X, Precision, Digits, Settings);
  }
  return RenderNumber(*S, X, Settings);
}

std::u16string TExcelMask::RenderNumber(const TMaskSection& S, double Value, const TXLSFormatSettings& Settings) const {
  double X = Value;
  if (S.ScalingCommas > 0) X /= std::pow(10.0, 3 * S.ScalingCommas);
  if (S.Percent) X *= 100;
  const std::u16string Text = S.ZeroSection ? std::u16string() : Fixed(X, S.Decimals, S.Thousands, Settings);
  const std::u16string& Sep = Settings.DecimalSeparator;
  const size_t SepAt = Sep.empty() ? std::u16string::npos : Text.find(Sep);
  const std::u16string_view All(Text);
  const std::u16string_view IntChars = SepAt == std::u16string::npos || SepAt == 0 ? All : All.substr(0, SepAt);
  const std::u16string_view FracChars =
      SepAt == std::u16string::npos ? std::u16string_view() : All.substr(SepAt + Sep.size());

  const int Count = static_cast<int>(S.Tokens.size());
  std::u16string Out = IntegerWalk(S, (S.DecimalPos >= 0 ? S.DecimalPos : Count) - 1, IntChars);
  if (!S.HasDecimal || S.DecimalPos < 0) return Out;
  size_t Next = 0;  // fraction characters taken
  for (int t = S.DecimalPos; t < Count; ++t) {
    const TMaskItem& Item = S.Tokens[static_cast<size_t>(t)];
    switch (Item.Kind) {
      case TK::DecimalPoint: Out += Sep; break;
      case TK::Char:
      case TK::Text: Out += Item.Text; break;
      case TK::DigitOrNothing:
        if (Next < FracChars.size()) Out.push_back(FracChars[Next++]);
        break;
      case TK::DigitOrSpace: Out.push_back(Next < FracChars.size() ? FracChars[Next++] : u' '); break;
      case TK::DigitOrZero: Out.push_back(Next < FracChars.size() ? FracChars[Next++] : u'0'); break;
      case TK::Percent: Out.push_back(u'%'); break;
      default: break;
    }
  }
  return Out;
}

void TExcelMask::ClosestFraction(double Value, int64_t MaxDenominator, int64_t& Numerator, int64_t& Denominator) {
  // Halving the Stern-Brocot interval around Value until a fraction lies within a hair of it, or the
  // denominators outgrow the limit; then the nearer of the two bounds.
  const double Whole = std::floor(Value);
  const double Rest = Value - Whole;
  int64_t LowN = 0, LowD = 1, UpN = 1, UpD = 1;
  while (LowD + UpD <= MaxDenominator) {
    const int64_t MidD = LowD + UpD, MidN = LowN + UpN;
    const double Diff = static_cast<double>(MidD) * Rest - static_cast<double>(MidN),
                 Tolerance = static_cast<double>(MidD) * 0.00001;
    if (Diff > Tolerance) {
      LowN = MidN, LowD = MidD;
    } else if (Diff < -Tolerance) {
      UpN = MidN, UpD = MidD;
    } else {
      LowN = UpN = MidN, LowD = UpD = MidD;
      break;
    }
  }
  const bool TakeLow =
      UpD > MaxDenominator || std::fabs(static_cast<double>(LowD) * Rest - static_cast<double>(LowN)) <
                                  std::fabs(static_cast<double>(UpD) * Rest - static_cast<double>(UpN));
  Numerator = TakeLow ? LowN : UpN;
  Denominator = TakeLow ? LowD : UpD;
  Numerator += static_cast<int64_t>(Whole) * Denominator;
}

std::u16string TExcelMask::RenderFraction(const TMaskSection& S, double Value,
                                          const TXLSFormatSettings& Settings) const {
  const int Count = static_cast<int>(S.Tokens.size());
  const int Slash = S.SlashPos;
  // The numerator: the placeholders right before the slash; the denominator: the placeholders and digits
  // right after it. Placeholders before the numerator make a mixed fraction (whole number, then the rest).
  int NumStart = Slash;
  while (NumStart > 0 && IsDigitPlaceholder(S.Tokens[static_cast<size_t>(NumStart - 1)].Kind)) --NumStart;
  int DenEnd = Slash + 1;
  std::string FixedDen;
  while (DenEnd < Count) {
    const TMaskItem& Item = S.Tokens[static_cast<size_t>(DenEnd)];
    if (IsDigitChar(Item)) {
      FixedDen.push_back(static_cast<char>(Item.Text[0]));
    } else if (IsDigitPlaceholder(Item.Kind)) {
      FixedDen.push_back('0');
    } else {
      break;
    }
    ++DenEnd;
  }
  // A denominator written as a number ("/100", "/8") is fixed; placeholders alone give the most digits.
  const bool Fixed = FixedDen.find_first_not_of('0') != std::string::npos;
  int64_t MaxDen = 1;
  if (Fixed) {
    MaxDen = std::min<int64_t>(std::strtoll(FixedDen.c_str(), nullptr, 10), kMaxFractionDenominator);
  } else {
    for (int i = Slash + 1; i < DenEnd; ++i) MaxDen = std::min<int64_t>(MaxDen * 10, kMaxFractionDenominator + 1);
    MaxDen -= 1;
  }
  bool Mixed = false;
  for (int t = 0; t < NumStart; ++t) Mixed = Mixed || IsDigitPlaceholder(S.Tokens[static_cast<size_t>(t)].Kind);

  const bool Negative = Value < 0;
  const double X = std::fabs(Value);
  double Whole = Mixed ? std::floor(X) : 0;
  const double Rest = X - Whole;
  // The closest fraction with a denominator up to MaxDen, or over the one written.
  int64_t Num = 0, Den = std::max<int64_t>(MaxDen, 1);
  if (Fixed)
    Num = std::llround(Rest * static_cast<double>(Den));
  else
    ClosestFraction(Rest, Den, Num, Den);
  if (Mixed && Num == Den && Num > 0) {
    Whole += 1;
    Num = 0;
  }
  if (!std::isfinite(Whole) || Whole >= 1e15 || (!Mixed && Rest * static_cast<double>(Den) >= 1e15))
    return General(Value, Settings);

  const std::u16string WholeText = Whole > 0 || (Mixed && Num == 0) ? Number(static_cast<int64_t>(Whole)) : u"";
  std::u16string Out = Negative && (Whole > 0 || Num > 0) ? u"-" : u"";
  Out += IntegerWalk(S, NumStart - 1, WholeText);
  // A whole number shows blanks where its fraction would stand.
  if (Mixed && Num == 0) {
    for (int t = NumStart; t < DenEnd; ++t) Out.push_back(u' ');
  } else {
    // The numerator, right-aligned in its placeholders (all its digits when they do not fit).
    const std::u16string NumText = Number(Num);
    std::u16string NumOut;
    size_t Taken = NumText.size();
    for (int t = Slash - 1; t >= NumStart; --t) {
      const TK K = S.Tokens[static_cast<size_t>(t)].Kind;
      if (Taken > 0)
        NumOut.insert(NumOut.begin(), NumText[--Taken]);
      else if (K == TK::DigitOrSpace)
        NumOut.insert(NumOut.begin(), u' ');
      else if (K == TK::DigitOrZero)
        NumOut.insert(NumOut.begin(), u'0');
    }
    if (Taken > 0) NumOut.insert(0, NumText.substr(0, Taken));
    Out += NumOut;
    Out += u'/';
    if (Fixed) {
      Out += Ascii(std::to_string(Den));
    } else {
      // The denominator, left-aligned: "?" places it leaves pad with blanks.
      const std::u16string DenText = Number(Den);
      Out += DenText;
      for (int t = Slash + 1 + static_cast<int>(DenText.size()); t < DenEnd; ++t)
        if (S.Tokens[static_cast<size_t>(t)].Kind == TK::DigitOrSpace) Out.push_back(u' ');
    }
  }
  // Whatever follows the denominator (literal text), as written.
  for (int t = DenEnd; t < Count; ++t) {
    const TMaskItem& Item = S.Tokens[static_cast<size_t>(t)];
    if (Item.Kind == TK::Char || Item.Kind == TK::Text) Out += Item.Text;
  }
  return Out;
}

std::u16string TExcelMask::RenderDateTime(const TMaskSection& S, double Value,
                                          const TXLSFormatSettings& Settings) const {
  constexpr int64_t kMsPerDay = 86400000;
  // The time is rounded to what the section shows of a second (whole milliseconds at least), so that a carry
  // reaches the seconds, minutes and days shown: 59.96 seconds under "mm:ss.0" is 01:00.0, never 00:59.0.
  int Shown = 0;
  for (size_t t = 0; t < S.Tokens.size(); ++t) {
    if (S.Tokens[t].Kind != TK::DecimalPoint) continue;
    int Digits = 0;
    while (Digits < 3 && t + 1 + static_cast<size_t>(Digits) < S.Tokens.size() &&
           S.Tokens[t + 1 + static_cast<size_t>(Digits)].Kind == TK::DigitOrZero)
      ++Digits;
    Shown = std::max(Shown, Digits);
  }
  const int64_t Unit = Shown == 1 ? 100 : Shown == 2 ? 10 : 1;  // milliseconds
  const int64_t TotalMs = std::llround(Value * static_cast<double>(kMsPerDay / Unit)) * Unit;
  const int64_t Days = TotalMs / kMsPerDay;
  const int64_t MsOfDay = TotalMs % kMsPerDay;
  const plat::DateTimeParts Date = plat::DecodeDateTime(static_cast<double>(Days));
  const int Hour = static_cast<int>(MsOfDay / 3600000), Minute = static_cast<int>(MsOfDay / 60000 % 60),
            Second = static_cast<int>(MsOfDay / 1000 % 60), Milli = static_cast<int>(MsOfDay % 1000);
  const int DayOfWeek = static_cast<int>((Days + 6) % 7);  // 0 is Sunday; serial 1 was a Sunday
  const int Hour12 = Hour % 12 == 0 ? 12 : Hour % 12;
  const auto& MonthShort = Settings.ShortMonthNames[static_cast<size_t>(Date.month - 1)];

  std::u16string Out;
  const size_t Count = S.Tokens.size();
  for (size_t t = 0; t < Count; ++t) {
    const TMaskItem& Item = S.Tokens[t];
    switch (Item.Kind) {
      case TK::Char:
        Out += Item.Text == u"/" ? Settings.DateSeparator : Item.Text == u":" ? Settings.TimeSeparator : Item.Text;
        break;
      case TK::Text: Out += Item.Text; break;
      case TK::Year2: Out += Number(Date.year % 100, 2); break;
      case TK::Year4: Out += Number(Date.year); break;
      case TK::Month: Out += Number(Date.month); break;
      case TK::Month2: Out += Number(Date.month, 2); break;
      case TK::MonthShort: Out += MonthShort; break;
      case TK::MonthLong: Out += Settings.LongMonthNames[static_cast<size_t>(Date.month - 1)]; break;
      case TK::MonthLetter: Out += MonthShort.substr(0, 1); break;
      case TK::Day: Out += Number(Date.day); break;
      case TK::Day2: Out += Number(Date.day, 2); break;
      case TK::DayShort: Out += Settings.ShortDayNames[static_cast<size_t>(DayOfWeek)]; break;
      case TK::DayLong: Out += Settings.LongDayNames[static_cast<size_t>(DayOfWeek)]; break;
      case TK::Hour: Out += Number(Hour); break;
      case TK::Hour2: Out += Number(Hour, 2); break;
      case TK::Hour12: Out += Number(Hour12); break;
      case TK::Hour12Two: Out += Number(Hour12, 2); break;
      case TK::Minute: Out += Number(Minute); break;
      case TK::Minute2: Out += Number(Minute, 2); break;
      case TK::Second: Out += Number(Second); break;
      case TK::Second2: Out += Number(Second, 2); break;
      case TK::ElapsedHours: Out += Number(TotalMs / 3600000); break;
      case TK::ElapsedMinutes: Out += Number(TotalMs / 60000); break;
      case TK::ElapsedSeconds: Out += Number(TotalMs / 1000); break;
      case TK::AmPmUpper: Out += Hour > 11 ? u"PM" : u"AM"; break;
      case TK::AmPmLower: Out += Hour > 11 ? u"pm" : u"am"; break;
      case TK::AP: Out += Hour > 11 ? u"p" : u"a"; break;
      case TK::DecimalPoint: {
        int Digits = 0;
        while (Digits < 3 && t + 1 < Count && S.Tokens[t + 1].Kind == TK::DigitOrZero) ++Digits, ++t;
        if (Digits > 0) Out += Settings.DecimalSeparator + Number(Milli, 3).substr(0, static_cast<size_t>(Digits));
        break;
      }
      default: break;
    }
  }
  return Out;
}
