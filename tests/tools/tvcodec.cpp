// tvcodec: makes the code pages observable from outside the code.
//
//   tvcodec decode NAME     bytes on standard input -> the decoded text as UTF-16 LE code units on standard output
//   tvcodec encode NAME     UTF-16 LE code units on standard input -> the encoded bytes on standard output
//   tvcodec convert FROM TO bytes in FROM on standard input -> the same text in TO on standard output
//
// NAME, FROM and TO are data-format short names ("win1252", "mac-roman", "vni", "utf8", "utf7"). Exit status: 0;
// 3 when a character had no bytes in the target (the replacement is still written); 2 for a bad command line,
// an unknown name or a format the tool does not handle; 1 when the input cannot be read or written or is
// malformed (an odd number of bytes where UTF-16 code units are expected).
//
// decode and encode run the code pages' own string routines. The families are rows of one table, {formats,
// decode, encode}: a new family is one more row.
//
// convert runs the text buffers' conversion, as the program converts a loaded file: the input becomes a block
// buffer (a regular file on standard input is read as the buffer needs it, as an open file is), ConvertFormat
// re-encodes it from FROM (which may be a stateful format: UTF-7, ISO-2022, HZ, TSCII) into TO, and the buffer is
// written out. A stateful TO is written by the stateful writer from the text in UTF-16. A TO that text cannot be
// written in, and a FROM that cannot be read as text, are refused with status 2.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/strings.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappings8bitMore.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQMultiByteStrings.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"

namespace {

constexpr int kExitOk = 0, kExitBadInput = 1, kExitUsage = 2, kExitUnmappable = 3;

// A decoder returns false for input that is malformed for its format.
using TDecodeText = bool (*)(TVQEditDataFormat, std::string_view, std::u16string&);
// An encoder sets UnmappableCharFound for code units without bytes.
using TEncodeText = void (*)(TVQEditDataFormat, std::u16string_view, std::string&);

// ---- Byte-per-character code pages: one table lookup and one encoder call per character.

bool DecodeByTable(TVQEditDataFormat format, std::string_view bytes, std::u16string& text) {
  const char16_t* table = SingleByteDecodeTableOf(format);
  text.reserve(bytes.size());
  for (unsigned char b : bytes) text += table[b];
  return true;
}

void EncodeByTable(TVQEditDataFormat format, std::u16string_view text, std::string& bytes) {
  const TSingleByteEncoder encode = SingleByteEncoderOf(format);
  bytes.reserve(text.size());
  for (char16_t c : text) bytes += char(encode(c));
}

// ---- VNI: a letter byte and a following mark byte may form one letter.

bool DecodeVNIText(TVQEditDataFormat, std::string_view bytes, std::u16string& text) {
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t next = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
    int combined = 0;
    text += ComposeVNI(uint8_t(bytes[i]), next, combined);
    i += 1 + combined;
  }
  return true;
}

void EncodeVNIText(TVQEditDataFormat, std::u16string_view text, std::string& bytes) {
  for (char16_t c : text) {
    const uint16_t v = EncodeVNI(c);
    if (v > 0xFF) bytes += char(v >> 8);
    bytes += char(v & 0xFF);
  }
}

// ---- UTF-16: code units pass through, byte-swapped for big endian.

bool DecodeUTF16(TVQEditDataFormat format, std::string_view bytes, std::u16string& text) {
  if (bytes.size() % 2) return false;
  const bool bigEndian = format == 7;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t b0 = uint8_t(bytes[i]), b1 = uint8_t(bytes[i + 1]);
    text += char16_t(bigEndian ? b0 << 8 | b1 : b1 << 8 | b0);
  }
  return true;
}

void EncodeUTF16(TVQEditDataFormat format, std::u16string_view text, std::string& bytes) {
  const bool bigEndian = format == 7;
  for (char16_t c : text) {
    bytes += char(bigEndian ? c >> 8 : c & 0xFF);
    bytes += char(bigEndian ? c & 0xFF : c >> 8);
  }
}

bool DecodeComplexText(TVQEditDataFormat format, std::string_view bytes, std::u16string& text) {
  text = DecodeComplexString(format, bytes);
  return true;
}

void EncodeComplexText(TVQEditDataFormat format, std::u16string_view text, std::string& bytes) {
  bytes = EncodeComplexString(format, text);
}

bool DecodeMultiByteText(TVQEditDataFormat format, std::string_view bytes, std::u16string& text) {
  text = DecodeMultiByteString(format, bytes);
  return true;
}

void EncodeMultiByteText(TVQEditDataFormat format, std::u16string_view text, std::string& bytes) {
  bytes = EncodeMultiByteString(format, text);
}

struct TCodecRow {
  int first, last;  // the formats of the row
  TDecodeText decode;
  TEncodeText encode;
};

const TCodecRow kCodecRows[] = {
    {6, 7, DecodeUTF16, EncodeUTF16},
    {8, 53, DecodeByTable, EncodeByTable},
    {55, 55, DecodeByTable, EncodeByTable},
    {60, 75, DecodeByTable, EncodeByTable},
    {99, 99, DecodeByTable, EncodeByTable},
    {160, 160, DecodeVNIText, EncodeVNIText},
    {170, 186, DecodeByTable, EncodeByTable},
    {150, 158, DecodeComplexText, EncodeComplexText},
    {161, 161, DecodeComplexText, EncodeComplexText},
    {192, 194, DecodeComplexText, EncodeComplexText},
    {230, 230, DecodeComplexText, EncodeComplexText},
    {100, 108, DecodeMultiByteText, EncodeMultiByteText},
    {190, 191, DecodeMultiByteText, EncodeMultiByteText},
    {195, 196, DecodeMultiByteText, EncodeMultiByteText},
};

