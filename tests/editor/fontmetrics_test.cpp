// Font metric tables and their cache: sharing per face and size, trimming of unused sets, lazy measuring with
// combining marks, the sara am rule, overhang caps, failed measurements, and the Qt measurer on a real font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <map>
#include <thread>

#include "editor/VQFontMetrics.h"

namespace {

// A measuring device with fixed answers that counts the calls; Fail makes every call fail.
class TFakeMeasurer : public TCharMeasurer {
 public:
  std::map<char16_t, int> Widths;
  std::map<char16_t, int> Trailing;
  int WidthCalls = 0, TrailingCalls = 0;
  bool Fail = false;

  bool CharWidth(char16_t Ch, TFontStyleIndex Style, int& Width) override {
    ++WidthCalls;
    if (Fail) return false;
    auto it = Widths.find(Ch);
    Width = (it != Widths.end() ? it->second : 7) + Style;  // styles differ so the tables can be told apart
    return true;
  }
  bool CharTrailingSpace(char16_t Ch, TFontStyleIndex, int& T) override {
    ++TrailingCalls;
    if (Fail) return false;
    auto it = Trailing.find(Ch);
    T = it != Trailing.end() ? it->second : 1;
    return true;
  }
  QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style) override {
    return QSize(static_cast<int>(Text.size()) * ((Style & 2) ? 9 : 8), (Style & 2) ? 15 : 16);
  }
};

// A list whose scalable test does not depend on the fonts installed.
struct TTestList : TFontMetricList {
  TTestList() {
    IsScalable = [](const QString& Name) { return Name != u"Fixedsys"; };
  }
};

TEST(FontMetricList, SameFaceAndSizeShareOneSetWhateverCaseAndSign) {
  TTestList list;
  TFontMetrics& a = list.Acquire("Courier New", 10);
  TFontMetrics& b = list.Acquire("courier new", -10);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.Size, 10);
  EXPECT_EQ(a.UseCount, 2);
  EXPECT_NE(&list.Acquire("Courier New", 11), &a);
  EXPECT_EQ(list.Count(), 2);
  // A font given in pixels has other widths than the one of the same number of points.
  TFontMetrics& pixels = list.Acquire("Courier New", 10, true);
  EXPECT_NE(&pixels, &a);
  EXPECT_TRUE(pixels.Pixels);
  EXPECT_EQ(&list.Acquire("courier new", 10, true), &pixels);
  EXPECT_EQ(list.Count(), 3);
  // A found set moves to the newest place.
  list.Acquire("Courier New", 10);
  EXPECT_EQ(list.Entries().back(), &a);
}

TEST(FontMetricList, SetsInUseAreKeptAndUnusedOnesGoOldestFirst) {
  TTestList list;
  for (int size = 1; size <= 6; ++size) list.Acquire("F", size);
  list.Acquire("F", 7);  // a seventh while six are in use: nothing is dropped
  EXPECT_EQ(list.Count(), 7);

  TTestList unused;
  for (int size = 1; size <= 6; ++size) unused.Acquire("F", size).Release();
  unused.Acquire("F", 3);  // in use again (and newest)
  unused.Acquire("F", 7);
  // Trimmed down to five before the new set was added: size 1 (the oldest unused) went.
  std::vector<int> sizes;
  for (auto* m : unused.Entries()) sizes.push_back(m->Size);
  EXPECT_EQ(sizes, (std::vector<int>{2, 4, 5, 6, 3, 7}));
  // The newest set is never dropped, even when unused.
  TTestList newest;
  for (int size = 1; size <= 5; ++size) newest.Acquire("F", size);
  newest.Acquire("F", 6).Release();
  newest.Acquire("F", 7);
  EXPECT_EQ(newest.Count(), 7);
}

TEST(FontMetricList, OverhangTablesOnlyForScalableFaces) {
  TTestList list;
  TFontMetrics& tt = list.Acquire("Arial", 10);
  TFontMetrics& raster = list.Acquire("Fixedsys", 10);
  EXPECT_TRUE(tt.TrueType);
  ASSERT_NE(tt.Overhangs(3), nullptr);
  EXPECT_EQ(tt.Overhangs(3)->Get(u'x'), 255);
  EXPECT_FALSE(raster.TrueType);
  EXPECT_EQ(raster.Overhangs(0), nullptr);
}

TEST(MeasureCharWidth, MeasuresOncePerCodeUnitAndStyle) {
  TFontMetrics m("F", 10, true);
  TFakeMeasurer dev;
  dev.Widths[u'a'] = 5;
  EXPECT_EQ(TextWidth(m, u"aaa", FontStyleIndex(false, false), dev), 15);
  EXPECT_EQ(dev.WidthCalls, 1);
  EXPECT_EQ(TextWidth(m, u"a", FontStyleIndex(true, true), dev), 8);
  EXPECT_EQ(dev.WidthCalls, 2);
  EXPECT_EQ(m.Widths(0).Get(u'a'), 5);
  EXPECT_EQ(m.Widths(3).Get(u'a'), 8);
}

