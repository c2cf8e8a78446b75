// Cell formats and number formats: the built-in tables, registration rules, usage counts and lookups. See
// CellFormats4.h.
#include "converters/CellFormats4.h"

#include <algorithm>
#include <cassert>

namespace {

// Built-in number formats (ids 0 to 58); ids not listed are empty (General).
struct TBuiltInFormat {
  int Id;
  std::u16string_view Mask;
};
// Rows must stay in ascending id order. SetDefault walks the table once and compares only the next
// row's id, so a row out of order would never match and would leave itself and every row after it
// with an empty mask.
constexpr TBuiltInFormat kBuiltInFormats[] = {
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {5, u"_($#,##0_);($#,##0)"},
    {6, u"_($#,##0_);[Red]($#,##0)"},
    {7, u"_($#,##0.00_);($#,##0.00)"},
    {8, u"_($#,##0.00_);[Red]($#,##0.00)"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/?\?"},
    {14, u"m/d/yy"},
    {15, u"d-mmm-y"},
    {16, u"d-mmm"},
    {17, u"mmmm-yy"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:SS"},
    {22, u"m/d/yy h:mm"},
    {37, u"_(#,##0_);(#,##0)"},
    {38, u"_(#,##0_);[Red](#,##0)"},
    {39, u"_(#,##0.00_);(#,##0.00)"},
    {40, u"_(#,##0.00_);[Red](#,##0.00)"},
    {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
    {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"# #0.0E+0"},
    {49, u"@"},
};

// Ids 5 to 8 and 41 to 44 have a built-in mask but are not listed here, so AddSortedEx12 lets a
// workbook replace their text.
constexpr int kEx12BuiltInIds[] = {0,  1,  2,  3,  4,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 20, 21, 22, 37, 38, 39, 40, 45, 46, 47, 48, 49};

// The 21 default cell formats: font, number format, Data1, Data3.
struct TDefaultXF {
  uint16_t Font, NumFmt, Data1, Data3;
};
// The row number becomes the format index. Row 15, counted from 0, is the one FormatForCell falls
// back to (kDefaultFormat), so rows must not be reordered.
constexpr TDefaultXF kDefaultXFs[TCellFormats::kDefaultCount] = {
    {0, 0, 0xFFF5, 0x0000},  {1, 0, 0xFFF5, 0xF400},  {1, 0, 0xFFF5, 0xF400},  {2, 0, 0xFFF5, 0xF400},
    {2, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},
    {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},
    {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0xFFF5, 0xF400},  {0, 0, 0x0001, 0x0000},
    {0, 42, 0xFFF5, 0x0000}, {0, 43, 0xFFF5, 0x0000}, {0, 44, 0xFFF5, 0x0000}, {0, 45, 0xFFF5, 0x0000},
    {0, 9, 0xFFF5, 0x0000},
};

// Reads little-endian: bytes 2A 00 give 42. Each byte is checked against Size on its own, so with
// Size 3 a read at offset 2 takes the last byte as the low half and 0 as the high half.
uint16_t Word(const uint8_t* P, size_t Size, size_t At) {
  uint8_t b0 = At < Size ? P[At] : 0, b1 = At + 1 < Size ? P[At + 1] : 0;
  return static_cast<uint16_t>(b0 | (b1 << 8));
}
uint32_t DWord(const uint8_t* P, size_t Size, size_t At) {
  return Word(P, Size, At) | (static_cast<uint32_t>(Word(P, Size, At + 2)) << 16);
}

}  // namespace

// --- Number formats ------------------------------------------------------------------------------------------

void TNumberFormat::SetValue(std::u16string_view Value) {
  FValue = std::u16string(Value);
  // The hash must change together with the text, because FindByText skips an entry whose hash
  // differs without looking at its text. The length is in bytes, two per UTF-16 unit.
  FHash = Value.empty() ? 0 : Hash16(Value.data(), static_cast<int32_t>(Value.size() * 2));
}

bool TNumberFormats::IsEx12BuiltIn(int32_t IndexId) {
  return std::find(std::begin(kEx12BuiltInIds), std::end(kEx12BuiltInIds), IndexId) != std::end(kEx12BuiltInIds);
}

void TNumberFormats::Clear() {
  FItems.clear();
  FCurrentId = 0;
  FSorted = true;
}

void TNumberFormats::SetDefault() {
  Clear();
  const TBuiltInFormat* next = std::begin(kBuiltInFormats);
  for (int id = 0; id <= kLastBuiltInId; ++id) {
    std::u16string_view mask;
    // The pointer advances only on a match. After id 22 it waits at the row for 37, so ids 23 to
    // 36 get empty masks.
    if (next != std::end(kBuiltInFormats) && next->Id == id) mask = (next++)->Mask;
    // Usage -1 marks the entry as built in. AddSorted also raises FCurrentId, which ends at 58, so
    // the first new text given to Add gets id 59.
    AddSorted(mask, id, -1);
  }
  Sort();
}

void TNumberFormats::Sort() {
  if (!FSorted) {
    // Only the owning pointers move. A TNumberFormat address taken earlier stays valid, while a
    // position in the list may now name another entry.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return a->FIndexId < b->FIndexId; });
    FSorted = true;
  }
}

int TNumberFormats::Position(int32_t IndexId) const {
  // AddSorted only clears the flag, so a run of such calls costs one sort, at the next lookup by
  // id. Even a const lookup can therefore reorder FItems.
  if (!FSorted) const_cast<TNumberFormats*>(this)->Sort();
  auto it = std::lower_bound(FItems.begin(), FItems.end(), IndexId,
                             [](const auto& f, int32_t id) { return f->FIndexId < id; });
  // The search stops at the first id that is not smaller. With ids 59 and 61 present, a search for
  // 60 lands on 61, and this test turns that into -1.
  if (it == FItems.end() || (*it)->FIndexId != IndexId) return -1;
  return static_cast<int>(it - FItems.begin());
}

const TNumberFormat* TNumberFormats::FindById(int32_t IndexId) const {
  int p = Position(IndexId);
  return p < 0 ? nullptr : FItems[static_cast<size_t>(p)].get();
}

TNumberFormat* TNumberFormats::MutableById(int32_t IndexId) { return const_cast<TNumberFormat*>(FindById(IndexId)); }

std::u16string TNumberFormats::TextById(int32_t IndexId) const {
  const TNumberFormat* f = FindById(IndexId);
  return f ? f->FValue : std::u16string();
}

int32_t TNumberFormats::FindByText(std::u16string_view Value) const {
  // Answered before the scan, so an empty text is id 0 even after Clear, when no entry 0 exists.
  if (Value.empty()) return 0;
  uint16_t hash = Hash16(Value.data(), static_cast<int32_t>(Value.size() * 2));
  // The scan needs no sorted list. Different texts can share a 16-bit hash, so the text decides
  // after the hash matches.
  for (const auto& f : FItems)
    if (f->FHash == hash && f->FValue == Value) return f->FIndexId;
  return -1;
}

int32_t TNumberFormats::Add(std::u16string_view Value) {
  if (Value.empty()) return 0;
  int32_t id = FindByText(Value);
  if (id >= 0) {
    TNumberFormat* f = MutableById(id);
    // A built-in keeps its negative count. Raising -1 to 0 would make IsDefault answer false.
    if (f->FUsageCount >= 0) ++f->FUsageCount;
    return id;
  }
  auto f = std::make_unique<TNumberFormat>();
  f->SetValue(Value);
  // FCurrentId does not drop when an entry is deleted, so the id of a removed format is not handed
  // out again before Clear.
  f->FIndexId = ++FCurrentId;
  f->FUsageCount = 1;
  if (!FItems.empty() && FItems.back()->FIndexId > f->FIndexId) FSorted = false;
  FItems.push_back(std::move(f));
  return FCurrentId;
}

void TNumberFormats::AddSorted(std::u16string_view Value, int32_t IndexId, int32_t UsageCount) {
  FSorted = false;
  bool found = false;
  // A plain scan instead of Position, which would sort the list again on every call of a long run.
  for (auto& f : FItems) {
    if (f->FIndexId != IndexId) continue;
    f->SetValue(Value);
    // A negative count is a marker and not a number to add to: -1 with UsageCount 1 becomes 1, not
    // 0. An ordinary count of 2 becomes 3.
    f->FUsageCount = f->FUsageCount < 0 ? UsageCount : f->FUsageCount + UsageCount;
    found = true;
    break;
  }
  if (!found) {
    auto f = std::make_unique<TNumberFormat>();
    f->SetValue(Value);
    f->FIndexId = IndexId;
    f->FUsageCount = UsageCount;
    FItems.push_back(std::move(f));
  }
  // Keeps later ids from Add clear of registered ones: after a record with id 164, Add continues
  // at 165.
  FCurrentId = std::max(FCurrentId, IndexId);
}

void TNumberFormats::AddSortedEx12(std::u16string_view Value, int32_t IndexId) {
  if (IsEx12BuiltIn(IndexId)) return;
  if (TNumberFormat* f = MutableById(IndexId)) {
    // A second entry with the same id would leave the binary search to pick either text.
    f->SetValue(Value);
    // As in AddSorted, the built-in marker is replaced and not added to, so a redefined id 42 goes
    // from -1 to 1.
    f->FUsageCount = f->FUsageCount < 0 ? 1 : f->FUsageCount + 1;
    return;
  }
  auto f = std::make_unique<TNumberFormat>();
  f->SetValue(Value);
  f->FIndexId = IndexId;
  f->FUsageCount = 1;
  FItems.push_back(std::move(f));
  FSorted = false;
  FCurrentId = std::max(FCurrentId, IndexId);
}

void TNumberFormats::IncUsageById(int32_t IndexId) {
  // Built-in ids are not counted at all, which leaves their -1 marker intact. DeleteById has the
  // same test, so both sides agree.
  if (IndexId <= kLastBuiltInId) return;
  if (TNumberFormat* f = MutableById(IndexId)) ++f->FUsageCount;
}

void TNumberFormats::DeleteById(int32_t IndexId) {
  if (IndexId <= kLastBuiltInId) return;
  int p = Position(IndexId);
  if (p < 0) return;
  TNumberFormat& f = *FItems[static_cast<size_t>(p)];
  // Entries above 58 can also carry a negative count if AddSorted was given one; these are kept
  // too.
  if (f.IsDefault()) return;
  // A count of 1 drops to 0 and the entry goes. Erasing keeps the remaining ids in order, so
  // FSorted still holds, but f must not be used afterwards.
  if (--f.FUsageCount < 1) FItems.erase(FItems.begin() + p);
}

// --- Cell format ---------------------------------------------------------------------------------------------

TCellFormat::TCellFormat(TCellFormats* Parent) : FParent(Parent) {}

TCellFormat::~TCellFormat() {
  // This calls into the parent, so a format must be destroyed before the list it points at.
  if (FParent) FParent->NumberFormats().DeleteById(NumberFormatIndex());
}

std::u16string TCellFormat::NumberFormat() const {
  if (!FParent) return {};
  return FParent->NumberFormats().TextById(NumberFormatIndex());
}

void TCellFormat::SetNumberFormat(std::u16string_view Value) {
  // Ids come from the parent's list, so without one the call fails before anything changes. With
  // the built-ins loaded, two formats given "0.00" both get id 2.
  if (!FParent) throw EXLSError(std::u16string(kMsgCellFormatNoParent));
  SetNumberFormatIndex(FParent->NumberFormats().Add(Value));
}

bool TCellFormat::FormatIsDateTime() const {
  int32_t id = NumberFormatIndex();
  return id == 14 || id == 20;
}

void TCellFormat::Assign(const TCellFormat& Source) {
  // The record must be copied before the id is set. The base setter writes into FXF, and a later
  // copy would overwrite it. Index, parent and the cells' usage count stay those of this format.
  FXF = Source.FXF;
  SetNumberFormatIndex(Source.NumberFormatIndex());
  if (FParent) FParent->NumberFormats().IncUsageById(NumberFormatIndex());
}

void TCellFormat::FromXF8(const uint8_t* P, size_t Size) {
  FXF.FontIndex = Word(P, Size, 0);
  SetNumberFormatIndex(Word(P, Size, 2));
  // The setter is virtual and may store the id outside FXF, so the record field is written as
  // well.
  FXF.NumFmtIndex = Word(P, Size, 2);
  // Counts only if an entry for the id already exists. An id above 58 registered after this call
  // gets no usage from it.
  if (FParent) FParent->NumberFormats().IncUsageById(NumberFormatIndex());
  FXF.Data1 = Word(P, Size, 4);
  FXF.Data2 = Word(P, Size, 6);
  FXF.Data3 = Word(P, Size, 8);
  FXF.Data4 = Word(P, Size, 10);
  FXF.Data5 = Word(P, Size, 12);
  FXF.Data6 = DWord(P, Size, 14);
  FXF.Data7 = Word(P, Size, 18);
}

void TCellFormat::FromXF7(const uint8_t* P, size_t Size) {
  FXF.FontIndex = Word(P, Size, 0);
  SetNumberFormatIndex(Word(P, Size, 2));
  FXF.NumFmtIndex = Word(P, Size, 2);
  if (FParent) FParent->NumberFormats().IncUsageById(NumberFormatIndex());
  uint16_t align = Word(P, Size, 6);
  uint32_t fill = DWord(P, Size, 8), border = DWord(P, Size, 12);
  // Indexed by the two orientation bits; the result fills the high byte of Data2. For align 0x0220
  // the bits are 2, which picks 90 (0x5A), and Data2 becomes 0x5A20.
  static constexpr uint16_t kRotation[4] = {0, 0xFF, 90, 180};
  FXF.Data1 = Word(P, Size, 4);
  // Horizontal alignment, wrap and vertical alignment keep their bits; the orientation becomes a rotation.
  FXF.Data2 = static_cast<uint16_t>((align & 0x7F) | (kRotation[(align >> 8) & 3] << 8));
  // The two shifts clear the low ten bits and keep the top six in place: 0xF420 becomes 0xF400.
  FXF.Data3 = static_cast<uint16_t>(((align >> 10) & 0x3F) << 10);  // the used-attribute flags
  // Line styles are three bits each; the bottom one sits in the fill word, the others in the
  // border word. They are repacked four bits apart: left 2, right 3, top 1 and bottom 1 give Data4
  // 0x1132.
  uint16_t top = border & 7, left = (border >> 3) & 7, right = (border >> 6) & 7, bottom = (fill >> 22) & 7;
  FXF.Data4 = static_cast<uint16_t>(left | (right << 4) | (top << 8) | (bottom << 12));
  uint32_t topColor = (border >> 9) & 0x7F, leftColor = (border >> 16) & 0x7F, rightColor = (border >> 23) & 0x7F;
  uint32_t bottomColor = (fill >> 25) & 0x7F;
  // Colours are seven bits wide. Left and right both 64 give 0x2040, the value a new TRecXF8
  // starts with.
  FXF.Data5 = static_cast<uint16_t>(leftColor | (rightColor << 7));
  // The six bits at position 16 of the fill word move to the top of Data6, so a 1 there becomes
  // 0x04000000. Bits 14 to 25 stay zero.
  FXF.Data6 = topColor | (bottomColor << 7) | (((fill >> 16) & 0x3F) << 26);
  FXF.Data7 = static_cast<uint16_t>((fill & 0x7F) | (((fill >> 7) & 0x7F) << 7));
}

// --- Cell formats --------------------------------------------------------------------------------------------

TCellFormats::TCellFormats(bool IsMaster) : FIsMaster(IsMaster) { SetDefault(); }

TCellFormats::~TCellFormats() {
  // The formats release their number formats; the list of number formats goes after them.
  FItems.clear();
}

void TCellFormats::Clear() {
  // Formats go first, because each one's destructor looks up its number format in FNumberFormats.
  FItems.clear();
  FNumberFormats.Clear();
  FDeleteIndex = kProtectAll;
}

void TCellFormats::AddDefaults() {
  // The defaults must land at indexes 0 to 20, which holds only if the list starts empty.
  if (!FItems.empty()) throw EXLSError(std::u16string(kMsgAddDefaultsNotEmpty));
  for (const TDefaultXF& d : kDefaultXFs) {
    TCellFormat* f = Add();
    f->XF().FontIndex = d.Font;
    f->SetNumberFormatIndex(d.NumFmt);
    f->XF().Data1 = d.Data1;
    f->XF().Data3 = d.Data3;
  }
}

void TCellFormats::SetDefault() {
  if (!FIsMaster) return;
  // Checked here although AddDefaults checks too: by then the reset of the number formats would
  // already have dropped the registered ones.
  if (!FItems.empty()) throw EXLSError(std::u16string(kMsgAddDefaultsNotEmpty));
  FNumberFormats.SetDefault();
  AddDefaults();
  Add();
  // The count is now 22, so indexes 0 to 21 are permanent and 22 is the first that ReleaseUsage
  // can remove.
  FDeleteIndex = Count();
}

void TCellFormats::SetDefaultXc2007() {
  if (!FItems.empty()) throw EXLSError(std::u16string(kMsgAddDefaultsNotEmpty));
  FNumberFormats.SetDefault();
  AddDefaults();
  FDeleteIndex = kProtectAll;  // the package's formats follow; UpdateDeleteIndex ends the load
}

TCellFormat* TCellFormats::Add() {
  FItems.push_back(std::make_unique<TCellFormat>(this));
  FItems.back()->FIndex = Count() - 1;
  return FItems.back().get();
}

TCellFormatEx12* TCellFormats::AddEx12() {
  auto f = std::make_unique<TCellFormatEx12>(this);
  // Taken before the move, since FItems hands back only base-class pointers.
  TCellFormatEx12* p = f.get();
  FItems.push_back(std::move(f));
  p->FIndex = Count() - 1;
  return p;
}

void TCellFormats::Delete(int Index) {
  assert(Index >= 0 && Index < Count());
  FItems.erase(FItems.begin() + Index);
  // ReleaseUsage passes FIndex straight to Delete, so it must equal the position in the list.
  // After deleting 22 of 25 formats, the former 23 and 24 become 22 and 23.
  for (int i = Index; i < Count(); ++i) FItems[static_cast<size_t>(i)]->FIndex = i;
}

TCellFormat* TCellFormats::Find(const TCellFormat& F) const {
  int i = FindIndex(F);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

// The lowest matching index wins. Default formats 1 and 2 hold the same record, so a search for
// either gives 1.
int TCellFormats::FindIndex(const TCellFormat& F) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Equal(F)) return i;
  return -1;
}

TCellFormat* TCellFormats::FormatForCell(int Index) const {
  if (Index >= 0 && Index < Count()) return FItems[static_cast<size_t>(Index)].get();
  if (FItems.empty()) return nullptr;
  // With 22 formats, index 500 or -1 gives format 15; with 3 formats it gives the last, index 2.
  return FItems[static_cast<size_t>(std::min(kDefaultFormat, Count() - 1))].get();
}

void TCellFormats::ReleaseUsage(TCellFormat* F) {
  // Protected formats return before the count is touched. Under kProtectAll every index is below
  // the limit, so nothing is removed.
  if (F->FIndex < FDeleteIndex) return;
  // When the count reaches 0 the format is freed. The caller must drop F, and indexes above it
  // shift down.
  if (--F->FUsageCount < 1) Delete(F->FIndex);
}
