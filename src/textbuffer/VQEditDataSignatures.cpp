// The signature table of stored text.
#include "textbuffer/VQEditDataSignatures.h"

namespace {

// Compares with an upper-case ASCII pattern, folding a..z of the text only.
bool EqualsFolded(std::string_view text, std::string_view upper) {
  // Only a prefix is compared, so text may be longer than the pattern, while a shorter text fails
  // before any index is read.
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

int32_t DetectSignature(std::string_view Head, TVQEditDataFormat& Format) {
  using namespace std::string_view_literals;
  const std::string_view h = Head.substr(0, kMaxSignatureLength);
  // Format is assigned only here, which keeps it untouched when no row matches.
  auto found = [&Format](TVQEditDataFormat format, int32_t length) {
    Format = format;
    return length;
  };
  if (h.starts_with("\xEF\xBB\xBF"sv)) return found(1, 3);
  // This row must come before FF FE, which is a prefix of it and would otherwise claim every such
  // content. The sv suffix keeps the two zero bytes in the literal's length.
  if (h.starts_with("\xFF\xFE\x00\x00"sv)) return found(4, 4);
  if (h.starts_with("\xFF\xFE"sv)) return found(6, 2);
  if (h.starts_with("\xFE\xFF"sv)) return found(7, 2);
  if (h.starts_with("\x00\x00\xFE\xFF"sv)) return found(5, 4);
  if (h.starts_with("\\u"sv) && EqualsFolded(h.substr(2), "FEFF")) return found(140, 6);
  // All eight bytes must be present before h[7] is read. The five characters between "&#" and ";"
  // then decide between the hexadecimal and the decimal form.
  if (h.size() == 8 && h.starts_with("&#"sv) && h[7] == ';') {
    if (EqualsFolded(h.substr(2, 5), "XFEFF")) return found(141, 8);
    if (h.substr(2, 5) == "65279"sv) return found(142, 8);
  }
  return 0;
}

std::string_view SignatureBytes(TVQEditDataFormat Format) {
  using namespace std::string_view_literals;
  // The views refer to string literals, so they stay valid after the call.
  switch (Format) {
    case dfUtf8: return "\xEF\xBB\xBF"sv;
    case dfUtf32LE: return "\xFF\xFE\x00\x00"sv;
    case dfUtf32BE: return "\x00\x00\xFE\xFF"sv;
    case dfUtf16LE: return "\xFF\xFE"sv;
    case dfUtf16BE: return "\xFE\xFF"sv;
    case dfUffff: return "\\uFEFF"sv;
    case dfNcrHex: return "&#xFEFF;"sv;
    case dfNcrDec: return "&#65279;"sv;
    default: return {};
  }
}

// UTF-7 is answered before the table is asked, because SignatureBytes has no bytes for it and
// would give 0.
int32_t SignatureLength(TVQEditDataFormat Format) {
  // UTF-7: "+/v", the digit that closes the run of U+FEFF's last four bits, and "-" at most.
  if (Format == dfUtf7) return 5;
  return static_cast<int32_t>(SignatureBytes(Format).size());
}

void WriteSignature(TStream& Stream, TVQEditDataFormat Format) {
  const std::string_view bytes = SignatureBytes(Format);
  if (!bytes.empty()) Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
