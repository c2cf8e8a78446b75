// The shared string table of a workbook: every text cell refers to one counted entry, and equal strings (the
// same characters, formatting runs and extended data) share one entry, found through a hash set keyed by the
// CRC-32 of the entry's bytes.
//
// The table is filled three ways: `Read` takes an SST record and its CONTINUE records from a record source
// (the BIFF stream, or memory in tests), `AddXML` takes the strings of an XLSX shared-strings part in order,
// and `AddString` adds a cell's text by value. While a workbook loads, the index list resolves a cell's string
// number to its entry; `AfterFileRead` empties it.
//
// Entries are single blocks of memory: the header below, then the characters (8-bit code points when every
// character is below 256, else UTF-16), the runs and the extended data, which together are the bytes that
// decide equality. Every count and length read from a file is bounded by the bytes actually read: nothing is
// allocated ahead of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/XLSUtils4.h"

// Messages of the table.
inline constexpr std::u16string_view kMsgSSTContinueMissing = u"CONTINUE record is missing in SST";
inline constexpr std::u16string_view kMsgStringNotFormatted = u"String is not formatted";
inline constexpr std::u16string_view kMsgFormatIndexOutOfRange = u"FormatIndedx out of range";

// A formatting run: from character CharPos on, the font with index FontIndex of the workbook's font list.
struct TXLSRun {
  int32_t CharPos = 0;
  int32_t FontIndex = 0;
};

// A piece of rich text as the XLSX reader collects it: the run's text and its font.
struct TXLSRichText {
  std::u16string Text;
  int32_t FontIndex = 0;
};

// One entry of the table. Options: bit 0 the characters are 16-bit, bit 2 extended (phonetic) data follows,
// bit 3 formatting runs follow.
struct TXLSString {
  static constexpr int32_t kIndexByValue = 0xFFFF;  // Index of an entry added by value

  int32_t Index = kIndexByValue;
  int32_t RefCount = 0;
  uint32_t Len = 0;
  uint8_t Options = 0;
  bool Listed = false;  // held by the index list: not freed before the load ends
  uint32_t RunCount = 0;
  uint32_t ExtSize = 0;
  uint32_t Hash = 0;

  bool Is16Bit() const { return Options & 1; }
  size_t CharBytes() const { return Is16Bit() ? size_t(Len) * 2 : Len; }
  size_t DataSize() const { return CharBytes() + size_t(RunCount) * sizeof(TXLSRun) + ExtSize; }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }

  char16_t CharAt(size_t I) const;
  std::u16string Text() const;
  // Raises "String is not formatted" for an entry without runs, "FormatIndedx out of range" beyond them.
  TXLSRun Run(int I) const;
  const uint8_t* ExtData() const { return Data() + CharBytes() + size_t(RunCount) * sizeof(TXLSRun); }
};
static_assert(sizeof(TXLSString) % alignof(TXLSRun) == 0);

// The fonts of a workbook as the table uses them: a run holds one usage of its font.
class IXLSFontUsage {
 public:
  virtual ~IXLSFontUsage() = default;
  virtual void AddFontUsage(int32_t FontIndex) = 0;
  // A font added after loading whose usage falls to 0 may leave the list.
  virtual void ReleaseFontUsage(int32_t FontIndex) = 0;
};

// A sequence of BIFF records: 4-byte headers (identifier, body length) each followed by its body.
class IXLSRecordSource {
 public:
  virtual ~IXLSRecordSource() = default;
  // The next header; false when fewer than 4 bytes remain.
  virtual bool ReadHeader(uint16_t& RecID, uint16_t& Length) = 0;
  // Up to Count bytes of the current body; the number read (fewer at the end of the stream).
  virtual size_t Read(void* Buffer, size_t Count) = 0;
};

// Records held in memory, as tests and the fuzzer build them.
class TXLSMemoryRecordSource : public IXLSRecordSource {
 public:
  explicit TXLSMemoryRecordSource(std::string_view Bytes) : FBytes(Bytes) {}
  bool ReadHeader(uint16_t& RecID, uint16_t& Length) override;
  size_t Read(void* Buffer, size_t Count) override;
  size_t Position() const { return FPos; }

  // Appends one record (header and body) to Out.
  static void AppendRecord(std::string& Out, uint16_t RecID, std::string_view Body);

