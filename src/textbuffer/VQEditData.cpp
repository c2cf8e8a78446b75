// The abstract text buffer: widths per data format, the observer reports of the edit sequence, appending,
// the offset-pair forms and the encoded-text wrappers.
#include "textbuffer/VQEditData.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataThread.h"

TVQEditorData::~TVQEditorData() { StopWorkers(); }

bool TVQEditorData::ChangedOnDisk() { return false; }

// Only the workers are stopped here; the override empties the storage and sets Size. It has to
// call this first, because a worker still running would read blocks that are being freed.
void TVQEditorData::ClearData() { StopWorkers(); }

bool TVQEditorData::IsValidPos(const PosVQEdit& Pos) const { return IsValidOffset(Pos.Offset); }

size_t TVQEditorData::ReadNextChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                                    bool AsBytes) const {
  // Limit may lie beyond the content, so the smaller of the two ends the loop. The test comes
  // before each read, which is why a character that starts below stop is read whole even when it
  // ends past it.
  const int64_t stop = std::min(Limit, Size);
  size_t n = 0;
  for (; n < Max && Pos.Offset < stop; ++n) {
    uint8_t b = 0;
    // A character that does not fit a byte leaves its low 8 bits in b, and the 0x100 bit marks the
    // failure: U+2028 gives 0x128, which no byte value can equal. The result is a marker and not
    // the character. The call is the condition of the inner choice, so b is filled before it is
    // used.
    Out[n] = !AsBytes ? ReadNextChar(Pos) : ReadNextByte(Pos, b) ? b : char16_t(0x100 | b);
    if (Ends) Ends[n] = Pos.Offset;
  }
  return n;
}

size_t TVQEditorData::ReadPrevChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                                    bool AsBytes) const {
  const int64_t stop = std::max<int64_t>(Limit, 0);
  size_t n = 0;
  for (; n < Max && Pos.Offset > stop; ++n) {
    uint8_t b = 0;
    // Out is filled in reading order, so it holds the text reversed: Out[0] is the character just
    // before the starting position, and Ends[0] is where that character starts.
    Out[n] = !AsBytes ? ReadPrevChar(Pos) : ReadPrevByte(Pos, b) ? b : char16_t(0x100 | b);
    if (Ends) Ends[n] = Pos.Offset;
  }
  return n;
}

void TVQEditorData::UpdateFileDate() {}

// ---- Widths per data format.

namespace {

// One row per format, in bytes. Fixed is 0 when the width varies, and LineBreaks is indexed by
// line-break kind, so the order of its entries must follow that enumeration.
struct TFormatWidths {
  int32_t Min, Max, Fixed;
  std::array<int32_t, kLineBreakKindCount> LineBreaks;
};

// Entry 0 stands for no line break and entry 1 for the pair CR LF, hence 0 and 2; each remaining
// kind takes a single byte in these formats.
constexpr std::array<int32_t, kLineBreakKindCount> kByteLineBreaks = {0, 2, 1, 1, 1, 1, 1, 1};

TFormatWidths WidthsOf(int format) {
  switch (format) {
    // The maximum is 3 and not 4 because widths count UTF-16 code units: a four-byte sequence is
    // read as two surrogates that advance two bytes each.
    case dfUtf8: return {1, 3, 0, {0, 2, 1, 1, 1, 2, 3, 3}};
    case dfUtf32LE:
    // The width is 4 although each half of a surrogate pair advances only 2 bytes; code that needs
    // the smallest step must use MinUnitWidth instead.
    case dfUtf32BE: return {4, 4, 4, {0, 8, 4, 4, 4, 4, 4, 4}};
    case dfUtf16LE:
    case dfUtf16BE: return {2, 2, 2, {0, 4, 2, 2, 2, 2, 2, 2}};
    case dfEucTw: return {1, 4, 0, kByteLineBreaks};
    case dfUffff: return {1, 6, 0, {0, 2, 1, 1, 1, 6, 6, 6}};
    // The last three lengths are those of written-out references: &#x85; has 6 characters and
    // &#x2028; has 8. The decimal row below has 7 in the last two places because &#8232; is one
    // shorter.
    case dfNcrHex: return {1, 8, 0, {0, 2, 1, 1, 1, 6, 8, 8}};
    case dfNcrDec: return {1, 8, 0, {0, 2, 1, 1, 1, 6, 7, 7}};
    case dfHtmlEntities: return {1, 10, 0, {0, 2, 1, 1, 1, 6, 7, 7}};
    case dfViqr: return {1, 3, 0, kByteLineBreaks};
    default: break;
  }
  const bool doubleByte = MultiByteDataFormats.Contains(format);  // EUC-TW has its own row above
  const bool twoByteEscapes = IndicDataFormats.Contains(format) || format == dfVni;
  if (doubleByte || twoByteEscapes) return {1, 2, 0, kByteLineBreaks};
  // Any format that no case or set above claims is treated as one byte per character. A new format
  // with other widths needs its own row, since counts and skips rely on Fixed for plain
  // arithmetic.
  return {1, 1, 1, kByteLineBreaks};
}

}  // namespace

