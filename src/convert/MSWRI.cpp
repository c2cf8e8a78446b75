// Reading Write documents. The page and position numbers come from the file, so every one is bounded by
// the file's size and each page's entry count by what fits the page.
#include "convert/MSWRI.h"

#include <algorithm>
#include <vector>

#include "convert/LittleEndian.h"
#include "convert/TarvexConvertPrefs.h"
#include "model/TarvexDocumentSignatures.h"

namespace {

struct TRun {
  int64_t First, Last;  // [First, Last)
  bool Dropped;
};

// The runs of the pages from page first on while pages remain before pageEnd: each page's fcFirst must
// continue where the previous page ended; the runs stop with the one that reaches fcMac.
std::vector<TRun> ReadRuns(const std::vector<uint8_t>& file, int64_t first, int64_t pageEnd, int64_t fcMac,
                           bool paragraphs) {
  std::vector<TRun> runs;
  int64_t expected = TWRIFile::kPageSize;
  for (int64_t page = first; page < pageEnd; ++page) {
    const uint8_t* d = file.data() + page * TWRIFile::kPageSize;
    if (static_cast<int64_t>(LeU32(d)) != expected) throw EMSWDocumentError("fcFirst wrong");
    const int count = std::min<int>(d[127], TWRIFile::kMaxPageEntries);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = d + 4 + i * 6;
      const int64_t last = std::clamp<int64_t>(LeU32(e), expected, fcMac);
      const uint16_t offset = LeU16(e + 4);
      bool dropped = false;
      if (paragraphs && offset != 0xFFFF && 4 + offset < TWRIFile::kPageSize) {
        const uint8_t* props = d + 4 + offset;
        // The property bytes must lie inside the page: length at 0, byte 17 the running-head and picture flags.
        if (props[0] >= 17 && 4 + offset + 17 < TWRIFile::kPageSize) dropped = (props[17] & 0x16) != 0;
      }
      runs.push_back({expected, last, dropped});
      expected = last;
      if (last >= fcMac) return runs;
    }
  }
  return runs;
}

}  // namespace

void TWRIFile::LoadFromFile(const std::u16string& fileName) {
  TMSWBaseDocument::LoadFromFile(fileName);
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TWRIFile::LoadFromStream(TStream& stream) {
  TMSWBaseDocument::LoadFromStream(stream);
  const int64_t size = std::max<int64_t>(0, stream.Size() - stream.Position());
  std::vector<uint8_t> file(static_cast<size_t>(size));
  stream.ReadBuffer(file.data(), size);
  if (size < kPageSize) throw EMSWDocumentError("The document is too short for a Write header.");
  const int64_t pages = size / kPageSize;
  const int64_t fcMac = std::clamp<int64_t>(LeU32(file.data() + 14), kPageSize, size);
  const int64_t pnPara = LeU16(file.data() + 18);
  const int64_t pnChar = (fcMac + 127) / kPageSize;
  // The character runs only split the text; their pages must still chain.
  ReadRuns(file, pnChar, std::min(pnPara, pages), fcMac, false);
  std::u16string text;
  for (const TRun& run : ReadRuns(file, pnPara, pages, fcMac, true)) {
    if (run.Dropped) continue;
    for (int64_t i = run.First; i < run.Last; ++i) text += file[i] == 0x0C ? u'\n' : static_cast<char16_t>(file[i]);
  }
  AddText(HeaderText() + text + FooterText(), MutableLines());
}

bool ReadWriteText(const std::u16string& diskFile, std::u16string& text) {
  text.clear();
  TFileStream stream(diskFile, TFileStream::fmOpenRead);
  uint8_t head[6] = {};
  const int64_t got = stream.Read(head, 6);
  if (!IsWriteFileHeader(head, got)) return false;
  stream.SetPosition(0);
  TWRIFile doc;
  doc.LoadFromStream(stream);
  text = doc.TakeLines().Text();
  return true;
}
