// Sheets and the sheet list: cell entry points, accessors, dimensions and names. See XLSSheet4.h.
#include "converters/XLSSheet4.h"

#include <algorithm>

// --- TBasicSheet ---------------------------------------------------------------------------------------------

void TBasicSheet::SetName(std::u16string_view Value) {
  std::u16string upper = UpperText(Value);
  if (upper == UpperText(FName)) return;
  // Names must be unique ignoring case: "data" is refused while another sheet is called "Data".
  // The scan finishes before FName changes, so a refused name leaves the sheet as it was.
  for (int i = 0; i < FSheets->Count(); ++i) {
    TSheet* other = (*FSheets)[i];
    if (other != this && UpperText(other->Name()) == upper)
      throw EXLSError(u"Sheet name \"" + std::u16string(Value) + u"\" allready exists");
  }
  FName = std::u16string(Value);
  // The list of names mirrors FName by sheet index. The bounds check covers a sheet that has no
  // entry in the list.
  if (FSheetIndex >= 0 && FSheetIndex < FSheets->FSheetNames.Count()) FSheets->FSheetNames.Put(FSheetIndex, FName);
}

// --- TSheet --------------------------------------------------------------------------------------------------

TSheet::TSheet(TSheets* Sheets, int Number)
    : TBasicSheet(Sheets), FFormats(&Sheets->FFormats), FCells(Sheets->FCellValuesList.Add()) {
  // Number is the list's running creation counter, not the position, so default names go on
  // counting after sheets are deleted or cleared.
  FName = u"Sheet" + plat::AsciiToUtf16(std::to_string(Number));
}

// The cell store belongs to the sheet list's FCellValuesList, not to the sheet. The cells are
// released first, then the store is taken off that list, so the list must still be alive when a
// sheet is destroyed.
TSheet::~TSheet() {
  FCells->Clear();
  FSheets->FCellValuesList.Remove(FCells);
}

// Gatekeeper of the write paths: a position outside the storage range is not an error, but it is
// counted, and DroppedCells reports the total.
bool TSheet::Accept(int Col, int Row) {
  if (TCellStorage::InRange(Col, Row)) return true;
  FCells->CountDropped();
  return false;
}

// Builds a cell of the requested kind and gives it to the store, which takes ownership. The
// position, the format table and the format index come first in the constructor call; the
// remaining arguments are forwarded as the cell's value.
template <class TCellKind, class... Args>
void TSheet::Write(int Col, int Row, int FormatIndex, Args&&... A) {
  if (!Accept(Col, Row)) return;
  FCells->SetCell(Col, Row, std::make_unique<TCellKind>(Col, Row, FFormats, FormatIndex, std::forward<Args>(A)...));
}

void TSheet::IntWriteBlank(int Col, int Row, uint16_t FormatIndex) { Write<TBlankCell>(Col, Row, FormatIndex); }

void TSheet::IntWriteBoolean(int Col, int Row, uint16_t FormatIndex, bool Value) {
  Write<TBooleanCell>(Col, Row, FormatIndex, Value);
}

void TSheet::IntWriteError(int Col, int Row, uint16_t FormatIndex, TCellError Value) {
  // errError stands for no recognised error and cannot be stored. This check comes before the
  // range check, so it raises even for a position that would be dropped.
  if (Value == errError) throw EXLSError(std::u16string(kMsgInvalidCellError));
  Write<TErrorCell>(Col, Row, FormatIndex, Value);
}

void TSheet::IntWriteNumber(int Col, int Row, uint16_t FormatIndex, double Value) {
  Write<TFloatCell>(Col, Row, FormatIndex, Value);
}

// Stores a string cell for an index into the shared table. The range is checked here as well as in
// Write, because the entry's count must not change for a cell that is never stored. As Accept
// returns early, a dropped cell is still counted once.
void TSheet::IntWriteSSTStringIndex(int Col, int Row, uint16_t FormatIndex, int64_t Value) {
  if (!Accept(Col, Row)) return;
  TSST2* sst = FCells->SST();
  TXLSString* entry = sst->Indexed(Value);
  if (entry)
    ++entry->RefCount;
  else
    entry = sst->AddString(u"");
  Write<TStringCell>(Col, Row, FormatIndex, sst, entry);
}

