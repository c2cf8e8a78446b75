// The client of one converter program (see TarvexConverterPipe.h).
#include "convert/TarvexConverterPipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "convert/TarvexConvertPipeCommon.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/packets.h"
#include "text/AppLocation.h"

namespace {

// Drives one converter process over a packet channel, with one request and one reply at a time.
// Convert starts a process when none is held, sends the three paths and turns the reply into a
// result or an exception. LetGo and Kill both close the channel, reap the process and set process_
// to 0, so the next Convert starts a new one; startFailed_, once set, is not cleared again. The
// counter is atomic because all pipe objects share it, while an object's own fields have no lock.
std::atomic<int32_t> converterCounter{0};

[[noreturn]] void RaiseCrashed() { throw Exception(u"Converter process crashed."); }

}  // namespace

// fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough, since
// the number only has to be unique and publishes no other data.
int32_t NextConverterNumber() { return converterCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// Members are initialised in declaration order, and programName_ and timeoutSeconds_ read kind_,
// so kind_ must stay declared before them. Kind itself has been moved from by then.
TTarvexConverterPipe::TTarvexConverterPipe(std::u16string Kind, TAbortCallback AbortCallback, int32_t TimeoutSeconds)
    : kind_(std::move(Kind)),
      programName_(ConverterProgramName(kind_)),
      timeoutSeconds_(TimeoutSeconds > 0 ? TimeoutSeconds
                                         : (kind_ == kConverterKindPDF ? kConverterTimeoutPDF : kConverterTimeoutXLS)),
      abortCallback_(std::move(AbortCallback)) {}

TTarvexConverterPipe::~TTarvexConverterPipe() { LetGo(); }

size_t TTarvexConverterPipe::MessageLimit() const {
  return Budgets.MessageLimit ? Budgets.MessageLimit : kConverterMessageLimit;
}

void TTarvexConverterPipe::CloseHandles() { LetGo(); }

void TTarvexConverterPipe::LetGo() {
  // Closing comes first because the converter ends on end-of-file; waiting before it would only
  // use up the grace time.
  plat::CloseChannel(channel_);
  if (process_ > 0) {
    // A converter ends when it reads end-of-file; one busy with a long file is not waited for longer.
    try {
      int exitCode = 0;
      if (!plat::WaitProcessFor(process_, Budgets.ReapGrace, exitCode)) {
        plat::KillProcess(process_);
        plat::WaitProcess(process_);
      }
    } catch (const plat::EProcessError&) {
      // Reaped by someone else already: nothing is left to end.
    }
  }
  process_ = 0;
}

void TTarvexConverterPipe::Kill() {
  plat::CloseChannel(channel_);
  if (process_ > 0) {
    plat::KillProcess(process_);
    try {
      plat::WaitProcess(process_);
    } catch (const plat::EProcessError&) {
      // Reaped by someone else already.
    }
  }
  process_ = 0;
}

void TTarvexConverterPipe::Start() {
  number_ = NextConverterNumber();
  std::u16string folder = ProgramFolder.empty() ? AppFolder : ProgramFolder;
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  int theirs = -1;
  pid_t pid = 0;
  // Read before the spawn; a later reading could make the queue time subtracted in WaitReady
  // larger than the time waited.
  const auto spawned = std::chrono::steady_clock::now();
  try {
    plat::CreatePacketPair(channel_, theirs);
    plat::TSpawnOptions options;
    options.SearchPath = false;
    options.InheritedFd = theirs;
    pid = plat::SpawnProcess({folder + programName_, plat::AsciiToUtf16(std::to_string(number_))}, options);
  } catch (const plat::EProcessError&) {
    pid = 0;
  }
  // The child's end must not stay open here, or the converter's death would not show as
  // end-of-file on channel_.
  plat::CloseChannel(theirs);
  if (pid > 0) {
    process_ = pid;
    // An EAbort thrown in WaitReady leaves without setting startFailed_, so a later Convert may
    // start the converter again.
    if (WaitReady(spawned)) return;
    Kill();
  }
  plat::CloseChannel(channel_);
  startFailed_ = true;
}

bool TTarvexConverterPipe::WaitReady(std::chrono::steady_clock::time_point Spawned) {
  using std::chrono::milliseconds;
  // With the default budgets this is 3000 / 10 = 300 ms. The clamp needs a PollInterval of at
  // least 1 ms.
  const milliseconds step = std::clamp(Budgets.ReadyWait / 10, milliseconds(1), Budgets.PollInterval);
  while (!plat::WaitPacketReady(channel_, step)) {
    if (abortCallback_ && abortCallback_()) {
      Kill();
      throw EAbort();
    }
    const auto waited = std::chrono::steady_clock::now() - Spawned;
    // The whole life of the converter lies within the wait, so all of its time on a run queue is left out.
    const std::chrono::nanoseconds queued = plat::ProcessRunQueueWait(process_);
    // For example, 5 s waited with 3 s of it queued counts as 2 s, which is still within a
    // ReadyWait of 3 s.
    const auto own = queued.count() > 0 ? waited - queued : waited;
    if (own >= Budgets.ReadyWait || waited >= Budgets.ReadyWaitLimit) return false;
  }
  std::string ready;
  return plat::ReceivePacket(channel_, ready, MessageLimit(), milliseconds(0)) == plat::TPacketStatus::Ok &&
         DecodePipeText(ready) == kConverterReadyText;
}

bool TTarvexConverterPipe::Convert(const std::u16string& InputPath, const std::u16string& OutputPath,
                                   const std::u16string& HeaderPath) {
  // A converter that ended while idle, or that spoke out of turn, is replaced before the request goes out.
  if (process_ > 0 && plat::WaitPacketReady(channel_, std::chrono::milliseconds(0))) Kill();
  if (process_ == 0 && !startFailed_) Start();
  if (startFailed_) throw EConverterUnavailable(u"Cannot start the converter process " + programName_ + u".");

  const std::string request = EncodeRequest({InputPath, OutputPath, HeaderPath});
  // Tested before anything is sent, so a request that is too long leaves the converter running for
  // the next file.
  if (request.size() > MessageLimit()) throw Exception(u"Cannot send file to the converter process.");
  if (!plat::SendPacket(channel_, request)) {
    // A converter that ended between its ready message and this request has crashed; else the send failed.
    const bool gone = plat::WaitPacketReady(channel_, std::chrono::milliseconds(0));
    Kill();
    if (gone) RaiseCrashed();
    throw EConverterUnavailable(u"Cannot send file to the converter process.");
  }

  // Only steps that ran out are counted: with a limit of 10, the tenth empty step ends the
  // converter. On that step the abort callback is still asked first.
  for (int32_t waits = 0;;) {
    if (plat::WaitPacketReady(channel_, Budgets.PollInterval)) break;
    if (abortCallback_ && abortCallback_()) {
      Kill();
      throw EAbort();
    }
    if (++waits >= timeoutSeconds_) {
      Kill();
      throw EConverterUnavailable(u"Converter process timed out.");
    }
  }

  std::string bytes;
  const plat::TPacketStatus status = plat::ReceivePacket(channel_, bytes, MessageLimit(), std::chrono::milliseconds(0));
  const std::u16string reply = DecodePipeText(bytes);
  if (status != plat::TPacketStatus::Ok || reply.empty()) {
    Kill();
    RaiseCrashed();
  }
  if (reply == kReplyCrash) {
    LetGo();
    RaiseCrashed();
  }
  // From here on the process is kept, even when an exception is raised, and serves the next
  // request.
  if (reply == kReplyPassword) throw EConvertPassword();
  if (reply == kReplyOK) return true;
  if (reply == kReplyPlain) return false;
  throw Exception(reply);
}
