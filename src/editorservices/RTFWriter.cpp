// The Rich Text writer: control words, the character rules, stretch copying of plain text, and the tables that
// Finish puts behind the code page declaration.
#include "editorservices/RTFWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "text/VQEditDataFormats.h"
#include "text/VQUnicodeDBCS.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

// How a character below 128 is written.
enum TCharClass : uint8_t {
  // The first two kinds must keep the lowest values: InStretch and WriteUnits recognise a
  // character written as itself by testing kind <= kRunOn.
  kPlain,   // itself (punctuation, 127)
  kRunOn,   // itself, but a control word just before it needs a delimiting space: space, '-', digits, letters
  kHex,     // "\'hh": control characters other than TAB, LF, FF and CR
  kTab,     // "\tab"
  kLF,      // "\line" CR LF unless it completes a CR LF
  kFF,      // "\page" CR LF
  kCR,      // "\line" CR LF
  kEscaped  // '\' in front: '\', '{', '}'
};

constexpr std::array<uint8_t, 128> MakeClasses() {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    uint8_t k = kPlain;
    if (c < 32)
      k = kHex;
    else if (c == ' ' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      k = kRunOn;
    else if (c == '\\' || c == '{' || c == '}')
      k = kEscaped;
    t[c] = k;
  }
  // The loop has classed these four as kHex because they are below 32, so their own kinds must be
  // set after it.
  t['\t'] = kTab;
  t['\n'] = kLF;
  t['\f'] = kFF;
  t['\r'] = kCR;
  return t;
}
constexpr std::array<uint8_t, 128> kClasses = MakeClasses();

// Characters of a stretch: those written as themselves.
inline bool InStretch(unsigned C) { return C < 128 && kClasses[C] <= kRunOn; }

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two lower-case hex digits, high half first: 0xE9 becomes \'e9. Bits above the low eight
// are dropped, so callers pass single bytes or control characters.
void AppendHexEscape(ByteString& Out, unsigned B) {
  Out += "\\'";
  Out += kHexDigits[(B >> 4) & 15];
  Out += kHexDigits[B & 15];
}

// The longest 64-bit value, with its sign, takes 20 characters, so the buffer cannot overflow.
// to_chars adds no terminating zero and ignores the locale; the length comes from the end pointer.
void AppendNumber(ByteString& Out, int64_t Value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
  Out.append(digits, static_cast<size_t>(end - digits));
}

// The result is one byte, so it has meaning only for characters below 128; SameTextAscii checks
// that before it calls.
char AsciiLower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char>(C + 32) : static_cast<char>(C); }

// Only ASCII letters are compared without case: "ARIAL" equals "Arial", while an accented capital
// differs from its small letter.
bool SameTextAscii(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i] && (A[i] >= 128 || B[i] >= 128 || AsciiLower(A[i]) != AsciiLower(B[i]))) return false;
  return true;
}

// The lead bytes of a double-byte code page; null for other formats.
const std::array<uint8_t, 256>* LeadBytesOf(TVQEditDataFormat Format) {
  switch (Format) {
    case dfWin932: return &LeadByteMap932;
    case dfWin936: return &LeadByteMap936;
    case dfWin949: return &LeadByteMap949;
    case dfWin950: return &LeadByteMap950;
    default: return nullptr;
  }
}

// Source bytes (byte mode) or code units (text mode) read per chunk.
constexpr int64_t kChunkUnits = 65536;

}  // namespace

// ---- TVQRTFWriter

TVQRTFWriter::TVQRTFWriter(TVQEditDataFormat Format) : format_(Format), leadBytes_(LeadBytesOf(Format)) {
  // Index 0 of the colour table is the default colour, so the first other colour that is used gets
  // index 1.
  header_.Colors.push_back(clDefault);
  output_ = "{\\rtf1";
  // The range check keeps a format beyond the table from indexing past its end.
  const uint16_t codePage = Format < kDataFormatCount ? DataFormatCodePages[Format] : 0;
  if (Format == dfDos437) {
    WriteControl("\\pc");
  } else if (Format == dfDos850) {
    WriteControl("\\pca");
  } else {
    WriteControl(MacDataFormats.Contains(Format) ? "\\mac" : "\\ansi");
    WriteControlNumber("\\ansicpg", codePage);
  }
  // Finish inserts the tables here, because fonts and colours are only known once the body is
  // written. While the output still has this length, the body is empty.
  headerPos_ = output_.size();
}

