// The column header editor in a window with fixed metrics (every character 10 pixels wide, lines 16 pixels tall,
// ASCII text as UTF-8 so offsets are character indexes). The window records the spaced text it is asked to paint
// and the x of every margin line, so that tests read the header line and the markers as strings and numbers.
#pragma once

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "editor/editortext_fixture.h"
#include "editorviews/VQEditColumnHeaderLine.h"

namespace hdrtest {

class THeaderView : public edtext::TFixedWidthView {
 public:
  struct TPiece {
    QPoint Pos;
    std::u16string Text;
  };
  std::vector<TPiece> Spaced;
  std::vector<int> MarginLines;

  TVQEditorColumnHeaders& H() { return *static_cast<TVQEditorColumnHeaders*>(Editor); }
  void Clear() {
    Spaced.clear();
    MarginLines.clear();
    Fills.clear();
  }
  void PaintTextSpaced(const QPoint& Pos, const QSize&, int, TFontStyleIndex, const QColor&, const QColor&,
                       std::u16string_view Text) override {
    Spaced.push_back({Pos, std::u16string(Text)});
  }
  void PaintMarginLine(int X) override { MarginLines.push_back(X); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorColumnHeaders(this); }
};

// One header; Align as the stored byte.
inline std::unique_ptr<TVQEditorColumnHeader> Header(int32_t Col, std::u16string Caption, int Align = taLeftJustify,
                                                     bool FullMarker = false) {
  return std::make_unique<TVQEditorColumnHeader>(Col, std::move(Caption), static_cast<TAlignment>(Align), false,
                                                 FullMarker);
}

struct THeaderSpec {
  int32_t Col;
  std::u16string Caption;
  int Align = taLeftJustify;
  bool FullMarker = false;
};

inline TVQEditorColumnHeaderList Headers(const std::vector<THeaderSpec>& Specs) {
  TVQEditorColumnHeaderList list;
  for (const THeaderSpec& s : Specs) list.push_back(Header(s.Col, s.Caption, s.Align, s.FullMarker));
  return list;
}

// A window 400 x 200 (text rectangle 4, 2 .. 397, 197) over Text, not shown; the editor paints when asked.
struct THeaderFixture {
  explicit THeaderFixture(std::string_view Text) : View(std::make_unique<THeaderView>()) {
    View->resize(400, 200);
    View->UpdateTextRect();
    (void)View->winId();
    View->InitEditor();
    E = &View->H();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->UpdateVisibleLines(avMain);
  }
  ~THeaderFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  THeaderFixture(const THeaderFixture&) = delete;
  THeaderFixture& operator=(const THeaderFixture&) = delete;

  // The x of column 0 when not scrolled.
  int Left() const { return View->TextRect.left() + E->LeftMargin; }
  void SetHeaders(const std::vector<THeaderSpec>& Specs) {
    const TVQEditorColumnHeaderList list = Headers(Specs);
    E->SetColumnHeaders(&list);
  }
  TTextCaretPos At(int64_t Offset) { return edtext::CaretAt(*E, Offset); }
  // Paints the whole view and returns the text painted in the header strip (empty when none was).
  std::u16string PaintStrip() {
    View->Clear();
    E->PaintRect(View->TextRect, avMain);
    for (const THeaderView::TPiece& p : View->Spaced)
      if (p.Pos.y() == View->TextRect.top()) return p.Text;
    return {};
  }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<THeaderView> View;
  TVQEditorColumnHeaders* E = nullptr;
};

}  // namespace hdrtest
