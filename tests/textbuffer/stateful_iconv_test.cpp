// The stateful reader and writer against glibc's iconv, an independent implementation of the same RFCs:
// what iconv writes, the reader reads as the text; what the writer writes, iconv reads as the text; and where
// both follow the same choices, the bytes are the same.
//
// Deliberate differences (why bytes are compared only for some rows):
// - ISO-2022-KR: iconv writes ESC $ ) C once at the start of the output; the writer here writes it on each
//   line before that line's first shift out, so that every line can be read on its own.
// - UTF-7: iconv writes the optional direct characters (! " # $ % & * ; < = > @ [ ] ^ _ ` { | }) in base64;
//   the writer here writes them directly, as RFC 2152 allows.
// - ISO-2022-CN: iconv keeps a designation across characters of the other set where it can; the writer here
//   prefers GB 2312 for every character it holds. iconv's reader refuses a G1 designation that changes while
//   shifted out (which its own writer produces); the texts below change sets only after a space.
// - ISO-2022-JP: JIS-Roman 0x7E is U+00AF (macron) here and U+203E in iconv, so the overline is left out; after
//   a yen sign, ASCII other than "\" and "~" stays in JIS-Roman here, where iconv returns to ASCII.
// - ISO-2022-JP-2: Latin-1 and Greek go through the single shift here, through JIS X 0212 and 0208 in iconv.
//   Korean and Chinese are read (ESC $ ( C, ESC $ A) but not written: the writer's sets are JIS and G2.
// - TSCII: the byte 0x82 reads as SHA + virama + RA + II here (the code page's rule) and with SA in iconv;
//   iconv writes the vowel sign AU with the prefix 0xA7, the code page here with 0xA6.
// HZ and ISO-2022-JP-1 have no glibc converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "textbuffer/VQEditDataStateful.h"

namespace {

// Converts a whole byte string with glibc; nothing when the converter is missing or refuses the input.
std::optional<std::string> Iconv(const char* from, const char* to, std::string_view bytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes), out(bytes.size() * 8 + 64, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  ok = ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string ToUtf16LE(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

std::u16string FromUtf16LE(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
  return out;
}

struct TIconvRow {
  TVQEditDataFormat Format;
  const char* Charset;
  std::u16string Text;
  bool SameBytes;       // the writer and iconv make the same choices for this text
  bool Written = true;  // false: the writer has no form for some of it (read only)
};

const std::vector<TIconvRow>& Rows() {
  static const std::vector<TIconvRow> rows = {
      {200, "UTF-7", u"Hi Mom -\u263A-!", false},
      {200, "UTF-7", u"A\u2262\u0391. 1+1=2, a-b, \u65E5\u672C\u8A9E", false},
      {200, "UTF-7", u"emoji \U0001F600 and \u00E9\u00E8 and ~\\ end", false},
      {200, "UTF-7", u"\u20ACa \u20AC- \u20AC+ \u20AC/ \u20AC.", false},
      {210, "ISO-2022-JP",
       u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 "
       u"ABC\r\n\u30AB\u30BF\u30AB\u30CA\u3001\u3072\u3089\u304C\u306A\u3002",
       true},
      {210, "ISO-2022-JP", u"\u00A5100 \\ ~ \u00A5\u00A5\\", false},
      {212, "ISO-2022-JP-2", u"\u65E5\u672C \u00E9t\u00E9 \u03B1\u03B2\u03B3\n\u00E9", false},
      {212, "ISO-2022-JP-2", u"\uD55C\uAD6D\uC5B4 \u4E2D\u6587", false, false},
      {215, "ISO-2022-KR", u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8", false},
      {215, "ISO-2022-KR", u"\uD55C\n\uAD6D abc", false},
      {216, "ISO-2022-CN", u"\u4E2D\u6587\u6587\u672C abc\n\u554A", true},
      {216, "ISO-2022-CN", u"\u9AD4\u5011 \u7E41 \u4E42", false},
      {230, "TSCII", u"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD \u0B95\u0BCA \u0B95\u0BCB \u0B95\u0BC6 \u0B95\u0BC7", true},
  };
  return rows;
}

TEST(StatefulIconv, ReaderReadsWhatIconvWrites) {
  for (const TIconvRow& r : Rows()) {
    SCOPED_TRACE(std::string(r.Charset) + " " + std::to_string(&r - Rows().data()));
    std::optional<std::string> bytes = Iconv("UTF-16LE", r.Charset, ToUtf16LE(r.Text));
    ASSERT_TRUE(bytes.has_value()) << "iconv cannot write the text";
    EXPECT_EQ(DecodeStatefulString(r.Format, *bytes), r.Text);
  }
}

TEST(StatefulIconv, IconvReadsWhatTheWriterWrites) {
  for (const TIconvRow& r : Rows()) {
    if (!r.Written) continue;
    SCOPED_TRACE(std::string(r.Charset) + " " + std::to_string(&r - Rows().data()));
    const std::string ours = EncodeStatefulString(r.Format, r.Text, false);
    std::optional<std::string> back = Iconv(r.Charset, "UTF-16LE", ours);
    ASSERT_TRUE(back.has_value()) << "iconv refuses the output";
    EXPECT_EQ(FromUtf16LE(*back), r.Text);
    if (r.SameBytes) {
      EXPECT_EQ(ours, Iconv("UTF-16LE", r.Charset, ToUtf16LE(r.Text)).value_or(""));
    }
  }
}

}  // namespace