void TSheet::IntWriteSSTString(int Col, int Row, uint16_t FormatIndex, std::u16string_view Value) {
  IntWriteSSTRichString(Col, Row, FormatIndex, Value, {});
}

void TSheet::IntWriteSSTRichString(int Col, int Row, uint16_t FormatIndex, std::u16string_view Value,
                                   const std::vector<TXLSRun>& Runs) {
  // Checked before AddRichString, so that a dropped cell leaves no string behind in the table.
  if (!Accept(Col, Row)) return;
  TSST2* sst = FCells->SST();
  Write<TStringCell>(Col, Row, FormatIndex, sst, sst->AddRichString(Value, Runs));
}

// Takes ownership of a finished formula cell. Callers have already passed Accept, so the position
// is not checked again here.
void TSheet::StoreFormula(int Col, int Row, std::unique_ptr<TFormulaCell> Cell) {
  FCells->SetCell(Col, Row, std::move(Cell));
}

namespace {

template <class TKind>
void SetArray(TKind& Cell, const uint8_t* Arr, int ArrLen, bool IsChild) {
  // A null pointer or a length of zero leaves the cell's array data untouched, while the child
  // flag is set in either case.
  if (Arr && ArrLen > 0) Cell.FArray.assign(Arr, Arr + ArrLen);
  Cell.FIsChild = IsChild;
}

}  // namespace

// Common path of the binary formula writers. It builds the cell, attaches the token bytes, marks
// it as not shared and lets SetValue store the cached result in the field that fits the kind. The
// cell reaches the store only when complete. If Data is null, the data size is taken as 0 whatever
// the caller passed.
template <class TKind, class TSetValue>
void TSheet::WriteBiffFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                              TSetValue&& SetValue) {
  if (!Accept(Col, Row)) return;
  auto c = std::make_unique<TKind>(Col, Row, FFormats, FormatIndex);
  c->SetTokens(Data, Data ? DataSize : 0, FmlaSize);
  c->FSharedIndex = TFormulaCell::kNotShared;
  SetValue(*c);
  StoreFormula(Col, Row, std::move(c));
}

void TSheet::WriteRawNumFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                double Value) {
  WriteBiffFormula<TNumberFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                       [&](TNumberFormulaCell& c) { c.FNumberValue = Value; });
}

void TSheet::WriteRawStrFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                std::u16string_view Value) {
  WriteBiffFormula<TStringFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                       [&](TStringFormulaCell& c) { c.FStringValue = std::u16string(Value); });
}

void TSheet::WriteRawBoolFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                 bool Value) {
  WriteBiffFormula<TBooleanFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                        [&](TBooleanFormulaCell& c) { c.FBooleanValue = Value; });
}

// Value is the raw error code byte of the file; ErrorCodeToCellError translates it. The XLSX
// counterpart, WriteRawEx7ErrFormula, takes a TCellError that is already translated.
void TSheet::WriteRawErrFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                uint8_t Value) {
  WriteBiffFormula<TErrorFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                      [&](TErrorFormulaCell& c) { c.FErrorValue = ErrorCodeToCellError(Value); });
}

// As WriteRawNumFormula, with the array bytes in Arr copied into the cell, so the caller's buffer
// may be reused afterwards. IsChild is stored as passed.
void TSheet::WriteRawNumArrayFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                     double Value, const uint8_t* Arr, int ArrLen, bool IsChild) {
  WriteBiffFormula<TNumberArrayFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                            [&](TNumberArrayFormulaCell& c) {
                                              c.FNumberValue = Value;
                                              SetArray(c, Arr, ArrLen, IsChild);
                                            });
}

void TSheet::WriteRawStrArrayFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                                     std::u16string_view Value, const uint8_t* Arr, int ArrLen, bool IsChild) {
  WriteBiffFormula<TStringArrayFormulaCell>(Col, Row, FormatIndex, Data, DataSize, FmlaSize,
                                            [&](TStringArrayFormulaCell& c) {
                                              c.FStringValue = std::u16string(Value);
                                              SetArray(c, Arr, ArrLen, IsChild);
                                            });
}

