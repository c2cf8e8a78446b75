// The overlay parser and its data: the combined palette, layered parsing and the combined runs.
#include "editorfeatures/SyntaxOverlay.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "textbuffer/VQEditData.h"

// Combines up to four parsers over one text into a single run list whose colour number encodes the
// colour of every layer. Setup has an order: add the layers, build the palette, then create the
// data, because palette and factors both follow from the layer count and their colour counts.
// Parse brings each layer's own data up to date, in place or on the layer's thread, and EndParse
// of the overlay data then walks those runs side by side. Layers still marked Running are left
// out; when one reports later through LayerParsed, IsParsed drops the combined runs it touches and
// the next parse rebuilds them.
void CopyPendingEdit(const TSyntaxData& Source, TSyntaxData& Target) {
  Target.EditStart = Source.EditStart;
  Target.EditEnd = Source.EditEnd;
  Target.EditDelta = Source.EditDelta;
}

// ---- TSyntaxParserOverlay

bool TSyntaxParserOverlay::AddParser(TSyntaxParser* Parser) {
  if (!Parser || LayerCount >= kMaxLayers) return false;
  Layers[static_cast<size_t>(LayerCount++)] = Parser;
  // Only the first layer with brackets becomes BracketLayer; a later one is still coloured, but
  // its brackets are not asked for.
  if (!HasBrackets && Parser->HasBrackets) {
    BracketLayer = Parser;
    HasBrackets = true;
  }
  return true;
}

// Entry c of the palette has digit j = the colour of layer j (layer 0 the lowest digit). Its style starts as the
// last layer's style of its digit; the lower layers are laid over it in descending order, each only with a
// colour other than its plain one. The line style comes from the highest layer that has one.
void TSyntaxParserOverlay::CombineColors() {
  int64_t product = 1;
  for (int32_t j = 0; j < LayerCount; ++j) {
    // Testing after each factor keeps the product far from overflowing 64 bits. Layers with 3 and
    // 2 colours give 6 entries; a layer that reports no colours counts as 1, so it does not wipe
    // out the product.
    product *= std::max<int32_t>(Layers[j]->GetColorCount(), 1);
    if (product > kMaxCombinedColors) throw Exception("The overlay's layers have too many colour combinations");
  }
  // The empty product is 1, so without this the loop below would run once and index layer -1.
  if (LayerCount == 0) product = 0;
  colors_.clear();
  lineColors_.clear();
  colors_.reserve(static_cast<size_t>(product));
  lineColors_.reserve(static_cast<size_t>(product));
  for (int64_t c = 0; c < product; ++c) {
    std::array<int32_t, kMaxLayers> digit{};
    // Takes c apart from the lowest digit up. With colour counts 3 and 2, c = 5 gives 5 % 3 = 2
    // for layer 0, leaves 1, and so gives 1 for layer 1.
    int64_t rest = c;
    for (int32_t j = 0; j < LayerCount; ++j) {
      const int32_t count = std::max<int32_t>(Layers[j]->GetColorCount(), 1);
      digit[static_cast<size_t>(j)] = static_cast<int32_t>(rest % count);
      rest /= count;
    }
    const int32_t last = LayerCount - 1;
    auto style = Layers[last]->GetColor(digit[static_cast<size_t>(last)])->Clone();
    const TSyntaxColor* line = Layers[last]->GetLineColor(digit[static_cast<size_t>(last)]);
    for (int32_t k = last - 1; k >= 0; --k) {
      const int32_t d = digit[static_cast<size_t>(k)];
      if (d > 0) style->OverlayDifferences(*Layers[k]->GetColor(d), *Layers[k]->GetColor(0));
      if (!line) line = Layers[k]->GetLineColor(d);
    }
    colors_.push_back(std::move(style));
    // A null entry is stored too, so that both lists keep the same indexes.
    lineColors_.push_back(line ? line->Clone() : nullptr);
  }
}

