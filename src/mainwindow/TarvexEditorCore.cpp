#include "mainwindow/TarvexEditorCore.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "core/TarvexConverterSeam.h"
#include "mainwindow/DMCommon.h"
#include "model/TarvexArchive.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexRunHistories.h"
#include "model/TarvexTargetControl.h"
#include "model/TarvexUndo.h"
#include "pattern/VQHTMLEncodingDetector.h"
#include "platform/dirlist.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/rwsync.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "textbuffer/VQXMLread.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// Template with its first "%s" replaced by Value.
std::u16string FormatWith(std::u16string_view Template, std::u16string_view Value) {
  std::u16string out(Template);
  const size_t at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, Value);
  return out;
}

// The file-name part of a path or of an archive member's inner path.
std::u16string NameOf(const std::u16string& Path) {
  const size_t slash = Path.find_last_of(u'/');
  return slash == std::u16string::npos ? Path : Path.substr(slash + 1);
}

// The formats the XML declaration can be read in while it is looked for.
bool DeclarationReadable(TVQEditDataFormat Format) {
  switch (Format) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 140:
    case 141:
    case 142:
    case 143: return true;
    default: return false;
  }
}

// Frees an acquired archive when loading ends, also after an exception.
class TArchiveHold {
 public:
  explicit TArchiveHold(TListedArchive* Archive) : archive_(Archive) {}
  ~TArchiveHold() {
    if (archive_) ArchiveList.ReleaseArchive(archive_, false, true);
  }
  TArchiveHold(const TArchiveHold&) = delete;
  TArchiveHold& operator=(const TArchiveHold&) = delete;

 private:
  TListedArchive* archive_;
};

}  // namespace

size_t RecordMatchCount(const TResultsFile& File) {
  if (File.IsTarget()) return static_cast<const TResultsFileTarget&>(File).Replacements.size();
  return static_cast<size_t>(static_cast<const TResultsFileSource&>(File).Matches.size());
}

TResultsMatch* RecordMatch(const TResultsFile& File, size_t Index) {
  if (File.IsTarget()) return static_cast<const TResultsFileTarget&>(File).Replacements[Index];
  return static_cast<const TResultsFileSource&>(File).Matches.Items()[Index].get();
}

bool& MatchReplacedFlag(TResultsMatch& Match, const TResultsFile& File) {
  return File.IsTarget() ? Match.TargetReplaced : Match.SourceReplaced;
}

int64_t MatchStartIn(const TResultsMatch& Match, const TResultsFile& File) {
  return File.IsTarget() ? Match.TargetStart : Match.FileStart;
}

int64_t MatchStopIn(const TResultsMatch& Match, const TResultsFile& File) {
  return File.IsTarget() ? Match.TargetStop : Match.FileStop;
}

TTarvexEditorCore::TTarvexEditorCore(TUndoActionKind Kind) : UndoKind(Kind), data_(std::make_unique<TVQEditorFile>()) {
  data_->NewFile(dfUtf16LE);
  FileDataFormat = data_->DataFormat;
  Corrector.BeginPass();
}

TTarvexEditorCore::~TTarvexEditorCore() { DeleteTempFile(tempFile_); }

TTarvexPrefs* TTarvexEditorCore::ActivePrefs() const {
  if (Prefs) return Prefs;
  return HasSearchPrefs() ? dynamic_cast<TTarvexPrefs*>(&SearchPrefs()) : nullptr;
}

TTarvexSearchPrefs* TTarvexEditorCore::BasePrefs() const {
  if (Prefs) return Prefs;
  return HasSearchPrefs() ? &SearchPrefs() : nullptr;
}

void TTarvexEditorCore::ReportError(const std::u16string& Text) {
  if (OnError)
    OnError(Text);
  else if (DM())
    DM()->ShowErrorMessage(u"Tarvex", Text);
  else
    std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(Text).c_str());
}

// A link at the path is removed as a link; a folder is never removed with what it holds.
void TTarvexEditorCore::DeleteTempFile(const std::u16string& Path) {
  if (!Path.empty()) plat::RemoveFile(Path);
}