// Common path of the XLSX formula writers. Here the formula is kept as text with its option bits,
// where WriteBiffFormula keeps tokens. SharedIndex is cut to 16 bits to fit the field: 65535 stays
// 65535, and 65536 would become 0.
template <class TKind, class TSetValue>
void TSheet::WriteEx7Formula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, TFormulaOptions FmlaOpts,
                             int SharedIndex, TSetValue&& SetValue) {
  if (!Accept(Col, Row)) return;
  auto c = std::make_unique<TKind>(Col, Row, FFormats, FormatIndex);
  SetValue(*c);
  c->SetFormulaText(std::u16string(Fmla));
  c->FFormulaOptions = FmlaOpts;
  c->FSharedIndex = static_cast<uint16_t>(SharedIndex & 0xFFFF);
  StoreFormula(Col, Row, std::move(c));
}

void TSheet::WriteRawEx7NumFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, double Value,
                                   TFormulaOptions FmlaOpts, int SharedIndex) {
  WriteEx7Formula<TNumberFormulaCell>(Col, Row, FormatIndex, Fmla, FmlaOpts, SharedIndex,
                                      [&](TNumberFormulaCell& c) { c.FNumberValue = Value; });
}

void TSheet::WriteRawEx7StrFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla,
                                   std::u16string_view Value, TFormulaOptions FmlaOpts, int SharedIndex) {
  WriteEx7Formula<TStringFormulaCell>(Col, Row, FormatIndex, Fmla, FmlaOpts, SharedIndex,
                                      [&](TStringFormulaCell& c) { c.FStringValue = std::u16string(Value); });
}

void TSheet::WriteRawEx7BoolFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, bool Value,
                                    TFormulaOptions FmlaOpts, int SharedIndex) {
  WriteEx7Formula<TBooleanFormulaCell>(Col, Row, FormatIndex, Fmla, FmlaOpts, SharedIndex,
                                       [&](TBooleanFormulaCell& c) { c.FBooleanValue = Value; });
}

void TSheet::WriteRawEx7ErrFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, TCellError Value,
                                   TFormulaOptions FmlaOpts, int SharedIndex) {
  WriteEx7Formula<TErrorFormulaCell>(Col, Row, FormatIndex, Fmla, FmlaOpts, SharedIndex,
                                     [&](TErrorFormulaCell& c) { c.FErrorValue = Value; });
}

// --- Dimensions and state ------------------------------------------------------------------------------------

bool TSheet::IsEmpty() {
  FCells->BeginIterate();
  bool empty = FCells->GetNext() == nullptr;
  FCells->BeginIterate();
  return empty;
}

// Each of these four setters writes the position twice: in full to FDimension, and capped to the
// old binary limits in FDimensionsRecord. The caps are row 65535 and column 255.
void TSheet::SetFirstRow(uint32_t V) {
  FDimension.Row1 = V;
  FDimensionsRecord.FirstRow = std::min<uint32_t>(V, 65535);
}
void TSheet::SetLastRow(uint32_t V) {
  FDimension.Row2 = V;
  // The record holds the last row plus one. Row 9 is stored as 10, and row 70000 is capped to
  // 65535 and stored as 65536, while FDimension.Row2 keeps 70000.
  FDimensionsRecord.LastRowPlus1 = std::min<uint32_t>(V, 65535) + 1;
}
void TSheet::SetFirstCol(uint32_t V) {
  FDimension.Col1 = V;
  FDimensionsRecord.FirstCol = static_cast<uint16_t>(std::min<uint32_t>(V, 255));
}
void TSheet::SetLastCol(uint32_t V) {
  FDimension.Col2 = V;
  // The cap is applied before adding one, so the largest stored value is 256, which still fits the
  // 16-bit field.
  FDimensionsRecord.LastColPlus1 = static_cast<uint16_t>(std::min<uint32_t>(V, 255) + 1);
}

