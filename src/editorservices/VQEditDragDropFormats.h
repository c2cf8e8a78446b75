// The data that drag and drop carries between editors and other programs, and how it maps onto MIME types.
//
// A drag of editor text travels in the program's clipboard formats (ClipboardFormats.h): a clip collection, one
// clip, the editor data block (the exact bytes with their data format), the column block (a column selection's
// editor data block; unlike the clipboard, where this type carries the 8-byte width, a drag puts the bytes
// there) and Unicode text. TVQEditorDataDataFormat holds a text buffer and whether it is a column block;
// TClipFileDataFormat adds a collection, so that clips and collections of other programs arrive as they are.
//
// Reading takes the first type of the format's preference order that yields something: a block that does not
// decode, a clip that does not parse or a collection that yields no clip makes the next type count. Collections
// are read under the collection's depth limit with every count checked (Clip.h). Writing announces the types on a
// TDelayedMimeData and renders each only when a reader asks for it; a type whose rendering fails is left out and
// the others still travel.
//
// Threads: the main thread only.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <memory>
#include <string>

#include "editor/EditorClipboard.h"
#include "editorservices/Clip.h"
#include "textbuffer/VQEditData.h"

namespace edsvc {

// The editor data block of Data as a drag carries it: the header {3, format, 0, 0}, then the bytes.
QByteArray DragEditorDataBlock(const TVQEditorData& Data);
// A buffer of a dropped editor data block; null when the block cannot be decoded.
TVQEditorDataPtr DroppedEditorData(const QByteArray& Block);

class TVQEditorDataDataFormat {
 public:
  TVQEditorDataDataFormat() = default;
  virtual ~TVQEditorDataDataFormat() = default;
  TVQEditorDataDataFormat(const TVQEditorDataDataFormat&) = delete;
  TVQEditorDataDataFormat& operator=(const TVQEditorDataDataFormat&) = delete;

  TVQEditorDataPtr Data;
  bool Rectangular = false;

  virtual void Clear();
  virtual bool HasData() const { return Data && Data->Size > 0; }
  bool NeedsData() const { return !HasData(); }
  virtual TVQEditorData* GetData() { return Data.get(); }
  virtual bool IsRectangular() const { return Rectangular; }
  // Clears, then takes Buffer.
  void SetData(TVQEditorDataPtr Buffer);
  TVQEditorDataDataFormat& SetRectangular(bool Value) {
    Rectangular = Value;
    return *this;
  }

  // Clears, then fills from the first type of Mime that yields data: the column block, the editor data block,
  // Unicode text (a read-only UTF-16 buffer). True when one did.
  virtual bool ReadFrom(const QMimeData& Mime);
  // Announces the types on Mime, rendered from Self when asked: the column block (only when rectangular), the
  // editor data block and Unicode text (UTF-8, LF line breaks).
  static void AnnounceEditorData(TDelayedMimeData& Mime, const std::shared_ptr<TVQEditorDataDataFormat>& Self);

 protected:
  bool ReadEditorData(const QMimeData& Mime);
  // The Unicode text of the data; empty without data.
  virtual std::u16string Text();
};

// The text of a clip file's clips: depth-first in item order, "beforeafter" clips give their before text to
// Before and put their after text in front of After, every other clip adds its text to Before; the parts are joined
// with CR LF.
void ClipTexts(const TClipFolder& Folder, std::u16string& Before, std::u16string& After);

class TClipFileDataFormat : public TVQEditorDataDataFormat {
 public:
  TClipFile ClipFile;
  bool Indent = false;

  void Clear() override;
  bool HasData() const override { return ClipFile.First() != nullptr || TVQEditorDataDataFormat::HasData(); }
  // Without data, a UTF-16 buffer of the clip texts (Before, then After) is made first.
  TVQEditorData* GetData() override;
  // The first item's kind when it is a clip, else the flag.
  bool IsRectangular() const override;
  bool GetIndent() const;
  // An empty clip file gets a clip of the data first (kind "rectangular" or "text").
  TClipFile& GetClipFile();
  void GetClipTexts(std::u16string& Before, std::u16string& After) const { ClipTexts(ClipFile, Before, After); }

  // Clears, then fills from the first type that yields something: the collection, the clip, then the types of the
  // editor data. A collection that cannot be read whole keeps what was read; a clip that does not parse counts as
  // absent.
  bool ReadFrom(const QMimeData& Mime) override;
  // Announces the collection and the clip, then the editor data's types.
  static void Announce(TDelayedMimeData& Mime, const std::shared_ptr<TClipFileDataFormat>& Self);

  // The stored forms, as they are rendered.
  QByteArray CollectionDocument();
  QByteArray ClipDocument();

 protected:
  std::u16string Text() override;
};

}  // namespace edsvc
