// Placeholder options: the option syntax, arithmetic in order, letter case before padding, and the
// values that arithmetic cannot hold (division by zero, overflow).
#include <gtest/gtest.h>

#include <limits>

#include "pattern/VQPatternPlaceholder.h"

namespace {

// A placeholder whose options come from an option string.
std::unique_ptr<TPatternPlaceholder> WithOptions(std::u16string_view options) {
  auto p = std::make_unique<TPatternPlaceholder>();
  p->Options = std::make_unique<TPlaceholderOptions>();
  p->Options->Clear();
  EXPECT_TRUE(p->Options->ParseOptions(options));
  return p;
}

}  // namespace

TEST(PlaceholderOptions, FormattingOfTextValues) {
  struct Row {
    const char16_t* options;
    const char16_t* value;
    const char16_t* expected;
  } rows[] = {
      {u":+1:*2", u"5", u"12"},  // steps in order
      {u":*2+1", u"5", u"11"},   // a chain of operators after one colon
      {u":-10", u"3", u"-7"},
      {u":/2", u"-7", u"-3"},    // truncates toward zero
      {u":+1", u"abc", u"abc"},  // not an integer: taken as text
      {u":+1", u"5x", u"5x"},
      {u":4Z", u"7", u"0007"},
      {u":5C", u"ab", u"  ab "},
      {u":2R", u"abc", u"abc"},  // already wider than the width
      {u":5R", u"ab", u"ab   "},
      {u":4L", u"ab", u"  ab"},
      {u":4A", u"7", u"AAA7"},
      {u":4a", u"7", u"aaa7"},
      {u":U:6L", u"abc", u"   ABC"},  // case first, then padding
      {u":L", u"ABC", u"abc"},        // L without digits is lower case
      {u":I", u"hello big world", u"Hello Big World"},
      {u":F", u"hELLO wORLD", u"Hello world"},
      {u":*3:6Z", u"-4", u"000-12"},
      {u":/0", u"9", u"9"},      // division by zero leaves the value unchanged
      {u":/0:+1", u"9", u"10"},  // and the later steps still apply
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.options, r.options + std::char_traits<char16_t>::length(r.options)));
    auto p = WithOptions(r.options);
    p->SetText(r.value);
    EXPECT_EQ(p->Value, r.expected);
  }
}

TEST(PlaceholderOptions, SyntaxErrors) {
  for (const char16_t* bad : {u":10", u":x", u":+", u":+a", u":*2+", u"+1", u":", u":10Q", u":U:", u"::U",
                              u":99999999999Z", u":+99999999999", u":UL", u":A1B"}) {
    SCOPED_TRACE(std::string(bad, bad + std::char_traits<char16_t>::length(bad)));
    TPlaceholderOptions o;
    EXPECT_FALSE(o.ParseOptions(bad));
  }
}

