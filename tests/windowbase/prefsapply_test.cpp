// The preferences put onto editor controls: each kind of control takes its own layout, palette and switches.
#include "editor/VQEditorText.h"
#include "editorservices/VQEditControl.h"
#include "editorviews/SyntaxViewColors.h"
#include "editorviews/editorsyntax_fixture.h"
#include "windowbase/WindowBaseFixture.h"

namespace {

class PrefsApplyTest : public wbtest::WindowPrefsTest {};

TEST_F(PrefsApplyTest, EachControlKindTakesItsSettings) {
  auto p = NewPrefs();
  p->EditShowSpaces = true;
  p->EditShowLineBreaks = false;
  p->EditTabSize = 3;
  p->EditCtrlWheel = true;
  p->ResultsShowLineBreaks = true;
  p->ResultsTabSize = 5;
  p->ResultsCtrlWheel = false;
  p->RegexShowSpaces = false;
  p->EditTextLayout = 1;  // the monospaced built-in layout
  struct Case {
    const char* Name;
    void (TTarvexPrefs::*Apply)(TVQCustomEditorControl&);
    bool Zoom, Spaces;
    TVQEditorLineBreakShow Breaks;
    int Tab;
    TVQEditorActiveLineHighlight ActiveLine;
  } cases[] = {
      {"editor", &TTarvexPrefs::ApplyEditorPrefs, false, true, lbsSelect, 3, alhAlways},
      {"results", &TTarvexPrefs::ApplyResultsViewPrefs, true, false, lbsAlways, 5, alhAlways},
      {"regex box", &TTarvexPrefs::ApplyRegexBoxPrefs, true, false, lbsAlways, 7, alhFocus},
      {"forum", &TTarvexPrefs::ApplyForumEditPrefs, false, true, lbsSelect, 7, alhNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVQStringEditorControl control;
    control.SetTabSize(7);
    control.SetShowSpaces(true);
    control.ActiveLineHighlight = alhFocus;
    ((*p).*c.Apply)(control);
    EXPECT_EQ(control.ZoomWithWheel, c.Zoom);
    EXPECT_EQ(control.ShowSpaces(), c.Spaces);
    if (std::string(c.Name) != "forum") {
      EXPECT_EQ(control.ShowLineBreaks(), c.Breaks);
    }
    EXPECT_EQ(control.TabSize(), c.Tab);
    EXPECT_EQ(control.ActiveLineHighlight, c.ActiveLine);
  }
  // The palette in force reaches the view: the white-on-black editor preset gives a black paper.
  p->SyntaxColorsPreset = 1;
  TVQStringEditorControl control;
  p->ApplyEditorPrefs(control);
  TVQStringEditorControl reference;
  ApplyToView(p->GetSyntaxColors(), reference);
  EXPECT_EQ(control.palette().color(QPalette::Base), reference.palette().color(QPalette::Base));
  EXPECT_NE(control.palette().color(QPalette::Base), TVQStringEditorControl().palette().color(QPalette::Base));
  // The layout in force reaches the editor's font.
  EXPECT_EQ(control.font().family().toStdU16String(), p->TextLayouts.Config(1).FontName);
}

}  // namespace

namespace {

// A parser that keeps the palette it was last given.
class TPaletteParser : public synt::TTableParser {
 public:
  TPaletteParser() : TTableParser(2, {}) {}
  const TSyntaxColors* Given = nullptr;
  void SetColors(const TSyntaxColors& Colors) override { Given = &Colors; }
};

TEST_F(PrefsApplyTest, PrintedResultsTakeThePrintPaletteAndWrapAtThePageWidth) {
  auto p = NewPrefs();
  p->ResultsShowSpaces = true;
  p->ResultsShowLineBreaks = true;
  p->ResultsTabSize = 6;
  p->ResultsColorsPreset = 1;  // white on black on screen; paper keeps the default palette
  // The parser outlives the editor that points at it.
  TPaletteParser parser;
  syntest::TSyntaxFixture f("a(b)\tc\n");
  f.E->SetSyntaxParser(&parser);
  f.E->SetMatchBrackets(true);
  p->ApplyResultsPrinterPrefs(*f.E);
  EXPECT_EQ(parser.Given, &p->GetResultsPrintColors());
  EXPECT_NE(parser.Given, &p->GetResultsColors());
  EXPECT_FALSE(f.E->MatchBracketAtCaret());
  EXPECT_FALSE(f.E->MatchEnclosingBrackets());
  EXPECT_TRUE(f.E->ShowSpaces);
  EXPECT_EQ(f.E->ShowLineBreaks, lbsAlways);
  EXPECT_EQ(f.E->TabSize, 6);
  EXPECT_EQ(f.E->WordWrap, -1);
  EXPECT_EQ(f.E->WordWrapIndent, 10);
  // Line breaks not asked for are still shown inside a selection, never hidden altogether.
  p->ResultsShowLineBreaks = false;
  p->ApplyResultsPrinterPrefs(*f.E);
  EXPECT_EQ(f.E->ShowLineBreaks, lbsSelect);
}

}  // namespace