const TSyntaxColor* TSyntaxParserOverlay::GetColor(int32_t Index) const {
  return Index >= 0 && static_cast<size_t>(Index) < colors_.size() ? colors_[static_cast<size_t>(Index)].get()
                                                                   : nullptr;
}

const TSyntaxColor* TSyntaxParserOverlay::GetLineColor(int32_t Index) const {
  return Index >= 0 && static_cast<size_t>(Index) < lineColors_.size() ? lineColors_[static_cast<size_t>(Index)].get()
                                                                       : nullptr;
}

TSyntaxDataOverlay* TSyntaxParserOverlay::OverlayData() const { return dynamic_cast<TSyntaxDataOverlay*>(Data); }

void TSyntaxParserOverlay::SetData(TSyntaxData* AData, TVQEditorData* AText) {
  // The base call comes first because OverlayData reads the Data field it sets.
  TSyntaxParser::SetData(AData, AText);
  TSyntaxDataOverlay* d = OverlayData();
  // Data of another kind, or none, gives every layer a null data rather than leaving it on the
  // previous one.
  for (int32_t i = 0; i < LayerCount; ++i) Layers[i]->SetData(d ? d->Datas[i].get() : nullptr, AText);
}

bool TSyntaxParserOverlay::Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets,
                                 bool Quick) {
  // Needs a preceding SetData with overlay data; there is no fallback for a null result.
  TSyntaxDataOverlay& d = *OverlayData();
  const int64_t length = Text ? Text->Size : 0;
  const auto covered = [&](int32_t i) {
    const TSyntaxData& layer = *d.Datas[i];
    return layer.ParsedFrom >= 0 && layer.ParsedFrom <= From && layer.ParsedTo >= To;
  };
  // Background layers are started before any layer is parsed in place, so their threads already
  // work while the second loop runs on this thread.
  for (int32_t i = 0; i < LayerCount; ++i) {
    TSyntaxParser& layer = *Layers[i];
    d.UseBackground[i] = layer.WantsBackgroundParse(Brackets, From, To, RangeFrom, RangeTo);
    if (!d.UseBackground[i]) continue;
    if (layer.IsBackgroundParsing()) {
      // Raised before the question, not after it: a report from the thread that arrives in between
      // clears the flag, and a later store would wrongly set it again.
      d.Running[i].store(true);
      // With a pending edit even a covered region is out of date, unless the layer skips edit
      // tracking.
      if (layer.HasReachedPosition(From, To)) d.Running[i].store(false);
    } else if ((!d.HasPendingEdit() || layer.SkipsEditTracking()) && covered(i)) {
      // already coloured
    } else {
      // Set before the thread starts, since its first commit may call LayerParsed and clear the
      // flag at once.
      d.Running[i].store(true);
      CopyPendingEdit(d, *d.Datas[i]);
      // The handler holds a reference to the overlay data, so that data must outlive the layer's
      // thread. The layer index serves as the tag.
      d.Datas[i]->BeginParse(i, length, [&d, i](int32_t, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo) {
        d.LayerParsed(i, Terminated, ChangedFrom, ChangedTo);
      });
      layer.StartBackgroundParse(Brackets, From, To, RangeFrom, RangeTo);
    }
  }
  for (int32_t j = 0; j < LayerCount; ++j) {
    if (d.UseBackground[j]) continue;
    if (!d.HasPendingEdit() && covered(j)) continue;
    d.Running[j].store(false);
    TSyntaxData& layerData = *d.Datas[j];
    CopyPendingEdit(d, layerData);
    // No handler is passed: the result is taken from EndParse below, on this same thread.
    layerData.BeginParse(0, length, nullptr);
    // Each layer gets its own copy of the bounds because Parse may move them, as the static parser
    // does when it widens them to the whole range. From and To of the overlay stay as the caller
    // gave them.
    d.LayerFrom[j] = From;
    d.LayerTo[j] = To;
    Layers[j]->Parse(d.LayerFrom[j], d.LayerTo[j], RangeFrom, RangeTo, Brackets, Quick);
    int64_t changedFrom = -1, changedTo = -1;
    layerData.EndParse(changedFrom, changedTo, d.LayerFrom[j], d.LayerTo[j]);
    // The reports of every layer are read under the lock (IsParsed) while background layers write theirs.
    plat::TLockHold lock(d.LayerLock);
    d.LayerChangedFrom[j] = changedFrom;
    d.LayerChangedTo[j] = changedTo;
  }
  bool result = true;
  for (int32_t i = 0; i < LayerCount; ++i) {
    // With Quick the first layer that misses its wait ends the loop. It and any later layer not
    // yet reached keep Running set, so EndParse shows them as plain until they report.
    if (!d.UseBackground[i] || !d.Running[i].load()) continue;
    result = Layers[i]->WaitForPosition(Quick, From, To);
    if (result)
      d.Running[i].store(false);
    else if (Quick)
      break;
  }
  return result;
}

