// The workbook stream: opening, record headers and bodies, CONTINUE following and RC4 decryption.
#include "converters/XLSStream4.h"

#include <algorithm>
#include <cstring>

#include "convert/CompoundFile.h"

// Opens a workbook from a compound or plain file and serves its records, decrypting RC4 bodies on
// the way. The stream reads go through RawRead, which copies from a buffered window at FPos; the
// version probe on a plain file reads FStream directly. ReadHeader must come before the body is
// read, because it sets the FCurrentLength that Read uses to cross into CONTINUE records.
// Keystream position follows stream position: SyncKeystream aligns the two, and SetReadDecrypt
// must accept a password before Read decrypts anything.
TXLSStream::TXLSStream() = default;
TXLSStream::~TXLSStream() { CloseStorage(); }

void TXLSStream::CloseStorage() {
  // The stream is released before the storage it was opened from.
  FStream.reset();
  FWindow.clear();
  FWindow.shrink_to_fit();
  FWindowStart = FPos = 0;
  FWindowLen = 0;
  FStorage.reset();
  FStreamSize = 0;
  FIsEncrypted = false;
  FNextReKeyBlock = -1;
  FReadCONTINUEActive = false;
  FReadCONTINUEPos = 0;
}

TExcelVersion TXLSStream::OpenStorageRead(const std::u16string& FileName) {
  CloseStorage();
  // A source stream takes precedence over FileName and is always opened as a compound file.
  if (FSourceStream) {
    FSourceStream->SetPosition(0);
    FStorage = std::make_unique<TCompoundFile>(*FSourceStream);
  } else if (TCompoundFile::IsCompoundFileName(FileName)) {
    FStorage = std::make_unique<TCompoundFile>(FileName);
  } else {
    // A plain BIFF2-BIFF4 file: its first BOF names the version.
    FStream = std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead);
    FStreamSize = FStream->Size();
    uint8_t head[4] = {};
    const int64_t n = FStream->Read(head, 4);
    FStream->SetPosition(0);
    FFileVersion = xvNone;
    if (n == 4 && head[0] == 0x09) {
      // The low byte is already 0x09, so the high byte picks the version: bytes 09 02 give 0x0209,
      // xvExcel30. Any other id leaves xvNone with the stream still open.
      const uint16_t id = static_cast<uint16_t>(head[0] | head[1] << 8);
      if (id < 0x0100)
        FFileVersion = xvExcel21;
      else if (id >= 0x0200 && id <= 0x02FF)
        FFileVersion = xvExcel30;
      else if (id >= 0x0400 && id <= 0x04FF)
        FFileVersion = xvExcel40;
    }
    return FFileVersion;
  }
  TExcelVersion version = xvExcel97;
  std::unique_ptr<TCompoundStream> s = FStorage->OpenStream(TCompoundFile::kRootEntry, u"Workbook");
  if (!s) {
    s = FStorage->OpenStream(TCompoundFile::kRootEntry, u"Book");
    version = xvExcel50;
  }
  if (!s) throw EXLSError(std::u16string(kMsgNotAnExcelWorkbook));
  FStreamSize = s->Size();
  FStream = std::move(s);
  FFileVersion = version;
  return version;
}

size_t TXLSStream::RawRead(void* Buffer, size_t Count) {
  if (!FStream) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  size_t done = 0;
  while (done < Count) {
    // The window is refilled only when FPos lies outside it, so moving FPos is enough to seek. At
    // the end of the stream the caller gets a short count.
    if (FPos < FWindowStart || FPos >= FWindowStart + static_cast<int64_t>(FWindowLen)) {
      if (FPos >= FStreamSize) break;
      FWindow.resize(kXLSReadWindow);
      FStream->SetPosition(FPos);
      FWindowStart = FPos;
      FWindowLen = static_cast<size_t>(std::max<int64_t>(0, FStream->Read(FWindow.data(), kXLSReadWindow)));
      if (FWindowLen == 0) break;
    }
    const size_t at = static_cast<size_t>(FPos - FWindowStart);
    const size_t k = std::min(Count - done, FWindowLen - at);
    std::memcpy(out + done, FWindow.data() + at, k);
    done += k;
    FPos += static_cast<int64_t>(k);
  }
  return done;
}

