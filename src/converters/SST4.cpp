// The shared string table: entries, the hash set that makes equal strings share one entry, and the reading of
// an SST record with its CONTINUE records. See SST4.h.
#include "converters/SST4.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

// The header and its character, run and extension bytes share one block. It comes from raw
// operator new, so DeallocateEntry runs the destructor by hand and then frees it with the matching
// operator delete.
TXLSString* AllocateEntry(size_t DataSize) {
  void* block = ::operator new(sizeof(TXLSString) + DataSize);
  return new (block) TXLSString();
}

void DeallocateEntry(TXLSString* Entry) {
  Entry->~TXLSString();
  ::operator delete(Entry);
}

// The lengths, options and counts must be compared before the bytes: only when they agree is
// A.DataSize() also the length of BData. B is a bare header whose bytes lie elsewhere, so B.Data()
// must not be used here.
bool SameEntry(const TXLSString& A, const TXLSString& B, const uint8_t* BData) {
  return A.Hash == B.Hash && A.Len == B.Len && A.Options == B.Options && A.RunCount == B.RunCount &&
         A.ExtSize == B.ExtSize && std::memcmp(A.Data(), BData, A.DataSize()) == 0;
}

// Reads the body bytes of an SST record and the CONTINUE records after it.
class TSSTReader {
 public:
  TSSTReader(IXLSRecordSource& Source, uint32_t RecSize) : FSource(Source), FLeft(RecSize) {}

