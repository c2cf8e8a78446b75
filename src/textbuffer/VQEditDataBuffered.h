// The editable block buffer: the text buffer that editors, the file buffer, the search core's source and target
// texts, clipboard data and undo records hold their text in.
//
// The content is kept as bytes in its data format in a doubly linked chain of storage blocks (VQDataBlocks.h) of
// at most kDataBlockSize bytes each. A buffer may have a backing stream, normally an open file: blocks whose bytes
// were never read, or were evicted from the global block cache, remember their position in that stream and are
// read when needed, so that a file of many gigabytes opens without being read and is edited in bounded memory.
// Edits work block by block: they fill free capacity first, grow a block to the full size before making new ones,
// split only when bytes cannot fit, and link blocks of another buffer in as copies or, when both buffers share the
// backing stream, as stream references that are never read.
//
// The backing stream is held through one reference-counted handle (TVQSharedStream) by the buffer that opened it
// (its owner) and by every buffer whose blocks refer to its bytes (its sharers: large copies, and deletions kept
// for undo). Releasing the owner's stream first makes every sharer load its blocks and leave, so a stream never
// goes while a block still needs it, and a sharer leaves the list at most once.
//
// The source files, one per concern: VQEditDataBuffered.cpp (chain, constructors, loading, signatures, the
// chain-wide operations), VQEditDataBufferedCopy.cpp (copies, comparisons, clipboard blocks, the XML form),
// VQEditDataBufferedStream.cpp (the backing stream and writing to streams), VQEditDataBufferedEdits.cpp (the
// twelve edits), VQEditDataBufferedConvert.cpp (construction from data in another data format, and
// the conversion of the whole content between data formats).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/VQEditMappings8bit.h"
#include "textbuffer/VQDataBlocks.h"
#include "textbuffer/VQEditDataBlockFetch.h"
#include "textbuffer/VQEditDataByteReader.h"

class TVQEditorDataBuffered;
class TVQFormatEncoder;
using TVQEditorDataBufferedPtr = std::unique_ptr<TVQEditorDataBuffered>;
struct TVQSharedStream;

// Invariants (checked by tests after every edit):
//   1. FirstBlock starts at 0; every further block starts where its predecessor ends; Size is the end of LastBlock
//      (0 without blocks); FirstBlock and LastBlock are the ends of one chain.
//   2. Every block holds at most kDataBlockSize bytes; a block in memory has Length <= Capacity <= kDataBlockSize,
//      one that is not has Capacity 0; a block with a stream position holds exactly the bytes at that position of
//      the backing stream.
//   3. No block has length 0, except the one block that ResetKeepBlock or a content of only a signature leaves in
//      an empty buffer.
//   4. A position (PosVQEdit) is valid when Block's start + BlockOffset = Offset and 0 <= BlockOffset <= Block's
//      length, where BlockOffset equals the length only in LastBlock: the end of any other block is written as
//      offset 0 of the next. Every operation that moves a position leaves it so.
// Ownership: the buffer owns its blocks; the backing stream belongs to the shared handle; the observer is not owned.
// Threads: one thread owns the buffer and edits it; its workers read it between edits. Every change of the chain
// or of the backing stream runs inside the edit bracket, so no worker reads meanwhile.
class TVQEditorDataBuffered : public TVQEditorDataByteReader<TVQEditorDataBuffered, TVQEditorDataBinary> {
 public:
  // Copies of more bytes than this share the stream blocks of a random-access source instead of reading them.
  static constexpr int64_t kShareStreamAbove = kDataBlockSize;
  // CompactBlocks leaves this much free capacity in a block.
  static constexpr int32_t kCompactSlack = 32;
  // The largest data format number a clipboard block may carry.
  static constexpr int kMaxClipboardFormat = dfTscii;

  // An empty buffer in UTF-16 LE (format 6), no block.
  TVQEditorDataBuffered();
  ~TVQEditorDataBuffered() override;

  // ---- Fields. FirstBlock and LastBlock are the ends of the chain (null without blocks). RandomAccess: how a
  // block that is not in memory is read; see TVQDataBuffer::Load.
  TVQDataBuffer* FirstBlock = nullptr;
  TVQDataBuffer* LastBlock = nullptr;
  bool RandomAccess = false;

