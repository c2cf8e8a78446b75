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

TTarvexDataBase::TTarvexDataBase() : ownedRuns_(std::make_unique<TTarvexRuns>()), runs_(ownedRuns_.get()) {}

TTarvexDataBase::~TTarvexDataBase() {
  // Workers of an editor may still read the blocks; they stop before the bytes can go.
  StopWorkers();
  LetGoOfBytes();
}

void TTarvexDataBase::LetGoOfBytes() {
  for (THeldBlock& h : held_) static_cast<void>(h.Block->Bytes.release());
  held_.clear();
}

void TTarvexDataBase::ClearData() {
  LetGoOfBytes();
  TVQEditorDataBuffered::ClearData();
  lines_ = std::make_shared<TVQEditorLineStarts>();
  copySource_ = nullptr;
  copySourceEnd_ = copyEnd_ = -1;
}

void TTarvexDataBase::RoomForOneBlock() {
  if (held_.size() == held_.capacity()) held_.reserve(2 * held_.size() + 16);
}

TVQDataBuffer* TTarvexDataBase::AddOwnBlock(int32_t Capacity) {
  // Everything that can fail comes before the block joins the chain.
  std::shared_ptr<uint8_t[]> owner(new uint8_t[static_cast<size_t>(Capacity)]);
  RoomForOneBlock();
  TVQDataBuffer* b = AddBlockAfter(LastBlock, 0, -1);
  b->Bytes.reset(owner.get());
  b->Capacity = Capacity;
  held_.push_back({b, std::move(owner), false});
  return b;
}

const TTarvexDataBase::THeldBlock& TTarvexDataBase::HeldAt(int64_t Offset) const {
  auto it = std::upper_bound(held_.begin(), held_.end(), Offset,
                             [](int64_t O, const THeldBlock& H) { return O < H.Block->Start; });
  return *(it - 1);
}

int64_t TTarvexDataBase::SharedBytes() const {
  int64_t n = 0;
  for (const THeldBlock& h : held_)
    if (h.Shared) n += h.Block->Length;
  return n;
}

std::unique_ptr<TTarvexRuns> TTarvexDataBase::HandOverRuns() { return std::move(ownedRuns_); }

void TTarvexDataBase::AddToEstimate(uint64_t Bytes) {
  MemoryEstimate = MemoryEstimate > UINT64_MAX - Bytes ? UINT64_MAX : MemoryEstimate + Bytes;
  if (MemoryEstimate > MemoryLimit) TooLarge = true;
}

