// Reading navigation scheme files of versions 1 and 2, their failures and messages, and compiling them: group
// references, the shared named groups, the element found by a layout's search, and the compile errors that
// name their layout, element or template.
#include <gtest/gtest.h>

#include "editorfeatures/FileNavigator.h"
#include "filenavigator_fixtures.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternMatcher.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataUnicodeString.h"

using namespace fns;

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

std::vector<std::u16string> LinesOf(const Scheme& S) {
  std::vector<std::u16string> l;
  for (const std::string& s : S.Lines()) l.push_back(W(s));
  return l;
}

std::unique_ptr<TFileNavigatorParser> Load(const Scheme& S) {
  return std::make_unique<TFileNavigatorParser>(LinesOf(S), u"/x/test.vqfns");
}

std::unique_ptr<TFileNavigatorParser> Compiled(const Scheme& S) {
  auto p = Load(S);
  p->Compile();
  return p;
}

TFileNavigatorElement& Element(TFileNavigatorParser& P, int Layout, int Index) {
  return *P.GetLayout(Layout)->Elements.at(static_cast<size_t>(Index));
}

}  // namespace

TEST(FileNavigatorLoad, VersionsOneAndTwoReadTheSameElement) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    Scheme s = BraceScheme(version);
    s.description = {"Line one", "Line two"};
    auto p = Load(s);
    EXPECT_EQ(p->Version, version);
    EXPECT_EQ(p->SchemeName(), u"Braces");
    EXPECT_EQ(p->FileMasks(), u"*.c");
    EXPECT_EQ(p->HeaderTexts[5], u"header 3");
    EXPECT_EQ(p->Description, u"Line one\r\nLine two\r\n");
    ASSERT_EQ(p->LayoutCount(), 2);
    EXPECT_EQ(p->GetLayout(1)->Name, u"Body");
    const TFileNavigatorElement& fn = Element(*p, 0, 0);
    EXPECT_EQ(fn.Regex, u"^func (?<name>\\w+)\\(\\)\\s*\\{");
    EXPECT_EQ(fn.ToggleBack, u"\\}");
    EXPECT_EQ(fn.LayoutMode, 2);
    EXPECT_EQ(fn.TargetLayoutIndex, 1);
    EXPECT_EQ(fn.Levels, 1);
    EXPECT_EQ(fn.Text, u"kept");
    EXPECT_EQ(fn.Background, 16777215);
    ASSERT_NE(fn.RootTemplate, nullptr);
    EXPECT_EQ(fn.RootTemplate->Caption, u"${name}");
    EXPECT_TRUE(fn.RootTemplate->Sort && fn.RootTemplate->Merge && fn.RootTemplate->HasRange);
    EXPECT_EQ(fn.RootTemplate->EndKind, 3);
    EXPECT_EQ(fn.RootTemplate->NextParentKind, 4);
    EXPECT_EQ(fn.RootTemplate->Marked, fn.RootTemplate);
  }
  // The rows only version 2 has.
  Scheme s = ToggleScheme(2);
  s.layouts[0].els[0].freeSpacing = true;
  s.layouts[0].els[0].tbFreeSpacing = true;
  auto p = Load(s);
  EXPECT_TRUE(Element(*p, 0, 0).FreeSpacing);
  EXPECT_TRUE(Element(*p, 0, 0).ToggleBackFreeSpacing);
  EXPECT_TRUE(Element(*p, 2, 0).FoldOnlyInMode2);
}

TEST(FileNavigatorLoad, MultiLineTextsAndBooleans) {
  Scheme s = IndentScheme(2);
  s.layouts[0].els[0].regex = "^(\\w+)\r\n:$";
  auto p = Load(s);
  EXPECT_EQ(Element(*p, 0, 0).Regex, u"^(\\w+)\r\n:$");

  // A count line that is not a positive integer is the text itself; only "1" is true.
  std::vector<std::u16string> lines = LinesOf(IndentScheme(2));
  const size_t regexCount = 17;  // after the header, the layout's name and count, and four element lines
  ASSERT_EQ(lines[regexCount + 1], u"^(\\w+):$");
  struct Case {
    std::u16string count;
    std::u16string regex;
  };
  for (const Case& c : {Case{u"0", u"0"}, Case{u"-2", u"-2"}, Case{u"abc", u"abc"}}) {
    std::vector<std::u16string> l = lines;
    l[regexCount] = c.count;
    l.erase(l.begin() + regexCount + 1);
    l[regexCount + 1] = u"T";  // case-insensitive: only "1" is true
    TFileNavigatorParser q(l, u"x.vqfns");
    EXPECT_EQ(Element(q, 0, 0).Regex, c.regex);
    EXPECT_FALSE(Element(q, 0, 0).CaseInsensitive);
  }
  // In version 1 a number is an ordinary one-line text.
  Scheme v1 = IndentScheme(1);
  v1.layouts[0].els[0].regex = "2";
  EXPECT_EQ(Element(*Load(v1), 0, 0).Regex, u"2");
}

