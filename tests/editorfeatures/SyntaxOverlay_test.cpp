// The overlay parser: the combined palette, layered parsing with a layer in the background, taking data over.
#include "editorfeatures/SyntaxOverlay.h"

#include <gtest/gtest.h>

#include "SyntaxTestParsers.h"
#include "editorfeatures/SyntaxMatches.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using synt::TGateParser;
using synt::TTableParser;

using synt::RunsOf;

TEST(SyntaxParserOverlay, CombinedPalette) {
  TTableParser a(3, {}), b(2, {});
  a.colors_[0] = TSyntaxColor(clDefault, clDefault);
  a.colors_[1] = TSyntaxColor(0x0000FF, clDefault);
  a.colors_[2] = TSyntaxColor(0x00FF00, clDefault, fsBold);
  b.colors_[0] = TSyntaxColor(clDefault, clDefault);
  b.colors_[1] = TSyntaxColor(clDefault, 0xFFFF00, fsUnderline);
  TSyntaxParserOverlay o;
  ASSERT_TRUE(o.AddParser(&a));
  ASSERT_TRUE(o.AddParser(&b));
  o.CombineColors();
  ASSERT_EQ(o.GetColorCount(), 6);
  // 5 = colour 2 of layer 0 and colour 1 of layer 1.
  EXPECT_EQ(o.GetColor(5)->FGColor, 0x00FF00u);
  EXPECT_EQ(o.GetColor(5)->BGColor, 0xFFFF00u);
  EXPECT_EQ(o.GetColor(5)->Style, fsBold | fsUnderline);
  // Layer 0's plain colour changes nothing of layer 1's colour.
  EXPECT_TRUE(o.GetColor(3)->SameAs(b.colors_[1]));
  EXPECT_TRUE(o.GetColor(2)->SameAs(a.colors_[2]));
  EXPECT_EQ(o.GetColorName(2), u"");
}

TEST(SyntaxParserOverlay, LimitsAndSharing) {
  TTableParser small(2, {}), big(300, {});
  TSyntaxParserOverlay o;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(o.AddParser(&small));
  EXPECT_FALSE(o.AddParser(&small)) << "a fifth layer is refused";
  EXPECT_EQ(o.LayerCount, 4);
  o.CombineColors();
  EXPECT_EQ(o.GetColorCount(), 16);

  TSyntaxParserOverlay huge;
  huge.AddParser(&big);
  huge.AddParser(&big);
  EXPECT_THROW(huge.CombineColors(), Exception) << "90,000 combinations";

  TTableParser perView(2, {});
  perView.DataPerView = true;
  TSyntaxParserOverlay mixed;
  mixed.AddParser(&perView);
  mixed.AddParser(&small);
  EXPECT_FALSE(mixed.NeedsDataPerView(false)) << "one shared layer is enough to share";
  TSyntaxParserOverlay both;
  both.AddParser(&perView);
  both.AddParser(&perView);
  EXPECT_TRUE(both.NeedsDataPerView(false));
}

TEST(SyntaxParserOverlay, CombinedRuns) {
  auto text = TVQEditorDataBuffered::CreateFromBytes(std::string(100, 'x'));
  TTableParser a(3, {{0, 0}, {10, 1}, {30, 0}, {50, 2}}), b(2, {{0, 0}, {20, 1}, {40, 0}});
  TSyntaxParserOverlay o;
  o.AddParser(&a);
  o.AddParser(&b);
  o.CombineColors();
  auto data = o.CreateData();
  o.SetData(data.get(), text.get());
  data->BeginParse(0, 100, nullptr);
  int64_t from = 0, to = 100;
  EXPECT_TRUE(o.Parse(from, to, 0, 100, false, false));
  int64_t cf = 0, ct = 0;
  data->EndParse(cf, ct, from, to);
  EXPECT_EQ(RunsOf(*data), (TSyntaxArray{{0, 0}, {10, 1}, {20, 4}, {30, 3}, {40, 0}, {50, 2}}));
  EXPECT_TRUE(data->IsParsed(0, 100));
}

TEST(SyntaxParserOverlay, ABackgroundLayerCountsAsPlainUntilItReports) {
  auto text = TVQEditorDataBuffered::CreateFromBytes(std::string(1000, 'x'));
  TTableParser a(2, {{0, 0}, {500, 1}});
  TGateParser g(100);
  g.GatePos = 300;
  g.QuickWait = std::chrono::milliseconds(1);
  TSyntaxParserOverlay o;
  o.AddParser(&a);
  o.AddParser(&g);
  o.CombineColors();
  auto owned = o.CreateData();
  auto& data = dynamic_cast<TSyntaxDataOverlay&>(*owned);
  o.SetData(&data, text.get());

  plat::TManualResetEvent notified;
  bool parsedWhenTold = true;
  // Told on the layer's thread, outside the overlay's lock: the receiver may call back into the data.
  const auto parse = [&] {
    data.BeginParse(0, 1000, [&](int32_t /*Tag*/, bool, int64_t, int64_t) {
      parsedWhenTold = data.IsParsed(0, 1000);
      notified.Set();
    });
    int64_t from = 0, to = 1000;
    const bool ready = o.Parse(from, to, 0, 1000, false, true);
    int64_t cf = 0, ct = 0;
    data.EndParse(cf, ct, from, to);
    return ready;
  };
  EXPECT_FALSE(parse()) << "the background layer is held at its gate";
  EXPECT_TRUE(data.Running[1].load());
  EXPECT_EQ(RunsOf(data), (TSyntaxArray{{0, 0}, {500, 1}})) << "the running layer contributes colour 0";

  g.Release();
  notified.Wait();
  EXPECT_FALSE(parsedWhenTold) << "the layer's report makes the overlay rebuild its runs";
  EXPECT_TRUE(g.WaitForPosition(false, 0, 1000));
  EXPECT_TRUE(parse());
  EXPECT_EQ(
      RunsOf(data),
      (TSyntaxArray{{0, 0}, {100, 2}, {200, 0}, {300, 2}, {400, 0}, {500, 3}, {600, 1}, {700, 3}, {800, 1}, {900, 3}}));
}