TEST(MeasureCharWidth, CombiningMarksAreZeroAndNeverStoredOrMeasured) {
  TFontMetricsArray table;
  TFakeMeasurer dev;
  for (char16_t mark : {u'\u0301', u'\u0903', u'\u20DD'}) {  // Mn, Mc, Me
    EXPECT_EQ(MeasureCharWidth(table, mark, 0, dev), 0);
    EXPECT_EQ(table.Get(mark), 0);
  }
  EXPECT_EQ(dev.WidthCalls, 0);
}

TEST(MeasureCharWidth, SaraAmTakesTheWidthOfSaraAa) {
  TFontMetricsArray table;
  TFakeMeasurer dev;
  dev.Widths[u'\u0E32'] = 9;
  dev.Widths[u'\u0E33'] = 2;
  dev.Widths[u'\u0EB2'] = 11;
  EXPECT_EQ(MeasureCharWidth(table, u'\u0E33', 0, dev), 9);
  EXPECT_EQ(table.Get(u'\u0E33'), 9);
  EXPECT_EQ(table.Get(u'\u0E32'), 9);
  EXPECT_EQ(MeasureCharWidth(table, u'\u0EB3', 0, dev), 11);
}

TEST(MeasureCharWidth, AFailedMeasurementIsZeroAndStaysUnmeasured) {
  TFontMetrics m("F", 10, true);
  TFakeMeasurer dev;
  dev.Fail = true;
  EXPECT_EQ(MeasureCharWidth(m.Widths(0), u'q', 0, dev), 0);
  EXPECT_EQ(m.Widths(0).Get(u'q'), 0);
  EXPECT_EQ(MeasureCharOverhang(*m.Overhangs(0), u'q', 0, dev), 0);
  EXPECT_EQ(m.Overhangs(0)->Get(u'q'), 255);
  dev.Fail = false;
  EXPECT_EQ(MeasureCharWidth(m.Widths(0), u'q', 0, dev), 7);
}

TEST(TextWidthOverhang, TakesTheLastCodeUnitsOverhangCappedAt254) {
  struct Case {
    int Trailing;
    int Overhang;
  } cases[] = {{3, 0}, {0, 0}, {-4, 4}, {-254, 254}, {-300, 254}};
  for (const Case& c : cases) {
    TFontMetrics m("F", 10, true);
    TFakeMeasurer dev;
    dev.Widths[u'f'] = 4;
    dev.Trailing[u'f'] = c.Trailing;
    int overhang = -1;
    EXPECT_EQ(TextWidthOverhang(m, u"ff", 0, dev, overhang), 8 + c.Overhang) << c.Trailing;
    EXPECT_EQ(overhang, c.Overhang);
    TextWidthOverhang(m, u"ff", 0, dev, overhang);
    EXPECT_EQ(dev.TrailingCalls, 1) << "measured once";
  }
}

TEST(TextWidthOverhang, NonScalableFaceAndEmptyTextHaveNoOverhang) {
  TFontMetrics raster("Fixedsys", 10, false);
  TFontMetrics tt("Arial", 10, true);
  TFakeMeasurer dev;
  dev.Trailing[u'f'] = -5;
  int overhang = -1;
  EXPECT_EQ(TextWidthOverhang(raster, u"f", 0, dev, overhang), 7);
  EXPECT_EQ(overhang, 0);
  EXPECT_EQ(TextWidthOverhang(tt, u"", 0, dev, overhang), 0);
  EXPECT_EQ(overhang, 0);
  EXPECT_EQ(dev.TrailingCalls, 0);
}

TEST(TextExtent, UprightStylesTakeTheLargerOfUprightAndItalic) {
  TFakeMeasurer dev;
  EXPECT_EQ(TextExtent(u"abcd", FontStyleIndex(false, false), dev), QSize(36, 16));
  EXPECT_EQ(TextExtent(u"abcd", FontStyleIndex(true, true), dev), QSize(36, 15));
}

TEST(QtCharMeasurer, MeasuresARealFontFromSeveralThreads) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  TQtCharMeasurer dev(font);
  TFontMetrics m(font.family(), 10, true);
  int wide = MeasureCharWidth(m.Widths(0), u'M', 0, dev);
  EXPECT_GT(wide, 0);
  EXPECT_EQ(MeasureCharWidth(m.Widths(0), u'\u0E33', 0, dev), MeasureCharWidth(m.Widths(0), u'\u0E32', 0, dev));
  int expected = TextWidth(m, u"Hello, world", 0, dev);
  std::vector<std::thread> threads;
  std::vector<int> results(4);
  TFontMetrics shared(font.family(), 10, true);
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { results[t] = TextWidth(shared, u"Hello, world", 0, dev); });
  for (auto& t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, expected);
  EXPECT_GT(TextExtent(u"Hello", 0, dev).height(), 0);
}

}  // namespace
