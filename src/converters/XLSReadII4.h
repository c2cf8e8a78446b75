// The record reader of binary workbooks (BIFF2 to BIFF8): TXLSReadII walks the records of the workbook stream
// from the first BOF to the EOF of the last sheet and fills the workbook: one sheet per worksheet substream,
// every cell record as a cell, the shared strings, the cell and number formats, and the decryption a FILEPASS
// record asks for. Records that bear on nothing the workbook keeps are passed over with the keystream kept in
// step. Chart substreams (chart sheets and charts embedded in a worksheet) are passed over whole.
//
// Every count read from a record is bounded by the record's own length; formula tokens are never copied from a
// shared formula into a cell (formulas are not evaluated, the cached result is what a cell shows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converters/XLSStream4.h"

class TXLSReadWriteII4;
class TSheet;

inline constexpr std::u16string_view kMsgBadRecord = u"Bad record in file";
inline constexpr std::u16string_view kMsgInvalidBOFSize = u"Invalid BOF size";
inline constexpr std::u16string_view kMsgBIFF4Workbook = u"BIFF4 Workbook unhandled";
inline constexpr std::u16string_view kMsgUnexpectedSHRFMLA = u"Unxepected SHRFMLA";
inline constexpr std::u16string_view kMsgCRNMissing = u"CRN record missing";
inline constexpr std::u16string_view kMsgXorEncryption = u"File encrypted with non-standard key. French?";
inline constexpr std::u16string_view kMsgUnknownEncryption = u"Can not read file, unknown type of encryption.";
inline constexpr std::u16string_view kMsgPasswordRequired = u"File is encrypted. Password required.";
inline constexpr std::u16string_view kMsgPasswordMissing = u"Password is missing.";
inline constexpr std::u16string_view kMsgInvalidPassword = u"Invalid password";

// Deepest nesting of BOF records inside a passed-over chart substream.
inline constexpr int kMaxChartNesting = 16;

class TXLSReadII {
 public:
  explicit TXLSReadII(TXLSReadWriteII4& Workbook);
  ~TXLSReadII();
  TXLSReadII(const TXLSReadII&) = delete;
  TXLSReadII& operator=(const TXLSReadII&) = delete;

  // Reads the whole workbook; raises on the first error, wrapped as "Error on reading record # ...".
  void LoadFromStream(TStream* Stream);

 private:
  struct TArea {
    int Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
    bool Holds(int Col, int Row) const { return Row >= Row1 && Row <= Row2 && Col >= Col1 && Col <= Col2; }
  };

  void ReadBody(bool Decrypted);
  // Returns false when the record ends the reading.
  bool HandleRecord();
  void RecBOF();
  bool RecEOF();
  void RecBoundsheet();
  void RecFormat();
  void RecXF();
  void RecFilePass();
  void RecDimensions(bool Biff8Layout);
  void RecXCT();
  void RecLabel();
  void RecFormula();
  void RecFormulaBiff2();
  void RecFormulaBiff34();
  // The cached result of a formula whose kind byte is at KindAt and whose value byte is at KindAt + 2.
  void FormulaResult(int Col, int Row, int XF, const uint8_t* Tokens, int DataSize, int FmlaSize, int KindAt);
  // A STRING record following a formula: its text, or false when the next record is none.
  bool ReadFormulaString(std::u16string& Text);
  // Reads the next record whole into Into (header checked by the caller with PeekHeader).
  void ReadNextRecord(std::vector<uint8_t>& Into);
  void SkipSubstream();
  TSheet* Sheet();

  uint16_t U16(size_t At) const;
  uint32_t U32(size_t At) const;
  double Dbl(size_t At) const;

  TXLSReadWriteII4& FWorkbook;
  TXLSStream FXLSStream;
  std::vector<uint8_t> PBuf;
  TBIFFHeader Header;
  std::vector<std::u16string> FBoundsheets;
  int FBoundsheetIndex = -1;
  int FCurrSheet = -1;
  bool FInSheet = false;
  uint32_t FBIFFVer = 0;
  bool FIsXLS137 = false;
  bool FInUserView = false;
  std::vector<TArea> FSharedFormulas;
  bool FHasLastArray = false;
  TArea FLastARRAY;
  std::vector<uint8_t> FLastARRAYData;
  std::vector<uint8_t> FScratch;
};
