// The conversion manager's client: the converter a search worker or the editor uses while the conversion cache
// is on. Before converting a document it asks the conversion manager (one program per user, shared by every
// running instance) for the file's state in the cache: convert it now into a slot, read the text already in a
// slot, wait because another client is converting it, or give up because an earlier attempt found no text, a
// password or a failure. After every attempt it reports the outcome, so the manager can record it and keep the
// cache under its size limit. A failure keeps its reason in the item's slot, so that later attempts name it
// after kPreviousAttemptFailedMessage; a converter that timed out or could not be started leaves no verdict.
//
// The conversation runs over a link to the manager (ConnectManager, which starts the program when none runs).
// Queries are sends that wait for the answer; outcome reports are posts. A client belongs to the thread that
// made it and has a loop of its own, run only while it waits for the manager's ready message or sends, so it
// needs nothing from the thread's owner. Destroying it unregisters it: the manager then releases what it held.
//
// An outcome report carries two numbers, the outcome and the answer it is about (with its sign); a link message
// has one 64-bit parameter, so the answer is its high 32 bits and the outcome its low 32 bits. A link's answer
// is never negative, so a query's answer travels as its 32 bits read unsigned.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "convert/ConversionCacheProtocol.h"
#include "convert/ManagerLink.h"
#include "convert/TarvexConvertCore.h"
#include "platform/eventloop.h"

// The manager program, its lock and its socket.
inline constexpr char16_t kConversionManagerName[] = u"TarvexConversionManager4";

// Messages to the conversion manager besides the frame's.
inline constexpr plat::TMessageId WM_CONVERTED = plat::WM_USER + 104;
inline constexpr plat::TMessageId WM_CONVERTEDIFILTER = plat::WM_USER + 105;
inline constexpr plat::TMessageId WM_CLEARCONVERSIONCACHE = plat::WM_USER + 106;

// A query's answer as the link carries it (a link's answers are never negative: the 32 bits, unsigned), and back.
constexpr int64_t QueryAnswerToWire(int32_t Answer) { return static_cast<int64_t>(static_cast<uint32_t>(Answer)); }
constexpr int32_t QueryAnswerFromWire(int64_t Value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value)));
}

// The parameter of an outcome report, and back.
constexpr int64_t PackOutcome(int32_t Outcome, int32_t Answer) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(Answer)) << 32) |
                              static_cast<uint32_t>(Outcome));
}
constexpr int32_t OutcomeOf(int64_t WParam) { return static_cast<int32_t>(static_cast<uint32_t>(WParam)); }
constexpr int32_t OutcomeAnswerOf(int64_t WParam) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(WParam) >> 32));
}

inline constexpr char16_t kConnectManagerMessage[] =
    u"Unable to connect to the conversion manager.  Try closing all Tarvex instances and then restart Tarvex.";
inline constexpr char16_t kPreviousAttemptFailedMessage[] = u"A previous attempt to convert this file failed.";
inline constexpr char16_t kUnknownCacheAnswerMessage[] =
    u"The conversion manager gave an answer that names no cache slot.  Try closing all Tarvex instances and then "
    u"restart Tarvex.";
// "%s" is the file.
inline constexpr char16_t kConvertBusyMessage[] =
    u"The file %s is stored in a proprietary file format.  Another Tarvex instance seems to be stuck on trying to "
    u"convert this file";

// Budgets of the client (tests lower them).
struct TConvertClientBudgets {
  std::chrono::milliseconds ReadyTimeout{10000};  // the manager's ready message
  std::chrono::milliseconds BusyRetry{100};       // between two queries answered "busy"
  std::chrono::milliseconds BusyTimeout{30000};   // since the first "busy"
  std::chrono::milliseconds SendTimeout{10000};   // one query
};

class TTarvexConvertClient : public TTarvexConverter {
 public:
  // Starts the manager when none runs (it is looked for in Start.ProgramFolder, else beside this program); a
  // manager that cannot be reached is reported by WaitForManager.
  explicit TTarvexConvertClient(TConverterAbortTest AbortCallback = {}, TManagerStartOptions Start = {},
                                TConvertClientBudgets Budgets = {});
  // Unregisters from the manager when connected.
  ~TTarvexConvertClient() override;

