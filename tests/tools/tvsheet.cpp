// tvsheet: the text of an old document or spreadsheet read in process, as the conversion routes build it,
// in UTF-8 on stdout (form feeds, TABs and CR LF as they are).
//
//   tvsheet --as wp|wri|quattro|123 FILE             the text (exit 2 when FILE is no Write file for wri,
//                                                     3 when password-protected)
//   tvsheet --as quattro|123 --headers FILE          one line "COL CAPTION" per column header instead
//   tvsheet --write-sample quattro|wp|wri|123 FILE   writes a small file made by the tests' builders
// Errors print their message on stderr and exit 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "../support/OldDocBuilders.h"
#include "convert/MSWPD.h"
#include "convert/MSWRI.h"
#include "convert/SheetsToText.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"

namespace {

void Print(const std::u16string& s) {
  std::string u = plat::Utf16ToUtf8(s);
  std::fwrite(u.data(), 1, u.size(), stdout);
}

std::string Sample(const std::string& kind) {
  using namespace testsupport;
  if (kind == "wp") return BuildWordPerfect("Sample" + Bytes({0x80}) + "text" + Bytes({0xCC, 0xF0, 0, 0x0A, 0xF0}));
  if (kind == "wri") return BuildWrite({{"Head\r\n", 0x02}, {"Sample text\r\n"}});
  if (kind == "123")
    return SheetRecord(0, Le16(4098)) + SheetRecord(22, LotusAddress3(0, 0, 0) + "'Sample" + '\0') +
           SheetRecord(37, LotusAddress3(1, 0, 1) + Le32(1234 * 64 + 17));
  // A compound workbook: a string table, one sheet, a cell block in column A and a number in B2.
  std::string records =
      SheetRecord(1, Le16(0)) + SheetRecord(1031, Le32(1) + std::string(8, '\0') + QuattroStringEntry("Sample")) +
      SheetRecord(1537, Le16(0) + std::string(16, '\0') + QuattroStringEntry("Data")) + SheetRecord(2561, Le16(0)) +
      SheetRecord(3073, Le32(0) + Le32(2) + Bytes({6}) + Le16(0) + Bytes({2}) + Le16(42)) + SheetRecord(2562, "") +
      SheetRecord(3188, Le16(1) + Le32(1) + LeDouble(1234.5));
  return BuildQuattroWorkbook(records);
}

}  // namespace

int main(int argc, char** argv) {
  std::string as, file;
  bool headers = false, sample = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--as" || a == "--write-sample") && i + 1 < argc) {
      sample = a == "--write-sample";
      as = argv[++i];
    } else if (a == "--headers") {
      headers = true;
    } else if (file.empty()) {
      file = a;
    } else {
      file.clear();
      break;
    }
  }
  const bool known = as == "wp" || as == "wri" || as == "quattro" || as == "123";
  if (!known || file.empty() || (headers && (sample || as == "wp" || as == "wri"))) {
    std::fprintf(stderr,
                 "usage: tvsheet --as wp|wri|quattro|123 [--headers] FILE\n"
                 "       tvsheet --write-sample wp|wri|quattro|123 FILE\n");
    return 64;
  }
  std::u16string path = plat::FileNameToUnicode(file);
  try {
    if (sample) {
      std::string bytes = Sample(as);
      TFileStream out(path, TFileStream::fmCreate);
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      return 0;
    }
    std::u16string text;
    TVQEditorColumnHeaderList list;
    if (as == "wp") {
      ReadWordPerfectText(path, text);
    } else if (as == "wri") {
      if (!ReadWriteText(path, text)) return 2;
    } else if (as == "quattro") {
      ReadQuattroText(path, text, headers ? &list : nullptr);
    } else {
      ReadLotusText(path, text, headers ? &list : nullptr);
    }
    if (!headers) {
      Print(text);
      return 0;
    }
    for (const auto& h : list) {
      std::printf("%d ", h->Col);
      Print(h->Caption);
      std::printf("\n");
    }
    return 0;
  } catch (const EConvertPassword& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
