// URL colouring: what the address pattern takes, and the click and hint events.
#include "editorfeatures/SyntaxURL.h"

#include <gtest/gtest.h>

#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// A run reduced to its text and colour, so the expected values read as words rather than offsets.
// The defaulted equality lets a whole vector of spans be compared in one check.
struct TSpan {
  std::u16string Text;
  int32_t Color;
  friend bool operator==(const TSpan&, const TSpan&) = default;
};

// GoogleTest uses this to print spans when a comparison fails. Each UTF-16 unit is narrowed to one
// char, which suits the ASCII texts used here.
std::ostream& operator<<(std::ostream& os, const TSpan& s) {
  return os << '"' << std::string(s.Text.begin(), s.Text.end()) << "\":" << s.Color;
}

// Colours one text in its constructor, so a test can query the result at once. The parser is
// handed plain pointers to Text and Data, so both must live as long as the parser is used.
struct TColoured {
  TVQEditorDataUnicodeString Text;
  TSyntaxParserURL Parser;
  std::unique_ptr<TSyntaxData> Data;
  explicit TColoured(std::u16string S) : Text(std::move(S)) {
    Data = Parser.CreateData();
    Parser.SetData(Data.get(), &Text);
    Data->BeginParse(0, Text.Size, nullptr);
    // Parse takes both bounds by reference and may move them, so EndParse gets the range as Parse
    // left it.
    int64_t from = 0, to = Text.Size;
    Parser.Parse(from, to, 0, Text.Size, false, true);
    int64_t a = 0, b = 0;
    Data->EndParse(a, b, from, to);
  }
  // The coloured stretches (colour other than 0) as text.
  std::vector<TSpan> Spans() const {
    std::vector<TSpan> spans;
    for (int32_t i = 0; i < Data->RunCount(); ++i) {
      const TSyntax r = Data->GetRun(i);
      if (r.Color == 0) continue;
      // A run stores its start but no end: it reaches to the start of the next run, or to the end
      // of the text for the last one.
      const int64_t end = i + 1 < Data->RunCount() ? Data->GetRun(i + 1).Start : Text.Size;
      std::u16string s;
      Text.GetTextBetween(s, r.Start, end);
      spans.push_back({s, r.Color});
    }
    return spans;
  }
};

// The cases fix where an address stops. A closing full stop, comma or unbalanced bracket stays
// outside, while the balanced "(b)" stays inside. A quote before the address lets it hold spaces
// up to the matching quote or the line end. The last part of a mail domain may have six letters
// ("travel") but not one or seven.
TEST(SyntaxParserURL, Addresses) {
  const std::pair<std::u16string, std::vector<TSpan>> cases[] = {
      {u"See http://example.com/page. Then", {{u"http://example.com/page", 1}}},
      {u"(see http://x.org/a_(b)) done", {{u"http://x.org/a_(b)", 1}}},
      {u"go to www.example.com, or ftp.example.org!", {{u"www.example.com", 1}, {u"ftp.example.org", 1}}},
      {u"say \"http://a.com/b c\" twice", {{u"\"http://a.com/b c\"", 1}}},
      {u"say \"http://a.com/b c\nnext", {{u"\"http://a.com/b c", 1}}},
      {u"say 'https://a.com/x y' twice", {{u"'https://a.com/x y'", 1}}},
      {u"write mailto:Joe.Doe@Example.COM today", {{u"mailto:Joe.Doe@Example.COM", 2}}},
      {u"joe@example.c and joe@example.abcdefg", {}},
      {u"joe@example.travel", {{u"joe@example.travel", 2}}},
      {u"tarvex:open/thing here", {{u"tarvex:open/thing", 1}}},
      {u"xhttp://no.example.com", {}},
      {u"plain text only", {}},
  };
  for (const auto& [text, spans] : cases) {
    TColoured c(text);
    EXPECT_EQ(c.Spans(), spans) << std::string(text.begin(), text.end());
  }
}

// In characters, the mail address covers 5 to 19 and the web address 28 to 47. So 6 hits the mail,
// 30 and 32 hit the link, and 1 and 22 fall on plain words.
TEST(SyntaxParserURL, ClicksAndHints) {
  TColoured c(u"mail joe@example.com or see http://example.com/x now");
  std::vector<std::u16string> urls, mails, hints;
  // Positions are byte offsets: two bytes a character in the string buffer.
  EXPECT_FALSE(c.Parser.DoAction(nullptr, 2 * 1)) << "plain text";
  EXPECT_TRUE(c.Parser.DoAction(nullptr, 2 * 32)) << "an address without a handler still counts as handled";
  c.Parser.OnClickURL = [&](TVQLinearEditor*, const std::u16string& s) { urls.push_back(s); };
  c.Parser.OnClickMail = [&](TVQLinearEditor*, const std::u16string& s) { mails.push_back(s); };
  c.Parser.OnHintURL = [&](TVQLinearEditor*, const std::u16string& s) { hints.push_back(s); };
  EXPECT_TRUE(c.Parser.DoAction(nullptr, 2 * 32));
  EXPECT_TRUE(c.Parser.DoAction(nullptr, 2 * 6));
  EXPECT_TRUE(c.Parser.DoHint(nullptr, 2 * 30));
  EXPECT_FALSE(c.Parser.DoHint(nullptr, 2 * 22));
  // Position 32 was clicked twice, but the first click came before a handler was set, so one entry
  // is expected.
  EXPECT_EQ(urls, std::vector<std::u16string>{u"http://example.com/x"});
  EXPECT_EQ(mails, std::vector<std::u16string>{u"joe@example.com"});
  EXPECT_EQ(hints, std::vector<std::u16string>{u"http://example.com/x"});
}

TEST(SyntaxParserURL, ColoursAndPerViewData) {
  TSyntaxParserURL p;
  EXPECT_TRUE(p.NeedsDataPerView(false));
  EXPECT_FALSE(p.WantsBackgroundParse(false, 0, 10, 0, 1'000'000'000));
  EXPECT_EQ(p.GetColorCount(), 3);
  EXPECT_EQ(p.GetColorName(2), u"email address");
  // Checked before SetColors runs, so that the different value expected below proves the palette
  // was applied.
  EXPECT_EQ(p.ColorURL.FGColor, 0xFF0000u);
  EXPECT_EQ(p.ColorMail.Cursor, cursor::HandPoint);
  EXPECT_TRUE(p.ColorPlain.SpellCheck);
  TSyntaxColors palette;
  p.SetColors(palette);
  EXPECT_EQ(p.ColorURL.FGColor, 0xE06000u) << "the palette's internet link";
  EXPECT_EQ(p.ColorURL.Cursor, cursor::HandPoint) << "cursors stay";
}

}  // namespace
