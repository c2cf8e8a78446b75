// The record reader of binary workbooks (see XLSReadII4.h).
#include "converters/XLSReadII4.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "converters/XLSReadWriteII4.h"
#include "platform/strings.h"

namespace {

// Room past a body's end that fixed-offset fields may read from; it is always zero.
constexpr size_t kBodySlack = 64;

// Matches 0x0009, 0x0209, 0x0409 and 0x0809, the BOF ids of the successive BIFF versions; the
// upper bound keeps out ids such as 0x0909.
bool IsBOF(uint16_t Id) { return (Id & 0xFF) == 0x09 && Id <= 0x0809; }

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string. Output beyond 255 characters is cut off.
std::u16string Formatted(const char* Format, ...) __attribute__((format(printf, 1, 2)));
std::u16string Formatted(const char* Format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, Format);
  std::vsnprintf(buf, sizeof buf, Format, ap);
  va_end(ap);
  return plat::Utf8ToUtf16(buf);
}

}  // namespace

TXLSReadII::TXLSReadII(TXLSReadWriteII4& Workbook) : FWorkbook(Workbook) {}
TXLSReadII::~TXLSReadII() = default;

// Little-endian read at a body offset, without a bounds check. A field that a short record lacks
// reads as zero as long as it lies within the kBodySlack bytes that ReadBody clears behind the
// body.
uint16_t TXLSReadII::U16(size_t At) const { return static_cast<uint16_t>(PBuf[At] | PBuf[At + 1] << 8); }
uint32_t TXLSReadII::U32(size_t At) const { return uint32_t(U16(At)) | uint32_t(U16(At + 2)) << 16; }
double TXLSReadII::Dbl(size_t At) const {
  double d;
  // Copied bytewise because the offsets in use, such as 6 and 7, are not aligned for a double.
  std::memcpy(&d, PBuf.data() + At, 8);
  return d;
}

// Gives the sheet that cell records belong to, or null outside a sheet substream. After a sheet's
// EOF FCurrSheet still names it, so FInSheet is what stops stray records from being written there.
TSheet* TXLSReadII::Sheet() {
  if (FCurrSheet < 0 || FCurrSheet >= FWorkbook.Sheets().Count() || !FInSheet) return nullptr;
  return FWorkbook.Sheets()[FCurrSheet];
}

void TXLSReadII::ReadBody(bool Decrypted) {
  const size_t len = Header.Length;
  if (PBuf.size() < len + kBodySlack) PBuf.resize(len + kBodySlack);
  const size_t n = Decrypted ? FXLSStream.Read(PBuf.data(), len) : FXLSStream.ReadUnencryptedSync(PBuf.data(), len);
  // Clears the part a short read did not deliver as well as the slack, so nothing of an earlier,
  // longer record shows through. PBuf only grows here, which is why the clearing is counted from n
  // and not from the buffer's size.
  std::memset(PBuf.data() + n, 0, len + kBodySlack - n);
}