// ---- The results link.

void TTarvexEditorCore::ClearResultsLink(bool TakeFormat) {
  ++linkGeneration_;
  results_ = nullptr;
  resultsFile_ = nullptr;
  matchFlags_.clear();
  if (TakeFormat) FileDataFormat = data_->DataFormat;
}

void TTarvexEditorCore::SetResultsLink(TTarvexResults* Results, TResultsFile* File) {
  ++linkGeneration_;
  results_ = Results;
  resultsFile_ = File;
}

int TTarvexEditorCore::SetMatchFlags(const std::vector<TResultsMatch*>& Matches, bool Value) {
  if (!resultsFile_) return 0;
  TFSWriteHold hold(results_ ? &results_->Lock : nullptr, false);
  int changed = 0;
  for (TResultsMatch* m : Matches) {
    bool& flag = MatchReplacedFlag(*m, *resultsFile_);
    if (flag != Value) {
      flag = Value;
      ++changed;
    }
  }
  return changed;
}

void TTarvexEditorCore::ToggleMatchFlags(const std::vector<TResultsMatch*>& Matches) {
  if (!resultsFile_) return;
  TFSWriteHold hold(results_ ? &results_->Lock : nullptr, false);
  for (TResultsMatch* m : Matches) {
    bool& flag = MatchReplacedFlag(*m, *resultsFile_);
    flag = !flag;
  }
}

bool TTarvexEditorCore::IsLinkedToResults() const {
  if (!resultsFile_ || !results_) return false;
  const TActionType type = results_->ActionType;
  if (type == atFind || type == atFindName || type == atRename) return false;
  return resultsFile_->HasMatches();
}

bool TTarvexEditorCore::CanReplaceMatches() const {
  if (!resultsFile_ || !results_) return false;
  if (results_->ActionType != atReplace && results_->ActionType != atDelete) return false;
  if (resultsFile_->IsTarget()) return !static_cast<const TResultsFileTarget*>(resultsFile_)->Replacements.empty();
  return resultsFile_->MatchCount() > 0 && RecordMatchCount(*resultsFile_) > 0;
}

// ---- Opening.

void TTarvexEditorCore::NewFile(TVQEditDataFormat Format) {
  data_->NewFile(Format);
  ResetCorrector();
}

void TTarvexEditorCore::OpenAsBytes(const std::u16string& FileName, const std::u16string& LoadPath) {
  data_->NewFile(dfBytes);
  data_->OpenFileAs(LoadPath, true, false, true, dfBytes);
  FileDataFormat = dfBytes;
  if (LoadPath != FileName) data_->AssignFileName(FileName);
}

bool TTarvexEditorCore::ReadThroughFilter(const std::u16string& FileName, const std::u16string& LoadPath) {
  ITarvexConverter* converter = EnsureConverter(converter_, converterWithCache_, [] { return false; });
  if (!converter) return false;
  TVQEditorDataPtr text = converter->ReadWithIFilter(FileName, FileName, LoadPath, NameOf(FileName));
  if (!text) return false;
  // Data stays the same object (the editor shows it): it takes the filter's text over.
  data_->NewFile(text->DataFormat);
  data_->LoadAppendData(text);
  data_->AssignFileName(FileName);
  FileDataFormat = data_->DataFormat;
  return true;
}

void TTarvexEditorCore::DetectDataFormat(bool DetectXML, bool DetectHTML, bool DetectBinary, bool DetectUnicode,
                                         bool DetectASCII) {
  TVQEditorFile& d = *data_;
  if (DetectXML) {
    const TVQEditDataFormat before = d.DataFormat;
    if (!DeclarationReadable(before)) d.SetFormat(dfUtf8);
    bool declared = false;
    try {
      PosVQEdit pos;
      declared = DetectXMLDeclaration(d, pos, true);
    } catch (const Exception&) {
      // A declared encoding this system cannot read does not decide.
    }
    if (declared) return;
    d.SetFormat(before);
  }
  if (DetectHTML) {
    THTMLEncodingDetector detector;
    if (detector.DetectEncoding(d)) DetectBinary = DetectUnicode = DetectASCII = false;
  }
  if (DetectBinary || DetectUnicode || DetectASCII) d.DetectFormat(DetectBinary, DetectUnicode, DetectASCII);
}

