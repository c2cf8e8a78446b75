// The editors' clipboard: the held content of the last copy, the delayed mime data and the default over QClipboard
// (see EditorClipboard.h).
#include "editor/EditorClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <limits>

#include "text/VQStringTools.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Null means that no clipboard is installed and EditorClipboard() answers with its fallback. The
// acquire load there pairs with the acq_rel exchange in SetEditorClipboard, so a reader that sees
// the pointer also sees the object built behind it.
std::atomic<TEditorClipboard*> gClipboard{nullptr};

bool IsStyle(uint8_t LineBreaks) { return LineBreaks >= 1 && LineBreaks <= 3; }

std::u16string ConvertedTo(std::u16string_view S, uint8_t LineBreaks) {
  switch (LineBreaks) {
    case 1: return LineBreaksToCRLF(S);
    case 2: return LineBreaksToLF(S);
    case 3: return LineBreaksToCR(S);
    default: return std::u16string(S);
  }
}

// Paragraph numbers move by the line breaks of text put in front; they stay within the record's 32 bits.
int32_t Shifted(int32_t Para, int64_t By) {
  // The sum is formed in 64 bits so that it can't overflow before the cap: 2147483640 moved by 100
  // gives 2147483647.
  const int64_t r = static_cast<int64_t>(Para) + By;
  return static_cast<int32_t>(std::min<int64_t>(r, std::numeric_limits<int32_t>::max()));
}

// The bytes of a buffer read as characters of the single-byte format (the bytes themselves do not change).
void RelabelBytesAsText(TVQEditorData& Data) {
  if (Data.DataFormat != dfBytes) return;
  // A dfBytes buffer of another class than TVQEditorDataBinary keeps its format.
  if (auto* binary = dynamic_cast<TVQEditorDataBinary*>(&Data)) binary->SetFormat(SingleByteDataFormat);
}

TVQEditorDataPtr HexTextBufferOf(const TVQEditorData& Data) {
  ByteString bytes;
  Data.GetBytesBetween(bytes, 0, Data.Size);
  return TVQEditorDataBuffered::CreateFromText(HexTextOfBytes(bytes), SingleByteDataFormat);
}

}  // namespace

TEditorClipboard& EditorClipboard() {
  if (TEditorClipboard* c = gClipboard.load(std::memory_order_acquire)) return *c;
  // Never destroyed: the system clipboard may still render its content while the program ends.
  static TQtEditorClipboard* fallback = new TQtEditorClipboard;
  return *fallback;
}

TEditorClipboard* SetEditorClipboard(TEditorClipboard* Clipboard) {
  // Handing back the old pointer lets TEditorClipboardScope objects nest: each restores what it
  // replaced.
  return gClipboard.exchange(Clipboard, std::memory_order_acq_rel);
}

