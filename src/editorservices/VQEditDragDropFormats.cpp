// The data formats of drag and drop (see VQEditDragDropFormats.h).
#include "editorservices/VQEditDragDropFormats.h"

#include <exception>
#include <string_view>
#include <vector>

#include "editorservices/ClipboardFormats.h"
#include "platform/stream.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

// Carries editor text and clips between a drag's MIME types and the program's buffers. Reading
// tries the types in a fixed order and stops at the first that yields something; writing registers
// renderers that share ownership of the format object and build each block when it is asked for.
// TClipFileDataFormat holds its content as a buffer, as a clip file or as both, and GetData and
// GetClipFile make the missing form from the other, so rendering can change the object.
QString MimeName(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

// The view points into Bytes, which must outlive it. The length is passed along, so zero bytes
// inside a block do not end it.
std::string_view ViewOf(const QByteArray& Bytes) {
  return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

QByteArray ToBytes(const std::string& S) { return QByteArray(S.data(), static_cast<qsizetype>(S.size())); }

// A renderer whose failure leaves its type empty instead of ending the drag.
TDelayedMimeData::TRenderer Guarded(std::function<QByteArray()> Render) {
  // Only exceptions derived from std::exception are turned into an empty result; others pass
  // through.
  return [Render = std::move(Render)]() -> QByteArray {
    try {
      return Render();
    } catch (const std::exception&) {
      return {};
    }
  };
}

// The break depends on To alone: adding "a" to an empty To gives "a", while adding an empty Text
// to "a" still appends CR LF.
void JoinLine(std::u16string& To, std::u16string_view Text) {
  if (!To.empty()) To += u"\r\n";
  To += Text;
}

// Lets ReadFrom pass over a clip that parses but carries nothing, so that the editor data types
// still get their turn.
bool HasContent(const TClip& Clip) {
  return !Clip.Text.empty() || !Clip.Before.empty() || !Clip.After.empty() || !Clip.Bytes.empty();
}

// Null for an empty file and also when the first item is a folder, even if that folder holds
// clips.
const TClip* FirstClip(const TClipFile& File) { return dynamic_cast<const TClip*>(File.First()); }

}  // namespace

QByteArray DragEditorDataBlock(const TVQEditorData& Data) { return ToBytes(Data.GetClipboardHandle(true, 0, 0)); }

// x and y only satisfy the decoder's signature; whether the block is a column block is told by its
// MIME type, not by these values.
TVQEditorDataPtr DroppedEditorData(const QByteArray& Block) {
  uint8_t x = 0, y = 0;
  return TVQEditorDataBuffered::DataFromClipboardHandle(ViewOf(Block), x, y);
}

// ---- Editor data

void TVQEditorDataDataFormat::Clear() {
  Data.reset();
  Rectangular = false;
}

// Clear is virtual, so on a TClipFileDataFormat this empties the clip file too. It also resets
// Rectangular, so SetRectangular has to come after SetData.
void TVQEditorDataDataFormat::SetData(TVQEditorDataPtr Buffer) {
  Clear();
  Data = std::move(Buffer);
}

bool TVQEditorDataDataFormat::ReadFrom(const QMimeData& Mime) {
  Clear();
  return ReadEditorData(Mime);
}

// Does not clear, so callers must. The column block is tried first because a rectangular drag
// announces the plain block as well, and taking that one would lose the column shape.
bool TVQEditorDataDataFormat::ReadEditorData(const QMimeData& Mime) {
  const QString column = MimeName(TClipFormat::ColumnSelection);
  if (Mime.hasFormat(column)) {
    if (TVQEditorDataPtr d = DroppedEditorData(Mime.data(column))) {
      Data = std::move(d);
      Rectangular = true;
      return true;
    }
  }
  const QString editorData = MimeName(TClipFormat::EditorData);
  if (Mime.hasFormat(editorData)) {
    if (TVQEditorDataPtr d = DroppedEditorData(Mime.data(editorData))) {
      Data = std::move(d);
      return true;
    }
  }
  if (Mime.hasText()) {
    std::u16string text = Mime.text().toStdU16String();
    // One closing NUL is dropped, so "ab\0" becomes "ab" and a text of a single NUL counts as no
    // text.
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    if (!text.empty()) {
      Data = TVQEditorDataBigBuffer::CreateFromText(text);
      return true;
    }
  }
  return false;
}

std::u16string TVQEditorDataDataFormat::Text() {
  std::u16string text;
  if (Data) Data->GetText(text);
  return text;
}

// Whether the column type is offered is settled here, at the time of the call; the bytes are taken
// from Self later. Each renderer keeps its own shared pointer, so the object lives as long as the
// renderers do.
void TVQEditorDataDataFormat::AnnounceEditorData(TDelayedMimeData& Mime,
                                                 const std::shared_ptr<TVQEditorDataDataFormat>& Self) {
  if (Self->IsRectangular()) {
    Mime.Announce(MimeName(TClipFormat::ColumnSelection), Guarded([Self]() {
                    const TVQEditorData* d = Self->GetData();
                    return d ? DragEditorDataBlock(*d) : QByteArray();
                  }));
  }
  Mime.Announce(MimeName(TClipFormat::EditorData), Guarded([Self]() {
                  const TVQEditorData* d = Self->GetData();
                  return d ? DragEditorDataBlock(*d) : QByteArray();
                }));
  Mime.Announce(QString::fromLatin1(kUnicodeTextMime),
                Guarded([Self]() { return QString::fromStdU16String(LineBreaksToLF(Self->Text())).toUtf8(); }));
}

// ---- Clips and collections

void ClipTexts(const TClipFolder& Folder, std::u16string& Before, std::u16string& After) {
  // Depth-first without recursion: the stack holds the folders entered.
  std::vector<const TClipItem*> entered;
  const TClipItem* item = Folder.First();
  for (;;) {
    if (item == nullptr) {
      if (entered.empty()) return;
      // A level has ended: go on with the item after the folder just left. An empty folder comes
      // here at once, because its First() is null.
      item = entered.back()->Next();
      entered.pop_back();
      continue;
    }
    if (item->IsFolder()) {
      entered.push_back(item);
      item = static_cast<const TClipFolder*>(item)->First();
      continue;
    }
    if (const auto* clip = dynamic_cast<const TClip*>(item)) {
      if (clip->Kind == TClipKind::BeforeAfter) {
        JoinLine(Before, clip->Before);
        // After texts are put in front so that pairs close in reverse order: clips (A, B) and (C,
        // D) give Before "A, C" and After "D, B", with CR LF in place of the commas.
        After = After.empty() ? clip->After : clip->After + u"\r\n" + After;
      } else {
        JoinLine(Before, clip->Text);
      }
    }
    item = item->Next();
  }
}

void TClipFileDataFormat::Clear() {
  TVQEditorDataDataFormat::Clear();
  ClipFile.Clear();
  Indent = false;
}

// The buffer made here is kept in Data, so later changes to ClipFile do not show in it until
// Clear. From then on Text reads the buffer as well.
TVQEditorData* TClipFileDataFormat::GetData() {
  if (!Data) {
    std::u16string before, after;
    GetClipTexts(before, after);
    Data = TVQEditorDataBuffered::CreateFromText(before + after, dfUtf16LE);
  }
  return Data.get();
}

// A clip in first place decides even when it says no; the flag counts only without one.
bool TClipFileDataFormat::IsRectangular() const {
  if (const TClip* c = FirstClip(ClipFile)) return c->Kind == TClipKind::Rectangular;
  return Rectangular;
}

bool TClipFileDataFormat::GetIndent() const {
  if (const TClip* c = FirstClip(ClipFile)) return c->Indent;
  return Indent;
}

TClipFile& TClipFileDataFormat::GetClipFile() {
  if (ClipFile.First() == nullptr && Data)
    ClipFile.Append(TClip::CreateFromData(*Data, Rectangular ? TClipKind::Rectangular : TClipKind::Text));
  return ClipFile;
}

bool TClipFileDataFormat::ReadFrom(const QMimeData& Mime) {
  Clear();
  const QString collection = MimeName(TClipFormat::Collection);
  if (Mime.hasFormat(collection)) {
    const QByteArray bytes = Mime.data(collection);
    if (!bytes.isEmpty()) {
      TMemoryStream stream{std::string(ViewOf(bytes))};
      try {
        ClipFile.LoadFromStream(stream, false, true);
      } catch (const std::exception&) {
        // What was read before the damage stays.
      }
      if (ClipFile.ClipCount() > 0) return true;
      // Folders without clips must go, since HasData looks only for a first item.
      ClipFile.Clear();
    }
  }
  const QString clipType = MimeName(TClipFormat::Clip);
  if (Mime.hasFormat(clipType)) {
    const QByteArray bytes = Mime.data(clipType);
    if (!bytes.isEmpty()) {
      auto clip = std::make_unique<TClip>();
      TMemoryStream stream{std::string(ViewOf(bytes))};
      try {
        clip->LoadFromStream(stream, false, false);
      } catch (const std::exception&) {
        clip.reset();  // a clip that does not parse is no clip
      }
      if (clip && HasContent(*clip)) {
        ClipFile.Append(std::move(clip));
        return true;
      }
    }
  }
  return ReadEditorData(Mime);
}

// Joins the clip texts anew on each call and, unlike GetData, stores no buffer.
std::u16string TClipFileDataFormat::Text() {
  if (Data) return TVQEditorDataDataFormat::Text();
  std::u16string before, after;
  GetClipTexts(before, after);
  return before + after;
}

// Going through GetClipFile leaves a clip made from Data in ClipFile, where a later ClipDocument
// finds it as the single item.
QByteArray TClipFileDataFormat::CollectionDocument() {
  TMemoryStream stream;
  GetClipFile().SaveToStream(stream, false, true);
  return ToBytes(stream.Bytes());
}

// One clip has to stand for the whole content: an empty file gives a clip of the data, a single
// clip is saved as it is, and anything else is merged from the clip texts.
QByteArray TClipFileDataFormat::ClipDocument() {
  std::unique_ptr<TClip> temporary;
  const TClip* clip = nullptr;
  if (ClipFile.First() == nullptr) {
    const TClipKind kind = Rectangular ? TClipKind::Rectangular : TClipKind::Text;
    temporary = Data ? TClip::CreateFromData(*Data, kind) : TClip::CreateFromText(u"", kind);
    temporary->Indent = Indent;
  } else if (ClipFile.First() == ClipFile.Last() && !ClipFile.First()->IsFolder()) {
    clip = dynamic_cast<const TClip*>(ClipFile.First());
  }
  if (clip == nullptr && !temporary) {
    std::u16string before, after;
    GetClipTexts(before, after);
    // Any after text makes the merged clip a BeforeAfter one, so both halves stay apart; otherwise
    // a plain text clip is enough.
    if (!after.empty()) {
      temporary = TClip::CreateFromText(u"", TClipKind::BeforeAfter);
      temporary->Before = std::move(before);
      temporary->After = std::move(after);
    } else {
      temporary = TClip::CreateFromText(before, TClipKind::Text);
    }
  }
  TMemoryStream stream;
  (clip ? *clip : *temporary).SaveToStream(stream, false);
  return ToBytes(stream.Bytes());
}

// The types are announced in the order in which ReadFrom prefers them.
void TClipFileDataFormat::Announce(TDelayedMimeData& Mime, const std::shared_ptr<TClipFileDataFormat>& Self) {
  Mime.Announce(MimeName(TClipFormat::Collection), Guarded([Self]() { return Self->CollectionDocument(); }));
  Mime.Announce(MimeName(TClipFormat::Clip), Guarded([Self]() { return Self->ClipDocument(); }));
  AnnounceEditorData(Mime, Self);
}

}  // namespace edsvc
