// One request to the forum server and its reply, over one HTTP POST.
//
// A body, in either direction, is: the attachment length A (4 bytes, signed, little-endian), A bytes of
// attachment, then one zlib stream holding the text length T (4 bytes, signed, little-endian) and T bytes of
// UTF-8 text, every line ending in CR LF. Requests compress at level 9. Replies come from outside: every length is
// checked against what is there and against the budgets before anything is allocated, and only 4 + T bytes are
// ever inflated, so a small reply cannot expand into a large one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "forum/ForumData.h"
#include "platform/http.h"

namespace forum {

extern const char16_t* const kForumEmptyResponse;    // the reply is shorter than 4 bytes or its text is empty
extern const char16_t* const kForumTruncated;        // the reply ends before a length says it should
extern const char16_t* const kForumReplyTooLarge;    // the reply, its attachment or its text is above a budget
extern const char16_t* const kForumReplyDamaged;     // a negative length or a corrupt compressed part
extern const char16_t* const kForumNoServer;         // no server address is configured
extern const char16_t* const kForumRequestTooLarge;  // a request whose parts do not fit 32-bit lengths

// Budgets of one exchange. Tests and the fuzz target lower them to reach each limit with small input.
struct TForumLimits {
  size_t MaxReplyBytes = 64u << 20;       // the whole HTTP answer
  size_t MaxAttachmentBytes = 64u << 20;  // the reply's attachment part
  size_t MaxTextBytes = 64u << 20;        // the reply's uncompressed text
  size_t MaxLines = 1u << 20;             // lines of the reply's text
};

// The request paths and names of the protocol (docs/forum-protocol.md lists their values and replies).
inline constexpr const char* kForumServerPath = "/cgi-bin/ForumServer";

// The endpoint for the server address setting: an address without a scheme gets https://, a bare host or a host
// with "/" gets the server path. An empty setting raises kForumNoServer; a scheme other than http and https is
// refused with the same text.
std::string ForumEndpoint(std::u16string_view Setting);

// The request body for Lines (joined, each ending in CR LF, as UTF-8) and an optional attachment.
std::string EncodeForumBody(const TForumLines& Lines, std::string_view Attachment);

// Parses a reply body into Data: its lines (read position 0) and its attachment (none when A is 0). Raises
// EForumError with the texts above. Data's version is left alone.
void DecodeForumBody(std::string_view Body, TForumDataStrings& Data, const TForumLimits& Limits);

// How an exchange reaches the server: the endpoint, the HTTP options (proxy, time limits) and a stop that another
// thread may pull.
struct TForumConnection {
  std::string Url;
  plat::THttpOptions Options;
  plat::THttpAbort* Abort = nullptr;
};

// The carrier that travels. It starts, and after Clear stays, at version 2, so every request header is the line
// 2 and the request name.
class TForumDataPost : public TForumDataStrings {
 public:
  TForumDataPost() { FVersion = kForumVersion; }
  void Clear() override;

  // Sends the lines and the attachment, then holds the reply's lines (read position 0) and attachment. The
  // request's attachment is released on every path; on failure (EForumError) the request lines are unchanged.
  void Exchange(const TForumConnection& Connection);

  TForumLimits Limits;
};

}  // namespace forum
