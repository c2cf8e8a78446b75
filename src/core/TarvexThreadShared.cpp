// The worker's side of targets fed by several files (TarvexTargetShared.h): while a file is searched, each item
// it gives (the matched text of a search, the collected text of a collect, a split match, a merged file as a
// whole, a file's grouped unique texts) goes into the file's own part for its target, with the per-source
// header before the first item, the between text between items and the per-source footer after the last. When
// the file has succeeded its parts are committed to the controller; when it failed, gave nothing or the run was
// aborted, they are dropped and nobody else's output is touched.
#include <algorithm>
#include <unordered_set>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexTargetShared.h"
#include "core/TarvexThread.h"
#include "model/PathExtract.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexTargetControl.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBinary.h"

namespace {

// The bytes of a range of Data in the writing format of a target in Format (the raw bytes when they agree).
std::string EncodedRange(const TVQEditorData& Data, uint8_t Format, int64_t Start, int64_t Stop) {
  PosVQEdit Pos;
  Pos.Offset = Start;
  Data.InitPos(Pos);
  std::string Bytes;
  const uint8_t Write = TargetWriteFormat(Format);
  if (Write == dfBytes)
    Data.GetRangeBytes(Pos, Bytes, Stop);
  else
    Data.GetRangeEncoded(Pos, TVQEditDataFormat(Write), Stop, Bytes);
  return Bytes;
}

}  // namespace

bool TTarvexThread::SharesTargets() const {
  if (ExecutionMode == emPreview) return false;
  const TActionType T = Action->ActionType;
  if (T == atSplit) return true;
  if (T != atSearch && T != atCollect && T != atMerge) return false;
  const TTargetType Target = Action->TargetType;
  return Target == ttSingle || Target == ttReplacement || Target == ttPlaceholders;
}

uint8_t TTarvexThread::SharedWantedFormat() const {
  if (Action->IsBinary()) return dfBytes;
  if (Action->TargetEncoding != kOriginalTargetEncoding) return Action->TargetEncoding;
  return DataFormat != dfBytes ? DataFormat : uint8_t(SingleByteDataFormat);
}

const std::u16string& TTarvexThread::SharedFileTarget() {
  if (!SharedFilePath.empty()) return SharedFilePath;
  if (Action->TargetType == ttSingle) {
    if (!TFileControl::IsValidPath(Action->TargetLocation))
      throw ETarvexCoreException(tveTargetFail, QuotedText(u"Unable to create target file ", Action->TargetLocation));
    SharedFilePath = Action->TargetLocation;
    return SharedFilePath;
  }
  if (Action->ActionType == atMerge && Action->TargetType == ttReplacement) {
    // The file that decided the merge names the target: the replacement of its last match, else the matched text.
    TTarvexMatcher& M = *MainMatcher();
    std::u16string Matched;
    PosVQEdit Pos;
    Pos.Offset = M.MatchStart;
    Data->InitPos(Pos);
    Data->GetRangeText(Pos, Matched, M.MatchEnd);
    MatchStart = M.MatchStart;
    MatchStop = M.MatchEnd;
    const std::u16string Name = BuildCollected(M, Matched);
    if (!TFileControl::IsValidPath(Name)) throw ETarvexCoreException(tveInvalidTargetReplacement, Name);
    SharedFilePath = Name;
    return SharedFilePath;
  }
  if (!SharedControl)
    SharedControl =
        std::make_unique<TTargetControl>(false, Action->TargetType, Action->TargetDest, Action->TargetLocation, nullptr,
                                         &Core.TargetRoots, &Core.TargetArchiveNumbers, &Core.TargetFolderNumbers);
  // The search root of a file is the marked folder it was listed from.
  std::u16string Root;
  Shared([&] { Root = MarkedFolderAbove(Item); });
  SharedControl->SetSearchRoot(Root);
  SharedControl->PrepareTarget(ItemPath, true, SharedFilePath);
  return SharedFilePath;
}

TSharedTargetPart& TTarvexThread::SharedPartFor(const std::u16string& Path, uint8_t Wanted) {
  for (auto& P : SharedParts)
    if (P->Path == Path) return *P;
  bool HadBOM = false;
  if (auto* Bin = dynamic_cast<TVQEditorDataBinary*>(Data.get())) HadBOM = Bin->HasSignature;
  int64_t Limit = kSharedPartMemoryLimit;
  uint8_t Format = Wanted;
  Shared([&] {
    Limit = Core.SharedTargets->PartMemoryLimit;
    Format = Core.SharedTargets->FormatFor(Path, Wanted, HadBOM);
    if (!SharedTexts) SharedTexts = Core.SharedTargets->Texts;
  });
  auto Part = std::make_unique<TSharedTargetPart>(Limit);
  Part->Path = Path;
  Part->SourcePath = ItemPath;
  Part->Format = Format;
  Part->SourceHadBOM = HadBOM;
  // A worker the run gave up on writes on into nothing: its parts are never committed.
  if (!SharedTexts) SharedTexts = std::make_shared<TSharedTargetTexts>();
  const TSharedTargetTexts* Texts = SharedTexts.get();
  if (Texts && (!Texts->SourceHeader.empty() || !Texts->SourceHeaderBytes.empty())) {
    const std::u16string Header =
        Clones->PathExtracter ? Clones->PathExtracter->Expand(Texts->SourceHeader, true) : Texts->SourceHeader;
    Part->Write(EncodeTargetText(Header, Texts->SourceHeaderBytes, Format));
  }
  SharedParts.push_back(std::move(Part));
  return *SharedParts.back();
}

