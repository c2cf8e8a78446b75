// The program's own clipboard formats: their names, the MIME types they travel under on this platform, and the byte
// layouts of the small blocks (column width, markers, folding records) with their readers for blocks that other
// programs put on the clipboard.
//
// The clipboard formats have registered names; this table is the one place that maps them to MIME types (X11 and
// Wayland know formats only by MIME type). A port to a system with registered clipboard formats would register the
// names instead. The payloads are the same everywhere: a drop or a paste from another instance of the program on
// another system reads the same bytes.
//
// Every reader takes bytes of another program and never trusts a count: sizes are checked before anything is
// allocated, and a block that does not fit its layout exactly reads as absent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/VQEditLinear.h"

namespace edsvc {

enum class TClipFormat : uint8_t {
  ViewerIgnore,         // marker: clipboard viewers should not show this content (8 zero bytes)
  ColumnSelection,      // 8 bytes: the column width (signed 32-bit, little-endian), 4 zero bytes
  WholeLines,           // marker: the text is whole lines (8 zero bytes)
  EditorData,           // the text buffer's clipboard block (header, then the bytes in their data format)
  TextFolding,          // the folding block (FoldingBlock)
  HTML,                 // HTML of other programs; read only
  RTF,                  // coloured text as RTF, followed by one zero byte
  Clip,                 // one clip as an XML "clip" document
  Collection,           // a clip collection as an XML "collection" document
  ActionPart,           // a whole search-term part as an XML "actionpart" document
  SearchListItemText,   // one text term of a term list as an XML "searchlistitemtext" document
  SearchListItemBytes,  // one byte term as an XML "searchlistitembytes" document
};
constexpr size_t kClipFormatCount = 12;

struct TClipFormatName {
  TClipFormat Format;
  const char16_t* RegisteredName;
  const char* Mime;
};

inline constexpr std::array<TClipFormatName, kClipFormatCount> kClipFormats = {{
    {TClipFormat::ViewerIgnore, u"Clipboard Viewer Ignore", "application/x-clipboard-viewer-ignore"},
    {TClipFormat::ColumnSelection, u"Plain Text Column Selection", "application/x-plain-text-column-selection"},
    {TClipFormat::WholeLines, u"Plain Text Whole Lines", "application/x-plain-text-whole-lines"},
    {TClipFormat::EditorData, u"Velmora Editor Data", "application/x-velmora-editor-data"},
    {TClipFormat::TextFolding, u"Velmora Text Folding", "application/x-velmora-text-folding"},
    {TClipFormat::HTML, u"HTML Format", "text/html"},
    {TClipFormat::RTF, u"Rich Text Format", "text/rtf"},
    {TClipFormat::Clip, u"Ombrel Clip", "application/x-ombrel-clip"},
    {TClipFormat::Collection, u"Ombrel Collection", "application/x-ombrel-collection"},
    {TClipFormat::ActionPart, u"Tarvex Action Part", "application/x-tarvex-action-part"},
    {TClipFormat::SearchListItemText, u"Tarvex Search List Item Text", "application/x-tarvex-search-list-item-text"},
    {TClipFormat::SearchListItemBytes, u"Tarvex Search List Item Bytes", "application/x-tarvex-search-list-item-bytes"},
}};

// Unicode text travels as UTF-8 under this type.
inline constexpr char kUnicodeTextMime[] = "text/plain";

// The MIME type of a format.
constexpr const char* MimeOf(TClipFormat Format) { return kClipFormats[static_cast<size_t>(Format)].Mime; }

// ---- Block layouts.
constexpr size_t kMarkerBlockSize = 8;
// The 8 zero bytes of the marker formats.
std::string MarkerBlock();
// The column-width block.
std::string ColumnWidthBlock(int32_t Width);
// The width stored in a column-width block: its first 32 bits; 0 for a block shorter than that.
int32_t ColumnWidthOfBlock(std::string_view Block);

// Folding blocks. Version 1 (written and read): byte 0 = 1, a 32-bit record count n, then n records of 9 bytes (first
// paragraph, last paragraph, both 32-bit, and the state byte). Version 2 (read only): byte 0 = 2, a 64-bit count n,
// then n records of 17 bytes (64-bit paragraphs of which the low 32 bits count, and the state byte). All numbers
// little-endian.
constexpr size_t kFoldingV1Header = 5;
constexpr size_t kFoldingV1Record = 9;
constexpr size_t kFoldingV2Header = 9;
constexpr size_t kFoldingV2Record = 17;
// The version 1 block of Paras; empty for no records.
std::string FoldingBlock(const TTextFoldingParas& Paras);
// The records of a block of either version. No records unless the version is known, n is not 0 and the block is
// exactly as long as n records make it. Paragraph numbers above the record's 32-bit signed range read as the
// largest one (the paste limits them to its text).
TTextFoldingParas FoldingOfBlock(std::string_view Block);

// The source address in the description header of an HTML clipboard block ("Version:0.9", "StartHTML:...",
// "SourceURL:..."): only the part before the byte offset that the digits after "StartHTML:" give is searched (none
// when there are no digits; the whole block when the digits overflow or point beyond it); the value runs to the
// first byte outside 32-127. Empty when either keyword is missing.
std::u16string HtmlSourceURL(std::string_view Block);

}  // namespace edsvc