TEST(SyntaxDataOverlay, ClearScopes) {
  auto text = TVQEditorDataBuffered::CreateFromBytes(std::string(100, 'x'));
  TTableParser a(2, {{0, 0}, {10, 1}});
  TSyntaxParserMatches b;  // its data clears on scope -3
  b.SetSearchText(u"x");
  TSyntaxParserOverlay o;
  o.AddParser(&a);
  o.AddParser(&b);
  o.CombineColors();
  const auto parsed = [&](int32_t Scope) {
    auto owned = o.CreateData();
    auto& data = dynamic_cast<TSyntaxDataOverlay&>(*owned);
    o.SetData(&data, text.get());
    data.BeginParse(0, 100, nullptr);
    int64_t from = 0, to = 100, cf = 0, ct = 0;
    o.Parse(from, to, 0, 100, false, false);
    data.EndParse(cf, ct, from, to);
    data.Clear(Scope);
    o.SetData(nullptr, nullptr);
    return std::tuple{data.ParsedFrom >= 0, data.Datas[0]->ParsedFrom >= 0, data.Datas[1]->ParsedFrom >= 0};
  };
  EXPECT_EQ(parsed(-1), std::tuple(false, false, false));
  EXPECT_EQ(parsed(0), std::tuple(false, true, true)) << "itself only";
  EXPECT_EQ(parsed(2), std::tuple(false, true, false)) << "bit 1: layer 1";
  EXPECT_EQ(parsed(-3), std::tuple(false, true, false)) << "passed to the layers; one emptied clears the overlay";
  EXPECT_EQ(parsed(-2), std::tuple(true, true, true)) << "no layer takes the scope: the overlay keeps its runs";
}

// A host parser that colours with another parser inside its own text.
class THostParser : public TTableParser {
 public:
  explicit THostParser(TSyntaxParser* AHosted) : TTableParser(2, {}), hosted_(AHosted) {}
  TSyntaxParser* HostedParser() const override { return hosted_; }

 private:
  TSyntaxParser* hosted_;
};

TEST(SyntaxParserOverlay, TakeOverData) {
  TTableParser a(2, {}), b(2, {});
  TSyntaxParserOverlay o;
  o.AddParser(&a);
  o.AddParser(&b);
  o.CombineColors();

  // From a layer's own data to the overlay: the data becomes the layer's slot.
  std::unique_ptr<TSyntaxData> old = a.CreateData();
  TSyntaxData* kept = old.get();
  auto taken = o.TakeOverData(old, &a, false);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(dynamic_cast<TSyntaxDataOverlay&>(*taken).Datas[0].get(), kept);

  // From the overlay back to a layer: its slot is detached and the overlay data freed.
  auto back = b.TakeOverData(taken, &o, false);
  EXPECT_NE(back, nullptr);
  EXPECT_EQ(taken, nullptr);

  // Nothing to take: the old data is freed only when asked.
  TTableParser stranger(2, {});
  std::unique_ptr<TSyntaxData> other = stranger.CreateData();
  EXPECT_EQ(a.TakeOverData(other, &stranger, false), nullptr);
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(a.TakeOverData(other, &stranger, true), nullptr);
  EXPECT_EQ(other, nullptr);

  // From a host parser: the hosted parser takes the inner data.
  THostParser host(&a);
  auto inner = a.CreateData();
  TSyntaxData* innerKept = inner.get();
  std::unique_ptr<TSyntaxData> plug = std::make_unique<TSyntaxDataPlugIn>(std::move(inner));
  auto fromHost = a.TakeOverData(plug, &host, false);
  EXPECT_EQ(fromHost.get(), innerKept);
  EXPECT_EQ(plug, nullptr);

  // An overlay that holds the host takes a plain data of the hosted parser wrapped as plug-in data.
  TSyntaxParserOverlay withHost;
  withHost.AddParser(&host);
  withHost.AddParser(&b);
  withHost.CombineColors();
  auto wrapped = withHost.TakeOverData(fromHost, &a, false);
  ASSERT_NE(wrapped, nullptr);
  auto* slot = dynamic_cast<TSyntaxDataPlugIn*>(dynamic_cast<TSyntaxDataOverlay&>(*wrapped).Datas[0].get());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Inner.get(), innerKept);

  // Overlay to overlay: a shared layer keeps its data.
  TSyntaxParserOverlay next;
  next.AddParser(&b);
  next.AddParser(&a);
  next.CombineColors();
  auto moved = next.TakeOverData(wrapped, &withHost, false);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(dynamic_cast<TSyntaxDataOverlay&>(*moved).Datas[1].get(), innerKept)
      << "the hosted parser's inner data goes to its layer";
}

}  // namespace
