// The block buffer's backing stream: the handle that its owner and sharers hold, giving it up, replacing it,
// attaching a new one, and writing the content to streams without loading blocks that were never read.
//
// One handle per stream: the owner and every sharer hold it through a shared_ptr, and it keeps the list of
// sharers, so that there is exactly one place that knows who still refers to the stream's bytes. The owner's
// release makes each sharer load its blocks and leave before the handle (and with it the stream) goes; a sharer's
// own release only takes it off the list, which it can do at most once because it drops the handle as it leaves.
#include <algorithm>
#include <cassert>
#include <mutex>

#include "textbuffer/VQEditDataBuffered.h"

// Invariant: Owner holds the handle and is not in Sharers; every other holder is in Sharers exactly once.
// Sharers is guarded by Lock because a copy (and with it a new sharer) may be made by a worker thread.
struct TVQSharedStream {
  TVQSharedStream(std::unique_ptr<TStream> S, TVQEditorDataBuffered* O) : Stream(std::move(S)), Owner(O) {}

  std::unique_ptr<TStream> Stream;
  TVQEditorDataBuffered* Owner;
  std::mutex Lock;
  std::vector<TVQEditorDataBuffered*> Sharers;

  void Add(TVQEditorDataBuffered* B) {
    std::lock_guard lock(Lock);
    if (std::find(Sharers.begin(), Sharers.end(), B) == Sharers.end()) Sharers.push_back(B);
  }
  // Idempotent: a buffer that is not on the list is left alone.
  void Remove(const TVQEditorDataBuffered* B) {
    std::lock_guard lock(Lock);
    std::erase(Sharers, B);
  }
  TVQEditorDataBuffered* LastSharer() {
    std::lock_guard lock(Lock);
    return Sharers.empty() ? nullptr : Sharers.back();
  }
};

namespace {

// Holds the edit brackets of several buffers at once (the holders of one stream), so that none of their workers
// reads while the stream under them changes.
class TBracketAll {
 public:
  explicit TBracketAll(std::vector<TVQEditorDataBuffered*> Buffers) : buffers_(std::move(Buffers)) {
    for (size_t i = 0; i < buffers_.size(); ++i) {
      try {
        buffers_[i]->BeginChange(buffers_[i]->Size);
      } catch (...) {
        buffers_.resize(i);
        End();
        throw;
      }
    }
  }
  ~TBracketAll() { End(); }
  TBracketAll(const TBracketAll&) = delete;
  TBracketAll& operator=(const TBracketAll&) = delete;

 private:
  void End() {
    for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it) (*it)->EndChange(0);
    buffers_.clear();
  }
  std::vector<TVQEditorDataBuffered*> buffers_;
};

}  // namespace

TStream* TVQEditorDataBuffered::BackingStream() const { return stream_ ? stream_->Stream.get() : nullptr; }

const TVQEditorDataBuffered* TVQEditorDataBuffered::StreamOwner() const {
  return stream_ && stream_->Owner != this ? stream_->Owner : nullptr;
}

std::vector<TVQEditorDataBuffered*> TVQEditorDataBuffered::Sharers() const {
  if (!stream_ || stream_->Owner != this) return {};
  std::lock_guard lock(stream_->Lock);
  return stream_->Sharers;
}

void TVQEditorDataBuffered::AddSharer(TVQEditorDataBuffered& Copy) const {
  assert(stream_ && !Copy.stream_ && "a sharer needs a stream to share and none of its own");
  Copy.stream_ = stream_;
  Copy.RandomAccess = true;
  stream_->Add(&Copy);
}

void TVQEditorDataBuffered::DropStreamHandle() {
  if (!stream_) return;
  const std::shared_ptr<TVQSharedStream> handle = stream_;  // alive until every sharer has left
  if (handle->Owner == this) {
    while (TVQEditorDataBuffered* sharer = handle->LastSharer()) {
      try {
        sharer->ReleaseStream(true);
      } catch (...) {
        // Its blocks could not all be read: it leaves anyway, and those blocks report the missing stream when
        // they are read. Releasing goes on (it also runs from destructors, where nothing may escape).
        handle->Remove(sharer);
        sharer->stream_.reset();
      }
    }
    handle->Owner = nullptr;
  } else {
    handle->Remove(this);
  }
  stream_.reset();
}

