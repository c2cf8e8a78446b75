/*
 * Decides from a file's first bytes whether it can be the document its format claims.
 * HasDocumentSignature picks the test by format, and some formats accept either of two signatures.
 * A head too short for a signature fails that test.
 */
#include "model/TarvexDocumentSignatures.h"

namespace {

constexpr std::string_view kCompoundFile{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};  // OLE structured storage
constexpr std::string_view kZip{"PK\x03\x04", 4};                                 // a package (OOXML)
constexpr std::string_view kWordPerfect{"\xFFWPC", 4};

bool StartsWith(std::string_view Head, std::string_view Signature) {
  // substr stops at the end of Head, so a shorter head compares unequal.
  return Head.substr(0, Signature.size()) == Signature;
}

// A Lotus or Quattro Pro worksheet of records: the beginning-of-file record (type 0) with its length.
bool StartsWithSheetRecord(std::string_view Head) {
  if (Head.size() < 4 || Head[0] != 0 || Head[1] != 0) return false;
  // The length is little-endian: 00 00 02 00 gives 2, the least accepted. The casts keep bytes
  // from 0x80 up from turning negative.
  const unsigned length = static_cast<unsigned char>(Head[2]) | static_cast<unsigned char>(Head[3]) << 8;
  return length >= 2;
}

}  // namespace

bool IsWriteFileHeader(const uint8_t* Bytes, int64_t Count) {
  return Count >= 6 && Bytes[1] == 0xBE && Bytes[2] == 0 && Bytes[3] == 0 && Bytes[4] == 0 && Bytes[5] == 0xAB;
}

bool HasDocumentSignature(TConvertFileFormat Format, std::string_view Head) {
  switch (Format) {
    case cffNone: return true;
    // The whole marker must lie within the limit, so it starts at offset 1019 at the latest.
    case cffPDF: return Head.substr(0, kDocumentSignatureBytes).find("%PDF-") != std::string_view::npos;
    case cffWord: return StartsWith(Head, kCompoundFile);
    case cffWRI:
      return IsWriteFileHeader(reinterpret_cast<const uint8_t*>(Head.data()), static_cast<int64_t>(Head.size()));
    case cffWP: return StartsWith(Head, kWordPerfect) || StartsWith(Head, kCompoundFile);
    case cffXLS:
    case cffXLSX: return StartsWith(Head, kCompoundFile) || StartsWith(Head, kZip);
    case cffQuattro:
    case cffLotus123: return StartsWith(Head, kCompoundFile) || StartsWithSheetRecord(Head);
  }
  return true;
}
