// Shared targets during the run: a file's part (memory, then a private temporary file), the texts around items,
// the list of targets with their spool files, committing parts and the target order.
#include "core/TarvexTargetShared.h"

#include <algorithm>

#include "core/TarvexTargetCore.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexInvariants.h"
#include "model/TarvexResultsRecords.h"
#include "platform/fileops.h"
#include "platform/stream.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// A stream onto a new private temporary file, removed when the stream goes.
class TTempFileStream : public TFileStream {
 public:
  explicit TTempFileStream(const std::u16string& Name) : TFileStream(Name, fmOpenReadWrite) {}
  // The name is copied before Close, and the removal comes after it, because some platforms refuse
  // to delete a file that is still open.
  ~TTempFileStream() override {
    const std::u16string Name = FileName();
    try {
      Close();
    } catch (...) {
      // A destructor must not throw; the file is removed below either way.
    }
    plat::RemoveFile(Name);
  }
};

// Used both for a part that outgrows memory and for a target's spool. Either is written first and
// read back later through the same stream, hence the read-write mode.
std::unique_ptr<TFileStream> NewTempStream() {
  return std::make_unique<TTempFileStream>(CreateTempFileName(kTempPrefixSharedTarget));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Parts

TSharedTargetPart::~TSharedTargetPart() = default;

// Bytes stay in memory_ until a write would pass the limit; from then on everything goes to
// spill_. With the default limit of 4194304 and 4194300 bytes held, 4 more still fit, while 5 more
// move the part to a file.
void TSharedTargetPart::Write(std::string_view Bytes) {
  if (Bytes.empty()) return;
  if (!spill_ && size_ + int64_t(Bytes.size()) > memoryLimit_) {
    spill_ = NewTempStream();
    spill_->WriteBuffer(memory_.data(), int64_t(memory_.size()));
    // Swapping with an empty string gives the memory back; clear() could keep the capacity.
    std::string().swap(memory_);
  }
  if (spill_)
    spill_->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  else
    memory_.append(Bytes);
  // Counted last, so a write that throws leaves size_ unchanged.
  size_ += int64_t(Bytes.size());
}

// The separator depends on Items, not on the size, so an empty first item is still followed by
// one. In a single-byte format with ", " between, the items "ab" and "c" start at 0 and 4, and the
// part ends at 5.
int64_t TSharedTargetPart::WriteItem(const TSharedTargetTexts& Texts, std::string_view Bytes) {
  if (Items > 0) Write(EncodeTargetText(Texts.Between, Texts.BetweenBytes, Format));
  const int64_t Start = size_;
  Write(Bytes);
  ++Items;
  return Start;
}

void TSharedTargetPart::CopyTo(TStream& Out) {
  if (!spill_) {
    Out.WriteBuffer(memory_.data(), int64_t(memory_.size()));
    return;
  }
  spill_->SetPosition(0);
  Out.CopyFrom(*spill_, size_);
  // Back to the end, so that a later Write appends instead of overwriting what was just copied.
  spill_->Seek(0, TSeekOrigin::soEnd);
}

// ---------------------------------------------------------------------------------------------------------
// Texts

void TSharedTargetTexts::Settle(const TTarvexAction& A) {
  *this = TSharedTargetTexts();
  const bool Find = A.ActionType == atFind || A.ActionType == atFindName;
  Bytes = A.IsBinary() && !Find;
  std::u16string LineBreak = A.TargetLineBreakStyle == lbsLF   ? u"\n"
                             : A.TargetLineBreakStyle == lbsCR ? u"\r"
                                                               : u"\r\n";
  switch (A.CollectBetweenType) {
    case cbtLineBreak:
      Between = LineBreak;
      // Narrowing unit by unit loses nothing here, since CR and LF are both below 0x80.
      BetweenBytes.assign(LineBreak.begin(), LineBreak.end());
      break;
    case cbtAll:
    case cbtSame:
      Between = A.CollectTextBetween;
      BetweenBytes = A.CollectBytesBetween;
      break;
    // Between stays empty for this type, so items of one file follow one another directly.
    case cbtFile:
      BetweenFiles = A.CollectTextBetweenFiles;
      BetweenFilesBytes = A.CollectBytesBetweenFiles;
      break;
    case cbtDual:
      Between = A.CollectTextBetween;
      BetweenBytes = A.CollectBytesBetween;
      BetweenFiles = A.CollectTextBetweenFiles;
      BetweenFilesBytes = A.CollectBytesBetweenFiles;
      DualBetween = true;
      break;
    default: break;
  }
  if (A.CollectHeaderFooter) {
    // Find actions leave the source header and footer empty even when the action has them set; the
    // target's own are taken for every action type.
    if (!Find) {
      SourceHeader = A.CollectTextHeaderSource;
      SourceFooter = A.CollectTextFooterSource;
      SourceHeaderBytes = A.CollectBytesHeaderSource;
      SourceFooterBytes = A.CollectBytesFooterSource;
    }
    TargetHeader = A.CollectTextHeaderTarget;
    TargetFooter = A.CollectTextFooterTarget;
    TargetHeaderBytes = A.CollectBytesHeaderTarget;
    TargetFooterBytes = A.CollectBytesFooterTarget;
  }
}

// Items and separators are encoded one at a time and then joined. In a stateful format the bytes
// depend on what precedes them, so pieces encoded apart could not simply be joined.
uint8_t TargetWriteFormat(uint8_t Format) {
  return StatefulDataFormats.Contains(TVQEditDataFormat(Format)) ? uint8_t(dfUtf16LE) : Format;
}

std::string EncodeTargetText(std::u16string_view Text, std::string_view Bytes, uint8_t Format) {
  if (Format == dfBytes) {
    // For a byte target the given bytes win. Text that comes without bytes falls through and is
    // encoded in the single-byte default.
    if (!Bytes.empty() || Text.empty()) return std::string(Bytes);
    Format = SingleByteDataFormat;
  }
  return EncodeForTarget(Text, TargetWriteFormat(Format));
}

void SortUniqueEntries(std::vector<TResultsUniqueMatch*>& List, TResultsSortMatchesOption Sort, bool CaseSensitive) {
  const auto Text = [&](const TResultsUniqueMatch* A, const TResultsUniqueMatch* B) {
    // Texts are compared only when both entries lack bytes; if either has some, the bytes decide.
    return A->Bytes.empty() && B->Bytes.empty() ? CompareUniqueTexts(A->Text, B->Text, CaseSensitive)
                                                : CompareUniqueBytes(A->Bytes, B->Bytes, CaseSensitive);
  };
  switch (Sort) {
    case rsmAlphaInc:
      std::stable_sort(List.begin(), List.end(), [&](auto* A, auto* B) { return Text(A, B) < 0; });
      break;
    case rsmAlphaDec:
      // Descending order tests for > 0 instead of reversing the ascending list, so equal entries
      // keep their incoming order both ways.
      std::stable_sort(List.begin(), List.end(), [&](auto* A, auto* B) { return Text(A, B) > 0; });
      break;
    case rsmTotalInc:
      std::stable_sort(List.begin(), List.end(), [](auto* A, auto* B) { return A->MatchCount < B->MatchCount; });
      break;
    default: std::stable_sort(List.begin(), List.end(), [](auto* A, auto* B) { return A->MatchCount > B->MatchCount; });
  }
}

void WriteUniqueEntries(TSharedTargetPart& Part, const TSharedTargetTexts& Texts,
                        const std::vector<TResultsUniqueMatch*>& List, bool Landings) {
  for (TResultsUniqueMatch* U : List) {
    const int64_t Start = Part.WriteItem(Texts, EncodeTargetText(U->Text, U->Bytes, Part.Format));
    // The landing runs from the entry's first byte to the part's size after it, so the separator
    // before the entry is left out.
    if (Landings) Part.Landings.push_back({nullptr, U, Start, Part.Size()});
  }
}

// ---------------------------------------------------------------------------------------------------------
// The targets

TSharedTargets::~TSharedTargets() { DiscardAll(); }

void TSharedTargets::Start(const TTarvexAction& Action) {
  // Called before the hold because DiscardAll takes lock_ itself.
  DiscardAll();
  auto Settled = std::make_shared<TSharedTargetTexts>();
  Settled->Settle(Action);
  plat::TLockHold hold(lock_);
  // A new object replaces the old one, so a holder of the earlier pointer keeps its texts
  // unchanged.
  Texts = std::move(Settled);
  Order = Action.TargetOrder;
  matchesDropped_ = false;
}

// Only the first call for a path uses Wanted; later callers get the stored format and must encode
// in it. The entry made here has no spool and no parts until a Commit.
uint8_t TSharedTargets::FormatFor(const std::u16string& Path, uint8_t Wanted, bool SourceHadBOM) {
  plat::TLockHold hold(lock_);
  auto& T = targets_[Path];
  if (!T) {
    T = std::make_unique<TTarget>();
    T->Path = Path;
    T->Format = Wanted;
    T->SourceHadBOM = SourceHadBOM;
  }
  return T->Format;
}

void TSharedTargets::Commit(TSharedTargetPart& Part) {
  plat::TLockHold hold(lock_);
  auto& Slot = targets_[Part.Path];
  if (!Slot) {
    Slot = std::make_unique<TTarget>();
    Slot->Path = Part.Path;
    Slot->Format = Part.Format;
    Slot->SourceHadBOM = Part.SourceHadBOM;
  }
  TTarget& T = *Slot;
  // Read while lock_ is held, and T.Lock is taken before lock_ is released. DropMatches therefore
  // either set the flag earlier, and the landings are left out below, or it waits for this target
  // and clears them after the part is recorded.
  const bool Dropped = matchesDropped_.load();
  // The copy runs under the target's own lock only, so files writing other targets go on meanwhile.
  std::lock_guard<std::mutex> holdTarget(T.Lock);
  hold.Release();
  if (!T.Spool) T.Spool = NewTempStream();
  TSpooled S;
  // The offset is the spool's real end, not the sum of the lengths. If 100 recorded bytes are
  // followed by 10 from a failed copy, the next part starts at 110.
  S.Offset = T.Spool->Seek(0, TSeekOrigin::soEnd);
  S.Length = Part.Size();
  // A copy that fails leaves bytes past the recorded parts, which are never read.
  Part.CopyTo(*T.Spool);
  S.SourcePath = Part.SourcePath;
  S.SourceDate = Part.SourceDate;
  S.Items = Part.Items;
  S.Source = Part.Source;
  if (!Dropped) S.Landings = std::move(Part.Landings);
  // Recorded only after the copy succeeded; an exception before this point leaves Parts as it was.
  T.Parts.push_back(std::move(S));
}

void TSharedTargets::DropMatches() {
  plat::TLockHold hold(lock_);
  // Set before the lists are emptied, so that commits starting later keep no landings.
  matchesDropped_ = true;
  for (auto& [Path, T] : targets_) {
    std::lock_guard<std::mutex> holdTarget(T->Lock);
    for (auto& P : T->Parts) std::vector<TSharedLanding>().swap(P.Landings);
  }
}

void TSharedTargets::DiscardAll() {
  std::map<std::u16string, std::unique_ptr<TTarget>> Gone;
  {
    plat::TLockHold hold(lock_);
    // Swapped out under the lock but destroyed after it is released, so closing and deleting files
    // does not hold up other threads.
    Gone.swap(targets_);
  }
  // The spool files are removed as their streams go.
}

std::vector<std::unique_ptr<TSharedTargets::TTarget>> TSharedTargets::TakeAll() {
  std::vector<std::unique_ptr<TTarget>> Out;
  plat::TLockHold hold(lock_);
  for (auto& [Path, T] : targets_)
    if (!T->Parts.empty()) Out.push_back(std::move(T));
  targets_.clear();
  return Out;
}

// The pointers refer into Target.Parts and hold only while that vector is unchanged.
std::vector<const TSharedTargets::TSpooled*> TSharedTargets::Ordered(const TTarget& Target, TTargetOrder Order) {
  std::vector<const TSpooled*> Out;
  Out.reserve(Target.Parts.size());
  for (const auto& P : Target.Parts) Out.push_back(&P);
  // Stable, so parts that tie, such as two with the same item count, stay in commit order.
  // Descending orders swap the operands, which keeps the comparison strict.
  const auto By = [&](auto Less) { std::stable_sort(Out.begin(), Out.end(), Less); };
  switch (Order) {
    case toAlphaInc: By([](const TSpooled* A, const TSpooled* B) { return A->SourcePath < B->SourcePath; }); break;
    case toAlphaDec: By([](const TSpooled* A, const TSpooled* B) { return B->SourcePath < A->SourcePath; }); break;
    case toTotalInc: By([](const TSpooled* A, const TSpooled* B) { return A->Items < B->Items; }); break;
    case toTotalDec: By([](const TSpooled* A, const TSpooled* B) { return B->Items < A->Items; }); break;
    case toNewOld: By([](const TSpooled* A, const TSpooled* B) { return B->SourceDate < A->SourceDate; }); break;
    case toOldNew: By([](const TSpooled* A, const TSpooled* B) { return A->SourceDate < B->SourceDate; }); break;
    default: break;
  }
  return Out;
}

std::string TSharedTargets::Fault() const {
  plat::TLockHold hold(lock_);
  for (const auto& [Path, Target] : targets_) {
    if (!Target) return "a null target";
    std::lock_guard<std::mutex> holdTarget(Target->Lock);
    if (Target->Path != Path) return "a target listed under another path";
    if (!Target->Parts.empty() && !Target->Spool) return "a target with parts and no spool";
    const int64_t SpoolSize = Target->Spool ? Target->Spool->Size() : 0;
    int64_t End = 0;
    for (const TSpooled& Part : Target->Parts) {
      // A failed copy may leave bytes between two parts; parts never overlap or run past the spool.
      if (Part.Offset < End || Part.Length < 0) return "a spooled part overlapping the one before";
      // The next part may start here or later: after a part at 0 of length 100, an offset of 110
      // passes and 90 is reported.
      End = Part.Offset + Part.Length;
      if (End > SpoolSize) return "a spooled part past the end of its spool";
      for (const TSharedLanding& L : Part.Landings) {
        // The two negations are equal when both pointers are null or both are set; exactly one
        // must be set.
        if (!L.Match == !L.Unique) return "a landing with neither or both of a match and a unique entry";
        if (L.Start < 0 || L.Start > L.Stop || L.Stop > Part.Length) return "a landing outside its part";
      }
    }
  }
  return {};
}

void CheckInvariants([[maybe_unused]] const TSharedTargets& Targets, [[maybe_unused]] const char* Step) {
#if !defined(NDEBUG) || defined(TARVEX_MODEL_CHECKS)
  // Fault takes the locks and walks every landing, a cost that builds without the check do not
  // pay.
  if (std::string Fault = Targets.Fault(); !Fault.empty()) FailInvariant("shared targets", Step, Fault);
#endif
}
