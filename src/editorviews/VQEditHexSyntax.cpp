// The syntax-coloured hex editor (see VQEditHexSyntax.h): the parser and its data, colouring what the views show,
// the reports of a background parse, keeping the data in step with the edits, clicks, hints and cursors.
#include "editorviews/VQEditHexSyntax.h"

#include <algorithm>

#include "editor/VQEditorWindow.h"
#include "editorviews/SyntaxViewColors.h"
#include "platform/scopeguard.h"

TVQEditorHexSyntax::TVQEditorHexSyntax(TVQEditorBaseView* View) : TVQEditTrackingView(View) {
  // Finished parse ranges reach the editor through this callback, and PostToWindowThread is handed
  // over as the way to deliver them, so ParsedRepaint can touch the views.
  poster_ = std::make_unique<TSyntaxRepaintPoster>([this](int64_t From, int64_t To) { ParsedRepaint(From, To); },
                                                   PostToWindowThread);
}

TVQEditorHexSyntax::~TVQEditorHexSyntax() {
  // No report reaches this editor from here on, and the parser forgets the data before it goes.
  poster_.reset();
  FreeData();
  parser_ = nullptr;
}

// ---- Parser and data ----

TSyntaxData* TVQEditorHexSyntax::SyntaxData(TAlternateView View) const {
  return SyntaxDataOfView(data_, altShared_, View);
}

// Clicks, hints and link following ask this first. While a background result is awaited the answer
// is no, just as ByteRunStyle gives no colours then.
bool TVQEditorHexSyntax::ColoringUsable(TAlternateView View) const {
  const TSyntaxData* d = SyntaxData(View);
  return parser_ != nullptr && d != nullptr && CanPaint() && !state_->Waiting.load() && DataSize() > 0;
}

void TVQEditorHexSyntax::FreeData() { FreeViewData(parser_, data_, altShared_); }

void TVQEditorHexSyntax::SetSyntaxParser(TSyntaxParser* Parser) {
  // Setting the same parser again keeps its data and costs no new parse.
  if (Parser == parser_) return;
  TSyntaxParser* old = parser_;
  // The old parser's thread may be colouring this editor's data: it stops and lets go of it first.
  DetachParserFromViewData(old, data_);
  // The new parser may take over what the old one left for each view; with no new parser the data
  // goes. An empty slot stays empty.
  for (auto& d : data_) {
    if (!d) continue;
    if (Parser != nullptr)
      d = Parser->TakeOverData(d, old, true);
    else
      d.reset();
  }
  // An alternate view without data of its own reads the main view's, provided that there is some.
  if (!data_[avAlternate]) altShared_ = Views[avAlternate] != nullptr && data_[avMain] != nullptr;
  parser_ = Parser;
  // These flags belong to the old parser's work. A Waiting left set would keep ByteRunStyle and
  // ColoringUsable answering no.
  state_->Waiting = false;
  state_->RepaintWhenParsed = false;
  // With no bytes yet this is left out; TrackEdit refreshes when the first ones arrive.
  if (parser_ != nullptr && DataSize() > 0) RefreshSyntax(false, -1);
  if (ShownInMainView()) InvalidateViews();
}

// Ensures that the main data exists and then arranges the alternate view's. Without Reset, main
// data that exists is kept as it is; with Reset it is cleared for Scope. Nothing is coloured here:
// that happens in ColorRange, when a view paints or a caller asks.
void TVQEditorHexSyntax::RefreshSyntax(bool Reset, int32_t Scope) {
  if (parser_ == nullptr && !data_[avMain]) return;
  if (Reset && ParserHoldsViewData(parser_, data_)) {
    // A reset clears what a running parse would commit into.
    parser_->StopBackgroundParse();
    state_->Waiting = false;
  }
  if (!data_[avMain]) {
    if (parser_ == nullptr) return;
    data_[avMain] = parser_->CreateData();
  } else if (Reset) {
    TSyntaxDataLock lock(*data_[avMain]);
    data_[avMain]->Clear(Scope);
  }
  ArrangeAlternateData(parser_, data_, altShared_, Views[avAlternate] != nullptr, false, Reset, Scope);
}

void TVQEditorHexSyntax::SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> NewData) {
  if (NewData != nullptr && NewData.get() == data_[avMain].get()) return;
  FreeData();
  data_[avMain] = std::move(NewData);
  altShared_ = Views[avAlternate] != nullptr;
}

