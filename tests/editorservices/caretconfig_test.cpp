// Caret configurations: the built-in list, the INI form with its defaults, copies, and the carets a configuration
// installs in an editor window (class by shape and blinking, sizes, the colour rule against the paper, the ghost).
#include "editorservices/CaretConfig.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QPointer>
#include <typeinfo>

#include "editor/VQCaret.h"
#include "editor/editortext_fixture.h"
#include "editorviews/SyntaxViewColors.h"
#include "text/MemIniFile.h"

namespace edsvc {
namespace {

TEST(CaretConfigList, BuiltInsInOrderShareTheirValues) {
  TCaretConfigList list;
  list.LoadDefaults();
  // The order matters as much as the values, since the INI form stores the entries by position.
  const std::vector<std::pair<std::u16string, int>> expected = {
      {u"Insertion cursor", 1}, {u"Bidirectional insertion cursor", 2}, {u"Underbar cursor", 3},
      {u"Overwrite cursor", 4}, {u"Standard Windows cursor", 0},
  };
  // Ends the test on a wrong count, because the loop below indexes both lists up to 5.
  ASSERT_EQ(list.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Name(i), expected[static_cast<size_t>(i)].first);
    const TCaretConfig& c = list.Config(i);
    EXPECT_EQ(c.Shape, expected[static_cast<size_t>(i)].second);
    EXPECT_EQ(c.Blinking, 1);
    EXPECT_EQ(c.Width, 2);
    EXPECT_EQ(c.Height, 2);
    EXPECT_EQ(c.FlagSize, 4);
    EXPECT_EQ(c.Color, clDefault);
    EXPECT_EQ(c.ColorAlternate, 0x0000FFFFu);
    EXPECT_EQ(c.ColorGhost, 0x000000FFu);
  }
}

TEST(CaretConfigList, IniRoundTripWritesSignedColours) {
  TCaretConfigList list;
  list.LoadDefaults();
  list.Config(2).Color = clWindowText;
  list.Config(2).Blinking = 2;
  TMemIniFile ini;
  // The last argument is a prefix. It goes before the count key and before the section names,
  // giving "PCaretCount" and "PCaret0", but not before the section "Prefs" itself.
  list.SaveToIni(ini, u"Prefs", u"P");
  EXPECT_EQ(ini.ReadString(u"Prefs", u"PCaretCount", u""), u"5");
  EXPECT_EQ(ini.ReadString(u"PCaret0", u"Name", u""), u"Insertion cursor");
  EXPECT_EQ(ini.ReadString(u"PCaret0", u"Color", u""), u"536870912");
  // Colours are stored as signed 32-bit decimals. The system colour is 0xFF000008, or 4278190088
  // unsigned; minus 4294967296 that is -16777208. The default colour above, 0x20000000, has no
  // sign bit and stays positive.
  EXPECT_EQ(ini.ReadString(u"PCaret2", u"Color", u""), u"-16777208");
  EXPECT_EQ(ini.ReadString(u"PCaret2", u"ColorAlternate", u""), u"65535");

  TCaretConfigList loaded;
  loaded.LoadFromIni(ini, u"Prefs", u"P");
  ASSERT_EQ(loaded.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(loaded.Name(i), list.Name(i));
    // Compares whole configurations, so the changed colour and blinking of entry 2 must survive
    // along with the untouched values.
    EXPECT_EQ(loaded.Config(i), list.Config(i)) << i;
  }
}

TEST(CaretConfigList, MissingKeysTakeTheirDefaults) {
  // A hand-written section with a name only: the flag reads 2 where the built-in flag caret has 4, the colour is
  // the system's text colour where the built-ins leave it to the editor.
  TMemIniFile ini;
  ini.SetText(u"[Prefs]\r\nCaretCount=1\r\n[Caret0]\r\nName=Mine\r\n");
  TCaretConfigList list;
  // An empty prefix, so the plain names "CaretCount" and "Caret0" are read.
  list.LoadFromIni(ini, u"Prefs", u"");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Name(0), u"Mine");
  const TCaretConfig& c = list.Config(0);
  EXPECT_EQ(c.Shape, 1);
  EXPECT_EQ(c.Blinking, 1);
  EXPECT_EQ(c.Width, 2);
  EXPECT_EQ(c.Height, 2);
  EXPECT_EQ(c.FlagSize, 2);
  EXPECT_EQ(c.Color, clWindowText);
  EXPECT_EQ(c.ColorAlternate, 0x0000FFFFu);
  EXPECT_EQ(c.ColorGhost, 0x000000FFu);
}

