// The workbook stream of a binary spreadsheet file as a sequence of records: TXLSStream.
//
// A workbook is opened from a stream holding the whole file (the converter's way) or by file name. A compound
// file gives its "Workbook" stream (BIFF8) or, without one, its "Book" stream (BIFF5), names compared without
// regard to letter case; a file opened by name that is no compound file is read as a plain BIFF2-BIFF4 record
// stream, whose version its first BOF tells. Record headers are never encrypted; record bodies that follow an
// accepted FILEPASS are decrypted with RC4, the key renewed at every 1,024 bytes of stream position (headers
// and BOF bodies still advance the keystream although they are read as they stand).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converters/SST4.h"
#include "converters/XLSCrypt4.h"
#include "converters/XLSUtils4.h"
#include "platform/stream.h"

class TCompoundFile;

inline constexpr std::u16string_view kMsgNotAnExcelWorkbook = u"The file is not an Excel workbook";
inline constexpr std::u16string_view kMsgContinueMissing = u"CONTINUE record is missing";
inline constexpr std::u16string_view kMsgContinueReadActive = u"CONTINUE read active";

inline constexpr uint16_t kBIFFContinue = 0x003C;
inline constexpr int kXLSRC4BlockSize = 1024;
// Bytes of the workbook stream read at a time.
inline constexpr size_t kXLSReadWindow = 1 << 16;

struct TBIFFHeader {
  uint16_t RecID = 0;
  uint16_t Length = 0;
};

class TXLSStream : public IXLSRecordSource {
 public:
  TXLSStream();
  ~TXLSStream() override;
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // The caller's stream holding the whole file; it must outlive the opened storage. nullptr: open by name.
  void SetSourceStream(TStream* Source) { FSourceStream = Source; }
  // Opens the workbook stream and returns its version (also kept). Raises "The file is not an Excel workbook"
  // for a compound file without either stream, and the compound file reader's errors for a damaged one.
  TExcelVersion OpenStorageRead(const std::u16string& FileName);
  void CloseStorage();
  TExcelVersion FileVersion() const { return FFileVersion; }

  // The next 4 bytes as a header, never decrypted; the number of bytes read (fewer than 4 at the end).
  int ReadHeader(TBIFFHeader& Header);
  // The next record's identifier without moving; 0 when fewer than 4 bytes remain.
  uint16_t PeekHeader();
  // Count bytes of record body (decrypted when decryption is on; following CONTINUE records in that mode).
  size_t Read(void* Buffer, size_t Count) override;
  bool ReadHeader(uint16_t& RecID, uint16_t& Length) override;

  // Reads without decrypting; the Sync form still advances the keystream over the bytes.
  size_t ReadUnencrypted(void* Buffer, size_t Count);
  size_t ReadUnencryptedSync(void* Buffer, size_t Count);
  // Passes over Count bytes of body, keeping the keystream in step; the number passed over.
  size_t Skip(size_t Count);

  // Checks Password against a FILEPASS body (RC4): on success decryption is on from the current position.
  bool SetReadDecrypt(const uint8_t* FilePass, size_t Size, std::u16string_view Password);
  bool IsEncrypted() const { return FIsEncrypted; }
  // Decrypts Count bytes just read, which end at the current stream position.
  void Decrypt(uint8_t* Buffer, size_t Count);

  void BeginCONTINUERead();
  void EndCONTINUERead();

  int64_t Seek(int64_t Offset, int Origin);
  int64_t Pos() { return Seek(0, 1); }
  int64_t Size() const { return FStreamSize; }

 private:
  size_t RawRead(void* Buffer, size_t Count);
  void LoadBlockKey(int64_t Block);
  // The keystream brought to stream position P (bytes before it passed over unread).
  void SyncKeystream(int64_t P);
  void Crypt(uint8_t* Buffer, size_t Count, int64_t Start);

  TStream* FSourceStream = nullptr;
  std::unique_ptr<TCompoundFile> FStorage;
  std::unique_ptr<TStream> FStream;  // the workbook stream
  // Reads go through a window of the stream: records are small and many.
  std::vector<uint8_t> FWindow;
  int64_t FWindowStart = 0;
  size_t FWindowLen = 0;
  int64_t FPos = 0;
  int64_t FStreamSize = 0;
  TExcelVersion FFileVersion = xvNone;
  uint16_t FCurrentLength = 0;  // body length of the last header read

  bool FReadCONTINUEActive = false;
  int64_t FReadCONTINUEPos = 0;

  bool FIsEncrypted = false;
  std::array<uint8_t, 5> FIntermediateKey{};
  TRC4Key FRC4Key;
  int64_t FNextReKeyBlock = -1;
  int64_t FKeyPos = 0;  // the stream position the keystream stands at
};

// The password the format defines for workbooks encrypted without one of the user's; a published constant.
inline constexpr std::u16string_view kXLSDefaultPassword = u"VelvetSweatshop";