  // The stream that blocks not in memory are read from; null when every block is in memory.
  TStream* BackingStream() const;
  // In a sharer, the buffer whose stream it shares; null otherwise.
  const TVQEditorDataBuffered* StreamOwner() const;
  // In an owner, the buffers that share its stream, in the order they joined; empty otherwise.
  std::vector<TVQEditorDataBuffered*> Sharers() const;

  // ---- Constructors.
  // The bytes in format 0, copied into full blocks (each block's capacity equals its length).
  static TVQEditorDataBufferedPtr CreateFromBytes(std::string_view Bytes);
  // Bytes whose data format is Format, copied as CreateFromBytes copies.
  static TVQEditorDataBufferedPtr CreateFromEncoded(std::string_view Bytes, TVQEditDataFormat Format);
  // Text encoded in Format. Formats 0 and 6 take the code units as little-endian pairs; any other needs the
  // conversion between data formats. An empty Text gives an empty buffer in Format.
  static TVQEditorDataBufferedPtr CreateFromText(std::u16string_view Text, TVQEditDataFormat Format);
  // Source's characters from StartPos up to StopOffset (a character that straddles it included) re-encoded in
  // TargetFormat, in new memory blocks (VQEditDataBufferedConvert.cpp). Source and StartPos do not change. The
  // characters are read as Source's ReadNextChar reads them, except that a four-byte UTF-8 sequence or a UTF-32
  // value above U+FFFF is read as the character it stands for (VQEditDataConvert.h has the encoding rules).
  // Characters the target lacks become "?" and set UnmappableCharFound. A TargetFormat without an encoding rule
  // raises EConversionError.
  static TVQEditorDataBufferedPtr CreateConvertedRange(const TVQEditorData& Source, const PosVQEdit& StartPos,
                                                       int64_t StopOffset, TVQEditDataFormat TargetFormat);
  static TVQEditorDataBufferedPtr CreateConverted(const TVQEditorData& Source, TVQEditDataFormat TargetFormat);
  // A buffer from a clipboard block in the layout GetClipboardHandle writes with its header: byte 0 the number N
  // of header bytes after it, byte 1 the data format, bytes 2 and 3 the caller's X and Y (0 when N is too small
  // to hold them), the content from byte N + 1 to the end. Clipboard blocks come from other programs: null when N
  // is 0, when the block is shorter than N + 2 bytes (no content, or a header cut short), or when the format is
  // above kMaxClipboardFormat; X and Y are then 0.
  static TVQEditorDataBufferedPtr DataFromClipboardHandle(std::string_view Handle, uint8_t& X, uint8_t& Y);

  // ---- Loading. The content becomes the bytes from the stream's current position to its end, inside the
  // observer's BeginReset/EndReset. KeepStream: Stream becomes the backing stream (moved from; the buffer owns it)
  // and nothing is read; block stream positions count from the position the stream stood at, so a stream need
  // not start the content at 0. Otherwise Stream stays with the caller and every byte is read now. With a Format
  // other than 0 a leading signature sets the format and is removed (StripSignature). A failing read leaves the
  // buffer empty in Format (with KeepStream the stream is released), ends the reset and passes the error on.
  void LoadFromStream(std::unique_ptr<TStream>& Stream, bool KeepStream, bool RandomAccess, TVQEditDataFormat Format);
  // The eager form for a stream the caller keeps.
  void LoadFromStream(TStream& Stream, TVQEditDataFormat Format);
  // Sets the format from a signature at the start of the first block and removes it (leaving one block of length
  // 0 when the content is only the signature); DefaultFormat when there is none. The observer is not told.
  void StripSignature(TVQEditDataFormat DefaultFormat);

  // ---- The byte buffer's operations.
  void ClearData() override;
  // As the invariant above says, and on a character boundary of the format.
  bool IsValidPos(const PosVQEdit& Pos) const override;
  void InitPos(PosVQEdit& Pos) const override { LocateBlock(Pos); }
  void SyncPos(PosVQEdit& Pos) const override { Pos.Block ? SyncBlockPos(Chain(), Pos) : LocateBlock(Pos); }

