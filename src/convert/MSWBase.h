// What the in-process document readers (Word 97-2003, WordPerfect, Write) share: the list of output lines
// (TWideStrings), the reader base (TMSWBaseDocument) with its loading entry points, the password query and the
// cut at MaxTextLength, and the summary information read from a document's property-set streams.
//
// A reader delivers its text as lines; the conversion route reads them one by one. The header and footer texts
// that a reader puts around the document's text are empty for plain text, which is what the system uses; the
// RTF and HTML forms are kept as minimal openings and closings only.
//
// Property sets come from the file, so every offset and count in them is checked against the stream before it
// is used; a damaged property set raises EMSWDocumentError and ends the load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

// Errors of the document readers ("File %s is not found.", a damaged document).
class EMSWDocumentError : public Exception {
 public:
  using Exception::Exception;
};

// A bad index on insertion or deletion: "WideStrings index out of bounds".
class EWideStringsError : public Exception {
 public:
  using Exception::Exception;
};

// An ordered list of owned UTF-16 texts, each with a 32-bit value beside it (no reader uses the value).
class TWideStrings {
 public:
  void Add(std::u16string text, int32_t value = 0) { items_.push_back({std::move(text), value}); }
  // The text, or an empty text when index lies outside 0 .. Count - 1.
  const std::u16string& Get(int index) const;
  int32_t Value(int index) const;
  // Moves the text out of its item (which stays, empty); empty outside the list.
  std::u16string Take(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  // index == Count appends; below 0 or above Count raises EWideStringsError.
  void Insert(int index, std::u16string text, int32_t value = 0);
  // index outside the list raises EWideStringsError.
  void Delete(int index);
  // Every item followed by CR LF (the last one too).
  std::u16string Text() const;

 private:
  struct TItem {
    std::u16string Text;
    int32_t Value;
  };
  std::vector<TItem> items_;
};

// The properties of the SummaryInformation and DocumentSummaryInformation property sets. Dates are local
// date-times with 2-second precision (0 when absent or not representable); EditTime is the minutes field.
struct TSummaryInformation {
  std::u16string AppName, Author, Comments, Keywords, LastAuthor, RevNumber, Subject, Template, Title;
  std::u16string Category, PresentationTarget, Manager, Company;
  int32_t CharCount = 0, EditTime = 0, PageCount = 0, WordCount = 0;
  int32_t ByteCount = 0, LineCount = 0, ParagraphCount = 0, SlideCount = 0, NoteCount = 0, HiddenSlideCount = 0,
          MMClipCount = 0, CharCount2 = 0;
  TDateTime Created = 0, LastPrinted = 0, LastSaved = 0;

  void Clear() { *this = TSummaryInformation(); }
  void Assign(const TSummaryInformation& other) { *this = other; }
};
// The Word reader's kind of summary information.
struct TWordSummaryInformation : TSummaryInformation {};

// A FILETIME (100 ns since 1601 UTC) as a local date-time in the 2-second DOS form; 0 when the conversion
// fails (a negative value, a year outside 1980 to 2107).
TDateTime FileTimeToDosDateTime(uint64_t fileTime);
// The minutes field (0 to 59) of a FILETIME taken as a local time (the stored editing time).
int32_t FileTimeMinutes(uint64_t fileTime);

// Reads one property-set stream into info: documentSummary picks the identifiers of
// DocumentSummaryInformation, else those of SummaryInformation. An empty stream reads nothing.
void ReadSummaryInformation(TStream& stream, bool documentSummary, TSummaryInformation& info);

enum TMSTextFormating { tfPlainText, tfRTF, tfHTML };

// The kinds of special character that the Word reader's special-character step replaces.
enum class TMSSysCharKind { CellMark, RowEnd, Tab, LineBreak, ParagraphEnd };

class TMSWBaseDocument {
 public:
  using TNotifyEvent = std::function<void(TMSWBaseDocument& sender)>;
  using TTextEvent = std::function<void(TMSWBaseDocument& sender, std::u16string& text)>;
  using TSysCharEvent =
      std::function<void(TMSWBaseDocument& sender, TMSSysCharKind kind, char16_t value, std::u16string& result)>;

  virtual ~TMSWBaseDocument() = default;

  // The version text of the reader family; writing it changes nothing.
  std::u16string About() const { return u"1.38"; }
  void SetAbout(const std::u16string&) {}
  const std::u16string& FileName() const { return fileName_; }
  void SetFileName(const std::u16string& name) {
    if (name != fileName_) fileName_ = name;
  }
  TMSTextFormating TextFormating = tfPlainText;
  // 0: no limit; above 0: the output is cut to that many characters.
  int32_t MaxTextLength = 0;
  bool ConvertSysCharacters = true;
  TSysCharEvent OnConvertSysChar;
  TNotifyEvent OnBeforeExecute, OnAfterExecute;
  TTextEvent OnBeforeText, OnAfterText;

  // The output lines.
  const TWideStrings& Lines() const { return lines_; }
  // Moves the output lines out, leaving none (the caller keeps a large text without a copy).
  TWideStrings TakeLines() {
    TWideStrings out = std::move(lines_);
    lines_.Clear();
    return out;
  }
  // Whether MaxTextLength took effect since the last Clear.
  bool TextCut() const { return textCut_; }

  virtual void Clear();
  // Appends text to list; with MaxTextLength above 0 the list becomes one item, its Text cut to that length.
  virtual void AddText(std::u16string text, TWideStrings& list);
  virtual void LoadFromStream(TStream& stream);
  // Raises "File %s is not found." when the file does not exist; readers call it first.
  virtual void LoadFromFile(const std::u16string& fileName);
  virtual bool IsPasswordProtected() { return false; }

 protected:
  // The texts around the document's text: empty for plain text, after OnBeforeText / OnAfterText.
  std::u16string HeaderText();
  std::u16string FooterText();
  TWideStrings& MutableLines() { return lines_; }

 private:
  std::u16string FrameText(bool header);

  std::u16string fileName_;
  TWideStrings lines_;
  bool textCut_ = false;
};
