// Colouring with a custom scheme: element order, nested and toggle sub-schemes, empty matches, back
// elements, colouring to the line end, actions, bracket records, re-colouring after edits, the background
// thresholds and the budget of parses off the parser's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "customscheme_fixtures.h"
#include "support/WaitUntil.h"

using namespace cscs;

namespace {

// These tests load small schemes, colour a text with them through Colored and compare the runs,
// records or exceptions with expected values. A scheme goes from With through Load into a parser,
// and Colored ties that parser to one text and its data until it is destroyed. Runs shows where a
// colour starts, and PerChar ignores how equal colours are split. Later tests cover edits, partial
// ranges, time budgets and the background thread. A parser serves one set of data at a time, so a
// second Colored on the same parser takes it over from the first.
struct RunCase {
  const char* what;
  Scheme scheme;
  std::string text;
  std::string runs;
};

TEST(CustomSchemeParse, RunsOfWholeTexts) {
  // Colour indexes: main plain 0, main elements 1.., then each sub-scheme's plain and elements.
  const Sub comment{.kind = 1, .els = {El{.regex = "\\*/", .sw = 1}}};      // toggle, left by "back"
  // The element matches a backslash and the character after it, so an escape inside the string
  // gets its own colour.
  const Sub str{.kind = 0, .els = {El{.regex = "\\\\."}}};                  // nested in a string match
  const Sub selfNested{.kind = 0, .els = {El{.regex = "b", .sw = 2 + 1}}};  // nests into itself
  const Sub other{.kind = 7, .els = {El{.regex = "q"}}};                    // neither nested nor toggle
  const RunCase cases[] = {
      {"first of two elements at one place wins", With({El{.regex = "ab"}, El{.regex = "abc"}}), "xabcx",
       "0:0 1:1 3:0"},
      {"leftmost match wins over element order", With({El{.regex = "c"}, El{.regex = "b"}}), "abc", "0:0 1:2 2:1"},
      {"toggle in and back out", With({El{.regex = "/\\*", .sw = 3}}, {comment}), "a/*b*/c", "0:0 1:1 3:2 4:3 6:0"},
      {"an unclosed toggle colours to the end", With({El{.regex = "/\\*", .sw = 3}}, {comment}), "a/*bc",
       "0:0 1:1 3:2"},
      {"nested sub-scheme covers the match", With({El{.regex = "\"[^\"]*\"", .sw = 3}}, {str}), "x\"a\\nb\"y",
       "0:0 1:2 3:3 5:2 7:0"},
      {"empty match colours one character", With({El{.regex = "x*"}}), "axxb", "0:1 1:1 3:1"},
      {"an empty match at the end of the text ends the walk", With({El{.regex = "$"}}), "ab", "0:0"},
      {"back in the main scheme stays in the main scheme", With({El{.regex = "b", .sw = 1}, El{.regex = "c"}}), "abc",
       "0:0 1:1 2:2"},
      {"a target of another kind colours without switching", With({El{.regex = "p", .sw = 3}}, {other}), "pq",
       "0:1 1:0"},
      {"to line end takes CR LF whole", With({El{.regex = "//", .toLineEnd = true}}), "a//b\r\nc", "0:0 1:1 6:0"},
      {"to line end of a match that ends in a line break", With({El{.regex = "#\\r", .toLineEnd = true}}), "#\r\nx",
       "0:1 3:0"},
      {"no elements: all plain", With({}), "abc", "0:0"},
      {"back returns to the sub-scheme that toggled in",
       With({El{.regex = "\\{", .sw = 3}},
            {Sub{.kind = 1, .els = {El{.regex = "\\[", .sw = 4}, El{.regex = "\\}", .sw = 1}}},
             Sub{.kind = 1, .els = {El{.regex = "\\]", .sw = 1}}}}),
       "a{b[c]d}e", "0:0 1:1 2:2 3:3 4:5 5:6 6:2 7:4 8:0"},
  };
  // Neighbouring runs of one colour are not merged. On "axxb" the pattern "x*" matches empty at 0,
  // "xx" at 1 and empty at 3, which gives three runs of colour 1.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = Load(c.scheme);
    Colored t(*p, c.text);
    t.ParseAll();
    EXPECT_EQ(t.Runs(), c.runs);
  }
  (void)selfNested;
}