// Lets the store measure its cells, then passes the result through the setters, so that FDimension
// and the capped record stay in step.
void TSheet::CalcDimensions() {
  FCells->CalcDimensions();
  SetFirstRow(static_cast<uint32_t>(FCells->FirstRow()));
  SetLastRow(static_cast<uint32_t>(FCells->LastRow()));
  SetFirstCol(static_cast<uint32_t>(FCells->FirstCol()));
  SetLastCol(static_cast<uint32_t>(FCells->LastCol()));
}

void TSheet::CalcDimensionsEx() {
  FCells->CalcDimensionsEx();
  SetFirstRow(static_cast<uint32_t>(FCells->FirstRow()));
  SetLastRow(static_cast<uint32_t>(FCells->LastRow()));
  SetFirstCol(static_cast<uint32_t>(FCells->FirstCol()));
  SetLastCol(static_cast<uint32_t>(FCells->LastCol()));
}

// Last step of a load, called by RunLoad for each sheet. The string table is common to the sheets,
// so its own AfterFileRead runs once per sheet and must tolerate repetition.
void TSheet::AfterFileRead(TExcelVersion Version) {
  FCells->SST()->AfterFileRead();
  // For XLSX the reader has already set FDimension. Rebuilding it from the capped record would cut
  // a sheet with 100000 rows down to 65536.
  if (Version > xvExcel97) return;
  // Works from a copy, because the setters below write back into FDimensionsRecord.
  TDimensionsRecord r = FDimensionsRecord;
  SetFirstCol(r.FirstCol);
  SetFirstRow(r.FirstRow);
  // Turns the "plus one" form back into a position: 10 gives last column 9. A stored 0 stays 0
  // instead of wrapping round to the largest unsigned value.
  SetLastCol(r.LastColPlus1 > 0 ? r.LastColPlus1 - 1u : 0u);
  // The signed cast sends values above 2147483647 to row 0 as well, so a damaged count does not
  // become a huge last row.
  SetLastRow(static_cast<int32_t>(r.LastRowPlus1) > 0 ? r.LastRowPlus1 - 1u : 0u);
}

// Returns the sheet to its starting values and drops its cells, row formats and column formats.
// The name and the position in the list are not touched.
void TSheet::ClearData() {
  FTabColor = 64;
  FSheetProtections = 0x7FFF;
  FDimensionsRecord = {};
  FWindow2Flags = 0x04B6;
  FHasDefaultRecords = false;
  FColumnFormats.clear();
  FRowFormats.clear();
  ClearCells();
  FDimension = {};
}

TSheetOptions TSheet::Options() const {
  return FWindow2Flags & (soShowFormulas | soGridlines | soRowColHeadings | soFrozenPanes | soShowZeros);
}

void TSheet::SetOptions(TSheetOptions Value) {
  // Starts again from a fixed base value, so bits outside the five options do not survive from the
  // earlier flags, and such bits in Value are ignored.
  FWindow2Flags = 0x04A0;
  FWindow2Flags |= Value & (soShowFormulas | soGridlines | soRowColHeadings | soFrozenPanes | soShowZeros);
}

// --- Value accessors -----------------------------------------------------------------------------------------

TCellType TSheet::GetCellType(int Col, int Row) {
  TCell* c = GetCell(Col, Row);
  return c ? c->CellType() : ctNoCell;
}

// Accepts plain boolean cells only. A formula with a boolean result has its own cell type,
// ctBooleanFormula, and raises here just as a missing cell does.
bool TSheet::GetAsBoolean(int Col, int Row) {
  TCell* c = GetCell(Col, Row);
  if (!c || c->CellType() != ctBoolean) throw EXLSError(std::u16string(kMsgCellMissingOrWrongType));
  return static_cast<TBooleanCell*>(c)->FValue;
}

TCellError TSheet::GetAsError(int Col, int Row) {
  TCell* c = GetCell(Col, Row);
  if (!c || c->CellType() != ctError) throw EXLSError(std::u16string(kMsgCellMissingOrWrongType));
  return static_cast<TErrorCell*>(c)->FValue;
}

