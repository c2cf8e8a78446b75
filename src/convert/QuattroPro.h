// The Quattro Pro reader: DOS-era record files (WQ1, WQ2, WKQ, WB3) and Windows workbooks, whose records lie
// in the "..._MAIN" stream of a compound file, into the cell model of TSpreadSheetFile. Workbooks keep their
// texts in a string table and their cells in column blocks that repeat values over runs of rows.
#pragma once

#include "convert/MSWBase.h"
#include "convert/SpreadSheetFile.h"

enum TWQVersion : uint8_t { qvUnknown, qvWQ1, qvWQ2, qvWKQ, qvWB3, qvQP9 };

class TQuattroPro : public TSpreadSheetFile {
 public:
  using TSpreadSheetFile::TSpreadSheetFile;

  TWQVersion Version() const { return version_; }
  const TWideStrings& StringTable() const { return strings_; }
  TSummaryInformation SummaryInformation;

  void BeginLoad() override;
  void LoadFromFile(const std::u16string& fileName) override;
  // A compound file is read as a workbook, anything else as a record file.
  void LoadFromStream(TStream& stream) override;

 private:
  void ReadRecordFile(TStream& stream);
  void ReadWorkbook(TStream& stream);
  void Record(uint16_t type, const uint8_t* d, int64_t len);
  void WorkbookRecord(uint16_t type, const uint8_t* d, int64_t len);
  void CellBlock(const uint8_t* d, int64_t len);
  void ColumnWidths(const uint8_t* d, int64_t len);
  std::u16string TableString(uint32_t index) const;

  TWQVersion version_ = qvUnknown;
  int currentSheet_ = 0;
  int currentColumn_ = -1;
  TWideStrings strings_;
};
