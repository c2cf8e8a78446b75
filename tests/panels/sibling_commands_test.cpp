// The action panel's sibling tool commands: which parts they apply to, the arrays sent (compared element by
// element with their types), the answers taken back into the part (single, list and delimited, a list answered by
// a single expression, unreadable answers leaving the part alone), the version-1 item under the caret, and the
// commands on the real panel with a fake tool that records its calls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <string>
#include <vector>

#include "action_panel_host.h"
#include "editorservices/DMSearchHandoff.h"
#include "panels/FrameActionSiblings.h"

using namespace actest;
using edsvc::EVariantError;

namespace {

// Checks the exchange between the action panel and two sibling tools at two levels: first the
// functions that build requests from a part and apply answers to it, then the panel itself with a
// recording fake. Data travels as variant arrays whose element types matter, so Typed writes them
// out as text and the tests compare strings. An answer that cannot be read raises EVariantError
// before the part is changed. The panel tests trigger a command, compare the ordered log of tool
// calls, and then deliver an answer through the fake's OnFinishAction or OnFinishRegex callback.
std::string U8s(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// An array with each element's type: y byte, w word, i integer, b Boolean, s string, [..] an array.
std::string Typed(const QVariantList& Array) {
  std::string out = "[";
  for (const QVariant& v : Array) {
    // Longer than the opening bracket means an element is already there, so a space is due; an
    // empty array stays [].
    if (out.size() > 1) out += ' ';
    // Switching on the stored type keeps a byte 1, an integer 1 and a Boolean true apart as y1, i1
    // and b1, which a comparison of values could treat alike.
    switch (v.typeId()) {
      case QMetaType::UChar: out += "y" + std::to_string(v.toInt()); break;
      case QMetaType::UShort: out += "w" + std::to_string(v.toInt()); break;
      case QMetaType::Int: out += "i" + std::to_string(v.toInt()); break;
      case QMetaType::Bool: out += v.toBool() ? "b1" : "b0"; break;
      case QMetaType::QString: out += "s'" + v.toString().toStdString() + "'"; break;
      case QMetaType::QVariantList: out += Typed(v.toList()); break;
      default: out += "?"; break;
    }
  }
  return out + "]";
}

std::unique_ptr<TTarvexAction> Part(TActionType Type, TSearchType Search) {
  // A replace action gets a target; the others get none. Tests that need a common replacement
  // change the target type afterwards.
  auto a = ActionOf(Type, Type == atReplace ? ttSame : ttNone);
  a->SearchType = Search;
  return a;
}

// One version-3 action as the tool sends it back.
QVariantList Answer(const char* Regex, const char* Replacement, bool DotAll, bool Insensitive, bool Free,
                    const char* Label = "") {
  edsvc::TMireloAction a;
  a.Regex = plat::Utf8ToUtf16(Regex);
  a.Replacement = plat::Utf8ToUtf16(Replacement);
  a.DotAll = DotAll;
  a.CaseInsensitive = Insensitive;
  a.FreeSpacing = Free;
  a.Label = plat::Utf8ToUtf16(Label);
  // Yields the layout the version-3 requests have: 13 elements, the label last at index 12.
  return edsvc::MireloActionArray(3, a, edsvc::TVariantNumbers::Byte);
}

TEST(SiblingCommands, WhichPartsTheCommandsApplyTo) {
  struct TCase {
    TSearchType Type;
    bool Mirelo, Sondrix;
    const char* Permissions;
    const char* Options;  // of a case-sensitive part without dot-all
  };
  const TCase cases[] = {
      {stLiteral, false, true, "[b1 b1 b0 b1 b0 b0]", "[y1 y1 y2 y1]"},
      {stLiteralList, false, false, "[b0 b0 b0 b0 b0 b0]", "[y1 y1 y2 y1]"},
      {stLiteralDelimited, false, false, "[b0 b0 b0 b0 b0 b0]", "[y1 y1 y2 y1]"},
      {stRegex, true, true, "[b1 b1 b0 b1 b0 b0]", "[y1 y1 y2 y1]"},
      {stRegexFree, true, true, "[b1 b1 b0 b1 b0 b0]", "[y1 y1 y2 y1]"},
      {stRegexList, true, true, "[b0 b0 b0 b0 b0 b0]", "[y0 y0 y2 y0]"},
      {stRegexFreeList, true, true, "[b0 b0 b0 b0 b0 b0]", "[y0 y0 y2 y2]"},
      {stRegexDelimited, true, false, "[b0 b0 b0 b0 b0 b0]", "[y1 y1 y2 y1]"},
      {stHex, false, true, "[b1 b1 b0 b1 b0 b0]", "[y1 y1 y2 y1]"},
      {stHexList, false, false, "[b0 b0 b0 b0 b0 b0]", "[y1 y1 y2 y1]"},
      {stHexDelimited, false, false, "[b0 b0 b0 b0 b0 b0]", "[y1 y1 y2 y1]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    // Single regexes and regex lists go to both tools. Literal and hex parts suit just the
    // generator, a delimited regex list just the other tool, and lists of literals or bytes
    // neither.
    EXPECT_EQ(MireloApplies(c.Type), c.Mirelo);
    EXPECT_EQ(SondrixApplies(c.Type), c.Sondrix);
    // Permissions are given for a single expression alone; a list or delimited part yields six
    // times false.
    EXPECT_EQ(Typed(MireloPermissions(c.Type)), c.Permissions);
    auto a = Part(atSearch, c.Type);
    a->CaseSensitive = true;
    // Parts other than the two regex lists send y1 for dot-all, case and free spacing. The lists
    // send their real state, y0 for off and y2 for on, so a free-spacing list ends in y2.
    EXPECT_EQ(Typed(SondrixPartOptions(*a)), c.Options);
  }
  // A list's options follow its dot-all and case options.
  auto a = Part(atSearch, stRegexList);
  a->DotAll = true;
  a->CaseSensitive = false;
  // Against [y0 y0 y2 y0] above, dot-all turns the first to y2 and dropping case sensitivity turns
  // the second; the fourth stays y0 since the type has no free spacing.
  EXPECT_EQ(Typed(SondrixPartOptions(*a)), "[y2 y2 y2 y0]");

  EXPECT_EQ(U8s(SiblingCaption(u"")), "Tarvex");
  EXPECT_EQ(U8s(SiblingCaption(u"/home/me/actions/tidy up.tva")), "Tarvex - [tidy up.tva]");
}

TEST(SiblingCommands, RequestsByPartForm) {
  // Elements 8 to 11, the same in each version-3 request here; the label follows as the 13th.
  const std::string tail = "y0 s'velmora' s'velmora' y0";
  // A single expression: element 1 and 3 follow the part's replacement, 7 its free spacing, 5 its case.
  auto single = Part(atReplace, stRegexFree);
  single->SearchText = u"a b";
  single->ReplaceText = u"x";
  single->DotAll = true;
  // Counting from 0, element 4 is dot-all. Case sensitivity was not set, so element 5, its
  // inverse, is b1.
  EXPECT_EQ(Typed(MireloRequest(*single)), "[y3 y1 s'a b' s'x' b1 b1 b1 b1 " + tail + " s'']");
  single->SearchType = stRegex;
  single->CaseSensitive = true;
  // As a search the part sends y0 in element 1, yet the stored x still goes along in element 3.
  single->ActionType = atSearch;
  EXPECT_EQ(Typed(MireloRequest(*single)), "[y3 y0 s'a b' s'x' b1 b0 b1 b0 " + tail + " s'']");

  // A list: the word 259, the integer count, one action per term with its label; own replacements only.
  auto list = Part(atReplace, stRegexList);
  list->SearchTexts = {u"a+", u"b+"};
  list->ReplaceTexts = {u"A", u"B"};
  list->TextLabels = {u"first", u""};
  // The second term is switched off and is sent all the same; the flag has no place in the array.
  list->TextEnabled = {true, false};
  EXPECT_EQ(Typed(MireloRequest(*list)), "[w259 i2 [y3 y1 s'a+' s'A' b0 b1 b1 b0 " + tail +
                                             " s'first'] [y3 y1 s'b+' s'B' b0 b1 b1 b0 " + tail + " s'']]");
  // A replacement common to all terms is not sent with each.
  list->ActionType = atMerge;
  list->TargetType = ttReplacement;
  ASSERT_TRUE(list->UsesCommonReplacement());
  list->SearchType = stRegexFreeList;
  EXPECT_EQ(Typed(MireloRequest(*list)), "[w259 i2 [y3 y0 s'a+' s'' b0 b1 b1 b1 " + tail +
                                             " s'first'] [y3 y0 s'b+' s'' b0 b1 b1 b1 " + tail + " s'']]");
  // The count follows SearchTexts, even though the other arrays still have two entries here.
  list->SearchTexts.clear();
  EXPECT_EQ(Typed(MireloRequest(*list)), "[w259 i0]");

  // Delimited: non-empty items, labels off the front at the prefix delimiter, replacements after theirs; never
  // free spacing.
  struct TDelimited {
    const char* Name;
    const char16_t *Text, *Prefix, *Search, *Replace;
    TActionType Type;
    std::string Sent;
  };
  // In the first row the text splits at ; into four pieces and the empty third is dropped, leaving
  // three. From one:a+=>A come the label one, the search a+ and the replacement A; b+ has neither
  // label nor replacement. In the second row the part is a search, so => is left inside the item,
  // and the blank line disappears.
  const TDelimited delimited[] = {
      {"labels and replacements", u"one:a+=>A;b+;;two:c=>", u":", u";", u"=>", atReplace,
       "[w259 i3 [y3 y1 s'a+' s'A' b0 b1 b1 b0 " + tail + " s'one'] [y3 y1 s'b+' s'' b0 b1 b1 b0 " + tail +
           " s''] [y3 y1 s'c' s'' b0 b1 b1 b0 " + tail + " s'two']]"},
      {"no delimiter: line breaks", u"x:1\r\n\r\ny=>2\r\n", u"", u"", u"=>", atSearch,
       "[w259 i2 [y3 y0 s'x:1' s'' b0 b1 b1 b0 " + tail + " s''] [y3 y0 s'y=>2' s'' b0 b1 b1 b0 " + tail + " s'']]"},
      {"no replacement delimiter", u"p=>q", u"", u"", u"", atReplace,
       "[w259 i1 [y3 y0 s'p=>q' s'' b0 b1 b1 b0 " + tail + " s'']]"},
  };
  for (const TDelimited& d : delimited) {
    SCOPED_TRACE(d.Name);
    auto a = Part(d.Type, stRegexDelimited);
    a->SearchText = d.Text;
    a->PrefixDelimiter = d.Prefix;
    a->SearchDelimiter = d.Search;
    a->ReplaceDelimiter = d.Replace;
    EXPECT_EQ(Typed(MireloRequest(*a)), d.Sent);
  }
}

TEST(SiblingCommands, SingleAnswers) {
  // Element 7 picks regex or regex free; 5 is the inverse of the case option.
  auto a = Part(atReplace, stRegex);
  a->SearchText = u"old";
  // The arguments after the texts are dot-all true, case-insensitive false and free spacing true,
  // which give the type change and both flags checked below.
  ApplyMireloAnswer(*a, stRegex, Answer("\\d+ x", "<$0>", true, false, true));
  EXPECT_EQ(a->SearchType, stRegexFree);
  EXPECT_EQ(a->SearchText, u"\\d+ x");
  EXPECT_EQ(a->ReplaceText, u"<$0>");
  EXPECT_TRUE(a->DotAll);
  EXPECT_TRUE(a->CaseSensitive);

  // A list answered with one expression becomes a single regex part.
  auto list = Part(atReplace, stRegexList);
  list->SearchTexts = {u"a", u"b"};
  list->ReplaceTexts = {u"A", u"B"};
  list->TextEnabled = {true, true};
  list->TextLabels = {u"", u""};
  ApplyMireloAnswer(*list, stRegexList, Answer("a|b", "Z", false, true, false));
  EXPECT_EQ(list->SearchType, stRegex);
  EXPECT_EQ(list->SearchText, u"a|b");
  EXPECT_EQ(list->ReplaceText, u"Z");
  EXPECT_FALSE(list->CaseSensitive);
  // The same for a delimited list.
  auto delimited = Part(atSearch, stRegexDelimited);
  delimited->SearchText = u"a\r\nb";
  ApplyMireloAnswer(*delimited, stRegexDelimited, Answer("[ab]", "", false, false, false));
  EXPECT_EQ(delimited->SearchType, stRegex);
  EXPECT_EQ(delimited->SearchText, u"[ab]");
}

TEST(SiblingCommands, ListAnswers) {
  auto list = Part(atReplace, stRegexFreeList);
  list->SearchTexts = {u"a"};
  list->ReplaceTexts = {u"A"};
  list->TextLabels = {u"old"};
  list->TextEnabled = {false};
  list->Formulas = {u"f"};
  // A list answer is the mark, an integer count and then one full action for each term; here one
  // term grows to three.
  QVariantList three = {QVariant::fromValue(edsvc::kMireloActionListMark), 3,
                        Answer("x", "X", false, false, true, "l1"), Answer("y", "Y", false, false, true),
                        Answer("z", "", false, false, true, "l3")};
  ApplyMireloAnswer(*list, stRegexFreeList, three);
  EXPECT_EQ(list->SearchType, stRegexFreeList) << "a list keeps its type";
  EXPECT_EQ(list->SearchTexts, (std::vector<std::u16string>{u"x", u"y", u"z"}));
  EXPECT_EQ(list->ReplaceTexts, (std::vector<std::u16string>{u"X", u"Y", u""}));
  EXPECT_EQ(list->TextLabels, (std::vector<std::u16string>{u"l1", u"", u"l3"}));
  EXPECT_EQ(list->TextEnabled, (std::vector<bool>{false, true, true})) << "new terms are enabled, old ones keep theirs";
  EXPECT_EQ(list->Formulas.size(), 3u);
  EXPECT_EQ(list->Formulas[0], u"f");

  // A common replacement was not sent: the terms' own stored replacements stay as they were.
  list->ActionType = atMerge;
  list->TargetType = ttReplacement;
  ApplyMireloAnswer(*list, stRegexFreeList,
                    {QVariant::fromValue(edsvc::kMireloActionListMark), 1, Answer("w", "", false, false, true)});
  EXPECT_EQ(list->SearchTexts, (std::vector<std::u16string>{u"w"}));
  // Shrinking from three terms to one cuts the replacements too, and X survives from the answer
  // before although this one carried an empty text.
  EXPECT_EQ(list->ReplaceTexts, (std::vector<std::u16string>{u"X"}));

  // A delimited list is written again with the part's delimiters: no prefix for an empty label, the
  // replacement delimiter only when the items carry their own replacements.
  struct TCase {
    const char* Name;
    const char16_t *Prefix, *Search, *Replace;
    TActionType Type;
    const char16_t* Text;
  };
  // The first row writes l1::x=X, then y=Y with no prefix because its label is empty, then l3::z=
  // with a delimiter although its replacement is empty. Without a prefix delimiter the labels are
  // lost, as in the second row.
  const TCase cases[] = {
      {"all delimiters", u"::", u";", u"=", atReplace, u"l1::x=X;y=Y;l3::z="},
      {"line breaks, no prefix", u"", u"", u"=", atReplace, u"x=X\r\ny=Y\r\nz="},
      {"no replacements", u"::", u"|", u"=", atSearch, u"l1::x|y|l3::z"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Part(c.Type, stRegexDelimited);
    d->PrefixDelimiter = c.Prefix;
    d->SearchDelimiter = c.Search;
    d->ReplaceDelimiter = c.Replace;
    d->ReplaceText = u"common";
    ApplyMireloAnswer(*d, stRegexDelimited, three);
    EXPECT_EQ(d->SearchType, stRegexDelimited);
    EXPECT_EQ(U8s(d->SearchText), U8s(c.Text));
    // When the items carry their replacements the part's own text is cleared; a search part leaves
    // it as it was.
    EXPECT_EQ(d->ReplaceText, c.Type == atReplace ? u"" : u"common");
  }
  // A replacement common to all items is no item's: it stays, and no item gets a replacement delimiter.
  auto common = Part(atMerge, stRegexDelimited);
  common->TargetType = ttReplacement;
  common->SearchDelimiter = u";";
  common->ReplaceDelimiter = u"=";
  common->ReplaceText = u"common";
  ASSERT_TRUE(common->UsesCommonReplacement());
  ApplyMireloAnswer(*common, stRegexDelimited, three);
  EXPECT_EQ(common->SearchText, u"x;y;z");
  EXPECT_EQ(common->ReplaceText, u"common");
}

TEST(SiblingCommands, UnreadableAnswersLeaveThePartAlone) {
  const QVariantList good = Answer("new", "N", true, true, false);
  QVariantList mistyped = good;
  mistyped[4] = QStringLiteral("maybe");
  // The first item is good and the second is not, so an answer applied item by item would leave
  // half of it in the part.
  QVariantList badItem = {QVariant::fromValue(edsvc::kMireloActionListMark), 2, good, QStringLiteral("not an array")};
  QVariantList shortItem = {QVariant::fromValue(edsvc::kMireloActionListMark), 1, good.mid(0, 12)};
  const std::vector<std::pair<const char*, QVariantList>> answers = {
      {"empty", {}},
      {"mistyped Boolean", mistyped},
      {"too short", good.mid(0, 7)},
      {"count beyond the items", {QVariant::fromValue(edsvc::kMireloActionListMark), 5, good}},
      {"negative count", {QVariant::fromValue(edsvc::kMireloActionListMark), -1}},
      {"an item not an array", badItem},
      {"an item without its label", shortItem},
      {"a text as the first element", {QStringLiteral("x")}},
  };
  for (TSearchType type : {stRegex, stRegexList, stRegexDelimited}) {
    for (const auto& [name, answer] : answers) {
      SCOPED_TRACE(std::string(name) + " type " + std::to_string(int(type)));
      auto a = Part(atReplace, type);
      a->SearchText = u"keep";
      a->SearchTexts = {u"keep"};
      a->ReplaceTexts = {u"K"};
      a->TextLabels = {u""};
      a->TextEnabled = {true};
      EXPECT_THROW(ApplyMireloAnswer(*a, type, answer), EVariantError);
      EXPECT_EQ(a->SearchType, type);
      EXPECT_EQ(a->SearchText, u"keep");
      EXPECT_EQ(a->SearchTexts, std::vector<std::u16string>{u"keep"});
      // The good array has dot-all on, so a flag set before the failure would show here.
      EXPECT_FALSE(a->DotAll);
    }
  }
  auto a = Part(atSearch, stLiteral);
  a->SearchText = u"keep";
  // Option 1 is text that is no Boolean; the next call has two options where four are needed.
  EXPECT_THROW(ApplySondrixAnswer(*a, stLiteral, 0, u"x", u"", {true, QStringLiteral("?"), 2, false}, u"f"),
               EVariantError);
  EXPECT_THROW(ApplySondrixAnswer(*a, stLiteral, 0, u"x", u"", {true, false}, u"f"), EVariantError);
  EXPECT_EQ(a->SearchType, stLiteral);
  EXPECT_EQ(a->SearchText, u"keep");
  EXPECT_EQ(a->Formula, u"");
}

TEST(SiblingCommands, GeneratorAnswers) {
  // A literal (or hex) part comes back as a regex or regex-free part with the generated expression.
  struct TCase {
    TSearchType Type;
    QVariantList Options;
    TSearchType Result;
    bool DotAll, Case;
  };
  // Options 0, 1 and 3 are dot-all, case-insensitive and free spacing. In the hex row they come as
  // bytes: 0 is off, 2 is on, so the result is free spacing, not case-sensitive and without
  // dot-all. The last row shows a free-spacing part turning back into a plain regex.
  const TCase cases[] = {
      {stLiteral, {false, true, 2, false}, stRegex, false, false},
      {stLiteral, {true, false, 2, true}, stRegexFree, true, true},
      {stHex,
       {QVariant::fromValue(uchar(0)), QVariant::fromValue(uchar(2)), 2, QVariant::fromValue(uchar(2))},
       stRegexFree,
       false,
       false},
      {stRegexFree, {false, false, 2, false}, stRegex, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    auto a = Part(atReplace, c.Type);
    a->SearchText = u"literal";
    a->SearchBytes = "\x01\x02";
    ApplySondrixAnswer(*a, c.Type, 0, u"[0-9]+", u"#", c.Options, u"digits");
    EXPECT_EQ(a->SearchType, c.Result);
    EXPECT_EQ(a->SearchText, u"[0-9]+");
    EXPECT_EQ(a->ReplaceText, u"#");
    EXPECT_EQ(a->Formula, u"digits");
    EXPECT_EQ(a->DotAll, c.DotAll);
    EXPECT_EQ(a->CaseSensitive, c.Case);
    EXPECT_EQ(SondrixFormula(*a, 0), u"digits") << "sent back unchanged next time";
  }
  // A list keeps the answer in the selected term, with the formula of that term.
  auto list = Part(atReplace, stRegexList);
  list->SearchTexts = {u"a", u"b"};
  list->ReplaceTexts = {u"A", u"B"};
  list->TextEnabled = {true, true};
  list->TextLabels = {u"", u""};
  // A list term takes its expression, replacement and formula; the empty options are accepted
  // here, though a single part was refused with two.
  ApplySondrixAnswer(*list, stRegexList, 1, u"b+", u"BB", {}, u"bees");
  EXPECT_EQ(list->SearchType, stRegexList);
  EXPECT_EQ(list->SearchTexts, (std::vector<std::u16string>{u"a", u"b+"}));
  EXPECT_EQ(list->ReplaceTexts, (std::vector<std::u16string>{u"A", u"BB"}));
  EXPECT_EQ(SondrixFormula(*list, 1), u"bees");
  EXPECT_EQ(SondrixFormula(*list, 0), u"");
  // An index past the end gives an empty formula, so a caller need not check the range first.
  EXPECT_EQ(SondrixFormula(*list, 7), u"");
  EXPECT_EQ(list->Formula, u"") << "the part's single formula is not the term's";
}

TEST(SiblingCommands, VersionOneItemUnderTheCaret) {
  struct TCase {
    const char* Name;
    const char16_t* Text;
    size_t Caret;
    const char16_t *Prefix, *Search, *Replace;
    TActionType Type;
    const char16_t* After;  // the text once the ranges are replaced by "R" and "P"
    const char16_t* Sent;   // the text the ranges cover, "search|replacement"
  };
  // In the first row caret 6 stands before b; its item runs from 4 up to 9, and the prefix l: is
  // left out of the range. Caret 4 in a=1;b=2 sits right after the semicolon and belongs to the
  // item that follows. Caret 4 in the line-break row is just behind y and still counts as its
  // item.
  const TCase cases[] = {
      {"second item", u"a=1;l:b=2;c=3", 6, u":", u";", u"=", atReplace, u"a=1;l:R=P;c=3", u"b|2"},
      {"caret on a delimiter's end", u"a=1;b=2", 4, u"", u";", u"=", atReplace, u"a=1;R=P", u"b|2"},
      {"caret in the first", u"a=1;b=2", 1, u"", u";", u"=", atReplace, u"R=P;b=2", u"a|1"},
      {"no replacement delimiter yet", u"a;b", 3, u"", u";", u"=", atReplace, u"a;R=P", u"b|"},
      {"line breaks", u"x\r\ny\r\nz", 4, u"", u"", u"=", atSearch, u"x\r\nR\r\nz", u"y"},
      {"prefix in the next item only", u"ab;l:c", 1, u":", u";", u"", atSearch, u"R;l:c", u"ab"},
      {"empty text", u"", 0, u"", u"", u"=", atReplace, u"R=P", u"|"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = Part(c.Type, stRegexDelimited);
    a->PrefixDelimiter = c.Prefix;
    a->SearchDelimiter = c.Search;
    a->ReplaceDelimiter = c.Replace;
    std::u16string text = c.Text;
    const TMireloItemRanges r = MireloItemAt(text, c.Caret, *a);
    std::u16string sent = text.substr(r.SearchStart, r.SearchStop - r.SearchStart);
    if (r.WithReplacement) sent += u"|" + text.substr(r.ReplaceStart, r.ReplaceStop - r.ReplaceStart);
    EXPECT_EQ(U8s(sent), U8s(c.Sent));
    // In a;b the item had no = of its own; by the end the delimiter is there, giving a;R=P. The
    // ranges are offsets into this text, so they fit no other.
    EXPECT_EQ(U8s(ApplyMireloItem(text, r, u"R", u"P")), U8s(c.After));
  }
}

// ---- On the panel, with a fake tool.

using TCalls = std::vector<std::string>;

// Either tool's automation object; records its calls. Connect fails unless Reachable is set at that time.
class TRecordingTool : public edsvc::IMireloIntf3, public edsvc::ISondrixIntf {
 public:
  TRecordingTool(TCalls& Log, std::string Name, const bool& Reachable)
      : log_(Log), name_(std::move(Name)), ok_(Reachable) {}
  void Connect() override {
    // Logged before the test of the flag, so a failed attempt shows up too.
    Call("Connect");
    if (!ok_) throw std::runtime_error("not there");
  }
  void IndicateApp(const std::u16string& Caption, WId) override { Call("IndicateApp '" + U8s(Caption) + "'"); }
  void InitAction(const QVariantList& Action) override { Call("InitAction " + Typed(Action)); }
  WId GetWindowHandle() override {
    Call("GetWindowHandle");
    return 99;
  }
  void AllowOptions(const QVariantList& Options) override { Call("AllowOptions " + Typed(Options)); }
  void SetTestFile(const std::u16string&) override { Call("SetTestFile"); }
  void SetTestString(const std::u16string&) override { Call("SetTestString"); }
  void SetOptions(const std::u16string& A, const std::u16string& B, const std::u16string& C,
                  const QVariantList& Options) override {
    Call("SetOptions '" + U8s(A) + "' '" + U8s(B) + "' '" + U8s(C) + "' " + Typed(Options));
  }
  void InitFormula(const std::u16string& Formula) override { Call("InitFormula '" + U8s(Formula) + "'"); }

 private:
  void Call(const std::string& What) { log_.push_back(name_ + " " + What); }
  TCalls& log_;
  std::string name_;
  // A reference to the factory's flag, so a test can change the flag and the next Connect sees it.
  // The factory must outlive the tool, which writes to its log as well.
  const bool& ok_;
};

// Hands the panel its tools and keeps the common log, in which calls from the v1, v3 and gen
// objects and from the factory itself stand in the order they were made. The three flags decide
// which tool can be reached.
class TRecordingSiblings : public edsvc::ISiblingTools {
 public:
  bool V3 = false, V1 = false, Generator = false;
  TCalls Log;
  // Not owned: each points to the object created last, and is good for as long as the panel keeps
  // that object. Tests use them to deliver answers through the callbacks.
  TRecordingTool *Mirelo3 = nullptr, *Mirelo1 = nullptr, *Sondrix = nullptr;
  std::unique_ptr<edsvc::IMireloIntf> NewMireloIntf() override {
    auto t = std::make_unique<TRecordingTool>(Log, "v1", V1);
    Mirelo1 = t.get();
    return t;
  }
  std::unique_ptr<edsvc::IMireloIntf3> NewMireloIntf3() override {
    auto t = std::make_unique<TRecordingTool>(Log, "v3", V3);
    Mirelo3 = t.get();
    return t;
  }
  std::unique_ptr<edsvc::ISondrixIntf> NewSondrixIntf() override {
    auto t = std::make_unique<TRecordingTool>(Log, "gen", Generator);
    Sondrix = t.get();
    return t;
  }
  std::shared_ptr<edsvc::IMireloIntf3> LaunchMireloPortable() override {
    Log.push_back("LaunchMireloPortable");
    // With no portable tool to return, the panel has to fall back on the New functions.
    return nullptr;
  }
  std::shared_ptr<edsvc::ISondrixIntf> LaunchSondrixPortable() override {
    Log.push_back("LaunchSondrixPortable");
    return nullptr;
  }
  void ShowMireloAdvert() override { Log.push_back("MireloAdvert"); }
  void ShowSondrixAdvert() override { Log.push_back("SondrixAdvert"); }
  std::u16string ApplicationTitle() override { return u"unused"; }
  WId MainWindowHandle() override { return 0; }
  void BringToForeground(WId Window) override { Log.push_back("Foreground " + std::to_string(Window)); }
};

struct TSiblingPanel : TPanel {
  std::shared_ptr<TRecordingSiblings> Tools = std::make_shared<TRecordingSiblings>();
  TSiblingPanel() { Frame.SetSiblingTools(Tools); }
  // Returns what one use of a command logs. Clearing first drops earlier calls, UpdateActions
  // brings the enabled state up to date, and the expectation matters because a disabled action
  // would ignore trigger() and leave an empty log that says nothing.
  TCalls Run(QAction* Command) {
    Tools->Log.clear();
    Frame.UpdateActions();
    EXPECT_TRUE(Command->isEnabled());
    Command->trigger();
    return Tools->Log;
  }
  void Focus(QWidget* W) {
    W->setFocus();
    // Lets queued events run, so the panel can react to the new focus before a test goes on.
    QApplication::processEvents();
  }
};

TEST(SiblingCommands, PanelSendsTheFocusedPartAndTakesTheAnswer) {
  TSiblingPanel p;
  TFrameAction& f = p.Frame;
  auto a = ActionOf(atReplace, ttSame);
  a->SearchType = stRegex;
  a->SearchText = u"a.c";
  a->ReplaceText = u"x";
  a->ExtraProcessing.Enabled = true;
  a->ExtraProcessing.SearchType = stLiteral;
  p.Load(a);

  // Nothing answers: the information only, and the next use asks again.
  EXPECT_EQ(p.Run(f.ActionMirelo), (TCalls{"LaunchMireloPortable", "v3 Connect", "v1 Connect", "MireloAdvert"}));
  // Seen by the tool made on the next use, so one failed attempt does not rule out later ones.
  p.Tools->V3 = true;
  EXPECT_EQ(
      p.Run(f.ActionMirelo),
      (TCalls{"LaunchMireloPortable", "v3 Connect", "v3 IndicateApp 'Tarvex'", "v3 AllowOptions [b1 b1 b0 b1 b0 b0]",
              "v3 InitAction [y3 y1 s'a.c' s'x' b0 b1 b1 b0 y0 s'velmora' s'velmora' y0 s'']", "v3 GetWindowHandle",
              "Foreground 99"}));
  // Connected once: the second command goes straight to IndicateApp.
  EXPECT_EQ(p.Run(f.ActionMirelo).front(), "v3 IndicateApp 'Tarvex'");

  p.Tools->Mirelo3->OnFinishAction(Answer("a\\.c", "y", true, true, true));
  EXPECT_EQ(p.A().SearchType, stRegexFree);
  EXPECT_EQ(p.A().SearchText, u"a\\.c");
  EXPECT_EQ(p.A().ReplaceText, u"y");
  EXPECT_EQ(f.FrameMain->ComboSearchType->currentIndex(), int(stRegexFree)) << "the panel shows the answer";
  EXPECT_TRUE(f.FrameMain->CheckDotAll->isChecked());
  // A second answer with nothing pending is ignored.
  p.Tools->Mirelo3->OnFinishAction(Answer("late", "", false, false, false));
  EXPECT_EQ(p.A().SearchText, u"a\\.c");

  // The focused part decides: the extra processing part is literal, so only the generator applies.
  p.Focus(f.FrameExtra->EditSearchText);
  f.UpdateActions();
  EXPECT_FALSE(f.ActionMirelo->isEnabled());
  EXPECT_TRUE(f.ActionSondrix->isEnabled());

  // An unreadable answer reaches the assistant; the part stays.
  p.Focus(f.FrameMain->EditSearchText);
  p.Run(f.ActionMirelo);
  // Run came first because an answer counts just while one is awaited. This one ends after two
  // elements and cannot be read.
  p.Tools->Mirelo3->OnFinishAction({3, 1});
  EXPECT_EQ(p.Window.ErrorTitle, u"Regular Expression Tool");
  EXPECT_EQ(p.A().SearchText, u"a\\.c");
}

TEST(SiblingCommands, PanelGeneratorFormulaRoundTrip) {
  TSiblingPanel p;
  TFrameAction& f = p.Frame;
  p.Tools->Generator = true;
  auto a = ActionOf(atSearch);
  a->SearchType = stLiteral;
  a->SearchText = u"2026";
  a->ExtraProcessing.SearchType = stRegexList;
  p.Load(a);
  EXPECT_EQ(p.Run(f.ActionSondrix), (TCalls{"LaunchSondrixPortable", "gen Connect", "gen IndicateApp 'Tarvex'",
                                            "gen SetOptions 'asis' 'velmora' 'velmora' [y1 y1 y2 y1]",
                                            "gen InitFormula ''", "gen GetWindowHandle", "Foreground 99"}));
  // Option 1 is true, so the literal becomes a case-insensitive regex; the formula text is kept
  // for the next call.
  p.Tools->Sondrix->OnFinishRegex(u"\\d{4}", u"", {false, true, 2, false}, u"four digits");
  EXPECT_EQ(p.A().SearchType, stRegex);
  EXPECT_EQ(p.A().SearchText, u"\\d{4}");
  EXPECT_FALSE(p.A().CaseSensitive);
  EXPECT_EQ(p.Run(f.ActionSondrix)[2], "gen InitFormula 'four digits'");

  // A list: the selected term's formula goes, and the answer lands in that term and in the boxes.
  auto list = ActionOf(atReplace, ttSame);
  list->SearchType = stRegexList;
  list->SearchTexts = {u"a", u"b"};
  list->ReplaceTexts = {u"A", u"B"};
  list->TextEnabled = {true, true};
  list->TextLabels = {u"", u""};
  list->Formulas = {u"first", u"second"};
  p.Load(list);
  // Both the formula sent and the term changed by the answer are chosen by this selection.
  f.FrameMain->ListSearch->SetCurrent(1);
  p.Focus(f.FrameMain->EditSearchText);
  const TCalls calls = p.Run(f.ActionSondrix);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1], "gen SetOptions 'asis' 'velmora' 'velmora' [y0 y2 y2 y0]");
  EXPECT_EQ(calls[2], "gen InitFormula 'second'");
  p.Tools->Sondrix->OnFinishRegex(u"b{2,}", u"BB", {}, u"second, changed");
  EXPECT_EQ(p.A().SearchType, stRegexList);
  EXPECT_EQ(p.A().SearchTexts, (std::vector<std::u16string>{u"a", u"b{2,}"}));
  EXPECT_EQ(p.A().ReplaceTexts, (std::vector<std::u16string>{u"A", u"BB"}));
  EXPECT_EQ(p.A().Formulas[1], u"second, changed");
  EXPECT_EQ(f.FrameMain->ListSearch->Current(), 1);
  std::u16string shown;
  f.FrameMain->EditSearchText->GetData()->GetText(shown);
  EXPECT_EQ(shown, u"b{2,}");
  EXPECT_EQ(p.Run(f.ActionSondrix)[2], "gen InitFormula 'second, changed'");
}

TEST(SiblingCommands, PanelVersionOneEditsTheItemUnderTheCaret) {
  TSiblingPanel p;
  TFrameAction& f = p.Frame;
  p.Tools->V1 = true;
  auto a = ActionOf(atReplace, ttSame);
  a->SearchType = stRegexDelimited;
  a->SearchDelimiter = u";";
  a->ReplaceDelimiter = u"=";
  a->SearchText = u"a=1;b";
  p.Load(a);
  p.Focus(f.FrameMain->EditSearchText);
  // Puts the caret behind b, the last item, which is the one to be edited.
  QTest::keyClick(f.FrameMain->EditSearchText, Qt::Key_End, Qt::ControlModifier);
  const TCalls calls = p.Run(f.ActionMirelo);
  // Portable launch, two Connect calls, IndicateApp, InitAction, GetWindowHandle and Foreground
  // make seven; version 1 gets no AllowOptions.
  ASSERT_EQ(calls.size(), 7u);
  // Version 1 gets nine elements and one item, not a list: y1 in front, the search b and an empty
  // replacement.
  EXPECT_EQ(calls[4], "v1 InitAction [y1 y1 s'b' s'' b0 b1 b1 y0 s'']");
  EXPECT_EQ(p.A().SearchText, u"a=1;b=") << "the item got its replacement delimiter";
  // Plain integers stand where the request had bytes, and they are accepted. Dot-all comes back on
  // and case-insensitive off.
  p.Tools->Mirelo1->OnFinishAction({1, 1, QStringLiteral("b+"), QStringLiteral("2"), true, false, true, 0, QString()});
  // The answer goes into the ranges of the second item, and a=1; before it is untouched.
  EXPECT_EQ(p.A().SearchText, u"a=1;b+=2");
  EXPECT_TRUE(p.A().DotAll);
  EXPECT_TRUE(p.A().CaseSensitive);
  EXPECT_EQ(QApplication::focusWidget(), f.FrameMain->EditSearchText);
  // Outside the part editors nothing is sent.
  p.Focus(f.ComboActionType);
  // The command is still enabled, as Run checks, but with no part focused it has nothing to send.
  EXPECT_EQ(p.Run(f.ActionMirelo), TCalls{});
}

}  // namespace