void TTarvexEditorCore::LoadPlainFile(const std::u16string& FileName, const std::u16string& LoadPath,
                                      const std::u16string& InnerPath, bool UseFilter, bool FilterFirst) {
  if (UseFilter && FilterFirst && ReadThroughFilter(FileName, LoadPath)) return;
  TDataFormatChoice rule;
  if (TTarvexPrefs* prefs = ActivePrefs()) {
    rule = prefs->DataFormatFor(InnerPath, NameOf(InnerPath));
  } else {
    rule.DataFormat = DefaultDataFormat;
    rule.DetectUnicode = true;
  }
  const TVQEditDataFormat format = rule.DataFormat;
  FileDataFormat = format;
  // The stateful encodings are read as they are and held as UTF-16, the same way the search read them, so that
  // the results' positions fit the text shown.
  const bool stateful = StatefulDataFormats.Contains(format);
  data_->OpenFileAs(LoadPath, !stateful, false, true, stateful ? AnsiDataFormat : format);
  DetectDataFormat(rule.DetectXML, rule.DetectHTML, rule.DetectBinary, rule.DetectUnicode, rule.DetectASCII);
  if (stateful && data_->DataFormat == AnsiDataFormat) {
    data_->ConvertFormat(format, dfUtf16LE);
    data_->Modified = false;
  } else {
    FileDataFormat = data_->DataFormat;
  }
  TTarvexSearchPrefs* base = BasePrefs();
  if (UseFilter && base &&
      ((data_->DataFormat == dfBytes && base->IFilterBinary) || (data_->DataFormat != dfBytes && base->IFilterText)) &&
      ReadThroughFilter(FileName, LoadPath))
    return;
  if (LoadPath != FileName) data_->AssignFileName(FileName);
}

void TTarvexEditorCore::Open(const std::u16string& FileName, TTarvexResults* Results,
                             TVQEditorColumnHeaderList* ColumnHeaders, TResultsFile* File) {
  // The other core lets go of this file first, saved when it holds it modified.
  if (LinkedCore && (LinkedCore->resultsFile_ == File || plat::SameFileName(LinkedCore->data_->FileName, FileName))) {
    if (LinkedCore->data_->Modified) LinkedCore->Save();
    LinkedCore->NewFile(dfUtf16LE);
    LinkedCore->ClearResultsLink(true);
  }
  ClearResultsLink(false);
  Corrector.Clear();
  Corrector.BeginPass();

  std::u16string newTemp, extracted;
  auto finish = [&] {
    // The previous decompressed copy goes; the new one (if any) is kept until the next file opens.
    DeleteTempFile(tempFile_);
    tempFile_ = newTemp;
    DeleteTempFile(extracted);
  };
  try {
    std::u16string innerPath = FileName, loadPath = FileName;
    const int separator = FindArchiveSeparator(FileName);
    TListedArchive* archive = nullptr;
    std::u16string archivePath;
    if (separator >= 1) {
      archivePath = FileName.substr(0, static_cast<size_t>(separator) - 1);
      innerPath = FileName.substr(static_cast<size_t>(separator) + 1);
      archive = ArchiveList.AcquireArchive(archivePath, false);
      if (!archive) throw Exception(FormatWith(kOpenArchiveText, archivePath));
    }
    TArchiveHold hold(archive);
    if (archive) {
      if (!archive->Opened) throw Exception(FormatWith(kOpenArchiveText, archivePath) + u"\r\n" + archive->ErrorText);
      const int index = archive->IndexOfItem(innerPath);
      if (index < 0) throw EFOpenError(u"Cannot open file \"" + FileName + u"\". No such file in the archive");
      archive->ExtractItem(index, false, extracted);
      loadPath = extracted;
    }

    TTarvexSearchPrefs* base = BasePrefs();
    const std::u16string name = NameOf(innerPath);
    bool useFilter = false;
    TArchiveFormat archiveFormat = afNone;
    if (base) archiveFormat = base->ArchiveFormatOfItem(innerPath, name, useFilter);
    const TArchiveKind kind = ArchiveKindOf(archiveFormat);
    if (kind == akCompressedFile) {
      newTemp = plat::CreateTempFileName(plat::kTempPrefixEditor);
      try {
        if (!DecompressFile(loadPath, newTemp, archiveFormat)) {
          // A file that cannot be read opens empty under its name.
        }
      } catch (const Exception&) {
        // A damaged stream opens as an empty document.
      }
      loadPath = newTemp;
    }

    if (File && File->Binary) {
      OpenAsBytes(FileName, loadPath);
    } else {
      TConvertFileFormat convert = base ? base->ConvertFormatOf(innerPath, name, archiveFormat) : cffNone;
      if (useFilter)
        convert = cffNone;
      else
        useFilter = convert == cffNone && base && base->IFilterAllowed(innerPath, name);
      if (convert == cffNone || !OpenConverted(FileName, loadPath, ColumnHeaders, convert)) {
        const bool filterFirst =
            kind == akZipDocument || kind == akHelpFile || (base && base->IFilterBinary && base->IFilterText);
        LoadPlainFile(FileName, loadPath, innerPath, useFilter, filterFirst);
      }
    }
    SetResultsLink(Results, File);
  } catch (...) {
    finish();
    data_->NewFile(dfUtf16LE);
    FileDataFormat = dfUtf16LE;
    throw;
  }
  finish();
}

