// The code editor in a folding view with fixed metrics (every character 10 pixels wide, lines 16 pixels tall,
// ASCII text as UTF-8 so offsets are character indexes). The view records every fold mark the editor asks it to
// draw; margin marks come from a table of paragraphs. Texts are written as lines joined with LF.
#pragma once

#include <QApplication>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/editortext_fixture.h"
#include "editorviews/VQEditIDE.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace idetest {

// A code editor whose margin marks come from a table (paragraph to mark number).
class TMarkedIDE : public TVQEditorIDE {
 public:
  using TVQEditorIDE::TVQEditorIDE;
  std::map<int, int> Marks;
  void PaintMarginColors(int Line) override {
    TVQEditorIDE::PaintMarginColors(Line);
    auto it = Marks.find(CurrentPara);
    if (it != Marks.end() && LineEntry(PaintView, Line).Start == ParaEntry(CurrentPara).Start) MarginMark = it->second;
  }
};

class TFoldView : public TVQEditorFoldingView {
 public:
  struct TMark {
    QRect Cell;
    int Mark, Kind, After, Level;
    bool Right;
  };
  std::vector<TMark> Marks;

  TMarkedIDE& Ed() { return *static_cast<TMarkedIDE*>(Editor); }
  int MeasureCharWidth(TFontMetricsArray&, char16_t Ch, TFontStyleIndex) override {
    const TUnicodeCategory c = UnicodeCategories[Ch];
    return c == ucMn || c == ucMc || c == ucMe ? 0 : 10;
  }
  QSize TextExtent(std::u16string_view Text) override { return {10 * static_cast<int>(Text.size()), 16}; }
  TFontMetricsOverhangArray* GetOverhangTable(bool, bool) override { return nullptr; }
  int TextWidth(std::u16string_view Text, TFontStyleIndex) override { return 10 * static_cast<int>(Text.size()); }
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex, int& O) override {
    O = 0;
    return 10 * static_cast<int>(Text.size());
  }
  // The texts painted, in order.
  std::vector<std::u16string> Texts;
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override {
    Texts.emplace_back(Text);
    TVQEditorFoldingView::PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
  void PaintFoldMark(const QRect& Cell, int Mark, bool Right, int Kind, int After, int Level) override {
    Marks.push_back({Cell, Mark, Kind, After, Level, Right});
    TVQEditorFoldingView::PaintFoldMark(Cell, Mark, Right, Kind, After, Level);
  }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TMarkedIDE(this); }
  int metric(PaintDeviceMetric M) const override {
    if (M == PdmDpiX || M == PdmDpiY) return 96;
    return TVQEditorFoldingView::metric(M);
  }
};

// Lines joined with LF (no break after the last).
inline std::string Lines(const std::vector<std::string>& L) {
  std::string s;
  for (size_t i = 0; i < L.size(); ++i) s += (i ? "\n" : "") + L[i];
  return s;
}
// N lines "line 0" .. "line N-1".
inline std::string Numbered(int N) {
  std::vector<std::string> l;
  for (int i = 0; i < N; ++i) l.push_back("line " + std::to_string(i));
  return Lines(l);
}

// A window 400 x 200 over Text (11 whole lines); Shown: shown on screen for the tests that click.
struct TIDEFixture {
  explicit TIDEFixture(std::string_view Text, bool Shown = false)
      : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8)), View(std::make_unique<TFoldView>()) {
    View->resize(400, 200);
    if (Shown) {
      View->show();
      QApplication::processEvents();
    } else {
      View->UpdateTextRect();
      (void)View->winId();
    }
    View->InitEditor();
    E = &View->Ed();
    E->UndoManager = &Undo;
    E->SetFoldingMode(0);
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->UpdateVisibleLines(avMain);
  }
  ~TIDEFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  TIDEFixture(const TIDEFixture&) = delete;
  TIDEFixture& operator=(const TIDEFixture&) = delete;

  using TBlocks = std::vector<TVQEditorIDE::TBlock>;
  // The blocks as "first-last" with "+" for folded, in start order.
  std::string Blocks() const {
    std::string s;
    for (const auto& b : E->Blocks())
      s += (s.empty() ? "" : " ") + std::to_string(b.First) + "-" + std::to_string(b.Last) + (b.Folded ? "+" : "");
    return s;
  }
  // The visible display lines of the main view, from its top, as their first characters' offsets' lines.
  std::vector<int> VisibleLines(int Max = 100) {
    std::vector<int> r;
    int line = E->StepLines(0, 0, -1, avMain);
    for (int i = 0; i < Max; ++i) {
      r.push_back(line);
      const int next = E->StepLines(line, 1, -1, avMain);
      if (next == line) break;
      line = next;
    }
    return r;
  }
  int64_t ParaStart(int P) { return E->ParaEntry(P).Start; }
  void PaintAll() {
    View->Marks.clear();
    E->PaintLines(E->TopLines[avMain], E->TopLines[avMain] + E->VisibleLines[avMain], avMain);
  }
  // The point in the fold cell of the n-th visible row.
  QPoint FoldCell(int Row) const {
    return QPoint(View->TextRect.left() + E->LeftMargin - 6, View->TextRect.top() + Row * 16 + 8);
  }
  std::string Text() const { return edtext::BufferBytes(*Buffer); }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TFoldView> View;
  TMarkedIDE* E = nullptr;
};

}  // namespace idetest
