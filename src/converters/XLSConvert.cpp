// The spreadsheet converter's request: workbook to text and column headers (see XLSConvert.h).
#include "converters/XLSConvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/SheetsToText.h"
#include "convert/TarvexConvertDisk.h"
#include "platform/SafeFileWriter.h"
#include "platform/stream.h"

namespace {

constexpr size_t kFlushBytes = size_t(1) << 16;
// Code units of a reader's message passed on to the client.
constexpr size_t kMaxReasonLength = 1000;

int DigitCount(int Value) {
  int n = 1;
  for (; Value >= 10; Value /= 10) ++n;
  return n;
}

// Builds the digits from the right, inserting each in front. The do-while lets 0 give "0" instead
// of an empty string.
std::u16string Decimal(int Value) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + Value % 10));
    Value /= 10;
  } while (Value > 0);
  return s;
}

// The last row and column of the cells that hold a value; false when none does.
bool ValueExtent(TSheet& Sheet, int& LastRow, int& LastCol) {
  // Starting at -1 keeps "no value found" apart from a value in row 0, which gives LastRow 0 and
  // returns true.
  LastRow = LastCol = -1;
  TCellValues& cells = Sheet.Cells();
  cells.BeginIterate();
  while (TCell* c = cells.GetNext()) {
    if (c->CellType() == ctBlank) continue;
    LastRow = std::max(LastRow, c->Row());
    LastCol = std::max(LastCol, c->Col());
  }
  return LastRow >= 0;
}

// A load that failed on the workbook's content: the reader's own words name the fault. They go back to the
// client as the reply, so they are kept well inside one message (and can never read as a reply word).
[[noreturn]] void RaiseUnreadable(const Exception& Fault) {
  std::u16string reason = Fault.Message();
  // The cut comes before the three dots, so a long reason ends up 1003 code units long, plus the
  // prefix added below.
  if (reason.size() > kMaxReasonLength) reason = reason.substr(0, kMaxReasonLength) + u"...";
  throw Exception(std::u16string(kMsgWorkbookUnreadable) + reason);
}

}  // namespace

// --- TPipeStringBuilder -----------------------------------------------------------------------------------------

TPipeStringBuilder::TPipeStringBuilder(const std::u16string& FileName, uint64_t MaxBytes)
    : FFile(std::make_unique<plat::SafeFileWriter>(FileName)), FMaxBytes(MaxBytes) {
  // The spare 64 bytes let the character-fill Append reach the flush threshold without the buffer
  // growing; a long text may still grow it.
  FBuffer.reserve(kFlushBytes + 64);
}

TPipeStringBuilder::~TPipeStringBuilder() = default;

void TPipeStringBuilder::Flush() {
  if (FBuffer.empty()) return;
  FFile->WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  // Bytes move from the buffer's size to FWritten, so their sum, which the size checks and Length
  // rely on, is the same before and after a flush.
  FWritten += FBuffer.size();
  FBuffer.clear();
}

void TPipeStringBuilder::Append(std::u16string_view Text) {
  // Checked before anything is added, with two bytes per code unit. A text that ends exactly at
  // FMaxBytes is still accepted.
  if (FWritten + FBuffer.size() + Text.size() * 2 > FMaxBytes) throw Exception(std::u16string(kMsgXLSTextTooLarge));
  for (char16_t c : Text) {
    // Low byte first, whatever the machine's byte order: U+20AC is stored as AC 20.
    FBuffer += static_cast<char>(c & 0xFF);
    FBuffer += static_cast<char>(c >> 8);
  }
  if (FBuffer.size() >= kFlushBytes) Flush();
}

void TPipeStringBuilder::Append(char16_t Ch, size_t Count) {
  if (FWritten + FBuffer.size() + uint64_t(Count) * 2 > FMaxBytes) throw Exception(std::u16string(kMsgXLSTextTooLarge));
  for (size_t i = 0; i < Count; ++i) {
    FBuffer += static_cast<char>(Ch & 0xFF);
    FBuffer += static_cast<char>(Ch >> 8);
    // Flushing inside the loop keeps the buffer near kFlushBytes even for a very large Count.
    if (FBuffer.size() >= kFlushBytes) Flush();
  }
}