// Ask points to a virtual method, so the call reaches each layer's own override. Layers whose
// thread is still colouring are passed over because their data is changing.
bool TSyntaxParserOverlay::AskLayers(bool (TSyntaxParser::*Ask)(TVQLinearEditor*, int64_t), TVQLinearEditor* Editor,
                                     int64_t Pos) {
  TSyntaxDataOverlay* d = OverlayData();
  for (int32_t i = 0; i < LayerCount && d; ++i) {
    if (d->Running[i].load()) continue;
    // The layer is not owned and may have been bound to other data since the last parse, so it is
    // bound again before it is asked.
    Layers[i]->SetData(d->Datas[i].get(), Text);
    if ((Layers[i]->*Ask)(Editor, Pos)) return true;
  }
  return false;
}

bool TSyntaxParserOverlay::DoAction(TVQLinearEditor* Editor, int64_t Pos) {
  return AskLayers(&TSyntaxParser::DoAction, Editor, Pos);
}

bool TSyntaxParserOverlay::DoHint(TVQLinearEditor* Editor, int64_t Pos) {
  return AskLayers(&TSyntaxParser::DoHint, Editor, Pos);
}

void TSyntaxParserOverlay::StopBackgroundParse() {
  for (int32_t i = 0; i < LayerCount; ++i) Layers[i]->StopBackgroundParse();
}

// One layer that can share its data is enough to make the whole overlay shared; with no layers the
// answer is true.
bool TSyntaxParserOverlay::NeedsDataPerView(bool Brackets) const {
  for (int32_t i = 0; i < LayerCount; ++i)
    if (!Layers[i]->NeedsDataPerView(Brackets)) return false;
  return true;
}

std::unique_ptr<TSyntaxData> TSyntaxParserOverlay::CreateData() { return std::make_unique<TSyntaxDataOverlay>(*this); }

void TSyntaxParserOverlay::GetScopeTexts(std::u16string& S1, std::u16string& S2, int64_t Pos) {
  S1.clear();
  S2.clear();
  // Stops at the first layer that gives a non-empty S1, so lower layer numbers take precedence.
  for (int32_t i = 0; i < LayerCount && S1.empty(); ++i) Layers[i]->GetScopeTexts(S1, S2, Pos);
}

void TSyntaxParserOverlay::FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart,
                                            int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd,
                                            uint8_t& State) {
  if (!BracketLayer) {
    TSyntaxParser::FindBracketMatch(AtCaret, Enclosing, ForInsert, BracketStart, BracketEnd, MatchStart, MatchEnd,
                                    State);
    return;
  }
  BracketLayer->FindBracketMatch(AtCaret, Enclosing, ForInsert, BracketStart, BracketEnd, MatchStart, MatchEnd, State);
}

void TSyntaxParserOverlay::GetClosingBracket(bool& IsOpening, std::u16string& S, int64_t Pos) {
  // Without a bracket layer only S is cleared; IsOpening keeps the value it came in with.
  if (BracketLayer)
    BracketLayer->GetClosingBracket(IsOpening, S, Pos);
  else
    S.clear();
}