// Runs the record loop: read a header, read the body, let HandleRecord act on it. The loop ends on
// an abort, on an incomplete header, or when HandleRecord reports the last EOF. Handlers may read
// further records themselves, so the stream can advance by several records in one pass.
void TXLSReadII::LoadFromStream(TStream* Stream) {
  FCurrSheet = -1;
  FBoundsheets.clear();
  FBoundsheetIndex = -1;
  FXLSStream.SetSourceStream(Stream);
  FWorkbook.SetVersion(FXLSStream.OpenStorageRead(FWorkbook.Filename));
  PBuf.assign(static_cast<size_t>(FWorkbook.RecordBufferSize()) + kBodySlack, 0);
  // RecXF adds no formats for versions this old, so sixteen are put in before any cell is read.
  if (FWorkbook.Version() <= xvExcel21)
    for (int i = 0; i < 16; ++i) FWorkbook.Formats().Add();
  if (FWorkbook.OnProgress) FWorkbook.OnProgress(FWorkbook, 0);
  int lastProgress = 0;
  // Set only on an abort, so that an aborted load does not report 100 percent at the end.
  bool ended = false;
  for (int recNo = 0;; ++recNo) {
    if (FWorkbook.Aborted()) {
      ended = true;
      break;
    }
    if (FXLSStream.ReadHeader(Header) < 4) break;
    try {
      const uint16_t id = Header.RecID;
      // These records consume their own bodies: RecBOF calls ReadBody(false), ReadSST reads from
      // the stream, and 0x00EB and 0x00EC are skipped. Reading them here as well would swallow the
      // records that follow. An id added to this list needs a handler that consumes its body.
      const bool ownBody = IsBOF(id) || id == 0x00FC || id == 0x00EB || id == 0x00EC;
      if (Header.Length <= FWorkbook.RecordBufferSize() && (id & 0x8000))
        throw EXLSError(std::u16string(kMsgBadRecord));
      if (!ownBody) ReadBody(true);
      if (FWorkbook.OnProgress && FXLSStream.Size() > 0) {
        const int p = static_cast<int>(std::lround(double(FXLSStream.Pos()) / double(FXLSStream.Size()) * 100));
        // Reports only when the whole percentage has risen, so a workbook of many small records
        // does not call the handler for each of them.
        if (p > lastProgress) {
          lastProgress = p;
          FWorkbook.OnProgress(FWorkbook, p);
        }
      }
      // From 0x01AA, where HandleRecord sets the flag, up to and including 0x01AB no record
      // reaches a handler, so the contents of a user view do not end up in the sheet.
      if (FInUserView) {
        if (id == 0x01AB) FInUserView = false;
        continue;
      }
      if (!HandleRecord()) break;
    } catch (const Exception& e) {
      // recNo counts from 0 and leaves out records that handlers read on their own. The offset is
      // the stream position at the time of the failure, not the start of the record. The text of
      // the cause follows after the "\r".
      std::u16string msg = Formatted("Error on reading record # %d, %.4X Offs: %.8X", recNo, unsigned(Header.RecID),
                                     unsigned(FXLSStream.Pos()));
      throw EXLSError(msg + u"\r" + e.Message());
    }
  }
  if (!ended && FWorkbook.OnProgress) FWorkbook.OnProgress(FWorkbook, 100);
  FXLSStream.CloseStorage();
}