bool TTarvexEditorCore::OpenConverted(const std::u16string& FileName, const std::u16string& LoadPath,
                                      TVQEditorColumnHeaderList* ColumnHeaders, TConvertFileFormat Convert) {
  const uint8_t mode = BasePrefs()->ConvertModes[Convert];
  if (mode == cmBinary) {
    OpenAsBytes(FileName, LoadPath);
    return true;
  }
  if (mode == cmIFilterFirst && ReadThroughFilter(FileName, LoadPath)) return true;
  ITarvexConverter* converter = EnsureConverter(converter_, converterWithCache_, [] { return false; });
  if (!converter) return false;
  TVQEditorColumnHeaderList headers;
  TVQEditorDataPtr text;
  try {
    text = converter->ConvertFile(FileName, LoadPath, ColumnHeaders ? ColumnHeaders : &headers, Convert);
  } catch (const Exception&) {
    // A document that does not convert is shown as it is.
  }
  if (!text) return false;
  data_->NewFile(text->DataFormat);
  data_->LoadAppendData(text);
  data_->AssignFileName(FileName);
  data_->ReadOnly = true;
  FileDataFormat = data_->DataFormat;
  return true;
}

// ---- Saving.

bool TTarvexEditorCore::Save(const std::u16string& FileName) {
  const std::u16string path = FileName.empty() ? data_->FileName : FileName;
  if (path.empty()) return false;
  TTargetControl target(false, ttSingle, tdPlaceholders, path, nullptr, nullptr, nullptr, nullptr);
  // Build threads and workers never see a record whose positions are half moved.
  TFSWriteHold hold(IsLinkedToResults() ? &results_->Lock : nullptr, false);

  std::u16string targetPath;
  try {
    target.PrepareTarget(path, false, targetPath);
  } catch (const ETarvexCoreException& e) {
    if (e.ErrorType == tveReadOnlyAttr) {
      ReportError(
          FormatWith(path.find(u"::") == std::u16string::npos ? kSaveReadOnlyText : kSaveReadOnlyArchiveText, path));
      return false;
    }
    if (e.ErrorType == tveUnZipOnly) {
      ReportError(FormatWith(kSaveUnZipOnlyText, path));
      return false;
    }
    throw;
  }

  TTarvexSearchPrefs* base = BasePrefs();
  std::u16string backupPath;
  std::unique_ptr<TBackupControl> backup;
  if (base && base->BackupType != btNone && target.FileExists()) {
    if (!rootHistory_) {
      rootHistory_ = std::make_unique<TSearchRootHistory>();
      archiveNumberHistory_ = std::make_unique<TNumberPlaceholderHistory>();
      folderNumberHistory_ = std::make_unique<TNumberPlaceholderHistory>();
    }
    backup =
        std::make_unique<TBackupControl>(false, base->BackupType, base->BackupDest, base->BackupLocation,
                                         rootHistory_.get(), archiveNumberHistory_.get(), folderNumberHistory_.get());
    try {
      backup->SetSearchRoot(plat::ExtractFilePath(target.InsideArchive() ? target.ArchivePath : target.FullPath));
      backup->PrepareBackup(target, false, backupPath);
    } catch (const Exception& e) {
      ReportError(e.Message());
      return false;
    }
    // The backup is a copy: the file stays whole in its place until the new content replaces it.
    if (!backup->CreateBackup(target, false)) {
      ReportError(backup->BackupErrorText);
      return false;
    }
  }

  const TTarvexPrefs* prefs = ActivePrefs();
  const bool withBOM = prefs ? prefs->WriteBOMFor(targetPath, data_->HasSignature, true) : data_->HasSignature;
  // Written into a temporary file beside the target and renamed over it once complete.
  if (!target.SaveData(*data_, FileDataFormat, withBOM, 0)) {
    ReportError(target.ErrorText);
    return false;
  }
  target.ReleaseArchives();
  if (backup) backup->ReleaseArchives();

  matchFlags_.clear();
  if (resultsFile_) {
    if (Corrector.HasChanges()) resultsFile_->CorrectOffsets(Corrector);
    // The record now describes the file as saved: later replacements at its positions are not refused.
    if (auto* item = dynamic_cast<TFSFile*>(resultsFile_->FSItem())) {
      TDateTime date = 0;
      int64_t size = 0;
      if (GetFileDateAndSize(targetPath, date, size)) item->SetFileInfo(date, size);
    }
  }
  Corrector.Clear();
  Corrector.BeginPass();
  if (targetPath != data_->FileName && !target.InsideArchive() && FileName.empty() == false)
    data_->AssignFileName(targetPath);
  data_->Modified = false;
  data_->UpdateFileDate();

  if (backup) {
    TDateTime backupDate = 0, targetDate = 0;
    int64_t backupSize = 0, targetSize = 0;
    backup->GetFileInfo(backupDate, backupSize);
    target.GetFileInfo(targetDate, targetSize);
    const bool hex = data_->DataFormat == dfBytes;
    if (inBatch_) {
      if (batchAction_)
        batchAction_->AddFile(path, path, backupPath, hex, true, targetSize, targetDate, backupSize, backupDate);
      else
        batchAction_ = TUndoAction::CreateWithFile(UndoKind, path, path, backupPath, hex, true, targetSize, targetDate,
                                                   backupSize, backupDate);
    } else if (OnUndoAction) {
      OnUndoAction(TUndoAction::CreateWithFile(UndoKind, path, path, backupPath, hex, true, targetSize, targetDate,
                                               backupSize, backupDate));
    }
  }
  return true;
}

