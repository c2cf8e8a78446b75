// The syntax-coloured editor's data: the data following edits until the next parse, one data shared by both views
// or one per view as the parser asks, data installed by its owner, and spell checking that skips text whose style
// is not checked.
#include <gtest/gtest.h>

#include "editorsyntax_fixture.h"

using namespace syntest;

namespace {

const TSyntaxArray kRuns = {{0, 1}, {3, 0}, {8, 2}, {10, 0}};  // over "int x = 42;"

int32_t ColourAt(const TSyntaxData& D, int64_t Pos) {
  TSyntaxDataLock lock(D);
  int64_t start = 0;
  return D.GetRunAt(start, Pos);
}

TEST(EditorSyntaxModel, DataFollowsEditsUntilTheNextParse) {
  TSyntaxFixture f("int x = 42;\n");
  TColourTable parser(3, kRuns);
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  TSyntaxData& d = *f.E->SyntaxData(avMain);
  ASSERT_EQ(ColourAt(d, 8), 2);
  // Two characters typed at the start: the old runs answer for the moved text.
  f.Caret(0);
  f.E->InsertString(u"zz");
  EXPECT_TRUE(d.HasPendingEdit());
  EXPECT_EQ(ColourAt(d, 10), 2);
  EXPECT_EQ(ColourAt(d, 4), 1);
  // A deletion in the middle, then the next paint colours again from the text.
  f.E->SelectOffsets(false, 5, 7);
  f.E->DeleteSelection();
  EXPECT_EQ(ColourAt(d, 8), 2);
  f.PaintAll();
  EXPECT_FALSE(d.HasPendingEdit());
  // Replacing the whole text starts the colouring afresh.
  f.E->SelectAll();
  f.E->InsertString(u"q");
  EXPECT_FALSE(f.E->SyntaxData(avMain)->HasPendingEdit());
  EXPECT_EQ(f.E->SyntaxData(avMain)->ParsedFrom, -1);
}

TEST(EditorSyntaxModel, SplitViewsShareDataUnlessTheParserWantsOnePerView) {
  TSyntaxFixture f("int x = 42;\n");
  TSyntaxView alt;
  (void)alt.winId();
  alt.Editor = f.E;
  alt.ViewIndex = avAlternate;
  TColourTable parser(3, kRuns);
  f.E->SetSyntaxParser(&parser);
  f.E->SetAlternateView(&alt, false);
  EXPECT_TRUE(f.E->SharesData());
  EXPECT_EQ(f.E->SyntaxData(avAlternate), f.E->SyntaxData(avMain));
  // A parser that colours each view on its own: the alternate view gets a copy.
  TColourTable perView(3, kRuns);
  perView.DataPerView = true;
  f.E->SetSyntaxParser(&perView);
  ASSERT_NE(f.E->SyntaxData(avAlternate), nullptr);
  EXPECT_NE(f.E->SyntaxData(avAlternate), f.E->SyntaxData(avMain));
  // Without the alternate view its data goes.
  f.E->SetAlternateView(nullptr, false);
  alt.Editor = nullptr;
  EXPECT_EQ(f.E->SyntaxData(avAlternate), nullptr);
  EXPECT_NE(f.E->SyntaxData(avMain), nullptr);
}

TEST(EditorSyntaxModel, DataInstalledByItsOwner) {
  TSyntaxFixture f("int x = 42;\n");
  TColourTable palette(3, {});
  // A parser whose owner fills the runs: a parse only marks the text as coloured.
  class TStatic : public TSyntaxParserStatic {
   public:
    explicit TStatic(TColourTable& P) : p_(P) {}
    int32_t GetColorCount() const override { return p_.GetColorCount(); }
    const TSyntaxColor* GetColor(int32_t I) const override { return p_.GetColor(I); }
    std::u16string GetColorName(int32_t) const override { return {}; }
    void SetColors(const TSyntaxColors&) override {}

   private:
    TColourTable& p_;
  } parser(palette);
  f.E->SetSyntaxParser(&parser);
  auto data = std::make_unique<TSyntaxDataStatic>();
  data->AddRun(0, 0);
  data->AddRun(2, 4);
  TSyntaxDataStatic* raw = data.get();
  f.E->SetSyntaxData(std::move(data));
  EXPECT_EQ(f.E->SyntaxData(avMain), raw);
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font(), Q(TColourTable::Fg(1)), Q(TColourTable::Fg(2))}), "aaaaccccccc");
  // Switching the parser off frees it.
  f.E->SetSyntaxParser(nullptr);
  EXPECT_EQ(f.E->SyntaxData(avMain), nullptr);
}

TEST(EditorSyntaxModel, TheMouseCursorIsTheStyleUnderTheMouse) {
  TSyntaxFixture f("see go:there\n");
  TColourTable parser(2, {{0, 0}, {4, 1}});
  parser.colors_[1].Cursor = cursor::HandPoint;
  f.E->SetSyntaxParser(&parser);
  const int y = f.Top() + 8;
  EXPECT_EQ(f.E->GetCursorAt(f.Left() + 65, y, avMain), cursor::HandPoint);
  EXPECT_EQ(f.E->GetCursorAt(f.Left() + 15, y, avMain), 0);
  EXPECT_EQ(f.E->GetCursorAt(f.Left() + 300, y, avMain), 0);  // beyond the text
  f.E->SetSyntaxParser(nullptr);
  EXPECT_EQ(f.E->GetCursorAt(f.Left() + 65, y, avMain), 0);
}

TEST(EditorSyntaxModel, SpellCheckingSkipsTextThatIsNotChecked) {
  TSyntaxFixture f("alpha beta gamma 4x delta\n");
  TColourTable parser(2, {{0, 0}, {6, 1}, {10, 0}});
  parser.colors_[0].SpellCheck = true;
  parser.colors_[1].SpellCheck = false;
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  std::vector<std::string> words;
  int64_t start = 0, end = 0;
  bool skipped = false;
  std::vector<bool> skips;
  while (true) {
    skipped = false;
    f.E->NextWordForSpelling(start, end, skipped);
    if (start < 0) break;
    words.push_back(std::to_string(start) + "-" + std::to_string(end));
    skips.push_back(skipped);
    start = end;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"0-5", "11-16", "20-25"}));
  EXPECT_EQ(skips, (std::vector<bool>{false, true, true}));
  // Without a parser every word counts.
  f.E->SetSyntaxParser(nullptr);
  start = 0;
  f.E->NextWordForSpelling(start, end, skipped);
  start = end;
  f.E->NextWordForSpelling(start, end, skipped);
  EXPECT_EQ(start, 6);
}

}  // namespace
