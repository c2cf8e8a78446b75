// Request and reply bodies of the forum protocol, and the HTTP exchange that carries them.
#include "forum/ForumExchange.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace forum {

// Turns a list of text lines and an optional attachment into one binary request body, posts it and
// turns the reply body back into lines. TForumDataPost::Exchange drives the path: EncodeForumBody
// packs, plat::HttpPost carries, and DecodeForumBody unpacks through TInflater into a separate
// carrier, whose contents move over only on success. Lengths found in a reply are tested for sign,
// budget and the bytes really present before their data is used. ForumEndpoint stands apart:
// Exchange posts to Connection.Url as given and does not call it.
const char16_t* const kForumEmptyResponse =
    u"The forum server returned an empty response.  Please check your internet connection.";
const char16_t* const kForumTruncated =
    u"The forum server's reply was truncated.  Please check your internet connection.";
const char16_t* const kForumReplyTooLarge = u"The forum server's reply is larger than this program accepts.";
const char16_t* const kForumReplyDamaged = u"The forum server's reply is damaged.";
const char16_t* const kForumNoServer =
    u"No forum server is configured.  Please enter the forum server's address in the preferences.";
const char16_t* const kForumRequestTooLarge = u"The request is too large to be sent to the forum server.";

namespace {

// Shifting an unsigned copy gives the same byte order on every host: 300 (0x12C) goes out as 2C 01
// 00 00.
void PutInt32(std::string& Out, int32_t Value) {
  const uint32_t v = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must have checked that four bytes exist. The cast to uint8_t keeps bytes from 0x80 up
// from being sign-extended into the higher ones; FF FF FF FF gives -1, which DecodeForumBody
// rejects.
int32_t GetInt32(const char* In) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(In[i]);
  return static_cast<int32_t>(v);
}

// Inflates from a zlib stream only as many bytes as asked for, so the output never exceeds what the caller has
// already accepted.
class TInflater {
 public:
  // The input is not copied, so the buffer behind In must outlive the inflater.
  explicit TInflater(std::string_view In) {
    // Zeroed allocator fields make zlib use its own default allocation.
    std::memset(&z_, 0, sizeof z_);
    if (inflateInit(&z_) != Z_OK) throw EForumError(kForumReplyDamaged);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
    z_.avail_in = static_cast<uInt>(std::min<size_t>(In.size(), UINT32_MAX));
  }
  ~TInflater() { inflateEnd(&z_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Appends up to Count bytes to Out; returns how many came. Fewer means the compressed part ended.
  size_t Read(std::string& Out, size_t Count) {
    // Out grows by one chunk at a time, so a large claimed length costs memory only as data really
    // comes. For 150000 bytes the requests are 65536, 65536 and 18928, if each chunk fills.
    constexpr size_t kChunk = 64 * 1024;
    size_t got = 0;
    while (got < Count && !ended_) {
      const size_t want = std::min(kChunk, Count - got);
      const size_t before = Out.size();
      Out.resize(before + want);
      // Set anew on each pass, because the resize may have moved the string's buffer.
      z_.next_out = reinterpret_cast<Bytef*>(Out.data() + before);
      z_.avail_out = static_cast<uInt>(want);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      const size_t produced = want - z_.avail_out;
      Out.resize(before + produced);
      got += produced;
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc == Z_BUF_ERROR || (rc == Z_OK && produced == 0 && z_.avail_in == 0)) {
        ended_ = true;  // the input is used up before the stream's end
      } else if (rc != Z_OK) {
        // Other results, a needed dictionary among them, count as damage. zlib does not set msg
        // for every error, hence the null test.
        std::u16string message = kForumReplyDamaged;
        if (z_.msg) message += u" (" + plat::Utf8ToUtf16(z_.msg) + u")";
        throw EForumError(message);
      }
    }
    return got;
  }

 private:
  z_stream z_;
  // Kept between calls: once the stream has ended, a further Read returns 0 without calling
  // inflate again.
  bool ended_ = false;
};

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string ForumEndpoint(std::u16string_view Setting) {
  std::string url = plat::Utf16ToUtf8(Setting);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!url.empty() && blank(url.back())) url.pop_back();
  url.erase(url.begin(), std::find_if_not(url.begin(), url.end(), blank));
  if (url.empty()) throw EForumError(kForumNoServer);
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    url = "https://" + url;
    // The length of "https", which is where "://" now begins, so the code below can skip it with
    // scheme + 3 in both cases.
    scheme = 5;
  }
  const std::string name = LowerAscii(url.substr(0, scheme));
  // The second test catches an address with nothing after "://".
  if ((name != "http" && name != "https") || url.size() == scheme + 3)
    throw EForumError(u"The forum server's address must be an http:// or https:// address.");
  // The search starts behind the scheme's own slashes. A lone final slash is replaced rather than
  // extended, since kForumServerPath brings its own; a longer path stays as entered.
  const size_t path = url.find('/', scheme + 3);
  if (path == std::string::npos)
    url += kForumServerPath;
  else if (path == url.size() - 1)
    url.replace(path, 1, kForumServerPath);
  return url;
}

