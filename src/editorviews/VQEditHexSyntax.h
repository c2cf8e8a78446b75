// The hex editor with syntax colouring: every byte, in both panes, takes the colours of the coloured run that covers
// it, as a colouring parser computes them over the same buffer. Only the rows a view shows are coloured before they
// are painted; a parser that colours in the background reports what it coloured, and those rows are repainted on
// the window thread (the report itself only records the range and posts). A parse that fails switches colouring
// off for this editor, which goes on as a plain hex editor. A double click on a byte with an action runs it; the
// mouse cursor over a byte is the cursor of its colour, and pointing at it raises the parser's hint.
#pragma once

#include <atomic>
#include <memory>

#include "editorfeatures/SyntaxParser.h"
#include "editorviews/SyntaxBinding.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditTracking.h"

class TVQEditorHexSyntax : public TVQEditTrackingView<TVQEditorHex>, public IVQEditorSyntax {
 public:
  explicit TVQEditorHexSyntax(TVQEditorBaseView* View);
  ~TVQEditorHexSyntax() override;

  // ---- Parser and colouring data.
  TSyntaxParser* GetSyntaxParser() override { return parser_; }
  void SetSyntaxParser(TSyntaxParser* Parser) override;
  void RefreshSyntax(bool Reset, int32_t Scope) override;
  void SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> Data) override;
  TSyntaxData* ParseAll() override;
  void Repaint() override { InvalidateViews(); }
  // The data a view is coloured with (the document's, or the alternate view's own); null without one.
  TSyntaxData* SyntaxData(TAlternateView View) const;
  // Colours can be used for View: no update lock, no background parse awaited, data, and bytes.
  bool ColoringUsable(TAlternateView View) const;
  // Runs the parser's action at the caret; false when there is none.
  bool FollowLinkAtCaret();
  // Repaints that background parses asked for (tests count them).
  int ParsedRepaints = 0;

  // ---- The editor's operations with colouring.
  std::unique_ptr<TVQViewableEditor> CloneForView(TVQEditorBaseView* View) override;
  std::unique_ptr<TVQViewableEditor> CreateLikeForView(TVQEditorBaseView* View) override;
  int GetCursorAt(int X, int Y, TAlternateView View) override;
  void PauseBackgroundLayout() override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void PaintRows(TAlternateView View, int64_t LastRow, int64_t FirstRow) override;
  bool ByteRunStyle(TAlternateView View, int64_t Offset, bool CaretRow, THexRunStyle& Style) override;
  void BeginReset() override;
  void EndReset() override;
  void AlternateLayoutChanged() override;
  void SetAlternateView(TVQEditorBaseView* View, bool Flag) override;

 private:
  // Colours From..To of View's data (Quick: do not block for long).
  void ColorRange(bool Quick, TAlternateView View, int64_t From, int64_t To);
  // The rows View shows, coloured.
  void ColorVisible(TAlternateView View);
  void ParsedRepaint(int64_t From, int64_t To);
  void RepaintOffsets(TAlternateView View, int64_t From, int64_t To);
  // Kind 0 insertion, 1 deletion, 2 replacement.
  void TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) override;
  void FreeData();
  // Colouring off: parser and data dropped, everything repainted plain.
  void DropColoring();
  // The offset of the byte under a point of View, or -1.
  int64_t ByteAtPoint(int X, int Y, TAlternateView View);

  // Null again once the parser is freed first: colouring goes off then.
  TSyntaxParserLink parser_{[this] { DropColoring(); }};
  TSyntaxViewData data_;
  bool altShared_ = false;
  bool painting_ = false;
  const TSyntaxData* lockedData_ = nullptr;
  std::shared_ptr<TSyntaxParseFlags> state_ = std::make_shared<TSyntaxParseFlags>();  // shared with parse reports
  std::unique_ptr<TSyntaxRepaintPoster> poster_;
};
