// The compound file reader: header, DIFAT, FAT, mini-FAT, directory and streams (see CompoundFile.h).
#include "convert/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "text/VQStringTools.h"

namespace {

// Turns sector tables into plain byte streams. Both constructors run Load, which fills fat_,
// entries_, miniFat_ and miniStream_ in that order, because the directory's chain needs the FAT
// and the mini-stream needs the root entry. After that, Find and Elements walk the directory tree
// by entry number, and OpenStream turns an entry's start sector into a sector list through Chain.
// A TCompoundStream maps positions to sectors from that list alone; small streams read through
// miniStream_, which in turn reads the source.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr unsigned kMiniShift = 6;
constexpr uint32_t kEntrySize = 128;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

}  // namespace

// ---- TCompoundStream ----

int64_t TCompoundStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  count = std::min(count, size_ - pos_);
  auto* out = static_cast<char*>(buffer);
  const int64_t sectorSize = int64_t{1} << shift_;
  int64_t done = 0;
  while (done < count) {
    size_t index = static_cast<size_t>(pos_ >> shift_);
    int64_t within = pos_ & (sectorSize - 1);
    // Extend the run over sectors that follow each other in the source.
    size_t last = index;
    // The run starts with only the rest of the current sector and grows by whole sectors, so it
    // can exceed the request and is cut to it below.
    int64_t runBytes = sectorSize - within;
    while (runBytes < count - done && last + 1 < sectors_.size() && sectors_[last + 1] == sectors_[last] + 1) {
      ++last;
      runBytes += sectorSize;
    }
    int64_t want = std::min(runBytes, count - done);
    // With shift_ 9 and sectorBase_ 1, position 1000 gives index 1 and within 488; if sectors_[1]
    // is 7, the read starts at (7 + 1) * 512 + 488 = 4584.
    int64_t at = ((static_cast<int64_t>(sectors_[index]) + sectorBase_) << shift_) + within;
    // Streams share their source, so its position is set before each read. For a small stream the
    // source is the mini-stream, and this call passes through the same method again with the
    // file's sector size.
    source_.SetPosition(at);
    int64_t got = source_.Read(out + done, want);
    if (got != want) throw ECompoundFileError("The compound file is damaged: a stream runs past the end of the file");
    done += want;
    pos_ += want;
  }
  return done;
}

int64_t TCompoundStream::Write(const void*, int64_t) { throw EWriteError("A compound file stream is read-only"); }

void TCompoundStream::SetSize(int64_t) { throw EWriteError("A compound file stream is read-only"); }

int64_t TCompoundStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  // Only a position before the start is refused. One past size_ is kept, and Read then answers
  // with 0 bytes.
  if (offset < 0 && base + offset < 0) throw EStreamError("Seek before the start of a stream");
  pos_ = base + offset;
  return pos_;
}

// ---- TCompoundFile ----

bool TCompoundFile::IsCompoundFile(TStream& source) {
  int64_t at = source.Position();
  uint8_t head[8];
  source.SetPosition(0);
  // A source shorter than 8 bytes fails the count test, so memcmp never sees unfilled bytes of
  // head.
  bool yes = source.Read(head, 8) == 8 && std::memcmp(head, kSignature, 8) == 0;
  source.SetPosition(at);
  return yes;
}

bool TCompoundFile::IsCompoundFileName(const std::u16string& fileName) {
  try {
    TFileStream file(fileName, TFileStream::fmOpenRead);
    return IsCompoundFile(file);
  } catch (const EStreamError&) {
    return false;
  }
}

TCompoundFile::TCompoundFile(TStream& source, const TCompoundFileBudget& budget) : source_(source), budget_(budget) {
  Load();
}

// Members are initialised in the order of their declaration. owned_ must stay declared before
// source_, or source_ would be bound through a pointer not yet constructed.
TCompoundFile::TCompoundFile(const std::u16string& fileName, const TCompoundFileBudget& budget)
    : owned_(std::make_unique<TFileStream>(fileName, TFileStream::fmOpenRead)), source_(*owned_), budget_(budget) {
  Load();
}

