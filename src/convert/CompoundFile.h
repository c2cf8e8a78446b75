// A reader of compound files (structured storage): the container of Word 97-2003 documents and binary
// workbooks, a small file system inside one file with a sector allocation table (FAT), its index (DIFAT), a
// second table for small streams (mini-FAT and mini-stream) and a directory of storages and streams.
//
// The file is read through a stream the caller hands over and is never copied: the header, the tables and the
// directory are read once when the object is made, and a stream of the file is read by seeking to its sectors
// as it is asked for (contiguous sectors in one read). Every number the file holds is checked before it is
// used: sector numbers lie inside the file, chains are followed with a visited set so a loop in the FAT, the
// DIFAT or the mini-FAT is caught, a stream's size must be covered by its chain and by the file, the directory
// tree is walked with an explicit stack and a visited set. Whatever is wrong raises ECompoundFileError with a
// message; nothing allocates more than the file's own size justifies.
//
// A TCompoundStream reads through the TCompoundFile that opened it and must not outlive it. One object is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"

// Every fault of a compound file's structure: a bad signature, a sector outside the file, a loop, a stream
// larger than its chain or the file.
class ECompoundFileError : public Exception {
 public:
  using Exception::Exception;
};

// Most directory entries read from one file (the directory is also bounded by the file's size); fuzzers and
// tests lower it.
inline constexpr uint32_t kMaxCompoundDirectoryEntries = 1u << 20;

struct TCompoundFileBudget {
  uint32_t MaxDirectoryEntries = kMaxCompoundDirectoryEntries;
};

enum class TCompoundEntryType : uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

// One directory entry as stored (names without their terminating zero).
struct TCompoundEntry {
  std::u16string Name;
  TCompoundEntryType Type = TCompoundEntryType::Empty;
  uint32_t Left = 0, Right = 0, Child = 0;
  uint32_t StartSector = 0;
  uint64_t Size = 0;

  bool IsStream() const { return Type == TCompoundEntryType::Stream; }
  bool IsStorage() const { return Type == TCompoundEntryType::Storage || Type == TCompoundEntryType::Root; }
};

// A stream of a compound file, read-only: Write and SetSize raise EWriteError. Reads past its size return
// fewer bytes; a sector that lies past the end of the file raises ECompoundFileError.
class TCompoundStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override;

 private:
  friend class TCompoundFile;
  // Sector n of the chain starts at (n + sectorBase_) << shift_ in source.
  TCompoundStream(TStream& source, std::vector<uint32_t> sectors, unsigned shift, uint32_t sectorBase, int64_t size)
      : source_(source), sectors_(std::move(sectors)), shift_(shift), sectorBase_(sectorBase), size_(size) {}

  TStream& source_;
  std::vector<uint32_t> sectors_;
  unsigned shift_;
  uint32_t sectorBase_;
  int64_t size_;
  int64_t pos_ = 0;
};

class TCompoundFile {
 public:
  static constexpr uint32_t kNoEntry = 0xFFFFFFFF;
  static constexpr uint32_t kRootEntry = 0;

  // Whether the stream starts with the compound file signature; the position is restored.
  static bool IsCompoundFile(TStream& source);
  // The same test on a file by name; false for a file that cannot be opened.
  static bool IsCompoundFileName(const std::u16string& fileName);

  // Reads the header, the tables and the directory of source, which must outlive this object.
  explicit TCompoundFile(TStream& source, const TCompoundFileBudget& budget = {});
  // Opens the file by name for reading (EFOpenError when it cannot be opened) and keeps it open.
  explicit TCompoundFile(const std::u16string& fileName, const TCompoundFileBudget& budget = {});
  ~TCompoundFile();
  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  uint32_t SectorSize() const { return 1u << shift_; }
  uint16_t MajorVersion() const { return majorVersion_; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const TCompoundEntry& Entry(uint32_t index) const { return entries_.at(index); }

  // The elements of a storage (the root is entry 0) in the order of its directory tree (left subtree, node,
  // right subtree); unused entries are left out.
  std::vector<uint32_t> Elements(uint32_t storage) const;
  // The element of storage named name, letter case ignored as the format compares names; kNoEntry when none.
  uint32_t Find(uint32_t storage, std::u16string_view name) const;
  // The stream of an entry (a stream entry; the root gives the mini-stream). Valid while this object lives.
  std::unique_ptr<TCompoundStream> OpenStream(uint32_t entry) const;
  // OpenStream(Find(storage, name)), or nullptr when there is no stream of that name.
  std::unique_ptr<TCompoundStream> OpenStream(uint32_t storage, std::u16string_view name) const;

  // Names compared as the format does: the same length and equal after upper-casing.
  static bool SameName(std::u16string_view a, std::u16string_view b);

 private:
  // Reads the header, then the tables it points to in order: the FAT (through the DIFAT), the directory, the
  // mini-FAT and the mini-stream.
  void Load();
  std::vector<uint32_t> FatSectorList(const uint8_t* header, uint32_t fatSectors) const;
  void LoadFat(const std::vector<uint32_t>& fatSectorList);
  void LoadDirectory(uint32_t firstSector);
  void LoadMiniStream(uint32_t firstMiniFatSector, uint32_t miniFatSectors);
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit, uint64_t needed,
                              const char* what) const;
  std::vector<uint32_t> FatChain(uint32_t start, uint64_t needed, const char* what) const;
  void ReadSector(uint32_t sector, void* buffer) const;
  [[noreturn]] static void Fail(const std::string& what);

  std::unique_ptr<TStream> owned_;
  TStream& source_;
  TCompoundFileBudget budget_;
  int64_t fileSize_ = 0;
  unsigned shift_ = 9;
  uint16_t majorVersion_ = 3;
  uint32_t miniCutoff_ = 4096;
  uint64_t sectorCount_ = 0;  // sectors the file holds, a partly present last one included
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<TCompoundEntry> entries_;
  std::unique_ptr<TCompoundStream> miniStream_;
};