// The data is looked up again for the result, since a parser that fails inside ColorRange makes
// DropColoring free it; the result can then be null.
TSyntaxData* TVQEditorHexSyntax::ParseAll() {
  if (parser_ == nullptr) return SyntaxData(ActiveView);
  if (SyntaxData(ActiveView) == nullptr) RefreshSyntax(false, -1);
  ColorRange(false, ActiveView, 0, DataSize());
  return SyntaxData(ActiveView);
}

// Leaves the editor without parser and data until a parser is set again. ColorRange can end here,
// so whoever calls it, directly or through ColorVisible, must read parser_ and SyntaxData again
// afterwards.
void TVQEditorHexSyntax::DropColoring() {
  TSyntaxParser* p = parser_;
  FreeData();
  if (p != nullptr) p->SetData(nullptr, nullptr);
  parser_ = nullptr;
  state_->Waiting = false;
  state_->RepaintWhenParsed = false;
  InvalidateViews();
}

// ---- Colouring ----

void TVQEditorHexSyntax::ParsedRepaint(int64_t From, int64_t To) {
  ++ParsedRepaints;
  // A report from 0 up to INT64_MAX stands for the whole text and settles the pending repaint; a
  // narrower one repaints just its rows and leaves the flag alone.
  if (From <= 0 && To == INT64_MAX) {
    state_->RepaintWhenParsed = false;
    InvalidateViews();
    return;
  }
  for (int v = 0; v < kViewCount; ++v)
    if (Views[v] != nullptr && Carets[v]) RepaintOffsets(static_cast<TAlternateView>(v), From, To);
}

void TVQEditorHexSyntax::RepaintOffsets(TAlternateView View, int64_t From, int64_t To) {
  if (Window(View) == nullptr || DataSize() == 0) return;
  // A row width of 0 would divide by zero below.
  const int64_t perRow = std::max(1, BytesPerRow[View]);
  From = std::clamp<int64_t>(From, 0, DataSize());
  To = std::clamp<int64_t>(To, From, DataSize());
  // To is exclusive, so the last row is that of byte To - 1. With 16 bytes per row, 20 to 33 gives
  // rows 1 to 2, and 20 to 32 gives row 1 alone. An empty range still repaints the row of From.
  RepaintRows(View, From / perRow, std::max(From, To - 1) / perRow);
}

// Binds the parser to the view's data, offers the range to a background parse, and parses it here
// only when that is not wanted and the range is not parsed yet. The range is clamped to the text
// first.
void TVQEditorHexSyntax::ColorRange(bool Quick, TAlternateView View, int64_t From, int64_t To) {
  TSyntaxData* d = SyntaxData(View);
  if (parser_ == nullptr || d == nullptr || Data == nullptr) return;
  const int64_t length = DataSize();
  From = std::clamp<int64_t>(From, 0, length);
  To = std::clamp<int64_t>(To, From, length);
  parser_->SetData(d, Data);
  if (From >= To) return;
  const TBackgroundColoring background = ColorInBackground(
      *parser_, *d, *state_, [this] { return SyntaxParseReportHandler(state_, poster_->Handler()); }, false, Quick,
      From, To, length);
  if (background == TBackgroundColoring::RepaintAll) InvalidateViews();
  // During painting no repaint is requested, as the rows are being drawn anyway.
  if (background == TBackgroundColoring::Pending && !painting_) RepaintOffsets(View, From, To);
  if (background != TBackgroundColoring::NotWanted) return;
  if (d->IsParsed(From, To)) return;
  // Both stay -1 unless EndParse reports a change, and the test below then finds an empty range
  // and repaints nothing.
  int64_t changedFrom = -1, changedTo = -1;
  try {
    d->BeginParse(0, length, nullptr);
    parser_->Parse(From, To, 0, length, false, Quick);
    d->EndParse(changedFrom, changedTo, From, To);
  } catch (...) {
    // A parser that fails colours nothing more here; the bytes are painted plain.
    DropColoring();
    return;
  }
  if (changedFrom >= changedTo || painting_) return;
  // Both views can read the same data, so each view that shows it is repainted, not just the one
  // that asked.
  for (int v = 0; v < kViewCount; ++v) {
    const auto view = static_cast<TAlternateView>(v);
    if (Views[v] != nullptr && Carets[v] && SyntaxData(view) == d) RepaintOffsets(view, changedFrom, changedTo);
  }
}