// A letter, digit, hyphen or space right behind a control word would be taken as part of it or
// swallowed. The separating space is left to WriteUnits, which knows the next character: "\tab"
// before "x" gives "\tab x", before a comma "\tab,".
void TVQRTFWriter::WriteControl(std::string_view Word, bool CanRunOn) {
  output_ += Word;
  needDelimiter_ = CanRunOn;
}

void TVQRTFWriter::WriteControlNumber(std::string_view Word, int64_t Value) {
  output_ += Word;
  AppendNumber(output_, Value);
  needDelimiter_ = true;
}

template <class TUnit>
void TVQRTFWriter::WriteUnits(const TUnit* Begin, const TUnit* End, bool TextMode) {
  const TUnit* p = Begin;
  while (p < End) {
    const unsigned c = static_cast<unsigned>(*p);
    if (trailPending_) {
      // The second byte of a double-byte character is escaped whatever its value, so that a trail byte such as
      // '\' or '{' stays part of its character.
      trailPending_ = false;
      AppendHexEscape(output_, c);
      needDelimiter_ = false;
      afterCR_ = false;
      ++p;
      continue;
    }
    if (c >= 128) {
      if (TextMode) {
        if (group_.UnicodeSkip != 0) {
          WriteControlNumber("\\uc", 0);
          group_.UnicodeSkip = 0;
        }
        WriteControlNumber("\\u", static_cast<int16_t>(static_cast<uint16_t>(c)));
      } else {
        AppendHexEscape(output_, c);
        needDelimiter_ = false;
        // The trail byte may only arrive with the next chunk, so the expectation is kept in a
        // member and not in a local variable.
        trailPending_ = leadBytes_ && (*leadBytes_)[c] != kNoLeadByte;
      }
      afterCR_ = false;
      ++p;
      continue;
    }
    const uint8_t kind = kClasses[c];
    if (kind <= kRunOn) {
      // A stretch of characters written as themselves, appended in one piece.
      if (needDelimiter_ && kind == kRunOn) {
        if (output_.size() == headerPos_) bodyStartsWithDelimiter_ = true;
        output_ += ' ';
      }
      const TUnit* start = p;
      ++p;
      while (p < End && InStretch(static_cast<unsigned>(*p))) ++p;
      // Bytes can be appended as they are; 16-bit units must be narrowed one by one, which loses
      // nothing because a stretch holds only values below 128.
      if constexpr (sizeof(TUnit) == 1) {
        output_.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
      } else {
        const size_t at = output_.size();
        output_.resize(at + static_cast<size_t>(p - start));
        std::transform(start, p, output_.begin() + static_cast<std::ptrdiff_t>(at),
                       [](TUnit u) { return static_cast<char>(u); });
      }
      needDelimiter_ = false;
      afterCR_ = false;
      continue;
    }
    ++p;
    switch (kind) {
      case kHex:
        AppendHexEscape(output_, c);
        needDelimiter_ = false;
        break;
      case kTab: WriteControl("\\tab"); break;
      case kLF:
        // The CR has already written the line break, so CR LF gives one \line, while CR LF LF
        // gives two.
        if (!afterCR_) output_ += "\\line\r\n";
        needDelimiter_ = false;
        break;
      case kFF:
        output_ += "\\page\r\n";
        needDelimiter_ = false;
        break;
      case kCR:
        output_ += "\\line\r\n";
        needDelimiter_ = false;
        break;
      default:  // kEscaped
        output_ += '\\';
        output_ += static_cast<char>(c);
        needDelimiter_ = false;
        break;
    }
    // Only the LF that directly follows a CR belongs to it.
    afterCR_ = kind == kCR;
  }
}