std::u16string HexTextOfBytes(std::string_view Bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  if (Bytes.empty()) return s;
  // The exact length: two digits per byte and two characters per CR LF. 16 bytes need 32
  // characters, 17 need 36. The return for empty input above keeps size() - 1 from wrapping.
  s.reserve(Bytes.size() * 2 + (Bytes.size() - 1) / 16 * 2);
  for (size_t i = 0; i < Bytes.size(); ++i) {
    if (i > 0 && i % 16 == 0) s += u"\r\n";
    // char may be signed; without the cast a byte from 0x80 up would give a negative index into
    // kDigits. 0xC5 gives "C5".
    const auto b = static_cast<uint8_t>(Bytes[i]);
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

void ClampFoldingParas(TTextFoldingParas& Paras, int64_t ParaCount) {
  // The index of the last paragraph, capped to fit the 32-bit records. A ParaCount of 0 gives -1,
  // which drops every record.
  const int64_t last = std::min<int64_t>(ParaCount, std::numeric_limits<int32_t>::max()) - 1;
  std::erase_if(Paras, [last](const TTextFoldingPara& p) { return p.FirstPara < 0 || p.FirstPara > last; });
  for (TTextFoldingPara& p : Paras) {
    // A negative LastPara is taken as open-ended. With 10 paragraphs {3, -1} becomes {3, 9}, and
    // {5, 2} is left for the erase below, which must come second or it would drop {3, -1} too.
    if (p.LastPara < 0 || p.LastPara > last) p.LastPara = static_cast<int32_t>(last);
  }
  std::erase_if(Paras, [](const TTextFoldingPara& p) { return p.LastPara < p.FirstPara; });
}

void MakeWritable(TVQEditorDataPtr& Data) {
  // The converted buffer replaces the old one, so references into the former *Data end here. Data
  // must not be null.
  if (!HasEncodingRule(Data->DataFormat)) Data = TVQEditorDataBuffered::CreateConverted(*Data, dfUtf16LE);
}

void ConvertClipboardLineBreaks(TVQEditorDataPtr& Data, uint8_t Style) {
  // Leaving before MakeWritable keeps the buffer's format unchanged when no conversion is wanted.
  if (!IsStyle(Style)) return;
  MakeWritable(Data);
  Data->ConvertLineBreaks(Style);
}

int64_t ParagraphCountOf(const TVQEditorData& Data) { return Data.CountLineBreaks(0, Data.Size) + 1; }

// ---- THeldClipboard::THeld

const std::u16string& THeldClipboard::THeld::DerivedText() {
  // An empty Text stands for "not derived yet". Data stays in place, so a later paste can still
  // get the buffer itself.
  if (Text.empty() && Data && Data->Size > 0) {
    if (Kind == skHexBytes) {
      ByteString bytes;
      Data->GetBytesBetween(bytes, 0, Data->Size);
      Text = HexTextOfBytes(bytes);
      // HexTextOfBytes separates its lines with CR LF, so the style is now known. Callers must
      // therefore read LineBreaks after calling DerivedText, not before.
      LineBreaks = 1;
    } else {
      Data->GetText(Text);
    }
  }
  return Text;
}

// ---- THeldClipboard

bool THeldClipboard::IsOwner() {
  // After a true answer held_ is not null, which is why callers dereference it at once. Asking can
  // also release the held content, so a THeld reference should not be kept across calls.
  if (!held_) return false;
  if (StillPublished()) return true;
  held_.reset();  // another program took the clipboard
  return false;
}

void THeldClipboard::Clear() {
  held_.reset();
  ClearSystem();
}

void THeldClipboard::SetEditorData(TVQEditorDataPtr Data, bool Append, TTextFoldingParas Folding, int32_t ColumnWidth,
                                   uint8_t LineBreaks, TClipboardSelKind Kind) {
  if (!Data) Data = std::make_unique<TVQEditorDataUnicodeString>();
  // From here on Kind, not the buffer's format, tells that the text came from the hex editor.
  if (Kind == skHexBytes || Kind == skCharBytes) RelabelBytesAsText(*Data);
  if (Append) {
    MakeWritable(Data);
    // Measured after MakeWritable, since re-encoding can change the size; the growth from here on
    // is exactly the old content put in front.
    const int64_t oldSize = Data->Size;
    TTextFoldingParas oldFolding;
    if (IsOwner()) {
      THeld& h = *held_;
      if (h.Data) {
        Data->InsertDataCopyAt(*h.Data, 0);
      } else {
        Data->InsertTextAt(h.Text, 0);
      }
      // The joined content keeps a special kind only when both parts share it: column after column
      // stays a column, whole lines after a column become text.
      if (Kind != (h.Data ? h.Kind : skText)) Kind = skText;  // plain text counts as text
      // Parts with different styles leave a mixture, recorded as 0 (not specified).
      if (LineBreaks != h.LineBreaks) LineBreaks = 0;
      oldFolding = h.Folding;
    } else {
      if (ForeignHasEditorData()) {
        uint8_t foreignKind = skText;
        // The old block is fetched with CR LF breaks, as is the plain text below; so the joined
        // content can count as style 1 only if the new part is CR LF too.
        if (TVQEditorDataPtr old = EditorDataOf(false, 1, &foreignKind)) Data->InsertDataCopyAt(*old, 0);
        if (Kind != foreignKind) Kind = skText;
      } else if (ForeignHasText()) {
        Data->InsertTextAt(GetText(1), 0);
        Kind = skText;
      }
      if (LineBreaks != 1) LineBreaks = 0;
      if (ForeignHasFolding()) oldFolding = GetFolding();
    }
    const int64_t delta = Data->Size - oldSize;
    if (!Folding.empty() && delta > 0) {
      // Only breaks within the inserted front part count. Old content "a CR LF b CR LF" has two,
      // so a new record {0, 3} becomes {2, 5}.
      const int64_t breaks = Data->CountLineBreaks(0, delta);
      for (TTextFoldingPara& p : Folding) {
        p.FirstPara = Shifted(p.FirstPara, breaks);
        p.LastPara = Shifted(p.LastPara, breaks);
      }
    }
    // Old records go first, matching the order of the text they belong to.
    oldFolding.insert(oldFolding.end(), Folding.begin(), Folding.end());
    Folding = std::move(oldFolding);
  }

  // A new object for each copy: the renderers of an earlier copy may still share the previous
  // THeld, which must not change under them.
  auto held = std::make_shared<THeld>();
  held->Kind = Kind;
  held->LineBreaks = LineBreaks;
  held->ColumnWidth = ColumnWidth;
  // A plain Unicode string is held as Text with no Data, so HasEditorData answers false for it and
  // pastes go through GetText.
  if (auto* s = dynamic_cast<TVQEditorDataUnicodeString*>(Data.get())) {
    held->Text = s->Text();
  } else {
    held->Data = std::move(Data);
  }
  held->Folding = std::move(Folding);
  held_ = std::move(held);
  Publish(held_);
}

void THeldClipboard::SetText(std::u16string_view Text, uint8_t LineBreaks) {
  if (Text.empty()) {
    Clear();
    return;
  }
  auto held = std::make_shared<THeld>();
  held->LineBreaks = LineBreaks;
  held->Text = Text;
  held_ = std::move(held);
  Publish(held_);
}

bool THeldClipboard::HasText() { return IsOwner() || ForeignHasText(); }

std::u16string THeldClipboard::GetText(uint8_t LineBreaks) {
  if (!IsOwner()) {
    if (!ForeignHasText()) return {};
    return ConvertedTo(ForeignText(), IsStyle(LineBreaks) ? LineBreaks : 0);
  }
  THeld& h = *held_;
  const std::u16string& text = h.DerivedText();
  if (!IsStyle(LineBreaks) || LineBreaks == h.LineBreaks) return text;
  std::u16string converted = ConvertedTo(text, LineBreaks);
  // Text of a known style stays as it is held, and other styles are converted anew at each call.
  if (h.LineBreaks != 0) return converted;
  // Text of no known style takes the first style asked for, so that it is converted once.
  h.Text = std::move(converted);
  h.LineBreaks = LineBreaks;
  return h.Text;
}

bool THeldClipboard::HasEditorData() { return IsOwner() ? held_->Data != nullptr : ForeignHasEditorData(); }

TVQEditorDataPtr THeldClipboard::GetAsEditorData(bool AsText, uint8_t LineBreaks) {
  return EditorDataOf(AsText, LineBreaks, nullptr);
}

TVQEditorDataPtr THeldClipboard::EditorDataOf(bool AsText, uint8_t LineBreaks, uint8_t* ForeignKind) {
  TVQEditorDataPtr result;
  // Tracks the line-break style the result already has, so that the conversion at the end runs
  // only when another is asked for.
  uint8_t style = 0;
  if (IsOwner()) {
    const THeld& h = *held_;
    if (!h.Data) return nullptr;
    if (AsText && h.Kind == skHexBytes) {
      result = HexTextBufferOf(*h.Data);
      style = 1;
    } else {
      // The caller gets its own copy and may change it without touching the held content.
      result = h.Data->CopyBetween(0, h.Data->Size);
      if (AsText) RelabelBytesAsText(*result);
      style = h.LineBreaks;
    }
  } else {
    if (!ForeignHasEditorData()) return nullptr;
    uint8_t kind = skText;
    result = ForeignEditorData(style, kind);
    // Written for foreign blocks only; for own content the caller's value stays untouched.
    if (ForeignKind) *ForeignKind = kind;
    if (!result) {  // an unusable block: the Unicode text instead
      result = TVQEditorDataBuffered::CreateFromText(GetText(LineBreaks), dfUtf16LE);
      // GetText has already applied LineBreaks, so the final conversion is skipped.
      style = LineBreaks;
    } else if (AsText && result->DataFormat == dfBytes) {
      // Foreign bytes of every kind but skCharBytes are shown as hexadecimal digits.
      if (kind == skCharBytes) {
        RelabelBytesAsText(*result);
      } else {
        result = HexTextBufferOf(*result);
        style = 1;
      }
    }
  }
  if (LineBreaks != style) ConvertClipboardLineBreaks(result, LineBreaks);
  return result;
}

bool THeldClipboard::HasColumnSelection() { return IsOwner() ? held_->Kind == skColumn : ForeignHasColumnSelection(); }

int32_t THeldClipboard::ColumnSelectionWidth() {
  // Kind decides, since an append can turn a column into text while ColumnWidth keeps its number.
  if (IsOwner()) return held_->Kind == skColumn ? held_->ColumnWidth : 0;
  return ForeignHasColumnSelection() ? ForeignColumnWidth() : 0;
}

bool THeldClipboard::HasWholeLines() { return IsOwner() ? held_->Kind == skWholeLines : ForeignHasWholeLines(); }

bool THeldClipboard::HasFolding() { return IsOwner() ? !held_->Folding.empty() : ForeignHasFolding(); }

TTextFoldingParas THeldClipboard::GetFolding() {
  if (IsOwner()) return held_->Folding;
  if (!ForeignHasFolding()) return {};
  TTextFoldingParas paras = ForeignFolding();
  // Counting paragraphs may decode the whole foreign block, so it is done only when there are
  // records to limit.
  if (!paras.empty()) ClampFoldingParas(paras, ForeignParagraphCount());
  return paras;
}

int64_t THeldClipboard::ForeignParagraphCount() {
  if (ForeignHasEditorData()) {
    uint8_t style = 0, kind = 0;
    if (TVQEditorDataPtr data = ForeignEditorData(style, kind)) return ParagraphCountOf(*data);
  }
  // With neither block nor text the empty string still counts as one paragraph.
  return ParagraphCountOf(TVQEditorDataUnicodeString(ForeignHasText() ? ForeignText() : std::u16string()));
}

bool THeldClipboard::HasClip() { return !IsOwner() && ForeignHasClip(); }

std::optional<TEditorClip> THeldClipboard::GetClip(int32_t MaxLength) {
  const bool own = IsOwner();
  if (!own && ForeignHasClip()) {
    std::optional<TEditorClip> clip = ForeignClip();
    // The three texts count together: 60, 30 and 20 characters exceed a limit of 100. The answer
    // is then none, without falling back to the plain text.
    if (clip && static_cast<int64_t>(clip->Text.size() + clip->TextBefore.size() + clip->TextAfter.size()) > MaxLength)
      clip.reset();
    return clip;
  }
  if (HasEditorData()) {
    // Own data is read in place; decoded only keeps a foreign buffer alive while data points into
    // it.
    TVQEditorDataPtr decoded = own ? nullptr : GetAsEditorData(false, 1);
    const TVQEditorData* data = own ? held_->Data.get() : decoded.get();
    // Tested on the buffer's size before any text is built from it.
    if (!data || data->Size > MaxLength) return std::nullopt;
    TEditorClip clip;
    if (data->DataFormat == dfBytes) {
      // Bytes read as their hexadecimal text, as a binary clip shows them.
      clip.Kind = TEditorClip::kBinary;
      ByteString bytes;
      data->GetBytesBetween(bytes, 0, data->Size);
      clip.Text = HexTextOfBytes(bytes);
      return clip;
    }
    if (HasColumnSelection()) clip.Kind = TEditorClip::kRectangular;
    data->GetText(clip.Text);
    return clip;
  }
  TEditorClip clip;
  clip.Text = own ? held_->DerivedText() : GetText(0);
  if (clip.Text.empty() || static_cast<int64_t>(clip.Text.size()) > MaxLength) return std::nullopt;
  if (!own && !ForeignSourceURL().empty()) clip.Kind = TEditorClip::kWebText;
  return clip;
}

// ---- TDelayedMimeData

void TDelayedMimeData::Announce(const QString& Mime, TRenderer Renderer) {
  // Keeps one entry per type, which Find relies on; a replaced type moves to the end of formats().
  std::erase_if(entries_, [&](const TEntry& e) { return e.Mime == Mime; });
  entries_.push_back(TEntry{Mime, std::move(Renderer), std::nullopt});
}

void TDelayedMimeData::AnnounceBytes(const QString& Mime, QByteArray Bytes) {
  std::erase_if(entries_, [&](const TEntry& e) { return e.Mime == Mime; });
  entries_.push_back(TEntry{Mime, nullptr, std::move(Bytes)});
}

// An exact match wins over the type without its parameters. The pointer goes into entries_ and is
// valid only until the next announcement.
const TDelayedMimeData::TEntry* TDelayedMimeData::Find(const QString& Mime) const {
  for (const TEntry& e : entries_) {
    if (e.Mime == Mime) return &e;
  }
  const qsizetype semicolon = Mime.indexOf(u';');
  if (semicolon < 0) return nullptr;
  const QString base = Mime.left(semicolon).trimmed();
  for (const TEntry& e : entries_) {
    if (e.Mime == base) return &e;
  }
  return nullptr;
}

QStringList TDelayedMimeData::formats() const {
  QStringList list;
  for (const TEntry& e : entries_) list << e.Mime;
  return list;
}

bool TDelayedMimeData::hasFormat(const QString& Mime) const { return Find(Mime) != nullptr; }

QVariant TDelayedMimeData::retrieveData(const QString& Mime, QMetaType Type) const {
  const TEntry* e = Find(Mime);
  if (!e) return QMimeData::retrieveData(Mime, Type);
  if (!e->Bytes) {
    ++renderCount_;
    // The result is kept even when it is empty, so an empty rendering isn't repeated.
    e->Bytes = e->Renderer ? e->Renderer() : QByteArray();
  }
  return *e->Bytes;
}

// ---- TQtEditorClipboard

const QMimeData* TQtEditorClipboard::SystemMimeData() { return QGuiApplication::clipboard()->mimeData(); }

void TQtEditorClipboard::Announce(TDelayedMimeData& Mime, const THeldPtr& Held) {
  // The renderer holds a share of the content, so a late reader is still served after held_ has
  // moved on.
  Mime.Announce(QStringLiteral("text/plain"), [Held]() {
    const std::u16string& text = Held->DerivedText();
    const std::u16string lf = Held->LineBreaks == 2 ? text : LineBreaksToLF(text);
    return QString::fromStdU16String(lf).toUtf8();
  });
}

void TQtEditorClipboard::Publish(const THeldPtr& Held) {
  auto* mime = new TDelayedMimeData;
  Announce(*mime, Held);
  // Set before the hand-over, so that a listener called during setMimeData already finds the new
  // object. The QPointer turns null by itself once the clipboard deletes it.
  mime_ = mime;
  QGuiApplication::clipboard()->setMimeData(mime);  // the clipboard takes the object
}

void TQtEditorClipboard::ClearSystem() {
  // Forgotten first, so that StillPublished answers false even while the clipboard is being
  // emptied.
  mime_ = nullptr;
  QGuiApplication::clipboard()->clear();
}

bool TQtEditorClipboard::StillPublished() {
  const TDelayedMimeData* mime = mime_.data();
  if (!mime) return false;
  // Platforms without a notion of ownership (the offscreen one) still hand back the very object that was set.
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard->ownsClipboard() || clipboard->mimeData() == mime;
}

bool TQtEditorClipboard::ForeignHasText() {
  const QMimeData* mime = SystemMimeData();
  return mime && mime->hasText();
}

std::u16string TQtEditorClipboard::ForeignText() {
  const QMimeData* mime = SystemMimeData();
  return mime ? mime->text().toStdU16String() : std::u16string();
}
