// The program's clipboard (see ClipboardExt.h).
#include "editorservices/ClipboardExt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <algorithm>

#include "editorservices/Clip.h"
#include "editorservices/RTFWriter.h"
#include "platform/stream.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace edsvc {

namespace {

QString MimeName(TClipFormat Format) { return QString::fromLatin1(MimeOf(Format)); }

QByteArray ToBytes(const std::string& S) { return QByteArray(S.data(), static_cast<qsizetype>(S.size())); }

// The view borrows the memory of Bytes, which must outlive it. A temporary passed in lasts to the
// end of the full expression, long enough for ViewOf(BytesOf(...)) as a call's argument.
std::string_view ViewOf(const QByteArray& Bytes) {
  return std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

// Palettes are the same when every style at the same index is.
bool SamePalette(const std::vector<TSyntaxColor>& A, const std::vector<TSyntaxColor>& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = A.size(); i-- > 0;) {
    if (!A[i].SameAs(B[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<TEditorClip> ReadClipDocument(std::string_view Bytes) {
  TMemoryStream stream{std::string(Bytes)};
  TClip clip;
  // Read loosely and without the binary format. Malformed XML throws from here, and ForeignClip
  // turns that into "no clip".
  clip.LoadFromStream(stream, false, false);
  // Bytes without an XML declaration leave the clip empty: no clip.
  if (clip.Text.empty() && clip.Before.empty() && clip.After.empty() && clip.Bytes.empty()) return std::nullopt;
  TEditorClip result;
  result.Kind = static_cast<int>(clip.Kind);
  result.Indent = clip.Indent;
  // Binary clips are handed on as hex text. A WebText clip falls under default and gives only its
  // text, not its URL.
  switch (clip.Kind) {
    case TClipKind::Binary: result.Text = HexTextOfBytes(clip.Bytes); break;
    case TClipKind::BeforeAfter:
      result.TextBefore = clip.Before;
      result.TextAfter = clip.After;
      break;
    default: result.Text = clip.Text; break;
  }
  return result;
}

TClipboardExt::TClipboardExt() : clipReader_(ReadClipDocument) {}

TClipboardExt& ClipboardExt() {
  // Created on first use and not deleted, so it stays valid while other static objects are being
  // destroyed at exit.
  static TClipboardExt* clipboard = new TClipboardExt;
  return *clipboard;
}

void InstallClipboardExt() { SetEditorClipboard(&ClipboardExt()); }

void TClipboardExt::SetSyntaxEditorData(TVQEditorDataPtr Data, TColouredCopy Coloured, bool Append,
                                        TTextFoldingParas Folding, int32_t ColumnWidth, uint8_t LineBreaks,
                                        TClipboardSelKind Kind) {
  std::shared_ptr<THeldColours> old;
  if (Append) {
    const TColouredCopy* held = HeldColouredCopy();
    // Colours can only be appended to a copy that has colours itself; otherwise the new text is
    // appended plain and its colouring is dropped.
    if (!held || held->Colors.empty() || held->Runs.empty()) {
      SetEditorData(std::move(Data), true, std::move(Folding), ColumnWidth, LineBreaks, Kind);
      return;
    }
    // Keeps the earlier colours alive, because colours_ is replaced before they are merged.
    old = colours_;
  }
  // The runs address the bytes of a buffer: a string is held as a UTF-16 buffer, not as plain text.
  if (const auto* s = dynamic_cast<const TVQEditorDataUnicodeString*>(Data.get()))
    Data = TVQEditorDataBuffered::CreateFromText(s->Text(), dfUtf16LE);
  // Data must not be null from here on, as its size is read next.
  if (!Data) Data = TVQEditorDataBuffered::CreateFromText(u"", dfUtf16LE);
  // The size of the new part alone, taken before Data is moved away; the shift of the runs is
  // worked out from it.
  const int64_t oldSize = Data->Size;
  auto colours = std::make_shared<THeldColours>();
  colours->Copy = std::move(Coloured);
  // Announce picks the colours up from nextColours_, so it is set only around this one call. Data
  // set by other routes is announced without RTF.
  nextColours_ = colours;
  SetEditorData(std::move(Data), Append, std::move(Folding), ColumnWidth, LineBreaks, Kind);
  nextColours_.reset();
  // Ties the colours to exactly this content; HeldColouredCopy refuses them once something else is
  // held.
  colours->Owner = Held();
  colours_ = colours;
  if (!old) return;
  // The renderer reads the colours only when asked, so they can be completed after the announcement.
  TColouredCopy& copy = colours->Copy;
  // What now stands in front of the new part. With 100 bytes held and 40 appended, the total of
  // 140 less 40 gives 100, and a run starting at 10 moves to 110.
  const int64_t delta = Held()->Data->Size - oldSize;
  for (TSyntax& run : copy.Runs) run.Start += delta;
  const TColouredCopy& before = old->Copy;
  // Equal palettes can be shared as they are. Otherwise the new one is put behind the old and its
  // indexes move up: after 5 old colours, index 2 becomes 7.
  if (!SamePalette(before.Colors, copy.Colors)) {
    const auto shift = static_cast<int32_t>(before.Colors.size());
    for (TSyntax& run : copy.Runs) run.Color += shift;
    std::vector<TSyntaxColor> colors = before.Colors;
    colors.insert(colors.end(), copy.Colors.begin(), copy.Colors.end());
    copy.Colors = std::move(colors);
  }
  // The old runs go first, as their text does, which keeps the starts in ascending order.
  TSyntaxArray runs = before.Runs;
  runs.insert(runs.end(), copy.Runs.begin(), copy.Runs.end());
  copy.Runs = std::move(runs);
}

void TClipboardExt::SetColouredEditorData(TVQEditorDataPtr Data, TEditorColouring Colouring, bool Append,
                                          TTextFoldingParas Folding, int32_t ColumnWidth, uint8_t LineBreaks,
                                          TClipboardSelKind Kind) {
  if (Colouring.Runs.empty()) {
    SetEditorData(std::move(Data), Append, std::move(Folding), ColumnWidth, LineBreaks, Kind);
    return;
  }
  TColouredCopy coloured;
  coloured.Colors.reserve(Colouring.Styles.size());
  for (const TEditorCopyStyle& s : Colouring.Styles)
    coloured.Colors.emplace_back(s.Foreground, s.Background, s.FontStyle);
  coloured.Runs.reserve(Colouring.Runs.size());
  for (const TEditorCopyRun& r : Colouring.Runs) coloured.Runs.push_back({r.Start, r.Style});
  // There may be no primary screen; the default resolution is used then.
  const QScreen* screen = QGuiApplication::primaryScreen();
  FontToFontData(Colouring.Font, coloured.FontData, screen ? screen->logicalDotsPerInchY() : kDefaultPixelsPerInch);
  SetSyntaxEditorData(std::move(Data), std::move(coloured), Append, std::move(Folding), ColumnWidth, LineBreaks, Kind);
}

const TClipboardExt::TColouredCopy* TClipboardExt::HeldColouredCopy() {
  if (!IsOwner() || !colours_) return nullptr;
  // Owner does not keep the content alive: the lock fails once it is gone, and the comparison
  // catches content that has been replaced.
  const std::shared_ptr<const THeld> owner = colours_->Owner.lock();
  if (!owner || owner != Held()) return nullptr;
  return &colours_->Copy;
}

void TClipboardExt::Announce(TDelayedMimeData& Mime, const THeldPtr& Held) {
  // The function shares ownership of the content and the colours, so both last until the RTF is
  // asked for. Sharing the colours instead of copying them also lets SetSyntaxEditorData complete
  // them after this call.
  if (nextColours_ && Held->Data) {
    Mime.Announce(MimeName(TClipFormat::RTF), [Held, colours = nextColours_]() {
      const TColouredCopy& c = colours->Copy;
      TVQSyntaxRTFWriter writer(*Held->Data, c.Colors, c.Runs, c.FontData);
      return ToBytes(writer.GetRTFHandle());
    });
  }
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
  // A null mime object and a missing format both give an empty array; callers that must tell
  // absent from empty ask Offers first.
  return mime ? mime->data(MimeName(Format)) : QByteArray();
}

bool TClipboardExt::ForeignHasEditorData() { return Offers(TClipFormat::EditorData); }

TVQEditorDataPtr TClipboardExt::ForeignEditorData(uint8_t& LineBreaks, uint8_t& Kind) {
  // Both results are set before anything can fail, so a null return leaves them at 0.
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
  // The width comes from another program's data, so it is forced into 0 to kMaxForeignColumnWidth;
  // a negative one becomes 0.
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

// Content this program put there itself has no source URL, so the system clipboard is not asked.
std::u16string TClipboardExt::GetHTMLSourceURL() { return IsOwner() ? std::u16string() : ForeignSourceURL(); }

std::optional<std::string> TClipboardExt::GetAsStream(TClipFormat Format) {
  // nullopt means the format is not offered; a format offered without bytes gives an empty string.
  if (!Offers(Format)) return std::nullopt;
  const QByteArray bytes = BytesOf(Format);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TClipboardExt::SetAsStream(TClipFormat Format, std::string_view Bytes) {
  Clear();
  auto* mime = new QMimeData;
  mime->setData(MimeName(Format), QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  // The clipboard takes ownership of mime, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace edsvc
