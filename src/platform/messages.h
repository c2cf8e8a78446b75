// The numbers of the messages that the programs exchange, kept as the named constants the protocols use.
//
// Messages between the threads of one program go to endpoints on an event loop (platform/endpoint.h); messages
// between programs go over the runtime folder's sockets (platform/socketmsg.h) and carry a data code and bytes.
// The run controller's messages are posted with both parameters 0: the receiver reads the controller's fields.
#pragma once

#include <cstdint>

namespace plat {

using TMessageId = uint32_t;

// Ranges: the system's own messages below WM_USER, the programs' messages from WM_USER, this layer's from WM_APP.
inline constexpr TMessageId WM_USER = 0x0400;
inline constexpr TMessageId WM_APP = 0x8000;

// A running main window's answer to a session's end: WM_QUERYENDSESSION answers 1 (the session may end).
inline constexpr TMessageId WM_QUERYENDSESSION = 0x0011;
inline constexpr TMessageId WM_ENDSESSION = 0x0016;
// Data handed from another program: the socket message's code and bytes.
inline constexpr TMessageId WM_COPYDATA = 0x004A;

// The run controller's messages.
inline constexpr TMessageId WM_RUNPROGRESS = WM_USER + 10;     // a counter or the phase changed (to the results)
inline constexpr TMessageId WM_RESULTSCHANGED = WM_USER + 11;  // results were added (to the results)
inline constexpr TMessageId WM_RUNFINISHED = WM_USER + 12;     // a run or a sequence step ended (to the owner)

// SIGINT or SIGTERM arrived; WParam holds the signal's number.
inline constexpr TMessageId kMsgSignal = WM_APP + 1;

// Data codes of the hand-over to a running main window.
inline constexpr uint32_t kCopyDataCommandLine = 1;  // the whole command line, UTF-16 with its NUL; answer 1: taken
inline constexpr uint32_t kCopyDataOfferURL = 256;   // a forum address: 1 can show it, above 1 has shown it
inline constexpr uint32_t kCopyDataShowURL = 257;    // show the address offered before; above 1: shown
inline constexpr int64_t kCopyDataAccepted = 1;

}  // namespace plat