// Writes the text from Pos up to ToPos and advances Pos, so successive calls continue where the
// last one stopped. The CR and trail byte states carry over between the chunks of one call, but
// not from one call to the next. An empty or reversed range writes nothing, and neither does a
// call after Finish.
void TVQRTFWriter::WriteText(const TVQEditorData& Source, PosVQEdit& Pos, int64_t ToPos) {
  afterCR_ = false;
  trailPending_ = false;
  if (finished_) return;
  ToPos = std::min(ToPos, Source.Size);
  if (Pos.Offset >= ToPos) return;
  if (Source.DataFormat == format_ || Source.DataFormat == dfBytes) {
    while (Pos.Offset < ToPos) {
      // From offset 0, 100000 bytes are read as 65536 and then 34464. A chunk may end inside a
      // double-byte character or a CR LF, which the member flags of WriteUnits bridge.
      const int64_t stop = std::min(ToPos, Pos.Offset + kChunkUnits);
      Source.GetRangeBytes(Pos, byteChunk_, stop);
      Pos.Offset = stop;
      Source.SyncPos(Pos);
      const auto* bytes = reinterpret_cast<const uint8_t*>(byteChunk_.data());
      WriteUnits(bytes, bytes + byteChunk_.size(), false);
    }
    return;
  }
  // No more code units than bytes are left.
  const size_t want = static_cast<size_t>(std::min(ToPos - Pos.Offset, kChunkUnits));
  // The buffer grows to the full chunk size at once, even for a short text, so later calls reuse
  // it without resizing.
  if (unitChunk_.size() < want) unitChunk_.resize(static_cast<size_t>(kChunkUnits));
  while (Pos.Offset < ToPos) {
    const size_t n = Source.ReadNextChars(Pos, unitChunk_.data(), want, ToPos, nullptr, false);
    // Without this exit, a read that yields nothing would repeat forever, since Pos would not
    // reach ToPos.
    if (n == 0) break;
    WriteUnits(unitChunk_.data(), unitChunk_.data() + n, true);
  }
}

// The number written is the font's position in header_.Fonts, which Finish uses again for the
// table, so entries must not be moved or removed once used. Starting with an empty table, "Arial",
// "Courier New", "ARIAL" give \f0, \f1 and \f0 again.
void TVQRTFWriter::SetFont(std::u16string_view Name) {
  std::vector<TRTFFont>& fonts = header_.Fonts;
  if (group_.Font >= 0 && static_cast<size_t>(group_.Font) < fonts.size() &&
      SameTextAscii(fonts[static_cast<size_t>(group_.Font)].Name, Name))
    return;
  int32_t index = -1;
  for (size_t i = fonts.size(); i-- > 0;)
    if (SameTextAscii(fonts[i].Name, Name)) {
      index = static_cast<int32_t>(i);
      break;
    }
  if (index < 0) {
    fonts.push_back(TRTFFont{std::u16string(Name), 0});
    index = static_cast<int32_t>(fonts.size() - 1);
  }
  WriteControlNumber("\\f", index);
  group_.Font = index;
}

// \fs counts half points, so 10 points are passed as 20.
void TVQRTFWriter::SetFontSize(int32_t HalfPoints) {
  if (group_.FontSize == HalfPoints) return;
  WriteControlNumber("\\fs", HalfPoints);
  group_.FontSize = HalfPoints;
}

// Returns the colour's position in the table and appends the colour when it is new. Text already
// written refers to these positions, so the table may only grow at its end.
int32_t TVQRTFWriter::ColorIndex(TColor Color) {
  std::vector<TColor>& colors = header_.Colors;
  auto it = std::find(colors.begin(), colors.end(), Color);
  if (it != colors.end()) return static_cast<int32_t>(it - colors.begin());
  colors.push_back(Color);
  return static_cast<int32_t>(colors.size() - 1);
}

void TVQRTFWriter::SetColor(TColor Color) {
  const int32_t index = ColorIndex(Color);
  if (group_.Color == index) return;
  WriteControlNumber("\\cf", index);
  group_.Color = index;
}

void TVQRTFWriter::SetHighlight(TColor Color) {
  const int32_t index = ColorIndex(Color);
  if (group_.Highlight == index) return;
  WriteControlNumber("\\highlight", index);
  group_.Highlight = index;
}

// Style is a bit number from 0 to 3 that also indexes both word lists, so their order must match
// the bits of TFontStyles. Other numbers are ignored, and so is a style already in the wanted
// state.
void TVQRTFWriter::SetStyleBit(int Style, bool On) {
  static constexpr std::string_view kOn[] = {"\\b", "\\i", "\\ul", "\\strike"};
  static constexpr std::string_view kOff[] = {"\\b0", "\\i0", "\\ul0", "\\strike0"};
  if (Style < 0 || Style > 3) return;
  const TFontStyles bit = static_cast<TFontStyles>(1u << Style);
  if (((group_.Styles & bit) != 0) == On) return;
  WriteControl(On ? kOn[Style] : kOff[Style]);
  group_.Styles = static_cast<TFontStyles>(On ? group_.Styles | bit : group_.Styles & ~bit);
}