// Dispatches on the record id and returns false only when RecEOF says the workbook is finished.
// Cell records store row, column and format index at offsets 0, 2 and 4, while the IntWrite
// methods take the column first, hence U16(2) before U16(0). Cell cases check both the sheet and
// the least length they need, and a record that fails is dropped without an error.
bool TXLSReadII::HandleRecord() {
  const uint16_t id = Header.RecID;
  const TExcelVersion ver = FWorkbook.Version();
  const size_t len = Header.Length;
  TSheet* s = Sheet();
  if (IsBOF(id)) {
    RecBOF();
    return true;
  }
  switch (id) {
    case 0x000A: return RecEOF();
    case 0x00FC: FWorkbook.Sheets().ReadSST(FXLSStream, Header.Length); break;
    case 0x00EB:
    case 0x00EC: FXLSStream.Skip(len); break;
    case 0x0085: RecBoundsheet(); break;
    case 0x00E0:
    case 0x0243:
    case 0x0443: RecXF(); break;
    case 0x041E: RecFormat(); break;
    case 0x0031:
    case 0x0231:
      FWorkbook.AddFont();
      if (FWorkbook.FontCount() == 4) FWorkbook.AddFont();  // font number 4 is never used by files
      break;
    case 0x002F: RecFilePass(); break;
    case 0x0200:
      if (ver >= xvExcel50) RecDimensions(ver >= xvExcel97);
      break;
    case 0x0000:
      if (ver != xvExcel50 && !FIsXLS137) RecDimensions(ver >= xvExcel97);
      break;
    case 0x01AA: FInUserView = true; break;
    case 0x0059: RecXCT(); break;
    case 0x0201:
      if (s && len >= 6) s->IntWriteBlank(U16(2), U16(0), U16(4));
      break;
    case 0x00BE:
      // Row, first column and last column take 6 bytes, and each blank between them a 2-byte
      // format index: a length of 12 gives 3 cells. The last column is not read, since the length
      // already gives the count.
      if (s && len >= 6)
        for (size_t i = 0; i < (len - 6) / 2; ++i)
          s->IntWriteBlank(U16(2) + static_cast<int>(i), U16(0), U16(4 + 2 * i));
      break;
    case 0x0203:
      if (s && len >= 14) s->IntWriteNumber(U16(2), U16(0), U16(4), Dbl(6));
      break;
    case 0x007E:
    case 0x027E:
      if (s && len >= 10) s->IntWriteNumber(U16(2), U16(0), U16(4), RKToFloat(static_cast<int32_t>(U32(6))));
      break;
    case 0x00BD:
      // As above, but each entry is a 2-byte format index and a 4-byte RK number: a length of 24
      // gives 3 cells, with numbers at offsets 6, 12 and 18.
      if (s && len >= 6)
        for (size_t i = 0; i < (len - 6) / 6; ++i)
          s->IntWriteNumber(U16(2) + static_cast<int>(i), U16(0), U16(4 + 6 * i),
                            RKToFloat(static_cast<int32_t>(U32(6 + 6 * i))));
      break;
    case 0x0205:
      if (s && len >= 8) {
        // Byte 7 tells the two kinds apart: 0 means byte 6 is a truth value, anything else means
        // it is an error code.
        if (PBuf[7] == 0)
          s->IntWriteBoolean(U16(2), U16(0), U16(4), PBuf[6] != 0);
        else
          s->IntWriteError(U16(2), U16(0), U16(4), ErrorCodeToCellError(PBuf[6]));
      }
      break;
    case 0x00FD:
      if (s && len >= 10) {
        try {
          s->IntWriteSSTStringIndex(U16(2), U16(0), U16(4), U32(6));
        } catch (const Exception&) {
          throw EXLSError(Formatted("Read error at %.8lld", static_cast<long long>(FXLSStream.Pos())));
        }
      }
      break;
    case 0x0204: RecLabel(); break;
    case 0x0002:
      // Records 0x0002 to 0x0004 hold no format index; their value starts at offset 7, and the
      // cell gets the default format.
      if (s && len >= 9) s->IntWriteNumber(U16(2), U16(0), TCellFormats::kDefaultFormat, U16(7));
      break;
    case 0x0003:
      if (s && len >= 15) s->IntWriteNumber(U16(2), U16(0), TCellFormats::kDefaultFormat, Dbl(7));
      break;
    case 0x0004:
      if (s && len >= 8)
        s->IntWriteSSTString(U16(2), U16(0), TCellFormats::kDefaultFormat,
                             BytesToText(PBuf.data() + 8, len - 8, PBuf[7]));
      break;
    case 0x0006:
      if (ver <= xvExcel21)
        RecFormulaBiff2();
      else
        RecFormula();
      break;
    case 0x0206:
    case 0x0406: RecFormulaBiff34(); break;
    default: break;  // kept by nobody: the body has been read, the keystream is in step
  }
  return true;
}

void TXLSReadII::RecBOF() {
  FSharedFormulas.clear();
  // BOF is stored in clear even in an encrypted workbook, so its body must not go through
  // decryption.
  ReadBody(false);
  const size_t len = Header.Length;
  const uint16_t type = U16(2);
  const TExcelVersion ver = FWorkbook.Version();
  switch (type) {
    case 0x0005:
      if (len > 256) throw EXLSError(std::u16string(kMsgInvalidBOFSize));
      FWorkbook.IsMac = ver >= xvExcel97 && (U32(8) & 0x10);
      // A BOF too short to hold these fields reads zeros from the slack, so the test for 6 at
      // offset 12 fails for it.
      FIsXLS137 = U16(6) == 1998 && U32(8) == 0 && U32(12) == 6;
      FInSheet = false;
      break;
    case 0x0006:
    case 0x0010:
    case 0x0040: {
      // Substreams are matched to BOUNDSHEET entries by order alone. The index starts at -1, so
      // the first sheet takes entry 0; a sheet beyond the list is named by its position, such as
      // "Sheet3" for index 2.
      ++FBoundsheetIndex;
      TSheet* sheet = FWorkbook.Sheets().Add(type == 0x0010 ? wtSheet : type == 0x0006 ? wtVBModule : wtExcel4Macro);
      FCurrSheet = FWorkbook.Sheets().Count() - 1;
      FInSheet = true;
      std::u16string name;
      if (ver >= xvExcel50 && FBoundsheetIndex < static_cast<int>(FBoundsheets.size()))
        name = FBoundsheets[static_cast<size_t>(FBoundsheetIndex)];
      else if (ver >= xvExcel50)
        name = u"Sheet" + plat::Utf8ToUtf16(std::to_string(FBoundsheetIndex + 1));
      else
        name = u"Sheet1";
      sheet->SetName(name);
      // RecFormulaBiff34 picks the record layout by this value; a shorter BOF leaves it 0.
      FBIFFVer = U32(12);
      break;
    }
    case 0x0020:
      // A chart sheet takes a BOUNDSHEET entry; a chart inside a worksheet does not.
      if (!FInSheet) ++FBoundsheetIndex;
      // Consumes the chart up to and including its own EOF. If that EOF reached RecEOF, it would
      // clear FInSheet and the rest of the surrounding worksheet's cells would be dropped.
      SkipSubstream();
      break;
    case 0x0100: throw EXLSError(std::u16string(kMsgBIFF4Workbook));
    default: break;
  }
}

