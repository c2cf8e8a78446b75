// The syntax-coloured hex editor (see VQEditHexSyntax.h): the parser and its data, colouring what the views show,
// the reports of a background parse, keeping the data in step with the edits, clicks, hints and cursors.
#include "editorviews/VQEditHexSyntax.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "editor/VQEditorWindow.h"
#include "editorviews/SyntaxViewColors.h"
#include "platform/scopeguard.h"

namespace {

// Queues Task on the window thread; any thread may call it.
void PostToWindowThread(std::function<void()> Task) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(Task), Qt::QueuedConnection);
}

}  // namespace

TVQEditorHexSyntax::TVQEditorHexSyntax(TVQEditorBaseView* View) : TVQEditorHex(View) {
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
  if (View == avMain || altShared_) return data_[avMain].get();
  return data_[avAlternate].get();
}

bool TVQEditorHexSyntax::ColoringUsable(TAlternateView View) const {
  const TSyntaxData* d = SyntaxData(View);
  return parser_ != nullptr && d != nullptr && CanPaint() && !state_->Waiting.load() && DataSize() > 0;
}

void TVQEditorHexSyntax::FreeData() {
  for (auto& d : data_) {
    if (!d) continue;
    if (parser_ != nullptr && parser_->Data == d.get()) {
      parser_->StopBackgroundParse();
      parser_->SetData(nullptr, nullptr);
    }
    d.reset();
  }
  altShared_ = false;
}

void TVQEditorHexSyntax::SetSyntaxParser(TSyntaxParser* Parser) {
  if (Parser == parser_) return;
  TSyntaxParser* old = parser_;
  // The old parser's thread may be colouring this editor's data: it stops and lets go of it first.
  if (old != nullptr && old->Data != nullptr &&
      (old->Data == data_[avMain].get() || old->Data == data_[avAlternate].get())) {
    old->StopBackgroundParse();
    old->SetData(nullptr, nullptr);
  }
  for (auto& d : data_) {
    if (!d) continue;
    if (Parser != nullptr)
      d = Parser->TakeOverData(d, old, true);
    else
      d.reset();
  }
  if (!data_[avAlternate]) altShared_ = Views[avAlternate] != nullptr && data_[avMain] != nullptr;
  parser_ = Parser;
  state_->Waiting = false;
  state_->RepaintWhenParsed = false;
  if (parser_ != nullptr && DataSize() > 0) RefreshSyntax(false, -1);
  if (ShownInMainView()) InvalidateViews();
}

void TVQEditorHexSyntax::RefreshSyntax(bool Reset, int32_t Scope) {
  if (parser_ == nullptr && !data_[avMain]) return;
  if (Reset && parser_ != nullptr &&
      (parser_->Data == data_[avMain].get() || parser_->Data == data_[avAlternate].get())) {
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
  auto release = [this](std::unique_ptr<TSyntaxData>& D) {
    if (D && parser_ != nullptr && parser_->Data == D.get()) {
      parser_->StopBackgroundParse();
      parser_->SetData(nullptr, nullptr);
    }
    D.reset();
  };
  if (Views[avAlternate] == nullptr) {
    release(data_[avAlternate]);
    altShared_ = false;
    return;
  }
  if (parser_ != nullptr && parser_->NeedsDataPerView(false)) {
    if (!data_[avAlternate]) {
      TSyntaxDataLock lock(*data_[avMain]);
      data_[avAlternate] = data_[avMain]->Clone();
    } else if (Reset) {
      data_[avAlternate]->Clear(Scope);
    }
    altShared_ = false;
  } else {
    release(data_[avAlternate]);
    altShared_ = true;
  }
}

void TVQEditorHexSyntax::SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> NewData) {
  if (NewData != nullptr && NewData.get() == data_[avMain].get()) return;
  FreeData();
  data_[avMain] = std::move(NewData);
  altShared_ = Views[avAlternate] != nullptr;
}

TSyntaxData* TVQEditorHexSyntax::ParseAll() {
  if (parser_ == nullptr) return SyntaxData(ActiveView);
  if (SyntaxData(ActiveView) == nullptr) RefreshSyntax(false, -1);
  ColorRange(false, ActiveView, 0, DataSize());
  return SyntaxData(ActiveView);
}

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

