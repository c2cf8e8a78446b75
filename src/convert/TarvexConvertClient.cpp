// The conversion manager's client (see TarvexConvertClient.h).
#include "convert/TarvexConvertClient.h"

#include <algorithm>
#include <thread>

#include "convert/CopyDataTalk.h"
#include "convert/TarvexConvertDisk.h"
#include "convert/TarvexConvertPrefs.h"
#include "convert/TarvexConverterPipe.h"
#include "platform/SafeFileWriter.h"
#include "platform/instancelock.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditFile.h"

namespace {

// The data format of a PDF's text and of a text filter's.
constexpr uint8_t kPDFTextFormat = dfUtf8;
constexpr uint8_t kIFilterTextFormat = dfUtf16LE;

TTarvexConvertPrefs* CachePrefs() {
  return HasSearchPrefs() ? dynamic_cast<TTarvexConvertPrefs*>(&SearchPrefs()) : nullptr;
}

std::u16string TextFileOf(int32_t Slot) {
  TTarvexConvertPrefs* Prefs = CachePrefs();
  if (!Prefs) throw Exception(u"The conversion cache is not set up.");
  return Prefs->CacheTextFileName(static_cast<uint32_t>(Slot));
}

std::u16string HeaderFileOf(int32_t Slot) {
  TTarvexConvertPrefs* Prefs = CachePrefs();
  if (!Prefs) throw Exception(u"The conversion cache is not set up.");
  return Prefs->CacheHeaderFileName(static_cast<uint32_t>(Slot));
}

// The first bytes of a slot's text file that holds the reason of a failure (UTF-8 after them), and the most of
// it that is read back.
constexpr std::string_view kFailureMark = "Tarvex conversion failure\n";
constexpr size_t kMaxFailureReasonBytes = 4096;

std::u16string BusyMessage(const std::u16string& Key) {
  std::u16string Text = kConvertBusyMessage;
  const size_t At = Text.find(u"%s");
  return Text.replace(At, 2, Key);
}

}  // namespace

void WriteFailureReason(const std::u16string& TextFile, const std::u16string& Reason) {
  std::string Bytes(kFailureMark);
  Bytes += plat::Utf16ToUtf8(Reason.substr(0, kMaxFailureReasonBytes / 4));
  plat::SafeFileWriter Out(TextFile);
  Out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Out.Commit();
}

std::u16string ReadFailureReason(const std::u16string& TextFile) {
  TFileStream In(TextFile, TFileStream::fmOpenRead);
  std::string Bytes(static_cast<size_t>(std::min<int64_t>(In.Size(), kFailureMark.size() + kMaxFailureReasonBytes)),
                    '\0');
  Bytes.resize(static_cast<size_t>(In.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()))));
  // Anything else in the slot (a text converted meanwhile) is no reason.
  if (Bytes.compare(0, kFailureMark.size(), kFailureMark) != 0) return {};
  return plat::Utf8ToUtf16(std::string_view(Bytes).substr(kFailureMark.size()));
}

TTarvexConvertClient::TTarvexConvertClient(TConverterAbortTest AbortCallback, TManagerStartOptions Start,
                                           TConvertClientBudgets Budgets)
    : TTarvexConverter(AbortCallback), start_(std::move(Start)), budgets_(Budgets), abort_(std::move(AbortCallback)) {
  // The manager's command line carries two numbers: our process id and a number of the caller (unused).
  if (start_.Arguments.empty()) start_.Arguments = {plat::Utf8ToUtf16(std::to_string(plat::CurrentProcessId())), u"0"};
  start_.Timeout = budgets_.ReadyTimeout;
}

TTarvexConvertClient::~TTarvexConvertClient() {
  if (Connected()) SendLinkMessage(*link_, WM_MANAGERUNREGISTER, 0, budgets_.SendTimeout);
  link_.reset();
}

bool TTarvexConvertClient::Connected() const { return ready_ && link_ && !link_->Closed(); }