TEST(FileNavigatorLoad, TemplateTreeInFileOrder) {
  Scheme s = IndentScheme(2);
  El& e = s.layouts[0].els[0];
  e.templates = {Tpl{.caption = "a",
                     .children = {Tpl{.caption = "a1"}, Tpl{.caption = "a2", .children = {Tpl{.caption = "a2x"}}}}},
                 Tpl{.caption = "b"}};
  e.attachKind = 3;
  e.attachLevels = 2;
  e.nextParentKind = 1;
  e.nextParentLevels = 5;
  e.marked = 3;  // depth first: a, a1, a2, a2x, b
  auto p = Load(s);
  const TFileNavigatorElement& el = Element(*p, 0, 0);
  std::string order;
  for (const auto& t : el.Templates) order += plat::Utf16ToUtf8(t->Caption) + " ";
  EXPECT_EQ(order, "a a1 a2 a2x b ");
  const TFileNavigatorElementNode& root = *el.RootTemplate;
  EXPECT_EQ(root.Caption, u"a");
  EXPECT_EQ(root.NextSibling->Caption, u"b");
  EXPECT_EQ(root.NextSibling->PrevSibling, &root);
  EXPECT_EQ(root.FirstChild->NextSibling->FirstChild->Caption, u"a2x");
  EXPECT_EQ(root.FirstChild->NextSibling->FirstChild->Parent, root.FirstChild->NextSibling);
  EXPECT_EQ(root.Marked->Caption, u"a2x");
  EXPECT_EQ(root.AttachKind, 3);
  EXPECT_EQ(root.AttachLevels, 2);
  EXPECT_EQ(root.NextParentKind, 1);
  EXPECT_EQ(root.NextParentLevels, 5);
  e.marked = 9;  // out of range: none
  EXPECT_EQ(Element(*Load(s), 0, 0).RootTemplate->Marked, nullptr);
}

TEST(FileNavigatorLoad, DeepTemplateNestingReadsWithoutRecursion) {
  Scheme s = IndentScheme(2);
  std::vector<std::string> l = s.Lines();
  // Replace the element's single template by a chain of 100,000 nested ones.
  const auto at = std::find(l.begin(), l.end(), "${1}");
  ASSERT_NE(at, l.end());
  const size_t first = static_cast<size_t>(at - l.begin());
  std::vector<std::string> tail(l.begin() + static_cast<std::ptrdiff_t>(first + 12), l.end());
  l.resize(first);
  const int depth = 100000;
  for (int i = 0; i < depth; ++i)
    l.insert(l.end(), {"n", "0", "0", "0", "0", "0", "0", "", "1", "", "0", i + 1 < depth ? "1" : "0"});
  l.insert(l.end(), tail.begin(), tail.end());
  std::vector<std::u16string> lines;
  for (const std::string& x : l) lines.push_back(W(x));
  TFileNavigatorParser p(lines, u"deep.vqfns");
  EXPECT_EQ(Element(p, 0, 0).Templates.size(), static_cast<size_t>(depth));
}

