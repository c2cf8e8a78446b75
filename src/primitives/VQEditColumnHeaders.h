// The column header record: one caption of converted spreadsheet text, shown by the code editor in a header
// line at a character column that also serves as a tab stop.
//
// The same record is the unit of the column-header file that the spreadsheet converter program writes and
// the conversion client reads back, so its stream form is a fixed binary layout shared by both programs:
// little-endian, no tag, version, padding or terminator, records one after another:
//
//   offset 0        4 bytes   Col, signed 32-bit
//   offset 4        4 bytes   N, the caption's length in UTF-16 code units, signed 32-bit
//   offset 8        2N bytes  the caption in UTF-16LE (only when N > 0)
//   offset 8 + 2N   1 byte    Align (0 left, 1 right, 2 centre)
//   offset 9 + 2N   1 byte    Beam (0 false, 1 true)
//   offset 10 + 2N  1 byte    FullMarker (0 false, 1 true)
//
// A record is 11 + 2N bytes. The layout is kept to the byte; only damaged input is treated differently from
// a plain reader: a record cut short, or a length that cannot fit in the bytes left, is refused with
// EReadError before anything is allocated, never read as zeros or garbage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"

// Placement of a caption relative to its column. The stored byte is kept as read: a value other than 1 or
// 2 places the caption as left-justified.
enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A header holds exactly the values it was given or read; the caption may be empty and Col may be any
// 32-bit value.
class TVQEditorColumnHeader {
 public:
  // Bytes of a record with an empty caption; each caption code unit adds 2.
  static constexpr int64_t kRecordFixedBytes = 11;

  TVQEditorColumnHeader(int32_t ACol, std::u16string ACaption, TAlignment AAlign, bool ABeam, bool AFullMarker)
      : Col(ACol), Caption(std::move(ACaption)), Align(AAlign), Beam(ABeam), FullMarker(AFullMarker) {}

  // Reads one record at the stream's position and leaves the stream after it. A negative stored length
  // reads as an empty caption and consumes no caption bytes; a Beam or FullMarker byte other than 0 reads as
  // true. A record cut short, or a length whose caption and flags cannot fit in the bytes the stream has
  // left, raises EReadError (no header is made; the stream position is then unspecified). Exceptions of
  // the stream itself pass unchanged.
  static std::unique_ptr<TVQEditorColumnHeader> LoadFromStream(TStream& S);
  // Writes one record at the stream's position and leaves the stream after it; a short write raises
  // EWriteError. A caption longer than the 32-bit length field can state raises EWriteError and writes
  // nothing.
  void SaveToStream(TStream& S) const;
  std::unique_ptr<TVQEditorColumnHeader> Clone() const { return std::make_unique<TVQEditorColumnHeader>(*this); }

  friend bool operator==(const TVQEditorColumnHeader&, const TVQEditorColumnHeader&) = default;

  int32_t Col;
  std::u16string Caption;
  TAlignment Align;
  bool Beam;
  bool FullMarker;
};

// A list of headers that owns them; a consumer that keeps headers beyond the list's life takes Clones.
using TVQEditorColumnHeaderList = std::vector<std::unique_ptr<TVQEditorColumnHeader>>;
