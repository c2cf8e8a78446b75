// Reading the document area of a WordPerfect document. Every code is bounded by the text's end, and every
// group moves the reader at least past its own header, whatever size it states.
#include "convert/MSWPD.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/CompoundFile.h"
#include "convert/LittleEndian.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"

namespace {

// Turns the document area of a WordPerfect stream into one text and hands it to the base as
// output. LoadFromFile chooses between a bare file and the stream inside a compound file, and both
// go on to LoadFromStream, which checks the prefix, fills the public fields and lets ReadText walk
// the codes. An encrypted document ends the load without an error and without text, so a caller
// must ask IsPasswordProtected before it takes the lines, as ReadWordPerfectText does.
constexpr char16_t kLowCodes[32] = {0x00E5, 0x00C5, 0x00E6, 0x00C6, 0x00E4, 0x00C4, 0x00E1, 0x00E0,
                                    0x00E2, 0x00E3, 0x00C3, 0x00E7, 0x00C7, 0x00EB, 0x00E9, 0x00C9,
                                    0x00E8, 0x00EA, 0x00ED, 0x00F1, 0x00D1, 0x00F8, 0x00D8, 0x00F5,
                                    0x00D5, 0x00F6, 0x00D6, 0x00FC, 0x00DC, 0x00FA, 0x00F9, 0x00DF};

// A group's header: code, subfunction, 16-bit size.
constexpr int64_t kGroupHeader = 4;

// The first bytes of every WordPerfect file, and the major file version of WordPerfect 6 and later (the only
// one whose document area this reader knows; WordPerfect 5.x writes 0).
constexpr uint8_t kIdentification[4] = {0xFF, 'W', 'P', 'C'};
constexpr uint8_t kReadMajorVersion = 2;

}  // namespace

void TWordPerfectFile::Clear() {
  TMSWBaseDocument::Clear();
  // Reset with the lines, so that a load that fails at the prefix does not leave the fields of the
  // previous document, above all a key that IsPasswordProtected would still report.
  ProductType = FileType = MajorVersion = MinorVersion = 0;
  EncryptionKey = 0;
}

