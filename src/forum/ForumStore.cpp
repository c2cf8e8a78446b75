// The forum store's binary values and file.
#include "forum/ForumStore.h"

#include <zlib.h>

#include <cstring>

#include "forum/ForumClient.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"

namespace forum {

namespace {

// Turns the forum list into one string of binary values and back, and keeps that string compressed
// in a file. Saving runs Serialize, which has the list write itself into a TForumStoreData, then
// packs the result and hands it to the file writer. Loading inflates the file and passes the plain
// bytes to Deserialize. The carrier appends writes to FBytes and reads from FPos onward, so values
// must be read in the order and sizes they were written in.
const char16_t* const kStoreDamaged = u"The forum store is damaged.";

template <class T>
void Put(std::string& Out, T Value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &Value, sizeof(T));  // little-endian hosts only, as the rest of the system
  Out.append(bytes, sizeof(T));
}

}  // namespace

// The pointer form of dynamic_cast gives null for another carrier instead of throwing, so callers
// can test the result.
TForumStoreData* AsStore(TForumData& Data) { return dynamic_cast<TForumStoreData*>(&Data); }

// FPos never passes the end of FBytes, so the subtraction cannot wrap around. With 10 bytes held
// and FPos at 8, a 4-byte value fails (4 > 2) and FPos stays at 8.
void TForumStoreData::Take(void* To, size_t Count) {
  if (Count > FBytes.size() - FPos) throw EForumError(kForumNotEnoughData);
  std::memcpy(To, FBytes.data() + FPos, Count);
  FPos += Count;
}

void TForumStoreData::NeedLines(int32_t N) {
  if (N < 0 || static_cast<size_t>(N) > FBytes.size() - FPos) throw EForumError(kForumNotEnoughData);
}

// A byte other than 1 reads as false.
bool TForumStoreData::ReadBool() { return Get<uint8_t>() == 1; }
void TForumStoreData::WriteBool(bool Value) { Put<uint8_t>(FBytes, Value ? 1 : 0); }
char16_t TForumStoreData::ReadChar() { return Get<char16_t>(); }
void TForumStoreData::WriteChar(char16_t Value) { Put(FBytes, Value); }
TDateTime TForumStoreData::ReadDateTime() { return Get<TDateTime>(); }
void TForumStoreData::WriteDateTime(TDateTime Value) { Put(FBytes, Value); }
int32_t TForumStoreData::ReadInteger() { return Get<int32_t>(); }
void TForumStoreData::WriteInteger(int32_t Value) { Put(FBytes, Value); }
int64_t TForumStoreData::ReadInt64() { return Get<int64_t>(); }
void TForumStoreData::WriteInt64(int64_t Value) { Put(FBytes, Value); }

std::u16string TForumStoreData::ReadString() { return plat::Utf8ToUtf16(ReadBytes(ReadInteger())); }
void TForumStoreData::WriteString(std::u16string_view Value) {
  const std::string utf8 = plat::Utf16ToUtf8(Value);
  WriteInteger(static_cast<int32_t>(utf8.size()));
  FBytes += utf8;
}

void TForumStoreData::ReadStrings(TForumLines& Items) {
  const int32_t count = ReadInteger();
  if (count < 0) throw EForumConvertError(kStoreDamaged);
  // Each item takes at least its 4-byte length: a count beyond that is damage, caught before any room is made.
  NeedLines(count);
  for (int32_t i = 0; i < count; ++i) Items.push_back(ReadString());
}

// Every line gets a line break, the last one too: the lines a and b give a, CR LF, b, CR LF, and
// an empty list gives an empty text.
std::u16string TForumStoreData::ReadText() {
  TForumLines lines;
  ReadStrings(lines);
  std::u16string text;
  for (const auto& line : lines) text += line + u"\r\n";
  return text;
}

void TForumStoreData::WriteStrings(const TForumLines& Items) {
  WriteInteger(static_cast<int32_t>(Items.size()));
  for (const auto& item : Items) WriteString(item);
}

