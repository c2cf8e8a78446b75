// The annotated report text (see TarvexDataBase.h).
#include "mainwindow/TarvexDataBase.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "model/TarvexResultsRecords.h"

static_assert(std::endian::native == std::endian::little, "the text is stored as UTF-16 LE code units");

namespace {

constexpr char16_t kSpaces[] = u"                                                                ";
constexpr size_t kSpaceCount = std::size(kSpaces) - 1;

bool IsLineEnd(char16_t C) { return C == 0x0A || C == 0x0B || C == 0x0C || C == 0x0D || C == 0x85; }

}  // namespace

const char* TarvexItemKindWord(TTarvexItemKind Kind) {
  switch (Kind) {
    case tikSourceFile: return "source";
    case tikTargetFile: return "target";
    case tikMatch: return "match";
    case tikContext: return "context";
    case tikFileUnique: return "fileunique";
    case tikGlobalUnique: return "globalunique";
    case tikUndo: return "undo";
    default: return "none";
  }
}

TTarvexItem TTarvexItem::Of(const TResultsFile* F) {
  if (!F) return {};
  return F->IsTarget() ? Of(static_cast<const TResultsFileTarget*>(F)) : Of(static_cast<const TResultsFileSource*>(F));
}

TTarvexDataBase::TTarvexDataBase() : runs_(std::make_unique<TTarvexRuns>()) {}

TTarvexDataBase::~TTarvexDataBase() = default;

void TTarvexDataBase::AddToEstimate(uint64_t Bytes) {
  MemoryEstimate = MemoryEstimate > UINT64_MAX - Bytes ? UINT64_MAX : MemoryEstimate + Bytes;
  if (MemoryEstimate > MemoryLimit) TooLarge = true;
}

void TTarvexDataBase::AddPiece(int32_t Category, TTarvexItem Item) {
  runs_->AddRun(Category, Size);
  PushItem(Item);
}

void TTarvexDataBase::AddChunk() {
  chunks_.push_back(std::make_unique_for_overwrite<TTarvexItem[]>(kItemStep));
  AddToEstimate(kItemStepBytes);
}

void TTarvexDataBase::AppendRawBytes(const uint8_t* Bytes, size_t Count) {
  size_t done = 0;
  while (done < Count) {
    TVQDataBuffer* b = LastBlock;
    if (!b || !b->IsMemoryBlock() || b->Capacity - b->Length < 2) b = AddBlockAfter(LastBlock, kDataBlockSize, -1);
    const int32_t room = (b->Capacity - b->Length) & ~1;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(room), Count - done));
    std::memcpy(b->Bytes.get() + b->Length, Bytes + done, static_cast<size_t>(n));
    b->Length += n;
    done += static_cast<size_t>(n);
  }
  Size += static_cast<int64_t>(Count);
}

void TTarvexDataBase::AppendUnits(const char16_t* Units, size_t Count) {
  AppendRawBytes(reinterpret_cast<const uint8_t*>(Units), 2 * Count);
}

void TTarvexDataBase::AppendText(std::u16string_view Text, int32_t Category, TTarvexItem Item) {
  AddPiece(Category, Item);
  AppendUnits(Text.data(), Text.size());
  AddToEstimate(2 * Text.size());
}

void TTarvexDataBase::AppendSpaces(int64_t N, int32_t Category, TTarvexItem Item) {
  AddPiece(Category, Item);
  for (int64_t left = std::max<int64_t>(N, 0); left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, kSpaceCount));
    AppendUnits(kSpaces, n);
    left -= static_cast<int64_t>(n);
  }
  AddToEstimate(2 * static_cast<uint64_t>(std::max<int64_t>(N, 0)));
}

void TTarvexDataBase::AppendNumber(int64_t Number, int32_t Category, TTarvexItem Item) {
  const std::string digits = std::to_string(Number);
  if (static_cast<int32_t>(digits.size()) < kNumberDigits)
    AppendSpaces(kNumberDigits - static_cast<int32_t>(digits.size()), 0);
  const std::u16string text(digits.begin(), digits.end());
  AppendText(text, Category, Item);
  AppendSpaces(kNumberColumn - kNumberDigits, 0);
}

char16_t TTarvexDataBase::LastChar() const {
  if (Size < 2 || !LastBlock) return 0;
  const TVQDataBuffer* b = LastBlock;
  while (b && b->Length == 0) b = b->Prev;
  if (!b || b->Length < 2) return 0;
  const uint8_t* p = b->Bytes.get() + b->Length - 2;
  return static_cast<char16_t>(p[0] | (p[1] << 8));
}

void TTarvexDataBase::EnsureLineBreak() {
  if (!IsLineEnd(LastChar())) AppendText(u"\r\n", 0);
}

std::u16string TTarvexDataBase::TextBetween(int64_t From, int64_t To) const {
  From = std::clamp<int64_t>(From, 0, Size) & ~int64_t(1);
  To = std::clamp<int64_t>(To, From, Size) & ~int64_t(1);
  std::u16string out(static_cast<size_t>((To - From) / 2), u'\0');
  if (To <= From) return out;
  PosVQEdit p;
  p.Offset = From;
  InitPos(p);
  const TVQDataBuffer* b = p.Block;
  int64_t at = p.BlockOffset;
  auto* dest = reinterpret_cast<uint8_t*>(out.data());
  int64_t left = To - From;
  while (b && left > 0) {
    const int64_t n = std::min<int64_t>(b->Length - at, left);
    std::memcpy(dest, b->Bytes.get() + at, static_cast<size_t>(n));
    dest += n;
    left -= n;
    b = b->Next;
    at = 0;
  }
  return out;
}

void TTarvexDataBase::CopyRange(const TTarvexDataBase& Source, int32_t First, int32_t Stop) {
  if (Stop <= First) return;
  const int64_t from = Source.StartOf(First);
  const int64_t to = Stop >= Source.Count() ? Source.Size : Source.StartOf(Stop);
  runs_->AppendRuns(*Source.runs_, First, Stop, Size);
  for (int32_t i = First; i < Stop; ++i) PushItem(Source.ItemAt(i));
  if (to > from) {
    PosVQEdit p;
    p.Offset = from;
    Source.InitPos(p);
    const TVQDataBuffer* b = p.Block;
    int64_t at = p.BlockOffset;
    int64_t left = to - from;
    while (b && left > 0) {
      const int64_t n = std::min<int64_t>(b->Length - at, left);
      AppendRawBytes(b->Bytes.get() + at, static_cast<size_t>(n));
      left -= n;
      b = b->Next;
      at = 0;
    }
  }
  AddToEstimate(static_cast<uint64_t>(to - from));
}

void TTarvexDataBase::Clear() {
  ClearData();
  chunks_.clear();
  chunks_.shrink_to_fit();
  count_ = 0;
  runs_->ClearRuns();
  MemoryEstimate = 0;
  TooLarge = false;
}