void TVQEditorHexSyntax::ParseSettled(bool StillRunning) {
  if (StillRunning) {
    state_->RepaintWhenParsed = true;
  } else if (state_->Waiting.exchange(false)) {
    if (state_->RepaintWhenParsed.exchange(false)) InvalidateViews();
  }
}

void TVQEditorHexSyntax::ParsedRepaint(int64_t From, int64_t To) {
  ++ParsedRepaints;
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
  const int64_t perRow = std::max(1, BytesPerRow[View]);
  From = std::clamp<int64_t>(From, 0, DataSize());
  To = std::clamp<int64_t>(To, From, DataSize());
  RepaintRows(View, From / perRow, std::max(From, To - 1) / perRow);
}

void TVQEditorHexSyntax::ColorRange(bool Quick, TAlternateView View, int64_t From, int64_t To) {
  TSyntaxData* d = SyntaxData(View);
  if (parser_ == nullptr || d == nullptr || Data == nullptr) return;
  const int64_t length = DataSize();
  From = std::clamp<int64_t>(From, 0, length);
  To = std::clamp<int64_t>(To, From, length);
  parser_->SetData(d, Data);
  if (From >= To) return;
  if (parser_->WantsBackgroundParse(false, From, To, 0, length)) {
    if (parser_->IsBackgroundParsing()) {
      bool reached = false;
      if (state_->Waiting.load()) {
        reached = parser_->HasReachedPosition(From, To);
      } else {
        state_->Waiting = true;
        reached = parser_->WaitForPosition(Quick, From, To);
      }
      ParseSettled(!reached);
    } else if (d->IsParsed(From, To)) {
      ParseSettled(false);
    } else {
      state_->Waiting = true;
      // The report only records the range and posts; the window thread repaints.
      TSyntaxParsedEvent post = poster_->Handler();
      d->BeginParse(0, length,
                    [state = state_, post](int32_t Tag, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo) {
                      if (!Terminated) state->Waiting = false;
                      if (state->RepaintWhenParsed.load()) {
                        if (!Terminated) post(Tag, false, 0, INT64_MAX);
                      } else if (ChangedFrom < ChangedTo) {
                        post(Tag, Terminated, ChangedFrom, ChangedTo);
                      }
                    });
      parser_->StartBackgroundParse(false, From, To, 0, length);
      if (parser_->WaitForPosition(Quick, From, To)) {
        state_->Waiting = false;
      } else {
        state_->RepaintWhenParsed = true;
        if (!painting_) RepaintOffsets(View, From, To);
      }
    }
    return;
  }
  if (d->IsParsed(From, To)) return;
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
  for (int v = 0; v < kViewCount; ++v) {
    const auto view = static_cast<TAlternateView>(v);
    if (Views[v] != nullptr && Carets[v] && SyntaxData(view) == d) RepaintOffsets(view, changedFrom, changedTo);
  }
}

void TVQEditorHexSyntax::ColorVisible(TAlternateView View) {
  if (parser_ == nullptr || SyntaxData(View) == nullptr || !Carets[View]) return;
  const int64_t perRow = std::max(1, BytesPerRow[View]);
  const int64_t from = TopRow[View] * perRow;
  const int64_t to = std::min(DataSize(), (TopRow[View] + VisibleRows[View] + 1) * perRow);
  ColorRange(true, View, from, to);
}

void TVQEditorHexSyntax::PaintRows(TAlternateView View, int64_t LastRowToPaint, int64_t FirstRowToPaint) {
  if (!CanPaint() || painting_ || parser_ == nullptr || SyntaxData(View) == nullptr || DataSize() == 0) {
    TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
    return;
  }
  painting_ = true;
  const plat::TScopeExit done([this] { painting_ = false; });
  ColorVisible(View);
  const TSyntaxData* d = SyntaxData(View);
  if (d == nullptr) {
    TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
    return;
  }
  // The runs stay as they are while the rows are painted.
  TSyntaxDataLock lock(*d);
  lockedData_ = d;
  const plat::TScopeExit unlocked([this] { lockedData_ = nullptr; });
  TVQEditorHex::PaintRows(View, LastRowToPaint, FirstRowToPaint);
}

