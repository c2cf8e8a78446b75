// Cell values as text: per cell kind, through the cell's number format, with the workbook's boolean texts and
// the error texts. See CellText4.h, CellFormats4.h (FormatCellNumber) and CellStorage4.h (GetAsFmtString).
#include "converters/CellText4.h"

#include <cmath>
#include <cstdio>

#include "converters/Cell4.h"
#include "converters/CellFormats4.h"
#include "converters/CellStorage4.h"
#include "converters/ExcelMask4.h"
#include "converters/XLSSheet4.h"

namespace {

// Turns a cell's stored value into the text shown for it. GetAsFmtString picks the text by cell
// kind; numbers go through the cell's format to FormatCellNumber, which renders a few format ids
// itself and hands the rest to FormatByMask. TSheet::GetAsString shares that path except for
// numbers, which it writes in the general format. Parsed masks are kept between calls, so these
// const methods still write to the format objects.
constexpr std::u16string_view kErrorTexts[] = {
    u"[int] No error value", u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!", u"#NAME?", u"#NUM!", u"#N/A"};

std::u16string FractionText(int Numerator, int Denominator) {
  char Buffer[32];
  // Two ints of at most 11 characters, the slash and the terminator need 24 bytes, so Length is
  // the length of the whole text.
  const int Length = std::snprintf(Buffer, sizeof Buffer, "%d/%d", Numerator, Denominator);
  return std::u16string(Buffer, Buffer + Length);
}

// BooleanTexts returns a reference to this object, so it must have static lifetime.
const TXLSBooleanTexts kDefaultBooleanTexts;

}  // namespace

std::u16string_view CellErrorText(TCellError Value) {
  // The enum value is the table position, so the order of kErrorTexts must follow TCellError. The
  // cast turns a negative value into a huge one, and one comparison covers both ends.
  return static_cast<size_t>(Value) < std::size(kErrorTexts) ? kErrorTexts[Value] : kErrorTexts[0];
}

std::u16string FormatFraction(int MaxDenominator, double Value, const TXLSFormatSettings& Settings) {
  if (!std::isfinite(Value) || Value == std::trunc(Value)) return TExcelMask::General(Value, Settings);
  const bool Negative = Value < 0;
  // The sign comes off before the split because floor rounds down: -2.5 would split into -3 and
  // 1/2.
  Value = std::fabs(Value);
  std::u16string Prefix;
  const double Whole = std::floor(Value);
  if (Whole > 0) {
    Prefix = TExcelMask::General(Whole, Settings) + u" ";
    Value -= Whole;
  }
  int64_t N = 0, D = 1;
  // Value is below 1 here, so N never exceeds D and both fit an int. For 2.75 and a limit of 9,
  // the search for 0.75 goes 1/2, 2/3, 3/4, giving "2 3/4".
  TExcelMask::ClosestFraction(Value, MaxDenominator, N, D);
  // With a limit of 9, -0.01 gives "0/1", but -2.01 keeps its sign through the whole part: "-2
  // 0/1".
  const bool Sign = Negative && (N != 0 || !Prefix.empty());
  return (Sign ? u"-" : u"") + Prefix + FractionText(static_cast<int>(N), static_cast<int>(D));
}

// --- TCellFormats -----------------------------------------------------------------------------------------------

const TExcelMask& TCellFormats::ShortDateTimeMask(bool Time) const {
  const TXLSFormatSettings& Settings = FormatSettings();
  // The key is the address of the settings object, not its contents: patterns changed inside the
  // same object do not rebuild the masks.
  if (FShortFor != &Settings || !FShortDate) {
    FShortDate = std::make_unique<TExcelMask>(&Settings);
    FShortDate->SetLocalePattern(Settings.ShortDateFormat, true);
    FShortTime = std::make_unique<TExcelMask>(&Settings);
    FShortTime->SetLocalePattern(Settings.ShortTimeFormat, false);
    // Set last, so that an exception while building leaves the old key and the next call builds
    // both masks again.
    FShortFor = &Settings;
  }
  return Time ? *FShortTime : *FShortDate;
}

std::u16string TCellFormats::FormatCellNumber(int FormatIndex, double Value) const {
  const TXLSFormatSettings& Settings = FormatSettings();
  if (FormatIndex <= 0 || FormatIndex >= Count()) return TExcelMask::General(Value, Settings);
  const int32_t Id = FItems[static_cast<size_t>(FormatIndex)]->NumberFormatIndex();
  switch (Id) {
    // Three significant digits and at least two exponent digits: 12345 gives "1.23E+04" with a
    // point as separator. The ids handled here never consult FNumberFormats.
    case 11: return TExcelMask::ExponentForm(Value, 3, 2, Settings);
    case 12: return FormatFraction(9, Value, Settings);
    case 13: return FormatFraction(99, Value, Settings);
    case 14: return ShortDateTimeMask(false).FormatNumber(Value, Settings);
    case 20: return ShortDateTimeMask(true).FormatNumber(Value, Settings);
    default: return FormatByMask(Id, Value);
  }
}

std::u16string TCellFormats::FormatByMask(int32_t NumberFormatId, double Value) const {
  const TXLSFormatSettings& Settings = FormatSettings();
  const TNumberFormat* Format = FNumberFormats.FindById(NumberFormatId);
  // SetMask throws on a mask over kMaxMaskLength; testing the length first shows such a number in
  // the general format instead.
  if (!Format || Format->FValue.empty() || Format->FValue.size() > TExcelMask::kMaxMaskLength)
    return TExcelMask::General(Value, Settings);
  // Parsed on first use, and again when the format's text no longer equals the one parsed.
  if (!Format->FParsedMask || Format->FParsedMask->Mask() != Format->FValue) {
    auto Mask = std::make_unique<TExcelMask>(&Settings);
    Mask->SetMask(Format->FValue);
    // Stored after SetMask has succeeded, so a failed parse leaves the earlier mask in place.
    Format->FParsedMask = std::move(Mask);
  }
  return Format->FParsedMask->FormatNumber(Value, Settings);
}

// --- Cell stores and sheets -------------------------------------------------------------------------------------

const TXLSBooleanTexts& TCellValues::BooleanTexts() const {
  return FParent ? FParent->FBooleanTexts : kDefaultBooleanTexts;
}

std::u16string TCellValues::GetAsString(int Col, int Row) {
  const TCell* C = GetCell(Col, Row);
  // A formula with a text result gives an empty string here; GetAsFmtString returns its stored
  // text.
  return C && C->CellType() == ctString ? static_cast<const TStringCell*>(C)->Text() : std::u16string();
}

std::u16string TCellValues::GetAsFmtString(int Col, int Row) {
  const TCell* C = GetCell(Col, Row);
  if (!C) return {};
  auto Number = [C](double Value) {
    const TCellFormat* F = C->Format();
    // Without an owning TCellFormats there is no format list to look the index up in, so the
    // process-wide settings serve.
    if (!F || !F->Parent()) return TExcelMask::General(Value, TXLSFormatSettings::Process());
    return F->Parent()->FormatCellNumber(F->Index(), Value);
  };
  auto Boolean = [this](bool Value) { return Value ? BooleanTexts().StrTRUE : BooleanTexts().StrFALSE; };
  switch (C->CellType()) {
    case ctFloat: return Number(static_cast<const TFloatCell*>(C)->FValue);
    case ctString: return static_cast<const TStringCell*>(C)->Text();
    case ctBoolean: return Boolean(static_cast<const TBooleanCell*>(C)->FValue);
    case ctError: return std::u16string(CellErrorText(static_cast<const TErrorCell*>(C)->FValue));
    case ctNumberFormula: return Number(static_cast<const TNumberFormulaCell*>(C)->FNumberValue);
    case ctNumberArrayFormula: return Number(static_cast<const TNumberArrayFormulaCell*>(C)->FNumberValue);
    case ctStringFormula: return static_cast<const TStringFormulaCell*>(C)->FStringValue;
    case ctStringArrayFormula: return static_cast<const TStringArrayFormulaCell*>(C)->FStringValue;
    case ctBooleanFormula: return Boolean(static_cast<const TBooleanFormulaCell*>(C)->FBooleanValue);
    case ctErrorFormula: return std::u16string(CellErrorText(static_cast<const TErrorFormulaCell*>(C)->FErrorValue));
    default: return {};
  }
}

std::u16string TSheet::GetAsString(int Col, int Row) {
  const TCell* C = FCells->GetCell(Col, Row);
  if (!C) return {};
  switch (C->CellType()) {
    case ctFloat:
    case ctNumberFormula:
    // The cell's number format is passed over: 0.256 under a percent format reads "0.256", and a
    // date reads as its serial number.
    case ctNumberArrayFormula: return TExcelMask::General(FCells->GetAsFloat(Col, Row), FFormats->FormatSettings());
    default:
      // Texts, booleans and errors show the same with or without formats.
      return FCells->GetAsFmtString(Col, Row);
  }
}