void TXLSReadII::SkipSubstream() {
  // Starts at 1 for the BOF that RecBOF has already read. Each nested BOF adds one and each EOF
  // takes one off, so BOF, EOF, EOF ends the loop at the second EOF. A stream that stops early
  // ends it too.
  int depth = 1;
  TBIFFHeader h;
  while (depth > 0 && FXLSStream.ReadHeader(h) == 4) {
    if (IsBOF(h.RecID)) {
      if (++depth > kMaxChartNesting) throw EXLSError(std::u16string(kMsgBadRecord));
      FXLSStream.Skip(h.Length);
    } else {
      if (h.RecID == 0x000A) --depth;
      FXLSStream.Skip(h.Length);
    }
  }
}

bool TXLSReadII::RecEOF() {
  FSharedFormulas.clear();
  FInSheet = false;
  // False ends the load. With 3 BOUNDSHEET entries the EOF of the globals comes at index -1 and
  // reading goes on; after the third sheet the index is 2 and it stops. A file without such
  // entries is finished at its first EOF.
  return !(FBoundsheets.empty() || FBoundsheetIndex >= static_cast<int>(FBoundsheets.size()) - 1);
}

void TXLSReadII::RecBoundsheet() {
  const size_t len = Header.Length;
  if (len < 7) {
    // A record too short for a name still adds an empty entry, because RecBOF finds names by
    // position and the later sheets would otherwise shift by one.
    FBoundsheets.emplace_back();
    return;
  }
  if (FWorkbook.Version() >= xvExcel97)
    FBoundsheets.push_back(BiffStrToText(PBuf.data() + 7, len - 7, PBuf[6]));
  else
    FBoundsheets.push_back(BytesToText(PBuf.data() + 7, len - 7, PBuf[6]));
}

// Cells refer to formats by number, so each XF record has to add exactly one format, in file
// order. That is why versions 3 and 4 get a plain entry although their contents are not decoded.
// The number formats are sorted before an XF is decoded.
void TXLSReadII::RecXF() {
  TCellFormats& f = FWorkbook.Formats();
  if (!f.NumberFormats().Sorted()) f.NumberFormats().Sort();
  const TExcelVersion ver = FWorkbook.Version();
  if (ver >= xvExcel97)
    f.Add()->FromXF8(PBuf.data(), Header.Length);
  else if (ver == xvExcel50)
    f.Add()->FromXF7(PBuf.data(), Header.Length);
  else if (ver >= xvExcel30)
    f.Add();
}

void TXLSReadII::RecFormat() {
  const size_t len = Header.Length;
  if (len < 3) return;
  // Newer files have a 2-byte character count at offset 2 and text from 4; older ones have a
  // 1-byte count and text from 3.
  if (FWorkbook.Version() >= xvExcel97) {
    if (len < 5) return;
    FWorkbook.AddNumberFormat(BiffStrToText(PBuf.data() + 4, len - 4, U16(2)), U16(0));
  } else {
    FWorkbook.AddNumberFormat(BytesToText(PBuf.data() + 3, len - 3, PBuf[2]), U16(0));
  }
}

