// The Lotus 1-2-3 worksheet reader: record files of the WKS, WK1 and WR1 family (cells addressed by column
// and row) and of the WK3 and WK4 family (cells addressed by row, sheet and column), into the cell model of
// TSpreadSheetFile. Only cell values and sheet names are kept for the text; formats and widths feed the
// model only.
#pragma once

#include "convert/SpreadSheetFile.h"

enum TWKSVersion : uint8_t { wvUnknown, wvWKS1, wvWKS2, wvWR1, wv123, wvWKS3, wvWKS4 };

class TLotus123 : public TSpreadSheetFile {
 public:
  using TSpreadSheetFile::TSpreadSheetFile;
  static constexpr int64_t kRecordBufferSize = 32768;

  TWKSVersion Version() const { return version_; }
  bool IsPasswordProtected() const override { return password_; }
  void BeginLoad() override;
  void LoadFromFile(const std::u16string& fileName) override;
  // Reads the records from the stream's position to its end; EWKSPassword on a password record.
  void LoadFromStream(TStream& stream) override;

 private:
  // Handles one record; false ends the load (an old version that is not read).
  bool Record(uint16_t type, const uint8_t* d, int64_t len);
  void CellAt(const uint8_t* d, int64_t len, int64_t need, const TSheetValue& value, TSheetCellType type);
  void SheetName(const uint8_t* d, int64_t len);

  TWKSVersion version_ = wvUnknown;
  bool password_ = false;
};
