// The syntax-coloured editor's paint hooks: the text painter asks them for the colours of each run, and they answer
// with the bracket highlight, the selection and search range, or the style of the colouring run (cutting each run
// where the colouring changes). The painted view's data stays locked from PaintLineBegin to PaintEnd.
#include <algorithm>
#include <vector>

#include "editor/VQEditorWindow.h"
#include "editorviews/SyntaxViewColors.h"
#include "editorviews/VQEditorSyntax.h"

namespace {
bool IsSet(TColor C) { return C != clDefault && C != clNone; }
}  // namespace

void TVQEditorSyntax::PaintBegin() {
  inPaintBegin_ = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{inPaintBegin_};
  if (SyntaxData(PaintView)) ParseVisible(PaintView);
  if (BracketOption() && BracketsDirty() && !WaitingForParse() && NotChanging()) UpdateBrackets(false);
}

void TVQEditorSyntax::PaintLineBegin(int Last) {
  TVQEditorText::PaintLineBegin(Last);
  if (const TSyntaxData* d = SyntaxData(PaintView); d && parser_ && !lockedData_) {
    d->Lock();
    lockedData_ = d;
  }
}

void TVQEditorSyntax::PaintEnd() {
  if (lockedData_) {
    lockedData_->Unlock();
    lockedData_ = nullptr;
  }
  TVQEditorText::PaintEnd();
}

void TVQEditorSyntax::PaintResetStyle(int First) {
  TVQEditorText::PaintResetStyle(First);
  paintActive_ = ColoringActive(PaintView);
}

void TVQEditorSyntax::PaintLineBackground(int Line, bool AtEnd) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line;
  if (caretLine && w->ActiveLineVisible() && w->ActiveLineColor.isValid()) {
    LineBackground = w->ActiveLineColor;
    return;
  }
  LineBackground = w->palette().color(QPalette::Base);
  if (!paintActive_) return;
  const int64_t pos = AtEnd ? LineTextEnd(PaintView, Line) : LineEntry(PaintView, Line).Start;
  const int32_t color = ColorAt(PaintView, pos, nullptr);
  if (color < 0 || color >= parser_->GetColorCount()) return;
  if (const TSyntaxColor* line = parser_->GetLineColor(color); line && IsSet(line->BGColor))
    LineBackground = SyntaxQColor(line->BGColor);
}

void TVQEditorSyntax::PaintTextColors(int Line, int64_t& RunEnd, bool InSearch, bool InSelection, int64_t RunStart) {
  TVQEditorView* w = ViewWindow(PaintView);
  if (!w) return;
  const TBracketHighlight& b = brackets_[PaintView];
  for (int64_t cut : {b.BracketStart, b.BracketEnd, b.MatchStart, b.MatchEnd})
    if (cut > RunStart && cut < RunEnd) RunEnd = cut;
  int32_t color = -1;
  if (paintActive_) {
    int64_t next = -1;
    color = ColorAt(PaintView, RunStart, &next);
    if (next > RunStart && next < RunEnd) RunEnd = next;
    if (color >= parser_->GetColorCount()) color = -1;
  }
  // Selected, searched and bracket text keeps its run's font style: the caret positions were measured in it.
  const TFontStyleIndex runStyle = RunStyleOf(color, DefaultStyle);
  struct TStyle {
    TVQEditorSyntax& E;
    TFontStyleIndex Style;
    ~TStyle() { E.CurrentStyle = Style; }
  } setStyle{*this, runStyle};
  // The bracket and its partner, unless an end of the selection lies on them.
  const TTextSelectionRange& sel = *Selections[PaintView];
  auto highlighted = [&](int64_t Start, int64_t End) {
    return Start >= 0 && RunStart >= Start && RunStart < End && !sel.EndsWithin(Start, End);
  };
  if (highlighted(b.BracketStart, b.BracketEnd) || highlighted(b.MatchStart, b.MatchEnd)) {
    const size_t state = std::min<size_t>(b.State, 2);
    TextColor = GlyphColor = BracketTextColors[state];
    TextBackground = GlyphBackground = BracketColors[state];
    return;
  }
  if (InSelection || InSearch || color < 0) {
    TVQEditorText::PaintTextColors(Line, RunEnd, InSearch, InSelection, RunStart);
    return;
  }
  const TSyntaxColor& style = *parser_->GetColor(color);
  const TSyntaxColor* line = parser_->GetLineColor(color);
  const QColor font = w->palette().color(QPalette::Text);
  const bool caretLine = Carets[PaintView] && Carets[PaintView]->Line == Line && w->ActiveLineVisible();
  QColor text;
  if (line && IsSet(line->FGColor) && SyntaxQColor(line->FGColor) != font)
    text = SyntaxQColor(line->FGColor);
  else if (caretLine && w->ActiveLineTextColor.isValid())
    text = w->ActiveLineTextColor;
  else
    text = SyntaxQColor(style.FGColor);
  TextColor = text;
  GlyphColor = ShowSpaces && w->SpacesTextColor.isValid() ? w->SpacesTextColor : text;
  // Unset colours are filled in by the painter (line background, active line, paper).
  TextBackground = GlyphBackground = SyntaxQColor(style.BGColor);
}