uint64_t TTarvexDataBase::EstimateAfter(int64_t Items, int64_t Bytes) const {
  const int64_t chunksAfter = (int64_t(count_) + std::max<int64_t>(Items, 0) + kItemStep - 1) / kItemStep;
  const int64_t newChunks = std::max<int64_t>(chunksAfter - static_cast<int64_t>(chunks_.size()), 0);
  const uint64_t grow =
      static_cast<uint64_t>(std::max<int64_t>(Bytes, 0)) + static_cast<uint64_t>(newChunks) * kItemStepBytes;
  return MemoryEstimate > UINT64_MAX - grow ? UINT64_MAX : MemoryEstimate + grow;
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
  lines_->Append(Bytes, Count);
  size_t done = 0;
  while (done < Count) {
    TVQDataBuffer* b = LastBlock;
    if (!b || b->Capacity - b->Length < 2) {
      // Right after a shared stretch the next one may come soon: a small block, so that new pieces between
      // shared stretches do not each take a whole block.
      const bool afterShared = b && !held_.empty() && held_.back().Shared;
      b = AddOwnBlock(afterShared ? kSmallBlockBytes : kDataBlockSize);
    }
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

void TTarvexDataBase::AppendSourceBytes(const TTarvexDataBase& Source, int64_t From, int64_t To, bool Share) {
  // A stretch continuing the last copy from the same text shares too, so that a rebuild that takes over many
  // small file blocks in a row ends up pointing at the old blocks rather than copying them one by one.
  const bool share =
      Share || To - From >= kShareBytes || (copySource_ == &Source && copySourceEnd_ == From && copyEnd_ == Size);
  int64_t at = From;
  while (at < To) {
    const THeldBlock& src = Source.HeldAt(at);
    const TVQDataBuffer* sb = src.Block;
    const int32_t off = static_cast<int32_t>(at - sb->Start);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(sb->Length - off, To - at));
    const uint8_t* bytes = sb->Bytes.get() + off;
    if (!share) {
      AppendRawBytes(bytes, static_cast<size_t>(n));
    } else {
      if (Source.lines_->Size() == Source.Size)
        lines_->AppendFrom(*Source.lines_, at, bytes, static_cast<size_t>(n));
      else
        lines_->Append(bytes, static_cast<size_t>(n));
      TVQDataBuffer* last = LastBlock;
      if (last && !held_.empty() && held_.back().Shared && held_.back().Owner == src.Owner &&
          last->Bytes.get() + last->Length == bytes && last->Length + n <= kDataBlockSize) {
        // The stretch goes on where the last shared block ends: that block grows.
        last->Length += n;
        last->Capacity = last->Length;
        Size += n;
      } else {
        // A block without bytes of its own, pointing into Source's array; no room is left in it, so that
        // appending never writes into another text's bytes.
        RoomForOneBlock();
        TVQDataBuffer* b = AddBlockAfter(LastBlock, 0, -1);
        b->Bytes.reset(const_cast<uint8_t*>(bytes));
        b->Capacity = b->Length = n;
        held_.push_back({b, src.Owner, true});
        Size += n;
      }
    }
    at += n;
  }
  copySource_ = &Source;
  copySourceEnd_ = To;
  copyEnd_ = Size;
}

void TTarvexDataBase::CopyRange(const TTarvexDataBase& Source, int32_t First, int32_t Stop, bool Share) {
  if (Stop <= First) return;
  int64_t from = 0, to = 0;
  {
    // The source may be a text on show, whose runs the window thread recolours meanwhile (a recolour of a
    // segment that this text shares replaces the source's segment with a copy).
    TSyntaxDataLock hold(*Source.runs_);
    from = Source.StartOf(First);
    to = Stop >= Source.Count() ? Source.Size : Source.StartOf(Stop);
    runs_->AppendRuns(*Source.runs_, First, Stop, Size);
  }
  for (int32_t i = First; i < Stop;) {
    // Whole chunks that line up are shared; the rest is copied item by item.
    if (count_ % kItemStep == 0 && i % kItemStep == 0 && Stop - i >= kItemStep) {
      chunks_.push_back(Source.chunks_[static_cast<size_t>(i / kItemStep)]);
      count_ += kItemStep;
      i += kItemStep;
      AddToEstimate(kItemStepBytes);
    } else {
      PushItem(Source.ItemAt(i++));
    }
  }
  if (to > from) AppendSourceBytes(Source, from, to, Share);
  AddToEstimate(static_cast<uint64_t>(to - from));
}

void TTarvexDataBase::LetGoOfRuns() {
  if (ownedRuns_) return;
  ownedRuns_ = std::make_unique<TTarvexRuns>();
  runs_ = ownedRuns_.get();
}

void TTarvexDataBase::Clear(bool ReleaseRuns) {
  ClearData();
  chunks_.clear();
  chunks_.shrink_to_fit();
  count_ = 0;
  if (ReleaseRuns || !ownedRuns_) {
    // Let go of the runs (freeing them if still ours) and start a store of our own.
    ownedRuns_ = std::make_unique<TTarvexRuns>();
    runs_ = ownedRuns_.get();
  } else {
    runs_->ClearRuns();
  }
  MemoryEstimate = 0;
  TooLarge = false;
}