void TTarvexConvertClient::Connect() {
  ready_ = false;
  link_.reset();
  // A manager quits as soon as its last registered client leaves, and so takes along every connection that
  // had not registered yet: clients starting at that moment (another process whose conversion just ended, or
  // the previous run's manager on its way out) find their link closed, or their registration refused, by a
  // manager that is going. That is no verdict on reaching a manager: the next try starts a new one, for as
  // long as the budget lasts.
  const auto Deadline = std::chrono::steady_clock::now() + budgets_.ReadyTimeout;
  for (bool First = true;; First = false) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left <= std::chrono::milliseconds(0)) break;
    if (!First) std::this_thread::sleep_for(std::min(kManagerConnectRetry, Left));
    TManagerStartOptions Start = start_;
    Start.Timeout = Left;
    link_ = ConnectManager(kConversionManagerName, Start);
    if (!link_) break;  // no manager came within the budget, or the one listening is another user's
    link_->Attach(
        loop_,
        [this](const plat::TSocketRequest& Request) -> plat::TSocketAnswer {
          TLinkMessage M;
          if (!DecodeLinkMessage(Request, M)) return {};
          if (M.Msg == WM_MANAGERREADY) ready_ = true;
          // A preferences notice is the owner's business; an error text of the manager is not for us.
          return {M.Msg == plat::WM_COPYDATA ? 1 : 0, {}};
        },
        [] {});
    if (SendLinkMessage(*link_, WM_MANAGERREGISTER, 0, budgets_.SendTimeout) == 1)
      loop_.RunUntil([this] { return ready_ || link_->Closed(); }, std::max(Left, std::chrono::milliseconds(1)));
    if (Connected()) return;
    ready_ = false;
    link_.reset();
  }
  ready_ = false;
  link_.reset();
}

void TTarvexConvertClient::WaitForManager() {
  if (Connected()) return;
  Connect();
  if (!Connected()) throw Exception(kConnectManagerMessage);
}

int32_t TTarvexConvertClient::QueryCache(const std::u16string& Key, bool ForIFilter) {
  WaitForManager();
  bool Reconnected = false;
  std::chrono::steady_clock::time_point FirstBusy{};
  for (;;) {
    TCopyDataTalk Talk(*link_, budgets_.SendTimeout);
    Talk.SetText(ForIFilter ? cdQueryIFilter : cdQueryConvert, Key);
    const int32_t Answer = QueryAnswerFromWire(Talk.Send());
    // Posts that came meanwhile (notices of other clients) are taken off the link.
    loop_.ProcessPending();
    if (link_->Closed()) {
      // The manager ended (or was killed): a new one is started once, and asked afresh.
      if (Reconnected) throw Exception(kConnectManagerMessage);
      Reconnected = true;
      WaitForManager();
      FirstBusy = {};
      continue;
    }
    if (Answer != kCacheAnswerBusy) return lastAnswer_ = Answer;
    ++busyAnswers_;
    const auto Now = std::chrono::steady_clock::now();
    if (FirstBusy == std::chrono::steady_clock::time_point{}) FirstBusy = Now;
    if (Now - FirstBusy >= budgets_.BusyTimeout) throw EConvertBusy(BusyMessage(Key));
    if (abort_ && abort_()) throw EAbort();
    std::this_thread::sleep_for(budgets_.BusyRetry);
  }
}

void TTarvexConvertClient::Report(bool IFilter, int32_t Outcome, int32_t Answer) {
  if (link_ && !link_->Closed())
    PostLinkMessage(*link_, IFilter ? WM_CONVERTEDIFILTER : WM_CONVERTED, PackOutcome(Outcome, Answer));
}

bool TTarvexConvertClient::CheckAnswer(const std::u16string& Key, bool IFilter, int32_t Answer) {
  if (Answer >= kFirstCacheSlotId) return true;
  if (Answer < 0) {
    // Slots are handed out from kFirstCacheSlotId up: a smaller one (or one that has no positive form) would
    // make the client write and report on a slot nobody handed out.
    if (Answer == INT32_MIN || -Answer < kFirstCacheSlotId) throw Exception(kUnknownCacheAnswerMessage);
    return true;
  }
  switch (Answer) {
    case csNoText: return false;
    case csPassword: throw EConvertPassword();
    case csFailed: {
      // The reason the failing client left in the slot, when there is one to read.
      std::u16string Reason;
      try {
        TCopyDataTalk Talk(*link_, budgets_.SendTimeout);
        Talk.SetText(IFilter ? cdFailureIFilter : cdFailureConvert, Key);
        const int32_t Slot = QueryAnswerFromWire(Talk.Send());
        loop_.ProcessPending();
        if (Slot >= kFirstCacheSlotId) Reason = ReadFailureReason(TextFileOf(Slot));
      } catch (const std::exception&) {
        // No reason to read: the general message below stands in for it.
      }
      if (Reason.empty()) throw Exception(kPreviousAttemptFailedMessage);
      throw Exception(std::u16string(kPreviousAttemptFailedMessage) + u" " + Reason);
    }
    default: throw Exception(kPreviousAttemptFailedMessage);  // a status another client recorded
  }
}