// ---- Font styles of shaped lines ----

bool TVQEditorSyntax::ShapedLineStyles(TAlternateView View, int64_t LineStart, const std::vector<int64_t>& CharEnds,
                                       TUniscribeLineStyles& Styles) {
  if (CharEnds.empty() || !ColoringActive(View)) return false;
  const TSyntaxData* d = SyntaxData(View);
  const TUniscribeFontStyle base = LineCaches[View] ? LineCaches[View]->DefaultStyle() : 0;
  const int32_t colours = parser_->GetColorCount();
  auto styleOf = [&](int32_t Colour) {
    if (Colour < 0 || Colour >= colours) return base;
    return static_cast<TUniscribeFontStyle>(base | (parser_->GetColor(Colour)->Style & 15));
  };
  const int64_t lineEnd = LineStart + CharEnds.back();
  TSyntaxDataLock lock(*d);
  int64_t runStart = 0;
  Styles.push_back({0, styleOf(d->GetRunAt(runStart, LineStart))});
  for (int64_t pos = LineStart;;) {
    int32_t colour = 0;
    const int64_t next = d->NextRunStart(colour, pos);
    if (next <= pos || next >= lineEnd) break;
    pos = next;
    const TUniscribeFontStyle style = styleOf(colour);
    if (style == Styles.back().Style) continue;
    // The character holding the run's start: the characters that end at or before it come first.
    const auto chars = std::upper_bound(CharEnds.begin(), CharEnds.end(), next - LineStart) - CharEnds.begin();
    const int32_t at = static_cast<int32_t>(chars);
    if (at == Styles.back().Start)
      Styles.back().Style = style;
    else
      Styles.push_back({at, style});
    if (Styles.size() > 1 && Styles[Styles.size() - 2].Style == Styles.back().Style) Styles.pop_back();
  }
  return true;
}

// ---- Run walk ----

TFontStyleIndex TVQEditorSyntax::RunStyleOf(int32_t Color, TFontStyleIndex Base) const {
  if (!parser_ || Color < 0 || Color >= parser_->GetColorCount()) return Base;
  return Base | (parser_->GetColor(Color)->Style & 15);
}

void TVQEditorSyntax::EndSyntaxRuns() {
  std::array<const TSyntaxData*, kViewCount> locked{};
  if (parser_ && !WaitingForParse())
    for (int v = 0; v < kViewCount; ++v) {
      const TSyntaxData* d = SyntaxData(static_cast<TAlternateView>(v));
      if (!d || (v > 0 && d == locked[0])) continue;
      d->Lock();
      locked[static_cast<size_t>(v)] = d;
    }
  runLocks_.push_back(locked);
}

void TVQEditorSyntax::LockSyntaxRuns() {
  if (runLocks_.empty()) return;
  for (const TSyntaxData* d : runLocks_.back())
    if (d) d->Unlock();
  runLocks_.pop_back();
}

void TVQEditorSyntax::BeginSyntaxRuns(TAlternateView View, int64_t Offset) {
  TVQEditorText::BeginSyntaxRuns(View, Offset);
  runBase_ = RunFontStyle;
  runData_ = nullptr;
  if (!ColoringActive(View)) return;
  // Colours without a font style cost the walk nothing: one run then covers the text.
  bool styled = false;
  for (int32_t c = 0, n = parser_->GetColorCount(); c < n && !styled; ++c)
    styled = (parser_->GetColor(c)->Style & 15) != 0;
  if (!styled) return;
  runData_ = SyntaxData(View);
  SeekSyntaxRun(Offset);
}

void TVQEditorSyntax::NextSyntaxRun() {
  if (!runData_ || RunEnd > DataSize()) {
    RunEnd = DataSize() + 1;
    return;
  }
  SeekSyntaxRun(RunEnd);
}

void TVQEditorSyntax::SeekSyntaxRun(int64_t Pos) {
  // Neighbouring runs of one style are one run for measuring; a few of them are passed over at a time.
  constexpr int kSameStyleRuns = 64;
  TSyntaxDataLock lock(*runData_);
  int64_t start = 0;
  RunFontStyle = RunStyleOf(runData_->GetRunAt(start, Pos), runBase_);
  RunEnd = DataSize() + 1;
  int64_t at = Pos;
  for (int i = 0; i < kSameStyleRuns; ++i) {
    int32_t color = -1;
    const int64_t next = runData_->NextRunStart(color, at);
    if (next <= at) return;
    if (RunStyleOf(color, runBase_) != RunFontStyle || i + 1 == kSameStyleRuns) {
      RunEnd = next;
      return;
    }
    at = next;
  }
}
