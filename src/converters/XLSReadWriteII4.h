// The workbook: TXLSReadWriteII4 owns everything read from one binary spreadsheet file (the sheets and their
// cells, the shared strings, the cell and number formats, a count of the fonts) and loads it with
// LoadFromStream. Only what reading needs is here: there is no writing, calculation or drawing.
//
// The column and row limits of cell references are the workbook's own (TXLSLimits, set by SetVersion), not
// the process's, so two workbooks never disturb each other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "converters/CellFormats4.h"
#include "converters/SST4.h"
#include "converters/XLSSheet4.h"
#include "converters/XLSUtils4.h"
#include "platform/stream.h"

class TXLSReadWriteII4;
struct TXLSXBudget;

using TPasswordEvent = std::function<void(TXLSReadWriteII4& Sender, std::u16string& Password)>;
using TIntegerEvent = std::function<void(TXLSReadWriteII4& Sender, int Value)>;

// The largest record body of a version.
inline constexpr int kXLSRecordBufferSize8 = 8224;
inline constexpr int kXLSRecordBufferSizeOld = 2080;

class TXLSReadWriteII4 {
 public:
  // One empty worksheet, version xvExcel97.
  TXLSReadWriteII4();
  virtual ~TXLSReadWriteII4();
  TXLSReadWriteII4(const TXLSReadWriteII4&) = delete;
  TXLSReadWriteII4& operator=(const TXLSReadWriteII4&) = delete;

  // The version, the record buffer size (8224 from xvExcel97 on, else 2080) and the reference limits.
  void SetVersion(TExcelVersion Value);
  TExcelVersion Version() const { return FVersion; }
  TExcelVersion OrigVersion() const { return FOrigVersion; }
  int RecordBufferSize() const { return FRecordBufferSize; }
  const TXLSLimits& Limits() const { return FLimits; }

  // Everything emptied: one empty worksheet, default formats, the aborted flag cleared.
  void Clear();
  // Clear, then marks the load aborted (a password handler stops a load this way).
  void Abort();
  bool Aborted() const { return FAborted; }

  // Reads a binary workbook from Stream, which holds a whole compound file; nullptr opens Filename (a
  // compound file, or a plain BIFF2-BIFF4 file). Raises the reader's errors; a load that created no sheet
  // leaves one empty worksheet.
  void LoadFromStream(TStream* Stream);
  // Reads an XLSX package from Stream (from its current position to its end) through TXLSRead2007XML with
  // Budget; the version becomes xvExcel2007. Raises as LoadFromStream.
  void LoadFromStreamXML(TStream* Stream, const TXLSXBudget& Budget);
  void LoadFromStreamXML(TStream* Stream);
  // LoadFromStream(nullptr) with OrigVersion set.
  void Read();

  // A FORMAT record: the number-format text Fmt under id Index.
  void AddNumberFormat(std::u16string_view Fmt, int Index) { FFormats.NumberFormats().AddSorted(Fmt, Index, 1); }

  TSheets& Sheets() { return FSheets; }
  TSST2& SST() { return FSST; }
  TCellFormats& Formats() { return FFormats; }
  int FontCount() const { return FFontCount; }
  void AddFont() { ++FFontCount; }

  std::u16string Filename;
  bool ReadOnly = false;
  bool IsMac = false;
  bool PreserveMacros = true;
  bool ShowFormulas = false;
  std::u16string Password;
  TPasswordEvent OnPassword;
  TIntegerEvent OnProgress;

 private:
  // Runs a reader; afterwards (also after a failure) a workbook without sheets gets its empty one, and after
  // success the formats are protected and every sheet finishes its load.
  void RunLoad(const std::function<void()>& Reader);
  TSST2 FSST;
  TCellFormats FFormats;
  TXLSLimits FLimits;
  TSheets FSheets;  // after the parts it refers to
  TExcelVersion FVersion = xvExcel97;
  TExcelVersion FOrigVersion = xvNone;
  int FRecordBufferSize = kXLSRecordBufferSize8;
  int FFontCount = 0;
  bool FAborted = false;
};