 private:
  std::string_view FBytes;
  size_t FPos = 0;
};

// The entries of a table, found by their bytes (open addressing, linear probing).
class TXLSStringSet {
 public:
  TXLSString* Find(const TXLSString& Probe, const uint8_t* ProbeData) const;
  void Insert(TXLSString* Entry);
  void Remove(TXLSString* Entry);
  size_t Count() const { return FCount; }
  void Clear();
  template <class F>
  void ForEach(F&& Visit) const {
    for (const TSlot& s : FSlots)
      if (s.Entry) Visit(s.Entry);
  }

 private:
  // The hash beside the pointer lets a probe pass over other entries without touching them.
  struct TSlot {
    uint32_t Hash = 0;
    TXLSString* Entry = nullptr;
  };
  size_t SlotOf(const TXLSString* Entry) const;
  void Grow();
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
};

class TSST2 {
 public:
  static constexpr uint16_t kCONTINUE = 0x003C;

  explicit TSST2(IXLSFontUsage* Fonts = nullptr);
  ~TSST2();
  TSST2(const TSST2&) = delete;
  TSST2& operator=(const TSST2&) = delete;

  // Frees every entry and empties the index list; TotalCount 0. No cell may refer to an entry any more.
  void Clear();

  // Reads the body of an SST record of RecSize bytes (its header already read) and the CONTINUE records its
  // strings run into, appending every string to the index list. Bytes of the last record that the strings do
  // not use are skipped, so the source stands at the next header afterwards.
  // Raises "CONTINUE record is missing in SST" when the strings run past the records, and
  // "STT: Unhandled string type in Read (XX)" for an unknown option byte.
  void Read(IXLSRecordSource& Source, uint32_t RecSize);

  // Adds a cell's text by value: the equal entry with RefCount + 1, or a new entry with RefCount 1.
  TXLSString* AddString(std::u16string_view Text);
  // The same with formatting runs; each new entry holds one usage of each run's font.
  TXLSString* AddRichString(std::u16string_view Text, const std::vector<TXLSRun>& Runs);
  // XLSX shared strings in table order: BeginXML starts the count; each entry is appended to the index list.
  // As with Read, a new entry starts at RefCount 0 (its cells count it) and an equal one gains one.
  void BeginXML() { FTotalCount = 0; }
  TXLSString* AddXML(std::u16string_view Text);
  // Runs start at the summed length of the texts before them.
  TXLSString* AddXMLRTF(const std::vector<TXLSRichText>& Runs);

  // A cell lets go of its entry: at RefCount 0 the entry is freed, unless the index list still holds it.
  void Delete(TXLSString* Entry);
  // The load is done: the index list is emptied; cells keep their entries.
  void AfterFileRead();

  // Entry number Index of the index list; nullptr (text "") outside it.
  TXLSString* Indexed(int64_t Index) const;
  std::u16string IndexedText(int64_t Index) const;
  int IndexCount() const { return static_cast<int>(FIndexList.size()); }

  // Distinct entries; the SST's total count while reading, then moved by the strings added and freed.
  int Count() const { return static_cast<int>(FSet.Count()); }
  int32_t TotalCount() const { return FTotalCount; }
  // Visits every entry until Visit returns non-zero.
  template <class F>
  void Traverse(F&& Visit) const {
    bool stop = false;
    FSet.ForEach([&](TXLSString* s) {
      if (!stop && Visit(s) != 0) stop = true;
    });
  }

 private:
  TXLSString* Intern(std::u16string_view Chars, const std::vector<TXLSRun>& Runs, std::string_view Ext, int32_t Index,
                     int32_t RefCountNew, bool* Created);
  TXLSString* AddIndexed(std::u16string_view Text, const std::vector<TXLSRun>& Runs);
  void FreeEntry(TXLSString* Entry);
  // The total count comes from the file and may stand at either end of its range: it wraps, as 32 bits do.
  void MoveTotalCount(int32_t By) {
    FTotalCount = static_cast<int32_t>(static_cast<uint32_t>(FTotalCount) + static_cast<uint32_t>(By));
  }

  IXLSFontUsage* FFonts;
  TXLSStringSet FSet;
  std::vector<TXLSString*> FIndexList;
  int32_t FTotalCount = 0;
};