  // The twelve edits (VQEditDataBufferedEdits.cpp). Positions must be valid and ranges lie in 0 .. Size. Data in
  // another data format (or a buffer that is not a byte buffer) needs the conversion between data formats. Inserts
  // and deletes tell the observer inside the edit bracket, replaces after it.
  void DeleteRange(PosVQEdit& Pos, int64_t Stop) override;
  // A block buffer in a compatible format is the very object the observer keeps when it wants inserted data; a
  // memory buffer is set to this buffer's format first.
  void InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) override;
  void InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) override;
  void InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                   int64_t SourceStop) override;
  void InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) override;
  void InsertText(PosVQEdit& Pos, std::u16string_view S) override;
  // Always reported as Inserted (also while Loading), with a memory buffer over the bytes when wanted.
  void InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) override;
  void ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) override;
  void ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) override;
  void ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) override;
  void ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) override;
  // The bytes go in unchanged (as format 0).
  void ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) override;

  // ---- Copies, comparisons and output (VQEditDataBufferedCopy.cpp). Ranges in either order; Pos never moves.
  // A new block buffer in this format holding the range. A range of more than kShareStreamAbove bytes of a
  // random-access stream shares the stream (the copy becomes a sharer) instead of reading its blocks.
  TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const override;
  TVQEditorDataBufferedPtr CopyRangeBuffered(const PosVQEdit& Pos, int64_t Stop) const;
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const override;
  // The same for a reader that uses the blocks as Use says: a scan passes (TBlockUse::Pass).
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop, TBlockUse Use) const;
  // Range B at least as long as range A and starting with its bytes; an empty range A is equal.
  bool RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA, int64_t StopB) const override;
  // Other is a block buffer of the same Size with the same bytes (two empty buffers are equal).
  bool SameContent(const TVQEditorData& Other) const override;
  ByteString GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const override;
  // The format's short name as the attribute "format" and the content block by block as hexadecimal or base64.
  void WriteToXML(TVQXMLWriter& Writer, bool Base64) const override;

  // ---- Streams (VQEditDataBufferedStream.cpp).
  // Raw bytes, block by block. Blocks of a random-access backing stream that are not in memory are copied from
  // stream to stream without being loaded or cached; a stream read in order is read in order.
  void WriteToStream(TStream& Stream) const override;
  // The range Pos .. Stop likewise; returns the offset reached (Stop).
  int64_t WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const override;
  // Replaces the backing stream by one that holds the same bytes at the same positions (a moved or copied file);
  // the buffer owns it. An owner's sharers follow it to the new stream; a sharer given a stream of its own leaves
  // its owner and owns the new one. Without a stream so far, the buffer simply takes it.
  void SetBackingStream(std::unique_ptr<TStream> Stream);
  // Gives up the backing stream. LoadAll: every block with a stream position becomes a memory block (unloaded ones
  // are read) and the result is false. Otherwise nothing is read: blocks whose bytes are in memory keep them as
  // memory blocks, and the result is true when some block is not in memory (it still needs the stream's bytes).
  // An owner first makes every sharer load its blocks and leave; a sharer leaves its owner's list (at most once).
  bool ReleaseStream(bool LoadAll);
  // Makes Stream (which holds the content from Offset on, e.g. the file just saved after a signature of Offset
  // bytes) the backing stream, read at random: the current stream is released without loading this buffer's own
  // blocks (its sharers load theirs and leave), and every block refers to its bytes in Stream. A memory block
  // does so only with Cache, and then becomes a clean entry of the block cache (or drops its bytes at once when
  // the cache is full); without Cache memory blocks stay as they are.
  void AttachStream(std::unique_ptr<TStream> Stream, bool Cache, int32_t Offset);

  // ---- Conversion between data formats (VQEditDataBufferedConvert.cpp).
  // Re-encodes the whole content, whose bytes are taken to be in SourceFormat (a stateful format too: UTF-7,
  // ISO-2022, HZ, TSCII), into TargetFormat; afterwards DataFormat is TargetFormat. A TargetFormat without an
  // encoding rule raises EConversionError before anything changes. An empty buffer, two Indic formats (one byte
  // layout) and a stateless SourceFormat equal to TargetFormat only change the format. Otherwise the observer
  // sees BeginReset and EndReset around the change (EndReset also when it raises) and the workers are held.
  // UTF-16 and UTF-32 byte-order swaps and every conversion into a byte-per-character format from a source that
  // never gives more characters than bytes (and is not an Indic one, whose reading looks back) run in place; the
  // others build a new chain and free the old blocks behind the reader, so that the old and the new text are not
  // both held in full. Modified, HasSignature and
  // the backing stream stay. Blocks are made resident before anything changes whenever a failing read would
  // lose text that the stream alone cannot give back (in-place conversions, modified buffers, sharers); a read
  // that fails later (an unmodified owner of its stream) leaves the buffer empty in TargetFormat and raises.
  void ConvertFormat(TVQEditDataFormat SourceFormat, TVQEditDataFormat TargetFormat);

  // ---- Chain-wide operations.
  // Size := Size less (Size mod FixedCharWidth), freeing last blocks that fall wholly in the cut.
  void TruncateToWholeChars() override;
  // Empties the buffer but keeps the first block (length 0, its capacity kept) for reuse; the stream is released.
  void ResetKeepBlock();
  // Every memory block with more than kCompactSlack bytes of free capacity is shrunk to its length.
  void CompactBlocks();

  // The chain as the block cursor sees it.
  TVQBlockChain Chain() const { return {FirstBlock, LastBlock, Size, BackingStream(), RandomAccess}; }

 protected:
  // ---- The private steps of the edits (VQEditDataBufferedEdits.cpp).
  // Inserts Count bytes of Bytes from index FirstIndex at Pos inside an open bracket; Pos moves past them.
  void InsertRawBytes(PosVQEdit& Pos, const uint8_t* Bytes, int64_t Count, int64_t FirstIndex);
  // Removes Pos .. StopOffset into a new buffer in this format: whole blocks are moved, not copied.
  TVQEditorDataBufferedPtr DeleteRangeToData(PosVQEdit& Pos, int64_t StopOffset);
  // Replaces Pos .. StopOffset by N's bytes inside its own bracket, overwriting in place as far as the old and
  // new bytes overlap; Shared: N's stream blocks may be linked in as references (N shares this buffer's stream).
  void ReplaceRawRange(PosVQEdit& Pos, const TVQEditorDataBuffered& N, bool Shared, int64_t StopOffset);

  // ---- Chain upkeep, shared by the source files (VQEditDataBuffered.cpp).
  // A new block after After (null only in an empty chain) or before Before; FirstBlock and LastBlock follow.
  TVQDataBuffer* AddBlockAfter(TVQDataBuffer* After, int32_t Capacity, int64_t StreamPos);
  TVQDataBuffer* AddBlockBefore(TVQDataBuffer* Before, int32_t Capacity, int64_t StreamPos);
  // Splits B at At (the tail goes to a new block after it); LastBlock follows.
  void SplitBlock(TVQDataBuffer* B, int32_t At);
  // Unlinks and frees B; FirstBlock and LastBlock follow.
  void FreeBlock(TVQDataBuffer* B);
  // Unlinks B from this chain without freeing it; FirstBlock and LastBlock follow.
  void DetachBlock(TVQDataBuffer* B);
  void FreeAllBlocks();
  // Recomputes the starts after Anchor (whose own start is right; null: from FirstBlock at 0) and Size. Through
  // (optional) is the last block an edit touched: the blocks after it kept their bytes and their starts from before
  // the edit, so they are all off by the same amount and the walk ends at the first of them that is right.
  void RenumberFrom(TVQDataBuffer* Anchor, TVQDataBuffer* Through = nullptr);
  // InitPos: Pos.Block and BlockOffset for Pos.Offset, walking from the chain's nearer end or from the block of
  // the last lookup, whichever lies nearer (the result is the same from any of them).
  void LocateBlock(PosVQEdit& Pos) const;
  // Makes B a memory block holding its bytes, reading them first when they are not in memory.
  void MakeWritable(TVQDataBuffer* B);
  // Bytes of free capacity of a memory block (clean blocks count as full: the cache may drop their bytes).
  static int32_t FreeRoom(const TVQDataBuffer* B) { return B->StreamPos < 0 ? B->Capacity - B->Length : 0; }
  // A copy of Pos in the normal form, placed afresh when its block does not agree with its offset.
  PosVQEdit Placed(const PosVQEdit& Pos) const;
  // Placed, for an edit or a raw byte copy: a position between the halves of a character beyond U+FFFF moves to the
  // start of its stored sequence (AlignToStoredChar), so that no edit or copy splits its bytes.
  PosVQEdit PlacedForBytes(const PosVQEdit& Pos) const;
  // Pos := offset At of B, written as offset 0 of the next block when At is B's end and B has a successor; a null B
  // is the end of the chain (the start of an empty buffer).
  void PlacePos(PosVQEdit& Pos, TVQDataBuffer* B, int32_t At) const;

  // ---- The backing stream (VQEditDataBufferedStream.cpp).
  // Makes Copy a sharer of this buffer's stream (once).
  void AddSharer(TVQEditorDataBuffered& Copy) const;
  // Leaves the shared handle; an owner first makes its sharers load their blocks and leave.
  void DropStreamHandle();

 private:
  friend class TVQEditorDataByteReader<TVQEditorDataBuffered, TVQEditorDataBinary>;
  static constexpr TUtf8BackAlign kUtf8BackAlign = TUtf8BackAlign::OneCharBack;

  // A position without its block (a bare offset, as AlignPos takes) is placed by LocateBlock, from the block of the
  // last lookup when that lies nearer than the chain's ends: a scan that aligns an offset per window of bytes would
  // otherwise walk half the chain each time.
  TBlockFetch FetchAt(const PosVQEdit& Pos) const {
    if (Pos.Block) return TBlockFetch(Chain(), Pos);
    PosVQEdit placed = Pos;
    LocateBlock(placed);
    return TBlockFetch(Chain(), placed);
  }
  // The character reads run inside the block that holds the position first (VQEditDataBlockFetch.h).
  using TWindow = TBlockWindowFetch;
  bool OpenWindow(TBlockWindowFetch& W, const PosVQEdit& Pos) const {
    const bool clean = Pos.Block && Pos.Block->StreamPos >= 0;
    return W.Open(Pos, Size, clean ? BackingStream() : nullptr, RandomAccess);
  }
  void StorePos(const TBlockFetch& f, PosVQEdit& Pos) const { f.StoreTo(Pos); }

  // Appends Count bytes to the chain in new full blocks (the last takes the rest), each block's capacity equal to
  // its length; used by the constructors.
  void AppendCopied(const uint8_t* Bytes, int64_t Count);
  // LoadFromStream: Keep (null for the eager form) is moved into the backing stream.
  void LoadBlocks(TStream& Stream, std::unique_ptr<TStream>* Keep, bool RandomAccess, TVQEditDataFormat Format);
  // Loads every block with a stream position into memory as a memory block (ReleaseStream(true)).
  void LoadAllBlocks();

  // ---- Steps of ConvertFormat (VQEditDataBufferedConvert.cpp), inside its bracket and reset.
  // Reverses the Width bytes of every unit in place (every block a memory block).
  void SwapUnitsInPlace(int32_t Width);
  // Rewrites every byte b as Encode(Decode[b]): a byte-per-character source into a byte-per-character target.
  void TranslateBytesInPlace(const char16_t* Decode, TSingleByteEncoder Encode);
  // Reads the source and writes one byte per character over the bytes already read, then cuts the chain.
  void ConvertToBytesInPlace(TVQEditDataFormat SourceFormat, TVQFormatEncoder& Encoder);
  // Builds a new chain, freeing old blocks behind the reader, and puts it in place of the old one.
  void ConvertToNewChain(TVQEditDataFormat SourceFormat, TVQFormatEncoder& Encoder);
  // Makes First .. Last (a chain of memory blocks, or null for none) the content in place of the current chain.
  void AdoptChain(TVQDataBuffer* First, TVQDataBuffer* Last);

  // ---- Steps of the edits (VQEditDataBufferedEdits.cpp).
  // In an empty buffer, keeps only a first block that can be reused (a memory block with capacity) and places Pos
  // on it; no block of length 0 may stay once content arrives.
  void PrepareEmpty(PosVQEdit& Pos);
  // Inserts D's blocks at Pos (inside an open bracket); Pos moves past them. Shared: D's stream blocks may be
  // linked in as references (D shares this buffer's stream).
  void InsertBlocks(PosVQEdit& Pos, const TVQEditorDataBuffered& D, bool Shared);
  // Inserts D's bytes from block S at From on at offset t of T, merging while the result fits and linking copies
  // (or stream references) otherwise; T and t end after the last byte inserted. A null T is an empty chain.
  void InsertPieces(TVQDataBuffer*& T, int32_t& t, const TVQEditorDataBuffered& D, TVQDataBuffer* S, int32_t From,
                    bool Shared);
  // A new block after Where (or before it) holding Length bytes of D's block S from From on: a reference at the
  // matching stream position when Shared and S is a stream block, else a memory block of full capacity.
  TVQDataBuffer* LinkPieceCopy(TVQDataBuffer* Where, bool Before, const TVQEditorDataBuffered& D, TVQDataBuffer* S,
                               int32_t From, int32_t Length, bool Shared);
  // Removes Count bytes from offset Off of B on; Into (when given) receives them (whole blocks moved, pieces
  // copied). B and Off end where the removal ended (null B: the end of the chain). Starts are left to the caller.
  void RemoveBytes(TVQDataBuffer*& B, int32_t& Off, int64_t Count, TVQEditorDataBuffered* Into);
  // RemoveBytes from Pos, with the chain (and Into's) renumbered also when a block cannot be read; Pos ends where
  // the range began, in normal form.
  void RemoveRange(PosVQEdit& Pos, int64_t Count, TVQEditorDataBuffered* Into);
  // Appends Length bytes of Source's block S from From on to this chain (into the last block when it has room).
  void AppendPieceOf(const TVQEditorDataBuffered& Source, TVQDataBuffer* S, int32_t From, int32_t Length,
                     int64_t CountLeft);
  // Moves block B of this chain to the end of R's chain; a stream block keeps its reference (R becomes a sharer),
  // or is read first when the stream is read in order.
  void MoveBlockInto(TVQEditorDataBuffered& R, TVQDataBuffer* B);
  // The insert of any data object: Owned (the caller's pointer to Data, or null when the caller keeps it) goes to
  // the observer when it wants inserted data and the bytes are kept as they are.
  void InsertDataFrom(PosVQEdit& Pos, const TVQEditorData& Data, TVQEditorDataPtr* Owned);
  // The bytes of a byte buffer that is not a block buffer, Count of them from From, inserted raw.
  void InsertForeignBytes(PosVQEdit& Pos, const TVQEditorDataBinary& Data, int64_t From, int64_t Count);
  // The report of an insert: Kept is handed over (Inserted) or Lent lent (Appended) when the observer wants it.
  void ReportInsert(TVQEditorDataPtr* Kept, const TVQEditorData* Lent, int64_t Offset, int64_t Count);
  // The replace of any data object, Owned as for InsertDataFrom.
  void ReplaceFrom(PosVQEdit& Pos, const TVQEditorData& Data, TVQEditorDataPtr* Owned, int64_t Stop);
  // The replace sequence shared by the five forms: N replaces Pos .. Stop; Kept (N's owner, or null) goes to the
  // observer when it wants inserted data. The observer is told after the bracket has closed.
  void ReplaceAndReport(PosVQEdit& Pos, const TVQEditorDataBuffered& N, TVQEditorDataPtr* Kept, int64_t Stop);

  std::shared_ptr<TVQSharedStream> stream_;  // the backing stream's handle; null without a stream
  // The block of the last LocateBlock, a block of this chain or null: DetachBlock clears it when that block leaves.
  // Workers and the owner look up concurrently between edits, hence atomic.
  mutable std::atomic<TVQDataBuffer*> lookupHint_{nullptr};
};
