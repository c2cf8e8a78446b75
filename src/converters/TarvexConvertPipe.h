// The request loop that both converter programs run: RunConverter.
//
// A converter program is started by the conversion client with one argument, its instance number, and a
// message channel as descriptor 3 (convert/TarvexConvertPipeCommon.h). It limits its own address space (the
// documents it parses are untrusted), sends its ready message, and then serves one request at a time: the
// program's callback reads the three paths and answers with exactly one SendReply. An Exception the callback
// raises is replied as its message and the loop goes on; a callback that marks the converter crashed (a
// document whose loading raised) ends the loop, and "CRASH" is replied before the process ends. The loop ends
// without a reply when the client closes its end or sends a request that is not well formed. Any other fault
// ends the process without a reply, which the client sees as a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "convert/TarvexConvertPipeCommon.h"

// Address space a converter process may use; documents that need more fail instead of starving the machine.
inline constexpr uint64_t kConverterAddressSpaceLimit = uint64_t(4) << 30;

// Exit codes of a converter program.
inline constexpr int kConverterExitDone = 0;
inline constexpr int kConverterExitUsage = 2;  // wrong command line: the usage text went to standard error
inline constexpr int kConverterExitFault = 1;  // a fault that was not the callback's Exception

// What a callback sees of the loop: the current request and the way to answer it.
class TConverterSession;
using TConverterCallback = std::function<void(TConverterSession&)>;

// The loop on a channel of ours: ready message, requests, "CRASH" when the session crashed, channel closed.
// Returns kConverterExitDone, or kConverterExitFault after a fault that was no Exception (no reply sent).
int RunConverterLoop(int Channel, const TConverterCallback& Callback, size_t MessageLimit = kConverterMessageLimit);

class TConverterSession {
 public:
  explicit TConverterSession(int Channel) : channel_(Channel) {}

  const TConverterRequest& Request() const { return request_; }
  // Sends the one reply to the current request. A client that has gone is not an error here: the next read
  // ends the loop.
  void SendReply(std::u16string_view Text);
  // Loading a document raised: no reply now; the loop ends and replies "CRASH".
  void SetCrashed() { crashed_ = true; }
  bool Crashed() const { return crashed_; }

 private:
  friend int RunConverterLoop(int Channel, const TConverterCallback& Callback, size_t MessageLimit);
  int channel_;
  TConverterRequest request_;
  bool crashed_ = false;
};

// The whole life of a converter process. With a command line other than one 32-bit integer, UsageCaption and
// UsageText go to standard error and kConverterExitUsage is returned without touching the channel. Otherwise
// the process limits itself, then runs RunConverterLoop on the inherited channel and returns its exit code.
int RunConverter(std::u16string_view Kind, std::u16string_view UsageText, std::u16string_view UsageCaption,
                 const TConverterCallback& Callback, int argc, const char* const* argv);

// The instance number of a command line's one argument: decimal digits with an optional sign, within 32 bits.
bool ParseConverterNumber(std::string_view Argument, int32_t& Number);