// Going from bold to bold and italic writes only "\i", because SetStyleBit skips unchanged bits.
void TVQRTFWriter::SetStyle(TFontStyles Styles) {
  for (int s = 0; s < 4; ++s) SetStyleBit(s, (Styles >> s) & 1);
}

// A font name in the document's code page: bytes outside ASCII as "\'hh", the characters that RTF gives a
// meaning to escaped. Without an 8-bit code page for the document, characters outside ASCII become '?'.
void TVQRTFWriter::WriteFontName(std::u16string_view Name, ByteString& Out) const {
  ByteString bytes;
  const bool ascii = std::all_of(Name.begin(), Name.end(), [](char16_t c) { return c < 128; });
  if (ascii) {
    bytes.assign(Name.begin(), Name.end());
  } else if (AsciiCompatibleDataFormats.Contains(format_) && !UnicodeDataFormats.Contains(format_)) {
    try {
      TVQEditorDataBufferedPtr encoded = TVQEditorDataBuffered::CreateFromText(Name, format_);
      PosVQEdit pos;
      encoded->InitPos(pos);
      encoded->GetRangeBytes(pos, bytes, encoded->Size);
    } catch (const Exception&) {
      // Emptying the bytes drops a partial result and selects the '?' replacement below.
      bytes.clear();
    }
  }
  if (!ascii && bytes.empty())
    for (char16_t c : Name) bytes += c < 128 ? static_cast<char>(c) : '?';
  for (char b : bytes) {
    const auto u = static_cast<uint8_t>(b);
    // A semicolon ends an entry of the font table, so one inside a name must be escaped: "A;B"
    // becomes A\'3bB.
    if (u >= 128 || u < 32 || u == ';') {
      AppendHexEscape(Out, u);
    } else {
      if (u == '\\' || u == '{' || u == '}') Out += '\\';
      Out += b;
    }
  }
}

// Closes the document group and builds the tables in a separate string before inserting them. It
// takes effect once only. Fonts, colours and styles must be set before it, as their control words
// would land behind the closing brace.
void TVQRTFWriter::Finish() {
  if (finished_) return;
  finished_ = true;
  output_ += '}';
  ByteString h;
  // True while the header ends in a control word that the body's first character could run into; a
  // table ends with a brace and needs no space.
  bool delimiter = false;
  if (!header_.Fonts.empty()) {
    h += "\\deff";
    AppendNumber(h, header_.DefaultFont);
  }
  h += "\\deflang";
  AppendNumber(h, header_.DefLang);
  delimiter = true;
  if (!header_.Fonts.empty()) {
    h += "{\\fonttbl";
    for (size_t i = 0; i < header_.Fonts.size(); ++i) {
      const TRTFFont& font = header_.Fonts[i];
      h += "{\\f";
      AppendNumber(h, static_cast<int64_t>(i));
      h += "\\fnil";
      // A font's code page is stated only where it differs from the document's.
      if (font.Format != dfBytes && font.Format != format_ && font.Format < kDataFormatCount) {
        h += "\\cpg";
        AppendNumber(h, DataFormatCodePages[font.Format]);
      }
      h += ' ';
      WriteFontName(font.Name, h);
      h += ";}";
    }
    h += '}';
    delimiter = false;
  }
  if (!header_.Colors.empty()) {
    h += "{\\colortbl";
    for (TColor c : header_.Colors) {
      // The default colour is an empty entry, which readers take as their automatic colour. With
      // red as the second colour the table is {\colortbl;\red255\green0\blue0;}.
      if (c != clDefault) {
        // System colours are written as what they currently look like.
        const TColor rgb = ColorToRGB(c);
        h += "\\red";
        // A colour value holds red in its lowest byte, then green, then blue.
        AppendNumber(h, rgb & 0xFF);
        h += "\\green";
        AppendNumber(h, (rgb >> 8) & 0xFF);
        h += "\\blue";
        AppendNumber(h, (rgb >> 16) & 0xFF);
      }
      h += ';';
    }
    h += '}';
    delimiter = false;
  }
  if (!header_.Generator.empty()) {
    h += "{\\*\\generator ";
    h += header_.Generator;
    h += '}';
    delimiter = false;
  }
  if (delimiter) h += ' ';
  // The space that delimited the declaration would be text behind the tables; the tables end delimited.
  if (bodyStartsWithDelimiter_) output_.erase(headerPos_, 1);
  // The erase must come first, since both use the same position. For a body "Hello", "\ansicpg1252
  // Hello" loses its space, and the tables then stand directly between the number and the text.
  output_.insert(headerPos_, h);
  needDelimiter_ = false;
}