void TWordPerfectFile::LoadFromFile(const std::u16string& fileName) {
  TMSWBaseDocument::LoadFromFile(fileName);
  if (TCompoundFile::IsCompoundFileName(fileName)) {
    TCompoundFile file(fileName);
    std::unique_ptr<TCompoundStream> main = file.OpenStream(TCompoundFile::kRootEntry, u"PerfectOffice_MAIN");
    if (!main) throw EMSWDocumentError("The compound file holds no \"PerfectOffice_MAIN\" stream.");
    LoadFromStream(*main);
    return;
  }
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TWordPerfectFile::LoadFromStream(TStream& stream) {
  TMSWBaseDocument::LoadFromStream(stream);  // clears
  // The offsets in the prefix count from here, not from the start of the stream, so the document
  // may begin at any position.
  const int64_t base = stream.Position();
  const int64_t available = std::max<int64_t>(0, stream.Size() - base);
  uint8_t prefix[24] = {};
  if (stream.Read(prefix, 24) != 24) throw EMSWDocumentError("The document is too short for a WordPerfect prefix.");
  if (std::memcmp(prefix, kIdentification, sizeof kIdentification) != 0)
    throw EMSWDocumentError("The file is not a WordPerfect document.");
  ProductType = prefix[8];
  FileType = prefix[9];
  MajorVersion = prefix[10];
  MinorVersion = prefix[11];
  // Older versions share the prefix but code their text differently: read as version 6, every blank and line
  // end would come out as some other letter.
  if (MajorVersion != kReadMajorVersion)
    throw EMSWDocumentError(plat::AsciiToUtf16("WordPerfect file version " + std::to_string(MajorVersion) + "." +
                                               std::to_string(MinorVersion) +
                                               " is not read: only documents of WordPerfect 6 and later "
                                               "(file version 2.x) are."));
  EncryptionKey = LeU16(prefix + 12);
  if (EncryptionKey != 0) return;
  // The index area's packets describe fonts, which plain text does not use.
  const int64_t start = LeU32(prefix + 4);
  // The stated end is cut to what the stream holds: 5000 in a stream of 3000 bytes gives 3000. A
  // start at or past the end leaves the text empty.
  const int64_t end = std::min<int64_t>(LeU32(prefix + 20), available);
  std::u16string text;
  if (start < end) {
    // Filled from base on, not from start, so that the prefix's offsets index it directly.
    std::vector<uint8_t> data(static_cast<size_t>(end));
    stream.SetPosition(base);
    stream.ReadBuffer(data.data(), end);
    text = ReadText(data.data(), start, end);
  }
  AddText(HeaderText() + text + FooterText(), MutableLines());
}

std::u16string TWordPerfectFile::ReadText(const uint8_t* d, int64_t p, int64_t end) {
  std::u16string out;
  // While set, letters, blanks and tabs are dropped, but the codes are still walked by their full
  // lengths to keep the position in step.
  bool undo = false;
  while (p < end) {
    const uint8_t b = d[p];
    if (!undo && b >= 0x21 && b <= 0x7E) {
      out += static_cast<char16_t>(b);
      ++p;
      continue;
    }
    if (!undo && b >= 0x01 && b <= 0x20) {
      // Codes 0x01 to 0x20 are letters here: 0x01 takes entry 0 (U+00E5) and 0x20 takes entry 31
      // (U+00DF). A blank is therefore code 0x80 below, not 0x20.
      out += kLowCodes[b - 1];
      ++p;
      continue;
    }
    if (b >= 0xD0 && b <= 0xE2) {  // a group
      if (p + kGroupHeader > end) break;
      const uint8_t sub = d[p + 1];
      // The size counts the header too: 18 leads to p + 18, while 0 is raised to 4 so that the
      // loop cannot stand still. A result past the end just ends the loop.
      const int64_t next = p + std::max<int64_t>(LeU16(d + p + 2), kGroupHeader);
      bool lineEnd = false;
      switch (b) {
        case 0xD0:
          if (!undo && ((sub >= 1 && sub <= 6) || (sub >= 20 && sub <= 25) || sub == 9 || sub == 28)) out += u"\r\n";
          if (!undo && sub == 7) out += u' ';
          break;
        case 0xD3:
        case 0xDB:
        case 0xDC: lineEnd = true; break;
        case 0xDF:
          // The length test covers bytes 4 to 6, which the two conditions after it read.
          if (p + 7 <= end && (d[p + 4] & 0x80) && LeU16(d + p + 5) == 0)
            throw EMSWDocumentError("Incorrect value for numPIDs");
          break;
        case 0xE0:
          if (!undo && p + 5 <= end && d[p + 4] < 0xD8) out += u'\t';
          break;
        default: break;
      }
      if (lineEnd) out += u"\r\n";
      p = next;
      continue;
    }
    switch (b) {
      case 0x80:
        if (!undo) out += u' ';
        ++p;
        break;
      case 0x84:
        if (!undo) out += u'-';
        ++p;
        break;
      case 0x87:
      case 0xCC:
        out += u"\r\n";
        ++p;
        break;
      case 0xCF:
        if (!undo) out += u"\r\n";
        ++p;
        break;
      case 0xF0:
        // Returns what was gathered so far; a break would leave only the switch, with p unmoved,
        // and loop forever.
        if (p + 4 > end) return out;
        if (d[p + 3] != 0xF0) throw EMSWDocumentError("Incorrect character instead WP_TOP_EXTENDED_CHARACTER");
        // The file puts the character before its set: F0 05 04 F0 is entry 5 of set 4. A set
        // without a table gives 0 and adds nothing.
        if (!undo)
          if (char16_t c = WPExtendedCharacter(d[p + 2], d[p + 1])) out += c;
        p += 4;
        break;
      case 0xF1:
        if (p + 5 > end) return out;
        // A single flag, not a depth: one end code closes however many starts came before, and
        // other values leave it as it is.
        if (d[p + 1] == 0)
          undo = true;
        else if (d[p + 1] == 1)
          undo = false;
        p += 5;
        break;
      case 0xF2:
      case 0xF3: p += 3; break;
      default: ++p; break;
    }
  }
  return out;
}

void ReadWordPerfectText(const std::u16string& diskFile, std::u16string& text) {
  // Emptied first, so that an exception leaves no old text with the caller.
  text.clear();
  TWordPerfectFile doc;
  doc.LoadFromFile(diskFile);
  if (doc.IsPasswordProtected()) throw EConvertPassword();
  text = doc.TakeLines().Text();
}