TEST(CustomSchemeParse, FailuresOfTheWalk) {
  struct {
    Scheme scheme;
    std::string text;
    std::u16string message;
  } const cases[] = {
      {With({El{.regex = "a+", .sw = 2 + 1}}, {Sub{.kind = 0, .els = {El{.regex = "a", .sw = 2 + 1}}}}), "xaa",
       u"Circular nesting of subschemes not allowed"},
      {With({El{.regex = "a+", .sw = 2 + 1}}, {Sub{.kind = 0, .els = {El{.regex = "a", .sw = 1}}}}), "xaa",
       u"Toggle back subsyntax only allowed in subsyntaxes of type \"toggle\""},
  };
  // Both schemes load, and the failure comes only when the walk meets the switch. In the first,
  // the nested sub-scheme finds "a" and would enter itself again. In the second, it asks to go
  // back although it was nested and not toggled in.
  for (const auto& c : cases) {
    const auto p = Load(c.scheme);
    Colored t(*p, c.text);
    try {
      // Colored::Parse ends the parse on the data before it passes the exception on, so the object
      // can be destroyed normally afterwards.
      t.ParseAll();
      // Without this line a parse that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const ECSCSParse& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Toggling into the sub-scheme already in force is no circle.
  const auto p = Load(With({El{.regex = "a", .sw = 2}}));
  Colored t(*p, "aa");
  EXPECT_NO_THROW(t.ParseAll());
}

TEST(CustomSchemeParse, TogglesSwitchingOnEmptyMatchesStillProgress) {
  // Sub-schemes 1 and 2 switch to each other on empty matches; so does the main scheme into 1.
  const auto p = Load(With({El{.regex = "(?=b)", .sw = 3}},
                           {Sub{.kind = 1, .els = {El{.regex = "", .sw = 4}, El{.regex = "(?=b)|$", .sw = 4}}},
                            Sub{.kind = 1, .els = {El{.regex = "(?=b)", .sw = 3}}}}));
  Colored t(*p, "abab");
  t.ParseAll();
  // The whole text must be reached. An empty match does not move the position, so two schemes that
  // switch to each other at one place could otherwise go round forever.
  EXPECT_EQ(t.Data->ParsedTo, 4);
  // The value 2 sends the sub-scheme to the main scheme, which switches straight back in before
  // the same "b". The three in a row repeat this at neighbouring positions.
  const auto q = Load(With({El{.regex = "(?=b)", .sw = 3}}, {Sub{.kind = 1, .els = {El{.regex = "(?=b)", .sw = 2}}}}));
  Colored u(*q, "abbb");
  u.ParseAll();
  EXPECT_EQ(u.Data->ParsedTo, 4);
  EXPECT_EQ(u.PerChar().size(), 4u);
}

TEST(CustomSchemeParse, ActionsAndEvents) {
  const auto p = Load(With({El{.regex = "mail:(\\w+)", .action = actEmail, .p1 = "$1@example.com", .p2 = "to \\1"},
                            El{.regex = "go:\\w+", .action = actOpenBrowser}, El{.regex = "plain"}}));
  Colored t(*p, "x mail:bob go:there plain");
  t.ParseAll();
  TCSCSSyntaxData& d = t.Records();
  // There are three matches but two records, because the element for "plain" has no action.
  ASSERT_EQ(d.ActionCount(), 2);
  EXPECT_EQ(d.Actions[0].Position, 2);
  // The templates accept both "$1" and "\1" for the first capture, here "bob".
  EXPECT_EQ(d.Actions[0].Param1, u"bob@example.com");
  EXPECT_EQ(d.Actions[0].Param2, u"to bob");
  // Without templates both parameters are the matched text.
  EXPECT_EQ(d.Actions[1].Param1, u"go:there");
  EXPECT_EQ(d.Actions[1].Param2, u"go:there");
  std::vector<std::string> events;
  p->OnAction = [&](TVQLinearEditor*, TCSCSAction a, int64_t start, int64_t stop, const std::u16string& s,
                    const std::u16string& p1, const std::u16string& p2) {
    events.push_back(std::to_string(a) + " " + std::to_string(start) + "-" + std::to_string(stop) + " " + N(s) + " " +
                     N(p1) + " " + N(p2));
  };
  // Position 5 lies inside the match 2-10, so any character of the match triggers its action and
  // not just the first.
  EXPECT_TRUE(p->DoAction(nullptr, 5));
  EXPECT_FALSE(p->DoAction(nullptr, 0));   // plain text
  EXPECT_FALSE(p->DoAction(nullptr, 22));  // an element without action
  EXPECT_FALSE(p->DoHint(nullptr, 5));     // no hint handler
  // The calls that returned false did not reach the handler either.
  ASSERT_EQ(events.size(), 1u);
  // The leading 3 is the number of the mail action, and the stop position 10 is the one after the
  // last matched character.
  EXPECT_EQ(events[0], "3 2-10 mail:bob bob@example.com to bob");
}

TEST(CustomSchemeParse, BracketRecords) {
  const auto p = Load(With({
      El{.regex = "(\\()|(\\))", .open = "1", .close = "2", .pairing = "round"},
      // Both captures of one match: in text order.
      El{.regex = "(<)[a-z]*(>)", .open = "1", .close = "2", .pairing = "angle"},
      El{.regex = "(\\])[a-z]*(\\[)", .open = "2", .close = "1", .pairing = "x"},  // closing before opening
      El{.regex = "(#(#))", .open = "1", .close = "2", .pairing = "x"},            // overlapping: none
      El{.regex = "(begin|end)", .open = "1", .pairing = "kw-$1"},
      El{.regex = "!", .open = "2"},  // a group the regex does not have
      El{.regex = "@", .open = "0", .pairing = "at"},
  }));
  Colored t(*p, "(<ab>) ]z[ ## begin!@");
  t.ParseAll(true);
  TCSCSSyntaxData& d = t.Records();
  std::string got;
  for (const TCSCSBracketData& b : d.Brackets)
    got +=
        std::to_string(b.Start) + "-" + std::to_string(b.End) + (b.Opening ? "o" : "c") + N(b.PairingGroup->Name) + " ";
  // Records come in text order, so at 7 the closing bracket of "]z[" precedes the opening one at
  // 9. The "##" at 11 and the "!" at 19 leave no record. The name "kw-begin" is built from the
  // match, and "@" uses group 0, the whole match.
  EXPECT_EQ(got, "0-1oround 1-2oangle 4-5cangle 5-6cround 7-8cx 9-10ox 14-19okw-begin 20-21oat ");
  // Without bracket highlighting no records are made.
  Colored u(*p, "(x)");
  u.ParseAll(false);
  EXPECT_EQ(u.Records().BracketCount(), 0);
}

TEST(CustomSchemeParse, EditsRecolourToTheSameResultAsAFreshParse) {
  const Sub comment{.kind = 1, .els = {El{.regex = "\\*/", .sw = 1}}};
  const auto p = Load(With({El{.regex = "/\\*", .sw = 3}, El{.regex = "\\b(if|else)\\b"}, El{.regex = "\\d+"},
                            El{.regex = "(\\()|(\\))", .action = actExecute, .open = "1", .close = "2"}},
                           {comment}));
  const std::string base = "if (1) else 2\nx /* c\nd */ 33 if\nelse (4 (5))\n";
  // The records as "start-end" with the direction, then the action positions.
  auto records = [](Colored& c) {
    // The runs and records are read under the lock on the data, as in PerChar and Runs.
    TSyntaxDataLock lock(*c.Data);
    std::string out;
    for (int32_t i = 0; i < c.Records().BracketCount(); ++i)
      out += std::to_string(c.Records().BracketStart(i)) + (c.Records().Brackets[i].Opening ? "o " : "c ");
    for (const TCSCSActionData& a : c.Records().Actions) out += "a" + std::to_string(a.Position) + " ";
    return out;
  };
  // A positive erase length deletes and ignores the insert text. The edits open a comment at the
  // start, put a stray closing before one, erase "(1", insert brackets inside the comment, append
  // at the end and erase "5))".
  struct {
    int64_t pos;
    std::string insert;
    int64_t erase;
  } const edits[] = {
      {0, "/*", 0}, {16, "*/", 0}, {3, "", 2}, {22, "if (7 ", 0}, {static_cast<int64_t>(base.size()), "else)", 0},
      {41, "", 3}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.pos);
    Colored t(*p, base);
    t.ParseAll(true);
    if (e.erase > 0) {
      t.Text->DeleteBetween(e.pos, e.pos + e.erase);
      // The text is changed first and the data told afterwards, because the call passes the size
      // after the edit. The insertion below keeps the same order.
      t.Data->Deleted(e.pos, e.erase, t.Text->Size);
    } else {
      t.Text->InsertBytesAt(e.insert, static_cast<int64_t>(e.insert.size()), e.pos);
      t.Data->Inserted(e.pos, static_cast<int64_t>(e.insert.size()), t.Text->Size);
    }
    t.Parse(0, t.Text->Size, true);
    // The expected text is read back from the buffer, so the fresh parse sees exactly the bytes
    // that the edited one saw.
    std::string text;
    for (int64_t i = 0; i < t.Text->Size; ++i) {
      std::u16string s;
      t.Text->GetTextBetween(s, i, i + 1);
      text += static_cast<char>(s[0]);
    }
    // This points the shared parser at the new data. From here on t is only read and must not be
    // parsed again.
    Colored fresh(*p, text);
    fresh.ParseAll(true);
    // Compares colours by character, so a re-coloured text may be cut into runs differently and
    // still be equal.
    EXPECT_EQ(t.PerChar(), fresh.PerChar()) << text;
    EXPECT_EQ(records(t), records(fresh)) << text;
    EXPECT_EQ(t.Data->ParsedTo, t.Text->Size);
  }
}

TEST(CustomSchemeParse, VisibleRangeOfPerViewData) {
  const auto p = Load(With({El{.regex = "\\d+"}}));
  // The ranges below hold only for per-view data, so the test stops here if the scheme is classed
  // differently.
  ASSERT_TRUE(p->DataPerView);
  Colored t(*p, "ab 12 cd 34 ef 56");
  // The parse starts at the start of the line and ends after the match that crosses the requested end.
  auto r = t.Parse(6, 10);
  EXPECT_EQ(r.first, 0);
  // The request ends at 10, inside "34", which covers 9 and 10. The match is finished, so the
  // coloured part ends at 11.
  EXPECT_EQ(r.second, 11);
  EXPECT_EQ(t.Runs(), "0:0 3:1 5:0 9:1");
  // The next request continues from the start of the line that holds the end of the coloured region.
  r = t.Parse(12, 17);
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(t.PerChar(), "aaabbaaaabbaaaabb");
}

TEST(CustomSchemeParse, BackgroundThresholds) {
  const auto shared = Load(With({El{.regex = "/\\*", .sw = 3}}, {Sub{.kind = 1}}));
  // The scheme has no bracket pairs, so the flag is set by hand to bring the bracket threshold
  // into play.
  shared->HasBrackets = true;
  // A text of exactly the threshold size is still parsed by the caller, and one byte more goes to
  // the background. The requested range stays at 0 to 10, so only the text size decides.
  EXPECT_FALSE(shared->WantsBackgroundParse(false, 0, 10, 0, TCSCSParser::kThreshold));
  EXPECT_TRUE(shared->WantsBackgroundParse(false, 0, 10, 0, TCSCSParser::kThreshold + 1));
  EXPECT_FALSE(shared->WantsBackgroundParse(true, 0, 10, 0, TCSCSParser::kThresholdBrackets));
  EXPECT_TRUE(shared->WantsBackgroundParse(true, 0, 10, 0, TCSCSParser::kThresholdBrackets + 1));
  const auto perView = Load(With({El{.regex = "\\d+"}}));
  // The same small range of a per-view scheme stays with the caller even in a text of a billion
  // bytes.
  EXPECT_FALSE(perView->WantsBackgroundParse(false, 0, 10, 0, 1000000000));
}

TEST(CustomSchemeParse, HugeTextsAreColouredOnlyByPerViewSchemes) {
  const std::string text = "12 ab 34";
  const auto shared = Load(With({El{.regex = "\\d+"}, El{.regex = "/\\*", .sw = 3}}, {Sub{.kind = 1}}));
  const auto perView = Load(With({El{.regex = "\\d+"}}));
  for (TCSCSParser* p : {shared.get(), perView.get()}) {
    // The limit equals the text size of 8, so a text that just reaches the limit already counts as
    // huge. The shared scheme then leaves one plain run, while the per-view scheme colours both
    // numbers.
    p->MaxColoredSize = static_cast<int64_t>(text.size());
    Colored t(*p, text);
    t.ParseAll();
    EXPECT_EQ(t.Runs(), p->DataPerView ? "0:1 2:0 6:1" : "0:0");
  }
}

TEST(CustomSchemeParse, SlowSchemeOnTheCallersThreadSwitchesColouringOff) {
  // Each attempt reads to the end of the line and gives back character by character: quadratic, but no single
  // attempt is over the matcher's own step budget.
  const auto p = Load(With({El{.regex = "\\w*[0-9]"}}));
  ASSERT_TRUE(p->DataPerView);
  p->SyncBudget = std::chrono::milliseconds(50);
  // At 2^40 bytes a second the 100000 characters would take about a tenth of a microsecond, so the
  // fixed 50 milliseconds are what matters.
  p->SyncBytesPerSecond = int64_t{1} << 40;
  // No digit ever comes, so an attempt at position i runs over the remaining 100000 - i
  // characters. Together that is about five billion steps.
  Colored t(*p, std::string(100000, 'a'));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(t.ParseAll(), ECSCSTooSlow);
  // The bound is far above the budget on purpose, so it shows that the walk stops without failing
  // on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // The flag belongs to the data and not to the parser, so it outlasts the exception and governs
  // the next parse of this text.
  EXPECT_TRUE(t.Records().ColoringOff);
  // From then on the data is left plain, at once.
  t.ParseAll();
  EXPECT_EQ(t.Runs(), "0:0");
}

TEST(CustomSchemeParse, CatastrophicRegexEndsWithoutHanging) {
  // A row of "a" can be divided between the two nested repeats in exponentially many ways, and no
  // "b" ever ends the search.
  const auto p = Load(With({El{.regex = "(a+)+b"}, El{.regex = "c"}}));
  p->SyncBudget = std::chrono::milliseconds(200);
  Colored t(*p, std::string(100000, 'a') + "c");
  try {
    // Finishing and giving up are both accepted, because the time needed depends on the machine.
    // If it gives up, colouring must be switched off.
    t.ParseAll();
  } catch (const ECSCSTooSlow&) {
    EXPECT_TRUE(t.Records().ColoringOff);
  }
}

TEST(CustomSchemeParse, BackgroundParseGivesTheSameColours) {
  const auto p = Load(
      With({El{.regex = "/\\*", .sw = 4}, El{.regex = "\\b(if|else)\\b"}, El{.regex = "\\d+"},
            El{.regex = "\"[^\"]*\"", .sw = 3}},
           {Sub{.kind = 0, .els = {El{.regex = "\\\\."}}}, Sub{.kind = 1, .els = {El{.regex = "\\*/", .sw = 1}}}}));
  std::string text;
  while (text.size() <= TCSCSParser::kThreshold) text += "if 12 \"a\\\"b\" /* c\n 3 */ else x\n";
  // The text is just over the threshold, and the toggle sub-scheme makes the data shared, so the
  // parser asks for its thread.
  Colored background(*p, text);
  ASSERT_TRUE(p->WantsBackgroundParse(false, 0, 100, 0, background.Text->Size));
  // The parse is begun by hand because Colored::Parse would do the work on this thread.
  background.Data->BeginParse(0, background.Text->Size, nullptr);
  p->StartBackgroundParse(false, 0, 100, 0, background.Text->Size);
  ASSERT_TRUE(p->WaitForPosition(false, 0, background.Text->Size));
  // Reaching the last position does not mean that the thread is done. It must be idle before the
  // colours are read and before the parser gets other data below.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !p->IsBackgroundParsing(); }));
  const std::string colours = background.PerChar();
  // The direct parse covers the same large text on this thread, so the budget is raised to keep it
  // from being cut off.
  p->SyncBudget = std::chrono::minutes(10);
  Colored direct(*p, text);
  direct.ParseAll();
  // Comparing the length first shows that the background run reached the end, so two equally short
  // results cannot pass.
  EXPECT_EQ(colours.size(), text.size());
  EXPECT_EQ(colours, direct.PerChar());
}

TEST(CustomSchemeParse, ColoursFromThePalette) {
  // Style numbers of version 5: 9 Comment, 12 Reserved word, 26 Section header.
  const auto p = Load(With({El{.regex = "#", .style = 9, .toLineEnd = true},
                            El{.regex = "\\[", .style = 12, .sw = 3, .lineFromTarget = true}},
                           {Sub{.kind = 1, .style = 12, .els = {El{.regex = "\\]", .sw = 1}}, .bg = 26}}));
  const TSyntaxColors palette;
  // Palette indexes are one above the version 5 numbers, so 9, 12 and 26 are looked up as 10, 13
  // and 27. The colours are: main plain 0, "#" 1, "[" 2, sub-scheme plain 3 and "]" 4.
  p->SetColors(palette);
  const TCSCSSubSyntax& sub = *p->SubSchemes[1];
  EXPECT_EQ(sub.PlainColor.Style, fsBold);
  EXPECT_EQ(sub.LineColor.BGColor, palette.GetColors(27).BGColor);
  const TCSCSColor& comment = *p->SubSchemes[0]->Elements[0];
  EXPECT_EQ(comment.Color.FGColor, palette.GetColors(10).FGColor);
  // To the line end: the element's colour laid over its sub-scheme's line colour (none here).
  EXPECT_EQ(comment.LineColor.FGColor, palette.GetColors(10).FGColor);
  EXPECT_EQ(comment.LineColor.BGColor, clDefault);
  // The line colour of the sub-scheme the element switches into.
  EXPECT_EQ(p->GetLineColor(2)->BGColor, palette.GetColors(27).BGColor);
  EXPECT_EQ(p->GetLineColor(3)->BGColor, palette.GetColors(27).BGColor);
  // The parser hands out the address of the sub-scheme's own colour and not a copy.
  EXPECT_EQ(p->GetColor(3), &sub.PlainColor);
  EXPECT_EQ(p->GetLineColor(0)->BGColor, clDefault);
}

TEST(CustomSchemeParse, ScopeTexts) {
  const auto p = Load(With({El{.regex = "<", .sw = 3}},
                           {Sub{.kind = 1, .els = {El{.regex = ">", .sw = 1}}, .scope1 = "tag", .scope2 = "t2"}}));
  p->SubSchemes[0]->Scope1 = u"main";
  Colored t(*p, "a<b>c");
  std::u16string s1, s2;
  p->GetScopeTexts(s1, s2, 0);
  // Without runs the main scheme's texts are given.
  EXPECT_EQ(s1, u"main");  // no runs yet
  t.ParseAll();
  p->GetScopeTexts(s1, s2, 2);
  // In "a<b>c" position 2 is the "b" inside the sub-scheme. Position 4 is after ">" has switched
  // back, so the main scheme's text returns.
  EXPECT_EQ(s1, u"tag");
  EXPECT_EQ(s2, u"t2");
  p->GetScopeTexts(s1, s2, 4);
  EXPECT_EQ(s1, u"main");
}

}  // namespace