TEST(CaretConfigList, StoredCountDecidesWhetherTheListIsReplaced) {
  struct TCase {
    const char16_t* Ini;
    std::vector<std::u16string> Names;  // after loading over the built-ins
  };
  const std::vector<std::u16string> builtIns = {u"Insertion cursor", u"Bidirectional insertion cursor",
                                                u"Underbar cursor", u"Overwrite cursor", u"Standard Windows cursor"};
  // Only a positive count replaces the list, and then completely: two stored carets leave two
  // entries, not five. Zero, a negative number, text that is no number and a missing section all
  // keep what was there. An unnamed entry is called after its position plus one, so the third
  // becomes "Caret 3".
  const TCase cases[] = {
      {u"[Prefs]\r\nCaretCount=0\r\n[Caret0]\r\nName=Lost\r\n", builtIns},
      {u"[Prefs]\r\nCaretCount=-3\r\n", builtIns},
      {u"[Other]\r\nCaretCount=2\r\n", builtIns},
      {u"[Prefs]\r\nCaretCount=x\r\n", builtIns},
      // An empty first name is numbered from 1; a missing section still gives an item.
      {u"[Prefs]\r\nCaretCount=2\r\n[Caret0]\r\nName=\r\nShape=3\r\n[Caret1]\r\nName=Second\r\n",
       {u"Caret 1", u"Second"}},
      {u"[Prefs]\r\nCaretCount=3\r\n[Caret1]\r\nName=B\r\n", {u"Caret 1", u"B", u"Caret 3"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(QString::fromStdU16String(c.Ini).toUtf8()));
    TMemIniFile ini;
    ini.SetText(c.Ini);
    TCaretConfigList list;
    // The list must not start empty, or a load that leaves it alone would look the same as one
    // that clears it.
    list.LoadDefaults();
    list.LoadFromIni(ini, u"Prefs", u"");
    std::vector<std::u16string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
    EXPECT_EQ(names, c.Names);
  }
}

TEST(CaretConfigList, AHugeStoredCountIsCapped) {
  TMemIniFile ini;
  ini.SetText(u"[Prefs]\r\nCaretCount=2147483647\r\n");
  TCaretConfigList list;
  list.LoadFromIni(ini, u"Prefs", u"");
  // No caret section exists here, but missing sections still give items, so the list fills up to
  // the limit exactly.
  EXPECT_EQ(list.Count(), kMaxConfigLoadCount);
}

TEST(CaretConfigList, SavingAShorterListLeavesFormerSections) {
  TMemIniFile ini;
  TCaretConfigList list;
  list.LoadDefaults();
  list.SaveToIni(ini, u"Prefs", u"");
  // Deleting from the end keeps the lower index valid; the three entries left are the first three.
  list.Delete(4);
  list.Delete(3);
  list.SaveToIni(ini, u"Prefs", u"");
  EXPECT_EQ(ini.ReadInteger(u"Prefs", u"CaretCount", 0), 3);
  // The section of the deleted fifth caret is still in the file. Loading ignores it because the
  // stored count is now 3.
  EXPECT_TRUE(ini.SectionExists(u"Caret4"));
  TCaretConfigList loaded;
  loaded.LoadFromIni(ini, u"Prefs", u"");
  EXPECT_EQ(loaded.Count(), 3);
}

TEST(CaretConfigList, CopiesHoldTheirOwnConfigurations) {
  TCaretConfigList list;
  list.LoadDefaults();
  TCaretConfigList copy;
  // An entry that the copy must drop: 5 items afterwards, not 6, show that CopyFrom replaces and
  // doesn't append.
  copy.Add(u"stale", std::make_unique<TCaretConfig>());
  copy.CopyFrom(list);
  ASSERT_EQ(copy.Count(), 5);
  EXPECT_NE(&copy.Config(0), &list.Config(0));
  copy.Config(0).Shape = 5;
  copy.SetName(0, u"Edited");
  EXPECT_EQ(list.Config(0).Shape, 1);
  EXPECT_EQ(list.Name(0), u"Insertion cursor");
  // Goes through the copy constructor, which has to duplicate the configurations as CopyFrom does:
  // equal values at different addresses.
  TCaretConfigList assigned(list);
  EXPECT_EQ(assigned.Config(4), list.Config(4));
  EXPECT_NE(&assigned.Config(4), &list.Config(4));
}

// ---- Applying ----

// A window with white paper and dark blue text.
struct TCaretWindow : edtext::TTextFixture {
  TCaretWindow() : edtext::TTextFixture("text") {
    QPalette p = View.palette();
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    // Dark blue rather than black, so that a caret which fell back to this window's text colour
    // can be told from one that is simply black.
    p.setColor(QPalette::Text, QColor(0, 0, 128));
    View.setPalette(p);
  }
  // Null when the window has no caret or one that isn't painted, so a test that isn't sure of the
  // class checks before using it.
  TVQCaretPainted* Caret() { return dynamic_cast<TVQCaretPainted*>(View.Caret()); }
  TVQCaretPainted* Ghost() { return dynamic_cast<TVQCaretPainted*>(View.CaretGhost()); }
};

// Three different sizes and three different colours, so a value that lands in the wrong property
// is noticed. The colours keep red in the lowest byte: 0x000000FF for the ghost is QColor(255, 0,
// 0).
TCaretConfig Config(int Shape, int Blinking) {
  TCaretConfig c;
  c.Shape = Shape;
  c.Blinking = Blinking;
  c.Width = 3;
  c.Height = 5;
  c.FlagSize = 7;
  c.Color = 0x0000FF00;  // green
  c.ColorAlternate = 0x00FF0000;
  c.ColorGhost = 0x000000FF;
  return c;
}

TEST(ApplyCaretConfig, ShapeAndBlinkingChooseTheCaret) {
  struct TCase {
    int Shape, Blinking;
    // A reference, because type_info objects can't be copied. They live as long as the program.
    const std::type_info& Type;
    TCaretShape Painted;
  };
  const TCase cases[] = {
      {0, 0, typeid(TVQCaretWindows), csBar},  // shape 0 ignores blinking
      {0, 2, typeid(TVQCaretWindows), csBar},      {1, 0, typeid(TVQCaretPainted), csBar},
      {1, 1, typeid(TVQCaretBlinking), csBar},     {1, 2, typeid(TVQCaretAlternating), csBar},
      {1, 9, typeid(TVQCaretBlinking), csBar},     // any other blinking value blinks
      {7, 2, typeid(TVQCaretAlternating), csBar},  // unknown shapes are bars
      {-1, 0, typeid(TVQCaretPainted), csBar},     {2, 0, typeid(TVQCaretPainted), csFlag},
      {2, 2, typeid(TVQCaretAlternating), csFlag}, {3, 1, typeid(TVQCaretBlinking), csBottom},
      {4, 0, typeid(TVQCaretPainted), csHalf},     {5, 2, typeid(TVQCaretAlternating), csSquare},
  };
  // One window for all rows, so each configuration also has to replace the carets of the row
  // before.
  TCaretWindow w;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.Shape << " blinking " << c.Blinking);
    ApplyCaretConfig(Config(c.Shape, c.Blinking), w.View);
    TVQCaretPainted* caret = w.Caret();
    ASSERT_NE(caret, nullptr);
    // typeid demands the exact class. A cast would also accept a class derived from the expected
    // one. It needs a real object, hence the check for null just before.
    EXPECT_EQ(typeid(*caret), c.Type);
    EXPECT_EQ(caret->Shape, c.Painted);
    // The ghost is always steady, of the caret's shape (a bar for the platform-style caret).
    TVQCaretPainted* ghost = w.Ghost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(typeid(*ghost), typeid(TVQCaretPainted));
    EXPECT_EQ(ghost->Shape, c.Painted);
    EXPECT_EQ(ghost->Color(), QColor(255, 0, 0));
  }
}

