// The syntax-coloured editor in a window with fixed metrics (every character 10 pixels wide, lines 16 pixels
// tall, ASCII text as UTF-8 so offsets are character indexes), whose window records the text pieces it is asked to
// paint with their colours. The tests paint with PaintLines and read back the colour of each character.
#pragma once

#include <QApplication>
#include <QColor>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/editortext_fixture.h"
#include "editorfeatures/SyntaxTestParsers.h"
#include "editorviews/VQEditorSyntax.h"

namespace syntest {

// A colour as the parsers' $00BBGGRR value and as the painter's QColor.
inline TColor Rgb(int R, int G, int B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }
inline QColor Q(TColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

class TSyntaxView : public edtext::TFixedWidthView {
 public:
  struct TPiece {
    QRect Box;
    std::u16string Text;
    QColor Background, Color;
  };
  std::vector<TPiece> Pieces;
  // Each full paint of the window (paintEvent) counts.
  int Paints = 0;

  TVQEditorSyntax& Syn() { return *static_cast<TVQEditorSyntax*>(Editor); }
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override {
    Pieces.push_back({QRect(Pos, Size), std::u16string(Text), Background, TextColor});
  }
  void PaintTextDx(const QPoint& Pos, const QSize& Size, int, TFontStyleIndex Style, const QColor& Background,
                   const QColor& TextColor, std::u16string_view Text) override {
    PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
  void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int, TFontStyleIndex Style, const QColor& Background,
                       const QColor& TextColor, std::u16string_view Text) override {
    PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex, int& O) override {
    O = 0;
    return 10 * static_cast<int>(Text.size());
  }
  int TextWidth(std::u16string_view Text, TFontStyleIndex) override { return 10 * static_cast<int>(Text.size()); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorSyntax(this); }
  void paintEvent(QPaintEvent* Event) override {
    ++Paints;
    edtext::TFixedWidthView::paintEvent(Event);
  }
};

// Colours by a fixed table like synt::TTableParser, with distinct foregrounds: colour i is (i * 40, 0, 255 - i)
// on no background; colour 0 is plain text.
class TColourTable : public synt::TTableParser {
 public:
  TColourTable(int32_t Count, TSyntaxArray Table) : TTableParser(Count, std::move(Table)) {
    for (int32_t i = 0; i < Count; ++i) colors_[static_cast<size_t>(i)] = TSyntaxColor(Fg(i), clDefault);
    colors_[0] = TSyntaxColor(clDefault, clDefault);
  }
  static TColor Fg(int32_t I) { return Rgb(I * 40, 0, 255 - I); }
  int Parses = 0;
  bool Throw = false;  // the next parse fails
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override {
    ++Parses;
    if (Throw) throw std::runtime_error("parse failed");
    return TTableParser::Parse(From, To, RangeFrom, RangeTo, Brackets, Quick);
  }
};

// A window 400 x 200 (11 whole lines of 39 characters) over Text, not shown; the editor paints when asked.
struct TSyntaxFixture {
  explicit TSyntaxFixture(std::string_view Text) : View(std::make_unique<TSyntaxView>()) {
    View->resize(400, 200);
    View->UpdateTextRect();
    (void)View->winId();
    View->InitEditor();
    E = &View->Syn();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->UpdateVisibleLines(avMain);
  }
  ~TSyntaxFixture() {
    E->SetSyntaxParser(nullptr);
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  TSyntaxFixture(const TSyntaxFixture&) = delete;
  TSyntaxFixture& operator=(const TSyntaxFixture&) = delete;

  int Left() const { return View->TextRect.left() + E->LeftMargin; }
  int Top() const { return View->TextRect.top() + E->TopMargin; }
  void PaintAll() {
    View->Pieces.clear();
    E->PaintLines(0, E->VisibleLines[avMain] - 1, avMain);
  }
  // The colour (Background: the background) painted for each character of a line, from the recorded pieces.
  std::vector<QColor> Colours(int Line, bool Background = false) const {
    std::map<int, QColor> byColumn;
    const int y = Top() + Line * 16;
    for (const TSyntaxView::TPiece& p : View->Pieces) {
      if (p.Box.top() != y) continue;
      for (size_t i = 0; i < p.Text.size(); ++i)
        byColumn[(p.Box.left() - Left()) / 10 + static_cast<int>(i)] = Background ? p.Background : p.Color;
    }
    std::vector<QColor> out;
    for (const auto& [column, colour] : byColumn) {
      if (column != static_cast<int>(out.size())) break;
      out.push_back(colour);
    }
    return out;
  }
  // A letter per character of a line: the index of its colour among Palette ('a' for Palette[0]), '?' for others.
  std::string Letters(int Line, const std::vector<QColor>& Palette, bool Background = false) const {
    std::string s;
    for (const QColor& c : Colours(Line, Background)) {
      char letter = '?';
      for (size_t i = 0; i < Palette.size(); ++i)
        if (Palette[i] == c) letter = static_cast<char>('a' + i);
      s += letter;
    }
    return s;
  }
  QColor Font() const { return View->palette().color(QPalette::Text); }
  void Caret(int64_t Offset) { E->SetCaretOffset(Offset); }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TSyntaxView> View;
  TVQEditorSyntax* E = nullptr;
};

}  // namespace syntest
