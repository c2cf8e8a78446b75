// The reader base, the output line list and the summary information (see MSWBase.h).
#include "convert/MSWBase.h"

#include <algorithm>

#include "platform/fileinfo.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"

// ---- TWideStrings ----

namespace {

// Holds a document's output lines, the defaults shared by document readers, and the decoding of
// summary property sets. AddText gathers text in a TWideStrings and folds it to one item when a
// length limit is set; HeaderText and FooterText build the opening and closing text of the chosen
// output format. Separately, ReadSummaryInformation walks a property table, decodes each value by
// its type and leaves Store to put it into the field for its id.
const std::u16string kEmptyText;
constexpr char16_t kIndexMessage[] = u"WideStrings index out of bounds";

}  // namespace

// The result is a reference, so an index out of range gets the lasting kEmptyText instead of a
// temporary. Do not keep the reference across a change of the list.
const std::u16string& TWideStrings::Get(int index) const {
  if (index < 0 || index >= Count()) return kEmptyText;
  return items_[static_cast<size_t>(index)].Text;
}

int32_t TWideStrings::Value(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return items_[static_cast<size_t>(index)].Value;
}

// Moves the text out but leaves the item in the list, so the count and the other indexes stay as
// they are.
std::u16string TWideStrings::Take(int index) {
  if (index < 0 || index >= Count()) return {};
  return std::move(items_[static_cast<size_t>(index)].Text);
}

void TWideStrings::Insert(int index, std::u16string text, int32_t value) {
  // An index equal to Count() is allowed and appends; Delete refuses it.
  if (index < 0 || index > Count()) throw EWideStringsError(std::u16string(kIndexMessage));
  items_.insert(items_.begin() + index, TItem{std::move(text), value});
}

void TWideStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw EWideStringsError(std::u16string(kIndexMessage));
  items_.erase(items_.begin() + index);
}

std::u16string TWideStrings::Text() const {
  size_t total = 0;
  // The 2 is for the CR LF that follows each item, the last one too: "a" and "b" give 6
  // characters.
  for (const TItem& item : items_) total += item.Text.size() + 2;
  std::u16string out;
  out.reserve(total);
  for (const TItem& item : items_) {
    out += item.Text;
    out += u"\r\n";
  }
  return out;
}

// ---- TMSWBaseDocument ----

void TMSWBaseDocument::Clear() {
  lines_.Clear();
  textCut_ = false;
}

void TMSWBaseDocument::AddText(std::u16string text, TWideStrings& list) {
  list.Add(std::move(text));
  // The line ends count towards the limit: with a limit of 4, "abc" added to an empty list leaves
  // "abc" and a CR. Zero or less means no limit and keeps the items apart.
  if (MaxTextLength > 0) {
    textCut_ = true;
    std::u16string all = list.Text();
    if (all.size() > static_cast<size_t>(MaxTextLength)) all.resize(static_cast<size_t>(MaxTextLength));
    list.Clear();
    list.Add(std::move(all));
  }
}

void TMSWBaseDocument::LoadFromStream(TStream&) { Clear(); }

// Only checks and stores the name; it reads nothing. A missing file raises before the name is
// changed.
void TMSWBaseDocument::LoadFromFile(const std::u16string& fileName) {
  if (!plat::FileExists(fileName)) throw EMSWDocumentError(u"File " + fileName + u" is not found.");
  SetFileName(fileName);
}

std::u16string TMSWBaseDocument::HeaderText() { return FrameText(true); }

std::u16string TMSWBaseDocument::FooterText() { return FrameText(false); }

std::u16string TMSWBaseDocument::FrameText(bool header) {
  std::u16string text;
  // The footer closes the brace or tags that the header opens, so both must be written under the
  // same format. Other formats start from an empty text.
  if (TextFormating == tfRTF)
    text = header ? u"{\\rtf1\\ansi\\ansicpg1252\\deff0\r\n" : u"}";
  else if (TextFormating == tfHTML)
    text =
        header
            ? u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head><body>"
            : u"</body></html>";
  // The event is called for every format, also when the text is empty.
  const TTextEvent& event = header ? OnBeforeText : OnAfterText;
  if (event) event(*this, text);
  return text;
}

// ---- Summary information ----