const ByteString& TVQRTFWriter::GetRTF() {
  Finish();
  return output_;
}

// Returns a copy with a zero byte behind the closing brace, which GetRTF does not have. Reserving
// first leaves room for that byte.
ByteString TVQRTFWriter::GetRTFHandle() {
  Finish();
  ByteString handle;
  handle.reserve(output_.size() + 1);
  handle = output_;
  handle += '\0';
  return handle;
}

// ---- TVQSyntaxRTFWriter

TVQEditDataFormat TVQSyntaxRTFWriter::DocumentFormatFor(TVQEditDataFormat Format) {
  // A Unicode format cannot serve as the document's code page. With the fallback the data's format
  // differs from the document's, so WriteText takes the UTF-16 path.
  return AsciiCompatibleDataFormats.Contains(Format) && !UnicodeDataFormats.Contains(Format) ? Format : AnsiDataFormat;
}

// The setters write only what changes, so neighbouring runs of equal appearance add no control
// words.
void TVQSyntaxRTFWriter::ApplyColor(const TSyntaxColor& Color) {
  SetColor(Color.FGColor);
  SetHighlight(Color.BGColor);
  SetStyle(Color.Style);
}

// Writes the whole text during construction; the result is then fetched with GetRTF or
// GetRTFHandle. Runs must be in ascending order of Start, because WriteText only moves forward.
TVQSyntaxRTFWriter::TVQSyntaxRTFWriter(const TVQEditorData& Data, const std::vector<TSyntaxColor>& Colors,
                                       const TSyntaxArray& Runs, const TVQFontData& FontData)
    : TVQRTFWriter(DocumentFormatFor(Data.DataFormat)) {
  // An index outside the colour list gives a default TSyntaxColor instead of an invalid access.
  const auto colorOf = [&](int32_t Index) {
    return Index >= 0 && static_cast<size_t>(Index) < Colors.size() ? Colors[static_cast<size_t>(Index)]
                                                                    : TSyntaxColor();
  };
  // Room for the text, its escapes and the control words of every run.
  constexpr size_t kBytesPerRun = 24;
  // An estimate that avoids repeated growth, not a limit: 10000 single-byte characters in 100 runs
  // reserve 20000 + 2400 + 1024 = 23424 bytes. The lower bound of 1 prevents a division by zero.
  ReserveOutput(static_cast<size_t>(Data.Size) / static_cast<size_t>(std::max(Data.MinCharWidth, 1)) * 2 +
                Runs.size() * kBytesPerRun + 1024);
  PosVQEdit pos;
  Data.InitPos(pos);
  SetFont(FontData.Name);
  // The sign of the size is dropped, so 10 and -10 both give \fs20. Calculating in 64 bits keeps
  // the doubling from overflowing before the result is limited.
  const int64_t halfPoints = 2 * std::llabs(static_cast<int64_t>(FontData.Size));
  SetFontSize(static_cast<int32_t>(std::min<int64_t>(halfPoints, std::numeric_limits<int32_t>::max())));
  // A run's text ends where the next run starts, so its colour is set before that start is known.
  // Runs starting at 0, 5 and 9 in 12 bytes write 0 to 5 and 5 to 9 in the loop, and 9 to 12 after
  // it. Text before the first run's start takes that run's colour.
  ApplyColor(Runs.empty() ? TSyntaxColor() : colorOf(Runs[0].Color));
  for (size_t i = 1; i < Runs.size(); ++i) {
    WriteText(Data, pos, Runs[i].Start);
    ApplyColor(colorOf(Runs[i].Color));
  }
  // Writes the last run, or the entire text when there are no runs.
  WriteText(Data, pos, Data.Size);
}

}  // namespace edsvc