// Sets up decryption for the records that follow. The default password is tried first, so a
// workbook protected with it opens without asking. Otherwise the workbook's own password is used,
// after OnPassword, if set, has been called with it.
void TXLSReadII::RecFilePass() {
  FWorkbook.ReadOnly = false;
  const uint16_t type = U16(0);
  if (type == 0) throw EXLSError(std::u16string(kMsgXorEncryption));
  if (type != 1) throw EXLSError(std::u16string(kMsgUnknownEncryption));
  // FILEPASS itself is not encrypted; what follows it is.
  if (FXLSStream.SetReadDecrypt(PBuf.data(), Header.Length, kXLSDefaultPassword)) return;
  if (!FWorkbook.OnPassword && FWorkbook.Password.empty()) throw EXLSError(std::u16string(kMsgPasswordRequired));
  std::u16string password = FWorkbook.Password;
  if (FWorkbook.OnPassword) FWorkbook.OnPassword(FWorkbook, password);
  // Comes before the test for an empty password, so that cancelling in the handler is not reported
  // as an error; LoadFromStream sees the abort at its next pass.
  if (FWorkbook.Aborted()) return;
  if (password.empty()) throw EXLSError(std::u16string(kMsgPasswordMissing));
  if (!FXLSStream.SetReadDecrypt(PBuf.data(), Header.Length, password))
    throw EXLSError(std::u16string(kMsgInvalidPassword));
}

void TXLSReadII::RecDimensions(bool Biff8Layout) {
  TSheet* s = Sheet();
  if (!s) return;
  TDimensionsRecord d;
  // Rows take 4 bytes in the newer layout and 2 in the older one, which moves the columns from
  // offset 4 to 8.
  if (Biff8Layout) {
    d.FirstRow = U32(0);
    d.LastRowPlus1 = U32(4);
    d.FirstCol = U16(8);
    d.LastColPlus1 = U16(10);
  } else {
    d.FirstRow = U16(0);
    d.LastRowPlus1 = U16(2);
    d.FirstCol = U16(4);
    d.LastColPlus1 = U16(6);
  }
  s->FDimensionsRecord = d;
}

void TXLSReadII::RecXCT() {
  const int16_t n = static_cast<int16_t>(U16(0));
  // Brings a negative 16-bit count back to its unsigned value: 0xFFFE reads as -2 and gives 65534.
  const int count = n < 0 ? 65536 + n : n;
  for (int i = 0; i < count; ++i) {
    // The announced CRN records must follow directly. They are consumed here and do not reach
    // HandleRecord.
    if (FXLSStream.PeekHeader() != 0x005A) throw EXLSError(std::u16string(kMsgCRNMissing));
    TBIFFHeader h;
    FXLSStream.ReadHeader(h);
    FXLSStream.Skip(h.Length);
  }
}

void TXLSReadII::RecLabel() {
  TSheet* s = Sheet();
  const size_t len = Header.Length;
  if (!s || len < 9) return;
  s->IntWriteSSTString(U16(2), U16(0), U16(4), ShortStrToText(PBuf.data() + 8, len - 8, U16(6)));
}

// Reads a whole record into a buffer of its own and leaves Header and PBuf alone, because the
// formula handlers still hold pointers into PBuf when they look ahead. A short read leaves zeros
// at the end.
void TXLSReadII::ReadNextRecord(std::vector<uint8_t>& Into) {
  TBIFFHeader h;
  FXLSStream.ReadHeader(h);
  Into.assign(h.Length + kBodySlack, 0);
  FXLSStream.Read(Into.data(), h.Length);
  Into.resize(h.Length);
}

// Fetches the text result that follows a formula in a STRING record. When another record comes
// next it returns false and consumes nothing, so the main loop still sees that record. A STRING
// too short for its count gives an empty text but still returns true. FScratch is overwritten.
bool TXLSReadII::ReadFormulaString(std::u16string& Text) {
  const uint16_t next = FXLSStream.PeekHeader();
  if (next != 0x0207 && next != 0x0007) return false;
  ReadNextRecord(FScratch);
  const size_t n = FScratch.size();
  if (next == 0x0207 && FWorkbook.Version() >= xvExcel97) {
    Text = n >= 3 ? BiffStrToText(FScratch.data() + 2, n - 2, FScratch[0] | FScratch[1] << 8) : u"";
  } else if (next == 0x0207) {
    Text = n >= 2 ? BytesToText(FScratch.data() + 2, n - 2, FScratch[0] | FScratch[1] << 8) : u"";
  } else {
    Text = n >= 1 ? BytesToText(FScratch.data() + 1, n - 1, FScratch[0]) : u"";
  }
  return true;
}

