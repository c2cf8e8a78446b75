// The clipboard as the editors see it, and the one process-wide clipboard object they copy to and paste from.
//
// The editors put a copied text buffer on the clipboard together with what a plain text clipboard loses: the kind of
// selection (column block, whole lines, bytes of the hex editor), the width of a column block, the line-break style
// and the folded blocks inside the copied text. A paste asks for the same things back. The full clipboard with the
// program's own formats lives in the editor services (ClipboardExt.h) and is installed at start-up; this library
// only declares what the editors use (TEditorClipboard) and brings a small default over QClipboard that carries
// Unicode text to other programs and keeps the rest of its own last copy in the process.
//
// THeldClipboard holds the content of the last copy ("own" content while the system clipboard still shows it) and
// answers every question about it without converting or decoding anything; what the system clipboard offers when
// another program put it there ("foreign" content) comes from the subclass. TQtEditorClipboard is that subclass
// over QClipboard: every copy is announced through TDelayedMimeData, which produces the bytes of a format only when a
// reader asks for them, so a copy of 100 MB costs nothing until it is pasted.
//
// Line-break styles: 0 not specified (left as they are), 1 CR LF, 2 LF, 3 CR. Text for other programs travels as
// "text/plain" with LF line breaks, the convention of this platform; foreign text is converted to any style the
// caller names.
//
// Threads: the main thread only.
#pragma once

#include <QMimeData>
#include <QPointer>
// Coloured copies.
#include <QFont>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VQEditLinear.h"
#include "textbuffer/VQEditData.h"

// The kind of selection a copy holds.
enum TClipboardSelKind : uint8_t {
  skText = 0,        // ordinary text
  skColumn = 1,      // a rectangular block; its width in columns goes with it
  skHexBytes = 2,    // bytes of the hex editor's hexadecimal pane: as text they read as hexadecimal digits
  skCharBytes = 3,   // bytes of the hex editor's character pane: as text they read in the single-byte format
  skWholeLines = 4,  // whole lines (a copy without a selection, or from a line start to a line start)
};

// What a paste needs of a clip of the clip collections.
struct TEditorClip {
  static constexpr int kText = 0;
  static constexpr int kRectangular = 1;  // pasted as a column block
  static constexpr int kBinary = 2;
  static constexpr int kBeforeAfter = 3;  // TextBefore and TextAfter go around the selection
  static constexpr int kWebText = 4;
  int Kind = kText;
  std::u16string Text;
  std::u16string TextBefore;
  std::u16string TextAfter;
  bool Indent = false;  // inserted indented to the caret's column
  bool operator==(const TEditorClip&) const = default;
};

// Coloured copies.
// The colours of a coloured copy, for clipboards that offer coloured text to other programs: styles as $00BBGGRR
// values (0x20000000: not set, the plain text's colour) with font style bits (1 bold, 2 italic, 4 underline,
// 8 strike-out), runs naming a style by index from their byte offset in the copied text on, and the font.
struct TEditorCopyStyle {
  uint32_t Foreground = 0x20000000;
  uint32_t Background = 0x20000000;
  uint8_t FontStyle = 0;
  bool operator==(const TEditorCopyStyle&) const = default;
};
struct TEditorCopyRun {
  int64_t Start = 0;
  int32_t Style = 0;
  bool operator==(const TEditorCopyRun&) const = default;
};
struct TEditorColouring {
  std::vector<TEditorCopyStyle> Styles;
  std::vector<TEditorCopyRun> Runs;
  QFont Font;
};

// What the editors use of the clipboard. Every operation may be called at any time; the answers describe what the
// clipboard holds at that moment.
class TEditorClipboard {
 public:
  virtual ~TEditorClipboard() = default;