bool TVQEditorHexSyntax::ByteRunStyle(TAlternateView View, int64_t Offset, bool CaretRow, THexRunStyle& Style) {
  const TSyntaxData* d = SyntaxData(View);
  if (parser_ == nullptr || d == nullptr || state_->Waiting.load() || d->RunCount() == 0) return false;
  int64_t start = 0;
  int32_t color = d->GetRunAt(start, Offset);
  int32_t nextColor = 0;
  const int64_t next = d->NextRunStart(nextColor, Offset);
  Style.End = next > Offset ? next : INT64_MAX;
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
    TSyntaxDataLock lock(*d);
    int64_t start = 0;
    color = d->GetRunAt(start, offset);
  }
  parser_->DoHint(this, offset);
  if (parser_ == nullptr || color < 0 || color >= parser_->GetColorCount()) return 0;
  const TSyntaxColor* c = parser_->GetColor(color);
  return c != nullptr ? c->Cursor : 0;
}

bool TVQEditorHexSyntax::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && (Shift & ssDouble) != 0 && ColoringUsable(ActiveView)) {
    ColorVisible(ActiveView);
    const int64_t offset = ByteAtPoint(X, Y, ActiveView);
    if (offset >= 0 && parser_ != nullptr && SyntaxData(ActiveView) != nullptr) {
      parser_->SetData(SyntaxData(ActiveView), Data);
      if (parser_->DoAction(this, offset)) return true;
    }
  }
  return TVQEditorHex::MouseDown(Button, Shift, X, Y);
}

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
  made->parser_ = parser_;
  return made;
}

std::unique_ptr<TVQViewableEditor> TVQEditorHexSyntax::CloneForView(TVQEditorBaseView* View) {
  if (parser_ != nullptr) parser_->StopBackgroundParse();
  std::unique_ptr<TVQViewableEditor> made = CreateLikeForView(View);
  auto& clone = static_cast<TVQEditorHexSyntax&>(*made);
  clone.Data = Data;
  if (data_[avMain]) {
    TSyntaxDataLock lock(*data_[avMain]);
    clone.data_[avMain] = data_[avMain]->Clone();
  }
  return made;
}

void TVQEditorHexSyntax::PauseBackgroundLayout() {
  if (parser_ != nullptr) parser_->StopBackgroundParse();
}

void TVQEditorHexSyntax::BeginReset() {
  if (parser_ != nullptr) parser_->StopBackgroundParse();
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
  TVQEditorHex::SetAlternateView(View, Flag);
  if (parser_ != nullptr || data_[avMain]) RefreshSyntax(false, -1);
}

void TVQEditorHexSyntax::TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) {
  if (parser_ == nullptr && !data_[avMain]) return;
  const int64_t size = DataSize();
  // An emptied text, bytes arriving in an empty one, and a replacement up to the end: colour afresh.
  const bool whole = size == 0 || (Kind == 0 && size == NewLength) || (Kind == 2 && Pos + NewLength >= size);
  if (whole) {
    RefreshSyntax(true, -1);
    return;
  }
  if (parser_ != nullptr && parser_->SkipsEditTracking()) return;
  for (int v = 0; v < kViewCount; ++v) {
    TSyntaxData* d = data_[v].get();
    if (d == nullptr) continue;
    if (Kind == 0)
      d->Inserted(Pos, NewLength, size);
    else if (Kind == 1)
      d->Deleted(Pos, OldLength, size);
    else
      d->Replaced(Pos, OldLength, NewLength, NewLength - OldLength, size);
  }
}

void TVQEditorHexSyntax::Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) {
  TrackEdit(1, Offset, Length, 0);
  TVQEditorHex::Deleted(std::move(OldData), Length, Offset);
}

void TVQEditorHexSyntax::Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) {
  TrackEdit(0, Offset, 0, Length);
  TVQEditorHex::Inserted(std::move(NewData), Length, Offset);
}

void TVQEditorHexSyntax::Appended(const TVQEditorData* NewData, int64_t Length) {
  TrackEdit(0, DataSize() - Length, 0, Length);
  TVQEditorHex::Appended(NewData, Length);
}

void TVQEditorHexSyntax::Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength,
                                  int64_t OldLength, int64_t Offset) {
  TrackEdit(2, Offset, OldLength, NewLength);
  TVQEditorHex::Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
}