std::string EncodeForumBody(const TForumLines& Lines, std::string_view Attachment) {
  std::u16string joined;
  size_t length = 0;
  // Two more for each line's CR LF. The items are joined unchanged, so a line break inside one
  // would arrive as an extra line.
  for (const std::u16string& line : Lines) length += line.size() + 2;
  joined.reserve(length);
  for (const std::u16string& line : Lines) {
    joined += line;
    joined += u"\r\n";
  }
  const std::string text = plat::Utf16ToUtf8(joined);
  // The 4 leaves room for the length prefix that is compressed together with the text.
  if (Attachment.size() > INT32_MAX || text.size() > INT32_MAX - 4) throw EForumError(kForumRequestTooLarge);

  std::string plain;
  plain.reserve(text.size() + 4);
  // The length counts UTF-8 bytes, so it can be taken only after the conversion.
  PutInt32(plain, static_cast<int32_t>(text.size()));
  plain += text;

  std::string body;
  PutInt32(body, static_cast<int32_t>(Attachment.size()));
  body.append(Attachment);
  const size_t head = body.size();
  // The worst-case size; compress2 replaces it with the size really used, to which the body is
  // then cut. With a 10-byte attachment the compressed part starts at 14.
  uLongf bound = compressBound(static_cast<uLong>(plain.size()));
  body.resize(head + bound);
  if (compress2(reinterpret_cast<Bytef*>(body.data() + head), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw EForumError(kForumRequestTooLarge);
  body.resize(head + bound);
  return body;
}

// Data is touched only after the last check, so a reply that raises leaves it as it was.
void DecodeForumBody(std::string_view Body, TForumDataStrings& Data, const TForumLimits& Limits) {
  if (Body.size() < 4) throw EForumError(kForumEmptyResponse);
  const int32_t a = GetInt32(Body.data());
  // Must come before the casts to size_t, which would turn a negative length into a huge one.
  if (a < 0) throw EForumError(kForumReplyDamaged);
  std::string_view rest = Body.substr(4);
  std::unique_ptr<TMemoryStream> attachment;
  if (a > 0) {
    if (static_cast<size_t>(a) > Limits.MaxAttachmentBytes) throw EForumError(kForumReplyTooLarge);
    if (rest.size() < static_cast<size_t>(a)) throw EForumError(kForumTruncated);
    // Copies the bytes, so the attachment does not depend on Body's buffer.
    attachment = std::make_unique<TMemoryStream>(std::string(rest.substr(0, static_cast<size_t>(a))));
    rest.remove_prefix(static_cast<size_t>(a));
  }

  // One inflater serves both reads: the second continues at byte 4 of the uncompressed data, right
  // behind the length.
  TInflater inflater(rest);
  std::string head;
  if (inflater.Read(head, 4) < 4) throw EForumError(kForumTruncated);
  const int32_t t = GetInt32(head.data());
  if (t < 0) throw EForumError(kForumReplyDamaged);
  if (static_cast<size_t>(t) > Limits.MaxTextBytes) throw EForumError(kForumReplyTooLarge);
  std::string text;
  if (inflater.Read(text, static_cast<size_t>(t)) < static_cast<size_t>(t)) throw EForumError(kForumTruncated);
  if (t == 0) throw EForumError(kForumEmptyResponse);

  // A NUL ends the text (no string value can hold one, so it can only be the end of what the server meant).
  const size_t nul = text.find('\0');
  // Cut before counting and converting, so whatever follows the NUL uses up none of the line
  // budget.
  if (nul != std::string::npos) text.resize(nul);
  // Each line costs far more than its bytes once split, so the number of lines has a budget of its own.
  const size_t breaks =
      static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
  if (breaks > Limits.MaxLines) throw EForumError(kForumReplyTooLarge);
  TForumLines lines = SplitForumLines(plat::Utf8ToUtf16(text));

  Data.Lines() = std::move(lines);
  Data.SetReadPosition(0);
  Data.SetAttachment(std::move(attachment));
}

void TForumDataPost::Clear() {
  TForumDataStrings::Clear();
  // Has to follow the base Clear, which resets the version to 0.
  FVersion = kForumVersion;
}

void TForumDataPost::Exchange(const TForumConnection& Connection) {
  std::string body;
  {
    // The local owner keeps the bytes alive while EncodeForumBody views them, and frees them at
    // the end of the block, before the network wait and also when encoding raises.
    const std::unique_ptr<TMemoryStream> attachment = TakeAttachment();
    body = EncodeForumBody(FLines, attachment ? std::string_view(attachment->Bytes()) : std::string_view());
  }
  plat::THttpOptions options = Connection.Options;
  // Overrides the caller's value in a copy; this carrier's own limit decides.
  options.MaxBytes = Limits.MaxReplyBytes;
  plat::THttpResult reply = plat::HttpPost(Connection.Url, body, "application/octet-stream", options, Connection.Abort);
  body.clear();
  // clear alone would keep the capacity; the request's memory is given back before the reply is
  // unpacked.
  body.shrink_to_fit();
  if (!reply.Ok) throw EForumError(plat::Utf8ToUtf16(reply.Error));
  // Parsed aside, so that a failing reply leaves the request's lines as they were.
  TForumDataStrings parsed;
  DecodeForumBody(reply.Body, parsed, Limits);
  // Nothing after the decoding can reject the reply. FVersion keeps its value, since
  // DecodeForumBody sets none.
  FLines = std::move(parsed.Lines());
  FReadPos = 0;
  FAttachment = parsed.TakeAttachment();
}

}  // namespace forum