void TVQEditorData::ApplyFormat() {
  const TFormatWidths w = WidthsOf(DataFormat);
  MinCharWidth = w.Min;
  MaxCharWidth = w.Max;
  FixedCharWidth = w.Fixed;
  LineBreakLengths = w.LineBreaks;
}

// Size itself is valid, as the position after the last character. With a variable width, an offset
// inside a character also passes, so true does not prove a character boundary there.
bool TVQEditorData::IsValidOffset(int64_t Offset) const {
  if (Offset < 0 || Offset > Size) return false;
  if (FixedCharWidth == 0 || Offset % FixedCharWidth == 0) return true;
  // This admits the middle of a UTF-32 surrogate pair. With a character beyond U+FFFF stored at 4
  // to 7, offset 6 aligns to 4 and is valid; with an ordinary character there it stays 6 and is
  // refused.
  return FixedCharWidth == 4 && Offset % 2 == 0 && AlignToStoredChar(Offset) != Offset;
}

int64_t TVQEditorData::AlignToStoredChar(int64_t Offset) const {
  // Only UTF-8 and UTF-32 store such a character as one sequence. The position between its halves is the one
  // offset from which reading back gives a high surrogate of two bytes (a surrogate stored on its own takes three
  // bytes in UTF-8 and four in UTF-32).
  if ((DataFormat != dfUtf8 && DataFormat != dfUtf32LE && DataFormat != dfUtf32BE) || Offset <= 0 || Offset >= Size)
    return Offset;
  PosVQEdit p;
  p.Offset = Offset;
  InitPos(p);
  const char16_t c = ReadPrevChar(p);
  // Take a four-byte UTF-8 sequence at 10. From offset 12 the read back gives the high surrogate
  // and stops at 10, a step of 2, so 10 is returned. From 14 it gives the low surrogate, so 14
  // stays. A high surrogate stored alone steps back 3 and is not mistaken for a half.
  return c >= 0xD800 && c <= 0xDBFF && Offset - p.Offset == 2 ? p.Offset : Offset;
}

// ---- Observer reports of the edit sequence.

void TVQEditorData::ReportDeleted(TVQEditorDataPtr OldData, int64_t Offset, int64_t Length) {
  if (Observer) {
    // The observer takes the length before the offset, the reverse of this method's parameters.
    // Both are int64_t here, so take care when editing the call. Modified is set between the two
    // reports: Deleted still sees its earlier value, while Changed sees it true.
    Observer->Deleted(std::move(OldData), Length, Offset);
    Modified = true;
    Observer->Changed();
  } else {
    Modified = true;
  }
}

void TVQEditorData::ReportInserted(TVQEditorDataPtr Data, int64_t Offset, int64_t Length) {
  if (Observer) {
    Observer->Inserted(std::move(Data), Length, Offset);
    Modified = true;
    Observer->Changed();
  } else {
    Modified = true;
  }
}

void TVQEditorData::ReportAppended(const TVQEditorData* Data, int64_t Length) {
  if (!Observer) return;  // loading leaves Modified alone
  Observer->Appended(Data, Length);
  Observer->Changed();
}

void TVQEditorData::ReportReplaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t Offset,
                                   int64_t OldLength, int64_t NewLength) {
  if (Observer) {
    // The three numbers go to the observer in the opposite order to this method's parameters: new
    // length, old length, offset.
    Observer->Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
    Modified = true;
    Observer->Changed();
  } else {
    Modified = true;
  }
}

// ---- Reading ranges.

void TVQEditorData::GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const {
  S.clear();
  if (Stop <= Pos.Offset) return;
  // An upper bound on the code units, with one more for a character that straddles Stop. Two
  // UTF-32 characters beyond U+FFFF take 8 bytes and give 4 units: 8 / 2 + 1 = 5 is enough, while
  // dividing by the character width 4 would give 3 and cut the text. ApplyFormat must have run, or
  // the divisor is 0.
  S.resize(static_cast<size_t>((Stop - Pos.Offset) / MinUnitWidth()) + 1);
  PosVQEdit p = Pos;
  size_t n = 0;
  while (p.Offset < Stop && p.Offset < Size && n < S.size()) S[n++] = ReadNextChar(p);
  S.resize(n);
}

void TVQEditorData::GetText(std::u16string& S) const {
  S.clear();
  if (Size == 0) return;
  PosVQEdit p;
  InitPos(p);
  GetRangeText(p, S, Size);
}

