// Message channels between a program and a helper program it starts (the converter programs).
//
// A channel is one end of an anonymous socket pair of kind SOCK_SEQPACKET: every send is one message that the
// other end receives whole, so no framing is needed, and no name exists that another program could squat on or
// open. The helper gets its end as the inherited descriptor kInheritedChannelFd (SpawnProcess). A closed or dead
// peer shows as end-of-file; sends never raise SIGPIPE.
//
// A message longer than the receiver's limit is not cut: the receive reports TooLarge and the message is gone.
// Zero-length messages are not used (a receive of 0 bytes reads as the peer having closed).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class TPacketStatus {
  Ok,        // a message arrived
  Timeout,   // nothing within the time given
  Closed,    // the peer closed its end or ended
  TooLarge,  // a message longer than the limit arrived and was dropped
  Failed     // the descriptor is not usable
};

// A connected pair of message sockets, both close-on-exec: one end for us, one to hand to SpawnProcess. Raises
// EProcessError when the system refuses.
void CreatePacketPair(int& Ours, int& Theirs);

// Sends Message as one message; false when the peer is gone or the message cannot be sent.
bool SendPacket(int Fd, std::string_view Message);

// Waits for the next message and receives it into Message. Timeout below zero: wait without limit.
TPacketStatus ReceivePacket(int Fd, std::string& Message, size_t MaxBytes, std::chrono::milliseconds Timeout);

// Waits until the channel has a message or the peer has gone (true), or Timeout has passed (false).
bool WaitPacketReady(int Fd, std::chrono::milliseconds Timeout);

// True when Fd is an open message socket (the check a helper program makes on its inherited channel).
bool IsPacketChannel(int Fd);

// Closes a descriptor of ours and sets it to -1; -1 is left alone.
void CloseChannel(int& Fd);

// Counts the descriptors open in this process (for tests that look for leaks); -1 when unknown.
int CountOpenDescriptors();

// Sets this process's address-space limit (soft and hard) to Bytes and turns off core files, as a helper
// program that parses untrusted files does at its start. Builds with sanitizers reserve far more address space
// than they use: there only the core files are turned off, and the result is false.
bool LimitHelperProcess(uint64_t Bytes);

// This process's address-space limit in bytes; UINT64_MAX when there is none.
uint64_t AddressSpaceLimit();

// The C library setting that backs the heap with transparent huge pages where the system grants them on request.
inline constexpr const char* kHugeHeapTunable = "glibc.malloc.hugetlb=1";

// For a helper program that builds large models in memory (a worksheet of a million rows): unless the heap
// already asks for huge pages, starts this program again in place (same process, arguments and descriptors)
// with kHugeHeapTunable added to GLIBC_TUNABLES, which the C library reads only at start. Where first touches of
// fresh pages are costly (virtual machines) this cuts a large load by about a third. Returns only when the
// setting is already on or the new start failed; a C library that does not know the setting ignores it.
void UseHugeHeapPages(const char* const* argv);

}  // namespace plat
