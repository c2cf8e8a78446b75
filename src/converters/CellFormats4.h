// Cell formats and number formats of a workbook. Every cell points at a cell format (an XF record of a BIFF
// file or a cellXfs entry of an XLSX package); a cell format names a number format by id; a number format is a
// mask text such as "#,##0.00". Ids 0 to 58 are built in; FORMAT records and numFmt elements register more.
//
// A number-format id that nothing registered renders as General (the empty mask): one missing FORMAT record
// must not make a whole workbook unreadable. Usage counts keep formats that cells no longer use removable, but
// only formats at or above the delete index, and every format stays protected while a workbook loads (Clear
// and SetDefaultXc2007 protect them all until UpdateDeleteIndex), so that a cell replaced during a load never
// shifts the indexes the rest of the file refers to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converters/ExcelMask4.h"
#include "converters/XLSFormatSettings4.h"
#include "converters/XLSUtils4.h"

inline constexpr std::u16string_view kMsgAddDefaultsNotEmpty = u"Add default formats when not empty.";
inline constexpr std::u16string_view kMsgCellFormatNoParent = u"CellFormat has no parent";

class TNumberFormat {
 public:
  uint16_t FHash = 0;  // of the mask text's UTF-16 bytes; 0 for an empty text
  std::u16string FValue;
  int32_t FIndexId = 0;
  int32_t FUsageCount = 0;  // negative: a built-in entry
  bool IsDefault() const { return FUsageCount < 0; }
  void SetValue(std::u16string_view Value);
  // FValue parsed, made on first use and made again when FValue no longer equals its text.
  mutable std::unique_ptr<TExcelMask> FParsedMask;
};

// The number formats, kept in ascending id order while sorted; lookup by id is a binary search (the list is
// sorted first when an append left it unsorted), lookup by text compares the 16-bit hash before the text.
class TNumberFormats {
 public:
  static constexpr int32_t kLastBuiltInId = 58;

  // Every entry gone, then the built-in table for ids 0 to 58 with usage -1.
  void SetDefault();
  void Clear();
  // The id of an equal text (usage + 1); an empty text is id 0; else a new id after the largest so far.
  int32_t Add(std::u16string_view Value);
  // A FORMAT record: the entry with that id takes the text (a built-in's usage becomes UsageCount, another's
  // grows by it); otherwise a new entry.
  void AddSorted(std::u16string_view Value, int32_t IndexId, int32_t UsageCount);
  // An XLSX numFmt: ids the format reserves for its built-ins change nothing; an id already present takes
  // the text; otherwise a new entry with usage 1.
  void AddSortedEx12(std::u16string_view Value, int32_t IndexId);
  // Ids 0 to 58 are left alone; a missing id is ignored (it renders as General).
  void IncUsageById(int32_t IndexId);
  // Ids 0 to 58, built-ins and missing ids are left alone; else usage - 1, the entry removed below 1.
  void DeleteById(int32_t IndexId);
  void Sort();

  const TNumberFormat* FindById(int32_t IndexId) const;
  // The mask text of an id; "" (General) for an id without an entry.
  std::u16string TextById(int32_t IndexId) const;
  // The id of an entry with this text; -1 when none.
  int32_t FindByText(std::u16string_view Value) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TNumberFormat& operator[](int I) const { return *FItems[static_cast<size_t>(I)]; }
  int32_t CurrentId() const { return FCurrentId; }
  bool Sorted() const { return FSorted; }

  // The ids an XLSX numFmt may not redefine.
  static bool IsEx12BuiltIn(int32_t IndexId);

 private:
  TNumberFormat* MutableById(int32_t IndexId);
  int Position(int32_t IndexId) const;  // -1 when missing

  mutable std::vector<std::unique_ptr<TNumberFormat>> FItems;
  int32_t FCurrentId = 0;
  mutable bool FSorted = true;
};

class TCellFormats;

// The 20 bytes of a BIFF8 XF record after its header, in file order.
struct TRecXF8 {
  uint16_t FontIndex = 0;
  uint16_t NumFmtIndex = 0;
  uint16_t Data1 = 0x0001, Data2 = 0x0020, Data3 = 0, Data4 = 0, Data5 = 0x2040;
  uint32_t Data6 = 0x00102040;
  uint16_t Data7 = 0x20C0;
  bool operator==(const TRecXF8&) const = default;
};

class TCellFormat {
 public:
  explicit TCellFormat(TCellFormats* Parent);
  virtual ~TCellFormat();
  TCellFormat(const TCellFormat&) = delete;
  TCellFormat& operator=(const TCellFormat&) = delete;

  TCellFormats* Parent() const { return FParent; }
  int Index() const { return FIndex; }
  int32_t UsageCount() const { return FUsageCount; }
  uint16_t FontIndex() const { return FXF.FontIndex; }
  void SetFontIndex(uint16_t V) { FXF.FontIndex = V; }
  const TRecXF8& XF() const { return FXF; }
  TRecXF8& XF() { return FXF; }

