// The index file's byte layout: writing it field by field in little-endian order and reading it back with
// every field checked against the bytes that are really there.
#include "managers/ConversionCacheIndex.h"

#include <cstring>
#include <exception>

#include "platform/stream.h"
#include "platform/strings.h"

namespace {

// The smallest item: a name of one code unit and the fixed fields.
constexpr int64_t kMinItemBytes = 4 + 2 + 4 + 4 + 8 + 8 + 8;

// Copies the value's bytes into a 64-bit integer and emits them lowest first, so the int32 400
// (0x190) goes out as 90 01 00 00. Doubles take the same path as raw bits, without any rounding.
template <typename T>
void PutLE(std::string& Out, T Value) {
  uint64_t bits = 0;
  static_assert(sizeof(T) <= sizeof(bits));
  std::memcpy(&bits, &Value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) Out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// EncodeCacheIndex asks this both when counting and when writing; the stored count matches the
// items that follow only while both passes use the same test.
bool Writable(const TCacheIndexItem& Item) {
  return !Item.Name.empty() && Item.Name.size() <= static_cast<size_t>(kMaxCacheIndexNameLength);
}

// Reads fields from the front of the bytes; every read says whether the field was all there.
class TIndexReader {
 public:
  explicit TIndexReader(std::string_view Bytes) : bytes_(Bytes) {}

  template <typename T>
  bool Get(T& Value) {
    // The length is checked before anything is consumed, so a failed read leaves both Value and
    // the remaining bytes as they were.
    if (bytes_.size() < sizeof(T)) return false;
    uint64_t bits = 0;
    // Going through unsigned char keeps a byte of 0x80 or more from being taken as a negative
    // number where char is signed.
    for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(sizeof(T));
    std::memcpy(&Value, &bits, sizeof(T));
    return true;
  }
  // Length must not be negative, as the cast to size_t would make it huge; DecodeList checks the
  // range first. A Length of 3 consumes 6 bytes.
  bool GetName(int32_t Length, std::u16string& Name) {
    const size_t bytes = static_cast<size_t>(Length) * 2;
    if (bytes_.size() < bytes) return false;
    Name.resize(static_cast<size_t>(Length));
    for (size_t i = 0; i < Name.size(); ++i)
      Name[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[2 * i]) |
                                      (static_cast<unsigned char>(bytes_[2 * i + 1]) << 8));
    bytes_.remove_prefix(bytes);
    return true;
  }
  int64_t Left() const { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
};

// Returning false lets a caller record the reason and give up in one statement.
bool Fail(std::u16string& Error, const char16_t* Text) {
  Error = Text;
  return false;
}

bool DecodeList(TIndexReader& In, std::vector<TCacheIndexItem>& List, std::u16string& Error) {
  int32_t count = 0;
  if (!In.Get(count)) return Fail(Error, u"Index truncated");
  // A count that more items than the remaining bytes could hold promises is refused before anything is made.
  if (count < 0 || count > In.Left() / kMinItemBytes) return Fail(Error, u"Invalid item count");
  // The count is bounded by now: an item takes at least 38 bytes, so 100 bytes left allow a count
  // of 2 at most, and the reservation stays in proportion to the input.
  List.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TCacheIndexItem item;
    int32_t length = 0;
    if (!In.Get(length)) return Fail(Error, u"Index truncated");
    if (length < 1 || length > kMaxCacheIndexNameLength) return Fail(Error, u"Invalid file name length");
    // The fields must be read in the order EncodeCacheIndex writes them; the chain stops at the
    // first one that is missing.
    if (!In.GetName(length, item.Name) || !In.Get(item.Id) || !In.Get(item.Status) || !In.Get(item.Size) ||
        !In.Get(item.LastUse) || !In.Get(item.FileTime))
      return Fail(Error, u"Index truncated");
    List.push_back(std::move(item));
  }
  // The reader now stands just behind this list, which is where the next list's count begins.
  return true;
}

}  // namespace

std::string EncodeCacheIndex(const TCacheIndex& Index) {
  std::string out;
  PutLE<int32_t>(out, kCacheIndexVersion);
  PutLE<int32_t>(out, Index.NextId);
  PutLE<int64_t>(out, Index.TotalSize);
  for (const auto& list : Index.Lists) {
    // The count precedes the items in the file, so it takes a pass of its own.
    int32_t count = 0;
    for (const auto& item : list) count += Writable(item) ? 1 : 0;
    PutLE<int32_t>(out, count);
    for (const auto& item : list) {
      if (!Writable(item)) continue;
      PutLE<int32_t>(out, static_cast<int32_t>(item.Name.size()));
      for (char16_t unit : item.Name) PutLE<uint16_t>(out, unit);
      PutLE<int32_t>(out, item.Id);
      PutLE<int32_t>(out, item.Status);
      PutLE<int64_t>(out, item.Size);
      PutLE<double>(out, item.LastUse);
      PutLE<double>(out, item.FileTime);
    }
  }
  return out;
}

bool DecodeCacheIndex(std::string_view Bytes, TCacheIndex& Index, std::u16string& Error) {
  Index = TCacheIndex{};
  TIndexReader in(Bytes);
  int32_t version = 0;
  // Decoding fills this local, and Index receives it only after both lists succeeded, so a failure
  // in the second list does not leave the first one behind in Index.
  TCacheIndex read;
  bool ok = false;
  if (!in.Get(version))
    Fail(Error, u"Index truncated");
  else if (version != kCacheIndexVersion)
    Fail(Error, u"Cache out of date");
  else if (!in.Get(read.NextId) || !in.Get(read.TotalSize))
    Fail(Error, u"Index truncated");
  else
    ok = DecodeList(in, read.Lists[0], Error) && DecodeList(in, read.Lists[1], Error);
  if (ok) Index = std::move(read);
  return ok;
}

bool ReadCacheIndexFile(const std::u16string& FileName, TCacheIndex& Index, std::u16string& Error) {
  Index = TCacheIndex{};
  std::string bytes;
  try {
    TFileStream in(FileName, TFileStream::fmOpenRead);
    const int64_t size = in.Size();
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (size > kMaxCacheIndexBytes) return Fail(Error, u"Index too large");
    bytes.resize(static_cast<size_t>(size));
    in.ReadBuffer(bytes.data(), size);
  } catch (const std::exception& e) {
    Error = plat::Utf8ToUtf16(e.what());
    return false;
  }
  return DecodeCacheIndex(bytes, Index, Error);
}
