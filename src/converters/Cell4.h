// The cells of a worksheet: one object per stored cell, holding its position, its cell format and its value.
// A cell counts one usage of its format and, for a text cell, one reference to its shared-string entry; both
// are given back when the cell is destroyed, so the formats and the shared string table must outlive every
// cell (the workbook destroys its sheets first).
//
// Formula cells keep what the file stored: the parsed-token bytes of a BIFF formula or the formula text of an
// XLSX one, and the cached result, which is what the conversion shows. Nothing here evaluates a formula.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converters/CellFormats4.h"
#include "converters/SST4.h"
#include "converters/XLSUtils4.h"

enum TCellType : uint8_t {
  ctNoCell,  // no cell stored at the position
  ctBlank,
  ctNotUsed,
  ctInteger,
  ctFloat,
  ctString,
  ctBoolean,
  ctError,
  ctNumberFormula,
  ctStringFormula,
  ctBooleanFormula,
  ctErrorFormula,
  ctNumberArrayFormula,
  ctStringArrayFormula
};

// Options of a formula as a bit set (foACA = bit 0, ...).
enum TFormulaOption : uint8_t { foACA, foBX, foCA, foDEL1, foDEL2, foDT2D, foDTR };
using TFormulaOptions = uint8_t;

class TCell {
 public:
  // The format is the list's format FormatIndex, or format 15 for an index not below the list's count.
  TCell(int Col, int Row, TCellFormats* Formats, int FormatIndex);
  virtual ~TCell();
  TCell& operator=(const TCell&) = delete;

  virtual TCellType CellType() const = 0;
  // A new cell of the same kind, position, value and format.
  virtual std::unique_ptr<TCell> MakeCopy() const = 0;

  int Col() const { return FCol; }
  int Row() const { return static_cast<int>(FRow); }
  TCellFormat* Format() const { return FFormat; }
  // The format's index in the list; 15 for a cell without a format (an empty format list).
  int FormatIndex() const { return FFormat ? FFormat->Index() : TCellFormats::kDefaultFormat; }
  // Takes another format, moving one usage from the old to the new.
  void AssignFormat(TCellFormat* Format);
  bool IsFormula() const { return CellType() >= ctNumberFormula; }

  uint16_t FOptions = 0;

 protected:
  TCell(const TCell& Other);

 private:
  TCellFormat* FFormat = nullptr;
  uint16_t FCol;
  uint32_t FRow;
};

// Gives a cell kind its MakeCopy through its copy constructor.
template <class Derived, class Base>
class TCellCopyable : public Base {
 public:
  using Base::Base;
  std::unique_ptr<TCell> MakeCopy() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

class TBlankCell : public TCellCopyable<TBlankCell, TCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctBlank; }
};

class TFloatCell : public TCellCopyable<TFloatCell, TCell> {
 public:
  TFloatCell(int Col, int Row, TCellFormats* Formats, int FormatIndex, double Value)
      : TCellCopyable(Col, Row, Formats, FormatIndex), FValue(Value) {}
  TCellType CellType() const override { return ctFloat; }
  double FValue;
};

class TBooleanCell : public TCellCopyable<TBooleanCell, TCell> {
 public:
  TBooleanCell(int Col, int Row, TCellFormats* Formats, int FormatIndex, bool Value)
      : TCellCopyable(Col, Row, Formats, FormatIndex), FValue(Value) {}
  TCellType CellType() const override { return ctBoolean; }
  bool FValue;
};

// Never errError (the entry points refuse it).
class TErrorCell : public TCellCopyable<TErrorCell, TCell> {
 public:
  TErrorCell(int Col, int Row, TCellFormats* Formats, int FormatIndex, TCellError Value)
      : TCellCopyable(Col, Row, Formats, FormatIndex), FValue(Value) {}
  TCellType CellType() const override { return ctError; }
  TCellError FValue;
};

// Holds one reference to a shared-string entry (handed over by the constructor) and gives it back.
class TStringCell : public TCell {
 public:
  TStringCell(int Col, int Row, TCellFormats* Formats, int FormatIndex, TSST2* SST, TXLSString* Value)
      : TCell(Col, Row, Formats, FormatIndex), FSST(SST), FValue(Value) {}
  TStringCell(const TStringCell& Other) : TCell(Other), FSST(Other.FSST), FValue(Other.FValue) {
    if (FValue) ++FValue->RefCount;
  }
  ~TStringCell() override {
    if (FSST) FSST->Delete(FValue);
  }
  TCellType CellType() const override { return ctString; }
  std::unique_ptr<TCell> MakeCopy() const override { return std::make_unique<TStringCell>(*this); }
  std::u16string Text() const { return FValue ? FValue->Text() : std::u16string(); }
  TXLSString* Value() const { return FValue; }

 private:
  TSST2* FSST;
  TXLSString* FValue;
};

// A formula: BIFF token bytes (FIsEx12 false: FDataSize bytes, of which FFmlaSize are tokens) or the XLSX
// formula text as UTF-16 bytes (FIsEx12 true).
class TFormulaCell : public TCell {
 public:
  static constexpr uint16_t kNotShared = 0xFFFF;
  using TCell::TCell;
  void SetTokens(const uint8_t* Data, int DataSize, int FmlaSize);
  void SetFormulaText(const std::u16string& Fmla);
  std::u16string FormulaText() const;  // the XLSX text; "" for a BIFF formula

  std::vector<uint8_t> FPTGS;
  int FDataSize = 0;
  int FFmlaSize = 0;
  bool FCalculated = false;
  bool FIsEx12 = false;
  TFormulaOptions FFormulaOptions = 0;
  uint16_t FSharedIndex = kNotShared;
};

class TNumberFormulaCell : public TCellCopyable<TNumberFormulaCell, TFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctNumberFormula; }
  double FNumberValue = 0;
};

class TStringFormulaCell : public TCellCopyable<TStringFormulaCell, TFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctStringFormula; }
  std::u16string FStringValue;
};

class TBooleanFormulaCell : public TCellCopyable<TBooleanFormulaCell, TFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctBooleanFormula; }
  bool FBooleanValue = false;
};

class TErrorFormulaCell : public TCellCopyable<TErrorFormulaCell, TFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctErrorFormula; }
  TCellError FErrorValue = errError;
};

// An array formula keeps a copy of its ARRAY record: the tokens start at byte 14, their count is the word at 12.
class TBaseArrayFormulaCell : public TFormulaCell {
 public:
  using TFormulaCell::TFormulaCell;
  std::vector<uint8_t> FArray;
  bool FIsChild = false;
  int FArraySize() const { return static_cast<int>(FArray.size()); }
};

class TNumberArrayFormulaCell : public TCellCopyable<TNumberArrayFormulaCell, TBaseArrayFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctNumberArrayFormula; }
  double FNumberValue = 0;
};

class TStringArrayFormulaCell : public TCellCopyable<TStringArrayFormulaCell, TBaseArrayFormulaCell> {
 public:
  using TCellCopyable::TCellCopyable;
  TCellType CellType() const override { return ctStringArrayFormula; }
  std::u16string FStringValue;
};
