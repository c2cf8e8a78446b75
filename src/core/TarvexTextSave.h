// The results of a run as text: made whole, or saved a piece at a time in an encoding; and the lines of finished
// files set aside while a windowless run goes on, so that their matches need not be held until the save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/TarvexResults.h"
#include "text/VQEditDataFormats.h"

namespace plat {
class TUnnamedTempFile;
}
class TTextEncoding;
class TSpilledResultsText;

// The results as text, one line per kept match in path order: "PATH:NUMBER:TEXT" when the match has a
// context number, else "PATH:TEXT" with its context or its matched text; a matched file without kept matches
// as "PATH" (with its count when the memory budget dropped them); a file's error as "PATH: error: TEXT".
// After the files the run's errors, then each of Warnings and the dropped-matches note as "warning: TEXT".
// Lines end with LF.
std::u16string ResultsAsText(const TTarvexResults& Results, const std::vector<std::u16string>& Warnings = {});
// The same written to FileName in data format Format through the safe writer. The lines of the files in Spilled
// come from there: their records no longer hold their matches.
void SaveResultsText(const std::u16string& FileName, const TTarvexResults& Results, TVQEditDataFormat Format,
                     const std::vector<std::u16string>& Warnings = {}, const TSpilledResultsText* Spilled = nullptr);
// Text in data format Format written to FileName whole: through the safe writer, or straight in where the name is a
// terminal, a pipe or a descriptor.
void WriteEncoded(const std::u16string& FileName, std::u16string_view Text, TVQEditDataFormat Format);

// Text made part of one result line: a line break inside a path or a context would split it, so CR LF and LF
// become the line-feed symbol (U+2424), a lone CR the return symbol (U+240D).
std::u16string VisibleLineBreaks(std::u16string_view Text);

// Sorts Files by path, equal paths in the order they came: the same order std::stable_sort gives. Found files
// arrive in long runs already in path order (a folder's names, one folder after another), so the runs are found
// in one pass and merged pairwise, each merge taking from the earlier run on a tie; a list already in order costs
// that one pass and no comparison of the sort.
void SortFilesByPath(std::vector<const TResultsFileSource*>& Files);

// The folder of the file a save to FileName replaces (the end of its chain of links), where its lines may be set
// aside; empty when the save is written straight in or the chain cannot be followed.
std::u16string SaveFolderOf(const std::u16string& FileName);

// Copies Size bytes from Offset of a temporary file after what a save wrote so far.
using TCopyAside = std::function<void(plat::TUnnamedTempFile& File, int64_t Offset, int64_t Size)>;

// Where a save's text goes as it is made: Out is handed to Flush whenever it holds At units or more, also within
// one file's lines, so that a file with a great many matches is never held as one text. No Flush: Out keeps
// growing. Copy takes lines set aside already in the save's bytes, after Out was handed to Flush.
template <typename TText>
struct TFlushAt {
  size_t At = TText::npos;
  const std::function<void(TText&)>* Flush = nullptr;
  const TCopyAside* Copy = nullptr;
  void Check(TText& Out) const {
    if (Flush && Out.size() >= At) {
      (*Flush)(Out);
      Out.clear();
    }
  }
};
using TTextFlush = TFlushAt<std::u16string>;
using TBytesFlush = TFlushAt<std::string>;

// The lines of finished files, set aside in an unnamed temporary file while the run goes on so that their matches
// need not be held until the save. A save in a line by line encoding (UTF-8, a table that keeps ASCII) has them set
// aside in its bytes, which the save copies as they are; any other stays UTF-16 as made, which the save encodes in
// path order: such an encoding may carry state from one file's lines to the next.
class TSpilledResultsText {
 public:
  // SaveFolder, when given, is the folder of the regular file the text will be saved in: lines set aside in the
  // save's bytes go to a file there, which a save that is nothing but those bytes in order takes as its own.
  explicit TSpilledResultsText(TVQEditDataFormat Format, const std::u16string& SaveFolder = {});
  ~TSpilledResultsText();
  // Sets File's lines aside. A record without an error then goes from the results (its path is kept here for the
  // save's order); the run-wide counts it added stay, and they are all that the exit status and the messages read
  // of such a file. A record with an error stays for its message, without its matches. A record that others may
  // still point into, or any record once a write has failed, is left as it is: the save makes its lines then.
  void Take(TTarvexResults& Results, TResultsFileSource& File) noexcept;
  // Sets the lines of the first Count matches of File aside while the file is still searched: they come after its
  // error line and before the lines of the matches it holds when it is taken. False when they could not be written.
  bool TakePart(const TResultsFileSource& File, size_t Count) noexcept;
  // The parts taken of File are not saved: the record will not be added, or its matches were retracted.
  void VoidParts(const TResultsFileSource& File) noexcept { parts_.erase(&File); }
  bool Holds(const TResultsFileSource* File) const { return pieces_.contains(File) || parts_.contains(File); }
  // Appends File's lines to Out; false when none were set aside. A record that parts were taken of but that was not
  // taken itself (no room for its lines) has them made here around its parts.
  bool AppendTo(const TTarvexResults& Results, const TResultsFileSource* File, std::u16string& Out,
                const TTextFlush& Flush = {}) const;

