// The append-only annotated text in which the program's read-only reports are built: the results and messages
// texts of the results panel, the printed results and the text of one undo action.
//
// Besides the UTF-16 text (held in the block chain of the buffered editor data, so that appending never moves
// what is already written) the buffer keeps one colour category and one model object per appended piece: run i
// of Runs and item i of Items describe the same piece, so a text position maps back to the record it shows by a
// binary search over the runs. Items are not owned: they point into a results model or undo history that must
// outlive the text.
//
// The buffer also estimates its own memory use, so that a builder can stop between entries once the text has
// outgrown its limit. Estimate and limit are 64-bit: a limit of several gigabytes neither wraps nor truncates.
//
// A text built again from a previous one (a rebuild while a search runs) shares the previous text's storage
// instead of copying it: stretches of text taken over with CopyRange become blocks of this chain that point
// into the previous text's byte arrays, and whole chunks of items are shared the same way. Every byte array and
// item chunk is held by shared ownership, so either text may go first. The chain's blocks never own their
// bytes here (see THeldBlock); the text is append-only and never edited, compacted or converted in place.
//
// One thread fills a buffer from start to end; afterwards only its colours change (under the run store's lock).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VQEditorLineBreaks.h"
#include "editorfeatures/SyntaxData.h"
#include "textbuffer/VQEditDataBuffered.h"

class TResultsFileSource;
class TResultsFileTarget;
class TResultsFile;
class TResultsMatch;
class TResultsContext;
class TResultsUniqueFileMatch;
class TResultsUniqueGlobalMatch;

// The kind of record a piece of a report shows.
enum TTarvexItemKind : uint8_t {
  tikNone,
  tikSourceFile,
  tikTargetFile,
  tikMatch,
  tikContext,
  tikFileUnique,
  tikGlobalUnique,
  tikUndo
};
// A short English word for a kind ("none", "source", "target", "match", "context", "fileunique",
// "globalunique", "undo").
const char* TarvexItemKindWord(TTarvexItemKind Kind);

// The record a piece shows: the object and what it is.
struct TTarvexItem {
  const void* Object = nullptr;
  TTarvexItemKind Kind = tikNone;

  TTarvexItem() = default;
  TTarvexItem(const void* AObject, TTarvexItemKind AKind) : Object(AObject), Kind(AObject ? AKind : tikNone) {}
  static TTarvexItem Of(const TResultsFileSource* F) { return {F, tikSourceFile}; }
  static TTarvexItem Of(const TResultsFileTarget* F) { return {F, tikTargetFile}; }
  static TTarvexItem Of(const TResultsFile* F);
  static TTarvexItem Of(const TResultsMatch* M) { return {M, tikMatch}; }
  static TTarvexItem Of(const TResultsContext* C) { return {C, tikContext}; }
  static TTarvexItem Of(const TResultsUniqueFileMatch* U) { return {U, tikFileUnique}; }
  static TTarvexItem Of(const TResultsUniqueGlobalMatch* U) { return {U, tikGlobalUnique}; }

  bool IsNone() const { return Kind == tikNone; }
  bool operator==(const TTarvexItem&) const = default;
};

// The colour runs of a report; a report may recolour a piece afterwards (a match replaced from the results view).
// A recolouring happens on the window thread while a rebuild may be copying these runs on its own thread, so
// both hold the store's lock (the editor holds it too while it paints).
class TTarvexRuns : public TSyntaxDataStatic {
 public:
  void Lock() const override { lock_.lock(); }
  void Unlock() const override { lock_.unlock(); }
  void SetColor(int32_t Index, int32_t Color) {
    TSyntaxDataLock hold(*this);
    TSyntaxDataStatic::SetColor(Index, Color);
  }

 private:
  mutable std::recursive_mutex lock_;
};

class TTarvexDataBase : public TVQEditorDataBuffered {
 public:
  // The item list's estimate grows in steps of this many entries, each step counting kItemStepBytes.
  static constexpr int32_t kItemStep = 16384;
  static constexpr uint64_t kItemStepBytes = 0x50000;
  // CopyRange shares rather than copies stretches of at least this many bytes.
  static constexpr int64_t kShareBytes = 16384;
  // The size of a block of its own that follows a shared block (others take the full block size).
  static constexpr int32_t kSmallBlockBytes = 4096;
  // The width of the number column of AppendNumber (8 digits and 2 spaces); views indent numbered lines by it.
  static constexpr int32_t kNumberDigits = 8;
  static constexpr int32_t kNumberColumn = 10;

