// The overlay parser: one editor shows the colouring of two to four parsers (layers) at once, for example a
// scheme's colours with the matches of a search highlighted on top.
//
// Each layer keeps its own colouring data inside the overlay's data. The overlay's own runs carry a combined
// colour index, a mixed-radix number whose digit j is the colour of layer j (layer 0 the lowest digit), and the
// overlay offers one combined palette with every combination of the layers' styles: the last layer's style is
// the base and lower layers are laid over it, so layer 0 wins for colours and cursor and a layer's plain colour
// never changes anything underneath. Layers may colour in the background; they report to the overlay's data
// (LayerParsed), which tells the editor after releasing its lock.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "editorfeatures/SyntaxParser.h"
#include "platform/lockrules.h"

class TSyntaxDataOverlay;

class TSyntaxParserOverlay : public TSyntaxParser {
 public:
  static constexpr int32_t kMaxLayers = 4;
  // The largest combined palette CombineColors builds (the product of the layers' colour counts).
  static constexpr int64_t kMaxCombinedColors = 1 << 16;

  std::array<TSyntaxParser*, kMaxLayers> Layers{};  // not owned
  TSyntaxParser* BracketLayer = nullptr;            // the first layer that has brackets
  int32_t LayerCount = 0;

  // Adds a layer; false (nothing added) when there are already four.
  bool AddParser(TSyntaxParser* Parser);
  // Builds the combined palette after the last AddParser. Raises Exception when the product of the colour
  // counts exceeds kMaxCombinedColors.
  void CombineColors();

  int32_t GetColorCount() const override { return static_cast<int32_t>(colors_.size()); }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  const TSyntaxColor* GetLineColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t /*Index*/) const override { return {}; }
  void SetData(TSyntaxData* AData, TVQEditorData* AText) override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  bool DoHint(TVQLinearEditor* Editor, int64_t Pos) override;
  void StopBackgroundParse() override;
  bool NeedsDataPerView(bool Brackets) const override;
  std::unique_ptr<TSyntaxData> CreateData() override;
  void GetScopeTexts(std::u16string& S1, std::u16string& S2, int64_t Pos) override;
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;
  void GetClosingBracket(bool& IsOpening, std::u16string& S, int64_t Pos) override;
  void ResetColors() override;
  void SetColors(const TSyntaxColors& Colors) override;
  std::unique_ptr<TSyntaxData> TakeOverData(std::unique_ptr<TSyntaxData>& OldData, TSyntaxParser* OldParser,
                                            bool FreeOld) override;
  TSyntaxParserOverlay* AsOverlay() override { return this; }

 private:
  // The overlay data being parsed.
  TSyntaxDataOverlay* OverlayData() const;
  // Asks each layer that is not colouring in the background (click or hint); the first true answer wins.
  bool AskLayers(bool (TSyntaxParser::*Ask)(TVQLinearEditor*, int64_t), TVQLinearEditor* Editor, int64_t Pos);

  std::vector<std::unique_ptr<TSyntaxColor>> colors_;
  std::vector<std::unique_ptr<TSyntaxColor>> lineColors_;  // null entries: no line style
};

class TSyntaxDataOverlay : public TSyntaxData {
 public:
  // One data per layer, made by the layer's CreateData.
  explicit TSyntaxDataOverlay(TSyntaxParserOverlay& Parser);
  // Layer Index takes Data instead of a new one.
  static std::unique_ptr<TSyntaxDataOverlay> CreateWith(TSyntaxParserOverlay& Parser, int32_t Index,
                                                        std::unique_ptr<TSyntaxData> Data);

  std::unique_ptr<TSyntaxData> Clone() const override;
  void Assign(const TSyntaxData& Source) override;
  // A layer's report that touches the coloured region clears the overlay's own runs, so they are rebuilt.
  bool IsParsed(int64_t From, int64_t To) override;
  // -1: itself and every layer; > 0: itself and each layer whose bit is set; 0: itself; other negative scopes go
  // to every layer, and the overlay clears itself when a layer has nothing parsed afterwards.
  void Clear(int32_t Scope) override;
  // As the base, with the handler stored under LayerLock (layer threads read it).
  void BeginParse(int32_t Tag, int64_t ATextLength, TSyntaxParsedEvent AOnParsed) override;
  // Rebuilds the combined runs of [From, To] from the layers' runs (never merges).
  void EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) override;
  // The OnParsed handler of a background layer (runs on the layer's thread).
  void LayerParsed(int32_t Index, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo);

  std::array<std::unique_ptr<TSyntaxData>, TSyntaxParserOverlay::kMaxLayers> Datas;
  int32_t LayerCount = 0;
  std::array<int64_t, TSyntaxParserOverlay::kMaxLayers> Factors{};
  std::array<bool, TSyntaxParserOverlay::kMaxLayers> UseBackground{};
  std::array<std::atomic<bool>, TSyntaxParserOverlay::kMaxLayers> Running{};
  std::array<int64_t, TSyntaxParserOverlay::kMaxLayers> LayerFrom{};
  std::array<int64_t, TSyntaxParserOverlay::kMaxLayers> LayerTo{};
  // Guards the per-layer reports and NotifyPending.
  mutable plat::TMutex LayerLock;
  std::array<int64_t, TSyntaxParserOverlay::kMaxLayers> LayerChangedFrom TV_GUARDED_BY(LayerLock){-1, -1, -1, -1};
  std::array<int64_t, TSyntaxParserOverlay::kMaxLayers> LayerChangedTo TV_GUARDED_BY(LayerLock){-1, -1, -1, -1};
  bool NotifyPending TV_GUARDED_BY(LayerLock) = false;

 private:
  TSyntaxDataOverlay() = default;
  void ClearSelf() { TSyntaxData::Clear(-1); }
};

// The pending edit of Source copied into Target.
void CopyPendingEdit(const TSyntaxData& Source, TSyntaxData& Target);
