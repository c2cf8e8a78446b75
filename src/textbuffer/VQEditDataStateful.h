// The stateful data formats: UTF-7 (200), ISO-2022-JP (210), -JP-1 (211), -JP-2 (212), -KR (215), -CN (216),
// HZ (218) and TSCII (230) (StatefulDataFormats).
//
// No buffer holds text in these formats as readable characters: their escape sequences, shift bytes and
// base64 runs mean something only to a reader that has followed the bytes from the start. This unit holds
// that reader (TVQStatefulSourceReader: the format conversion drives it once over a whole content to turn it
// into a stateless format) and the writer that re-encodes a buffer's text into one of them when it is saved
// (TVQEditorData::WriteStateful).
//
// Both work on code points. The reader yields UTF-16 code units: a supplementary character comes as its
// surrogate pair in two calls, also from a UTF-8 or UTF-32 source (whose ReadNextChar gives U+FFFD for it).
// The writer takes a high surrogate followed by a low one as one character (UTF-7 writes both units in its
// base64 run; the other formats, which have no such characters, write one "?").
//
// "No character" (a shift sequence, a designation, a line continuation) is out of band: std::nullopt, never a
// code unit, so a real U+FFFF in UTF-7 text is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataFetch.h"

// The size of the writer's output buffer: the bytes go to the stream whenever it is nearly full and at the end.
constexpr size_t kStatefulWriteBufferSize = 65536;

// Reads the text of a content from its start, one UTF-16 code unit per call, keeping the shift state of a
// stateful source between calls. One reader serves one pass over one content: make a new one (or Reset) to
// read again.
//
// Drive it over a fetch cursor F (VQEditDataFetch.h) that starts at offset 0:
//
//   TVQStatefulSourceReader reader(SourceFormat, DataFormat);
//   while (reader.HasMore(f))
//     if (std::optional<char16_t> c = reader.ReadSourceChar(f)) ... use *c ...
//
// HasMore, not only Offset() < Size(): a TSCII byte stands for up to four code units, a reordered prefix vowel
// owes its sign, and a supplementary character owes its low surrogate after the last byte was read.
//
// Within one call the reader may step back over bytes it has just fetched (a byte is "unread"), but never
// before the offset at which the call began: between calls nothing before Offset() is read again, so a caller
// may drop storage that lies wholly before the cursor.
class TVQStatefulSourceReader {
 public:
  // SourceFormat: the format of the bytes. A stateful SourceFormat is decoded by its rules; any other (every
  // stateless format, and 130, 213, 214, 217 and the unnamed numbers) is read as ReadNextChar reads it in
  // BufferFormat (the buffer's DataFormat), except that a four-byte UTF-8 sequence or a UTF-32 value above
  // U+FFFF gives its surrogate pair.
  TVQStatefulSourceReader(TVQEditDataFormat SourceFormat, TVQEditDataFormat BufferFormat);

  // True while there are bytes left or code units owed.
  template <class F>
  bool HasMore(const F& f) const {
    return f.Offset() < f.Size() || HasPending();
  }
  // Code units owed without reading another byte.
  bool HasPending() const;

  // The next code unit of the source, or std::nullopt for "no character" (bytes that stand for nothing: the
  // caller skips it and reads on). Requires HasMore(f). Malformed input never raises: stray bytes come back
  // as characters. Never fetches beyond Size().
  template <class F>
  std::optional<char16_t> ReadSourceChar(F& f);

  // Back to the start state: ASCII, unshifted, no designation, nothing pending.
  void Reset();

  TVQEditDataFormat SourceFormat() const { return sourceFormat_; }

 private:
  // The character sets an ISO-2022-JP mode or a shift selects.
  enum class TCharSet : uint8_t { Ascii, JISRoman, JISX0208, JISX0212, GB2312, KSC5601, CNSPlane1 };
  enum class TG2Set : uint8_t { None, Latin1, Greek };

  template <class F>
  std::optional<char16_t> ReadUTF7(F& f);
  template <class F>
  std::optional<int> ReadUTF7Digit(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022JP(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022KR(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022CN(F& f);
  template <class F>
  std::optional<char16_t> ReadHZ(F& f);
  template <class F>
  char16_t ReadTSCII(F& f);
  template <class F>
  char16_t ReadStateless(F& f);

  TVQEditDataFormat sourceFormat_;
  TVQEditDataFormat bufferFormat_;

  // UTF-7
  bool inBase64_ = false;
  int phase_ = 0;         // 0 at the start of a run, then 3, 6, 1, 3, 6 ... (bits already used of the leftover)
  uint8_t leftover_ = 0;  // the last digit, part of whose bits belong to the next unit
  // ISO-2022 and HZ
  TCharSet mode_ = TCharSet::Ascii;  // JP: the set in use; KR, CN: the set shifted to (Ascii when shifted in)
  TCharSet g1_ = TCharSet::Ascii;    // CN: the G1 designation (Ascii: none)
  TG2Set g2_ = TG2Set::None;         // JP-2: the single-shift set
  bool g2Plane2_ = false;            // CN: ESC $ * H seen
  bool hzGB_ = false;
  // TSCII
  int32_t tsciiState_ = 0;
  uint8_t tsciiByte_ = 0;
  // Owed code units: the TSCII vowel sign after its consonant, the low surrogate of a supplementary character.
  char16_t pending_ = 0;
  bool hasPending_ = false;
};

// The character at Pos as ReadNextChar reads it, moving past it, but as a code point: a four-byte UTF-8
// sequence and a UTF-32 value above U+FFFF (which ReadNextChar gives as U+FFFD) give their value; a value above
// U+10FFFF or a malformed sequence stays U+FFFD. Requires Pos.Offset < Size.
char32_t ReadNextCodePoint(const TVQEditorData& Data, PosVQEdit& Pos);

// A whole content in a stateful format (or any format, as TVQStatefulSourceReader reads it) decoded to UTF-16.
std::u16string DecodeStatefulString(TVQEditDataFormat Format, std::string_view Bytes);

// Text re-encoded in a stateful format as WriteStateful writes it: a surrogate pair is one character, an
// unmappable character becomes "?" and sets UnmappableCharFound. Formats other than the eight give "". An
// empty text gives "" also WithSignature (which matters for UTF-7 only).
std::string EncodeStatefulString(TVQEditDataFormat Format, std::u16string_view Text, bool WithSignature);