TCompoundFile::~TCompoundFile() = default;

void TCompoundFile::Fail(const std::string& what) { throw ECompoundFileError("The compound file is damaged: " + what); }

void TCompoundFile::ReadSector(uint32_t sector, void* buffer) const {
  if (sector > kMaxRegularSector || sector >= sectorCount_) Fail("a sector number lies outside the file");
  int64_t size = SectorSize();
  // Sector 0 lies one sector into the file, behind the header: with 512-byte sectors, sector 3
  // starts at (3 + 1) * 512 = 2048.
  source_.SetPosition((static_cast<int64_t>(sector) + 1) << shift_);
  int64_t got = source_.Read(buffer, size);
  if (got != size) Fail("a sector runs past the end of the file");
}

// Follows a chain through table from start. With needed > 0 the chain must hold that many sectors (more are
// ignored); with needed == 0 it runs to its end mark. Every sector must be below limit and visited once.
std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                                           uint64_t needed, const char* what) const {
  std::vector<uint32_t> chain;
  // Capping by both the table and limit keeps table[sector] and seen[sector] in range and ties the
  // size of seen to what the file holds.
  uint64_t bound = std::min<uint64_t>(limit, table.size());
  if (needed > bound) Fail(std::string("the ") + what + " is larger than the file");
  std::vector<bool> seen(static_cast<size_t>(bound));
  uint32_t sector = start;
  // With needed 3 and links 5 to 6 to 9 to 12, the result is 5, 6, 9; the number 12 is fetched but
  // never tested.
  while (needed == 0 || chain.size() < needed) {
    if (sector == kEndOfChain && needed == 0) break;
    if (sector >= bound) {
      // A free mark is an error in both modes, an end mark only while needed sectors are missing.
      // The two are told apart from other numbers just for the message.
      if (sector == kEndOfChain || sector == kFreeSector) Fail(std::string("the ") + what + " ends early");
      Fail(std::string("a sector number of the ") + what + " lies outside the file");
    }
    if (seen[sector]) Fail(std::string("the chain of the ") + what + " runs in a loop");
    seen[sector] = true;
    chain.push_back(sector);
    sector = table[sector];
  }
  return chain;
}

std::vector<uint32_t> TCompoundFile::FatChain(uint32_t start, uint64_t needed, const char* what) const {
  // The FAT fills whole sectors and so can have entries for sectors past the end of the file;
  // sectorCount_ as the limit rules those out.
  return Chain(fat_, start, sectorCount_, needed, what);
}

void TCompoundFile::Load() {
  fileSize_ = source_.Size();
  uint8_t header[512];
  source_.SetPosition(0);
  if (fileSize_ < 512 || source_.Read(header, 512) != 512 || std::memcmp(header, kSignature, 8) != 0)
    throw ECompoundFileError("The file is not a compound file");
  if (Get16(header + 28) != 0xFFFE) Fail("wrong byte order mark");
  majorVersion_ = Get16(header + 26);
  shift_ = Get16(header + 30);
  // The shift must be tested before SectorSize is used. 9 gives 512 bytes and 12 gives 4096, so
  // the later divisions by 4 and by kEntrySize leave no remainder.
  if (shift_ != 9 && shift_ != 12) Fail("unknown sector size");
  if (Get16(header + 32) != kMiniShift) Fail("unknown mini sector size");
  const uint32_t sectorSize = SectorSize();
  // The header takes the place of sector -1; a last sector cut short still counts (reads into it are checked).
  if (fileSize_ <= static_cast<int64_t>(sectorSize)) Fail("no sectors after the header");
  // Rounds up: with 512-byte sectors, a file of 1300 bytes has 788 after the header, and (788 +
  // 511) >> 9 = 2 sectors.
  sectorCount_ = (static_cast<uint64_t>(fileSize_) - sectorSize + sectorSize - 1) >> shift_;

  const uint32_t fatSectors = Get32(header + 44);
  miniCutoff_ = Get32(header + 56);
  // This count sizes the list in FatSectorList and then fat_ itself, so it is held to the file's
  // sector count before either is allocated.
  if (fatSectors > sectorCount_) Fail("more FAT sectors than the file holds");
  if (Get32(header + 72) > sectorCount_) Fail("more DIFAT sectors than the file holds");
  LoadFat(FatSectorList(header, fatSectors));
  LoadDirectory(Get32(header + 48));
  LoadMiniStream(Get32(header + 60), Get32(header + 64));
}