  // The files whose records went, as indexes in the order of their paths (ties in the order they were added).
  std::vector<size_t> GoneInPathOrder() const;
  // True when gone file Gone comes before the record File (of Results) in the save's order: by path, and for equal
  // paths in the order the two were added.
  bool GoneBefore(size_t Gone, const TTarvexResults& Results, const TResultsFileSource& File) const;
  void AppendGone(size_t Gone, std::u16string& Out, const TTextFlush& Flush) const {
    Read(gone_[Gone].Text, Out, Flush);
  }

 private:
  // A stretch of the file: UTF-16 units, or bytes where the lines are set aside encoded.
  struct TPiece {
    int64_t Offset = 0;
    size_t Units = 0;
  };
  // A file's lines: Head alone, or for a file taken in parts its error line, then the stretches of partLists_[Parts].
  struct TText {
    TPiece Head;
    int32_t Parts = -1;
  };
  // A file whose record went: its lines, its path in the blocks, and how many records the results held before it.
  struct TGone {
    TText Text;
    const char16_t* Path = nullptr;
    uint32_t PathUnits = 0;
    int32_t RecordsBefore = 0;
  };
  static std::u16string_view PathOf(const TGone& Gone) { return {Gone.Path, Gone.PathUnits}; }
  // Writes the text Make makes, one stretch of the file after those written before.
  template <typename TString>
  TPiece Write(const std::function<void(TString& Text, const TFlushAt<TString>& Flush)>& Make);
  // The lines of File's first Count matches, as TakePart sets them aside.
  TPiece WritePart(const TResultsFileSource& File, size_t Count);
  // File's lines written: whole, or around the parts taken of it before.
  TText WriteFile(const TTarvexResults& Results, const TResultsFileSource& File);
  void Read(const TPiece& Piece, std::u16string& Out, const TTextFlush& Flush) const;
  void Read(const TText& Text, std::u16string& Out, const TTextFlush& Flush) const;
  void ReadParts(const std::vector<TPiece>& Parts, std::u16string& Out, const TTextFlush& Flush) const;
  // A copy of Path in the blocks.
  const char16_t* KeepPath(std::u16string_view Path);

  std::unique_ptr<plat::TUnnamedTempFile> file_;
  std::u16string saveFolder_;  // where file_ is made; empty: the private temporary folder
  // The save's encoding when the lines are set aside in it; every stretch begins and ends at a line's start.
  std::unique_ptr<TTextEncoding> encoding_;
  std::unordered_map<const TResultsFileSource*, TText> pieces_;
  // The parts taken of records still searched (or not taken themselves), in order; then of taken files.
  std::unordered_map<const TResultsFileSource*, std::vector<TPiece>> parts_;
  std::deque<std::vector<TPiece>> partLists_;
  // Neither grows by copying what it holds: a copy would hold a large run's paths twice for a moment.
  std::deque<TGone> gone_;
  // The paths of the gone files, one after another in blocks of kPathBlockUnits (a longer path has a block of its
  // own): one allocation per block instead of one string per file.
  static constexpr size_t kPathBlockUnits = 32768;
  std::vector<std::unique_ptr<char16_t[]>> pathBlocks_;
  char16_t* blockAt_ = nullptr;  // the free part of the last block
  size_t blockFree_ = 0;
  bool failed_ = false;
};