  // Puts Data on the clipboard (the clipboard takes it). With Append the old content stays in front of it (the
  // folding of Data moves down by the line breaks of the old content). Kind skColumn publishes ColumnWidth,
  // skWholeLines the whole-lines marker.
  virtual void SetEditorData(TVQEditorDataPtr Data, bool Append, TTextFoldingParas Folding, int32_t ColumnWidth,
                             uint8_t LineBreaks, TClipboardSelKind Kind) = 0;
  // Coloured copies.
  // As SetEditorData, with the colours of the copied text. A clipboard that offers no coloured text drops them.
  virtual void SetColouredEditorData(TVQEditorDataPtr Data, TEditorColouring Colouring, bool Append,
                                     TTextFoldingParas Folding, int32_t ColumnWidth, uint8_t LineBreaks,
                                     TClipboardSelKind Kind) {
    (void)Colouring;
    SetEditorData(std::move(Data), Append, std::move(Folding), ColumnWidth, LineBreaks, Kind);
  }
  // True when the clipboard holds text: the program's own copy, or Unicode text of another program.
  virtual bool HasText() = 0;
  // The clipboard's text with its line breaks converted to LineBreaks (0: as they are).
  virtual std::u16string GetText(uint8_t LineBreaks) = 0;
  virtual bool HasEditorData() = 0;
  // A new buffer with the clipboard's editor data, its line breaks converted to LineBreaks; with AsText bytes of
  // the hex editor come as text (hexadecimal digits, or characters of the single-byte format). Null when the
  // clipboard holds no editor data.
  virtual TVQEditorDataPtr GetAsEditorData(bool AsText, uint8_t LineBreaks) = 0;
  virtual bool HasColumnSelection() = 0;
  // The width of a column block in columns; 0 when the clipboard holds none.
  virtual int32_t ColumnSelectionWidth() = 0;
  virtual bool HasWholeLines() = 0;
  virtual bool HasFolding() = 0;
  // The folded blocks of the clipboard's text, paragraphs counted from its first paragraph; records of another
  // program are limited to the paragraphs of its text.
  virtual TTextFoldingParas GetFolding() = 0;
  virtual bool HasClip() = 0;
  // The clip on the clipboard; none when none can be read or its texts are longer than MaxLength characters.
  virtual std::optional<TEditorClip> GetClip(int32_t MaxLength) = 0;
};

// The process-wide clipboard. Without one set, the first call creates the default over QClipboard (a
// QGuiApplication must exist by then).
TEditorClipboard& EditorClipboard();
// Sets the process-wide clipboard (not owned; nullptr returns to the default) and returns the previous one.
TEditorClipboard* SetEditorClipboard(TEditorClipboard* Clipboard);

// Puts Clipboard in place for its lifetime and restores the previous one afterwards (tests).
class TEditorClipboardScope {
 public:
  explicit TEditorClipboardScope(TEditorClipboard& Clipboard) : previous_(SetEditorClipboard(&Clipboard)) {}
  ~TEditorClipboardScope() { SetEditorClipboard(previous_); }
  TEditorClipboardScope(const TEditorClipboardScope&) = delete;
  TEditorClipboardScope& operator=(const TEditorClipboardScope&) = delete;

 private:
  TEditorClipboard* previous_;
};

// Two uppercase hexadecimal digits per byte, 16 bytes per line, lines separated by CR LF, no line break before the
// first byte or after the last.
std::u16string HexTextOfBytes(std::string_view Bytes);

// Limits folding records to a text of ParaCount paragraphs: a record that starts beyond the text or ends before it
// starts is dropped, one that ends beyond the text ends at its last paragraph.
void ClampFoldingParas(TTextFoldingParas& Paras, int64_t ParaCount);

// Converts the line breaks of Data to Style (1 CR LF, 2 LF, 3 CR; others leave it alone). A buffer in a format that
// cannot be written (the stateful formats without an encoding rule) is re-encoded in UTF-16 LE first.
void ConvertClipboardLineBreaks(TVQEditorDataPtr& Data, uint8_t Style);
// Data in a format that can take insertions: a buffer whose format cannot be written becomes UTF-16 LE.
void MakeWritable(TVQEditorDataPtr& Data);

// The paragraph count of a text buffer: its line breaks plus one.
int64_t ParagraphCountOf(const TVQEditorData& Data);

// Holds the content of the last copy and answers for it while it is still the system clipboard's content; the
// subclass publishes it and reads what other programs put on the clipboard.
class THeldClipboard : public TEditorClipboard {
 public:
  // The content of one copy. Text is filled from Data when it is first asked for (hexadecimal digits for bytes of
  // kind skHexBytes), and may be converted in place to a style asked for when LineBreaks is 0.
  struct THeld {
    TClipboardSelKind Kind = skText;
    uint8_t LineBreaks = 0;
    int32_t ColumnWidth = 0;
    std::u16string Text;
    TVQEditorDataPtr Data;
    TTextFoldingParas Folding;
    // Text, derived from Data first when it is empty.
    const std::u16string& DerivedText();
  };
  using THeldPtr = std::shared_ptr<THeld>;

  void SetEditorData(TVQEditorDataPtr Data, bool Append, TTextFoldingParas Folding, int32_t ColumnWidth,
                     uint8_t LineBreaks, TClipboardSelKind Kind) override;
  // Puts plain text on the clipboard; an empty Text only empties the clipboard.
  void SetText(std::u16string_view Text, uint8_t LineBreaks);
  // Empties the system clipboard and lets go of the held content.
  void Clear();
  // True while content is held and the system clipboard still shows it; when another program took the clipboard,
  // the held content is let go.
  bool IsOwner();

