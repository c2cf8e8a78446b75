// The editor document core: the text buffer of one file that the editor panel or the results view changes, the
// format the file is stored in on disk, and the tie to the file's record in the current results, so that match
// positions follow every edit.
//
// Opening. A file inside an archive is extracted first; a gz or bz2 file is decompressed into a private
// temporary file ("pge"), deleted when the next file opens; a document that needs conversion is shown as its
// converted text, read-only; a file searched as bytes opens as bytes. Plain files are read in the format the
// file-type rule gives, with its detections; the stateful encodings (UTF-7, ISO-2022, HZ, TSCII) are held as
// UTF-16 and written back in their own encoding.
//
// Saving goes through a target control for one file and, when the preferences ask for backups, a backup
// control: the backup is a copy, and the new content is written into a temporary file beside the target and
// renamed over it only when complete, so a full disk or a refused write leaves the file as it was. A save that
// made a backup becomes an undo action (inside a batch, one more file of the batch's action).
//
// Two cores exist: the editor panel's (undo kind "editor") and the results view's (kind "results"). The editor
// panel's core knows the other as its linked core, so that one file is never held modified in both.
//
// Every operation runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/TarvexWords.h"
#include "primitives/VQEditColumnHeaders.h"
#include "primitives/VQOffsetCorrector.h"
#include "textbuffer/VQEditFile.h"

enum TConvertFileFormat : uint8_t;
class ITarvexConverter;
class TResultsFile;
class TResultsMatch;
class TSearchRootHistory;
class TNumberPlaceholderHistory;
class TTarvexPrefs;
class TTarvexResults;
class TTarvexSearchPrefs;
class TUndoAction;

// The messages of a save that may not write its file (%s: the path).
inline constexpr char16_t kSaveReadOnlyText[] =
    u"The file %s cannot be overwritten because it has its read-only attribute set.";
inline constexpr char16_t kSaveReadOnlyArchiveText[] =
    u"The file %s cannot be overwritten because the archive that contains it has its read-only attribute set.";
inline constexpr char16_t kSaveUnZipOnlyText[] =
    u"The file %s cannot be overwritten because Tarvex is not capable of modifying the kind of archive that "
    u"contains this file";
// An archive member whose archive cannot be had (%s: the archive's path).
inline constexpr char16_t kOpenArchiveText[] = u"Unable to open archive %s";
// Replacing at stored positions in a file that changed since the search (%s: the path).
inline constexpr char16_t kChangedSinceRunText[] =
    u"The file %s was changed after the search, so the positions of its matches no longer fit.  Run the search "
    u"again to replace or revert its matches.";

// The matches of a results record in list order, and the replaced flag that belongs to the record's side: a
// source record's matches with their source flag, a target record's replacements with their target flag.
size_t RecordMatchCount(const TResultsFile& File);
TResultsMatch* RecordMatch(const TResultsFile& File, size_t Index);
bool& MatchReplacedFlag(TResultsMatch& Match, const TResultsFile& File);
// A match's range in the record's positions.
int64_t MatchStartIn(const TResultsMatch& Match, const TResultsFile& File);
int64_t MatchStopIn(const TResultsMatch& Match, const TResultsFile& File);

class TTarvexEditorCore {
 public:
  explicit TTarvexEditorCore(TUndoActionKind UndoKind);
  // Deletes the temporary file of a decompressed document.
  ~TTarvexEditorCore();
  TTarvexEditorCore(const TTarvexEditorCore&) = delete;
  TTarvexEditorCore& operator=(const TTarvexEditorCore&) = delete;

  const TUndoActionKind UndoKind;
  // The preferences (file-type rules, backups, conversion); null: the process-wide ones. Not owned.
  TTarvexPrefs* Prefs = nullptr;
  // The other core (the editor panel's core knows the results view's); not owned.
  TTarvexEditorCore* LinkedCore = nullptr;

  // Each finished undo action (a save that made a backup, or a batch of them).
  std::function<void(std::unique_ptr<TUndoAction> Action)> OnUndoAction;
  // One match's replaced flag changed; several at once.
  std::function<void(TResultsMatch* Match)> OnMatchChanged;
  std::function<void(const std::vector<TResultsMatch*>& Matches)> OnMatchesChanged;
  // A save that failed, with the text for the user; unset: the common error dialog.
  std::function<void(const std::u16string& Text)> OnError;

  TVQEditorFile& Data() { return *data_; }
  const TVQEditorFile& Data() const { return *data_; }
  // The format the file is stored in on disk; differs from Data's when Data holds it re-encoded.
  TVQEditDataFormat FileDataFormat = dfUtf16LE;
  TResultsFile* ResultsFile() const { return resultsFile_; }
  TTarvexResults* Results() const { return results_; }
  // Every edit made to Data since the file was opened or last saved.
  TOffsetCorrector Corrector;
  // The decompressed copy of the open gz or bz2 file; empty when none.
  const std::u16string& TempFile() const { return tempFile_; }
  const std::vector<bool>& MatchFlags() const { return matchFlags_; }
  bool InBatch() const { return inBatch_; }

