// Drag and drop of an editor window (see OmbrelDropEditor.h).
#include "editorservices/OmbrelDropEditor.h"

#include <QDrag>
#include <QDropEvent>
#include <QUrl>
#include <exception>

#include "editor/VQEditLinear.h"
#include "editorservices/ClipboardFormats.h"
#include "pattern/VQRegexFunctions.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditFile.h"

namespace edsvc {

namespace {

// Dragged text scrolls the window by this many lines or characters per step.
constexpr int kDragScrollUnits = 3;

QString MimeName(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

uint32_t EffectOf(Qt::DropAction Action) {
  switch (Action) {
    case Qt::CopyAction: return deCopy;
    case Qt::MoveAction: return deMove;
    case Qt::LinkAction: return deLink;
    default: return deNone;
  }
}

// Several effects may be set at once; move wins over copy, and copy over link. The scroll bit
// alone gives IgnoreAction, so a position that only allows scrolling is no drop.
Qt::DropAction ActionOf(uint32_t Effect) {
  if (Effect & deMove) return Qt::MoveAction;
  if (Effect & deCopy) return Qt::CopyAction;
  if (Effect & deLink) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

TShiftState ShiftOf(Qt::KeyboardModifiers Mods) {
  TShiftState s = 0;
  if (Mods & Qt::ShiftModifier) s |= ssShift;
  if (Mods & Qt::AltModifier) s |= ssAlt;
  if (Mods & Qt::ControlModifier) s |= ssCtrl;
  return s;
}

bool NoKeys(TShiftState Shift) { return (Shift & (ssShift | ssCtrl | ssAlt)) == 0; }

// Whether the drag carries the program's own text formats (then an address list beside them is text).
bool CarriesClipFormats(const QMimeData& Mime) {
  return Mime.hasFormat(MimeName(TClipFormat::Collection)) || Mime.hasFormat(MimeName(TClipFormat::Clip)) ||
         Mime.hasFormat(MimeName(TClipFormat::EditorData));
}

// One local file among the addresses is enough; ReadFrom later skips the others.
bool IsFileDrag(const QMimeData& Mime) {
  if (!Mime.hasUrls() || CarriesClipFormats(Mime)) return false;
  for (const QUrl& u : Mime.urls())
    if (u.isLocalFile()) return true;
  return false;
}

// The file's text, read as files are opened: a signature, or UTF-8 and UTF-16 recognised from the bytes, else the
// ANSI format (most text files here are UTF-8 without a signature, which the ANSI format alone would garble); null
// when it cannot be read.
std::unique_ptr<TVQEditorFile> OpenDroppedFile(const std::u16string& Name) {
  auto file = std::make_unique<TVQEditorFile>();
  try {
    file->OpenFile(Name, false, false, false);
  } catch (const std::exception&) {
    return nullptr;
  }
  return file;
}

// Gives the label of a clip made from a dropped file: "/a/b.txt" becomes "b.txt", and a name
// without a slash stays whole.
std::u16string NameWithoutFolder(const std::u16string& Name) {
  const size_t slash = Name.find_last_of(u'/');
  return slash == std::u16string::npos ? Name : Name.substr(slash + 1);
}

}  // namespace

std::optional<std::u16string> DraggedURL(const TVQEditorData& Text) {
  static const std::unique_ptr<TPatternMatcher> matcher =
      CompileRegexMatcher(u"\\A(['\"]?)((?:https?:|ftp:|file://|(www\\.)).*)\\1\\z", false, true, false, false);
  if (!matcher->FindFirst(const_cast<TVQEditorData*>(&Text))) return std::nullopt;
  if (!matcher->GetGroupTextByNumber(3).empty()) return u"http://" + matcher->GetGroupTextByNumber(2);
  std::u16string all;
  Text.GetText(all);
  return all;
}

std::u16string FileLinkText(const std::u16string& FileName) {
  // A proper file URL (characters such as "%" and "#" escaped); spaces stay readable, so the link is quoted.
  std::u16string link = QUrl::fromLocalFile(QString::fromStdU16String(FileName)).toString().toStdU16String();
  if (link.find(u' ') != std::u16string::npos) link = u'"' + link + u'"';
  return link;
}

// ---- Source

void TDropClipFileSource::SetData(TVQEditorDataPtr Data) {
  // The address is taken first, because Data is moved away two lines below.
  URLFormat = Data ? DraggedURL(*Data) : std::nullopt;
  // A new object for each drag: whoever still holds the former shared pointer keeps the former
  // content.
  ClipFileFormat = std::make_shared<TClipFileDataFormat>();
  ClipFileFormat->SetData(std::move(Data));
}

std::unique_ptr<QMimeData> TDropClipFileSource::CreateMimeData() const {
  auto mime = std::make_unique<TDelayedMimeData>();
  TClipFileDataFormat::Announce(*mime, ClipFileFormat);
  if (URLFormat)
    mime->AnnounceBytes(QString::fromLatin1(kURLMime), QString::fromStdU16String(*URLFormat + u"\r\n").toUtf8());
  return mime;
}

// ---- Targets

void TDropClipMultiTarget::Clear() {
  FileFormat.clear();
  URLFormat.reset();
  HTMLFormat.reset();
  ClipFileFormat.Clear();
}

// Files and an address exclude each other, so at most one of FileFormat and URLFormat is set. The
// clip formats are read in either case, and the getters below decide which of them wins.
void TDropClipMultiTarget::ReadFrom(const QMimeData& Mime) {
  Clear();
  ClipFileFormat.ReadFrom(Mime);
  if (IsFileDrag(Mime)) {
    for (const QUrl& u : Mime.urls())
      if (u.isLocalFile()) FileFormat.push_back(u.toLocalFile().toStdU16String());
  } else if (Mime.hasFormat(QString::fromLatin1(kURLMime))) {
    // The first address of the list, as it was written (comment lines skipped).
    const QList<QByteArray> lines = Mime.data(QString::fromLatin1(kURLMime)).split('\n');
    for (QByteArray line : lines) {
      // Splitting at the line feed leaves the carriage return on each line; trimming removes it.
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      URLFormat = QString::fromUtf8(line).toStdU16String();
      break;
    }
  }
  if (Mime.hasFormat(MimeName(TClipFormat::HTML))) HTMLFormat = Mime.data(MimeName(TClipFormat::HTML));
}

// The target keeps ownership of the result. For dropped files it is the one DroppedFiles object,
// which the next call clears and fills again.
TClipFile& TDropClipMultiTarget::GetClipFile() {
  if (!FileFormat.empty()) {
    if (!DroppedFiles)
      DroppedFiles = std::make_unique<TClipFile>();
    else
      DroppedFiles->Clear();
    // From the last to the first, each at the head: the clips end up in list order.
    for (auto it = FileFormat.rbegin(); it != FileFormat.rend(); ++it) {
      std::unique_ptr<TVQEditorFile> file = OpenDroppedFile(*it);
      // An unreadable file is passed over, so there may be fewer clips than names, or none.
      if (!file) continue;
      std::unique_ptr<TClip> clip = TClip::CreateFromData(*file, TClipKind::Text);
      clip->Label = NameWithoutFolder(*it);
      DroppedFiles->Insert(std::move(clip), nullptr);
    }
    return *DroppedFiles;
  }
  // Clips that came with the drop win over an address beside them.
  if (URLFormat && ClipFileFormat.ClipFile.First() == nullptr)
    ClipFileFormat.SetData(TVQEditorDataBigBuffer::CreateFromText(*URLFormat));
  TClipFile& file = ClipFileFormat.GetClipFile();
  auto* first = dynamic_cast<TClip*>(file.First());
  // When the HTML names the page it came from, the first clip becomes a web text that remembers
  // the address. Clips of another kind stay as they are.
  if (HTMLFormat && first && first->Kind == TClipKind::Text) {
    const std::u16string url =
        HtmlSourceURL(std::string_view(HTMLFormat->constData(), static_cast<size_t>(HTMLFormat->size())));
    if (!url.empty()) {
      first->URL = url;
      first->Kind = TClipKind::WebText;
    }
  }
  return file;
}

// Dropped files give their names here, one per line, not their contents. Files or an address
// replace the data ClipFileFormat read from the drop, and the returned pointer belongs to
// ClipFileFormat.
TVQEditorData* TDropClipMultiTarget::GetData() {
  if (!FileFormat.empty()) {
    std::u16string list;
    for (const std::u16string& name : FileFormat) list += name + u"\r\n";
    ClipFileFormat.SetData(TVQEditorDataBuffered::CreateFromText(list, dfUtf16LE));
  } else if (URLFormat) {
    ClipFileFormat.SetData(TVQEditorDataBigBuffer::CreateFromText(*URLFormat));
  }
  return ClipFileFormat.GetData();
}

// ---- The editor's drag and drop

TOmbrelDropEditor::TOmbrelDropEditor(TVQEditorView* Control) : Control(Control) {
  CreateComponents();
  BindEvents();
}

TOmbrelDropEditor::~TOmbrelDropEditor() {
  scrollTimer_.stop();
  if (Control) Control->removeEventFilter(this);
}

void TOmbrelDropEditor::CreateComponents() {
  Source = std::make_unique<TDropClipFileSource>();
  Target = std::make_unique<TDropClipMultiTarget>();
}

void TOmbrelDropEditor::BindEvents() {
  QObject::connect(&scrollTimer_, &QTimer::timeout, this, [this]() { ScrollTick(); });
  if (!Control) return;
  Control->setAcceptDrops(true);
  Control->installEventFilter(this);
}

// Null when the view is gone or holds another kind of editor, so each caller has to check it.
TVQLinearEditor* TOmbrelDropEditor::Editor() const {
  return Control ? dynamic_cast<TVQLinearEditor*>(Control->Editor) : nullptr;
}

TCaretPosPtr TOmbrelDropEditor::PosAt(const QPoint& Point) const {
  TVQLinearEditor* e = Editor();
  if (e == nullptr || e->Data == nullptr) return nullptr;
  return e->PosFromPoint(Point.x(), Point.y(), e->Options.Contains(editBeyondEOL), false, Control->ViewIndex);
}

// A copy or link is tested with ContainsPosInside, a move with ContainsPos. Drop applies the same
// pair to an own drag, so what DragOver shows agrees with what the drop then does.
bool TOmbrelDropEditor::RefusedOnSelection(uint32_t Effect, const TCaretPos& Pos) const {
  TVQLinearEditor* e = Editor();
  if (e == nullptr || !e->HasSelection()) return false;
  const TSelectionRange& sel = e->GetSelection();
  return ((Effect & (deCopy | deLink)) != 0 && sel.ContainsPosInside(Pos)) ||
         ((Effect & deMove) != 0 && sel.ContainsPos(Pos));
}

// Draws the place of a drop with the view's second caret, leaving the real one where it is. The
// position comes from Pos and the size from the real caret; null hides it.
void TOmbrelDropEditor::ShowDropCaret(const TCaretPos* Pos) {
  TVQCaret* ghost = Control ? Control->CaretGhost() : nullptr;
  if (ghost == nullptr) return;
  TVQLinearEditor* e = Editor();
  if (Pos == nullptr || e == nullptr) {
    ghost->Hide();
    return;
  }
  QPoint at;
  e->PointFromPos(*Pos, Control->ViewIndex, at);
  QRect r;
  e->GetCaretRect(r);
  ghost->SetPosition(QRect(at, r.size()), false);
  ghost->Show();
}

// Null when nothing is selected or copied, and StartDrag then gives up.
std::unique_ptr<QMimeData> TOmbrelDropEditor::PrepareDrag() {
  TVQLinearEditor* e = Editor();
  if (e == nullptr || !e->HasSelection()) return nullptr;
  TVQEditorDataPtr data = e->CopySelectionData();
  if (!data) return nullptr;
  // Binary data goes out as it is. Any other data is passed through a plain string into a new
  // buffer, whatever class the copy had.
  if (dynamic_cast<TVQEditorDataBinary*>(data.get()) == nullptr) {
    std::u16string text;
    data->GetText(text);
    data = TVQEditorDataBigBuffer::CreateFromText(text);
  }
  Source->SetData(std::move(data));
  Source->SetRectangular(e->GetSelection().Rectangular);
  return Source->CreateMimeData();
}

void TOmbrelDropEditor::StartDrag() {
  if (IsDragSource || !Control) return;
  // Stays set for the whole drag. DragOver, Drop and the event filter recognise the editor's own
  // drag by it, and a second StartDrag in the meantime returns at once.
  IsDragSource = true;
  DroppedOnSelf = false;
  std::unique_ptr<QMimeData> mime = PrepareDrag();
  if (!mime) {
    IsDragSource = false;
    return;
  }
  // The drag runs its own event loop, in which this object or the QDrag may be destroyed. Both
  // pointers are therefore checked before any member is used again.
  QPointer<TOmbrelDropEditor> self(this);
  QPointer<QDrag> drag = new QDrag(Control);
  drag->setMimeData(mime.release());
  // A read-only text can only be copied out.
  const TVQLinearEditor* e = Editor();
  Qt::DropActions actions = Qt::CopyAction;
  if (e && !e->GetReadOnly()) actions |= Qt::MoveAction;
  const Qt::DropAction result = ExecDrag ? ExecDrag(*drag) : drag->exec(actions, Qt::CopyAction);
  if (drag) drag->deleteLater();
  if (!self) return;
  // A move to another target leaves the deletion to the source. After a drop on this editor Drop
  // has already dealt with the selection, and deleting here would remove the text just moved.
  if (result == Qt::MoveAction && !DroppedOnSelf) {
    if (TVQLinearEditor* ed = Editor()) ed->DeleteSelection();
  }
  IsDragSource = false;
}

// Data comes back null when there is nothing to insert. Links become one line with spaces around
// them: files a and b give " a b ", each in the form FileLinkText makes.
void TOmbrelDropEditor::InsertFiles(const std::vector<std::u16string>& Files, TVQEditorDataPtr& Data, bool AsLinks) {
  const TVQLinearEditor* e = Editor();
  const TVQEditDataFormat format = e && e->Data ? e->Data->DataFormat : TVQEditDataFormat{dfUtf16LE};
  Data.reset();
  if (AsLinks || Files.size() > 1) Data = TVQEditorDataBuffered::CreateFromText(u"", format);
  if (AsLinks) {
    for (size_t i = 0; i < Files.size(); ++i) Data->AppendText((i == 0 ? u" " : u"") + FileLinkText(Files[i]) + u" ");
    return;
  }
  for (const std::u16string& name : Files) {
    std::unique_ptr<TVQEditorFile> file = OpenDroppedFile(name);
    if (!file) continue;
    // A single file is handed over as its own data object instead of being copied into a buffer.
    // If it cannot be opened, Data is still null, as no buffer was made for it above.
    if (Files.size() == 1) {
      Data = std::move(file);
      return;
    }
    Data->AppendDataAndFree(std::move(file));
  }
  // Several files that were all empty or unreadable count as nothing to insert.
  if (Data && Data->Size == 0) Data.reset();
}

void TOmbrelDropEditor::DragEnter(TShiftState, const QPoint&, uint32_t& Effect) {
  const TVQLinearEditor* e = Editor();
  // A drop cannot be recorded into a macro, and a read-only text takes none.
  if (e == nullptr || e->IsMacroRecording() || e->GetReadOnly()) Effect = deNone;
}

// Each path leaves the scroll bit set, so scrolling goes on even where a drop is refused. The drop
// caret shows only if another effect remains. A plain own drag over the selection starts as move
// and scroll, is refused, and ends as scroll alone with the caret hidden.
void TOmbrelDropEditor::DragOver(TShiftState Shift, const QPoint& Point, uint32_t& Effect) {
  const TCaretPosPtr pos = PosAt(Point);
  if (!pos) {
    Effect = deScroll;
  } else if (IsDragSource) {
    // Without a modifier key an own drag moves the text, whatever action was proposed; StartDrag
    // gives copy as the default.
    if (NoKeys(Shift)) Effect = deMove | deScroll;
    Effect = RefusedOnSelection(Effect, *pos) ? deScroll : Effect | deScroll;
  } else {
    Effect |= deScroll;
  }
  ShowDropCaret((Effect & ~deScroll) != 0 ? pos.get() : nullptr);
}

void TOmbrelDropEditor::Drop(TShiftState Shift, const QPoint& Point, uint32_t& Effect) {
  // Set before any early return, so that StartDrag does not delete the selection after a drop that
  // was refused here either.
  DroppedOnSelf = IsDragSource;
  ShowDropCaret(nullptr);
  scrollTimer_.stop();
  TVQLinearEditor* e = Editor();
  const TCaretPosPtr pos = PosAt(Point);
  if (e == nullptr || !pos) {
    Effect = deNone;
    return;
  }
  if (IsDragSource) {
    if (NoKeys(Shift)) Effect = deMove;
    if (RefusedOnSelection(Effect, *pos)) {
      Effect = deNone;
      return;
    }
  } else {
    Effect |= deScroll;
  }
  // Files come first: they are inserted as contents, or as links when the effect is a link, and
  // the clip formats are not looked at.
  if (!Target->FileFormat.empty()) {
    e->SetCaret(*pos);
    TVQEditorDataPtr data;
    InsertFiles(Target->FileFormat, data, (Effect & deLink) != 0);
    if (data) e->DropData(*pos, data, true, false, false);
    return;
  }
  const bool rect = Target->IsRectangular(), indent = Target->GetIndent();
  // The editor changes its own selection directly. The event filter has cleared Target for such a
  // drop, so there is nothing to read from it.
  if (DroppedOnSelf) {
    const TSelectionRange& sel = e->GetSelection();
    if (Effect & deMove) {
      if (!sel.ContainsPos(*pos)) e->MoveSelection(pos.get());
    } else if (!sel.ContainsPosInside(*pos)) {
      e->DuplicateSelection(pos.get());
    }
    return;
  }
  std::u16string before, after;
  Target->GetClipTexts(before, after);
  // Kept as a function because GetClipFile may build or change the clip file. It runs only when
  // there is a text before and none after.
  auto oneBeforeAfterClip = [this]() {
    TClipFile& file = Target->GetClipFile();
    const auto* first = dynamic_cast<const TClip*>(file.First());
    return file.ClipCount() == 1 && first && first->Kind == TClipKind::BeforeAfter;
  };
  // A lone before-and-after clip with an empty second part is still inserted as a pair; without
  // the check it would be treated as plain text.
  if (!after.empty() || (!before.empty() && oneBeforeAfterClip())) {
    e->DropTextBeforeAfter(*pos, before, after, true, indent);
  } else if (!before.empty()) {
    e->DropText(*pos, before, true, rect, indent);
  } else if (TVQEditorData* data = Target->GetData(); data && data->Size > 0) {
    // A copy: the target keeps its buffer.
    e->DropData(*pos, Target->ClipFileFormat.Data, true, rect, true);
  }
}

// The timer has to stop here, or the text would go on scrolling after the pointer has left the
// window.
void TOmbrelDropEditor::DragLeave() {
  scrollTimer_.stop();
  ShowDropCaret(nullptr);
}

// Carries out each direction set in Scroll, so down and right together scroll twice within one
// update. Scroll is cleared at the end, so a caller that needs the directions afterwards passes a
// copy.
void TOmbrelDropEditor::DragScroll(const QPoint&, uint8_t& Scroll) {
  TVQLinearEditor* e = Editor();
  if (e != nullptr && Scroll != 0 && e->CanPaint()) {
    e->BeginUpdate();
    for (const uint8_t d : {sdUp, sdDown, sdLeft, sdRight})
      if (Scroll & d) e->ScrollBy(d, Control->ViewIndex, kDragScrollUnits, false, false);
    e->EndUpdateNoScroll();
  }
  Scroll = 0;
}

// The zones are bands of ScrollInset pixels inside the text rectangle, the upper one starting
// below the top inset. With ScrollInset 10, a top of 0 and no top inset, y = 9 scrolls up and y =
// 10 does not. In a corner two directions are set.
uint8_t TOmbrelDropEditor::ScrollDirectionsAt(const QPoint& Point) const {
  const TVQLinearEditor* e = Editor();
  if (e == nullptr) return 0;
  const QRect& r = Control->TextRect;
  uint8_t d = 0;
  if (Point.y() < r.top() + e->TextTopInset() + ScrollInset) d |= sdUp;
  if (Point.y() > r.bottom() - ScrollInset) d |= sdDown;
  if (Point.x() < r.left() + ScrollInset) d |= sdLeft;
  if (Point.x() > r.right() - ScrollInset) d |= sdRight;
  return d;
}

// Repeats the scrolling while the pointer rests near an edge and no move events arrive, which is
// why it works from the last point stored. It ends itself once that point is in no zone.
void TOmbrelDropEditor::ScrollTick() {
  uint8_t directions = ScrollDirectionsAt(lastPoint_);
  if (directions == 0) {
    scrollTimer_.stop();
    return;
  }
  DragScroll(lastPoint_, directions);
  // The text moved under the pointer: the drop caret follows.
  if (const TCaretPosPtr pos = PosAt(lastPoint_);
      pos && Control && Control->CaretGhost() && Control->CaretGhost()->Visible)
    ShowDropCaret(pos.get());
}

// Turns Qt's drag events into the calls above and the resulting effect back into Qt's answer. True
// means the event is used up here; events of other objects or types pass on unchanged.
bool TOmbrelDropEditor::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Control.data()) return false;
  const QEvent::Type type = Event->type();
  // Handled before the cast below, since a leave event is no QDropEvent and has no position or
  // data; the enter, move and drop events derive from it.
  if (type == QEvent::DragLeave) {
    DragLeave();
    Event->accept();
    return true;
  }
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(Event);
  const QMimeData* mime = drop->mimeData();
  const QPoint point = drop->position().toPoint();
  const TShiftState shift = ShiftOf(drop->modifiers());
  uint32_t effect = EffectOf(drop->proposedAction());
  // Dropped files are read, never taken: a move would tell a file manager to delete them.
  if (mime && IsFileDrag(*mime) && (effect & deMove)) effect = (effect & ~deMove) | deCopy;
  if (type == QEvent::DragEnter) {
    DragEnter(shift, point, effect);
    if (effect == deNone) {
      drop->ignore();
      return true;
    }
    // Accepted on entering even where a drop is refused (the selection a drag starts from), so that the moves
    // that follow still arrive.
    uint32_t over = effect;
    DragOver(shift, point, over);
    drop->setDropAction(ActionOf(effect));
    drop->accept();
    return true;
  }
  if (type == QEvent::DragMove) {
    DragOver(shift, point, effect);
    lastPoint_ = point;
    const uint8_t directions = ScrollDirectionsAt(point);
    if (directions == 0) {
      scrollTimer_.stop();
    } else if (!scrollTimer_.isActive()) {
      // The first step comes at once and the timer does the rest. While it runs, further moves
      // only update lastPoint_, so moving the mouse quickly does not speed up the scrolling.
      uint8_t scroll = directions;
      DragScroll(point, scroll);
      scrollTimer_.start(ScrollInterval);
    }
  } else {
    // A drop of this editor's own drag moves or copies the selection itself: its data is not read.
    if (mime && !IsDragSource)
      Target->ReadFrom(*mime);
    else
      Target->Clear();
    Drop(shift, point, effect);
  }
  // Without the scroll bit, what is left must be an action the source offers; otherwise the event
  // is ignored. A refused own drop therefore reports no action to the source.
  const Qt::DropAction action = ActionOf(effect & ~deScroll);
  if (action != Qt::IgnoreAction && (drop->possibleActions() & action)) {
    drop->setDropAction(action);
    drop->accept();
  } else {
    drop->ignore();
  }
  return true;
}

}  // namespace edsvc