  // An empty text in UTF-16 LE with an empty run store.
  TTarvexDataBase();
  ~TTarvexDataBase() override;

  // ---- Appending.
  // A run (Category at the current end), Text, and Item. An empty Text still adds a run and an item.
  void AppendText(std::u16string_view Text, int32_t Category, TTarvexItem Item = {});
  // A run and N spaces.
  void AppendSpaces(int64_t N, int32_t Category, TTarvexItem Item = {});
  // Number right-aligned in 8 characters, then 2 spaces: leading spaces (category 0, no item) when it has fewer
  // than 8 digits, the digits (Category, Item), two spaces (category 0, no item).
  void AppendNumber(int64_t Number, int32_t Category, TTarvexItem Item = {});
  // "\r\n" (category 0, no item) unless the text ends with LF, VT, FF, CR or NEL. An empty text gets one too.
  void EnsureLineBreak();
  // Items First .. Stop - 1 of Source with their runs (moved to the current end) and the text they cover.
  // Stretches of at least kShareBytes, any stretch that continues the previous copy from the same Source, and
  // with Share every stretch, share Source's storage instead of being copied; Source must not change afterwards
  // (a finished text never does).
  void CopyRange(const TTarvexDataBase& Source, int32_t First, int32_t Stop, bool Share = false);
  // The buffer's own copy of a stretch of text stays callable beside it.
  using TVQEditorDataBuffered::CopyRange;
  // Empties text, runs and items; the estimate and TooLarge start again from 0. With ReleaseRuns the text
  // also lets go of its run store, which an editor may own by now (see HandOverRuns), and starts a fresh one:
  // the variant for a text that is being discarded.
  void Clear(bool ReleaseRuns = false);
  // Gives the run store to its new owner (the editor that shows the text). The text keeps reading the runs
  // until Clear(true), which must come before the owner frees them if the text is still used.
  std::unique_ptr<TTarvexRuns> HandOverRuns();
  // Whether the text still owns its run store.
  bool OwnsRuns() const { return ownedRuns_ != nullptr; }
  // A text that is being discarded: lets go of the run store it handed over (its owner may free it) and takes a
  // fresh one, leaving the text as it is.
  void LetGoOfRuns();
  // Stops the workers that still read the text (an editor's threads), so that another thread may free it.
  void StopReaders() { StopWorkers(); }
  // Bytes of the text held in storage that another text made.
  int64_t SharedBytes() const;
  // The paragraph starts of the text, recorded as it was written (an editor showing the text takes them instead
  // of scanning it). A cleared text starts a new record: an editor may still hold the old one.
  std::shared_ptr<const TVQEditorLineStarts> LineStarts() const { return lines_; }
  // Makes the recorded paragraph table in the editor's own form (with Spare entries of room), for the editor that
  // shows the finished text to take whole: called on the thread that built the text, so that the window thread
  // does not copy a million entries when the text is swapped in.
  void MakeLineTable(size_t Spare) { lines_->MakeTable(Spare); }

  // ---- Reading.
  int32_t Count() const { return count_; }
  const TTarvexItem& ItemAt(int32_t Index) const {
    return chunks_[static_cast<size_t>(Index) / kItemStep].get()[static_cast<size_t>(Index) % kItemStep];
  }
  TTarvexRuns& Runs() { return *runs_; }
  const TSyntaxDataStatic& Runs() const { return *runs_; }
  int32_t CategoryOf(int32_t Index) const { return runs_->GetRun(Index).Color; }
  int64_t StartOf(int32_t Index) const { return runs_->GetRun(Index).Start; }
  // The end of piece Index (the start of the next, or the end of the text).
  int64_t StopOf(int32_t Index) const { return Index + 1 < Count() ? StartOf(Index + 1) : Size; }
  // The piece at a byte offset (the last whose start is at most Offset; an empty piece maps to the next); -1
  // for an empty text.
  int32_t PieceAt(int64_t Offset) const { return Count() == 0 ? -1 : runs_->FindRun(Offset); }
  // The text between two byte offsets, and the whole text.
  std::u16string TextBetween(int64_t From, int64_t To) const;
  std::u16string Text() const { return TextBetween(0, Size); }
  std::u16string TextOf(int32_t Index) const { return TextBetween(StartOf(Index), StopOf(Index)); }
  // The last character, 0 for an empty text.
  char16_t LastChar() const;

