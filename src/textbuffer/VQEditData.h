// The abstract text buffer: the interface on which editors, searches, conversions and the XML reader work.
//
// A buffer keeps its text as raw bytes in one data format and never converts it on load. Positions are 64-bit
// byte offsets into those bytes; each read decodes one character into exactly one UTF-16 code unit (never a
// surrogate pair). Edits are made through positions, bracketed for the worker threads that read the same
// buffer in the background (BeginChange/EndChange, see VQEditDataThread.h), and reported to one observer
// (IVQLinearEditor) that may keep the changed bytes as undo data.
//
// The concrete buffers implement the virtual operations; this class adds what every buffer inherits:
// appending, offset-pair forms, literal matching and searching, counting, line-break conversion and
// letter-case classification, all built on the virtual reads and edits.
//
// Ownership of data objects (other buffers handed to an edit) is in the signatures: the "AndFree" forms take a
// std::unique_ptr by value (the buffer always takes the object), the "Copy" forms a const reference (the caller
// keeps it), and the plain forms a std::unique_ptr by reference that the buffer moves from only when the
// observer keeps the very object. Objects returned by NewFromText and CopyRange belong to the caller.
//
// Reads are const: a buffer that caches while it reads (blocks, a stream window) keeps that state mutable.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/reentrantlock.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "text/VQStringTools.h"
#include "textbuffer/IVQLinearEditor.h"

class TVQDataBuffer;  // a storage block of the block buffers
class TThreadVQEditData;

// A position inside a text buffer. Offset is the byte offset (0 to Size); Block and BlockOffset cache where
// Offset lies in the storage of the block buffers and are left alone by every other buffer. A plain value:
// after an edit made through another position it must be initialised again (InitPos) before its next use.
struct PosVQEdit {
  int64_t Offset = 0;
  int32_t BlockOffset = 0;
  TVQDataBuffer* Block = nullptr;
};

using IntVQEditArray = std::vector<int64_t>;

// Raised by an operation that a buffer class does not implement (the replace operations of the read-only
// buffers).
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

// Line-break kinds (TLineBreakKind, lbNone to lbPS) index LineBreakLengths.
constexpr size_t kLineBreakKindCount = LineBreakTexts.size();

class TVQEditorData {
 public:
  // Receives the debug watchdog's report of a worker that has not answered an edit's restart request.
  using TBracketWatchdogLog = std::function<void(const std::string& Message)>;

  TVQEditorData(const TVQEditorData&) = delete;
  TVQEditorData& operator=(const TVQEditorData&) = delete;
  // Stops the workers that are still registered (a concrete destructor has normally done so already).
  virtual ~TVQEditorData();

  // ---- Fields. DataFormat, the widths and LineBreakLengths always agree: whoever sets DataFormat calls
  // ApplyFormat at once.
  TVQEditDataFormat DataFormat = dfBytes;
  int32_t MinCharWidth = 0;    // fewest bytes per character (1, 2 or 4)
  int32_t MaxCharWidth = 0;    // most bytes per character (1 to 10)
  int32_t FixedCharWidth = 0;  // bytes per character when constant, 0 for variable-width formats
  std::array<int32_t, kLineBreakKindCount> LineBreakLengths{};  // encoded length of each line-break kind
  IVQLinearEditor* Observer = nullptr;                          // told of every edit; not owned; attached by the owner
  bool Modified = false;                                        // set by every edit made while Loading is clear
  bool ReadOnly = false;                                        // set by the read-only buffers and read-only files
  // Stops a running literal or byte search; written by AbortSearch from any thread.
  mutable std::atomic<bool> AbortRequested{false};
  int64_t Size = 0;      // byte count of the content
  bool Loading = false;  // insertions are reported to the observer as Appended