// DIFAT: the FAT's own sector numbers, 109 in the header, then chained DIFAT sectors.
std::vector<uint32_t> TCompoundFile::FatSectorList(const uint8_t* header, uint32_t fatSectors) const {
  const uint32_t perSector = SectorSize() / 4;
  uint32_t difatSector = Get32(header + 68);
  const uint32_t difatSectors = Get32(header + 72);
  std::vector<uint32_t> fatSectorList;
  fatSectorList.reserve(fatSectors);
  // Stops once fatSectors numbers are found, so unused header slots are not looked at. The numbers
  // are not checked here; ReadSector does that when LoadFat uses them.
  for (uint32_t i = 0; i < kHeaderDifatEntries && fatSectorList.size() < fatSectors; ++i)
    fatSectorList.push_back(Get32(header + 76 + 4 * i));
  std::vector<uint8_t> buffer(SectorSize());
  std::vector<bool> difatSeen;
  uint32_t difatRead = 0;
  while (fatSectorList.size() < fatSectors) {
    if (difatRead >= difatSectors || difatSector > kMaxRegularSector || difatSector >= sectorCount_)
      Fail("the DIFAT ends early");
    // Made only when a DIFAT sector is really needed, which is not the case with up to 109 FAT
    // sectors.
    if (difatSeen.empty()) difatSeen.resize(static_cast<size_t>(sectorCount_));
    if (difatSeen[difatSector]) Fail("the chain of the DIFAT runs in a loop");
    difatSeen[difatSector] = true;
    ReadSector(difatSector, buffer.data());
    ++difatRead;
    // The last number of a DIFAT sector links to the next one, so a 512-byte sector gives at most
    // 127 FAT sector numbers.
    for (uint32_t i = 0; i + 1 < perSector && fatSectorList.size() < fatSectors; ++i)
      fatSectorList.push_back(Get32(buffer.data() + 4 * i));
    difatSector = Get32(buffer.data() + 4 * (perSector - 1));
  }
  return fatSectorList;
}

// FAT: bounded by its sector count, itself bounded by the file.
void TCompoundFile::LoadFat(const std::vector<uint32_t>& fatSectorList) {
  const uint32_t perSector = SectorSize() / 4;
  std::vector<uint8_t> buffer(SectorSize());
  fat_.resize(fatSectorList.size() * perSector);
  for (size_t i = 0; i < fatSectorList.size(); ++i) {
    ReadSector(fatSectorList[i], buffer.data());
    // fat_[n] is the successor of sector n, so the order of the list matters: with 512-byte
    // sectors, entry 130 comes from byte 8 of the sector that fatSectorList[1] names.
    for (uint32_t j = 0; j < perSector; ++j) fat_[i * perSector + j] = Get32(buffer.data() + 4 * j);
  }
}