// Decodes the 8-byte result at KindAt and writes the cell; callers have already checked that there
// is a sheet. A result whose last two bytes are 0xFF is not a number: its first byte gives the
// kind and its third the value. With KindAt = 6 these are bytes 12 and 13, 6 and 8. Kind 0 means
// that the text is in the next record, kind 3 that it is empty.
void TXLSReadII::FormulaResult(int Col, int Row, int XF, const uint8_t* Tokens, int DataSize, int FmlaSize,
                               int KindAt) {
  TSheet* s = Sheet();
  const size_t at = static_cast<size_t>(KindAt);
  if (PBuf[at] < 4 && PBuf[at + 6] == 0xFF && PBuf[at + 7] == 0xFF) {
    switch (PBuf[at]) {
      case 1: s->WriteRawBoolFormula(Col, Row, XF, Tokens, DataSize, FmlaSize, PBuf[at + 2] != 0); break;
      case 2: s->WriteRawErrFormula(Col, Row, XF, Tokens, DataSize, FmlaSize, PBuf[at + 2]); break;
      case 3: s->WriteRawStrFormula(Col, Row, XF, Tokens, DataSize, FmlaSize, u""); break;
      default: {
        const uint16_t next = FXLSStream.PeekHeader();
        // RecFormula has already consumed the shared formula record of a cell flagged as shared,
        // so one that still waits here does not belong to this cell.
        if (next == 0x00BC || next == 0x04BC) throw EXLSError(std::u16string(kMsgUnexpectedSHRFMLA));
        std::u16string text;
        if (ReadFormulaString(text)) s->WriteRawStrFormula(Col, Row, XF, Tokens, DataSize, FmlaSize, text);
        break;
      }
    }
    return;
  }
  if (FmlaSize != 0) s->WriteRawNumFormula(Col, Row, XF, Tokens, DataSize, FmlaSize, Dbl(at));
}

void TXLSReadII::RecFormula() {
  TSheet* s = Sheet();
  const int len = Header.Length;
  if (!s || len < 22) return;
  const int row = U16(0), col = U16(2), xf = U16(4);
  const uint16_t flags = U16(14);
  const int dataSize = len - 22;
  // Limited to the bytes present, so a wrong size in the file cannot make the writers read tokens
  // past the record. dataSize may be larger, as extra data can follow the tokens.
  const int fmlaSize = std::min<int>(U16(20), dataSize);
  const uint8_t* tokens = PBuf.data() + 22;
  const bool exp = dataSize > 0 && tokens[0] == 0x01;
  // Token 0x01 means the formula is stored elsewhere, and the flag says it is a shared one. Only
  // the cell that introduces the group is followed by the shared record, whose range is kept for
  // the later cells.
  if (exp && (flags & 0x0008)) {
    const uint16_t next = FXLSStream.PeekHeader();
    if (next == 0x00BC || next == 0x04BC) {
      ReadNextRecord(FScratch);
      // Padded so that the six range bytes can be read even from a record that is too short.
      FScratch.resize(std::max<size_t>(FScratch.size(), 6), 0);
      TArea a;
      a.Row1 = FScratch[0] | FScratch[1] << 8;
      a.Row2 = FScratch[2] | FScratch[3] << 8;
      a.Col1 = FScratch[4];
      a.Col2 = FScratch[5];
      FSharedFormulas.push_back(a);
    }
    // The token takes byte 22, so the row and column it refers to are at 23 and 25. The cell is
    // accepted only if they lie in a range collected so far.
    const int anchorRow = U16(23), anchorCol = U16(25);
    const bool found = std::any_of(FSharedFormulas.begin(), FSharedFormulas.end(),
                                   [&](const TArea& a) { return a.Holds(anchorCol, anchorRow); });
    if (!found)
      throw EXLSError(Formatted("Fixup error in shared formula at C=%d,R=%d (", col, row) + ColRowToRefStr(col, row) +
                      u")");
    // The cell keeps its own reference to the shared formula: tokens are never copied.
  } else if (exp) {
    const uint16_t next = FXLSStream.PeekHeader();
    bool inArray = false, child = false;
    // An ARRAY record follows only the first cell of its range. Its data and range are kept, and
    // later cells inside the range reuse them as children. A cell outside forgets the array and is
    // written by FormulaResult below.
    if (next == 0x0221) {
      ReadNextRecord(FLastARRAYData);
      std::vector<uint8_t>& d = FLastARRAYData;
      d.resize(std::max<size_t>(d.size(), 6), 0);
      FLastARRAY = {d[0] | d[1] << 8, d[2] | d[3] << 8, d[4], d[5]};
      FHasLastArray = true;
      inArray = true;
    } else if (FHasLastArray && FLastARRAY.Holds(col, row)) {
      inArray = child = true;
    } else {
      FHasLastArray = false;
      FLastARRAYData.clear();
    }
    if (inArray) {
      // Stays valid across ReadFormulaString, which reads into FScratch and not into
      // FLastARRAYData.
      const uint8_t* arr = FLastARRAYData.data();
      const int arrLen = static_cast<int>(FLastARRAYData.size());
      std::u16string text;
      if (ReadFormulaString(text))
        s->WriteRawStrArrayFormula(col, row, xf, tokens, dataSize, fmlaSize, text, arr, arrLen, child);
      else
        s->WriteRawNumArrayFormula(col, row, xf, tokens, dataSize, fmlaSize, Dbl(6), arr, arrLen, child);
      return;
    }
  }
  FormulaResult(col, row, xf, tokens, dataSize, fmlaSize, 6);
}