  // ---- Memory.
  // Bytes estimated for the text, its items and what the builder started it at.
  uint64_t MemoryEstimate = 0;
  // Bytes beyond which TooLarge is set (the results memory preference in megabytes, shifted by 20).
  uint64_t MemoryLimit = UINT64_MAX;
  bool TooLarge = false;
  static uint64_t LimitFromMegabytes(int64_t Megabytes) {
    return Megabytes <= 0 ? 0 : static_cast<uint64_t>(Megabytes) << 20;
  }
  // Adds Bytes to the estimate and compares it with the limit.
  void AddToEstimate(uint64_t Bytes);
  // The estimate once Items more items and Bytes more text bytes are appended (the chunk steps counted as
  // PushItem and CopyRange count them).
  uint64_t EstimateAfter(int64_t Items, int64_t Bytes) const;

 protected:
  // A new piece at the current end.
  void AddPiece(int32_t Category, TTarvexItem Item);
  // Appends UTF-16 code units straight into the blocks.
  void AppendUnits(const char16_t* Units, size_t Count);
  // Appends raw bytes (an even count) straight into the blocks, a new block whenever fewer than 2 bytes are free.
  void AppendRawBytes(const uint8_t* Bytes, size_t Count);
  // Frees the chain; the blocks let go of the bytes they point into first (see THeldBlock).
  void ClearData() override;

 private:
  // A block of the chain and the byte array it points into. The block's own pointer never owns: Owner does,
  // and the pointer is let go before the chain frees the block. A block made here points at the start of its
  // array; a shared block points into another text's array, anywhere inside it.
  struct THeldBlock {
    TVQDataBuffer* Block = nullptr;
    std::shared_ptr<uint8_t[]> Owner;
    bool Shared = false;  // points into an array that another text made
  };

  // Adds an item; a new chunk of kItemStep entries, and one step of the estimate, whenever the chunks are full.
  void PushItem(TTarvexItem Item) {
    if (count_ == static_cast<int32_t>(chunks_.size()) * kItemStep) AddChunk();
    chunks_.back().get()[static_cast<size_t>(count_++) % kItemStep] = Item;
  }
  void AddChunk();
  // Room in held_ for one more block, so that a block never joins the chain without its entry.
  void RoomForOneBlock();
  // A new block of Capacity bytes of its own at the end of the chain.
  TVQDataBuffer* AddOwnBlock(int32_t Capacity);
  // The text bytes From .. To of Source at the end, shared or copied.
  void AppendSourceBytes(const TTarvexDataBase& Source, int64_t From, int64_t To, bool Share);
  // The held block of this text that holds offset Offset (Offset < Size).
  const THeldBlock& HeldAt(int64_t Offset) const;
  // Lets every block of the chain go of the bytes it points into, before the chain is freed.
  void LetGoOfBytes();

  // The items in chunks of kItemStep entries, so that growing never moves (and touches again) the items held;
  // full chunks may be shared with another text.
  std::vector<std::shared_ptr<TTarvexItem[]>> chunks_;
  int32_t count_ = 0;
  // One entry per block of the chain, in chain order.
  std::vector<THeldBlock> held_;
  // Where the last CopyRange ended: in its source and in this text (a copy that continues there shares).
  const TTarvexDataBase* copySource_ = nullptr;
  int64_t copySourceEnd_ = -1, copyEnd_ = -1;
  std::shared_ptr<TVQEditorLineStarts> lines_ = std::make_shared<TVQEditorLineStarts>();
  // The run store: owned until HandOverRuns, read through runs_ either way.
  std::unique_ptr<TTarvexRuns> ownedRuns_;
  TTarvexRuns* runs_ = nullptr;
};