void TTarvexConvertClient::KeepFailureReason(int32_t Slot, const std::u16string& Reason) {
  try {
    TTarvexConvertPrefs* Prefs = CachePrefs();
    if (!Prefs || !Prefs->UsesCache() || !Prefs->CreateCacheFolder()) return;
    WriteFailureReason(TextFileOf(Slot), Reason);
  } catch (const std::exception&) {
    // Without it later attempts say only that this one failed.
  }
}

void TTarvexConvertClient::ReadCachedHeaders(int32_t Slot, uint8_t& DataFormat, TVQEditorColumnHeaderList& Headers) {
  ReadHeaderFile(HeaderFileOf(Slot), DataFormat, Headers);
}

void TTarvexConvertClient::WriteCachedHeaders(int32_t Slot, uint8_t DataFormat,
                                              const TVQEditorColumnHeaderList* Headers) {
  WriteHeaderFile(HeaderFileOf(Slot), DataFormat, Headers);
}

void TTarvexConvertClient::NotifyPrefsChanged() {
  if (Connected()) PostLinkMessage(*link_, WM_PREFSCHANGED, 0);
}

void TTarvexConvertClient::ClearCache() {
  WaitForManager();
  PostLinkMessage(*link_, WM_CLEARCONVERSIONCACHE, 0);
}

bool TTarvexConvertClient::StoreText(int32_t Slot, TVQEditorData& Data, const TVQEditorColumnHeaderList* Headers) {
  TTarvexConvertPrefs* Prefs = CachePrefs();
  auto* Bytes = dynamic_cast<TVQEditorDataBinary*>(&Data);
  if (!Prefs || !Bytes || !Prefs->UsesCache() || !Prefs->CreateCacheFolder()) return false;
  // The header file also names the text's data format, so it is written whenever that is not the default.
  if ((Headers && !Headers->empty()) || Data.DataFormat != kHeaderFileDefaultFormat)
    WriteCachedHeaders(Slot, static_cast<uint8_t>(Data.DataFormat), Headers);
  plat::SafeFileWriter Text(Prefs->CacheTextFileName(static_cast<uint32_t>(Slot)));
  Bytes->SaveToStream(Text, false);
  Text.Commit();
  return true;
}

uint8_t TTarvexConvertClient::CachedFormat(int32_t Slot, TConvertFileFormat Format,
                                           TVQEditorColumnHeaderList* Headers) {
  if (Format == cffPDF) return kPDFTextFormat;
  uint8_t DataFormat = kHeaderFileDefaultFormat;
  TVQEditorColumnHeaderList Ignored;
  ReadCachedHeaders(Slot, DataFormat, Headers ? *Headers : Ignored);
  // A damaged header file must not name a format the buffers do not know.
  return IsNamedDataFormat(DataFormat) ? DataFormat : kHeaderFileDefaultFormat;
}

TVQEditorDataPtr TTarvexConvertClient::ReadCachedText(int32_t Slot, uint8_t DataFormat) {
  TFileStream Text(TextFileOf(Slot), TFileStream::fmOpenRead);
  return TVQEditorDataBigBuffer::CreateFromStream(Text, Text.Size(), DataFormat, false);
}

bool TTarvexConvertClient::RunAttempt(const std::u16string& Key, const TAttempt& Attempt) {
  // A cached text that cannot be read is dropped by the manager; the file is then asked for once more.
  for (int Round = 0; Round < 2; ++Round) {
    const int32_t Answer = QueryCache(Key, Attempt.IFilter);
    if (!CheckAnswer(Key, Attempt.IFilter, Answer)) return false;
    if (Answer > 0) {
      try {
        Attempt.ReadCached(Answer);
      } catch (const std::exception&) {
        Report(Attempt.IFilter, coCacheUnreadable, Answer);
        continue;
      }
      Report(Attempt.IFilter, coCacheUsed, Answer);
      return true;
    }
    bool Converted = false;
    try {
      Converted = Attempt.Convert();
    } catch (const EAbort&) {
      // Stopping is no verdict on the file: the item goes either way.
      Report(Attempt.IFilter, Attempt.PassAbort ? coAborted : coNotStored, Answer);
      if (Attempt.PassAbort) throw;
      return false;
    } catch (const EConvertPassword&) {
      Report(Attempt.IFilter, coPassword, Answer);
      throw;
    } catch (const EConverterUnavailable&) {
      // No verdict on the file: the item goes, and the next attempt converts it again.
      Report(Attempt.IFilter, coNotStored, Answer);
      throw;
    } catch (const Exception& E) {
      KeepFailureReason(-Answer, E.Message());
      Report(Attempt.IFilter, coFailed, Answer);
      throw;
    } catch (...) {
      Report(Attempt.IFilter, coFailed, Answer);
      throw;
    }
    if (!Converted) {
      Report(Attempt.IFilter, coNoText, Answer);
      return false;
    }
    bool Stored = false;
    try {
      Stored = Attempt.Store(-Answer);
    } catch (const std::exception&) {
      // Not stored: reported as coNotStored below.
    }
    Report(Attempt.IFilter, Stored ? coStored : coNotStored, Answer);
    return true;
  }
  return false;
}

