// Parsers that stand in for the colouring parsers of later layers in the tests: a table-driven synchronous
// parser, and a threaded parser that can be held at one position by an event.
#pragma once

#include <stdexcept>

#include "editorfeatures/SyntaxData.h"
#include "editorfeatures/SyntaxParser.h"
#include "platform/events.h"

namespace synt {

// The runs of Data, read under its lock.
inline TSyntaxArray RunsOf(const TSyntaxData& Data) {
  TSyntaxDataLock lock(Data);
  TSyntaxArray runs;
  for (int32_t i = 0; i < Data.RunCount(); ++i) runs.push_back(Data.GetRun(i));
  return runs;
}

// Colours by a fixed table of runs over the whole text; Count colours.
class TTableParser : public TSyntaxParser {
 public:
  TTableParser(int32_t Count, TSyntaxArray Table) : runs_(std::move(Table)) {
    for (int32_t i = 0; i < Count; ++i) colors_.emplace_back(0x010101u * static_cast<TColor>(i), clDefault);
  }
  std::vector<TSyntaxColor> colors_;
  int32_t GetColorCount() const override { return static_cast<int32_t>(colors_.size()); }
  const TSyntaxColor* GetColor(int32_t Index) const override { return &colors_[static_cast<size_t>(Index)]; }
  std::u16string GetColorName(int32_t) const override { return {}; }
  void SetColors(const TSyntaxColors&) override {}
  bool Parse(int64_t& From, int64_t& To, int64_t, int64_t, bool, bool) override {
    Data->AdjustParseRange(From, To);
    if (From >= To) return true;
    int32_t color = 0;
    for (const TSyntax& r : runs_)
      if (r.Start <= From) color = r.Color;
    Data->AddRun(color, From);
    for (const TSyntax& r : runs_)
      if (r.Start > From && r.Start < To) Data->AddRun(r.Color, r.Start);
    return true;
  }

 private:
  TSyntaxArray runs_;
};

// Colours [From, To) in steps of Step, alternating colours 0 and 1 by (position / Step). When GatePos is
// reached it signals Reached and waits for Go, which Release or a restart of the thread sets. With
// ThrowWhenStopped a stop makes Parse raise instead of returning (so nothing is committed).
class TGateParser : public TSyntaxParserThreaded {
 public:
  explicit TGateParser(int64_t AStep = 10) : Step(AStep) { Threshold = 0; }
  ~TGateParser() override { StopBackgroundParse(); }

  int64_t Step;
  int64_t GatePos = -1;
  bool ThrowWhenStopped = false;
  plat::TManualResetEvent Reached;
  plat::TManualResetEvent Go;
  TSyntaxColor Colors[2];

  void Release() { Go.Set(); }
  void Restarting() override { Go.Set(); }
  int32_t GetColorCount() const override { return 2; }
  const TSyntaxColor* GetColor(int32_t Index) const override { return &Colors[Index == 1 ? 1 : 0]; }
  std::u16string GetColorName(int32_t) const override { return {}; }
  void SetColors(const TSyntaxColors&) override {}
  bool Parse(int64_t& From, int64_t& To, int64_t, int64_t, bool, bool) override {
    Data->AdjustParseRange(From, To);
    int64_t pos = From;
    for (; pos < To; pos += Step) {
      if (pos == GatePos) {
        Reached.Set();
        Go.Wait();
      }
      if (!ContinueParse(true, pos)) {
        if (ThrowWhenStopped && Stopping.load()) throw std::runtime_error("stopped");
        To = pos;
        return true;
      }
      Data->AddRun(static_cast<int32_t>(pos / Step % 2), pos);
    }
    return true;
  }
};

}  // namespace synt