void TVQEditorDataBuffered::LoadAllBlocks() {
  for (TVQDataBuffer* b = FirstBlock; b; b = b->Next) {
    if (b->StreamPos < 0) continue;
    if (b->InCache()) {
      MakeWritable(b);
    } else {
      // Unloaded, and only this thread loads this buffer's blocks while its workers are held: read it outside the
      // cache, so that loading a whole file does not push every other buffer's blocks out.
      TStream* stream = BackingStream();
      if (!stream) throw EReadError("A block of the text buffer cannot be read: its stream is gone");
      b->LoadDetached(*stream, RandomAccess);
    }
  }
}

bool TVQEditorDataBuffered::ReleaseStream(bool LoadAll) {
  bool needsStream = false;
  TEditBracket bracket(*this, Size);
  if (LoadAll) {
    LoadAllBlocks();
  } else {
    // Bytes already in memory stay as memory blocks: without the stream the cache could not give them back.
    for (TVQDataBuffer* b = FirstBlock; b; b = b->Next) {
      if (b->StreamPos < 0) continue;
      if (b->InCache()) MakeWritable(b);
      if (b->StreamPos >= 0) needsStream = true;
    }
  }
  DropStreamHandle();
  return needsStream;
}

void TVQEditorDataBuffered::SetBackingStream(std::unique_ptr<TStream> Stream) {
  if (!Stream) {
    ReleaseStream(false);
    return;
  }
  if (stream_ && stream_->Owner == this) {
    // The sharers hold the same handle: they follow to the new stream at once.
    std::vector<TVQEditorDataBuffered*> holders = Sharers();
    holders.insert(holders.begin(), this);
    TBracketAll brackets(std::move(holders));
    stream_->Stream = std::move(Stream);
    return;
  }
  // A buffer without a stream takes it; a sharer given a stream of its own leaves its owner (once) and owns it.
  TEditBracket bracket(*this, Size);
  if (stream_) stream_->Remove(this);
  stream_ = std::make_shared<TVQSharedStream>(std::move(Stream), this);
}

void TVQEditorDataBuffered::AttachStream(std::unique_ptr<TStream> Stream, bool Cache, int32_t Offset) {
  TEditBracket bracket(*this, Size);
  DropStreamHandle();  // sharers load theirs and leave; this buffer's blocks are all given new positions below
  stream_ = std::make_shared<TVQSharedStream>(std::move(Stream), this);
  // Evicted blocks come back by their positions: a stream attached for that must be read at random.
  RandomAccess = true;
  for (TVQDataBuffer* b = FirstBlock; b; b = b->Next) b->SetStreamPos(Cache, b->Start + Offset);
}

// ---- Writing.

void TVQEditorDataBuffered::WriteToStream(TStream& Stream) const {
  if (Size == 0) return;
  PosVQEdit p;
  InitPos(p);
  WriteRangeToStream(Stream, p, Size);
}

int64_t TVQEditorDataBuffered::WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const {
  PosVQEdit p = Placed(Pos);
  if (Stop < p.Offset) {
    std::swap(p.Offset, Stop);
    InitPos(p);
  }
  TStream* source = BackingStream();
  std::unique_ptr<uint8_t[]> copy;  // one block's worth, for stream-to-stream copies
  TVQDataBuffer* b = p.Block;
  int32_t off = p.BlockOffset;
  for (int64_t left = Stop - p.Offset; left > 0 && b; b = b->Next, off = 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(b->Length - off, left));
    if (n <= 0) continue;
    if (b->StreamPos < 0) {
      Stream.WriteBuffer(b->Bytes.get() + off, n);
    } else if (RandomAccess && source) {
      // Straight from the backing stream: the block stays out of memory and out of the cache.
      if (!copy) copy = std::make_unique_for_overwrite<uint8_t[]>(kDataBlockSize);
      b->ReadCleanBytes(*source, off, n, copy.get());
      Stream.WriteBuffer(copy.get(), n);
    } else {
      TBlockPin pin(b, source, RandomAccess);
      Stream.WriteBuffer(pin.Bytes() + off, n);
    }
    left -= n;
  }
  return Stop;
}