void TVQEditorHexSyntax::ColorVisible(TAlternateView View) {
  if (parser_ == nullptr || SyntaxData(View) == nullptr || !Carets[View]) return;
  const int64_t perRow = std::max(1, BytesPerRow[View]);
  const int64_t from = TopRow[View] * perRow;
  // One row more than the visible count covers a row cut off at the bottom. With top row 10, 20
  // visible rows and 16 bytes per row, bytes 160 to 496 are coloured, or fewer if the text ends
  // sooner.
  const int64_t to = std::min(DataSize(), (TopRow[View] + VisibleRows[View] + 1) * perRow);
  ColorRange(true, View, from, to);
}

void TVQEditorHexSyntax::PaintRows(TAlternateView View, int64_t LastRowToPaint, int64_t FirstRowToPaint) {
  // The painting_ test sends a nested call straight to the base painting, so colouring is not
  // entered twice.
  if (!CanPaint() || painting_ || parser_ == nullptr || SyntaxData(View) == nullptr || DataSize() == 0) {
    TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
    return;
  }
  painting_ = true;
  const plat::TScopeExit done([this] { painting_ = false; });
  ColorVisible(View);
  // ColorVisible may have dropped the data, so it is fetched only now.
  const TSyntaxData* d = SyntaxData(View);
  if (d == nullptr) {
    TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
    return;
  }
  // The runs stay as they are while the rows are painted.
  TSyntaxDataLock lock(*d);
  lockedData_ = d;
  // Declared after the lock and therefore run before it is released: lockedData_ is never set
  // without the lock being held. Both guards also work when painting throws.
  const plat::TScopeExit unlocked([this] { lockedData_ = nullptr; });
  TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
}

// Gives the style of the byte at Offset and, in Style.End, where that style stops; false means no
// syntax style. It takes no lock itself: PaintRows holds one around the base painting.
bool TVQEditorHexSyntax::ByteRunStyle(TAlternateView View, int64_t Offset, bool CaretRow, THexRunStyle& Style) {
  const TSyntaxData* d = SyntaxData(View);
  if (parser_ == nullptr || d == nullptr || state_->Waiting.load() || d->RunCount() == 0) return false;
  int64_t start = 0;
  int32_t color = d->GetRunAt(start, Offset);
  int32_t nextColor = 0;
  const int64_t next = d->NextRunStart(nextColor, Offset);
  // When no later run starts, this one reaches to the end. At offset 10 with the next run at 24,
  // End is 24.
  Style.End = next > Offset ? next : INT64_MAX;
  // A colour index the parser does not know falls back to colour 0.
  if (color < 0 || color >= parser_->GetColorCount()) color = 0;
  const TSyntaxColor* c = parser_->GetColor(color);
  if (c == nullptr) return false;
  QColor fg = SyntaxQColor(c->FGColor), bg = SyntaxQColor(c->BGColor);
  if (TVQEditorView* w = Window(View); w != nullptr && CaretRow && w->ActiveLineVisible()) {
    // On the caret's row plain colours give way to the active row's.
    if (fg == w->palette().color(QPalette::Text)) fg = QColor();
    if (bg == w->palette().color(QPalette::Base)) bg = QColor();
  }
  Style.Text = fg;
  Style.Background = bg;
  Style.Style = ((c->Style & fsBold) != 0 ? 1 : 0) | ((c->Style & fsItalic) != 0 ? 2 : 0) |
                ((c->Style & fsUnderline) != 0 ? kUnderlineStyle : 0);
  return true;
}

// ---- Clicks, hints, cursors ----

int64_t TVQEditorHexSyntax::ByteAtPoint(int X, int Y, TAlternateView View) {
  TCaretPosPtr pos = PosFromPoint(X, Y, false, true, View);
  if (pos == nullptr) return -1;
  const int64_t offset = OffsetOf(*pos);
  // A position just behind the last byte is a valid caret place but no byte, so it gives -1 too.
  return offset >= 0 && offset < DataSize() ? offset : -1;
}

int TVQEditorHexSyntax::GetCursorAt(int X, int Y, TAlternateView View) {
  if (!ColoringUsable(View)) return 0;
  ColorVisible(View);
  const TSyntaxData* d = SyntaxData(View);
  const int64_t offset = ByteAtPoint(X, Y, View);
  if (d == nullptr || parser_ == nullptr || offset < 0) return 0;
  int32_t color = 0;
  {
    // The lock covers the lookup alone and is released before DoHint, which receives this editor
    // and may call back into it.
    TSyntaxDataLock lock(*d);
    int64_t start = 0;
    color = d->GetRunAt(start, offset);
  }
  parser_->DoHint(this, offset);
  // The parser is tested again because the hint call may have led to its removal.
  if (parser_ == nullptr || color < 0 || color >= parser_->GetColorCount()) return 0;
  const TSyntaxColor* c = parser_->GetColor(color);
  return c != nullptr ? c->Cursor : 0;
}