// The oldest layout has no format index; its result is at offset 7, the token size is a single
// byte at 16 and the tokens start at 17. The marker bytes are therefore 13 and 14, the kind 7 and
// the value 9.
void TXLSReadII::RecFormulaBiff2() {
  TSheet* s = Sheet();
  const int len = Header.Length;
  if (!s || len < 17) return;
  const int row = U16(0), col = U16(2);
  const int dataSize = len - 17;
  const int fmlaSize = std::min<int>(PBuf[16], dataSize);
  const uint8_t* tokens = PBuf.data() + 17;
  const int xf = TCellFormats::kDefaultFormat;
  if (PBuf[13] == 0xFF && PBuf[14] == 0xFF) {
    switch (PBuf[7]) {
      case 1: s->WriteRawBoolFormula(col, row, xf, tokens, dataSize, fmlaSize, PBuf[9] != 0); break;
      case 2: s->WriteRawErrFormula(col, row, xf, tokens, dataSize, fmlaSize, PBuf[9]); break;
      case 3: s->WriteRawStrFormula(col, row, xf, tokens, dataSize, fmlaSize, u""); break;
      case 0: {
        std::u16string text;
        if (ReadFormulaString(text)) s->WriteRawStrFormula(col, row, xf, tokens, dataSize, fmlaSize, text);
        break;
      }
      default: break;
    }
    return;
  }
  s->WriteRawNumFormula(col, row, xf, tokens, dataSize, fmlaSize, Dbl(7));
}

void TXLSReadII::RecFormulaBiff34() {
  // Such a record can appear in a sheet whose BOF gave 6; its body then has the layout that
  // RecFormula reads.
  if (FBIFFVer == 6) {
    RecFormula();
    return;
  }
  TSheet* s = Sheet();
  const int len = Header.Length;
  if (!s || len < 18) return;
  const int row = U16(0), col = U16(2), xf = U16(4);
  // Size and tokens come 4 bytes earlier than in RecFormula, at 16 and 18, while the result is at
  // offset 6 in both.
  const int dataSize = len - 18;
  const int fmlaSize = std::min<int>(U16(16), dataSize);
  const uint8_t* tokens = PBuf.data() + 18;
  // Only results that are not numbers go to FormulaResult. Numbers are written below even when
  // fmlaSize is 0, a case that FormulaResult leaves out.
  if (PBuf[12] == 0xFF && PBuf[13] == 0xFF && PBuf[6] < 4) {
    FormulaResult(col, row, xf, tokens, dataSize, fmlaSize, 6);
    return;
  }
  s->WriteRawNumFormula(col, row, xf, tokens, dataSize, fmlaSize, Dbl(6));
}
