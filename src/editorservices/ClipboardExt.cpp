// The program's clipboard (see ClipboardExt.h).
#include "editorservices/ClipboardExt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

QString MimeName(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

QByteArray ToBytes(const std::string& S) { return QByteArray(S.data(), static_cast<qsizetype>(S.size())); }

std::string_view ViewOf(const QByteArray& Bytes) {
  return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

}  // namespace

TClipboardExt& ClipboardExt() {
  static TClipboardExt* clipboard = new TClipboardExt;
  return *clipboard;
}

void InstallClipboardExt() { SetEditorClipboard(&ClipboardExt()); }

void TClipboardExt::Announce(TDelayedMimeData& Mime, const THeldPtr& Held) {
  if (Held->Data) {
    Mime.Announce(MimeName(TClipFormat::EditorData),
                  [Held]() { return ToBytes(Held->Data->GetClipboardHandle(true, Held->LineBreaks, Held->Kind)); });
  }
  TQtEditorClipboard::Announce(Mime, Held);
  if (!Held->Folding.empty()) {
    Mime.Announce(MimeName(TClipFormat::TextFolding), [Held]() { return ToBytes(FoldingBlock(Held->Folding)); });
  }
  // The markers are small and go at once.
  if (Held->Kind == skColumn) {
    Mime.AnnounceBytes(MimeName(TClipFormat::ColumnSelection), ToBytes(ColumnWidthBlock(Held->ColumnWidth)));
  } else if (Held->Kind == skWholeLines) {
    Mime.AnnounceBytes(MimeName(TClipFormat::WholeLines), ToBytes(MarkerBlock()));
  }
}

bool TClipboardExt::Offers(TClipFormat Format) {
  const QMimeData* mime = SystemMimeData();
  return mime && mime->hasFormat(MimeName(Format));
}

QByteArray TClipboardExt::BytesOf(TClipFormat Format) {
  const QMimeData* mime = SystemMimeData();
  return mime ? mime->data(MimeName(Format)) : QByteArray();
}

bool TClipboardExt::ForeignHasEditorData() { return Offers(TClipFormat::EditorData); }

TVQEditorDataPtr TClipboardExt::ForeignEditorData(uint8_t& LineBreaks, uint8_t& Kind) {
  LineBreaks = Kind = 0;
  const QByteArray block = BytesOf(TClipFormat::EditorData);
  uint8_t style = 0, kind = 0;
  TVQEditorDataPtr data = TVQEditorDataBuffered::DataFromClipboardHandle(ViewOf(block), style, kind);
  if (!data) return nullptr;
  // Values this program does not know mean plain text of no particular style.
  LineBreaks = style <= 3 ? style : 0;
  Kind = kind <= skWholeLines ? kind : uint8_t{skText};
  return data;
}

bool TClipboardExt::ForeignHasColumnSelection() { return Offers(TClipFormat::ColumnSelection); }

int32_t TClipboardExt::ForeignColumnWidth() {
  return std::clamp(ColumnWidthOfBlock(ViewOf(BytesOf(TClipFormat::ColumnSelection))), 0, kMaxForeignColumnWidth);
}

bool TClipboardExt::ForeignHasWholeLines() { return Offers(TClipFormat::WholeLines); }

bool TClipboardExt::ForeignHasFolding() { return Offers(TClipFormat::TextFolding); }

TTextFoldingParas TClipboardExt::ForeignFolding() { return FoldingOfBlock(ViewOf(BytesOf(TClipFormat::TextFolding))); }

bool TClipboardExt::ForeignHasClip() { return Offers(TClipFormat::Clip); }

std::optional<TEditorClip> TClipboardExt::ForeignClip() {
  if (!clipReader_) return std::nullopt;
  try {
    return clipReader_(ViewOf(BytesOf(TClipFormat::Clip)));
  } catch (const std::exception&) {
    return std::nullopt;  // a clip that cannot be read is no clip
  }
}

std::u16string TClipboardExt::ForeignSourceURL() {
  if (!Offers(TClipFormat::HTML)) return {};
  return HtmlSourceURL(ViewOf(BytesOf(TClipFormat::HTML)));
}

std::u16string TClipboardExt::GetHTMLSourceURL() { return IsOwner() ? std::u16string() : ForeignSourceURL(); }

std::optional<std::string> TClipboardExt::GetAsStream(TClipFormat Format) {
  if (!Offers(Format)) return std::nullopt;
  const QByteArray bytes = BytesOf(Format);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TClipboardExt::SetAsStream(TClipFormat Format, std::string_view Bytes) {
  Clear();
  auto* mime = new QMimeData;
  mime->setData(MimeName(Format), QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace edsvc