TEST(ApplyCaretConfig, SizesGoWhereTheShapeUsesThem) {
  TCaretWindow w;
  // The flag uses the width and the flag size. Shape 3 below is a bottom line and takes the
  // height, and shape 0 takes the width. The ghost must get the same sizes.
  ApplyCaretConfig(Config(2, 0), w.View);
  EXPECT_EQ(w.Caret()->Width(), 3);
  EXPECT_EQ(w.Caret()->FlagSize(), 7);
  EXPECT_EQ(w.Ghost()->FlagSize(), 7);
  ApplyCaretConfig(Config(3, 0), w.View);
  EXPECT_EQ(w.Caret()->Height(), 5);
  EXPECT_EQ(w.Ghost()->Height(), 5);
  ApplyCaretConfig(Config(0, 0), w.View);
  EXPECT_EQ(w.Caret()->Width(), 3);
  EXPECT_EQ(w.Ghost()->Width(), 3);
}

TEST(ApplyCaretConfig, ColoursInvisibleOnThePaperTakeTheTextColour) {
  InstallQtSystemColors();  // system colours resolve as the windows draw them
  TCaretWindow w;
  const QColor text(0, 0, 128), paper(255, 255, 255);
  // The window's own paper is always white here, but the application's depends on the platform
  // theme. The system colour case at the end makes sense only when the two agree, so it is skipped
  // otherwise.
  const TColor appBase = ColorFromQColor(QGuiApplication::palette().color(QPalette::Base));
  struct TCase {
    TColor Color;
    QColor Expected;
  };
  const TCase cases[] = {
      {clDefault, text},
      {0x00FFFFFF, text},  // the paper's own colour
      {clNone, text},
      {0x000000FF, QColor(255, 0, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color);
    // Blinking 2 gives the alternating caret, the one with a second colour, so all three colour
    // rules are checked in one pass and the cast below succeeds.
    TCaretConfig config = Config(1, 2);
    config.Color = c.Color;
    config.ColorAlternate = c.Color;
    config.ColorGhost = c.Color;
    ApplyCaretConfig(config, w.View);
    EXPECT_EQ(w.Caret()->Color(), c.Expected);
    EXPECT_EQ(dynamic_cast<TVQCaretAlternating*>(w.Caret())->ColorAlternate(), c.Expected);
    EXPECT_EQ(w.Ghost()->Color(), c.Expected);
  }
  // A system colour is compared by the colour it stands for.
  if (appBase == ColorFromQColor(paper)) {
    TCaretConfig config = Config(1, 0);
    config.Color = clWindow;
    ApplyCaretConfig(config, w.View);
    EXPECT_EQ(w.Caret()->Color(), text);
  }
  // The platform-style caret has no colour of its own: it draws in the text colour.
  ApplyCaretConfig(Config(0, 0), w.View);
  // The configuration asks for green, which would be visible on white, and it is still not used.
  EXPECT_EQ(w.Caret()->Color(), text);
}

TEST(ApplyCaretConfig, ReplacedCaretsOfTheWindowAreFreedOthersAreNot) {
  TCaretWindow w;
  // Lives on the stack and doesn't belong to the window, so deleting it while replacing carets
  // would be an error. The window may only let go of it.
  TVQCaretBar foreign;
  w.View.SetCaret(&foreign);
  ApplyCaretConfig(Config(1, 0), w.View);
  EXPECT_EQ(foreign.Control, nullptr);  // detached, still alive
  // A QPointer turns null when its object is destroyed, which lets the test observe the deletion
  // without touching freed memory.
  QPointer<TVQCaret> first = w.View.Caret(), firstGhost = w.View.CaretGhost();
  // Without this, a caret that was never created would pass the later check for having been freed.
  ASSERT_TRUE(first);
  ApplyCaretConfig(Config(4, 1), w.View);
  // Already null right after the call. No event loop runs in between, so a deferred deletion would
  // fail here.
  EXPECT_FALSE(first);
  EXPECT_FALSE(firstGhost);
  EXPECT_NE(w.View.Caret(), nullptr);
  // The window is the parent of a caret made by ApplyCaretConfig, so Qt deletes it with the window
  // if nothing replaces it earlier.
  EXPECT_EQ(w.View.Caret()->parent(), &w.View);

  QPointer<TVQCaret> last = w.View.Caret(), lastGhost = w.View.CaretGhost();
  RemoveCarets(w.View);
  EXPECT_EQ(w.View.Caret(), nullptr);
  EXPECT_EQ(w.View.CaretGhost(), nullptr);
  EXPECT_FALSE(last);
  EXPECT_FALSE(lastGhost);
  // The same rule for RemoveCarets: the window's own carets were freed above, while this one is
  // just detached and remains usable.
  w.View.SetCaret(&foreign);
  RemoveCarets(w.View);
  EXPECT_EQ(foreign.Control, nullptr);
}

}  // namespace
}  // namespace edsvc