void TSyntaxParserOverlay::ResetColors() {
  for (int32_t i = 0; i < LayerCount; ++i) Layers[i]->ResetColors();
  // The palette holds clones of the layers' styles, so a change in a layer shows only after it is
  // built again.
  CombineColors();
}

void TSyntaxParserOverlay::SetColors(const TSyntaxColors& Colors) {
  for (int32_t i = 0; i < LayerCount; ++i) Layers[i]->SetColors(Colors);
  CombineColors();
}

// Saves colouring work when the parser changes by moving still usable layer data into a new
// overlay data. If nothing fits, the result is null and OldData stays with the caller unless
// FreeOld is set.
std::unique_ptr<TSyntaxData> TSyntaxParserOverlay::TakeOverData(std::unique_ptr<TSyntaxData>& OldData,
                                                                TSyntaxParser* OldParser, bool FreeOld) {
  std::unique_ptr<TSyntaxDataOverlay> result;
  const auto place = [&](int32_t j, std::unique_ptr<TSyntaxData> data) {
    // The first piece found creates the result with fresh data for the other layers; later pieces
    // replace those one by one.
    if (!result)
      result = TSyntaxDataOverlay::CreateWith(*this, j, std::move(data));
    else
      result->Datas[static_cast<size_t>(j)] = std::move(data);
  };
  if (!OldData || !OldParser) {
    if (FreeOld) OldData.reset();
    return nullptr;
  }
  if (TSyntaxParserOverlay* old = OldParser->AsOverlay()) {
    if (auto* od = dynamic_cast<TSyntaxDataOverlay*>(OldData.get())) {
      for (int32_t i = 0; i < old->LayerCount; ++i) {
        for (int32_t j = 0; j < LayerCount; ++j) {
          std::unique_ptr<TSyntaxData> candidate;
          // The same parser keeps its data as it is. Otherwise the layer may extract something
          // from it, with FreeOld false so that a refusal leaves the data for the next layer to
          // try.
          if (Layers[j] == old->Layers[i])
            candidate = std::move(od->Datas[i]);
          else if (od->Datas[i])
            candidate = Layers[j]->TakeOverData(od->Datas[i], old->Layers[i], false);
          if (candidate) {
            place(j, std::move(candidate));
            // An old layer's data can have only one new owner, so the search for this one ends
            // here.
            break;
          }
        }
      }
    }
    if (result || FreeOld) OldData.reset();
    return result;
  }
  for (int32_t j = 0; j < LayerCount; ++j) {
    if (Layers[j] == OldParser) {
      place(j, std::move(OldData));
      return result;
    }
    if (Layers[j]->HostedParser() == OldParser) {
      // The layer hosts the old parser, so the data is wrapped in the plug-in form such a layer
      // works with.
      place(j, std::make_unique<TSyntaxDataPlugIn>(std::move(OldData)));
      return result;
    }
  }
  // The reverse case: the old parser was the host, and its inner data is unwrapped. Moving Inner
  // out makes it null, which also ends the loop.
  if (TSyntaxParser* hosted = OldParser->HostedParser()) {
    auto* plug = dynamic_cast<TSyntaxDataPlugIn*>(OldData.get());
    for (int32_t j = 0; j < LayerCount && plug && plug->Inner; ++j) {
      if (Layers[j] == hosted) {
        place(j, std::move(plug->Inner));
      } else if (Layers[j]->HostedParser() == hosted) {
        place(j, std::make_unique<TSyntaxDataPlugIn>(std::move(plug->Inner)));
      }
    }
  }
  if (FreeOld || result) OldData.reset();
  return result;
}

// ---- TSyntaxDataOverlay

TSyntaxDataOverlay::TSyntaxDataOverlay(TSyntaxParserOverlay& Parser) : LayerCount(Parser.LayerCount) {
  int64_t factor = 1;
  for (int32_t i = 0; i < LayerCount; ++i) {
    Datas[i] = Parser.Layers[i]->CreateData();
    // The factor is the product of the colour counts of the layers before. Counts 3, 2 and 4 give
    // factors 1, 3 and 6, so colours 2, 1 and 3 combine to 2 + 3 + 18 = 23, the last of 24
    // entries.
    Factors[i] = factor;
    factor *= std::max<int32_t>(Parser.Layers[i]->GetColorCount(), 1);
  }
}