void TTarvexThread::WriteSharedItem(TSharedTargetPart& Part, const std::string& Bytes) {
  const int64_t Start = Part.WriteItem(*SharedTexts, Bytes);
  if (LastStoredMatch && !CountOnly) Part.Landings.push_back({LastStoredMatch, nullptr, Start, Part.Size()});
}

void TTarvexThread::ShareMatch() {
  if (Action->GroupMatches) return;  // grouped texts are written at the end of the file or of the run
  TSharedTargetPart& Part = SharedPartFor(SharedFileTarget(), SharedWantedFormat());
  WriteSharedItem(Part, EncodedRange(*Data, Part.Format, MatchStart, MatchStop));
}

void TTarvexThread::ShareCollected(const std::u16string& Collected) {
  if (Action->GroupMatches) return;
  TSharedTargetPart& Part = SharedPartFor(SharedFileTarget(), SharedWantedFormat());
  WriteSharedItem(Part, EncodeTargetText(Collected, {}, Part.Format));
}

void TTarvexThread::ShareSplit(TTarvexMatcher& M) {
  // The replacement names the file the match goes into; a name that is no valid path routes it nowhere.
  const std::u16string Name = BuildCollected(M, {});
  if (Name.empty() || !TFileControl::IsValidPath(Name)) return;
  if (LastStoredMatch) LastStoredMatch->SetReplacement(Name);
  TSharedTargetPart& Part = SharedPartFor(Name, SharedWantedFormat());
  WriteSharedItem(Part, EncodedRange(*Data, Part.Format, MatchStart, MatchStop));
}

void TTarvexThread::DropSharedLandings() {
  for (auto& P : SharedParts) std::vector<TSharedLanding>().swap(P->Landings);
  Shared([&] { Core.DropTargetMatches(); });
}

void TTarvexThread::FinishSharedOutput() {
  const bool Shares = SharesTargets();
  const bool Succeeded = Shares && Source && Source->ErrorType == tveNone && Source->Matched && !CheckAbort();
  SharedFilePath.clear();
  if (!Succeeded) {
    SharedParts.clear();
    return;
  }
  const TActionType Type = Action->ActionType;
  try {
    if (Type == atMerge && Data) {
      // A merged file goes in as a whole.
      TSharedTargetPart& Part = SharedPartFor(SharedFileTarget(), SharedWantedFormat());
      WriteSharedItem(Part, EncodedRange(*Data, Part.Format, 0, Data->Size));
    } else if (Action->GroupMatches && !Action->GroupFiles && (Type == atSearch || Type == atCollect)) {
      // The file's unique texts, in the collect sort order.
      std::vector<TResultsUniqueMatch*> List;
      for (auto& U : Source->UniqueMatches) List.push_back(U.get());
      SortUniqueEntries(List, Action->CollectSort, MainMatcher()->Part.CaseSensitive);
      if (!List.empty()) {
        TSharedTargetPart& Part = SharedPartFor(SharedFileTarget(), SharedWantedFormat());
        // Quick execution drops the file's entries when the results take the file.
        WriteUniqueEntries(Part, *SharedTexts, List, ExecutionMode != emQuick && !CountOnly);
      }
    }
    TDateTime Date = 0;
    Shared([&] { Date = Source->FileDate(); });
    // Matches taken back after they were written (sections that did not qualify) keep no landing.
    std::unordered_set<const TResultsMatch*> Kept;
    for (auto& M : Source->Matches) Kept.insert(M.get());
    for (auto& P : SharedParts) {
      const TSharedTargetTexts& T = *SharedTexts;
      if (!T.SourceFooter.empty() || !T.SourceFooterBytes.empty()) {
        const std::u16string Footer =
            Clones->PathExtracter ? Clones->PathExtracter->Expand(T.SourceFooter, true) : T.SourceFooter;
        P->Write(EncodeTargetText(Footer, T.SourceFooterBytes, P->Format));
      }
      P->Source = Source.get();
      P->SourceDate = Date;
      P->Landings.erase(std::remove_if(P->Landings.begin(), P->Landings.end(),
                                       [&](const TSharedLanding& L) { return L.Match && !Kept.count(L.Match); }),
                        P->Landings.end());
      Shared([&] { Core.SharedTargets->Commit(*P); });
    }
  } catch (const ETarvexOverallException&) {
    SharedParts.clear();
    throw;
  } catch (const ETarvexCoreException& e) {
    Source->ErrorType = e.ErrorType;
    Source->ErrorText = e.Message();
  } catch (const Exception& e) {
    Source->ErrorType = tveTargetFail;
    Source->ErrorText = e.Message();
  }
  SharedParts.clear();
}