  virtual int32_t NumberFormatIndex() const { return FXF.NumFmtIndex; }
  virtual void SetNumberFormatIndex(int32_t V) { FXF.NumFmtIndex = static_cast<uint16_t>(V); }
  // The mask text of the number-format id; "" without a parent or for an id nothing registered.
  virtual std::u16string NumberFormat() const;
  // Registers the text (TNumberFormats::Add) and takes its id; "CellFormat has no parent" outside a list.
  virtual void SetNumberFormat(std::u16string_view Value);
  // True for number-format ids 14 and 20 only.
  virtual bool FormatIsDateTime() const;
  // The record bytes; one more usage of the number format.
  virtual void Assign(const TCellFormat& Source);
  virtual bool Equal(const TCellFormat& F) const { return FXF == F.FXF; }

  // A BIFF8 XF record body (20 bytes); a BIFF5/BIFF7 XF body (16 bytes), rebuilt in the BIFF8 layout. Both
  // count one usage of the number-format id. Shorter data reads as zero bytes.
  void FromXF8(const uint8_t* P, size_t Size);
  void FromXF7(const uint8_t* P, size_t Size);

 private:
  friend class TCellFormats;
  TCellFormats* FParent;
  int FIndex = -1;
  int32_t FUsageCount = 0;
  TRecXF8 FXF;
};

// A cell format of an XLSX workbook: the number-format id is its own 32-bit field.
class TCellFormatEx12 : public TCellFormat {
 public:
  using TCellFormat::TCellFormat;
  int32_t NumberFormatIndex() const override { return FNumFmtIndex; }
  void SetNumberFormatIndex(int32_t V) override { FNumFmtIndex = V; }
  bool FormatIsDateTime() const override { return false; }

  int32_t FStyleXF = 0, FFill = 0, FBorder = 0, FFont = 0, FApply = 0;
  int32_t FNumFmtIndex = 0;
  bool FRelativeIndent = false, FReadingOrder = false, FQuotePrefix = false, FPivotButton = false;
};

class TCellFormats {
 public:
  static constexpr int kDefaultFormat = 15;
  static constexpr int kDefaultCount = 21;
  static constexpr int kProtectAll = std::numeric_limits<int>::max();

  // The master list gets its defaults at once (SetDefault).
  explicit TCellFormats(bool IsMaster = true);
  ~TCellFormats();
  TCellFormats(const TCellFormats&) = delete;
  TCellFormats& operator=(const TCellFormats&) = delete;

  // Empties the formats and the number formats; every format added from now on stays protected until
  // UpdateDeleteIndex. No cell may still use a format.
  void Clear();
  // Master only: built-in number formats, the 21 default formats, one more new format; delete index 22.
  // "Add default formats when not empty." for a list that holds formats.
  void SetDefault();
  // Built-in number formats and the 21 default formats (before an XLSX load, whose cellXfs follow at 21).
  void SetDefaultXc2007();
  TCellFormat* Add();
  TCellFormatEx12* AddEx12();
  // Removes the format; later formats move down by one.
  void Delete(int Index);
  // Protects every format now in the list (after a load).
  void UpdateDeleteIndex() { FDeleteIndex = Count(); }
  int DeleteIndex() const { return FDeleteIndex; }
  TCellFormat* Find(const TCellFormat& F) const;
  int FindIndex(const TCellFormat& F) const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TCellFormat* operator[](int I) const { return FItems[static_cast<size_t>(I)].get(); }
  // The format a cell with this index gets: an index not below the count gives format 15 (the last format
  // when there are fewer; nullptr for an empty list).
  TCellFormat* FormatForCell(int Index) const;

  TNumberFormats& NumberFormats() { return FNumberFormats; }
  const TNumberFormats& NumberFormats() const { return FNumberFormats; }

  // A cell took / let go of a format. Letting go removes a format at or above the delete index whose
  // usage falls below 1.
  void AddUsage(TCellFormat* F) { ++F->FUsageCount; }
  void ReleaseUsage(TCellFormat* F);

  // --- Numbers as cell texts (CellText4.cpp).
  // The locale settings of the texts: the process's set unless one was given (it must outlive the list).
  const TXLSFormatSettings& FormatSettings() const { return FSettings ? *FSettings : TXLSFormatSettings::Process(); }
  void SetFormatSettings(const TXLSFormatSettings* Settings) { FSettings = Settings; }
  // Value as the cell format FormatIndex shows it: format index 0 (and an index outside the list) in the
  // general format; number-format id 11 in the exponent form with 3 digits and 2 exponent digits; 12 and 13 as
  // fractions up to 9 and 99; 14 and 20 as the locale's short date and short time; any other id through its
  // mask, which is parsed once and kept with the number format. An empty mask, a missing id and a mask longer
  // than 255 characters render in the general format (a single bad format must not fail a whole workbook).
  std::u16string FormatCellNumber(int FormatIndex, double Value) const;
  // Value through the mask of a number-format id, as above for ids other than 11 to 14 and 20.
  std::u16string FormatByMask(int32_t NumberFormatId, double Value) const;

 private:
  const TExcelMask& ShortDateTimeMask(bool Time) const;
  const TXLSFormatSettings* FSettings = nullptr;
  // The short date and short time of the settings they were made for.
  mutable std::unique_ptr<TExcelMask> FShortDate, FShortTime;
  mutable const TXLSFormatSettings* FShortFor = nullptr;

  void AddDefaults();
  std::vector<std::unique_ptr<TCellFormat>> FItems;
  TNumberFormats FNumberFormats;
  int FDeleteIndex = kProtectAll;
  bool FIsMaster;
};