// ---- Replaced flags and batches.

void TTarvexEditorCore::SnapshotMatchFlags() {
  if (!matchFlags_.empty() || !resultsFile_) return;
  const size_t count = RecordMatchCount(*resultsFile_);
  matchFlags_.resize(count);
  for (size_t i = 0; i < count; ++i) matchFlags_[i] = MatchReplacedFlag(*RecordMatch(*resultsFile_, i), *resultsFile_);
}

void TTarvexEditorCore::CommitMatchFlags() {
  if (matchFlags_.empty() || !resultsFile_) {
    matchFlags_.clear();
    return;
  }
  std::vector<TResultsMatch*> changed;
  const size_t count = std::min(matchFlags_.size(), RecordMatchCount(*resultsFile_));
  {
    TFSWriteHold hold(results_ ? &results_->Lock : nullptr, false);
    for (size_t i = 0; i < count; ++i) {
      TResultsMatch* m = RecordMatch(*resultsFile_, i);
      bool& flag = MatchReplacedFlag(*m, *resultsFile_);
      if (flag != matchFlags_[i]) {
        flag = matchFlags_[i];
        changed.push_back(m);
      }
    }
  }
  matchFlags_.clear();
  if (!changed.empty() && OnMatchesChanged) OnMatchesChanged(changed);
}