// Chooses the format for a cell written without one. A column's format wins over a row's: with 30
// on column 2 and 40 on row 5, the cell at column 2, row 5 gets 30. An entry equal to the default
// counts as not set, so the search goes on to the rows.
int TSheet::DefaultFormat(int Col, int Row) const {
  for (const auto& [col, format] : FColumnFormats)
    if (col == Col && format != TCellFormats::kDefaultFormat) return format;
  for (const auto& [row, format] : FRowFormats)
    if (row == Row && format != TCellFormats::kDefaultFormat) return format;
  return TCellFormats::kDefaultFormat;
}

namespace {
// Keeps at most one entry per position: an existing one is overwritten in place, otherwise the
// pair is appended. The list is searched from the start, so the cost grows with the number of
// formatted rows or columns.
void SetPositionFormat(std::vector<std::pair<int, int>>& List, int Position, int FormatIndex) {
  for (auto& [pos, format] : List) {
    if (pos == Position) {
      format = FormatIndex;
      return;
    }
  }
  List.emplace_back(Position, FormatIndex);
}
}  // namespace

void TSheet::SetColumnFormat(int Col, int FormatIndex) {
  if (Col >= 0 && Col <= TCellStorage::kMaxCol) SetPositionFormat(FColumnFormats, Col, FormatIndex);
}

void TSheet::SetRowFormat(int Row, int FormatIndex) {
  if (Row >= 0 && Row <= TCellStorage::kMaxRow) SetPositionFormat(FRowFormats, Row, FormatIndex);
}

void TSheet::SetAsBlank(int Col, int Row) {
  Write<TBlankCell>(Col, Row, DefaultFormat(Col, Row));
  // The event fires after the write, and also when the position was out of range and nothing was
  // stored.
  if (FInvalidCellEvent) FInvalidCellEvent(Col, Row);
}

void TSheet::SetAsBoolean(int Col, int Row, bool Value) {
  Write<TBooleanCell>(Col, Row, DefaultFormat(Col, Row), Value);
  if (FInvalidCellEvent) FInvalidCellEvent(Col, Row);
}

void TSheet::SetAsFloat(int Col, int Row, double Value) {
  Write<TFloatCell>(Col, Row, DefaultFormat(Col, Row), Value);
  if (FInvalidCellEvent) FInvalidCellEvent(Col, Row);
}

void TSheet::SetAsString(int Col, int Row, std::u16string_view Value) {
  IntWriteSSTString(Col, Row, static_cast<uint16_t>(DefaultFormat(Col, Row)), Value);
}

// --- Formula results -----------------------------------------------------------------------------------------

namespace {

// Builds a formula cell of another kind at the same position, carrying over the format, tokens,
// sizes, flags and shared index. The cached value is not copied, since its type differs; the
// caller sets it next.
template <class TKind>
std::unique_ptr<TFormulaCell> ReplacementOf(const TFormulaCell& Old, TCellFormats* Formats) {
  auto c = std::make_unique<TKind>(Old.Col(), Old.Row(), Formats, Old.FormatIndex());
  c->AssignFormat(Old.Format());
  c->FPTGS = Old.FPTGS;
  c->FDataSize = Old.FDataSize;
  c->FFmlaSize = Old.FFmlaSize;
  c->FCalculated = Old.FCalculated;
  c->FIsEx12 = Old.FIsEx12;
  c->FFormulaOptions = Old.FFormulaOptions;
  c->FSharedIndex = Old.FSharedIndex;
  // Array data exists only in the array kinds, so it is carried over only when both the old and
  // the new cell are of such a kind. Going from an array kind to a plain one loses it.
  if constexpr (std::is_base_of_v<TBaseArrayFormulaCell, TKind>) {
    if (auto* a = dynamic_cast<const TBaseArrayFormulaCell*>(&Old)) {
      c->FArray = a->FArray;
      c->FIsChild = a->FIsChild;
    }
  }
  return c;
}

}  // namespace