TVQEditorDataPtr TTarvexConvertClient::ConvertFile(const std::u16string& Key, const std::u16string& DiskFile,
                                                   TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format) {
  TVQEditorDataPtr Data;
  TVQEditorColumnHeaderList Read;
  RunAttempt(Key, {false, false,
                   [&](int32_t Slot) {
                     Read.clear();
                     Data = ReadCachedText(Slot, CachedFormat(Slot, Format, Headers ? &Read : nullptr));
                   },
                   [&] {
                     Read.clear();
                     Data = TTarvexConverter::ConvertFile(Key, DiskFile, &Read, Format);
                     return Data != nullptr;
                   },
                   [&](int32_t Slot) { return StoreText(Slot, *Data, &Read); }});
  if (Data && Headers)
    for (auto& H : Read) Headers->push_back(std::move(H));
  return Data;
}

bool TTarvexConvertClient::ConvertInto(const std::u16string& Key, const std::u16string& DiskFile,
                                       TVQEditorColumnHeaderList* Headers, TVQEditorFile& Target,
                                       TConvertFileFormat Format) {
  TVQEditorColumnHeaderList Read;
  const bool Done = RunAttempt(Key, {false, true,
                                     [&](int32_t Slot) {
                                       Read.clear();
                                       const uint8_t DataFormat = CachedFormat(Slot, Format, Headers ? &Read : nullptr);
                                       Target.OpenFileAs(TextFileOf(Slot), false, false, false, DataFormat);
                                       // The text is a copy: edits must never be saved into the cache.
                                       Target.FileName.clear();
                                     },
                                     [&] {
                                       Read.clear();
                                       return TTarvexConverter::ConvertInto(Key, DiskFile, &Read, Target, Format);
                                     },
                                     [&](int32_t Slot) { return StoreText(Slot, Target, &Read); }});
  if (Done && Headers)
    for (auto& H : Read) Headers->push_back(std::move(H));
  return Done;
}

TVQEditorDataPtr TTarvexConvertClient::ReadWithIFilter(const std::u16string& Key, const std::u16string& ItemPath,
                                                       const std::u16string& DiskFile, const std::u16string& FileName) {
  // Files no text filter reads never reach the manager.
  if (IFilterFor(ItemPath, FileName) < 0) return nullptr;
  TVQEditorDataPtr Data;
  RunAttempt(Key, {true, true, [&](int32_t Slot) { Data = ReadCachedText(Slot, kIFilterTextFormat); },
                   [&] {
                     Data = TTarvexConverter::ReadWithIFilter(Key, ItemPath, DiskFile, FileName);
                     return Data != nullptr;
                   },
                   [&](int32_t Slot) { return StoreText(Slot, *Data, nullptr); }});
  return Data;
}

bool IsConversionManagerRunning(const std::u16string& Folder) {
  try {
    plat::TInstanceLock Lock(kConversionManagerName, Folder);
    if (!Lock.TryAcquire()) return true;
    Lock.Release();
    return false;
  } catch (const Exception&) {
    return false;
  }
}

void InstallConverterFactory(const TManagerStartOptions& Start) {
  SetConverterFactory([Start](bool UseCache, TConverterAbortTest AbortTest) -> std::unique_ptr<ITarvexConverter> {
    if (UseCache) return std::make_unique<TTarvexConvertClient>(std::move(AbortTest), Start);
    return std::make_unique<TTarvexConverter>(std::move(AbortTest));
  });
}

void InstallConverterFactory() { InstallConverterFactory(TManagerStartOptions{}); }
