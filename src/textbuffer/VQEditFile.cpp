// The file text buffer: opening, new texts, file dates and change detection (saving: VQEditFileSave.cpp).
#include "textbuffer/VQEditFile.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "platform/fileinfo.h"
#include "platform/filelock.h"
#include "textbuffer/VQEditFileBudget.h"

namespace {

std::atomic<int64_t> lazyLoadThreshold{TVQEditorFile::LazyLoadThreshold};

// Detaches a buffer's observer for a load and gives it back afterwards with its EndReset, also when the load
// raises, so that the observer always sees one balanced reset.
class TObserverPause {
 public:
  explicit TObserverPause(TVQEditorData& Data) : data_(Data), observer_(Data.Observer) {
    if (observer_) observer_->BeginReset();
    data_.Observer = nullptr;
  }
  ~TObserverPause() {
    data_.Observer = observer_;
    if (observer_) observer_->EndReset();
  }
  TObserverPause(const TObserverPause&) = delete;
  TObserverPause& operator=(const TObserverPause&) = delete;

 private:
  TVQEditorData& data_;
  IVQLinearEditor* observer_;
};

// Two local times are equal when they agree to the millisecond.
bool SameMillisecond(TDateTime A, TDateTime B) {
  constexpr double kMillisecondsPerDay = 86400000.0;
  return std::llround(A * kMillisecondsPerDay) == std::llround(B * kMillisecondsPerDay);
}

}  // namespace

int64_t EditFileLazyLoadThreshold() { return lazyLoadThreshold.load(std::memory_order_relaxed); }

TLazyLoadThreshold::TLazyLoadThreshold(int64_t Bytes) : earlier_(lazyLoadThreshold.exchange(Bytes)) {}

TLazyLoadThreshold::~TLazyLoadThreshold() { lazyLoadThreshold.store(earlier_); }

plat::TSharedFileStream* TVQEditorFile::KeptFile() const {
  if (StreamOwner()) return nullptr;
  return dynamic_cast<plat::TSharedFileStream*>(BackingStream());
}

void TVQEditorFile::NewFile(TVQEditDataFormat Format) {
  if (Observer) Observer->BeginReset();
  ClearData();
  FileName.clear();
  Modified = false;
  ReadOnly = false;
  ReadOnlyAttribute = false;
  FileDate = -1.0;
  DataFormat = Format;
  ApplyFormat();
  if (Observer) Observer->EndReset();
}

void TVQEditorFile::OpenFileAs(const std::u16string& Name, bool KeepOpen, bool LockFile, bool CheckWritable,
                               TVQEditDataFormat Format) {
  using plat::TFileShare;
  using plat::TSharedFileStream;
  if (!KeepOpen) LockFile = false;
  plat::TFileStatus status;
  ReadOnlyAttribute = plat::GetFileStatus(Name, status) && status.ReadOnly;
  const TFileShare share = LockFile ? TFileShare::DenyWrite : TFileShare::DenyNone;
  std::unique_ptr<TSharedFileStream> file;
  if (ReadOnlyAttribute) {
    if (CheckWritable) ReadOnly = true;
    file = std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenRead, share);
  } else if (!LockFile && !CheckWritable) {
    file = std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenRead, TFileShare::DenyNone);
    ReadOnly = false;
  } else {
    try {
      file = std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenReadWrite, share);
      ReadOnly = false;
    } catch (const Exception&) {
      // Another holder keeps it from being written, or we may not: read it whole and do not hold it.
      file = std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenRead, TFileShare::DenyNone);
      ReadOnly = true;
      KeepOpen = false;
    }
  }
  const bool keep = KeepOpen && (LockFile || file->Size() >= EditFileLazyLoadThreshold());
  // The date of the very file that is loaded, even when the name is replaced meanwhile.
  plat::TFileStatus opened;
  const bool haveDate = plat::GetHandleStatus(file->Handle(), opened);
  // The stream is closed exactly once: by the buffer when it keeps it (also when the load fails), else here.
  std::unique_ptr<TStream> stream = std::move(file);
  LoadFromStream(stream, keep, true, Format);
  FileName = Name;
  Modified = false;
  if (haveDate)
    FileDate = plat::LocalDateTimeOf(opened.LastWrite);
  else
    ReadFileDate(Name);
}

void TVQEditorFile::OpenFile(const std::u16string& Name, bool KeepOpen, bool LockFile, bool CheckWritable) {
  TObserverPause pause(*this);
  OpenFileAs(Name, KeepOpen, LockFile, CheckWritable, DefaultDataFormat);
  DetectFormat(false, true, false);
}

void TVQEditorFile::LoadFromText(std::u16string_view Text) {
  if (Text.empty()) {
    NewFile(6);
    return;
  }
  TObserverPause pause(*this);
  NewFile(6);
  const int64_t bytes = 2 * static_cast<int64_t>(Text.size());
  if (bytes <= kDataBlockSize) AddBlockAfter(nullptr, static_cast<int32_t>(bytes), -1);
  InsertTextAt(Text, 0);
  Modified = false;
}

void TVQEditorFile::LoadFromEncoded(std::string_view Bytes, TVQEditDataFormat Format) {
  if (Bytes.empty()) {
    NewFile(Format);
    return;
  }
  TObserverPause pause(*this);
  NewFile(Format);
  if (static_cast<int64_t>(Bytes.size()) <= kDataBlockSize)
    AddBlockAfter(nullptr, static_cast<int32_t>(Bytes.size()), -1);
  PosVQEdit p;
  InitPos(p);
  InsertEncoded(p, Bytes, Format);
}

void TVQEditorFile::AssignFileName(const std::u16string& Name) {
  FileName = Name;
  Modified = false;
  ReadFileDate(Name);
}

void TVQEditorFile::ReadFileDate(const std::u16string& Name) {
  TDateTime t;
  if (plat::GetFileLastWriteTime(Name, t)) FileDate = t;
}

void TVQEditorFile::UpdateFileDate() { ReadFileDate(FileName); }

bool TVQEditorFile::ChangedOnDisk() {
  plat::TFileStatus status;
  if (!plat::GetFileStatus(FileName, status)) return false;
  if (!Modified && status.ReadOnly != ReadOnlyAttribute) {
    ReadOnlyAttribute = status.ReadOnly;
    ReadOnly = status.ReadOnly;
  }
  if (status.IsFolder) return false;
  if (const plat::TSharedFileStream* kept = KeptFile()) {
    // Written in place while we read from it, or another file now under its name (perhaps with the old date).
    plat::TFileStatus held;
    if (!kept->Unchanged()) return true;
    if (plat::GetHandleStatus(kept->Handle(), held) && !(held.Identity == status.Identity)) return true;
  }
  return !SameMillisecond(plat::LocalDateTimeOf(status.LastWrite), FileDate);
}