std::string TForumStoreData::ReadBytes(int64_t Count) {
  if (Count < 0 || static_cast<uint64_t>(Count) > FBytes.size() - FPos) throw EForumError(kForumNotEnoughData);
  std::string out = FBytes.substr(FPos, static_cast<size_t>(Count));
  FPos += static_cast<size_t>(Count);
  return out;
}

void TForumStoreData::WriteBytes(std::string_view Bytes) { FBytes += Bytes; }

// ---- The store ----

std::u16string TForumStore::DefaultFileName(bool Portable) {
  if (Portable) return AppFolder + kForumStoreFileName;
  return plat::XdgCacheHome() + u"/Velmora/Tarvex 4/" + kForumStoreFileName;
}

TForumClientGroup* TForumStore::FindForum(int32_t Id) const {
  for (const auto& f : Forums.Items)
    if (f->Id == Id) return f.get();
  return nullptr;
}

std::string TForumStore::Serialize() const {
  TForumStoreData data;
  data.WriteBytes(std::string(1, static_cast<char>(kForumStoreFormat)));
  Forums.WriteTo(data);
  return data.Bytes();
}

void TForumStore::Deserialize(const std::string& Bytes) {
  if (Bytes.empty() || static_cast<uint8_t>(Bytes[0]) != kForumStoreFormat) throw EForumError(kStoreDamaged);
  TForumStoreData data(Bytes);
  data.ReadBytes(1);
  // Read into a local list first: when ReadFrom throws halfway, Forums has not been touched.
  TForumList<TForumClientGroup> read;
  read.ReadFrom(data);
  Forums.Items = std::move(read.Items);
}

void TForumStore::SaveToFile(const std::u16string& FileName) const {
  const std::string plain = Serialize();
  // compressBound gives the largest size the packed data can take. compress2 then overwrites bound
  // with the size really used, and the string is cut to it below.
  uLongf bound = compressBound(static_cast<uLong>(plain.size()));
  std::string packed(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uLong>(plain.size()), 9) != Z_OK)
    throw EForumError(u"The forum store could not be compressed.");
  packed.resize(bound);
  plat::ForceFolders(plat::ExtractFilePath(FileName));
  plat::SafeFileWriter writer(FileName, plat::TLinkAtName::Replace);
  writer.SetMode(0600);
  writer.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  writer.Commit();
}

bool TForumStore::LoadFromFile(const std::u16string& FileName) {
  // Emptied first, so the early returns below do not leave the previous list behind.
  Forums.Items.clear();
  if (!plat::FileExists(FileName)) return false;
  try {
    TFileStream file(FileName, TFileStream::fmOpenRead);
    const int64_t size = file.Size();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxForumStoreBytes) return false;
    std::string packed(static_cast<size_t>(size), '\0');
    file.ReadBuffer(packed.data(), size);
    // Inflate in steps, never beyond the limit: a damaged or planted file cannot fill the memory.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::string plain;
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (plain.size() >= kMaxForumStoreBytes) break;
      // At most 1 MiB more per pass, and less near the limit. resize may move the string, so
      // next_out is worked out anew from the old length after it.
      const size_t step = std::min<size_t>(1u << 20, kMaxForumStoreBytes - plain.size());
      const size_t old = plain.size();
      plain.resize(old + step);
      z.next_out = reinterpret_cast<Bytef*>(plain.data() + old);
      z.avail_out = static_cast<uInt>(step);
      rc = inflate(&z, Z_NO_FLUSH);
      // avail_out is what inflate left unused: a step of 1,048,576 bytes with 48,576 left over
      // keeps 1,000,000 new bytes.
      plain.resize(old + step - z.avail_out);
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Only a stream that reached its own end counts. A file cut short stops with a buffer error,
    // and one that hits the limit leaves the loop with Z_OK; both are refused.
    if (rc != Z_STREAM_END) return false;
    Deserialize(plain);
    return true;
  } catch (const Exception&) {
    Forums.Items.clear();
    return false;
  }
}

}  // namespace forum
