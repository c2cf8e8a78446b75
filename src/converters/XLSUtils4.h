// What the workbook readers share: checksums and hashes, the bucket list (a hash map from texts to integers),
// the decoding of BIFF strings and RK numbers, error codes and error texts, cell references in both directions,
// UTF-8 decoding of XML text, colour resolution with tint, a few small text helpers, and the exceptions of the
// spreadsheet model.
//
// Everything here is a plain function over plain values, except the bucket list. The column and row limits of
// cell references belong to a workbook (TXLSLimits, chosen by its version) and are passed to the parsers, so two
// workbooks of one process never disturb each other. The colour table is likewise a value each workbook owns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

// The general exception of the spreadsheet model: every message of the readers and the model is raised as one.
class EXLSError : public Exception {
 public:
  using Exception::Exception;
};
// List failures: a duplicate text in a bucket list, an index outside a list.
class EXLSListError : public EXLSError {
 public:
  using EXLSError::EXLSError;
};
// A number that is not a valid integer (the row digits of a reference).
class EXLSConvertError : public EXLSError {
 public:
  using EXLSError::EXLSError;
};

// Messages of the helpers, used exactly.
inline constexpr std::u16string_view kMsgDuplicateItem = u"Duplicate Item";
inline constexpr std::u16string_view kMsgIndexOutOfRange = u"Index out of range";

// The format of a workbook's data; versions compare by order.
enum TExcelVersion : uint8_t {
  xvNone,
  xvExcelUnknown,
  xvExcel21,
  xvExcel30,
  xvExcel40,
  xvExcel50,
  xvExcel97,
  xvExcel2007
};

// The last column index and the last row index that cell references of a workbook may use.
struct TXLSLimits {
  int MaxCol = 255;
  int MaxRow = 65535;
  // 16383 and 1048575 for xvExcel2007; 255 and 65535 for every earlier version.
  static TXLSLimits ForVersion(TExcelVersion Version);
};

// The error value of a cell.
enum TCellError : uint8_t { errError, errNull, errDiv0, errValue, errRef, errName, errNum, errNA };

// --- Checksums and hashes ---------------------------------------------------------------------------------------

// CRC-32 with the reflected polynomial 0xEDB88320, starting at 0xFFFFFFFF, without final inversion.
uint32_t CrcOfBytes(const void* Data, int32_t Count);  // 0xFFFFFFFF when Count <= 0
// The same over the characters of a text: a character above 255 feeds its high byte, then its low byte; any
// other character only its low byte.
uint32_t CrcOfText(std::u16string_view Text);
// Continues a CRC over more bytes (the value of CrcOfBytes so far in Crc).
uint32_t CrcUpdate(uint32_t Crc, const void* Data, size_t Count);
// 16-bit hash: rotate left by 5 bits, then exclusive-or the byte into the low 8 bits, for each byte.
uint16_t Hash16(const void* Data, int32_t Count);

// --- Bucket list ------------------------------------------------------------------------------------------------

// A hash map from a text to a 32-bit integer with exact, case-sensitive comparison. Texts are spread over
// 256 buckets by their CRC-32 modulo 255 (so buckets 0 to 254 are used); a bucket is scanned from its first
// entry to its last.
class TXLSStringBucketList {
 public:
  TXLSStringBucketList();
  // Add(Texts[i], i) for every i in order; a text given twice raises "Duplicate Item".
  explicit TXLSStringBucketList(const std::vector<std::u16string>& Texts);

  // Raises "Duplicate Item" (EXLSListError) and leaves the list unchanged when Text is present already.
  int32_t Add(std::u16string_view Text, int32_t Data);
  // True with the entry's Data when Text is present; Data untouched otherwise.
  bool Find(std::u16string_view Text, int32_t& Data) const;
  void Clear();
  int Count() const;

  static constexpr int kBucketCount = 256;
  static constexpr uint8_t kBucketMask = 255;

 private:
  struct TBucketItem {
    std::u16string Item;
    int32_t Data;
  };
  struct TBucket {
    int32_t Count = 0;
    std::vector<TBucketItem> Items;
  };
  int BucketOf(std::u16string_view Text) const;
  bool Locate(std::u16string_view Text, int& Bucket, int& Position) const;
  int32_t AppendItem(int Bucket, std::u16string_view Text, int32_t Data);

  std::array<TBucket, kBucketCount> FBuckets;
};

// --- BIFF strings and numbers -----------------------------------------------------------------------------------
// Each reads only the bytes it is given: Size is the number of bytes available at Data, and characters that
// would lie beyond it are not read (the text ends where the data ends).

// An option byte, then Len characters: 16-bit (UTF-16LE) when the option byte is 1, else 8-bit code points.
std::u16string BiffStrToText(const uint8_t* Data, size_t Size, int Len);
// Len bytes, each becoming the character with that code point.
std::u16string BytesToText(const uint8_t* Data, size_t Size, int Len);
// Option byte 0: Len 8-bit characters; 1: Len 16-bit characters; any other first byte: no option byte, the
// first byte and the Len bytes after it are Len + 1 characters of code points 0-255.
std::u16string ShortStrToText(const uint8_t* Data, size_t Size, int Len);
// The RK number of the BIFF8 format: bit 1 set, a 30-bit signed integer; clear, the upper 32 bits of a double;
// bit 0 set, divided by 100.
double RKToFloat(int32_t RK);