void TPipeStringBuilder::SaveToFile() {
  Flush();
  // The constructor always creates a SafeFileWriter, which makes this downcast valid; the member
  // is declared with the base type only.
  static_cast<plat::SafeFileWriter&>(*FFile).Commit();
}

// --- TXLSConvert ------------------------------------------------------------------------------------------------

void TXLSConvert::XLSPassword(TXLSReadWriteII4& Sender, std::u16string& Password) {
  // ConvertWorkbookFile reads this flag once the load has returned, to tell an aborted load from a
  // finished one.
  PasswordProtected = true;
  Sender.Abort();
  Password = u"-";  // not used: the load is aborted
}

// Works in two passes: the first measures each sheet, because the row-number width must be known
// before any line is written; the second writes the text and widens the columns as cells are
// formatted.
void TXLSConvert::XLSToData(const std::u16string& OutputPath, uint64_t MaxBytes) {
  TPipeStringBuilder text(OutputPath, MaxBytes);
  Headers.clear();
  struct TCounted {
    int Index, LastRow, LastCol;  // LastRow -1: a sheet without cells, shown by its name alone
  };
  std::vector<TCounted> counted;
  int rowMax = 1, colMax = 1;
  for (int j = 0; j < Sheets().Count(); ++j) {
    TSheet* s = Sheets()[j];
    if (!s) continue;
    // A sheet without cells still has a name a reader sees on its tab and may search for.
    if (s->IsEmpty()) {
      counted.push_back({j, -1, -1});
      continue;
    }
    int lastRow, lastCol;
    if (!ValueExtent(*s, lastRow, lastCol)) lastRow = lastCol = 0;  // only blank cells: one empty cell
    counted.push_back({j, lastRow, lastCol});
    rowMax = std::max(rowMax, lastRow + 1);
    colMax = std::max(colMax, lastCol + 1);
  }
  // Slot 0 is the row-number column and slot c + 1 is sheet column c, shared by all sheets. Cell
  // columns start at a width of 6.
  std::vector<int> widths(static_cast<size_t>(colMax) + 1, 6);
  widths[0] = DigitCount(rowMax);
  for (const TCounted& k : counted) {
    TSheet& s = *Sheets()[k.Index];
    if (k.Index > 0) text.Append(u'\f');
    text.Append(s.Name());
    if (k.LastRow < 0) continue;
    text.Append(u"\r\n");
    for (int c = 0; c <= k.LastCol; ++c) {
      text.Append(u'\t');
      text.Append(ColumnName(c));
    }
    for (int r = 0; r <= k.LastRow; ++r) {
      text.Append(u"\r\n");
      const std::u16string number = Decimal(r + 1);
      // Right-aligns the row number: with a width of 3, row 7 gets two spaces in front and row 120
      // none.
      text.Append(u' ', static_cast<size_t>(std::max<int>(0, widths[0] - static_cast<int>(number.size()))));
      text.Append(number);
      // Tabs are held back until a cell has text. With A and C empty and B holding "x", the row
      // becomes two tabs, "x", one tab: always one tab per column, so columns stay aligned.
      size_t tabs = 0;
      for (int c = 0; c <= k.LastCol; ++c) {
        ++tabs;
        const std::u16string cell = s.GetAsFmtString(c, r);
        if (cell.empty()) continue;
        int& w = widths[static_cast<size_t>(c) + 1];
        // The length is capped at 2^30 before the cast so that it, and the 1 added to it, fit in
        // an int.
        w = std::max(w, static_cast<int>(std::min<size_t>(cell.size(), 1u << 30)) + 1);
        text.Append(u'\t', tabs);
        text.Append(cell);
        tabs = 0;
      }
      text.Append(u'\t', tabs);
    }
  }
  text.SaveToFile();
  Headers.push_back(std::make_unique<TVQEditorColumnHeader>(0, u"", taLeftJustify, false, false));
  int64_t pos = 0;
  for (int i = 0; i < colMax; ++i) {
    // Each column starts after the widths of those before it, plus one each. Widths of 2, 6 and 9
    // put column A at 3 and column B at 3 + 6 + 1 = 10.
    pos += widths[static_cast<size_t>(i)] + 1;
    Headers.push_back(
        std::make_unique<TVQEditorColumnHeader>(static_cast<int32_t>(pos), ColumnName(i), taLeftJustify, true, false));
  }
}