  bool HasText() override;
  std::u16string GetText(uint8_t LineBreaks) override;
  bool HasEditorData() override;
  TVQEditorDataPtr GetAsEditorData(bool AsText, uint8_t LineBreaks) override;
  bool HasColumnSelection() override;
  int32_t ColumnSelectionWidth() override;
  bool HasWholeLines() override;
  bool HasFolding() override;
  TTextFoldingParas GetFolding() override;
  bool HasClip() override;
  std::optional<TEditorClip> GetClip(int32_t MaxLength) override;

 protected:
  // The held content; null when nothing is held.
  const THeldPtr& Held() const { return held_; }

  // ---- What the subclass does for the system clipboard.
  // Announces the held content (called after every put that holds something).
  virtual void Publish(const THeldPtr& Held) = 0;
  // Empties the system clipboard.
  virtual void ClearSystem() = 0;
  // Whether the content announced last is still the system clipboard's content.
  virtual bool StillPublished() = 0;

  // ---- What other programs put on the clipboard (asked only while nothing of ours is on it).
  virtual bool ForeignHasText() = 0;
  // The text as the system gives it.
  virtual std::u16string ForeignText() = 0;
  virtual bool ForeignHasEditorData() { return false; }
  // The decoded editor data with its line-break style and selection kind; null when it is absent or unusable.
  virtual TVQEditorDataPtr ForeignEditorData(uint8_t& /*LineBreaks*/, uint8_t& /*Kind*/) { return nullptr; }
  virtual bool ForeignHasColumnSelection() { return false; }
  virtual int32_t ForeignColumnWidth() { return 0; }
  virtual bool ForeignHasWholeLines() { return false; }
  virtual bool ForeignHasFolding() { return false; }
  // The decoded folding records, not yet limited to the text.
  virtual TTextFoldingParas ForeignFolding() { return {}; }
  virtual bool ForeignHasClip() { return false; }
  virtual std::optional<TEditorClip> ForeignClip() { return std::nullopt; }
  // The source address of another program's HTML copy; empty when there is none.
  virtual std::u16string ForeignSourceURL() { return {}; }

 private:
  // The paragraph count of the foreign content (its editor data, else its text).
  int64_t ForeignParagraphCount();
  // GetAsEditorData; ForeignKind, when given, receives the selection kind of another program's block.
  TVQEditorDataPtr EditorDataOf(bool AsText, uint8_t LineBreaks, uint8_t* ForeignKind);

  THeldPtr held_;
};

// Clipboard content rendered when a reader asks for it. Each announced MIME type has either its bytes or a renderer;
// a renderer runs at most once per object (its bytes are kept), and RenderCount tells how often renderers ran.
class TDelayedMimeData : public QMimeData {
 public:
  using TRenderer = std::function<QByteArray()>;

  // Announces Mime with a renderer, or with bytes known now. Announcing a type again replaces it.
  void Announce(const QString& Mime, TRenderer Renderer);
  void AnnounceBytes(const QString& Mime, QByteArray Bytes);
  int RenderCount() const { return renderCount_; }

  QStringList formats() const override;
  bool hasFormat(const QString& Mime) const override;

 protected:
  // A request for "text/plain;charset=utf-8" (or another parameter) is answered from "text/plain".
  QVariant retrieveData(const QString& Mime, QMetaType Type) const override;

 private:
  struct TEntry {
    QString Mime;
    TRenderer Renderer;
    mutable std::optional<QByteArray> Bytes;
  };
  const TEntry* Find(const QString& Mime) const;

  std::vector<TEntry> entries_;
  mutable int renderCount_ = 0;
};

// The default clipboard over QClipboard: Unicode text for other programs as "text/plain", everything else of its own
// last copy in the process. Subclasses announce more formats (Announce) and read more of other programs' content.
class TQtEditorClipboard : public THeldClipboard {
 public:
  // The mime data of the last copy while the system clipboard still has it; null otherwise.
  TDelayedMimeData* PublishedMimeData() const { return mime_.data(); }

 protected:
  // Adds the formats of Held to Mime. This class: "text/plain" (UTF-8, LF line breaks).
  virtual void Announce(TDelayedMimeData& Mime, const THeldPtr& Held);
  // The system clipboard's current mime data (null when empty).
  static const QMimeData* SystemMimeData();

  void Publish(const THeldPtr& Held) override;
  void ClearSystem() override;
  bool StillPublished() override;
  bool ForeignHasText() override;
  std::u16string ForeignText() override;

 private:
  QPointer<TDelayedMimeData> mime_;
};