void TVQEditorData::GetRangeEncoded(const PosVQEdit& Pos, TVQEditDataFormat Format, int64_t Stop, ByteString& S) const {
  // With dfBytes on either side there is no character encoding to convert between, so the stored
  // bytes are returned unchanged.
  if (Format == DataFormat || Format == dfBytes || DataFormat == dfBytes) {
    GetRangeBytes(Pos, S, Stop);
    return;
  }
  // The converted range exists as a complete second buffer until the bytes are copied out, so a
  // large range costs memory for both.
  const TVQEditorDataBufferedPtr converted = TVQEditorDataBuffered::CreateConvertedRange(*this, Pos, Stop, Format);
  converted->GetBytesBetween(S, 0, converted->Size);
}

// ---- Appending and loading.

namespace {
// A position at Offset of Data, initialised.
PosVQEdit PosAt(const TVQEditorData& Data, int64_t Offset) {
  // Offset must be set before InitPos, which locates the storage fields from it.
  PosVQEdit p;
  p.Offset = Offset;
  Data.InitPos(p);
  return p;
}
}  // namespace

void TVQEditorData::AppendData(TVQEditorDataPtr& Data) {
  PosVQEdit p = PosAt(*this, Size);
  InsertData(p, Data);
}

void TVQEditorData::AppendDataCopy(const TVQEditorData& Data) {
  PosVQEdit p = PosAt(*this, Size);
  InsertDataCopy(p, Data);
}

void TVQEditorData::AppendDataAndFree(TVQEditorDataPtr Data) {
  PosVQEdit p = PosAt(*this, Size);
  InsertDataAndFree(p, std::move(Data));
}

void TVQEditorData::AppendRange(const TVQEditorData& Source, const PosVQEdit& SourcePos, int64_t SourceStop) {
  PosVQEdit p = PosAt(*this, Size);
  InsertRange(p, Source, SourcePos, SourceStop);
}

void TVQEditorData::AppendText(std::u16string_view S) {
  PosVQEdit p = PosAt(*this, Size);
  InsertText(p, S);
}

void TVQEditorData::AppendEncoded(std::string_view Bytes, TVQEditDataFormat Format) {
  PosVQEdit p = PosAt(*this, Size);
  InsertEncoded(p, Bytes, Format);
}

namespace {
// Sets Loading for one insertion and clears it again, also when the insertion raises.
class TLoadingScope {
 public:
  // The destructor sets the flag to false and does not restore an earlier value, so these scopes
  // must not be nested: the end of an inner one would end loading for the outer one too.
  explicit TLoadingScope(bool& Loading) : loading_(Loading) { loading_ = true; }
  ~TLoadingScope() { loading_ = false; }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  bool& loading_;
};
}  // namespace

void TVQEditorData::LoadAppendData(TVQEditorDataPtr& Data) {
  TLoadingScope loading(Loading);
  AppendData(Data);
}

void TVQEditorData::LoadAppendRange(const TVQEditorData& Source, const PosVQEdit& SourcePos, int64_t SourceStop) {
  TLoadingScope loading(Loading);
  AppendRange(Source, SourcePos, SourceStop);
}

void TVQEditorData::Clear() {
  if (Observer) Observer->BeginReset();
  ClearData();
  if (Observer) Observer->EndReset();
}

// ---- Offset forms.

void TVQEditorData::DeleteBetween(int64_t A, int64_t B) {
  // The swap must come before the position is made, because DeleteRange needs a Stop that is not
  // below Pos. The other offset-pair forms order their arguments first in the same way.
  if (A > B) std::swap(A, B);
  PosVQEdit p = PosAt(*this, A);
  DeleteRange(p, B);
}

TVQEditorDataPtr TVQEditorData::CopyBetween(int64_t A, int64_t B) const {
  if (A > B) std::swap(A, B);
  return CopyRange(PosAt(*this, A), B);
}

void TVQEditorData::GetBytesBetween(ByteString& Bytes, int64_t A, int64_t B) const {
  if (A > B) std::swap(A, B);
  GetRangeBytes(PosAt(*this, A), Bytes, B);
}

void TVQEditorData::GetTextBetween(std::u16string& S, int64_t A, int64_t B) const {
  if (A > B) std::swap(A, B);
  GetRangeText(PosAt(*this, A), S, B);
}

void TVQEditorData::GetEncodedBetween(TVQEditDataFormat Format, ByteString& S, int64_t A, int64_t B) const {
  if (A > B) std::swap(A, B);
  GetRangeEncoded(PosAt(*this, A), Format, B, S);
}

CaseKind TVQEditorData::GetCaseKindBetween(int64_t A, int64_t B) const {
  if (A > B) std::swap(A, B);
  return GetRangeCaseKind(PosAt(*this, A), B);
}