// --- Error values -----------------------------------------------------------------------------------------------

// 0x00 errNull, 0x07 errDiv0, 0x0F errValue, 0x17 errRef, 0x1D errName, 0x24 errNum, 0x2A errNA; else errError.
TCellError ErrorCodeToCellError(int Code);
// Exact, case-sensitive: "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"; else errError.
TCellError TextToCellError(std::u16string_view Text);

// --- Cell references (0-based columns and rows; letters and row numbers 1-based in the text) ------------------

// A to ZZ for columns 0 to 701 (a wider column gets three letters); "$" before letters and digits by the flags.
std::u16string ColRowToRefStr(int Col, int Row, bool ColAbs = false, bool RowAbs = false);
// Column letters "A"-"Z" and row digits. An empty text: false, Col and Row untouched. No row digits: raises
// EXLSConvertError, as does a row number beyond the 32-bit range. More than three letters, no letters or any
// other character: false with Col -1. Otherwise Col and Row are set and the result says whether both lie
// within Limits (and are not negative: row "0" gives Row -1 and false).
bool RefStrToColRow(std::u16string_view Text, int& Col, int& Row, const TXLSLimits& Limits);
// The same with an optional "$" before the letters (ColAbs) and before the digits (RowAbs). An empty text
// gives false with both flags cleared.
bool RefStrToColRowAbs(std::u16string_view Text, int& Col, int& Row, bool& ColAbs, bool& RowAbs,
                       const TXLSLimits& Limits);
// False when the text has no ":"; else both corners, each as RefStrToColRowAbs.
bool AreaStrToColRowAbs(std::u16string_view Text, int& Col1, int& Row1, int& Col2, int& Row2, bool& Col1Abs,
                        bool& Row1Abs, bool& Col2Abs, bool& Row2Abs, const TXLSLimits& Limits);

// --- Text helpers -----------------------------------------------------------------------------------------------

// 1-based position of the first / last Ch; -1 when there is none.
int CharPos(char16_t Ch, std::u16string_view Text);
int LastCharPos(char16_t Ch, std::u16string_view Text);
// 0-based index of the first word equal to Text (exact); -1 when none.
int IndexOfText(std::u16string_view Text, const std::vector<std::u16string_view>& Words);
// Upper case by the locale-aware rules of ICU for the process's character-type locale (LC_ALL, LC_CTYPE, LANG);
// the length may change ("ß" gives "SS").
std::u16string UpperText(std::u16string_view Text);
// The same for a named locale ("tr_TR.UTF-8", "de", "C").
std::u16string UpperTextLocale(std::u16string_view Text, std::string_view LocaleName);
// Every occurrence of Old replaced by New, from the left, case-sensitive; replaced text is not searched again.
std::u16string ReplaceAll(std::u16string_view Text, std::u16string_view Old, std::u16string_view New);
// Hexadecimal digits accumulated (value x 16 + digit), every other character skipped; wraps at 32 bits.
int32_t HexToInt(std::u16string_view Text);
// The low byte of each character as one byte, the bytes decoded as UTF-8 (an invalid sequence gives U+FFFD).
std::u16string Utf8BytesToString(std::u16string_view Text);

// --- Colours ----------------------------------------------------------------------------------------------------

// 65 colours, red in the low byte, green in the middle, blue in the high byte. A workbook copies the defaults
// and a PALETTE record replaces part of its copy.
using TXLSColorTable = std::array<uint32_t, 65>;
// Entries 0-7 are 0, 8-63 the default palette of the BIFF8 format, 64 is 0x0F000000 (automatic).
const TXLSColorTable& DefaultColorTable();
// The 12 default theme colours, written 0xRRGGBB.
inline constexpr std::array<uint32_t, 12> kDefaultThemeColors = {0x000000, 0xFFFFFF, 0x1F497D, 0xEEECE1,
                                                                 0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2,
                                                                 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

enum TEx12ColorType : uint8_t { exctAuto, exctIndexed, exctRgb, exctTheme, exctUnassigned };

// An XLSX colour as the package reader fills it. Index is the indexed colour (exctIndexed) or the theme index
// (exctTheme).
struct TEx12Color {
  uint32_t ARGB = 0;
  double Tint = 0;
  TEx12ColorType ColorType = exctUnassigned;
  uint8_t Index = 0;
  uint32_t OrigRGB = 0;
};

// exctAuto 0x0F000000; exctIndexed the table entry (0 beyond the table); exctRgb OrigRGB's low 24 bits;
// exctTheme the theme colour (0 beyond the 12), its lightness changed by a non-zero Tint in integer HLS
// arithmetic; exctUnassigned 0.
uint32_t ResolveEx12Color(const TEx12Color& Color, const TXLSColorTable& Table = DefaultColorTable());