// --- One request ------------------------------------------------------------------------------------------------

TXLSResult ConvertWorkbookFile(const std::u16string& InputPath, const std::u16string& OutputPath,
                               const std::u16string& HeaderPath, uint64_t MaxBytes) {
  TFileStream in(InputPath, TFileStream::fmOpenRead);
  uint8_t sig[4];
  if (in.Read(sig, 4) < 4) return TXLSResult::Plain;
  static constexpr uint8_t kCompound[4] = {0xD0, 0xCF, 0x11, 0xE0};
  static constexpr uint8_t kZip[4] = {'P', 'K', 0x03, 0x04};
  if (std::memcmp(sig, kZip, 4) == 0) {
    // The signature check consumed four bytes, and the reader needs the package from its start.
    in.SetPosition(0);
    TXLSConvert book;
    try {
      book.LoadFromStreamXML(&in);
    } catch (const Exception& e) {
      RaiseUnreadable(e);
    } catch (...) {
      return TXLSResult::Crashed;
    }
    // Stands outside the try, so an output error or the size cap keeps its own message instead of
    // being reported as an unreadable workbook.
    book.XLSToData(OutputPath, MaxBytes);
    if (!HeaderPath.empty()) WriteHeaderFile(HeaderPath, kXLSTextDataFormat, &book.Headers);
    return TXLSResult::Converted;
  }
  if (std::memcmp(sig, kCompound, 4) != 0) return TXLSResult::Plain;
  std::string head(kEncryptedPackageScan, '\0');
  // Cut to the bytes actually read, as the file may be shorter than the scan. The scan begins at
  // offset 4, just after the signature.
  head.resize(static_cast<size_t>(in.Read(head.data(), static_cast<int64_t>(head.size()))));
  std::string package;
  // Names in a compound file's directory are UTF-16LE, so a zero byte follows each ASCII letter of
  // the search pattern.
  for (char c : std::string_view("EncryptedPackage")) {
    package += c;
    package += '\0';
  }
  package.pop_back();  // the name without its final zero byte
  if (head.find(package) != std::string::npos) return TXLSResult::Password;
  in.SetPosition(0);
  TXLSConvert book;
  book.ReadOnly = false;
  book.OnPassword = [&book](TXLSReadWriteII4& Sender, std::u16string& Password) { book.XLSPassword(Sender, Password); };
  try {
    book.LoadFromStream(&in);
  } catch (const Exception& e) {
    RaiseUnreadable(e);
  } catch (...) {
    return TXLSResult::Crashed;
  }
  // Must come before XLSToData, or a load aborted by the password event would be written out as if
  // it were complete.
  if (book.PasswordProtected) return TXLSResult::Password;
  book.XLSToData(OutputPath, MaxBytes);
  if (!HeaderPath.empty()) WriteHeaderFile(HeaderPath, kXLSTextDataFormat, &book.Headers);
  return TXLSResult::Converted;
}

void ConvertWorkbookRequest(TConverterSession& Session) {
  const TConverterRequest& r = Session.Request();
  // An Exception raised here is not caught: RunConverterLoop replies with its message. Crashed
  // sends nothing now, because the loop itself sends the crash reply once it ends.
  switch (ConvertWorkbookFile(r.InputPath, r.OutputPath, r.HeaderPath)) {
    case TXLSResult::Converted: Session.SendReply(kReplyOK); break;
    case TXLSResult::Plain: Session.SendReply(kReplyPlain); break;
    case TXLSResult::Password: Session.SendReply(kReplyPassword); break;
    case TXLSResult::Crashed: Session.SetCrashed(); break;
  }
}