std::unique_ptr<TSyntaxDataOverlay> TSyntaxDataOverlay::CreateWith(TSyntaxParserOverlay& Parser, int32_t Index,
                                                                   std::unique_ptr<TSyntaxData> Data) {
  auto d = std::make_unique<TSyntaxDataOverlay>(Parser);
  d->Datas[static_cast<size_t>(Index)] = std::move(Data);
  return d;
}

std::unique_ptr<TSyntaxData> TSyntaxDataOverlay::Clone() const {
  std::unique_ptr<TSyntaxDataOverlay> copy(new TSyntaxDataOverlay());
  copy->Assign(*this);
  return copy;
}

void TSyntaxDataOverlay::Assign(const TSyntaxData& Source) {
  TSyntaxData::Assign(Source);
  const auto* s = dynamic_cast<const TSyntaxDataOverlay*>(&Source);
  // From data of another kind only the base part is copied. Running flags and collected layer
  // reports are not carried over here.
  if (!s || s == this) return;
  LayerCount = s->LayerCount;
  // Runs over all slots, not just LayerCount, so that data left from a larger set of layers is
  // released.
  for (int32_t i = 0; i < TSyntaxParserOverlay::kMaxLayers; ++i) {
    if (!s->Datas[i])
      Datas[i].reset();
    else if (Datas[i])
      Datas[i]->Assign(*s->Datas[i]);
    else
      Datas[i] = s->Datas[i]->Clone();
  }
  Factors = s->Factors;
}

bool TSyntaxDataOverlay::IsParsed(int64_t From, int64_t To) {
  {
    plat::TLockHold lock(LayerLock);
    for (int32_t i = 0; i < LayerCount; ++i)
      if (LayerChangedFrom[i] >= 0 && LayerChangedFrom[i] <= ParsedTo && LayerChangedTo[i] >= ParsedFrom) {
        // The report overlaps the coloured region: with 0 to 550 coloured, a report of 500 to 600
        // clears the runs, one of 600 to 700 does not.
        ClearSelf();
        break;
      }
    // All reports are used up here, including those outside the region, since no combined runs
    // exist there to go stale.
    LayerChangedFrom.fill(-1);
    LayerChangedTo.fill(-1);
  }
  return TSyntaxData::IsParsed(From, To);
}

void TSyntaxDataOverlay::Clear(int32_t Scope) {
  if (Scope == -1) {
    ClearSelf();
    for (int32_t i = 0; i < LayerCount; ++i)
      if (Datas[i]) Datas[i]->Clear(-1);
  } else if (Scope > 0) {
    ClearSelf();
    // Scope is a bit mask here: 5 clears layers 0 and 2. The combined runs go as well, because
    // they are derived from them.
    for (int32_t i = 0; i < LayerCount; ++i)
      if ((Scope & (1 << i)) && Datas[i]) Datas[i]->Clear(-1);
  } else if (Scope == 0) {
    ClearSelf();
  } else {
    bool emptied = false;
    for (int32_t i = 0; i < LayerCount; ++i) {
      if (!Datas[i]) continue;
      Datas[i]->Clear(Scope);
      if (Datas[i]->ParsedFrom < 0) emptied = true;
    }
    if (emptied) ClearSelf();
  }
}

void TSyntaxDataOverlay::BeginParse(int32_t Tag, int64_t ATextLength, TSyntaxParsedEvent AOnParsed) {
  plat::TLockHold lock(LayerLock);
  TSyntaxData::BeginParse(Tag, ATextLength, std::move(AOnParsed));
}