  // Count bytes, continuing at the start of the next CONTINUE body when the current one is used up.
  void Take(void* Buffer, size_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
      // The next record is fetched only when a byte is still wanted, so a value ending exactly at
      // the body's end needs no CONTINUE. A two-byte value with one byte left takes its second
      // from the next body.
      if (FLeft == 0) NextRecord();
      size_t k = std::min<size_t>(Count, FLeft);
      Exact(p, k);
      p += k;
      Count -= k;
    }
  }
  uint16_t Take16() {
    uint8_t b[2];
    Take(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t Take32() {
    uint8_t b[4];
    Take(b, 4);
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  // Appends Count bytes to Out as they are read (never reserving Count ahead of the data).
  void TakeInto(std::string& Out, size_t Count) {
    char chunk[4096];
    while (Count > 0) {
      size_t k = std::min(Count, sizeof chunk);
      Take(chunk, k);
      Out.append(chunk, k);
      Count -= k;
    }
  }
  // Len characters that start with the given width; a continuation body starts with a new option byte whose
  // bit 0 gives the width of the rest.
  void TakeChars(std::u16string& Out, uint32_t Len, bool Wide) {
    Out.clear();
    while (Out.size() < Len) {
      if (FLeft == 0) {
        NextRecord();
        uint8_t option;
        Exact(&option, 1);
        // The width can change in mid-string: 10 wide characters with 8 bytes left give 4
        // characters here, and if the next body opens with option 0, the other 6 take one byte
        // each.
        Wide = option & 1;
      }
      size_t want = Len - Out.size();
      if (Wide) {
        size_t k = std::min<size_t>(want, FLeft / 2);
        if (k == 0) throw EXLSError(std::u16string(kMsgSSTContinueMissing));  // a character split by a record
        uint8_t buf[2048];
        k = std::min<size_t>(k, sizeof buf / 2);
        Exact(buf, k * 2);
        for (size_t i = 0; i < k; ++i) Out += static_cast<char16_t>(buf[2 * i] | (buf[2 * i + 1] << 8));
      } else {
        uint8_t buf[2048];
        size_t k = std::min<size_t>({want, FLeft, sizeof buf});
        Exact(buf, k);
        for (size_t i = 0; i < k; ++i) Out += static_cast<char16_t>(buf[i]);
      }
    }
  }
  // Skips what is left of the current body.
  void SkipRest() {
    uint8_t buf[1024];
    while (FLeft > 0) {
      size_t k = std::min<size_t>(FLeft, sizeof buf);
      // Reads directly instead of through Exact, so a body cut short here ends the skipping
      // without an error.
      size_t got = FSource.Read(buf, k);
      FLeft -= static_cast<uint32_t>(got);
      if (got < k) break;
    }
  }

 private:
  void NextRecord() {
    // Empty CONTINUE bodies are passed over; each costs its header, so the loop ends with the data.
    do {
      uint16_t id, len;
      if (!FSource.ReadHeader(id, len) || id != TSST2::kCONTINUE)
        throw EXLSError(std::u16string(kMsgSSTContinueMissing));
      // Replaces the count, so this may only be called once the current body is used up.
      FLeft = len;
    } while (FLeft == 0);
  }
  // Count must not exceed FLeft, or the unsigned subtraction would wrap; the callers clamp it
  // first.
  void Exact(void* Buffer, size_t Count) {
    if (FSource.Read(Buffer, Count) != Count) throw EXLSError(std::u16string(kMsgSSTContinueMissing));
    FLeft -= static_cast<uint32_t>(Count);
  }

  IXLSRecordSource& FSource;
  uint32_t FLeft;
};

}  // namespace

// --- TXLSString ----------------------------------------------------------------------------------------------

char16_t TXLSString::CharAt(size_t I) const {
  const uint8_t* d = Data();
  return Is16Bit() ? static_cast<char16_t>(d[2 * I] | (d[2 * I + 1] << 8)) : static_cast<char16_t>(d[I]);
}

std::u16string TXLSString::Text() const {
  std::u16string s(Len, u'\0');
  for (uint32_t i = 0; i < Len; ++i) s[i] = CharAt(i);
  return s;
}

TXLSRun TXLSString::Run(int I) const {
  if (RunCount == 0) throw EXLSError(std::u16string(kMsgStringNotFormatted));
  if (I < 0 || static_cast<uint32_t>(I) >= RunCount) throw EXLSError(std::u16string(kMsgFormatIndexOutOfRange));
  TXLSRun r;
  // Copied rather than cast because the runs may be unaligned: after 5 one-byte characters the
  // first run starts at offset 5.
  std::memcpy(&r, Data() + CharBytes() + size_t(I) * sizeof(TXLSRun), sizeof r);
  return r;
}

// --- Memory record source ------------------------------------------------------------------------------------

bool TXLSMemoryRecordSource::ReadHeader(uint16_t& RecID, uint16_t& Length) {
  // FPos never passes the end, since Read clamps its step, so the subtraction cannot wrap. With
  // fewer than 4 bytes left nothing is consumed.
  if (FBytes.size() - FPos < 4) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(FBytes.data() + FPos);
  RecID = static_cast<uint16_t>(p[0] | (p[1] << 8));
  Length = static_cast<uint16_t>(p[2] | (p[3] << 8));
  FPos += 4;
  return true;
}

size_t TXLSMemoryRecordSource::Read(void* Buffer, size_t Count) {
  size_t k = std::min(Count, FBytes.size() - FPos);
  std::memcpy(Buffer, FBytes.data() + FPos, k);
  FPos += k;
  return k;
}

void TXLSMemoryRecordSource::AppendRecord(std::string& Out, uint16_t RecID, std::string_view Body) {
  char header[4] = {static_cast<char>(RecID & 0xFF), static_cast<char>(RecID >> 8),
                    static_cast<char>(Body.size() & 0xFF), static_cast<char>((Body.size() >> 8) & 0xFF)};
  Out.append(header, 4);
  Out.append(Body);
}

// --- Hash set ------------------------------------------------------------------------------------------------

size_t TXLSStringSet::SlotOf(const TXLSString* Entry) const {
  // Entry must be in the set, as only finding that pointer ends the loop. The slot count is a
  // power of two, which lets size - 1 serve as the mask.
  size_t mask = FSlots.size() - 1;
  size_t i = Entry->Hash & mask;
  while (FSlots[i].Entry != Entry) i = (i + 1) & mask;
  return i;
}

TXLSString* TXLSStringSet::Find(const TXLSString& Probe, const uint8_t* ProbeData) const {
  if (FSlots.empty()) return nullptr;
  size_t mask = FSlots.size() - 1;
  // An empty slot ends the search; one exists because the table is at most half full. The hash
  // copy in the slot spares a visit to entries that cannot match.
  for (size_t i = Probe.Hash & mask; FSlots[i].Entry; i = (i + 1) & mask)
    if (FSlots[i].Hash == Probe.Hash && SameEntry(*FSlots[i].Entry, Probe, ProbeData)) return FSlots[i].Entry;
  return nullptr;
}

void TXLSStringSet::Grow() {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FSlots.assign(old.empty() ? 64 : old.size() * 2, TSlot());
  size_t mask = FSlots.size() - 1;
  for (const TSlot& s : old) {
    if (!s.Entry) continue;
    size_t i = s.Hash & mask;
    while (FSlots[i].Entry) i = (i + 1) & mask;
    // The entries are already distinct, so they are placed without comparing, and FCount stays as
    // it is.
    FSlots[i] = s;
  }
}

void TXLSStringSet::Insert(TXLSString* Entry) {
  // Must come before the mask is taken, as it changes the size. The first insert makes 64 slots;
  // the 33rd entry (66 > 64) makes 128.
  if ((FCount + 1) * 2 > FSlots.size()) Grow();  // at most half full: short probe runs
  size_t mask = FSlots.size() - 1;
  size_t i = Entry->Hash & mask;
  while (FSlots[i].Entry) i = (i + 1) & mask;
  FSlots[i] = {Entry->Hash, Entry};
  ++FCount;
}

void TXLSStringSet::Remove(TXLSString* Entry) {
  size_t mask = FSlots.size() - 1;
  size_t hole = SlotOf(Entry);
  FSlots[hole] = TSlot();
  --FCount;
  // Backward-shift deletion: move up every later entry of the probe run whose home lies at or before the hole.
  for (size_t i = (hole + 1) & mask; FSlots[i].Entry; i = (i + 1) & mask) {
    size_t home = FSlots[i].Hash & mask;
    // Distances are taken round the table. With the hole at 5, an entry at 7 with home 4 moves (3
    // >= 2), while one with home 6 stays (1 < 2), since a search for it never passes the hole.
    // Leaving a movable entry behind would make Find stop at the hole and miss it.
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      FSlots[hole] = FSlots[i];
      FSlots[i] = TSlot();
      hole = i;
    }
  }
}

