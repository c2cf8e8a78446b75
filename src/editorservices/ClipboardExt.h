// The program's clipboard: every editor copies to and pastes from the one TClipboardExt of the process, which is
// also the editors' clipboard (EditorClipboard(), installed by InstallClipboardExt at start-up).
//
// Besides Unicode text it carries what a plain text clipboard loses, in the program's own formats
// (ClipboardFormats.h): the copied bytes with their data format, line-break style and selection kind (editor data),
// the column width of a column block, a whole-lines marker, the folded blocks of the copied text, coloured text as
// RTF for other programs, and clips of the clip collections. A copy only records what was copied and announces the
// formats; the bytes of a format are produced when a reader asks for them (TDelayedMimeData), so that a copy of any
// size costs nothing until something pastes it. A paste in the program that made the copy is answered from the held
// content and never decodes a block; blocks of other programs (another instance, another program) are decoded with
// every count and size checked.
//
// When the program ends while it still owns the clipboard, a running clipboard manager asks for every format and
// keeps the data; without one the content is gone.
//
// Threads: the main thread only.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/EditorClipboard.h"
#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxData.h"
#include "editorservices/ClipboardFormats.h"
#include "editorservices/FontData.h"

namespace edsvc {

class TClipboardExt : public TQtEditorClipboard {
 public:
  // The widest column block taken from another program's column-width block; a larger width reads as this one, so
  // that a paste never pads lines to a hostile width.
  static constexpr int32_t kMaxForeignColumnWidth = 1 << 20;

  // The colours of a coloured copy: a palette, runs naming its entries by index (each from its byte offset on), and
  // the font.
  struct TColouredCopy {
    std::vector<TSyntaxColor> Colors;
    TSyntaxArray Runs;
    TVQFontData FontData;
  };

  // Reads a clip from the bytes of a clip format; none when they hold no clip. Exceptions count as none. The
  // clipboard starts with the reader of the XML "clip" document (ReadClipDocument).
  using TClipReader = std::function<std::optional<TEditorClip>(std::string_view Bytes)>;
  void SetClipReader(TClipReader Reader) { clipReader_ = std::move(Reader); }

  TClipboardExt();

  // As SetEditorData, and the text is also offered as RTF in the colours of Coloured (rendered when a reader asks
  // for it). Appended to the program's own coloured copy, the new runs follow the held ones, moved by the length of
  // the held text, and when the palettes differ the new palette is appended to the held one (the new runs' indexes
  // move by its size). Appended to anything else the colours are dropped.
  void SetSyntaxEditorData(TVQEditorDataPtr Data, TColouredCopy Coloured, bool Append, TTextFoldingParas Folding,
                           int32_t ColumnWidth, uint8_t LineBreaks, TClipboardSelKind Kind);
  // The editors' coloured copy: the styles become the palette, the runs keep their offsets and style indexes, and
  // the font is described through FontToFontData (a font with only a pixel size is converted at the primary
  // screen's resolution); then as SetSyntaxEditorData. Without runs the copy is plain.
  void SetColouredEditorData(TVQEditorDataPtr Data, TEditorColouring Colouring, bool Append, TTextFoldingParas Folding,
                             int32_t ColumnWidth, uint8_t LineBreaks, TClipboardSelKind Kind) override;
  // The colours of the held copy; null when the clipboard holds no coloured copy of this program.
  const TColouredCopy* HeldColouredCopy();

  bool HasTextFolding() { return HasFolding(); }
  TTextFoldingParas GetTextFolding() { return GetFolding(); }
  int32_t GetColumnWidth() { return ColumnSelectionWidth(); }
  // Whether a paste finds text: the program's own copy, or Unicode text of another program.
  bool CanPasteText() { return HasText(); }
  // The source address of another program's HTML copy ("SourceURL:" of its description header); empty otherwise.
  std::u16string GetHTMLSourceURL();

  // The bytes of Format as a reader gets them now (rendered from the program's own copy, or another program's);
  // none when the clipboard does not offer Format.
  std::optional<std::string> GetAsStream(TClipFormat Format);
  // Puts Bytes under Format at once, replacing the clipboard's content (nothing is held).
  void SetAsStream(TClipFormat Format, std::string_view Bytes);

 protected:
  void Announce(TDelayedMimeData& Mime, const THeldPtr& Held) override;

  bool ForeignHasEditorData() override;
  TVQEditorDataPtr ForeignEditorData(uint8_t& LineBreaks, uint8_t& Kind) override;
  bool ForeignHasColumnSelection() override;
  int32_t ForeignColumnWidth() override;
  bool ForeignHasWholeLines() override;
  bool ForeignHasFolding() override;
  TTextFoldingParas ForeignFolding() override;
  bool ForeignHasClip() override;
  std::optional<TEditorClip> ForeignClip() override;
  std::u16string ForeignSourceURL() override;

 private:
  // Whether the system clipboard offers a format, and its bytes (empty when it does not).
  static bool Offers(TClipFormat Format);
  static QByteArray BytesOf(TClipFormat Format);

  struct THeldColours {
    // The held content these colours go with: weak, so that a later copy made where a freed one lay is not taken
    // for it.
    std::weak_ptr<const THeld> Owner;
    TColouredCopy Copy;
  };
  TClipReader clipReader_;
  std::shared_ptr<THeldColours> colours_;
  std::shared_ptr<THeldColours> nextColours_;  // the colours of the put in progress
};

// The clip of an XML "clip" document, as a paste needs it; none when the bytes hold no clip document or a clip
// without content. A binary clip comes as the hexadecimal text of its bytes. A malformed document raises.
std::optional<TEditorClip> ReadClipDocument(std::string_view Bytes);

// The process's clipboard; created on first use (a QGuiApplication must exist) and never destroyed, so that a
// clipboard manager can still ask for its formats while the program ends.
TClipboardExt& ClipboardExt();
// Makes ClipboardExt() the editors' clipboard. Programs with editors call it at start-up.
void InstallClipboardExt();

}  // namespace edsvc