TEST(FileNavigatorLoad, FailuresAndTheirMessages) {
  const std::u16string notScheme = u"The file test.vqfns is not a Velmora File Navigation Scheme file";
  const std::u16string tooRecent =
      u"The file test.vqfns was created with a more recent version of the Velmora File Navigation Scheme Editor.  "
      u"Please upgrade your copies of the Velmora File Navigation Scheme Editor and/or Kelvaro Pro to the latest "
      u"version";
  struct Case {
    std::vector<std::u16string> lines;
    std::u16string message;  // empty: the reader's own error
  };
  std::vector<std::u16string> good = LinesOf(BraceScheme(2));
  std::vector<std::u16string> v3 = good, badVersion = good, header = good, truncated = good;
  v3[1] = u"3";
  badVersion[1] = u"two";
  header[0] = u"VQFNS2";
  truncated.resize(truncated.size() - 3);
  for (const Case& c : {Case{v3, tooRecent}, Case{badVersion, notScheme}, Case{header, notScheme},
                        Case{{u"VQFNS"}, notScheme}, Case{truncated, u""}}) {
    try {
      TFileNavigatorParser p(c.lines, u"/some/folder/test.vqfns");
      ADD_FAILURE() << "no error";
    } catch (const Exception& x) {
      if (!c.message.empty()) {
        EXPECT_EQ(x.Message(), c.message);
      }
    }
  }
}

TEST(FileNavigatorCompile, GroupReferences) {
  Scheme s = IndentScheme(2);
  El& e = s.layouts[0].els[0];
  e.regex = "^(\\w+)(?<colon>:)(x)?$";
  e.positionRef = "1";
  e.continueRef = "colon";
  e.continueKind = 1;
  e.foldStartRef = "nosuchgroup";  // falls back to the whole match
  e.foldEndRef = "7";              // the same
  e.templates[0].startRef = "";    // the whole match
  e.templates[0].endRef = "2";     // named groups are numbered after the numbered ones
  auto p = Compiled(s);
  const TFileNavigatorElement& el = Element(*p, 0, 0);
  ASSERT_NE(el.PositionGroup, nullptr);
  EXPECT_EQ(el.PositionGroup->Number, 1);
  EXPECT_EQ(el.ContinueGroup->Name, u"colon");
  EXPECT_EQ(el.FoldStartGroup->Number, 0);
  EXPECT_EQ(el.FoldEndGroup, el.FoldStartGroup);
  EXPECT_EQ(el.RootTemplate->RangeStartGroup, el.FoldStartGroup);
  EXPECT_EQ(el.RootTemplate->RangeEndGroup->Number, 2);
  EXPECT_TRUE(p->NeedsEndResolution);
  EXPECT_FALSE(p->NeedsStartResolution);
  ASSERT_NE(p->NamedGroups, nullptr);
  EXPECT_NE(p->NamedGroups->FindByName(u"colon"), nullptr);

  // The groups capture: search the layout and read them.
  TVQEditorDataUnicodeString text(u"one\nabc:x\n");  // two bytes per character
  TPatternMatcher& m = *p->GetLayout(0)->Matcher;
  ASSERT_TRUE(m.FindInRange(0, text.Size, &text));
  EXPECT_EQ(p->MatchedElement, &el);
  EXPECT_EQ(el.PositionGroup->LastStart(), 8);
  EXPECT_EQ(el.PositionGroup->LastEnd(), 14);
  EXPECT_EQ(el.ContinueGroup->LastStart(), 14);
  EXPECT_EQ(m.GetReplacementText(el.RootTemplate->CaptionReplacement.get()), u"abc");
}

TEST(FileNavigatorCompile, ElementsOfEveryLayoutAreFoundByTheirSearch) {
  auto p = Compiled(ToggleScheme(2));
  EXPECT_TRUE(p->Compiled);
  EXPECT_FALSE(p->NeedsStartResolution);
  EXPECT_FALSE(p->NeedsEndResolution);
  // Ids run over all layouts in file order; targets are resolved.
  EXPECT_EQ(Element(*p, 0, 0).Id, 1);
  EXPECT_EQ(Element(*p, 1, 1).Id, 3);
  EXPECT_EQ(Element(*p, 2, 0).Id, 4);
  EXPECT_EQ(Element(*p, 0, 0).TargetLayout, p->GetLayout(1));
  EXPECT_EQ(Element(*p, 1, 0).TargetLayout, p->GetLayout(2));
  // Only toggling elements with a toggle-back text get a toggle-back matcher.
  EXPECT_NE(Element(*p, 0, 0).ToggleBackMatcher, nullptr);
  EXPECT_EQ(Element(*p, 1, 0).ToggleBackMatcher, nullptr);

  // Offsets are bytes of UTF-16 text: two per character.
  TVQEditorDataUnicodeString text(u"<b> word [12] </b>");
  TPatternMatcher& inside = *p->GetLayout(1)->Matcher;
  ASSERT_TRUE(inside.FindInRange(6, text.Size, &text));
  EXPECT_EQ(p->MatchedElement, &Element(*p, 1, 1));
  ASSERT_TRUE(inside.FindInRange(16, text.Size, &text));
  EXPECT_EQ(p->MatchedElement, &Element(*p, 1, 0));

  // The toggle-back expression sees the tag the opening element captured (shared named groups).
  TPatternMatcher& outside = *p->GetLayout(0)->Matcher;
  ASSERT_TRUE(outside.FindInRange(0, text.Size, &text));
  EXPECT_EQ(outside.GetReplacementText(Element(*p, 0, 0).RootTemplate->CaptionReplacement.get()), u"<b>");
  TPatternMatcher& back = *Element(*p, 0, 0).ToggleBackMatcher;
  EXPECT_TRUE(back.FindInRange(28, text.Size, &text));
  EXPECT_FALSE(back.FindInRange(26, text.Size, &text));  // anchored at the start
}