void TXLSStringSet::Clear() {
  FSlots.clear();
  FCount = 0;
}

// --- TSST2 ---------------------------------------------------------------------------------------------------

TSST2::TSST2(IXLSFontUsage* Fonts) : FFonts(Fonts) {}

TSST2::~TSST2() { Clear(); }

void TSST2::Clear() {
  // Entries are freed while the slots still point to them; the set itself owns none of them.
  FSet.ForEach([](TXLSString* s) { DeallocateEntry(s); });
  FSet.Clear();
  FIndexList.clear();
  FTotalCount = 0;
}

TXLSString* TSST2::Intern(std::u16string_view Chars, const std::vector<TXLSRun>& Runs, std::string_view Ext,
                          int32_t Index, int32_t RefCountNew, bool* Created) {
  // The width follows from the characters, not from how a file stored them, so a text read as wide
  // but holding only codes up to 255 equals the same text added later.
  bool wide = std::any_of(Chars.begin(), Chars.end(), [](char16_t c) { return c > 255; });
  TXLSString head;
  head.Len = static_cast<uint32_t>(Chars.size());
  head.Options = static_cast<uint8_t>((wide ? 1 : 0) | (Ext.empty() ? 0 : 4) | (Runs.empty() ? 0 : 8));
  head.RunCount = static_cast<uint32_t>(Runs.size());
  head.ExtSize = static_cast<uint32_t>(Ext.size());
  // The bytes are built once in scratch space; a new entry copies them, an equal one only counts.
  thread_local std::string scratch;
  scratch.clear();
  if (wide) {
    for (char16_t c : Chars) {
      scratch += static_cast<char>(c & 0xFF);
      scratch += static_cast<char>(c >> 8);
    }
  } else {
    for (char16_t c : Chars) scratch += static_cast<char>(c);
  }
  // The order characters, runs, extension is what Run relies on for its offset.
  if (!Runs.empty()) scratch.append(reinterpret_cast<const char*>(Runs.data()), Runs.size() * sizeof(TXLSRun));
  scratch.append(Ext);
  const auto* bytes = reinterpret_cast<const uint8_t*>(scratch.data());
  // Only the bytes are hashed: "AB" in one-byte form and the single character U+4241 hash alike,
  // and SameEntry tells them apart by length and options.
  head.Hash = CrcOfBytes(bytes, static_cast<int32_t>(scratch.size()));

  if (Created) *Created = false;
  if (TXLSString* found = FSet.Find(head, bytes)) {
    // A shared entry keeps its first Index; Index and RefCountNew apply to new entries only.
    ++found->RefCount;
    return found;
  }
  if (Created) *Created = true;
  TXLSString* entry = AllocateEntry(scratch.size());
  *entry = head;
  entry->Index = Index;
  entry->RefCount = RefCountNew;
  std::memcpy(entry->Data(), bytes, scratch.size());
  FSet.Insert(entry);
  // Fonts are counted once per run of a new entry, not per reference; FreeEntry gives the same
  // uses back.
  if (FFonts)
    for (const TXLSRun& r : Runs) FFonts->AddFontUsage(r.FontIndex);
  return entry;
}

