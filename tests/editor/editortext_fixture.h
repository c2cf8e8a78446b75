// A text editor in a view with fixed character widths, for the tests of the text editor's tables and position
// arithmetic: every character is 10 pixels wide unless a test says otherwise, combining marks 0, the line height
// 16 pixels; the window exists (so carets are placed, not left Stale) but is never shown. The buffer holds UTF-8
// bytes, so that an ASCII text has one byte per character and offsets read as character indices.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edtext {

class TFixedWidthView : public TVQEditorView {
 public:
  std::function<int(char16_t)> Width = [](char16_t) { return 10; };
  int Dpi = 96;

  explicit TFixedWidthView(QWidget* Parent = nullptr) : TVQEditorView(Parent) {}
  ~TFixedWidthView() override { DestroyEditor(); }
  TVQEditorText& Ed() { return *static_cast<TVQEditorText*>(Editor); }

  int MeasureCharWidth(TFontMetricsArray&, char16_t Ch, TFontStyleIndex) override {
    const TUnicodeCategory c = UnicodeCategories[Ch];
    return c == ucMn || c == ucMc || c == ucMe ? 0 : Width(Ch);
  }
  QSize TextExtent(std::u16string_view Text) override { return {10 * static_cast<int>(Text.size()), 16}; }
  TFontMetricsOverhangArray* GetOverhangTable(bool, bool) override { return nullptr; }
  // Fills are recorded, not painted.
  std::vector<std::pair<QRect, QColor>> Fills;
  void FillRect(const QRect& Rect, const QColor& Color) override { Fills.emplace_back(Rect, Color); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorText(this); }
  // Only the main view owns its editor; an alternate view that shows it leaves it alone.
  void DestroyEditor() override {
    if (Editor && Editor->Views[avMain] == this) delete Editor;
    Editor = nullptr;
  }
  int metric(PaintDeviceMetric M) const override {
    if (M == PdmDpiX || M == PdmDpiY) return Dpi;
    return TVQEditorView::metric(M);
  }
};

// A real text editor window.
// A window over the text editor that paints with the window's own primitives.
class TTextEditorView : public TVQEditorView {
 public:
  ~TTextEditorView() override { DestroyEditor(); }
  TVQEditorText& Ed() { return *static_cast<TVQEditorText*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorText(this); }
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};

// A caret of E's main view placed at Offset (outside the undo record).
// The whole buffer as bytes.
inline std::string BufferBytes(const TVQEditorData& Buffer) {
  ByteString b;
  Buffer.GetBytesBetween(b, 0, Buffer.Size);
  return std::string(b.begin(), b.end());
}

inline TTextCaretPos CaretAt(TVQEditorText& E, int64_t Offset) {
  TTextCaretPos c;
  E.BeginNoUndo();
  E.MoveCaretToOffset(c, avMain, false, false, Offset);
  E.EndNoUndo();
  return c;
}

// A view 400 x 200 pixels (text rectangle 4, 2 .. 397, 197: 11 whole lines) over a buffer holding Bytes.
struct TTextFixture {
  explicit TTextFixture(std::string_view Bytes = {}, const std::function<void(TFixedWidthView&)>& Setup = {}) {
    View.resize(400, 200);
    View.UpdateTextRect();
    if (Setup) Setup(View);
    (void)View.winId();  // the window exists: layout and caret placement work without showing it
    View.InitEditor();
    E = &View.Ed();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8);
    E->SetData(Buffer.get());
    E->LayoutChanged();
  }
  ~TTextFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
  }
  TTextFixture(const TTextFixture&) = delete;
  TTextFixture& operator=(const TTextFixture&) = delete;

  // The paragraph table in use as (start, kind) pairs.
  std::vector<std::pair<int64_t, int>> Paras() const {
    std::vector<std::pair<int64_t, int>> r;
    for (int i = 0; i < E->ParaTableCount; ++i)
      r.emplace_back(E->ParaEntry(i).Start, static_cast<int>(E->ParaEntry(i).Kind));
    return r;
  }
  std::string Text() const { return BufferBytes(*Buffer); }
  // A caret of the main view placed at Offset.
  TTextCaretPos At(int64_t Offset) { return CaretAt(*E, Offset); }

  TFixedWidthView View;
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TVQEditorText* E = nullptr;
};

// The fixture with an alternate view attached, both views showing the editor.
struct TSplitFixture : TTextFixture {
  explicit TSplitFixture(std::string_view Text) : TTextFixture(Text) {
    (void)Alt.winId();
    Alt.Editor = E;
    Alt.ViewIndex = avAlternate;
    E->SetAlternateView(&Alt, false);
  }
  ~TSplitFixture() {
    E->SetAlternateView(nullptr, false);
    Alt.Editor = nullptr;
  }
  TFixedWidthView Alt;
};

// Shown views and macro recording.
// A shown view over its own buffer: for the tests that drive the view with QTest key clicks. The undo manager and
// the buffer outlive the view, whose editor refers to them. TView is a TFixedWidthView or a class derived from it.
template <class TView>
struct TShownFixtureOf {
  explicit TShownFixtureOf(std::string_view Bytes) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8)) {
    View = std::make_unique<TView>();
    View->resize(400, 200);
    View->show();
    QApplication::processEvents();
    View->InitEditor();
    E = &View->Ed();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
  }
  ~TShownFixtureOf() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  TShownFixtureOf(const TShownFixtureOf&) = delete;
  TShownFixtureOf& operator=(const TShownFixtureOf&) = delete;

  // The whole buffer as bytes.
  std::string Text() const { return BufferBytes(*Buffer); }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TView> View;
  TVQEditorText* E = nullptr;
};
using TShownFixture = TShownFixtureOf<TFixedWidthView>;

// Records the commands run in View's editor while it lives.
struct TMacroRecording {
  explicit TMacroRecording(TVQEditorBaseView& View) : View(View) {
    Recorder.Recording = true;
    View.MacroClient = &Client;
  }
  ~TMacroRecording() { View.MacroClient = nullptr; }
  TMacroRecording(const TMacroRecording&) = delete;
  TMacroRecording& operator=(const TMacroRecording&) = delete;
  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (const TMacroCommand& c : Recorder.Macro) names.push_back(c.Name);
    return names;
  }

  TVQEditorBaseView& View;
  TMacroCollection Recorder;
  TVQMacroClient Client{&Recorder};
};

}  // namespace edtext