// Returns the formula cell at the position in a kind that can hold the caller's type of result,
// replacing the cell if necessary. Plain and Array name the acceptable kinds; ctNoCell for Array
// means there is no array form. A missing cell raises kMsgFormulaCellMissing, and a cell without a
// formula raises the caller's own message.
TFormulaCell* TSheet::FormulaOfKind(int Col, int Row, TCellType Plain, TCellType Array,
                                    std::u16string_view NotFormula) {
  TCell* c = GetCell(Col, Row);
  if (!c) throw EXLSError(std::u16string(kMsgFormulaCellMissing));
  if (!c->IsFormula()) throw EXLSError(std::u16string(NotFormula));
  TCellType kind = c->CellType();
  if (kind == Plain || (Array != ctNoCell && kind == Array)) return static_cast<TFormulaCell*>(c);
  auto* old = static_cast<TFormulaCell*>(c);
  bool isArray = kind == ctNumberArrayFormula || kind == ctStringArrayFormula;
  // An array formula stays one where the new type allows it: text set on a number array formula
  // gives ctStringArrayFormula. A boolean has no array form, so the same cell becomes a plain
  // ctBooleanFormula.
  TCellType want = isArray && Array != ctNoCell ? Array : Plain;
  std::unique_ptr<TFormulaCell> repl;
  switch (want) {
    case ctNumberFormula: repl = ReplacementOf<TNumberFormulaCell>(*old, FFormats); break;
    case ctStringFormula: repl = ReplacementOf<TStringFormulaCell>(*old, FFormats); break;
    case ctBooleanFormula: repl = ReplacementOf<TBooleanFormulaCell>(*old, FFormats); break;
    case ctErrorFormula: repl = ReplacementOf<TErrorFormulaCell>(*old, FFormats); break;
    case ctNumberArrayFormula: repl = ReplacementOf<TNumberArrayFormulaCell>(*old, FFormats); break;
    case ctStringArrayFormula: repl = ReplacementOf<TStringArrayFormulaCell>(*old, FFormats); break;
    default: throw EXLSError(std::u16string(kMsgFormulaCellMissing));
  }
  // The pointer is taken before the move, because repl is empty afterwards. The old cell is not
  // used after PutCell, which puts the new one in its place.
  TFormulaCell* p = repl.get();
  // The replacement carries the shared index on; the old cell is not a shared formula that goes away.
  old->FSharedIndex = TFormulaCell::kNotShared;
  FCells->PutCell(Col, Row, std::move(repl));
  return p;
}

void TSheet::SetFormulaBoolValue(int Col, int Row, bool Value) {
  auto* c = FormulaOfKind(Col, Row, ctBooleanFormula, ctNoCell, kMsgFormulaCellNotBoolean);
  static_cast<TBooleanFormulaCell*>(c)->FBooleanValue = Value;
}

void TSheet::SetFormulaNumValue(int Col, int Row, double Value) {
  auto* c = FormulaOfKind(Col, Row, ctNumberFormula, ctNumberArrayFormula, kMsgFormulaCellNotNumeric);
  // FormulaOfKind may return either of two classes here, and the static_cast must follow the
  // actual kind, as the two keep their value in separate members.
  if (c->CellType() == ctNumberArrayFormula)
    static_cast<TNumberArrayFormulaCell*>(c)->FNumberValue = Value;
  else
    static_cast<TNumberFormulaCell*>(c)->FNumberValue = Value;
}

void TSheet::SetFormulaStrValue(int Col, int Row, std::u16string_view Value) {
  auto* c = FormulaOfKind(Col, Row, ctStringFormula, ctStringArrayFormula, kMsgFormulaCellMissing);
  if (c->CellType() == ctStringArrayFormula)
    static_cast<TStringArrayFormulaCell*>(c)->FStringValue = std::u16string(Value);
  else
    static_cast<TStringFormulaCell*>(c)->FStringValue = std::u16string(Value);
}

void TSheet::SetFormulaErrValue(int Col, int Row, TCellError Value) {
  auto* c = FormulaOfKind(Col, Row, ctErrorFormula, ctNoCell, kMsgFormulaCellMissing);
  static_cast<TErrorFormulaCell*>(c)->FErrorValue = Value;
}

// --- TSheets -------------------------------------------------------------------------------------------------

TSheets::TSheets(TSST2& SST, TCellFormats& Formats, const TXLSLimits& Limits)
    : FSST(SST), FFormats(Formats), FLimits(Limits), FCellValuesList(&SST) {}

// Destroys the sheets explicitly while the cell store list is still there, because each sheet's
// destructor removes its store from that list.
TSheets::~TSheets() { FItems.clear(); }