void TSST2::Read(IXLSRecordSource& Source, uint32_t RecSize) {
  TSSTReader in(Source, RecSize);
  FTotalCount = static_cast<int32_t>(in.Take32());
  uint32_t unique = in.Take32();
  std::u16string chars;
  std::vector<TXLSRun> runs;
  std::string ext;
  for (uint32_t n = 0; n < unique; ++n) {
    uint16_t len = in.Take16();
    uint8_t option;
    in.Take(&option, 1);
    // Only combinations of bit 0 (wide), bit 2 (extension) and bit 3 (runs) are accepted; 0x02,
    // for one, raises the error with "(02)".
    switch (option) {
      case 0x00:
      case 0x01:
      case 0x04:
      case 0x05:
      case 0x08:
      case 0x09:
      case 0x0C:
      case 0x0D: break;
      default: {
        static const char kHex[] = "0123456789ABCDEF";
        std::u16string msg = u"STT: Unhandled string type in Read (";
        msg += static_cast<char16_t>(kHex[option >> 4]);
        msg += static_cast<char16_t>(kHex[option & 15]);
        msg += u')';
        throw EXLSError(msg);
      }
    }
    // Both sizes precede the characters, while the runs and extension bytes follow them, so this
    // reading order is fixed.
    uint16_t runCount = (option & 8) ? in.Take16() : 0;
    uint32_t extSize = (option & 4) ? in.Take32() : 0;
    in.TakeChars(chars, len, option & 1);
    runs.clear();
    for (uint16_t i = 0; i < runCount; ++i) {
      TXLSRun r;
      r.CharPos = in.Take16();
      r.FontIndex = in.Take16();
      runs.push_back(r);
    }
    ext.clear();
    in.TakeInto(ext, extSize);
    // The entry starts without references; Listed keeps it alive meanwhile. A string repeated in
    // the file still gets its own list position, so later indexes stay right.
    TXLSString* entry = Intern(chars, runs, ext, static_cast<int32_t>(FIndexList.size()), 0, nullptr);
    entry->Listed = true;
    FIndexList.push_back(entry);
  }
  in.SkipRest();
}

TXLSString* TSST2::AddString(std::u16string_view Text) { return AddRichString(Text, {}); }

TXLSString* TSST2::AddRichString(std::u16string_view Text, const std::vector<TXLSRun>& Runs) {
  bool created;
  TXLSString* entry = Intern(Text, Runs, {}, TXLSString::kIndexByValue, 1, &created);
  // Sharing an existing entry raises only its RefCount; the total moves for a new one.
  if (created) MoveTotalCount(1);
  return entry;
}

TXLSString* TSST2::AddXML(std::u16string_view Text) { return AddIndexed(Text, {}); }

TXLSString* TSST2::AddXMLRTF(const std::vector<TXLSRichText>& Runs) {
  std::u16string text;
  std::vector<TXLSRun> runs;
  for (const TXLSRichText& r : Runs) {
    // Each run starts where the text so far ends: "ab" and "cde" give runs at 0 and 2.
    runs.push_back({static_cast<int32_t>(text.size()), r.FontIndex});
    text += r.Text;
  }
  return AddIndexed(text, runs);
}

TXLSString* TSST2::AddIndexed(std::u16string_view Text, const std::vector<TXLSRun>& Runs) {
  // The list grows even when the text is already known, so positions follow the order of the
  // calls.
  TXLSString* entry = Intern(Text, Runs, {}, static_cast<int32_t>(FIndexList.size()), 0, nullptr);
  entry->Listed = true;
  FIndexList.push_back(entry);
  MoveTotalCount(1);
  return entry;
}

void TSST2::FreeEntry(TXLSString* Entry) {
  // Font uses are released and the slot is removed before the memory goes, because both steps read
  // the entry.
  if (FFonts)
    for (uint32_t i = 0; i < Entry->RunCount; ++i) FFonts->ReleaseFontUsage(Entry->Run(static_cast<int>(i)).FontIndex);
  FSet.Remove(Entry);
  DeallocateEntry(Entry);
  MoveTotalCount(-1);
}

void TSST2::Delete(TXLSString* Entry) {
  if (!Entry) return;
  // The count drops even for a listed entry, but that entry is not freed, since FIndexList still
  // points to it.
  if (--Entry->RefCount > 0 || Entry->Listed) return;
  FreeEntry(Entry);
}

void TSST2::AfterFileRead() {
  // From here on Indexed returns null for every index until the list is filled again, so indexes
  // must be resolved before this call.
  for (TXLSString* s : FIndexList) s->Listed = false;
  FIndexList.clear();
  FIndexList.shrink_to_fit();
}

TXLSString* TSST2::Indexed(int64_t Index) const {
  if (Index < 0 || Index >= static_cast<int64_t>(FIndexList.size())) return nullptr;
  return FIndexList[static_cast<size_t>(Index)];
}

std::u16string TSST2::IndexedText(int64_t Index) const {
  // An index out of range gives the same empty text as an empty string; Indexed tells the two
  // apart.
  TXLSString* s = Indexed(Index);
  return s ? s->Text() : std::u16string();
}