const TCodecRow* CodecOf(TVQEditDataFormat format) {
  for (const TCodecRow& row : kCodecRows)
    if (format >= row.first && format <= row.last) return &row;
  return nullptr;
}

bool ReadAll(std::FILE* in, std::string& data) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
  return !std::ferror(in);
}

bool WriteAll(std::FILE* out, std::string_view data) {
  return std::fwrite(data.data(), 1, data.size(), out) == data.size() && std::fflush(out) == 0;
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "tvcodec: %s\n", message.c_str());
  return status;
}

// Standard output as a stream for the buffers' writers.
class TStdoutStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::write(STDOUT_FILENO, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    written_ += done;
    return done;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
  int64_t Size() override { return written_; }
  void SetSize(int64_t) override {}

 private:
  int64_t written_ = 0;
};

// The bytes on standard input as a block buffer in format 0. A regular file is kept as the backing stream and
// read block by block as the conversion needs it; anything else (a pipe) is read whole first.
TVQEditorDataBufferedPtr LoadStandardInput() {
  struct stat st;
  auto buffer = std::make_unique<TVQEditorDataBuffered>();
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    std::unique_ptr<TStream> file = std::make_unique<TFileStream>(u"/proc/self/fd/0", TFileStream::fmOpenRead);
    file->SetPosition(std::max<int64_t>(::lseek(STDIN_FILENO, 0, SEEK_CUR), 0));
    buffer->LoadFromStream(file, true, true, 0);
    return buffer;
  }
  // Appended a chunk at a time, so that the bytes are held once, in the buffer's blocks.
  buffer->DataFormat = 0;
  buffer->ApplyFormat();
  PosVQEdit end;
  buffer->InitPos(end);
  std::string chunk(1 << 20, '\0');
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0) buffer->InsertBytes(end, chunk.substr(0, n), 0);
  if (std::ferror(stdin)) throw EReadError(u"cannot read standard input");
  return buffer;
}

int Convert(const char* fromName, const char* toName) {
  TVQEditDataFormat from, to;
  try {
    from = DataFormatFromName(plat::Utf8ToUtf16(fromName));
    to = DataFormatFromName(plat::Utf8ToUtf16(toName));
  } catch (const Exception& e) {
    return Fail(kExitUsage, plat::Utf16ToUtf8(e.Message()));
  }
  // A FROM that the buffers cannot read (no reading rule, no stateful reader) would pass its bytes through as
  // they are, as if they were text: refused like a TO without an encoder.
  if (!StatelessDataFormats.Contains(from) && !StatefulDataFormats.Contains(from))
    return Fail(kExitUsage, std::string(fromName) + " has no decoder");
  const bool stateful = StatefulDataFormats.Contains(to);
  if (!stateful && !HasEncodingRule(to)) return Fail(kExitUsage, std::string(toName) + " has no encoder");
  try {
    TVQEditorDataBufferedPtr buffer = LoadStandardInput();
    UnmappableCharFound = false;
    TStdoutStream out;
    if (stateful) {
      buffer->ConvertFormat(from, 6);
      buffer->WriteStateful(out, to, false);
    } else {
      buffer->ConvertFormat(from, to);
      buffer->WriteToStream(out);
    }
  } catch (const EStreamError& e) {
    return Fail(kExitBadInput, plat::Utf16ToUtf8(e.Message()));
  }
  return UnmappableCharFound ? kExitUnmappable : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view usage = "usage: tvcodec decode|encode NAME, or tvcodec convert FROM TO";
  if (argc == 4 && std::string_view(argv[1]) == "convert") return Convert(argv[2], argv[3]);
  if (argc != 3) return Fail(kExitUsage, std::string(usage));
  const std::string_view command = argv[1];
  if (command != "decode" && command != "encode") return Fail(kExitUsage, std::string(usage));

  TVQEditDataFormat format;
  try {
    format = DataFormatFromName(plat::Utf8ToUtf16(argv[2]));
  } catch (const Exception& e) {
    return Fail(kExitUsage, plat::Utf16ToUtf8(e.Message()));
  }
  const TCodecRow* codec = CodecOf(format);
  if (!codec) return Fail(kExitUsage, std::string(argv[2]) + " is not handled by tvcodec");

  std::string input;
  if (!ReadAll(stdin, input)) return Fail(kExitBadInput, "cannot read standard input");

  std::string output;
  UnmappableCharFound = false;
  if (command == "decode") {
    std::u16string text;
    if (!codec->decode(format, input, text)) return Fail(kExitBadInput, "malformed input");
    EncodeUTF16(6, text, output);
  } else {
    std::u16string text;
    if (!DecodeUTF16(6, input, text)) return Fail(kExitBadInput, "input is not UTF-16 LE (odd number of bytes)");
    codec->encode(format, text, output);
  }
  if (!WriteAll(stdout, output)) return Fail(kExitBadInput, "cannot write standard output");
  return UnmappableCharFound ? kExitUnmappable : kExitOk;
}
