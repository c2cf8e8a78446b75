// Reading and writing the column header record.
//
// Integers are put together byte by byte, so the layout is little-endian whatever the machine. A record is
// written with one write of its whole bytes; it is read in three steps (the two integers, the caption, the
// three flag bytes), each of which must arrive in full.
#include "primitives/VQEditColumnHeaders.h"

#include <string>

namespace {

void PutInt32(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

int32_t GetInt32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Reads count bytes or raises: a record cut short is an error, never zeros.
void ReadExact(TStream& S, void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t n = S.Read(static_cast<char*>(buffer) + done, count - done);
    if (n <= 0) throw EReadError("A column header record is cut short");
    done += n;
  }
}

}  // namespace

std::unique_ptr<TVQEditorColumnHeader> TVQEditorColumnHeader::LoadFromStream(TStream& S) {
  unsigned char head[8];
  ReadExact(S, head, sizeof head);
  const int32_t col = GetInt32(head);
  const int32_t length = GetInt32(head + 4);
  std::u16string caption;
  if (length > 0) {
    // The caption and the three flag bytes must fit in what is left: a damaged length must not make a
    // huge allocation or read into the next record.
    const int64_t left = S.Size() - S.Position();
    if (2 * int64_t(length) + 3 > left)
      throw EReadError("A column header record states a caption longer than the data left");
    std::string bytes(2 * size_t(length), '\0');
    ReadExact(S, bytes.data(), int64_t(bytes.size()));
    caption.resize(size_t(length));
    for (size_t i = 0; i < caption.size(); ++i)
      caption[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  }
  unsigned char flags[3];
  ReadExact(S, flags, sizeof flags);
  return std::make_unique<TVQEditorColumnHeader>(col, std::move(caption), TAlignment(flags[0]), flags[1] != 0,
                                                 flags[2] != 0);
}

void TVQEditorColumnHeader::SaveToStream(TStream& S) const {
  if (Caption.size() > size_t(INT32_MAX)) throw EWriteError("A column header caption is too long to be stored");
  std::string record;
  record.reserve(size_t(kRecordFixedBytes) + 2 * Caption.size());
  PutInt32(record, Col);
  PutInt32(record, static_cast<int32_t>(Caption.size()));
  for (char16_t u : Caption) {
    record.push_back(static_cast<char>(u & 0xFF));
    record.push_back(static_cast<char>(u >> 8));
  }
  record.push_back(static_cast<char>(Align));
  record.push_back(Beam ? 1 : 0);
  record.push_back(FullMarker ? 1 : 0);
  S.WriteBuffer(record.data(), int64_t(record.size()));
}