void TVQEditorData::ReplaceWithDataBetween(TVQEditorDataPtr& Data, int64_t A, int64_t B) {
  if (A > B) std::swap(A, B);
  PosVQEdit p = PosAt(*this, A);
  ReplaceWithData(p, Data, B);
}

void TVQEditorData::ReplaceWithBytesBetween(std::string_view Bytes, int64_t A, int64_t B) {
  if (A > B) std::swap(A, B);
  PosVQEdit p = PosAt(*this, A);
  ReplaceWithBytes(p, Bytes, B);
}

void TVQEditorData::ReplaceWithTextBetween(std::u16string_view S, int64_t A, int64_t B) {
  if (A > B) std::swap(A, B);
  PosVQEdit p = PosAt(*this, A);
  ReplaceWithText(p, S, B);
}

void TVQEditorData::ReplaceWithEncodedBetween(std::string_view Bytes, TVQEditDataFormat Format, int64_t A, int64_t B) {
  if (A > B) std::swap(A, B);
  PosVQEdit p = PosAt(*this, A);
  ReplaceWithEncoded(p, Bytes, Format, B);
}

void TVQEditorData::InsertRangeBetween(PosVQEdit& Pos, const TVQEditorData& Source, int64_t A, int64_t B) {
  // Only the Source offsets are ordered here. Pos belongs to the caller and is moved past the
  // inserted text.
  if (A > B) std::swap(A, B);
  InsertRange(Pos, Source, PosAt(Source, A), B);
}

void TVQEditorData::InsertDataAt(TVQEditorDataPtr& Data, int64_t Offset) {
  PosVQEdit p = PosAt(*this, Offset);
  InsertData(p, Data);
}

void TVQEditorData::InsertDataCopyAt(const TVQEditorData& Data, int64_t Offset) {
  PosVQEdit p = PosAt(*this, Offset);
  InsertDataCopy(p, Data);
}

void TVQEditorData::InsertTextAt(std::u16string_view S, int64_t Offset) {
  PosVQEdit p = PosAt(*this, Offset);
  InsertText(p, S);
}

void TVQEditorData::InsertBytesAt(std::string_view Bytes, int64_t Count, int64_t Offset) {
  PosVQEdit p = PosAt(*this, Offset);
  InsertBytes(p, Bytes, Count);
}

void TVQEditorData::InsertEncodedAt(std::string_view Bytes, TVQEditDataFormat Format, int64_t Offset) {
  PosVQEdit p = PosAt(*this, Offset);
  InsertEncoded(p, Bytes, Format);
}

// ---- Encoded text. Each wraps the bytes in an editable block buffer in Format and inserts or replaces with
// that. Bytes of another format are converted into this buffer's format first, character by character as code
// points, so that a buffer that takes data as text (the UTF-16 string buffer) receives whole surrogate pairs.

namespace {

// All conversion happens here, before the caller starts its edit, so a failing conversion leaves
// the target buffer untouched. The first buffer stays alive while the converted one is built from
// it and is released by the assignment.
TVQEditorDataPtr EncodedData(std::string_view Bytes, TVQEditDataFormat Format, TVQEditDataFormat Into) {
  TVQEditorDataBufferedPtr data = TVQEditorDataBuffered::CreateFromEncoded(Bytes, Format);
  if (Format != Into && Format != dfBytes && Into != dfBytes)
    data = TVQEditorDataBuffered::CreateConverted(*data, Into);
  return data;
}

}  // namespace

void TVQEditorData::InsertEncoded(PosVQEdit& Pos, std::string_view Bytes, TVQEditDataFormat Format) {
  TVQEditorDataPtr data = EncodedData(Bytes, Format, DataFormat);
  InsertData(Pos, data);
}  // released here unless the observer took it

void TVQEditorData::ReplaceWithEncoded(PosVQEdit& Pos, std::string_view Bytes, TVQEditDataFormat Format, int64_t Stop) {
  TVQEditorDataPtr data = EncodedData(Bytes, Format, DataFormat);
  ReplaceWithData(Pos, data, Stop);
}

void TVQEditorData::GetEncoded(TVQEditDataFormat Format, ByteString& S) const {
  S.clear();
  // An empty buffer returns before any conversion is tried, so even a Format without an encoding
  // rule raises nothing here.
  if (Size == 0) return;
  GetRangeEncoded(PosAt(*this, 0), Format, Size, S);
}

void TVQEditorData::GetRangeAnsi(const PosVQEdit& Pos, ByteString& S, int64_t Stop) const {
  GetRangeEncoded(Pos, AnsiDataFormat, Stop, S);
}

void AbortSearch(const TVQEditorData* Buffer) {
  // The flag is mutable and atomic, so it can be set through a const pointer while another thread
  // searches. A search clears it when it starts, so a request made before that has no effect.
  if (Buffer) Buffer->AbortRequested.store(true);
}