  TVQEditorDataPtr ConvertFile(const std::u16string& Key, const std::u16string& DiskFile,
                               TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format) override;
  bool ConvertInto(const std::u16string& Key, const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers,
                   TVQEditorFile& Target, TConvertFileFormat Format) override;
  TVQEditorDataPtr ReadWithIFilter(const std::u16string& Key, const std::u16string& ItemPath,
                                   const std::u16string& DiskFile, const std::u16string& FileName) override;

  // Returns once the manager said it is ready; raises kConnectManagerMessage when it did not within the budget.
  void WaitForManager();
  bool Connected() const;
  // The manager's answer for Key in the converter list or (ForIFilter) the text-filter list; asks again while
  // the answer is "busy", then raises EConvertBusy.
  int32_t QueryCache(const std::u16string& Key, bool ForIFilter);
  // The column-header file of a slot.
  void ReadCachedHeaders(int32_t Slot, uint8_t& DataFormat, TVQEditorColumnHeaderList& Headers);
  void WriteCachedHeaders(int32_t Slot, uint8_t DataFormat, const TVQEditorColumnHeaderList* Headers);
  // Tells the manager (and through it the other instances) that the preferences changed.
  void NotifyPrefsChanged();
  // Asks the manager to delete every item nobody holds.
  void ClearCache();
  // How many "busy" answers the queries got so far.
  int BusyAnswers() const { return busyAnswers_; }
  // The last answer other than "busy" (0 before the first).
  int32_t LastAnswer() const { return lastAnswer_; }

 private:
  // One route through the cache: ReadCached reads a slot's text (raising when it cannot), Convert converts the
  // file anew (false: no text), Store writes the result into a slot (false: the cache is not usable). An abort
  // while converting is passed on (PassAbort, reported coAborted) or ends the attempt quietly (coNotStored).
  struct TAttempt {
    bool IFilter;
    bool PassAbort;
    std::function<void(int32_t Slot)> ReadCached;
    std::function<bool()> Convert;
    std::function<bool(int32_t Slot)> Store;
  };
  // Asks the manager, takes the route its answer names and reports the outcome; true when there is a text.
  bool RunAttempt(const std::u16string& Key, const TAttempt& Attempt);
  void Report(bool IFilter, int32_t Outcome, int32_t Answer);
  // Raises for the answers that end an attempt before it starts; true for an answer that names a slot. A
  // failure is named by the reason the failing client kept in the item's slot, when there is one.
  bool CheckAnswer(const std::u16string& Key, bool IFilter, int32_t Answer);
  // Writes the reason of a failed conversion into the slot (errors are swallowed: the reason is a courtesy).
  void KeepFailureReason(int32_t Slot, const std::u16string& Reason);
  // Writes a converted buffer into the slot's text file (and its headers); false when the cache is not usable.
  bool StoreText(int32_t Slot, TVQEditorData& Data, const TVQEditorColumnHeaderList* Headers);
  // The data format of a slot's text (from its header file, whose headers go to Headers when given).
  uint8_t CachedFormat(int32_t Slot, TConvertFileFormat Format, TVQEditorColumnHeaderList* Headers);
  TVQEditorDataPtr ReadCachedText(int32_t Slot, uint8_t DataFormat);
  // Connects and registers, trying again (with a new manager) while a manager on its way out closes the link,
  // until ReadyTimeout; leaves the client unconnected when that fails.
  void Connect();

  TManagerStartOptions start_;
  TConvertClientBudgets budgets_;
  TConverterAbortTest abort_;
  plat::TEventLoop loop_;
  std::unique_ptr<plat::TMessageLink> link_;
  bool ready_ = false;
  int busyAnswers_ = 0;
  int32_t lastAnswer_ = 0;
};

// The reason of a failed conversion in a slot's text file, and back (empty when the file holds no reason).
void WriteFailureReason(const std::u16string& TextFile, const std::u16string& Reason);
std::u16string ReadFailureReason(const std::u16string& TextFile);

// Whether a conversion manager runs for this user (its lock is held). Folder: the runtime folder; empty: the
// real one.
bool IsConversionManagerRunning(const std::u16string& Folder = {});
