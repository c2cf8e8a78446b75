// The writers of the "results" element and of every element below it.
//
// Each writer puts the attributes and children of one element into an element its caller has opened: the
// caller writes the opening and the closing tag, so the same writer serves the ".tvr" document and the step
// of a sequence saved with its results. Objects refer to each other by position (files in the order the
// results received them, a file's contexts, matches and unique entries in the order of their lists, global
// entries in text order); TResultsWriteIndex answers those positions. Booleans appear only when true (as
// "1"), counts and positions in decimal, byte strings as upper-case hexadecimal.
//
// Only WriteResults takes the model's lock (for reading, for the whole writing, released on every way out);
// the per-element writers expect their caller to hold it. A writer raises only what the stream raises; the
// partial output is then the caller's to discard.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "model/TarvexResults.h"

// Positions of the records of one model as they are written.
class TResultsWriteIndex {
 public:
  explicit TResultsWriteIndex(const TTarvexResults& Results);

  // -1 for a record that is not (or no longer) in the model.
  int32_t Source(const TResultsFileSource* File) const;
  int32_t Target(const TResultsFileTarget* File) const;
  int32_t Global(const TResultsUniqueGlobalMatch* Unique) const;
  // The position of a unique entry in its own file's list. The table of every file's entries is made on the
  // first call (targets that collect from several files ask, entry by entry), so each answer is a lookup,
  // not a walk through the file's list.
  int32_t FileUnique(const TResultsUniqueFileMatch* Unique) const;

 private:
  const TTarvexResults& results_;
  std::unordered_map<const TResultsFileSource*, int32_t> sources_;
  std::unordered_map<const TResultsFileTarget*, int32_t> targets_;
  std::unordered_map<const TResultsUniqueGlobalMatch*, int32_t> globals_;
  mutable std::unordered_map<const TResultsUniqueFileMatch*, int32_t> fileUniques_;
  mutable bool fileUniquesMade_ = false;
};

// Positions of one file's contexts, asked match by match: the matches of a file run through its contexts in
// order, so each lookup first tries a few places around the last answer and only then searches the list.
class TContextNumbers {
 public:
  explicit TContextNumbers(const TResultsFileSource& File) : file_(File) {}
  // -1 for none, or for a context that is not in the file's list.
  int32_t Of(const TResultsContext* Context);

 private:
  const TResultsFileSource& file_;
  size_t hint_ = 0;
};

// The attributes and children of "results", under the model's read lock. Options gives the display options.
void WriteResults(const TTarvexResults& Results, TTarvexXMLWriter& Writer, const TResultsOptions& Options);
// A searched file ("file"): its flags and counts, its error, its name, then either its contexts and matches
// or its unique entries.
void WriteResultsFile(TTarvexXMLWriter& Writer, const TResultsFileSource& File);
// A context block ("context"): positions and numbers, then its text or, without text, its bytes.
void WriteResultsContext(TTarvexXMLWriter& Writer, const TResultsContext& Context);
// A match of a file ("match" inside "file"); Contexts numbers the contexts of the match's file.
void WriteResultsMatch(TTarvexXMLWriter& Writer, const TResultsMatch& Match, TContextNumbers& Contexts);
// A distinct match of one file ("unique").
void WriteUniqueMatch(TTarvexXMLWriter& Writer, const TResultsUniqueFileMatch& Unique);
// A distinct match over all files ("match" inside "results").
void WriteGlobalUniqueMatch(TTarvexXMLWriter& Writer, const TResultsUniqueGlobalMatch& Unique);
// A target file ("filetarget"): its name, backup, combined sources and, without a single source file, the
// matches written into it and the entries collected into it.
void WriteResultsTarget(TTarvexXMLWriter& Writer, const TResultsFileTarget& Target, const TResultsWriteIndex& Index);
// One bookmark slot ("bookmark"): the attributes that name what it holds; none for an empty slot or for an
// object the model no longer holds.
void WriteResultsBookmark(TTarvexXMLWriter& Writer, const TResultsBookmark& Bookmark, const TResultsWriteIndex& Index);