// Must follow each insertion or removal: SetName uses FSheetIndex to find the sheet's entry in the
// list of names, and Index() hands it to callers.
void TSheets::Renumber() {
  for (int i = 0; i < Count(); ++i) FItems[static_cast<size_t>(i)]->FSheetIndex = i;
}

TSheet* TSheets::Add(TWorksheetType WorksheetType) {
  TSheet* s = Insert(Count());
  s->FWorksheetType = WorksheetType;
  return s;
}

TSheet* TSheets::Insert(int Index) {
  // An index out of range is moved to the nearest end instead of raising: -1 inserts at the front,
  // and anything above Count() appends.
  Index = std::clamp(Index, 0, Count());
  auto sheet = std::make_unique<TSheet>(this, ++FCreated);
  TSheet* p = sheet.get();
  FItems.insert(FItems.begin() + Index, std::move(sheet));
  // The new sheet's name entry is empty until it is named; the others keep theirs.
  std::vector<std::u16string> names;
  // The names are copied out, given a gap at the new position and written back, so that name i
  // goes on belonging to sheet i.
  for (int i = 0; i < FSheetNames.Count(); ++i) names.push_back(FSheetNames.Get(i));
  names.insert(names.begin() + std::min<size_t>(static_cast<size_t>(Index), names.size()), std::u16string());
  FSheetNames.Clear();
  for (const auto& n : names) FSheetNames.Add(n);
  Renumber();
  return p;
}

// An index out of range is ignored. A workbook keeps at least one sheet here: deleting the last
// one adds a fresh empty worksheet.
void TSheets::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
  if (Index < FSheetNames.Count()) FSheetNames.Delete(Index);
  Renumber();
  if (FItems.empty()) Add(wtSheet);
}

// Leaves no sheet at all, unlike Clear, and is meant for callers that add sheets next. The order
// matters: string cells point to entries of the shared table, so the sheets go before the strings,
// and the store list is emptied after the sheets have removed themselves from it.
void TSheets::ClearAll() {
  for (auto& s : FItems) s->ClearData();
  FItems.clear();
  FSST.Clear();
  FCellValuesList.ClearList();
  FSheetNames.Clear();
}

void TSheets::Clear() {
  ClearAll();
  Add(wtSheet);
}

// Compares without regard to case, like the uniqueness check in SetName, so at most one named
// sheet can match. The sheet stays owned by the list; null means no match.
TSheet* TSheets::SheetByName(std::u16string_view Name) const {
  std::u16string upper = UpperText(Name);
  for (const auto& s : FItems)
    if (UpperText(s->Name()) == upper) return s.get();
  return nullptr;
}

// Splits a reference such as "Data!B2:C4" into a sheet index and two corners. Without a "!"
// SheetIndex stays -1, which leaves the choice of sheet to the caller. An unknown sheet name
// returns false before any corner is written.
bool TSheets::SplitSheetCellRef(std::u16string_view Ref, int& SheetIndex, int& Col1, int& Row1, int& Col2,
                                int& Row2) const {
  SheetIndex = -1;
  size_t bang = Ref.find(u'!');
  std::u16string_view cells = Ref;
  if (bang != std::u16string_view::npos) {
    TSheet* s = SheetByName(Ref.substr(0, bang));
    if (!s) return false;
    SheetIndex = s->Index();
    cells = Ref.substr(bang + 1);
  }
  bool a1, a2, a3, a4;
  if (cells.find(u':') != std::u16string_view::npos)
    return AreaStrToColRowAbs(cells, Col1, Row1, Col2, Row2, a1, a2, a3, a4, FLimits);
  bool ok = RefStrToColRowAbs(cells, Col1, Row1, a1, a2, FLimits);
  // A single cell is returned as an area of one: both corners are the same.
  Col2 = Col1;
  Row2 = Row1;
  return ok;
}

// Adds up the cells that Accept turned away, over the sheets now in the list; the counts of
// deleted sheets are gone with them.
int64_t TSheets::DroppedCells() const {
  int64_t n = 0;
  for (const auto& s : FItems) n += s->DroppedCells();
  return n;
}