TEST(FileNavigatorCompile, ErrorsNameTheirLayoutElementAndTemplate) {
  const std::u16string toggleMessage =
      u"A node's range can only be set to \"start/end of match when toggling back\" if the node's element's "
      u"\"Layout mode\" is set to toggle to another Layout";
  {
    Scheme s = ToggleScheme(2);
    s.layouts[1].els[1].regex = "";
    auto p = Load(s);
    try {
      p->Compile();
      ADD_FAILURE();
    } catch (const EFileNavigatorElement& x) {
      EXPECT_EQ(x.Message(), u"Each element must have a regular expression");
      EXPECT_EQ(x.Element, &Element(*p, 1, 1));
    }
    EXPECT_FALSE(p->Compiled);
  }
  struct RegexCase {
    int layout, element;
    bool toggleBack;
  };
  for (const RegexCase& c : {RegexCase{1, 1, false}, RegexCase{0, 0, true}}) {
    Scheme s = ToggleScheme(2);
    El& e = s.layouts[static_cast<size_t>(c.layout)].els[static_cast<size_t>(c.element)];
    (c.toggleBack ? e.toggleBack : e.regex) = "(unclosed";
    try {
      Compiled(s);
      ADD_FAILURE();
    } catch (const EFileNavigatorRegex& x) {
      EXPECT_EQ(x.LayoutIndex, c.layout);
      EXPECT_EQ(x.ElementIndex, c.element);
      EXPECT_EQ(x.ToggleBack, c.toggleBack);
      EXPECT_FALSE(x.Message().empty());
    }
  }
  {
    Scheme s = ToggleScheme(2);
    s.layouts[1].els[0].target = 1;  // details with its own layout
    try {
      Compiled(s);
      ADD_FAILURE();
    } catch (const EFileNavigatorElement& x) {
      EXPECT_EQ(x.Message(),
                u"An element was set to detail a match with the same layout that the element belongs to.  You must "
                u"select a different layout, or a different layout mode, for this element.");
    }
  }
  {
    Scheme s = IndentScheme(2);
    El fold;
    fold.regex = "x";
    fold.fold = true;
    fold.foldEndKind = 3;
    s.layouts[0].els.push_back(fold);
    try {
      Compiled(s);
      ADD_FAILURE();
    } catch (const EFileNavigatorElement& x) {
      EXPECT_EQ(x.Message(), toggleMessage);
    }
  }
  {
    Scheme s = IndentScheme(2);
    s.layouts[0].els[0].templates[0].endKind = 2;
    auto p = Load(s);
    try {
      p->Compile();
      ADD_FAILURE();
    } catch (const EFileNavigatorNode& x) {
      EXPECT_EQ(x.Message(), toggleMessage);
      EXPECT_EQ(x.Node, Element(*p, 0, 0).RootTemplate);
    }
  }
  {
    Scheme s = BraceScheme(2);
    s.layouts[0].els[0].target = 5;  // toggles into a layout that does not exist
    EXPECT_THROW(Compiled(s), EFileNavigatorElement);
    s.layouts[0].els[0].layoutMode = 0;  // not used: no error
    s.layouts[0].els[0].templates[0].endKind = 1;
    EXPECT_NO_THROW(Compiled(s));
  }
}