void TSyntaxDataOverlay::EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) {
  std::array<bool, TSyntaxParserOverlay::kMaxLayers> live{};
  {
    plat::TLockHold lock(LayerLock);
    for (int32_t i = 0; i < LayerCount; ++i) {
      // Decided once for the whole rebuild, so a layer that finishes midway is not mixed into only
      // part of the runs.
      live[i] = Datas[i] && !Running[i].load();
      // Reports so far are covered by the runs about to be read. Clearing them before the walk
      // rather than after keeps any report that arrives during it.
      if (live[i]) LayerChangedFrom[i] = LayerChangedTo[i] = -1;
    }
    NotifyPending = false;
  }
  // Each live layer's data is held while its runs are walked: a background layer may still commit.
  std::array<int32_t, TSyntaxParserOverlay::kMaxLayers> index{};
  for (int32_t i = 0; i < LayerCount; ++i)
    if (live[i]) {
      Datas[i]->Lock();
      index[i] = Datas[i]->FindRun(From);
    }
  newCount_ = 0;
  int64_t p = From;
  for (;;) {
    // A layer that is left out or has no runs adds 0, which is its plain colour.
    int64_t combined = 0;
    for (int32_t i = 0; i < LayerCount; ++i)
      if (live[i] && Datas[i]->RunCount() > 0) combined += Datas[i]->GetRun(index[i]).Color * Factors[i];
    AddRun(static_cast<int32_t>(combined), p);
    // To + 1 stands for no further change and ends the loop. With factors 1 and 3, layer 0 turning
    // to colour 2 at 10 and layer 1 to colour 1 at 5, the walk from 0 adds runs 0 at 0, 3 at 5 and
    // 5 at 10.
    int64_t next = To + 1;
    for (int32_t i = 0; i < LayerCount; ++i)
      if (live[i] && index[i] + 1 < Datas[i]->RunCount()) next = std::min(next, Datas[i]->GetRun(index[i] + 1).Start);
    // A loop rather than a single step, so that every layer lands on its last run starting at or
    // before the new position.
    for (int32_t i = 0; i < LayerCount; ++i)
      while (live[i] && index[i] + 1 < Datas[i]->RunCount() && Datas[i]->GetRun(index[i] + 1).Start <= next) ++index[i];
    p = next;
    if (next > To) break;
  }
  for (int32_t i = 0; i < LayerCount; ++i)
    if (live[i]) Datas[i]->Unlock();
  TrimChangedRange(ChangedFrom, ChangedTo, From, To);
  ReplaceAllRuns(From, To);
  FinishParse();
  TSyntaxParsedEvent notify;
  {
    plat::TLockHold lock(LayerLock);
    // A layer that finished while Parsing was set left only this flag, so the editor hears of it
    // now. The handler is copied under the lock because BeginParse may replace it.
    if (NotifyPending) notify = OnParsed;
    NotifyPending = false;
  }
  // Told outside the lock, so that the receiver may call back into this data.
  if (notify) notify(ParseTag, false, ChangedFrom, ChangedTo);
}

void TSyntaxDataOverlay::LayerParsed(int32_t Index, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo) {
  TSyntaxParsedEvent notify;
  {
    plat::TLockHold lock(LayerLock);
    // A terminated parse leaves Running set, which keeps its unfinished colours out of the
    // combined runs.
    if (!Terminated) Running[Index].store(false);
    // Widens the stored range until it is consumed: reports of 100 to 200 and then 50 to 120 leave
    // 50 to 200.
    LayerChangedFrom[Index] =
        LayerChangedFrom[Index] < 0 ? ChangedFrom : std::min(LayerChangedFrom[Index], ChangedFrom);
    LayerChangedTo[Index] = LayerChangedTo[Index] < 0 ? ChangedTo : std::max(LayerChangedTo[Index], ChangedTo);
    // During a parse of the overlay the notice is postponed to the end of EndParse; otherwise it
    // goes out at once, from the layer's thread.
    if (!Parsing.load())
      notify = OnParsed;
    else if (!Terminated)
      NotifyPending = true;
  }
  if (notify) notify(Index, Terminated, ChangedFrom, ChangedTo);
}