bool TVQEditorHexSyntax::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && (Shift & ssDouble) != 0 && ColoringUsable(ActiveView)) {
    ColorVisible(ActiveView);
    const int64_t offset = ByteAtPoint(X, Y, ActiveView);
    if (offset >= 0 && parser_ != nullptr && SyntaxData(ActiveView) != nullptr) {
      // The parser may last have worked on another view's data, so it is pointed at the active
      // view's before acting. If DoAction handles the click, the base editor never sees it.
      parser_->SetData(SyntaxData(ActiveView), Data);
      if (parser_->DoAction(this, offset)) return true;
    }
  }
  return TVQEditorHex::MouseDown(Button, Shift, X, Y);
}

// Does for the byte at the caret what a double click does for the byte under the mouse.
bool TVQEditorHexSyntax::FollowLinkAtCaret() {
  if (!ColoringUsable(ActiveView)) return false;
  ColorVisible(ActiveView);
  if (parser_ == nullptr || SyntaxData(ActiveView) == nullptr) return false;
  parser_->SetData(SyntaxData(ActiveView), Data);
  return parser_->DoAction(this, GetCaretOffset());
}

// ---- Views, resets and edits ----

std::unique_ptr<TVQViewableEditor> TVQEditorHexSyntax::CreateLikeForView(TVQEditorBaseView* View) {
  auto made = std::make_unique<TVQEditorHexSyntax>(View);
  CopySettingsTo(*made, View);
  // The new editor uses the same parser but starts without colouring data of its own.
  made->parser_ = parser_.get();
  return made;
}

std::unique_ptr<TVQViewableEditor> TVQEditorHexSyntax::CloneForView(TVQEditorBaseView* View) {
  // Stopped before the copy, so that no background parse is filling the data while it is cloned.
  if (parser_ != nullptr) parser_->StopBackgroundParse();
  std::unique_ptr<TVQViewableEditor> made = CreateLikeForView(View);
  auto& clone = static_cast<TVQEditorHexSyntax&>(*made);
  clone.Data = Data;
  if (data_[avMain]) {
    TSyntaxDataLock lock(*data_[avMain]);
    // Only the main view's data is copied; the clone has no alternate data yet.
    clone.data_[avMain] = data_[avMain]->Clone();
  }
  return made;
}

void TVQEditorHexSyntax::PauseBackgroundLayout() {
  if (parser_ != nullptr) parser_->StopBackgroundParse();
}

void TVQEditorHexSyntax::BeginReset() {
  if (parser_ != nullptr) parser_->StopBackgroundParse();
  // The stopped parse is no longer waited for.
  state_->Waiting = false;
  TVQEditorHex::BeginReset();
}

void TVQEditorHexSyntax::EndReset() {
  if (parser_ != nullptr || data_[avMain]) RefreshSyntax(true, -1);
  TVQEditorHex::EndReset();
}

void TVQEditorHexSyntax::AlternateLayoutChanged() {
  if (parser_ != nullptr || data_[avMain]) RefreshSyntax(true, -1);
  TVQEditorHex::AlternateLayoutChanged();
}

void TVQEditorHexSyntax::SetAlternateView(TVQEditorBaseView* View, bool Flag) {
  // The base call comes first because RefreshSyntax reads Views[avAlternate] to decide how the
  // alternate view gets its data.
  TVQEditorHex::SetAlternateView(View, Flag);
  if (parser_ != nullptr || data_[avMain]) RefreshSyntax(false, -1);
}

void TVQEditorHexSyntax::TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) {
  if (parser_ == nullptr && !data_[avMain]) return;
  // This is the size after the edit. Inserting 8 bytes into an empty text gives size 8 and
  // NewLength 8, so all is coloured afresh; so does replacing from 90 with 10 bytes when the size
  // is then 100.
  const int64_t size = DataSize();
  // An emptied text, bytes arriving in an empty one, and a replacement up to the end: colour afresh.
  const bool whole = size == 0 || (Kind == 0 && size == NewLength) || (Kind == 2 && Pos + NewLength >= size);
  if (whole) {
    RefreshSyntax(true, -1);
    return;
  }
  if (parser_ != nullptr && parser_->SkipsEditTracking()) return;
  TrackViewDataEdit(data_, Kind, Pos, OldLength, NewLength, size);
}
