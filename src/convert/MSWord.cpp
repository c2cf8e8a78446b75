// The Word 97-2003 reader: FIB, piece table, piece text and the special-character step (see MSWord.h).
#include "convert/MSWord.h"

#include <algorithm>
#include <array>

#include "convert/TarvexConvertPrefs.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"

namespace {

// Reads the text of a Word binary document into output lines. Both load routes end in
// ReadDocument, where ReadFib must run first because the version and offsets it stores decide how
// everything after it is read. The text is then either the pieces listed in the table stream or
// one plain byte range, and its characters pass in order through a single TSpecialStep, which
// replaces marks and fields. An encrypted document stops after the FIB with no lines and no error,
// so callers ask IsPasswordProtected after loading.
constexpr char16_t kPieceBoundsMessage[] = u"Piece Bounds out of range";
constexpr size_t kFibBytesRead = 1024;
constexpr size_t kFib8StoredBytes = 738;
// Must stay even: two-byte characters are decoded chunk by chunk, and an odd size would split one
// across two chunks.
constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr uint32_t kCompressedFlag = 0x40000000;
constexpr char16_t kFieldBegin = 19, kFieldSeparator = 20, kFieldEnd = 21, kCellMark = 7;

[[noreturn]] void PieceBoundsOutOfRange() { throw EMSWDocumentError(std::u16string(kPieceBoundsMessage)); }

// Little-endian read that gives 0 when the four bytes do not all lie inside b, so fields beyond a
// short FIB count as zero. The casts through uint8_t keep bytes from 0x80 up from being
// sign-extended.
uint32_t At32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t At16(const std::string& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The single-byte code page of a Word 6 or 95 document by its language (primary language of the lid). Languages
// written with double-byte code pages, and any other, read through Windows-1252.
TVQEditDataFormat DataFormatOfLanguage(uint16_t lid) {
  // The low ten bits are the primary language, the bits above them the variant: 0x0415 gives 0x15
  // and so Windows-1250.
  switch (lid & 0x3FF) {
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1B:
    case 0x1C:
    case 0x24: return dfWin1250;
    case 0x1A:  // Croatian and Serbian Latin, Serbian Cyrillic
      // The variant decides the script: 0x0C1A has 3 above the low ten bits and reads as
      // Windows-1251, 0x081A has 2 and reads as Windows-1250.
      return (lid >> 10) == 3 ? dfWin1251 : dfWin1250;
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2F:
    case 0x3F:
    case 0x40:
    case 0x44:
    case 0x50: return dfWin1251;
    case 0x08: return dfWin1253;
    case 0x1F:
    case 0x2C:
    case 0x43: return dfWin1254;
    case 0x0D: return dfWin1255;
    case 0x01:
    case 0x20:
    case 0x29: return dfWin1256;
    case 0x25:
    case 0x26:
    case 0x27: return dfWin1257;
    case 0x2A: return dfWin1258;
    default: return dfWin1252;
  }
}

// The special-character step over a stream of characters, fed one at a time (each is handled when the next is
// known) into Out. Fields are collected apart and replaced by their result when they end.
class TSpecialStep {
 public:
  TSpecialStep(TMSWBaseDocument& doc, std::u16string& out) : doc_(doc), out_(out), convert_(doc.ConvertSysCharacters) {}

  // Output runs one character behind input, because a cell mark means something else when another
  // follows. Without conversion nothing is held back.
  void Put(char16_t c) {
    if (!convert_) {
      out_.push_back(c);
      return;
    }
    if (hasPending_) Process(pending_, true, c);
    pending_ = c;
    hasPending_ = true;
  }

  // Must be called once after the last Put, or the last character and any field still open would
  // be missing from the output.
  void Finish() {
    if (hasPending_) Process(pending_, false, 0);
    hasPending_ = false;
    if (collecting_) Flush();
  }

 private:
  // Everything that survives Process comes through here and lands in the open field or in the
  // output. A field that outgrows the limit is flushed as plain text, and the characters after it
  // go straight to the output.
  void Emit(char16_t c) {
    if (!collecting_) {
      out_.push_back(c);
      return;
    }
    field_.push_back(c);
    if (field_.size() > kWordFieldFlushLength) Flush();
  }

  // The handler receives the default replacement in result and may change it; what it leaves there
  // is emitted, inside a field as well.
  void Special(TMSSysCharKind kind, char16_t c, std::u16string_view text) {
    if (!doc_.OnConvertSysChar) {
      for (char16_t t : text) Emit(t);
      return;
    }
    std::u16string result(text);
    doc_.OnConvertSysChar(doc_, kind, c, result);
    for (char16_t t : result) Emit(t);
  }

  void Process(char16_t c, bool hasNext, char16_t next) {
    // Second half of a row end: the first of two cell marks gave CR, and the second is turned into
    // LF here. So A, 7, B, 7, 7 comes out as "A B" and CR LF, with the event raised once for the
    // pair.
    if (lineFeedNext_) {
      lineFeedNext_ = false;
      c = u'\n';
    }
    switch (c) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 5:
      case 6:
      case 8:
      case 12:
      // These codes leave no trace in the text, whether or not a handler is set.
      case 31: return;
      case kCellMark:
        if (hasNext && next == kCellMark) {
          Special(TMSSysCharKind::RowEnd, c, u"\r");
          lineFeedNext_ = true;
        } else {
          Special(TMSSysCharKind::CellMark, c, u" ");
        }
        return;
      case 9: Special(TMSSysCharKind::Tab, c, u"\t"); return;
      case 11: Special(TMSSysCharKind::LineBreak, c, u"\r\n"); return;
      case 13: Special(TMSSysCharKind::ParagraphEnd, c, u"\r\n"); return;
      case kFieldBegin:
        // Fields do not nest: an inner begin ends the outer field with what it has so far. In 19 A
        // 19 B 20 C 21 D 21, A is dropped, C is the result of the inner field, D is ordinary text
        // and the last 21 is ignored.
        if (collecting_) EndField();
        collecting_ = true;
        // While collecting, field_ holds the begin character at index 0; Flush relies on this when
        // it copies from index 1.
        field_.assign(1, kFieldBegin);
        return;
      case kFieldEnd:
        if (collecting_) EndField();
        return;
      // The field separator also passes here into field_, where EndField looks for it.
      default: Emit(c);
    }
  }

  // Too long a field, or one never ended: an en dash, then what was collected, without its begin character.
  void Flush() {
    collecting_ = false;
    out_.push_back(u'\u2013');
    out_.append(field_, 1);
    field_.clear();
  }

  // Replaces the collected field by its result. From the begin character, " HYPERLINK x", a
  // separator and "Link", only "Link" reaches the output.
  void EndField() {
    collecting_ = false;
    std::u16string_view text(field_);
    if (!text.empty() && text.front() == kFieldBegin) text.remove_prefix(1);
    // One leading blank goes, since WordFieldKindOf compares names from the first character.
    if (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    size_t instructionEnd, resultStart;
    size_t sep = text.find(kFieldSeparator);
    if (sep != std::u16string_view::npos) {
      instructionEnd = sep;
      resultStart = sep + 1;
    } else {
      size_t switchAt = text.find(u" \\");
      // With neither a separator nor a switch after its start, as in a bare PAGE, the field has no
      // result and vanishes.
      if (switchAt == std::u16string_view::npos || switchAt == 0) {
        field_.clear();
        return;
      }
      instructionEnd = switchAt - 1;
      resultStart = switchAt;
    }
    // An embedded object's result is left out. text is a view into field_, so field_ may be
    // cleared only after the append.
    if (WordFieldKindOf(std::u16string(text.substr(0, instructionEnd))) != TWordFieldKind::Embed)
      out_.append(text.substr(resultStart));
    field_.clear();
  }

  TMSWBaseDocument& doc_;
  std::u16string& out_;
  bool convert_;
  bool hasPending_ = false;
  char16_t pending_ = 0;
  bool lineFeedNext_ = false;
  bool collecting_ = false;
  std::u16string field_;
};

// A run of consecutive characters in the document stream: Fc is a byte offset, Chars counts
// characters, and Compressed means one byte for each character instead of two.
struct TPiece {
  uint64_t Fc;
  uint64_t Chars;
  bool Compressed;
};

}  // namespace

// Compares the beginning of the upper-cased instruction, so arguments after the name do not
// matter. The first match wins, which is why PAGEREF must stand before PAGE; a longer name added
// later must likewise precede its own prefix.
TWordFieldKind WordFieldKindOf(const std::u16string& instruction) {
  static const std::array<std::pair<std::u16string_view, TWordFieldKind>, 13> kKinds = {{
      {u"TIME", TWordFieldKind::Time},
      {u"HYPERLINK", TWordFieldKind::Hyperlink},
      {u"TOC", TWordFieldKind::Toc},
      {u"PAGEREF", TWordFieldKind::PageRef},
      {u"PAGE", TWordFieldKind::Page},
      {u"NUMPAGES", TWordFieldKind::NumPages},
      {u"EMBED", TWordFieldKind::Embed},
      {u"EDITTIME", TWordFieldKind::EditTime},
      {u"SPEICHERDAT", TWordFieldKind::SaveDate},
      {u"DATEINAME", TWordFieldKind::FileName},
      {u"ADVANCE", TWordFieldKind::Advance},
      {u"SEQ TEXT_BOX", TWordFieldKind::TextBoxSeq},
      {u"INCLUDEPICTURE", TWordFieldKind::IncludePicture},
  }};
  std::u16string upper = UnicodeUpperCase(instruction);
  for (const auto& [name, kind] : kKinds)
    if (upper.compare(0, name.size(), name) == 0) return kind;
  return TWordFieldKind::Other;
}

// Also drops the FIB, version and summary, so that one object can load several documents without
// the encryption flag or properties of the last one showing through.
void TMSCustomWordDocument::Clear() {
  TMSWBaseDocument::Clear();
  SummaryInformation.Clear();
  fib_ = TWordFib();
  docVersion_ = 0;
}

void TMSCustomWordDocument::NotValid() {
  throw EMSWDocumentError(u"File " + FileName() + u" is not valid MS Word document");
}

// A stream is taken as a compound file; only LoadFromFile also accepts a bare document.
void TMSCustomWordDocument::LoadFromStream(TStream& stream) {
  TCompoundFile file(stream);
  LoadFromCompoundFile(file);
}

void TMSCustomWordDocument::LoadFromFile(const std::u16string& fileName) {
  TMSWBaseDocument::LoadFromFile(fileName);
  if (TCompoundFile::IsCompoundFileName(fileName)) {
    TCompoundFile file(fileName);
    LoadFromCompoundFile(file);
    return;
  }
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  uint8_t head[2] = {0, 0};
  // A file shorter than two bytes gives 0, which is not among the accepted values and so is
  // refused.
  uint16_t ident = stream.Read(head, 2) == 2 ? static_cast<uint16_t>(head[0] | head[1] << 8) : 0;
  if (ident != 0x6031 && ident != 0xA59B && ident != 0xA5DB && ident != 0xBE31 && ident != 0xBE32) NotValid();
  Clear();
  if (OnBeforeExecute) OnBeforeExecute(*this);
  // A bare file has no table stream, so the text is taken from the range fcMin to fcMac.
  ReadDocument(stream, nullptr);
  if (OnAfterExecute) OnAfterExecute(*this);
}

void TMSCustomWordDocument::LoadFromCompoundFile(const TCompoundFile& file) {
  Clear();
  if (OnBeforeExecute) OnBeforeExecute(*this);
  const uint32_t root = TCompoundFile::kRootEntry;
  // Opened before the loop, since the document stream may turn up at any place among the entries
  // and needs the table at once.
  std::unique_ptr<TCompoundStream> table = file.OpenStream(root, u"1Table");
  if (!table) table = file.OpenStream(root, u"0Table");
  bool documentRead = false;
  for (uint32_t e : file.Elements(root)) {
    const TCompoundEntry& entry = file.Entry(e);
    if (!entry.IsStream()) continue;  // the "Macros" storage would only matter with ParseVBA
    std::u16string_view name(entry.Name);
    if (!documentRead && TCompoundFile::SameName(name, u"WordDocument")) {
      documentRead = true;
      // The temporary pointer lives until the call returns, so the stream stays open while it is
      // read.
      ReadDocument(*file.OpenStream(e), table.get());
    } else if (name.size() > 1) {
      // The property-set streams' names start with a control character, compared without it.
      std::u16string_view rest = name.substr(1);
      if (TCompoundFile::SameName(rest, u"SummaryInformation"))
        ReadSummaryInformation(*file.OpenStream(e), false, SummaryInformation);
      else if (TCompoundFile::SameName(rest, u"DocumentSummaryInformation"))
        ReadSummaryInformation(*file.OpenStream(e), true, SummaryInformation);
    }
  }
  // Checked after all entries and before OnAfterExecute, so that event is raised only when a
  // document stream was found.
  if (!documentRead) NotValid();
  if (OnAfterExecute) OnAfterExecute(*this);
}

void TMSCustomWordDocument::ReadFib(TStream& document) {
  int64_t size = document.Size();
  // fcMac ends at byte 28 + 4 = 32, so a shorter stream cannot hold the text range.
  if (size < 32) NotValid();
  std::string b(static_cast<size_t>(std::min<int64_t>(size, kFibBytesRead)), '\0');
  document.SetPosition(0);
  document.ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
  TWordFib& f = fib_;
  f.wIdent = At16(b, 0);
  f.nFib = At16(b, 2);
  f.lid = At16(b, 6);
  f.flags = At16(b, 10);
  f.fcMin = At32(b, 24);
  f.fcMac = At32(b, 28);
  // The identifier is tested before nFib. Versions 0 and 2 never use a piece table in
  // ReadDocument, and every nFib not named here but above 100 counts as 8.
  if (f.wIdent == 0x37FE)
    docVersion_ = 5;
  else if (f.nFib <= 100)
    docVersion_ = 2;
  else if (f.nFib == 101)
    docVersion_ = 6;
  else if (f.nFib == 103)
    docVersion_ = 0;
  else if (f.nFib == 104)
    docVersion_ = 7;
  else
    docVersion_ = 8;
  // Word 97 and later, and the Word 6 and 95 layout (lengths from 52 on, the piece table's place at 352).
  struct TLayout {
    size_t ccpText, ccpFtn, ccpHdd, ccpAtn, ccpEdn, ccpHdrTxbx, fcClx;
  };
  // Only version 8 uses the first set; the text length, for example, is read at 76 there and at 52
  // for all other versions.
  static constexpr TLayout kWord97{76, 80, 84, 92, 96, 104, 418}, kWord95{52, 56, 60, 68, 72, 80, 352};
  const TLayout& at = docVersion_ == 8 ? kWord97 : kWord95;
  f.ccpText = static_cast<int32_t>(At32(b, at.ccpText));
  f.ccpFtn = static_cast<int32_t>(At32(b, at.ccpFtn));
  f.ccpHdd = static_cast<int32_t>(At32(b, at.ccpHdd));
  f.ccpAtn = static_cast<int32_t>(At32(b, at.ccpAtn));
  f.ccpEdn = static_cast<int32_t>(At32(b, at.ccpEdn));
  f.ccpHdrTxbx = static_cast<int32_t>(At32(b, at.ccpHdrTxbx));
  f.fcClx = At32(b, at.fcClx);
  f.lcbClx = At32(b, at.fcClx + 4);
  f.lidFE = docVersion_ == 8 ? At16(b, 60) : 0;
  // substr gives fewer bytes without an error when the stream was shorter than the stored size.
  f.Raw = docVersion_ == 8 ? b.substr(0, kFib8StoredBytes) : b;
}

namespace {

// The piece table of the clx in table: false when there is none to use (no piece table after the property
// blocks, more than kWordMaxPieces pieces). Out-of-range places and lengths raise "Piece Bounds out of range".
bool ReadPieceTable(TStream& table, const TWordFib& fib, bool wordPieces, std::vector<uint64_t>& cps,
                    std::vector<TPiece>& pieces) {
  uint64_t tableSize = static_cast<uint64_t>(table.Size());
  // Written as a subtraction after the first test, so no sum can overflow. It also caps the buffer
  // below at the size of the table stream.
  if (fib.fcClx > tableSize || fib.lcbClx > tableSize - fib.fcClx) PieceBoundsOutOfRange();
  std::string clx(fib.lcbClx, '\0');
  table.SetPosition(fib.fcClx);
  table.ReadBuffer(clx.data(), static_cast<int64_t>(clx.size()));
  size_t pos = 0;
  // Each property block is a mark byte 1, a 16-bit length and that many bytes: 01 05 00 moves on
  // by 8. A length that leads past the end is caught by the next test.
  while (pos < clx.size() && clx[pos] == 1) {
    if (clx.size() - pos < 3) PieceBoundsOutOfRange();
    pos += 3 + At16(clx, pos + 1);
  }
  if (pos >= clx.size() || clx[pos] != 2) return false;
  if (clx.size() - pos < 5) PieceBoundsOutOfRange();
  uint32_t lcb = At32(clx, pos + 1);
  pos += 5;
  // Below 4 the subtraction in the next step would wrap to a huge count.
  if (lcb < 4 || lcb > clx.size() - pos) PieceBoundsOutOfRange();
  // n pieces need n + 1 positions of 4 bytes and n descriptors of 8, together 12n + 4: 28 bytes
  // hold 2 pieces.
  uint32_t n = (lcb - 4) / 12;
  if (n > kWordMaxPieces) return false;
  cps.resize(n + 1);
  for (uint32_t i = 0; i <= n; ++i) {
    int32_t cp = static_cast<int32_t>(At32(clx, pos + 4 * i));
    // Positions may repeat but never fall, so the piece lengths taken as differences below cannot
    // wrap.
    if (cp < 0 || (i > 0 && static_cast<uint64_t>(cp) < cps[i - 1])) PieceBoundsOutOfRange();
    cps[i] = static_cast<uint64_t>(cp);
  }
  size_t descriptors = pos + 4 * (n + 1);
  pieces.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t fc = At32(clx, descriptors + 8 * i + 2);
    TPiece& p = pieces[i];
    p.Chars = cps[i + 1] - cps[i];
    // Word 6 and 95 keep one byte per character at fc; later versions flag such pieces in fc.
    p.Compressed = !wordPieces || (fc & kCompressedFlag) != 0;
    // With the flag set, the rest of fc is twice the byte offset: 0x40000800 gives 0x400.
    // Otherwise fc is the offset itself.
    p.Fc = wordPieces && p.Compressed ? (fc & ~kCompressedFlag) / 2 : fc;
  }
  return true;
}

}  // namespace