TEST(PlaceholderOptions, FieldsAfterParsing) {
  TPlaceholderOptions o;
  o.Clear();
  ASSERT_TRUE(o.ParseOptions(u":A"));
  EXPECT_EQ(o.LetterNumber, 0);  // the letter-number option, not padding
  EXPECT_EQ(o.Padding, kPadNone);
  EXPECT_FALSE(o.IsEmpty());

  o.Clear();
  ASSERT_TRUE(o.ParseOptions(u":a12:5A:+3:f"));
  EXPECT_EQ(o.LetterNumber, 12);
  EXPECT_EQ(o.Width, 5);
  EXPECT_EQ(o.Padding, kPadCapitalA);
  EXPECT_EQ(o.CaseConversion, kCaseFirst);
  ASSERT_EQ(o.Math.size(), 1u);
  EXPECT_EQ(o.Math[0], (TPlaceholderMath{0, 3}));

  TPlaceholderOptions same, other;
  same.Clear();
  other.Clear();
  ASSERT_TRUE(same.ParseOptions(u":a12:5A:+3:f"));
  ASSERT_TRUE(other.ParseOptions(u":a12:5A:+4:f"));
  EXPECT_TRUE(o.Equals(same));
  EXPECT_FALSE(o.Equals(other));

  // Width without padding has no effect.
  TPlaceholderOptions empty;
  empty.Clear();
  empty.Width = 8;
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(PlaceholderOptions, ParsePlaceholderSplitsNameAndOptions) {
  TPlaceholderOptions o;
  std::u16string name;
  ASSERT_TRUE(o.ParsePlaceholder(u"%name:+1:*2%", name));
  EXPECT_EQ(name, u"%name%");
  EXPECT_EQ(o.Math.size(), 2u);

  o.Width = 3;
  ASSERT_TRUE(o.ParsePlaceholder(u"%name%", name));  // no options: cleared, same text
  EXPECT_EQ(name, u"%name%");
  EXPECT_TRUE(o.IsEmpty());
  EXPECT_EQ(o.Width, 0);

  // A colon just before the closing character is not an option start.
  ASSERT_TRUE(o.ParsePlaceholder(u"%a:", name));
  EXPECT_EQ(name, u"%a:");

  EXPECT_FALSE(o.ParsePlaceholder(u"%name:x%", name));
  EXPECT_TRUE(name.empty());
}

TEST(PlaceholderValues, ArithmeticWrapsAroundAndNeverFails) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  auto p = WithOptions(u":+1");
  EXPECT_EQ(p->ApplyMath(kMax), kMin);
  EXPECT_EQ(p->ApplyMath64(kMax), int64_t{kMax} + 1);  // no overflow in 64 bits

  p->Options->Math = {{3, -1}};  // minimum divided by -1 wraps to itself
  EXPECT_EQ(p->ApplyMath(kMin), kMin);
  p->Options->Math = {{2, 2}};
  EXPECT_EQ(p->ApplyMath64(std::numeric_limits<int64_t>::max()), -2);
  p->Options->Math = {{3, 0}};
  EXPECT_EQ(p->ApplyMath(17), 17);
  EXPECT_EQ(p->ApplyMath64(-17), -17);

  TPatternPlaceholder bare;  // no options: unchanged
  EXPECT_EQ(bare.ApplyMath(41), 41);
  bare.SetNumber(-5);
  EXPECT_EQ(bare.Value, u"-5");
}

TEST(PlaceholderValues, AnsiValuesAndFolding) {
  auto p = WithOptions(u":*10:I:6Z");
  p->SetAnsi("42");
  EXPECT_EQ(p->ValueAnsi, "000420");
  p->SetAnsi("ab cd");
  EXPECT_EQ(p->ValueAnsi, "0Ab Cd");
  p->SetNumberAnsi(3);
  EXPECT_EQ(p->ValueAnsi, "000030");

  auto a = WithOptions(u":5A");
  a->SetText(u"Xy");
  a->FoldCase();
  EXPECT_TRUE(a->Folded);
  EXPECT_EQ(a->Value, u"aaaxy");
  a->SetNumber(7);  // padding with "A" makes the value unfolded again
  EXPECT_FALSE(a->Folded);
  a->FoldCase();
  EXPECT_EQ(a->Value, u"aaaa7");

  TPatternPlaceholder plain;
  plain.SetText(u"\u00C4b");
  plain.SetAnsi("xY");
  plain.FoldCase();
  EXPECT_EQ(plain.Value, u"\u00E4b");
  EXPECT_EQ(plain.ValueAnsi, "XY");
  plain.SetText(u"Q");  // a new text is unfolded
  EXPECT_FALSE(plain.Folded);
}

TEST(PlaceholderValues, OptionsEqual) {
  TPatternPlaceholder none;
  TPlaceholderOptions empty;
  empty.Clear();
  EXPECT_TRUE(none.OptionsEqual(nullptr));
  EXPECT_TRUE(none.OptionsEqual(&empty));
  auto p = WithOptions(u":U");
  EXPECT_FALSE(p->OptionsEqual(nullptr));
  TPlaceholderOptions upper;
  upper.Clear();
  ASSERT_TRUE(upper.ParseOptions(u":u"));
  EXPECT_TRUE(p->OptionsEqual(&upper));
}
