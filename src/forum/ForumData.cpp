// The line forms of the forum protocol's values.
#include "forum/ForumData.h"

#include <cmath>
#include <cstdio>

namespace forum {

const char16_t* const kForumNotEnoughData = u"Server did not send enough data";
const char16_t* const kForumIncorrectVersion = u"Server responded with an incorrect version";
const char16_t* const kForumAttachmentMissing = u"Attachment is missing";

namespace {

std::u16string Quoted(std::u16string_view Line) {
  // Long lines are cut in the message: the user needs to see what kind of text it was, not all of it.
  constexpr size_t kShown = 40;
  std::u16string text = u"'";
  text += Line.substr(0, kShown);
  if (Line.size() > kShown) text += u"...";
  return text + u"'";
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The digits at Line[From, From + Count) as a number, or -1 when any of them is not a digit.
int Digits(std::u16string_view Line, size_t From, size_t Count) {
  // Nothing here checks the length of the line: the caller must know that it reaches From + Count.
  int value = 0;
  for (size_t i = From; i < From + Count; ++i) {
    if (!IsDigit(Line[i])) return -1;
    value = value * 10 + (Line[i] - u'0');
  }
  return value;
}

// 2000 is a leap year (divisible by 400), 1900 is not (divisible by 100 only).
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

std::u16string Ascii(const char* text) { return plat::AsciiToUtf16(text); }

}  // namespace

// Each break character becomes one blank, so the length stays the same: "a\r\nb" turns into "a",
// two blanks and "b". This keeps a value on the single line the reader expects for it.
std::u16string ForumSafeLine(std::u16string_view Text) {
  std::u16string line(Text);
  for (char16_t& c : line)
    if (c == 0 || c == u'\n' || c == u'\r') c = u' ';
  return line;
}

// CR LF, a lone CR and a lone LF each end a line. Empty lines inside the text are kept, but a
// break at the very end adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b", and an empty text gives
// no lines.
TForumLines SplitForumLines(std::u16string_view Text) {
  TForumLines lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

// Accepts one optional sign followed by at least one digit and nothing else, not even blanks. Bad
// syntax, overflow and a value outside Min to Max all raise the same EForumConvertError.
int64_t ParseForumInteger(std::u16string_view Line, int64_t Min, int64_t Max) {
  size_t i = 0;
  const bool negative = !Line.empty() && Line[0] == u'-';
  if (!Line.empty() && (Line[0] == u'-' || Line[0] == u'+')) i = 1;
  bool ok = i < Line.size();
  // Accumulated as a negative number, which holds the lowest 64-bit value too.
  int64_t value = 0;
  for (; ok && i < Line.size(); ++i) {
    if (!IsDigit(Line[i])) {
      ok = false;
      break;
    }
    const int digit = Line[i] - u'0';
    // Tested before multiplying, because signed overflow is undefined. The division rounds toward
    // zero, which makes the limit exact: with -922337203685477580 so far, a digit 8 passes and
    // gives INT64_MIN, while a 9 moves the limit to -922337203685477579 and is refused.
    if (value < (INT64_MIN + digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 - digit;
  }
  // 9223372036854775808 fits only as a negative number: positive, it is out of range (and cannot be negated).
  if (ok && !negative) {
    if (value == INT64_MIN)
      ok = false;
    else
      value = -value;
  }
  if (!ok || value < Min || value > Max) throw EForumConvertError(Quoted(Line) + u" is not a valid integer value");
  return value;
}

std::u16string FormatForumDateTime(TDateTime Value) {
  // Zero stands for "no date" and travels as an empty line, which ParseForumDateTime turns back
  // into 0.
  if (Value == 0) return {};
  // Years 1 to 9999 are what the fixed positions of the reader can take back (with four digits).
  if (!std::isfinite(Value) || Value < -693593 || Value >= 2958466)
    throw EForumConvertError(u"The date cannot be written to the forum server");
  const plat::DateTimeParts p = plat::DecodeDateTime(Value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return Ascii(text);
}

TDateTime ParseForumDateTime(std::u16string_view Line) {
  if (Line.empty()) return 0;
  // The fields sit at fixed places: yyyy-mm-dd hh:nn:ss. What lies between them is not looked at.
  const int year = Line.size() >= 19 ? Digits(Line, 0, 4) : -1;
  // A line under 19 characters leaves year at -1, and the remaining fields are then not read at
  // all, which keeps Digits inside the line. Text after the seconds is ignored.
  const int month = year >= 0 ? Digits(Line, 5, 2) : -1;
  const int day = year >= 0 ? Digits(Line, 8, 2) : -1;
  const int hour = year >= 0 ? Digits(Line, 11, 2) : -1;
  const int minute = year >= 0 ? Digits(Line, 14, 2) : -1;
  const int second = year >= 0 ? Digits(Line, 17, 2) : -1;
  // The month is tested before DaysInMonth uses it as an index, so this order matters. A field
  // with a non-digit arrives as -1 and fails its lower bound; 2023-02-29 fails on the day.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    throw EForumConvertError(Quoted(Line) + u" is not a valid date and time");
  plat::DateTimeParts p;
  p.year = year, p.month = month, p.day = day, p.hour = hour, p.minute = minute, p.second = second;
  p.millisecond = 0;
  return plat::EncodeDateTime(p);
}

int32_t ReadForumCount(TForumData& Data) {
  const int32_t count = Data.ReadInteger();
  if (count < 0) throw EForumConvertError(u"The forum server sent a negative count");
  return count;
}

// ---- TForumDataStrings ----

void TForumDataStrings::NeedLines(int32_t N) {
  // The position is checked first so that the unsigned subtraction cannot wrap. With 5 lines and
  // position 3, two are left: N = 2 passes and N = 3 raises.
  if (N < 0 || FReadPos < 0 || static_cast<size_t>(FReadPos) > FLines.size() ||
      FLines.size() - static_cast<size_t>(FReadPos) < static_cast<size_t>(N))
    throw EForumError(kForumNotEnoughData);
}

// The reference points into FLines, so it holds only until the lines are changed.
const std::u16string& TForumDataStrings::NextLine() {
  NeedLines(1);
  return FLines[static_cast<size_t>(FReadPos++)];
}

// Anything but exactly "1" reads as false, including an empty line.
bool TForumDataStrings::ReadBool() { return NextLine() == u"1"; }

void TForumDataStrings::WriteBool(bool Value) { FLines.emplace_back(Value ? u"1" : u"0"); }

char16_t TForumDataStrings::ReadChar() {
  const std::u16string& line = NextLine();
  return line.empty() ? u'\0' : line[0];
}

void TForumDataStrings::WriteChar(char16_t Value) {
  // NUL is written as an empty line, which ReadChar reads back as NUL.
  if (Value == 0)
    FLines.emplace_back();
  else
    WriteString(std::u16string_view(&Value, 1));
}

TDateTime TForumDataStrings::ReadDateTime() { return ParseForumDateTime(NextLine()); }

void TForumDataStrings::WriteDateTime(TDateTime Value) { FLines.push_back(FormatForumDateTime(Value)); }

int32_t TForumDataStrings::ReadInteger() {
  // The limits passed here make the narrowing cast lossless: 2147483648 raises instead of
  // wrapping.
  return static_cast<int32_t>(ParseForumInteger(NextLine(), INT32_MIN, INT32_MAX));
}

void TForumDataStrings::WriteInteger(int32_t Value) { FLines.push_back(Ascii(std::to_string(Value).c_str())); }

int64_t TForumDataStrings::ReadInt64() { return ParseForumInteger(NextLine(), INT64_MIN, INT64_MAX); }

void TForumDataStrings::WriteInt64(int64_t Value) { FLines.push_back(Ascii(std::to_string(Value).c_str())); }

std::u16string TForumDataStrings::ReadString() { return NextLine(); }

void TForumDataStrings::WriteString(std::u16string_view Value) { FLines.push_back(ForumSafeLine(Value)); }

void TForumDataStrings::ReadStrings(TForumLines& Items) {
  NeedLines(1);
  const int32_t count = ReadForumCount(*this);
  // The whole block is checked before anything is copied, so a short reply leaves Items as it was.
  // Items is appended to, not replaced.
  NeedLines(count);
  Items.insert(Items.end(), FLines.begin() + FReadPos, FLines.begin() + FReadPos + count);
  FReadPos += count;
}

std::u16string TForumDataStrings::ReadText() {
  NeedLines(1);
  const int32_t count = ReadForumCount(*this);
  NeedLines(count);
  std::u16string text;
  for (int32_t i = 0; i < count; ++i) {
    text += FLines[static_cast<size_t>(FReadPos++)];
    // The last line gets a break too, so one line "a" becomes "a\r\n", while a count of 0 gives an
    // empty text.
    text += u"\r\n";
  }
  return text;
}

void TForumDataStrings::WriteStrings(const TForumLines& Items) {
  WriteInteger(static_cast<int32_t>(Items.size()));
  // An item with a line break would shift every later line of the text, so items get the same treatment as
  // single strings.
  for (const std::u16string& item : Items) FLines.push_back(ForumSafeLine(item));
}

void TForumDataStrings::Clear() {
  FLines.clear();
  FReadPos = 0;
  FVersion = 0;
  FAttachment.reset();
}

void TForumDataStrings::CheckAttachment() const {
  if (!FAttachment) throw EForumError(kForumAttachmentMissing);
}

void TForumDataStrings::ReadVersion(int32_t Max) {
  // Read outside the try block, so a missing line still reports too little data rather than a
  // wrong version.
  const std::u16string& line = NextLine();
  int32_t version = 0;
  try {
    version = static_cast<int32_t>(ParseForumInteger(line, INT32_MIN, INT32_MAX));
  } catch (const EForumConvertError&) {
    // An unreadable version counts as 0, which the range test below rejects like any other
    // unsupported number.
    version = 0;
  }
  FVersion = version;
  if (version < 1 || version > Max) throw EForumError(kForumIncorrectVersion);
}

void TForumDataStrings::WriteHeader(std::u16string_view Name) {
  // FVersion must be set before this call; after Clear it is 0, which ReadVersion refuses.
  WriteInteger(FVersion);
  FLines.emplace_back(Name);
}

}  // namespace forum