void TTarvexEditorCore::BeginBatch() {
  if (data_->Modified) Save();
  inBatch_ = true;
}

void TTarvexEditorCore::EndBatch() {
  if (data_->Modified) Save();
  inBatch_ = false;
  if (batchAction_ && OnUndoAction) OnUndoAction(std::move(batchAction_));
  batchAction_.reset();
}

// ---- Changes and replacing at stored positions.

void TTarvexEditorCore::RecordChange(int64_t Position, int64_t Delta) {
  if (!ownChanges_) Corrector.AddChange(Position, Delta);
}

void TTarvexEditorCore::ResetCorrector() {
  Corrector.Clear();
  Corrector.BeginPass();
}

void TTarvexEditorCore::RecordPasses(const TChangePasses& Passes, bool Inverse) {
  if (!Inverse) {
    for (const std::vector<TOffsetCorrectorChange>& pass : Passes) {
      Corrector.BeginPass();
      for (const TOffsetCorrectorChange& c : pass) Corrector.AddChange(c.Position, c.Delta);
    }
    return;
  }
  // The passes undone newest first; within a pass the changes undone in ascending order, each at its place in
  // the text in which the earlier ones are undone already.
  for (size_t i = Passes.size(); i-- > 0;) {
    Corrector.BeginPass();
    int64_t shift = 0;
    for (const TOffsetCorrectorChange& c : Passes[i]) {
      Corrector.AddChange(c.Position - shift, -c.Delta);
      shift += c.Delta;
    }
  }
}

void TTarvexEditorCore::ReplayWithOwnChanges(const std::function<void()>& Replay, bool Inverse,
                                             const TChangePasses& Passes) {
  ownChanges_ = true;
  try {
    Replay();
  } catch (...) {
    ownChanges_ = false;
    throw;
  }
  ownChanges_ = false;
  RecordPasses(Passes, Inverse);
}

namespace {

// One match of a run of ascending, non-overlapping matches made in one edit: its range in the current text.
struct TPendingEdit {
  TResultsMatch* Match;
  int64_t Start, Stop;
};

// The largest stretch of text one edit of a run rewrites; a longer run is made in several edits.
constexpr int64_t kMaxRunSpan = int64_t{1} << 20;

// What a match puts into the text: its replacement, or its original text when reverted. In a byte view the bytes
// come first (text is written as UTF-8); in a text view the text comes first, the bytes in the single-byte
// format standing in for a match stored as bytes only.
void AppendMatchContent(TVQEditorData& Into, const TResultsMatch& M, bool Revert, bool BytesFirst) {
  const std::u16string& text = Revert ? M.Text : M.Replacement.str();
  const std::string& bytes = Revert ? M.Bytes : M.ReplaceBytes;
  const bool useBytes = BytesFirst ? !bytes.empty() : text.empty() && !bytes.empty();
  if (useBytes)
    Into.AppendEncoded(bytes, BytesFirst ? TVQEditDataFormat{dfBytes} : SingleByteDataFormat);
  else if (!text.empty() && BytesFirst)
    Into.AppendEncoded(plat::Utf16ToUtf8(text), dfUtf8);
  else if (!text.empty())
    Into.AppendText(text);
}

}  // namespace

