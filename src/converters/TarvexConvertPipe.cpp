// The converter programs' request loop (see TarvexConvertPipe.h).
#include "converters/TarvexConvertPipe.h"

#include <charconv>
#include <cstdio>

#include "platform/exceptions.h"
#include "platform/packets.h"
#include "platform/process.h"
#include "platform/strings.h"

void TConverterSession::SendReply(std::u16string_view Text) { WritePipeText(channel_, Text); }

// One leading plus is stripped here because std::from_chars accepts a minus sign but not a plus; a
// second plus is refused.
bool ParseConverterNumber(std::string_view Argument, int32_t& Number) {
  if (!Argument.empty() && Argument.front() == '+') Argument.remove_prefix(1);
  if (Argument.empty() || Argument.front() == '+') return false;
  const char* end = Argument.data() + Argument.size();
  const auto [ptr, ec] = std::from_chars(Argument.data(), end, Number);
  // Both conditions are needed: "12x" parses as 12 but stops short of the end, and 2147483648 sets
  // an out-of-range error.
  return ec == std::errc() && ptr == end;
}

int RunConverterLoop(int Channel, const TConverterCallback& Callback, size_t MessageLimit) {
  TConverterSession session(Channel);
  int result = kConverterExitDone;
  WritePipeText(Channel, kConverterReadyText);
  try {
    std::string message;
    while (!session.crashed_) {
      if (plat::ReceivePacket(Channel, message, MessageLimit, std::chrono::milliseconds(-1)) != plat::TPacketStatus::Ok)
        break;
      if (!SplitRequest(message, session.request_)) break;
      // This inner try covers a single request, so an Exception costs only that request; anything
      // else reaches the outer catch and ends the loop.
      try {
        Callback(session);
      } catch (const Exception& e) {
        session.SendReply(e.Message());
      }
    }
    // The callback that set the flag sent no reply itself, so this is the answer to that last
    // request.
    if (session.crashed_) session.SendReply(kReplyCrash);
  } catch (...) {
    // Not the program's own exception: end without a reply, as after any other fault.
    result = kConverterExitFault;
  }
  plat::CloseChannel(Channel);
  return result;
}

int RunConverter(std::u16string_view Kind, std::u16string_view UsageText, std::u16string_view UsageCaption,
                 const TConverterCallback& Callback, int argc, const char* const* argv) {
  int32_t number = 0;
  // The number is only checked for validity and not used afterwards; argc is 2 because the program
  // name counts.
  if (argc != 2 || !ParseConverterNumber(argv[1], number)) {
    std::string text = plat::Utf16ToUtf8(UsageText);
    std::string plain;
    // Drops the carriage return of each CR LF pair; a lone one is kept.
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    std::fprintf(stderr, "%s\n\n%s\n", plat::Utf16ToUtf8(UsageCaption).c_str(), plain.c_str());
    return kConverterExitUsage;
  }
  (void)Kind;  // the channel is our own; the kind only names the program
  // The limit has to be in place before the loop starts, since the callbacks parse documents
  // inside it.
  plat::LimitHelperProcess(kConverterAddressSpaceLimit);
  return RunConverterLoop(plat::kInheritedChannelFd, Callback);
}