int TXLSStream::ReadHeader(TBIFFHeader& Header) {
  uint8_t h[4];
  const size_t n = RawRead(h, 4);
  // Header bytes are stored unencrypted but still use up keystream, so it is moved past them.
  if (FIsEncrypted) SyncKeystream(Pos());
  if (n < 4) return static_cast<int>(n);
  Header.RecID = static_cast<uint16_t>(h[0] | h[1] << 8);
  Header.Length = static_cast<uint16_t>(h[2] | h[3] << 8);
  FCurrentLength = Header.Length;
  return 4;
}

bool TXLSStream::ReadHeader(uint16_t& RecID, uint16_t& Length) {
  TBIFFHeader h;
  if (ReadHeader(h) < 4) return false;
  RecID = h.RecID;
  Length = h.Length;
  return true;
}

uint16_t TXLSStream::PeekHeader() {
  if (!FStream) return 0;
  uint8_t h[4];
  // Only FPos needs restoring; the keystream and FCurrentLength are untouched.
  const int64_t at = FPos;
  const size_t n = RawRead(h, 4);
  FPos = at;
  return n < 4 ? 0 : static_cast<uint16_t>(h[0] | h[1] << 8);
}

size_t TXLSStream::Read(void* Buffer, size_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  if (!FReadCONTINUEActive || FReadCONTINUEPos + int64_t(Count) <= FCurrentLength) {
    // The start is taken before RawRead advances the position, since the keystream offset depends
    // on it.
    const int64_t start = Pos();
    const size_t n = RawRead(out, Count);
    if (FIsEncrypted) Crypt(out, n, start);
    if (FReadCONTINUEActive) FReadCONTINUEPos += static_cast<int64_t>(n);
    return n;
  }
  // The request runs past the current body: go on in the CONTINUE records that follow.
  size_t done = 0;
  // With a 10-byte body, FReadCONTINUEPos 8 and Count 5, two bytes come from this record and three
  // from the next. An empty continuation gives k = 0 and the loop moves on to the following
  // header.
  while (done < Count) {
    const size_t left = static_cast<size_t>(std::max<int64_t>(0, FCurrentLength - FReadCONTINUEPos));
    const size_t k = std::min(left, Count - done);
    const int64_t start = Pos();
    const size_t n = RawRead(out + done, k);
    if (FIsEncrypted) Crypt(out + done, n, start);
    done += n;
    FReadCONTINUEPos += static_cast<int64_t>(n);
    if (n < k) return done;
    if (done == Count) break;
    TBIFFHeader h;
    if (ReadHeader(h) < 4) return done;
    if (h.RecID != kBIFFContinue && h.RecID != 0x00EB && h.RecID != 0x0866 && h.RecID != 0x1066)
      throw EXLSError(std::u16string(kMsgContinueMissing));
    // ReadHeader has just set FCurrentLength to the new record's length, so the position restarts
    // with it.
    FReadCONTINUEPos = 0;
  }
  return done;
}

size_t TXLSStream::ReadUnencrypted(void* Buffer, size_t Count) { return RawRead(Buffer, Count); }

size_t TXLSStream::ReadUnencryptedSync(void* Buffer, size_t Count) {
  const size_t n = RawRead(Buffer, Count);
  if (FIsEncrypted) SyncKeystream(Pos());
  return n;
}

size_t TXLSStream::Skip(size_t Count) {
  if (!FStream) return 0;
  const int64_t at = FPos;
  const int64_t end = std::min<int64_t>(at + static_cast<int64_t>(Count), FStreamSize);
  // Stops at the stream end; a position already beyond it stays put and 0 is returned.
  FPos = std::max(at, end);
  if (FIsEncrypted) SyncKeystream(Pos());
  return static_cast<size_t>(std::max<int64_t>(0, end - at));
}

void TXLSStream::BeginCONTINUERead() {
  if (FReadCONTINUEActive) throw EXLSError(std::u16string(kMsgContinueReadActive));
  // Counting starts at zero, so call this right after ReadHeader, before any of the body is read.
  FReadCONTINUEActive = true;
  FReadCONTINUEPos = 0;
}

void TXLSStream::EndCONTINUERead() {
  FReadCONTINUEActive = false;
  FReadCONTINUEPos = 0;
}

int64_t TXLSStream::Seek(int64_t Offset, int Origin) {
  if (!FStream) return 0;
  const int64_t base = Origin == 0 ? 0 : Origin == 1 ? FPos : FStreamSize;
  if (base + Offset < 0) throw EStreamError("Seek before the start of the workbook stream");
  // The keystream is not moved here; Crypt realigns it at the next encrypted read. Positions past
  // the end are accepted and then read as empty.
  FPos = base + Offset;
  return FPos;
}