void TMSCustomWordDocument::ReadDocument(TStream& document, TStream* table) {
  ReadFib(document);
  // Returns before any text is decoded, since it would come out scrambled; fib_ keeps the flag for
  // the caller.
  if (fib_.fEncrypted()) return;
  const uint64_t docSize = static_cast<uint64_t>(document.Size());

  std::vector<uint64_t> cps;
  std::vector<TPiece> pieces;
  bool pieceTable = fib_.fWhichTblStm() && table && ReadPieceTable(*table, fib_, docVersion_ == 8, cps, pieces);
  // Without a usable table the text is one run of single-byte characters: fcMin 1536 and fcMac
  // 2036 give 500 characters. The order test keeps that difference from wrapping.
  if (!(docVersion_ > 2 && pieceTable)) {
    if (fib_.fcMin > fib_.fcMac) PieceBoundsOutOfRange();
    pieces.assign(1, TPiece{fib_.fcMin, uint64_t{fib_.fcMac} - fib_.fcMin, true});
  }
  // Pieces of a sound document do not overlap, so they hold no more characters than the stream has bytes.
  uint64_t total = 0;
  for (const TPiece& p : pieces) total += p.Chars;
  // Must come before the reserve below, which would otherwise ask for as much memory as a damaged
  // table states.
  if (total > docSize) PieceBoundsOutOfRange();

  const char16_t* codePage =
      SingleByteDecodeTableOf(docVersion_ == 8 ? TVQEditDataFormat{dfWin1252} : DataFormatOfLanguage(fib_.lid));
  std::u16string text;
  // Room for the line feeds that paragraph ends gain, so that the text is seldom moved while it grows.
  text.reserve(static_cast<size_t>(total + total / 16));
  // One step serves all pieces, so a field or a pair of cell marks that spans two pieces is still
  // recognised.
  TSpecialStep step(*this, text);
  std::string chunk;
  for (const TPiece& p : pieces) {
    const uint64_t width = p.Compressed ? 1 : 2;
    const uint64_t bytes = p.Chars * width;
    // Checked for each piece on its own, because the total above says nothing about where a piece
    // lies or how wide its characters are.
    if (p.Fc > docSize || bytes > docSize - p.Fc) PieceBoundsOutOfRange();
    document.SetPosition(static_cast<int64_t>(p.Fc));
    for (uint64_t left = bytes; left > 0;) {
      size_t now = static_cast<size_t>(std::min<uint64_t>(left, kReadChunkBytes));
      chunk.resize(now);
      document.ReadBuffer(chunk.data(), static_cast<int64_t>(now));
      left -= now;
      if (p.Compressed) {
        // The byte is made unsigned before the lookup; a negative char would index in front of the
        // table.
        for (char c : chunk) step.Put(codePage[static_cast<uint8_t>(c)]);
      } else {
        for (size_t k = 0; k + 1 < now; k += 2)
          step.Put(static_cast<char16_t>(static_cast<uint8_t>(chunk[k]) | static_cast<uint8_t>(chunk[k + 1]) << 8));
      }
    }
  }
  // Has to precede the move of text below: step writes into text by reference and still holds the
  // last character.
  step.Finish();
  AddText(HeaderText(), MutableLines());
  AddText(std::move(text), MutableLines());
  AddText(FooterText(), MutableLines());
}

bool ReadWordDocumentText(const std::u16string& diskFile, std::u16string& text) {
  text.clear();
  // Any file that is not a compound file is left to other routes, even a bare one that
  // LoadFromFile would accept.
  if (!TCompoundFile::IsCompoundFileName(diskFile)) return false;
  TMSWordDocument doc;
  doc.LoadFromFile(diskFile);
  if (doc.IsPasswordProtected()) throw EConvertPassword();
  TWideStrings lines = doc.TakeLines();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.Get(i).empty()) continue;
    // The first non-empty line is moved, so a large document is not copied; later ones are
    // appended with nothing between them.
    if (text.empty())
      text = lines.Take(i);
    else
      text += lines.Get(i);
  }
  return true;
}