// Directory: its chain, then 128-byte entries.
void TCompoundFile::LoadDirectory(uint32_t firstSector) {
  const uint32_t sectorSize = SectorSize();
  std::vector<uint8_t> buffer(sectorSize);
  // needed is 0 because no length is known here: the chain has to run to its end mark.
  std::vector<uint32_t> dirChain = FatChain(firstSector, 0, "directory");
  uint64_t entryCount = static_cast<uint64_t>(dirChain.size()) * (sectorSize / kEntrySize);
  if (entryCount > budget_.MaxDirectoryEntries) Fail("too many directory entries");
  entries_.reserve(static_cast<size_t>(entryCount));
  for (uint32_t sector : dirChain) {
    ReadSector(sector, buffer.data());
    for (uint32_t k = 0; k < sectorSize / kEntrySize; ++k) {
      const uint8_t* e = buffer.data() + k * kEntrySize;
      TCompoundEntry entry;
      uint16_t nameBytes = Get16(e + 64);
      // A bad length gives an empty name, not an error. For a name of 10 letters nameBytes is 22,
      // and c runs from 0 to 9.
      if (nameBytes > 64 || nameBytes % 2 != 0) nameBytes = 0;
      // The stored length counts the terminating zero.
      for (unsigned c = 0; c + 1 < nameBytes / 2u; ++c) {
        char16_t ch = Get16(e + 2 * c);
        if (ch == 0) break;
        entry.Name.push_back(ch);
      }
      uint8_t type = e[66];
      // Any other type number becomes Empty. Elements leaves such an entry out of its result but
      // still follows its links.
      entry.Type =
          type == 1 || type == 2 || type == 5 ? static_cast<TCompoundEntryType>(type) : TCompoundEntryType::Empty;
      entry.Left = Get32(e + 68);
      entry.Right = Get32(e + 72);
      entry.Child = Get32(e + 76);
      entry.StartSector = Get32(e + 116);
      entry.Size = Get64(e + 120);
      // Files of version 3 may leave garbage in the high half of the size.
      if (majorVersion_ < 4) entry.Size &= 0xFFFFFFFF;
      // Unused entries are kept too: Left, Right and Child are indexes into this list, and
      // dropping one would shift all that follow.
      entries_.push_back(std::move(entry));
    }
  }
  // LoadMiniStream takes entries_[0] as the root without a test of its own.
  if (entries_.empty() || entries_[0].Type != TCompoundEntryType::Root) Fail("the directory has no root entry");
}

// Mini-FAT and mini-stream (the root entry's chain).
void TCompoundFile::LoadMiniStream(uint32_t firstMiniFatSector, uint32_t miniFatSectors) {
  const uint32_t sectorSize = SectorSize();
  const uint32_t perSector = sectorSize / 4;
  // Without a mini-FAT, miniFat_ stays empty and Chain gets a bound of 0, so opening a non-empty
  // small stream fails.
  if (miniFatSectors > 0 && firstMiniFatSector != kEndOfChain) {
    if (miniFatSectors > sectorCount_) Fail("more mini-FAT sectors than the file holds");
    std::vector<uint8_t> buffer(sectorSize);
    std::vector<uint32_t> miniChain = FatChain(firstMiniFatSector, miniFatSectors, "mini-FAT");
    miniFat_.resize(static_cast<size_t>(miniChain.size()) * perSector);
    for (size_t i = 0; i < miniChain.size(); ++i) {
      ReadSector(miniChain[i], buffer.data());
      for (uint32_t j = 0; j < perSector; ++j) miniFat_[i * perSector + j] = Get32(buffer.data() + 4 * j);
    }
  }
  const TCompoundEntry& root = entries_[0];
  if (root.Size > 0) {
    // A size near the 64-bit limit would wrap in this sum, but needed is used only after the next
    // line has held root.Size to the file's size.
    uint64_t needed = (root.Size + sectorSize - 1) >> shift_;
    if (root.Size > static_cast<uint64_t>(fileSize_)) Fail("the mini-stream is larger than the file");
    miniStream_.reset(new TCompoundStream(source_, FatChain(root.StartSector, needed, "mini-stream"), shift_, 1,
                                          static_cast<int64_t>(root.Size)));
  }
}

std::vector<uint32_t> TCompoundFile::Elements(uint32_t storage) const {
  std::vector<uint32_t> out;
  if (storage >= entries_.size() || !entries_[storage].IsStorage()) return out;
  std::vector<bool> seen(entries_.size());
  std::vector<uint32_t> stack;
  uint32_t node = entries_[storage].Child;
  // Pushes a node and all its left links, so the next one popped is the leftmost not yet listed.
  // For M with left B and right T, the stack holds M, B; B is listed, then M, then T is pushed and
  // listed.
  auto Descend = [&](uint32_t n) {
    while (n != kNoEntry) {
      if (n >= entries_.size()) Fail("a directory link points outside the directory");
      // storage itself is not marked in seen, so a link back to it needs its own comparison.
      if (seen[n] || n == storage) Fail("the directory tree runs in a loop");
      seen[n] = true;
      stack.push_back(n);
      n = entries_[n].Left;
    }
  };
  Descend(node);
  while (!stack.empty()) {
    node = stack.back();
    stack.pop_back();
    if (entries_[node].Type != TCompoundEntryType::Empty) out.push_back(node);
    Descend(entries_[node].Right);
  }
  return out;
}