int TTarvexEditorCore::ReplaceAtStoredPositions(const std::vector<TResultsMatch*>& Matches, bool Revert,
                                                std::vector<TResultsMatch*>* Changed) {
  lastPasses_.clear();
  if (!resultsFile_ || Matches.empty()) return 0;
  const TResultsFile& file = *resultsFile_;
  SnapshotMatchFlags();
  TVQEditorFile& d = *data_;
  const bool bytesFirst = d.DataFormat == dfBytes;
  // Positions of the record are mapped over the edits made before this command in one ascending sweep; the
  // command's own edits, all before the current match while the matches ascend, are the running delta. A step
  // back puts the command's edits into the corrector and starts the sweep anew. Ascending matches are made in
  // runs, one buffer edit per run (the buffer and the editor's layout then work once per run, not per match),
  // and the corrector gets one change per match.
  std::unique_ptr<TOffsetCorrectorMultiLinearToAfter> mapper;
  if (Corrector.HasChanges()) mapper = std::make_unique<TOffsetCorrectorMultiLinearToAfter>(Corrector);
  int64_t delta = 0, previous = INT64_MIN;
  std::vector<TResultsMatch*> edited;
  std::unordered_set<const TResultsMatch*> seen;
  std::vector<TPendingEdit> run;
  std::vector<TOffsetCorrectorChange> pass;

  auto flushRun = [&] {
    if (run.empty()) return;
    const int64_t spanStart = run.front().Start, spanStop = run.back().Stop;
    TVQEditorDataPtr piece = d.CopyBetween(spanStart, spanStart);
    int64_t cur = spanStart, grown = 0;
    for (const TPendingEdit& e : run) {
      if (cur < e.Start) {
        PosVQEdit from;
        from.Offset = cur;
        d.InitPos(from);
        piece->AppendRange(d, from, e.Start);
      }
      const int64_t before = piece->Size;
      AppendMatchContent(*piece, *e.Match, Revert, bytesFirst);
      const int64_t oldLength = e.Stop - e.Start, newLength = piece->Size - before;
      if (newLength != oldLength)
        pass.push_back({e.Start + grown + std::min(oldLength, newLength), newLength - oldLength});
      grown += newLength - oldLength;
      cur = e.Stop;
    }
    if (piece->Size > 0 || spanStop > spanStart) d.ReplaceWithDataBetween(piece, spanStart, spanStop);
    delta += grown;
    run.clear();
  };
  auto flushPass = [&] {
    flushRun();
    if (pass.empty()) return;
    Corrector.BeginPass();
    for (const TOffsetCorrectorChange& c : pass) Corrector.AddChange(c.Position, c.Delta);
    lastPasses_.push_back(std::move(pass));
    pass.clear();
  };

  ownChanges_ = true;
  try {
    for (TResultsMatch* m : Matches) {
      int64_t start = MatchStartIn(*m, file), stop = std::max(start, MatchStopIn(*m, file));
      if (start < previous) {
        flushPass();
        mapper = std::make_unique<TOffsetCorrectorMultiLinearToAfter>(Corrector);
        delta = 0;
      }
      previous = start;
      if (mapper) {
        start = mapper->Map(start);
        stop = std::max(start, mapper->Peek(stop));
      }
      // A match already as asked keeps its text (its range holds what the command would put there).
      if (MatchReplacedFlag(*m, file) == !Revert || !seen.insert(m).second) continue;
      // Positions of the text as it is before the pending run is made.
      const TPendingEdit e{m, start + delta, stop + delta};
      if (!run.empty() && (e.Start < run.back().Stop || e.Stop - run.front().Start > kMaxRunSpan)) flushRun();
      // Runs are made in the text as the runs before left it.
      run.push_back({m, start + delta, stop + delta});
      edited.push_back(m);
    }
    flushPass();
  } catch (...) {
    ownChanges_ = false;
    run.clear();
    flushPass();
    SetMatchFlags(edited, !Revert);
    throw;
  }
  ownChanges_ = false;
  SetMatchFlags(edited, !Revert);
  if (Changed) Changed->insert(Changed->end(), edited.begin(), edited.end());
  return static_cast<int>(edited.size());
}