// --- RC4 --------------------------------------------------------------------------------------------------------

void TXLSStream::LoadBlockKey(int64_t Block) {
  uint8_t data[9];
  std::memcpy(data, FIntermediateKey.data(), 5);
  const uint32_t b = static_cast<uint32_t>(Block);
  // The block number follows the five key bytes, low byte first: block 1 adds 01 00 00 00.
  for (int i = 0; i < 4; ++i) data[5 + i] = static_cast<uint8_t>(b >> (8 * i));
  const TMD5Digest key = TMD5::Of(data, sizeof data);
  RC4Init(FRC4Key, key.data(), key.size());
  FNextReKeyBlock = Block;
  FKeyPos = Block * kXLSRC4BlockSize;
}

void TXLSStream::SyncKeystream(int64_t P) {
  const int64_t block = P / kXLSRC4BlockSize;
  // RC4 only runs forward, so going back means reloading the block key. From offset 40 to 44 skips
  // 4 bytes; from 40 to 10 reloads and skips 10.
  if (block != FNextReKeyBlock || P < FKeyPos) LoadBlockKey(block);
  RC4Skip(FRC4Key, static_cast<size_t>(P - FKeyPos));
  FKeyPos = P;
}

void TXLSStream::Crypt(uint8_t* Buffer, size_t Count, int64_t Start) {
  SyncKeystream(Start);
  while (Count > 0) {
    // A chunk ending exactly on a block boundary leaves the old key loaded, so the next one is
    // loaded here.
    if (FKeyPos / kXLSRC4BlockSize != FNextReKeyBlock) LoadBlockKey(FKeyPos / kXLSRC4BlockSize);
    const size_t k = std::min<size_t>(Count, static_cast<size_t>(kXLSRC4BlockSize - FKeyPos % kXLSRC4BlockSize));
    RC4Crypt(FRC4Key, Buffer, k);
    Buffer += k;
    Count -= k;
    FKeyPos += static_cast<int64_t>(k);
  }
}

void TXLSStream::Decrypt(uint8_t* Buffer, size_t Count) {
  // The bytes must be the last ones read: at position 120 with Count 20 they start at 100.
  if (FIsEncrypted) Crypt(Buffer, Count, Pos() - static_cast<int64_t>(Count));
}

bool TXLSStream::SetReadDecrypt(const uint8_t* FilePass, size_t Size, std::u16string_view Password) {
  // 6 leading bytes, then salt, verifier and hash of 16 each, make 54.
  if (Size < 54) return false;
  const uint8_t* salt = FilePass + 6;
  std::string bytes;
  // At most 31 UTF-16 units are used, low byte first, so "A" becomes 41 00.
  for (char16_t c : Password.substr(0, 31)) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  const TMD5Digest pwd = TMD5::Of(bytes.data(), bytes.size());
  TMD5Context ctx;
  TMD5::Init(ctx);
  for (int i = 0; i < 16; ++i) {
    TMD5::Update(ctx, pwd.data(), 5);
    TMD5::Update(ctx, salt, 16);
  }
  TMD5Digest inter;
  TMD5::Store(ctx, inter);
  const std::array<uint8_t, 5> saved = FIntermediateKey;
  // Must precede LoadBlockKey, which derives the block key from this field.
  std::memcpy(FIntermediateKey.data(), inter.data(), 5);
  LoadBlockKey(0);
  uint8_t verifier[16], hash[16];
  std::memcpy(verifier, FilePass + 22, 16);
  std::memcpy(hash, FilePass + 38, 16);
  // Verifier and hash share one continuous keystream, so this order matters.
  RC4Crypt(FRC4Key, verifier, 16);
  RC4Crypt(FRC4Key, hash, 16);
  const TMD5Digest check = TMD5::Of(verifier, 16);
  if (std::memcmp(check.data(), hash, 16) != 0) {
    // A wrong password puts the former key back and forces a reload at the next sync.
    FIntermediateKey = saved;
    FNextReKeyBlock = -1;
    return false;
  }
  FIsEncrypted = true;
  // The check consumed 32 keystream bytes without moving FKeyPos, so the block key has to be
  // loaded afresh.
  FNextReKeyBlock = -1;
  SyncKeystream(Pos());
  return true;
}