  void ClearResultsLink(bool TakeFormat);
  void SetResultsLink(TTarvexResults* Results, TResultsFile* File);
  // Changes with every setting or clearing of the link: whoever kept matches of the link (undo steps) checks it
  // before touching them again.
  uint64_t LinkGeneration() const { return linkGeneration_; }
  // Sets (inverts) the replaced flag of each match on the record's side, under a short write hold of the results
  // so that build threads never read a flag being written; the number of flags changed.
  int SetMatchFlags(const std::vector<TResultsMatch*>& Matches, bool Value);
  void ToggleMatchFlags(const std::vector<TResultsMatch*>& Matches);
  // The file is linked to results that carry positions inside files and its record holds matches.
  bool IsLinkedToResults() const;
  // The record's matches can be replaced and reverted one by one (replace and delete results).
  bool CanReplaceMatches() const;

  // Loads FileName (a path on disk, or "archive::member") with its results record (null: none). ColumnHeaders
  // (may be null) receives a converted spreadsheet's column headers. Raises on failure, Data then empty.
  void Open(const std::u16string& FileName, TTarvexResults* Results, TVQEditorColumnHeaderList* ColumnHeaders,
            TResultsFile* File);
  // Writes Data to FileName (empty: Data's own file). Failures are reported through OnError and leave Data,
  // the corrector, the flags and the results as they were; the result says whether the file was written.
  bool Save(const std::u16string& FileName = {});
  // Empties Data as a new unnamed file in Format (the results link stays).
  void NewFile(TVQEditDataFormat Format);

  // The replaced flags of the record's matches, kept so that abandoned edits can give them back.
  void SnapshotMatchFlags();
  void CommitMatchFlags();
  // Saves of several files gathered into one undo action; both ends save a modified Data first.
  void BeginBatch();
  void EndBatch();

  // Replaces (Revert: restores) Matches of File at their stored positions, mapped through the edits made since
  // (File must be the open record); in the given order, a step back starts the mapping anew. A match whose flag
  // is already as asked is left out of Changed. Returns the number of matches whose text was changed.
  int ReplaceAtStoredPositions(const std::vector<TResultsMatch*>& Matches, bool Revert,
                               std::vector<TResultsMatch*>* Changed);
  // The corrector's changes of the last ReplaceAtStoredPositions, pass by pass (an undo step keeps them).
  using TChangePasses = std::vector<std::vector<TOffsetCorrectorChange>>;
  const TChangePasses& LastPasses() const { return lastPasses_; }
  // Records an edit of Data (Delta positions more at Position) in the corrector, as an editor's buffer observer
  // reports it; ignored while the core records the changes of its own edits itself.
  void RecordChange(int64_t Position, int64_t Delta);
  // Runs Replay (an undo step replaying the buffer edits of a replace command) with the observer's changes
  // ignored, then records Passes as they were made or, with Inverse, their undoing: the matches inside a
  // rewritten stretch keep their exact positions both ways.
  void ReplayWithOwnChanges(const std::function<void()>& Replay, bool Inverse, const TChangePasses& Passes);
  // Data was loaded anew: the corrector starts empty.
  void ResetCorrector();

  // Tells the user through OnError (or the common error dialog).
  void ReportError(const std::u16string& Text);

 private:
  TTarvexPrefs* ActivePrefs() const;
  TTarvexSearchPrefs* BasePrefs() const;
  // The text-filter route: true when the filter gave a text, which Data now holds.
  bool ReadThroughFilter(const std::u16string& FileName, const std::u16string& LoadPath);
  // The detections of the file-type rule over Data.
  void DetectDataFormat(bool DetectXML, bool DetectHTML, bool DetectBinary, bool DetectUnicode, bool DetectASCII);
  void LoadPlainFile(const std::u16string& FileName, const std::u16string& LoadPath, const std::u16string& InnerPath,
                     bool UseFilter, bool FilterFirst);
  void OpenAsBytes(const std::u16string& FileName, const std::u16string& LoadPath);
  // A document the file-type rule converts (Convert: its format), opened by the convert mode for its format:
  // as bytes, through the text filter, or converted to a read-only text. False when none of these gave a text.
  bool OpenConverted(const std::u16string& FileName, const std::u16string& LoadPath,
                     TVQEditorColumnHeaderList* ColumnHeaders, TConvertFileFormat Convert);
  static void DeleteTempFile(const std::u16string& Path);
  void RecordPasses(const TChangePasses& Passes, bool Inverse);

  std::unique_ptr<TVQEditorFile> data_;
  TResultsFile* resultsFile_ = nullptr;
  TTarvexResults* results_ = nullptr;
  std::u16string tempFile_;
  std::vector<bool> matchFlags_;
  uint64_t linkGeneration_ = 0;
  bool inBatch_ = false;
  bool ownChanges_ = false;
  TChangePasses lastPasses_;
  std::unique_ptr<TUndoAction> batchAction_;
  std::unique_ptr<ITarvexConverter> converter_;
  bool converterWithCache_ = false;
  std::unique_ptr<TSearchRootHistory> rootHistory_;
  std::unique_ptr<TNumberPlaceholderHistory> archiveNumberHistory_, folderNumberHistory_;
};