namespace {

// Seconds between 1 January 1601 and 1 January 1970.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;

bool FileTimeToLocalParts(uint64_t fileTime, plat::DateTimeParts& parts) {
  // A larger value is refused and leaves parts untouched. Otherwise 116444736000000000 ticks make
  // 11644473600 seconds, which is 0 in Unix time.
  if (fileTime > static_cast<uint64_t>(INT64_MAX)) return false;
  int64_t seconds = static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kFileTimeEpochSeconds;
  parts = plat::DecodeDateTime(plat::UnixToLocalDateTime(seconds));
  return true;
}

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread ones over
// the higher bytes. The caller must make sure that four bytes exist at the position.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

enum TPropType : uint32_t { ptInt32 = 3, ptText = 30, ptFileTime = 64 };

struct TPropValue {
  uint32_t Type = 0;
  int32_t Int = 0;
  std::u16string Text;
  uint64_t FileTime = 0;
};

// The same id names different fields in the two sets: 2 is Title in one and Category in the other.
// The switch picks the target, and a value of the wrong type leaves it unchanged.
void Store(uint32_t id, const TPropValue& v, bool documentSummary, TSummaryInformation& info) {
  std::u16string* text = nullptr;
  int32_t* count = nullptr;
  TDateTime* date = nullptr;
  if (!documentSummary) {
    switch (id) {
      case 2: text = &info.Title; break;
      case 3: text = &info.Subject; break;
      case 4: text = &info.Author; break;
      case 5: text = &info.Keywords; break;
      case 6: text = &info.Comments; break;
      case 7: text = &info.Template; break;
      case 8: text = &info.LastAuthor; break;
      case 9: text = &info.RevNumber; break;
      case 10:
        if (v.Type == ptFileTime) info.EditTime = FileTimeMinutes(v.FileTime);
        return;
      case 11: date = &info.LastPrinted; break;
      case 12: date = &info.Created; break;
      case 13: date = &info.LastSaved; break;
      case 14: count = &info.PageCount; break;
      case 15: count = &info.WordCount; break;
      case 16: count = &info.CharCount; break;
      case 18: text = &info.AppName; break;
      default: return;
    }
  } else {
    switch (id) {
      case 2: text = &info.Category; break;
      case 3: text = &info.PresentationTarget; break;
      case 4: count = &info.ByteCount; break;
      case 5: count = &info.LineCount; break;
      case 6: count = &info.ParagraphCount; break;
      case 7: count = &info.SlideCount; break;
      case 8: count = &info.NoteCount; break;
      case 9: count = &info.HiddenSlideCount; break;
      case 10: count = &info.MMClipCount; break;
      case 14: text = &info.Manager; break;
      case 15: text = &info.Company; break;
      case 17: count = &info.CharCount2; break;
      default: return;
    }
  }
  if (text && v.Type == ptText) *text = v.Text;
  if (count && v.Type == ptInt32) *count = v.Int;
  if (date && v.Type == ptFileTime) *date = FileTimeToDosDateTime(v.FileTime);
}

}  // namespace

TDateTime FileTimeToDosDateTime(uint64_t fileTime) {
  plat::DateTimeParts p;
  // DOS dates cover 1980 to 2107 in steps of two seconds, so 10:15:37 becomes 10:15:36; a time
  // outside these years gives 0.
  if (!FileTimeToLocalParts(fileTime, p) || p.year < 1980 || p.year > 2107) return 0;
  p.second -= p.second % 2;
  p.millisecond = 0;
  return plat::EncodeDateTime(p);
}

int32_t FileTimeMinutes(uint64_t fileTime) {
  plat::DateTimeParts p;
  return FileTimeToLocalParts(fileTime, p) ? p.minute : 0;
}

void ReadSummaryInformation(TStream& stream, bool documentSummary, TSummaryInformation& info) {
  int64_t size = stream.Size();
  // An empty stream is no error and leaves info as it was.
  if (size <= 0) return;
  // A property set is small; its stream's size was checked against the file when it was opened.
  std::string b(static_cast<size_t>(size), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(b.data(), size);
  const size_t n = b.size();
  if (n < 48) throw EMSWDocumentError("The document's property set is damaged");
  size_t section = Le32(b, 44);
  // The first test must come first: with section above n the unsigned subtraction would wrap. The
  // 8 bytes are the section's size and its property count.
  if (section > n || n - section < 8) throw EMSWDocumentError("The document's property set is damaged");
  // A count beyond what the stream can hold is cut to what it holds.
  size_t count = std::min<size_t>(Le32(b, section + 4), (n - section - 8) / 8);
  for (size_t i = 0; i < count; ++i) {
    uint32_t id = Le32(b, section + 8 + 8 * i);
    size_t offset = Le32(b, section + 12 + 8 * i);
    // Offsets count from the section's start, and the type word must fit. A bad entry is skipped
    // alone, and the rest are still read.
    if (offset > n - section || n - section - offset < 4) continue;
    size_t at = section + offset;
    TPropValue v;
    v.Type = Le32(b, at);
    at += 4;
    size_t left = n - at;
    if (v.Type == ptInt32 && left >= 4) {
      v.Int = static_cast<int32_t>(Le32(b, at));
    } else if (v.Type == ptText && left >= 4) {
      // A stored length beyond the stream is cut to the bytes left after the length itself.
      size_t bytes = std::min<size_t>(Le32(b, at), left - 4);
      for (size_t k = 0; k < bytes; ++k) {
        uint8_t c = static_cast<uint8_t>(b[at + 4 + k]);
        // Ends the text at its terminator, which the stored length may include.
        if (c == 0) break;
        v.Text.push_back(DecodeSingleByte(c, dfWin1252));
      }
    } else if (v.Type == ptFileTime && left >= 8) {
      // The high half is widened before the shift, because shifting a 32-bit value by 32 is
      // undefined.
      v.FileTime = Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    } else {
      continue;
    }
    Store(id, v, documentSummary, info);
  }
}
