// Drag and drop of an editor window with other editors and other programs.
//
// TOmbrelDropEditor ties one drag source and one drop target to an editor window (any TVQEditorView whose editor
// is a linear one: the text editors and the hex editor). The window calls StartDrag when the user starts dragging
// the selection; the drop side listens to the window's drag events through an event filter, so the window's
// classes need not know about it.
//
// A drag of the selection offers a clip collection, a clip, the editor data, the column block of a column
// selection, Unicode text and, when the text is a web address, the address as a URL (text/uri-list). A drop takes,
// in this order, file names (their contents, or "file:" links with the link action), clips and collections (a
// "beforeafter" clip wraps the drop point), editor data, text, a URL, and HTML (whose source address, when its
// description header has one, marks the clip as web text). Moving the selection onto itself or its edges does
// nothing; copying it onto its edges duplicates it there. Drops are refused while a macro is recorded and on a
// read-only editor. Near the text area's edges a drag scrolls by 3 lines or 3 characters.
//
// Threads: the main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/VQEditorWindow.h"
#include "editorservices/VQEditDragDropFormats.h"

class QDrag;
class QDropEvent;
class TVQLinearEditor;

namespace edsvc {

// Drop effects: what a drop does, as the handlers see and change it.
enum : uint32_t { deNone = 0, deCopy = 1, deMove = 2, deLink = 4, deScroll = 0x80000000u };

// The MIME type under which a web address travels (one address per line, CR LF).
inline constexpr char kURLMime[] = "text/uri-list";

// Whether Text is a web address as dragged text offers it: one line, optionally in matching single or double
// quotes, beginning with "http:", "https:", "ftp:", "file://" or "www." (letter case ignored). The address offered
// is "http://" and the text without quotes for "www.", else the whole text (quotes included); none otherwise.
std::optional<std::u16string> DraggedURL(const TVQEditorData& Text);

// The "file:" link of a dropped file as the link drop inserts it: the file URL, in double quotes when it contains
// a space.
std::u16string FileLinkText(const std::u16string& FileName);

class TDropClipFileSource {
 public:
  TDropClipFileSource() = default;
  TDropClipFileSource(const TDropClipFileSource&) = delete;
  TDropClipFileSource& operator=(const TDropClipFileSource&) = delete;

  // The data of the running (or last) drag; renderers of its MIME data share it, so it stays while they live.
  std::shared_ptr<TClipFileDataFormat> ClipFileFormat = std::make_shared<TClipFileDataFormat>();
  // The address offered while the dragged text is one.
  std::optional<std::u16string> URLFormat;

  // Takes Data (a fresh format object, so MIME data of an earlier drag keeps its own) and checks it for an address.
  void SetData(TVQEditorDataPtr Data);
  void SetRectangular(bool Value) { ClipFileFormat->SetRectangular(Value); }
  // The MIME data of the drag, each type rendered when asked for.
  std::unique_ptr<QMimeData> CreateMimeData() const;
};

class TDropClipFileTarget {
 public:
  virtual ~TDropClipFileTarget() = default;
  TClipFileDataFormat ClipFileFormat;

  virtual TClipFile& GetClipFile() { return ClipFileFormat.GetClipFile(); }
  virtual TVQEditorData* GetData() { return ClipFileFormat.GetData(); }
  void GetClipTexts(std::u16string& Before, std::u16string& After) const { ClipFileFormat.GetClipTexts(Before, After); }
  bool GetIndent() const { return ClipFileFormat.GetIndent(); }
  bool IsRectangular() const { return ClipFileFormat.IsRectangular(); }
};

class TDropClipMultiTarget : public TDropClipFileTarget {
 public:
  std::vector<std::u16string> FileFormat;   // dropped local files, in list order
  std::optional<std::u16string> URLFormat;  // a dropped address
  std::optional<QByteArray> HTMLFormat;     // dropped HTML
  std::unique_ptr<TClipFile> DroppedFiles;  // the files as clips, made on first use

  // Empties every format.
  void Clear();
  // Fills every format from Mime. A list of addresses counts as files only when the drag does not carry the
  // program's own text formats: a dragged "file:" address is text, not the file.
  void ReadFrom(const QMimeData& Mime);
  // Dropped files as clips of their contents, labelled with their names; else the address as the data; a first
  // clip of kind "text" with HTML beside it takes the HTML's source address and becomes web text.
  TClipFile& GetClipFile() override;
  // Dropped files as their list of names (one a line); else the address; else the clip formats' data.
  TVQEditorData* GetData() override;
};

class TOmbrelDropEditor : public QObject {
 public:
  // Attaches to Control (not owned): its drag events come here from now on.
  explicit TOmbrelDropEditor(TVQEditorView* Control);
  ~TOmbrelDropEditor() override;

  bool IsDragSource = false;   // a drag started by this editor is running
  bool DroppedOnSelf = false;  // the running drag was dropped on this editor
  std::unique_ptr<TDropClipFileSource> Source;
  std::unique_ptr<TDropClipMultiTarget> Target;
  QPointer<TVQEditorView> Control;

  // Pixels of the text area's border in which a drag scrolls, and the pause between two scroll steps while the
  // pointer rests there.
  int ScrollInset = 16;
  int ScrollInterval = 100;
  // Runs the drag and returns the action taken; by default QDrag::exec. Tests stand in for it: the offscreen
  // platform cannot drag, so they deliver the drag's events themselves.
  std::function<Qt::DropAction(QDrag& Drag)> ExecDrag;

  // Drags the control's selection; a move dropped elsewhere deletes the selection afterwards.
  void StartDrag();
  // What StartDrag offers: the selection handed to the source; null without a selection.
  std::unique_ptr<QMimeData> PrepareDrag();

  // The handlers, with the drop effect they may change (de... bits).
  void DragEnter(TShiftState Shift, const QPoint& Point, uint32_t& Effect);
  void DragOver(TShiftState Shift, const QPoint& Point, uint32_t& Effect);
  void Drop(TShiftState Shift, const QPoint& Point, uint32_t& Effect);
  void DragLeave();
  // Scrolls the control by 3 lines or 3 characters in each of Scroll's directions (TScrollDirection), then
  // empties Scroll.
  void DragScroll(const QPoint& Point, uint8_t& Scroll);

 protected:
  virtual void CreateComponents();
  virtual void BindEvents();
  // The data of dropped files: their contents one after another (AnsiDataFormat), or with AsLinks their links,
  // each with a space after it and the first also with one before it. Files that cannot be read are left out.
  virtual void InsertFiles(const std::vector<std::u16string>& Files, TVQEditorDataPtr& Data, bool AsLinks);

  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TVQLinearEditor* Editor() const;
  // The position under Point (nearest one, beyond line ends with editBeyondEOL); null without an editor.
  TCaretPosPtr PosAt(const QPoint& Point) const;
  // Whether an own drag with Effect may not drop at Pos.
  bool RefusedOnSelection(uint32_t Effect, const TCaretPos& Pos) const;
  void ShowDropCaret(const TCaretPos* Pos);
  // The scroll directions for a point in the border of the text area.
  uint8_t ScrollDirectionsAt(const QPoint& Point) const;
  void ScrollTick();

  QTimer scrollTimer_;
  QPoint lastPoint_;
};

}  // namespace edsvc