  // ---- Virtual operations. Offsets are byte offsets; Stop is an offset; a data object is another buffer.
  // True when the file behind the buffer was changed by another program. This class: false.
  virtual bool ChangedOnDisk();
  // Empties the storage (Size 0) and stops all worker threads; tells the observer nothing (Clear does).
  // Every override calls this one first.
  virtual void ClearData();
  // Pos lies on a character boundary within 0..Size. This class: IsValidOffset(Pos.Offset).
  virtual bool IsValidPos(const PosVQEdit& Pos) const;
  // A new buffer of a kind that suits this one, holding S.
  virtual TVQEditorDataPtr NewFromText(std::u16string_view S) const = 0;
  virtual void InitPos(PosVQEdit& Pos) const = 0;
  // Re-locates the storage fields after the caller changed Pos.Offset.
  virtual void SyncPos(PosVQEdit& Pos) const = 0;
  // Decodes the character at Pos and moves past it; requires Pos.Offset < Size.
  virtual char16_t ReadNextChar(PosVQEdit& Pos) const = 0;
  // Moves forward by Count characters, never beyond Size.
  virtual void SkipForward(PosVQEdit& Pos, int64_t Count) const = 0;
  // Moves back over one character and returns it; requires Pos.Offset > 0.
  virtual char16_t ReadPrevChar(PosVQEdit& Pos) const = 0;
  // Moves back by Count characters, never below 0.
  virtual void SkipBackward(PosVQEdit& Pos, int64_t Count) const = 0;
  // Reads the next character as a byte: B gets its low 8 bits; true when it is below 256.
  virtual bool ReadNextByte(PosVQEdit& Pos, uint8_t& B) const = 0;
  virtual bool ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const = 0;
  // Bulk reads: up to Max characters decoded into Out exactly as that many ReadNextChar (ReadPrevChar) calls
  // would decode them, and Pos moved past them. Forward reading stops before a character that starts at or
  // beyond Limit or Size, backward reading once Pos is at or below Limit or 0; a character that straddles Limit
  // is still read. Ends, when not null, receives the offset reached after each character (backward: its
  // start). With AsBytes each unit is what ReadNextByte (ReadPrevByte) reads: the byte when that succeeds,
  // else a value above 255. Returns the count read, which is 0 only for a Max of 0 or a Pos already at the stop;
  // it may be below Max before the stop. This class: a loop of the single reads; the byte buffers decode a run
  // in one pass.
  virtual size_t ReadNextChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                               bool AsBytes) const;
  virtual size_t ReadPrevChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                               bool AsBytes) const;
  // Moves Pos to a character boundary, forward or backward, clamped to 0..Size.
  virtual void AlignPos(PosVQEdit& Pos, bool Forward) const = 0;
  // Deletes the bytes from Pos to Stop (Stop not below Pos); Pos stays.
  virtual void DeleteRange(PosVQEdit& Pos, int64_t Stop) = 0;
  // Inserts Data's content at Pos; Pos moves past it. Data is moved to the observer only when the observer
  // keeps that very object; otherwise it stays with the caller.
  virtual void InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) = 0;
  virtual void InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) = 0;
  // Inserts the part SourcePos..SourceStop of Source; Pos moves past it.
  virtual void InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                           int64_t SourceStop) = 0;
  virtual void InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) = 0;
  // Inserts S encoded in DataFormat; Pos moves past the inserted bytes.
  virtual void InsertText(PosVQEdit& Pos, std::u16string_view S) = 0;
  // Inserts Count raw bytes of Bytes (all of them when Count is 0 or less); Pos moves past them.
  virtual void InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) = 0;
  // Replace the bytes from Pos to Stop; Pos moves past the new bytes. Ownership as for the inserts.
  virtual void ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) = 0;
  virtual void ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) = 0;
  virtual void ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) = 0;
  virtual void ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) = 0;
  virtual void ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) = 0;
  // A new buffer in the same format holding the bytes between Pos and Stop (either order); Pos stays.
  virtual TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const = 0;
  // S := the characters from Pos to Stop; a character that straddles Stop is included; Pos does not move.
  virtual void GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const;
  // Letter-case pattern of the range (CaseKind): ckNone mixed, ckUpper, ckLower, ckTitle every word
  // capitalised, ckSentence only the first letter.
  virtual CaseKind GetRangeCaseKind(const PosVQEdit& Pos, int64_t Stop) const;
  virtual void GetText(std::u16string& S) const;
  // S := the bytes from Pos to Stop converted to Format: the raw bytes when Format is DataFormat or either of
  // the two is 0, else the range re-encoded through a converted copy (TVQEditorDataBuffered::
  // CreateConvertedRange; a Format without an encoding rule raises EConversionError, VQEditDataConvert.h).
  virtual void GetRangeEncoded(const PosVQEdit& Pos, TVQEditDataFormat Format, int64_t Stop, ByteString& S) const;
  // Bytes := the raw bytes from Pos to Stop.
  virtual void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const = 0;
  // True when range B is at least as long as range A and begins with range A's bytes.
  virtual bool RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA, int64_t StopB) const = 0;
  // True when Other is of the same class and holds the same bytes.
  virtual bool SameContent(const TVQEditorData& Other) const = 0;
  // Re-reads the time stamp of the file behind the buffer. This class: nothing.
  virtual void UpdateFileDate();
  // Writes all raw bytes; a short write raises EWriteError.
  virtual void WriteToStream(TStream& Stream) const = 0;
  // Writes the raw bytes from Pos to Stop; returns the count written.
  virtual int64_t WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const = 0;
  // The clipboard block of the content: with WithHeader the bytes 3, DataFormat, X, Y and then the content;
  // without, the content followed by MinCharWidth zero bytes.
  virtual ByteString GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const = 0;

  // Writes the whole text, read from offset 0 as code points (ReadNextCodePoint), re-encoded in the stateful
  // format Format (200, 210, 211, 212, 215, 216, 218, 230; VQEditDataStateful.h) through an output buffer of
  // kStatefulWriteBufferSize bytes. Returns the bytes written. Any other Format, and an empty buffer, write
  // nothing and return 0. WithSignature matters only for UTF-7 ("+/v" and the low bits of U+FEFF). Unmappable
  // characters become "?" and set UnmappableCharFound; a stream error or a short write (EWriteError) ends the
  // writing, and what was written stays written.
  int64_t WriteStateful(TStream& Stream, TVQEditDataFormat Format, bool WithSignature) const;

  // ---- Appending and loading (the position is Size, initialised afresh).
  void AppendData(TVQEditorDataPtr& Data);
  void AppendDataCopy(const TVQEditorData& Data);
  void AppendDataAndFree(TVQEditorDataPtr Data);
  void AppendRange(const TVQEditorData& Source, const PosVQEdit& SourcePos, int64_t SourceStop);
  void AppendText(std::u16string_view S);
  void AppendEncoded(std::string_view Bytes, TVQEditDataFormat Format);
  // Sets Loading around the insertion (cleared also when it raises): the observer is told Appended.
  void LoadAppendData(TVQEditorDataPtr& Data);
  void LoadAppendRange(const TVQEditorData& Source, const PosVQEdit& SourcePos, int64_t SourceStop);
  // The reset the observer sees: BeginReset, ClearData, EndReset.
  void Clear();

  // ---- Offset forms; "Between" takes two offsets in either order.
  void DeleteBetween(int64_t A, int64_t B);
  TVQEditorDataPtr CopyBetween(int64_t A, int64_t B) const;
  void GetBytesBetween(ByteString& Bytes, int64_t A, int64_t B) const;
  void GetTextBetween(std::u16string& S, int64_t A, int64_t B) const;
  void GetEncodedBetween(TVQEditDataFormat Format, ByteString& S, int64_t A, int64_t B) const;
  CaseKind GetCaseKindBetween(int64_t A, int64_t B) const;
  void ReplaceWithDataBetween(TVQEditorDataPtr& Data, int64_t A, int64_t B);
  void ReplaceWithBytesBetween(std::string_view Bytes, int64_t A, int64_t B);
  void ReplaceWithTextBetween(std::u16string_view S, int64_t A, int64_t B);
  void ReplaceWithEncodedBetween(std::string_view Bytes, TVQEditDataFormat Format, int64_t A, int64_t B);
  // A and B are offsets in Source; Pos is in this buffer.
  void InsertRangeBetween(PosVQEdit& Pos, const TVQEditorData& Source, int64_t A, int64_t B);
  void InsertDataAt(TVQEditorDataPtr& Data, int64_t Offset);
  void InsertDataCopyAt(const TVQEditorData& Data, int64_t Offset);
  void InsertTextAt(std::u16string_view S, int64_t Offset);
  void InsertBytesAt(std::string_view Bytes, int64_t Count, int64_t Offset);
  void InsertEncodedAt(std::string_view Bytes, TVQEditDataFormat Format, int64_t Offset);

  // ---- Encoded text (bytes in a given data format). The bytes are wrapped in an editable block buffer in Format,
  // converted into DataFormat when the two differ and neither is 0 (a DataFormat without an encoding rule raises
  // EConversionError before anything changes), and inserted or replaced with as data; the observer may keep it.
  void InsertEncoded(PosVQEdit& Pos, std::string_view Bytes, TVQEditDataFormat Format);
  void ReplaceWithEncoded(PosVQEdit& Pos, std::string_view Bytes, TVQEditDataFormat Format, int64_t Stop);
  // The whole content in Format; an empty buffer gives an empty S.
  void GetEncoded(TVQEditDataFormat Format, ByteString& S) const;
  void GetRangeAnsi(const PosVQEdit& Pos, ByteString& S, int64_t Stop) const;

  // ---- Queries, searching and counting.
  // False below 0 or above Size; otherwise true for variable widths, else true on multiples of the width and, in
  // UTF-32, at the position between the halves of a character beyond U+FFFF.
  bool IsValidOffset(int64_t Offset) const;
  // Bytes per code unit when every code unit takes the same number (1 or 2), else 0: counts and skips go by
  // arithmetic only then. UTF-32 has none, since one 4-byte unit holds a surrogate pair for a character beyond
  // U+FFFF.
  int32_t FixedUnitWidth() const { return FixedCharWidth == 1 || FixedCharWidth == 2 ? FixedCharWidth : 0; }
  // The fewest bytes one code unit takes: MinCharWidth, but 2 in UTF-32 (each half of a surrogate pair).
  int32_t MinUnitWidth() const { return FixedCharWidth == 4 ? 2 : MinCharWidth; }
  // The offset where an edit or a raw byte copy at Offset may cut the stored bytes: the position between the
  // halves of a character beyond U+FFFF stored as one UTF-8 or UTF-32 sequence gives the sequence's start, so
  // that no edit splits the bytes of one stored character; any other offset is returned as it is.
  int64_t AlignToStoredChar(int64_t Offset) const;
  // Compares S with the text at Pos, forward when Pos.Offset < Limit, else backward from S's last character.
  // False without moving Pos when the range is too short for S; otherwise Pos is left after (before) the last
  // character read, matching or not, and the result is true only when every character of S compared equal.
  bool MatchText(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;
  // As MatchText with each character read mapped to lowercase; S must be given lowercased.
  bool MatchTextIgnoreCase(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;
  // The whole content equals S.
  bool EqualsText(std::u16string_view S) const;
  // Literal search from Pos toward Limit (forward when Pos.Offset < Limit). Clears AbortRequested first and
  // stops when it is set. Returns the match's end nearer to where the search began and leaves Pos at its far
  // end; -1 (Pos where the scan stopped) when Limit is reached, when aborted, or for an empty S. Reads every
  // character at most once; a character that straddles Limit is still read.
  int64_t FindText(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;
  // As FindText with each character read mapped to lowercase; S must be given lowercased.
  int64_t FindTextIgnoreCase(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;
  // FindText from Start to Limit; on a match NearEnd gets its result and FarEnd where the position stopped;
  // otherwise false with both untouched.
  bool FindTextRange(std::u16string_view S, int64_t Start, int64_t Limit, int64_t& NearEnd, int64_t& FarEnd) const;
  bool FindTextRangeIgnoreCase(std::u16string_view S, int64_t Start, int64_t Limit, int64_t& NearEnd,
                               int64_t& FarEnd) const;
  // Characters between two offsets in either order (0 when equal).
  int64_t CharCountBetween(int64_t A, int64_t B) const;
  // Moves Pos to Target (clamped to 0..Size) and returns the characters passed; a character that Target falls
  // inside is passed and counted.
  int64_t CountCharsTo(PosVQEdit& Pos, int64_t Target) const;
  // Line breaks from Start up to Stop: LF, VT, FF, CR, NEL, U+2028 and U+2029 count once each, CR LF once.
  int64_t CountLineBreaks(int64_t Start, int64_t Stop) const;
  // Rewrites every CR and LF line break in place through the edit operations: Style 1 CR LF, 2 LF, 3 CR; any
  // other Style does nothing.
  void ConvertLineBreaks(int Style);
  // Sets the widths and LineBreakLengths from DataFormat.
  void ApplyFormat();

  // ---- The edit bracket (VQEditDataBracket.cpp). Every edit operation calls BeginChange(Pos.Offset) before
  // it changes the storage and EndChange(new Size - old Size) afterwards, also when the change raises.
  // The outermost BeginChange asks every running worker to restart at Offset and waits until each has stopped
  // or paused; the outermost EndChange tells them Delta and resumes the paused ones.
  void BeginChange(int64_t Offset);
  void EndChange(int64_t Delta);
  int32_t CurrentChangeDepth() const { return ChangeDepth; }
  // The number of registered workers (for tests and diagnostics).
  size_t WorkerCount() const;

  // The debug watchdog of BeginChange: while it waits for workers, every Interval it reports each worker
  // that has not answered (and keeps waiting). Tests lower the interval and catch the report.
  static constexpr std::chrono::milliseconds kBracketWatchdogInterval{5000};
  static void SetBracketWatchdog(std::chrono::milliseconds Interval, TBracketWatchdogLog Log);

 protected:
  TVQEditorData() = default;

  // Stops every registered worker and waits for it (the base ClearData). A concrete class calls it first in
  // its destructor, before its own storage goes, because workers read that storage.
  void StopWorkers();

  // Holds the edit bracket for one edit: BeginChange on construction, EndChange with the change of Size on
  // destruction, so that the bracket is closed also when the edit raises.
  class TEditBracket {
   public:
    TEditBracket(TVQEditorData& Data, int64_t Offset) : data_(Data), oldSize_(Data.Size) { Data.BeginChange(Offset); }
    ~TEditBracket() { data_.EndChange(data_.Size - oldSize_); }
    TEditBracket(const TEditBracket&) = delete;
    TEditBracket& operator=(const TEditBracket&) = delete;

   private:
    TVQEditorData& data_;
    int64_t oldSize_;
  };

  // The observer reports of the edit sequence, each followed by Modified and Changed as an edit requires
  // (without an observer only Modified is set; an insertion while Loading leaves Modified alone).
  void ReportDeleted(TVQEditorDataPtr OldData, int64_t Offset, int64_t Length);
  // An insertion made while not Loading (or one that is reported as such): Inserted, Data handed over.
  void ReportInserted(TVQEditorDataPtr Data, int64_t Offset, int64_t Length);
  // An insertion while Loading: Appended with Data only lent (it stays with the caller); Modified unchanged.
  void ReportAppended(const TVQEditorData* Data, int64_t Length);
  void ReportReplaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t Offset, int64_t OldLength,
                      int64_t NewLength);
  // The range form of a search: a position at Start, then Search(position) (a FindText-like call); on a match
  // NearEnd gets its result and FarEnd where the position stopped, otherwise both stay untouched.
  template <class TSearch>
  bool SearchRange(int64_t Start, TSearch&& Search, int64_t& NearEnd, int64_t& FarEnd) const {
    PosVQEdit p;
    p.Offset = Start;
    InitPos(p);
    const int64_t r = Search(p);
    if (r < 0) return false;
    NearEnd = r;
    FarEnd = p.Offset;
    return true;
  }

  bool ObserverWantsDeletedData() const { return Observer && Observer->WantsDeletedData(); }
  bool ObserverWantsInsertedData() const { return Observer && Observer->WantsInsertedData(); }

 private:
  friend class TThreadVQEditData;

  template <bool IgnoreCase>
  bool MatchTextImpl(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;
  template <bool IgnoreCase>
  int64_t FindTextImpl(std::u16string_view S, PosVQEdit& Pos, int64_t Limit) const;

  // The worker lock, created with the buffer: guards Threads and is held by the editing thread across each
  // edit bracket (re-entrant for nested brackets).
  mutable plat::TReentrantLock ThreadLock;
  std::vector<TThreadVQEditData*> Threads;  // registered workers, in registration order; not owned
  int32_t ChangeDepth = 0;                  // nesting of the edit bracket; changed only under ThreadLock
};

// Sets AbortRequested of Buffer; a null Buffer is ignored. Any thread may call it.
void AbortSearch(const TVQEditorData* Buffer);
