// Detection of the data format from the bytes themselves: UTF-8, UTF-16 without a signature, ASCII with
// escapes, and the verdict that the content is not text.
//
// The buffer is switched to format 0 for the scan so that every read returns one raw byte; the scan reads
// through a local position and neither moves nor edits anything. Every format change is a real SetFormat with
// its reset pair for the observer.
#include <algorithm>

#include "textbuffer/VQEditDataBinary.h"

namespace {

bool IsHexDigit(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
bool IsDecimalDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The escape recogniser: backslash-u escapes "\uXXXX", hexadecimal references "&#x...;" and decimal references
// "&#...;". A byte the current state does not expect returns it to the start and is not looked at again.
class TEscapeScanner {
 public:
  void Feed(uint8_t b) {
    switch (state_) {
      case 0: state_ = b == '&' ? 10 : b == '\\' ? 1 : 0; break;
      case 1: state_ = (b == 'U' || b == 'u') ? 2 : 0; break;
      case 2:
      case 3:
      case 4: state_ = IsHexDigit(b) ? state_ + 1 : 0; break;
      case 5:
        if (IsHexDigit(b)) BackslashU = true;
        state_ = 0;
        break;
      case 10: state_ = b == '#' ? 11 : 0; break;
      case 11: state_ = IsDecimalDigit(b) ? 30 : (b == 'X' || b == 'x') ? 20 : 0; break;
      case 20:
        if (IsHexDigit(b)) break;
        if (b == ';') ++HexReferences;
        state_ = 0;
        break;
      case 30:
        if (IsDecimalDigit(b)) break;
        if (b == ';') ++DecimalReferences;
        state_ = 0;
        break;
    }
  }

  int64_t HexReferences = 0, DecimalReferences = 0;
  bool BackslashU = false;

 private:
  int state_ = 0;
};

}  // namespace

bool TVQEditorDataBinary::DetectFormat(bool ReportBinary, bool DetectEncoding, bool DetectEscapes) {
  if (DataFormat >= dfUtf32LE && DataFormat <= dfUtf16BE) {
    if (!DetectEncoding && !DetectEscapes) return false;
    ReportBinary = false;
  }
  const TVQEditDataFormat saved = DataFormat;
  SetFormat(dfBytes);
  const int64_t limit = std::min(Size, kDetectFormatLimit);
  PosVQEdit p;
  InitPos(p);
  uint8_t b;

  if (!DetectEncoding) {
    while (p.Offset < limit) {
      ReadNextByte(p, b);
      if (b == 0) return true;
    }
    SetFormat(saved);
    return false;
  }

  constexpr int kInvalid = -1;
  int64_t zeros = 0;
  bool zeroEven = false, zeroOdd = false, nonAscii = false;
  int continuation = 0;  // UTF-8 continuation bytes still expected, or kInvalid
  TEscapeScanner escapes;
  while (p.Offset < limit) {
    const int64_t at = p.Offset;
    ReadNextByte(p, b);
    if (b == 0) {
      ++zeros;
      (at % 2 == 0 ? zeroEven : zeroOdd) = true;
      if (zeroEven && zeroOdd) {
        if (ReportBinary) return true;
        SetFormat(saved);
        return false;
      }
      DetectEscapes = false;
    }
    if (continuation == 0) {
      if (b >= 0x80) {
        nonAscii = true;
        DetectEscapes = false;
        continuation = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : kInvalid;
      } else if (DetectEscapes) {
        escapes.Feed(b);
      }
    } else if (continuation > 0) {
      continuation = (b & 0xC0) == 0x80 ? continuation - 1 : kInvalid;
    }
  }

  if (nonAscii && continuation != kInvalid) {  // a sequence cut off at the limit still counts as valid
    SetFormat(dfUtf8);
    return false;
  }
  const bool references = escapes.HexReferences + escapes.DecimalReferences > 0;
  if (DetectEscapes && references != escapes.BackslashU) {
    SetFormat(escapes.BackslashU ? dfUffff : escapes.HexReferences > escapes.DecimalReferences ? dfNcrHex : dfNcrDec);
    return false;
  }
  if (zeros > std::max<int64_t>(limit / 4, 1) && Size % 2 == 0) {
    SetFormat(zeroOdd ? dfUtf16LE : dfUtf16BE);
    return false;
  }
  if (zeros > 0 && ReportBinary) return true;
  SetFormat(saved);
  return false;
}