bool TCompoundFile::SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a == b || UnicodeUpperCase(a) == UnicodeUpperCase(b));
}

uint32_t TCompoundFile::Find(uint32_t storage, std::u16string_view name) const {
  // Searches the whole list instead of steering by name order, so badly sorted trees still work.
  // The first match in tree order wins, and a damaged tree raises even if the name comes before
  // the damage.
  for (uint32_t e : Elements(storage))
    if (SameName(entries_[e].Name, name)) return e;
  return kNoEntry;
}

std::unique_ptr<TCompoundStream> TCompoundFile::OpenStream(uint32_t storage, std::u16string_view name) const {
  uint32_t e = Find(storage, name);
  // A storage of that name also gives nullptr, while a damaged chain still raises in the call
  // below.
  if (e == kNoEntry || !entries_[e].IsStream()) return nullptr;
  return OpenStream(e);
}

std::unique_ptr<TCompoundStream> TCompoundFile::OpenStream(uint32_t index) const {
  const TCompoundEntry& entry = entries_.at(index);
  if (entry.Type == TCompoundEntryType::Root) {
    if (!miniStream_) return std::unique_ptr<TCompoundStream>(new TCompoundStream(source_, {}, shift_, 1, 0));
    // A new object with its own copy of the sector list keeps the caller's position apart from
    // that of miniStream_.
    return std::unique_ptr<TCompoundStream>(
        new TCompoundStream(source_, miniStream_->sectors_, shift_, 1, miniStream_->size_));
  }
  if (!entry.IsStream()) throw ECompoundFileError("The compound file entry is not a stream");
  // Chain would take a needed of 0 as "run to the end mark", so an empty stream is answered here
  // and its StartSector is ignored.
  if (entry.Size == 0) return std::unique_ptr<TCompoundStream>(new TCompoundStream(source_, {}, shift_, 1, 0));
  // The size decides which table StartSector belongs to: with a cutoff of 4096, a stream of 4095
  // bytes uses the mini-FAT and one of 4096 the FAT.
  if (entry.Size < miniCutoff_) {
    int64_t miniSize = miniStream_ ? miniStream_->Size() : 0;
    if (entry.Size > static_cast<uint64_t>(miniSize)) Fail("a small stream is larger than the mini-stream");
    uint64_t miniSectors = (static_cast<uint64_t>(miniSize) + (1u << kMiniShift) - 1) >> kMiniShift;
    // 100 bytes need (100 + 63) >> 6 = 2 mini sectors.
    uint64_t needed = (entry.Size + (1u << kMiniShift) - 1) >> kMiniShift;
    std::vector<uint32_t> chain = Chain(miniFat_, entry.StartSector, miniSectors, needed, "mini-FAT chain");
    // The sector base is 0 because no header precedes the mini-stream's data: mini sector 5 starts
    // at its byte 320.
    return std::unique_ptr<TCompoundStream>(
        new TCompoundStream(*miniStream_, std::move(chain), kMiniShift, 0, static_cast<int64_t>(entry.Size)));
  }
  // Must precede the rounding and the cast to int64_t below, which rely on a size no larger than
  // the file.
  if (entry.Size > static_cast<uint64_t>(fileSize_)) Fail("a stream is larger than the file");
  uint64_t needed = (entry.Size + SectorSize() - 1) >> shift_;
  return std::unique_ptr<TCompoundStream>(new TCompoundStream(source_, FatChain(entry.StartSector, needed, "stream"),
                                                              shift_, 1, static_cast<int64_t>(entry.Size)));
}
