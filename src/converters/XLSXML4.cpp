// The byte tokenizer of the package reader's XML parts (see XLSXML4.h).
#include "converters/XLSXML4.h"

#include <charconv>
#include <cstring>

#include "converters/XLSUtils4.h"

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 0x20; }

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

void AppendUtf8(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

// One reference at the start of Ref ("&...;"): appends its text to Out and sets Len, or answers false.
bool DecodeOne(std::string_view Ref, std::string& Out, size_t& Len) {
  const size_t semi = Ref.find(';');
  if (semi == std::string_view::npos || semi > 12) return false;
  const std::string_view body = Ref.substr(1, semi - 1);
  Len = semi + 1;
  static constexpr std::pair<std::string_view, char> kNames[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, ch] : kNames)
    if (body == name) {
      Out += ch;
      return true;
    }
  if (body.size() < 2 || body[0] != '#') return false;
  std::string_view digits = body.substr(1);
  int base = 10;
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  uint32_t cp = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8(Out, cp);
  return true;
}

}  // namespace

std::string DecodeXMLReferences(std::string_view Text) {
  if (Text.find('&') == std::string_view::npos) return std::string(Text);
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    size_t len = 0;
    if (Text[i] == '&' && DecodeOne(Text.substr(i), out, len)) {
      i += len;
    } else {
      out += Text[i];
      ++i;
    }
  }
  return out;
}

double XMLStrToFloat(std::string_view Text, double Default) {
  Text = Trim(Text);
  if (!Text.empty() && Text[0] == '+') Text.remove_prefix(1);
  if (Text.empty()) return Default;
  double v = 0;
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != Text.data() + Text.size()) return Default;
  return v;
}

int64_t XMLStrToInt(std::string_view Text, int64_t Default) {
  Text = Trim(Text);
  if (!Text.empty() && Text[0] == '+') Text.remove_prefix(1);
  int64_t v = 0;
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  if (Text.empty() || r.ec != std::errc() || r.ptr != Text.data() + Text.size()) return Default;
  return v;
}

void TXLSReadXML::Read(std::string_view Data) {
  FData = Data;
  FPos = 0;
  FAttributes.clear();
  FPreserve.clear();
  FLevel = 0;
}

void TXLSReadXML::ReadText() {
  FText.clear();
  std::string raw;
  auto flush = [&] {
    FText += DecodeXMLReferences(raw);
    raw.clear();
  };
  while (FPos < FData.size()) {
    const size_t lt = FData.find('<', FPos);
    raw.append(FData.substr(FPos, lt == std::string_view::npos ? std::string_view::npos : lt - FPos));
    if (lt == std::string_view::npos) {
      FPos = FData.size();
      break;
    }
    const std::string_view rest = FData.substr(lt);
    size_t end = std::string_view::npos;
    if (rest.starts_with("<!--")) {
      end = rest.find("-->", 4);
      end = end == std::string_view::npos ? end : end + 3;
    } else if (rest.starts_with("<?")) {
      end = rest.find("?>", 2);
      end = end == std::string_view::npos ? end : end + 2;
    } else if (rest.starts_with("<![CDATA[")) {
      end = rest.find("]]>", 9);
      flush();
      FText.append(rest.substr(9, end == std::string_view::npos ? std::string_view::npos : end - 9));
      end = end == std::string_view::npos ? end : end + 3;
    } else if (rest.starts_with("<!")) {
      // DOCTYPE and other declarations: up to the ">" that closes them outside an internal subset.
      int bracket = 0;
      for (size_t i = 2; i < rest.size(); ++i) {
        if (rest[i] == '[') ++bracket;
        if (rest[i] == ']') --bracket;
        if (rest[i] == '>' && bracket <= 0) {
          end = i + 1;
          break;
        }
      }
    } else {
      FPos = lt;
      break;
    }
    FPos = end == std::string_view::npos ? FData.size() : lt + end;
  }
  flush();
}

bool TXLSReadXML::GetTagNext() {
  FTagType = ttUnknown;
  ReadText();  // text after an end tag or before the first tag belongs to no element
  if (FPos >= FData.size()) return false;
  ++FPos;  // "<"
  bool isEnd = false;
  if (FPos < FData.size() && FData[FPos] == '/') {
    isEnd = true;
    ++FPos;
  }
  // The tag up to ">" outside quotes (either kind).
  char quote = 0;
  size_t i = FPos;
  for (; i < FData.size(); ++i) {
    const char c = FData[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= FData.size()) {  // unterminated at the end: dropped
    FPos = FData.size();
    return false;
  }
  std::string_view tag = FData.substr(FPos, i - FPos);
  FPos = i + 1;
  bool empty = false;
  if (!tag.empty() && tag.back() == '/') {
    empty = true;
    tag.remove_suffix(1);
  }
  tag = Trim(tag);
  size_t nameEnd = 0;
  while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
  FTagClass.assign(tag.substr(0, nameEnd));
  if (isEnd) {
    FTagType = ttEnd;
    if (FLevel <= 0) throw EXLSError(std::u16string(kMsgXMLLevel));
    --FLevel;
    if (!FPreserve.empty()) FPreserve.pop_back();
    TagEnd(FTagClass, false);
    return true;
  }
  // Attributes: name = value, the value quoted either way (or, leniently, up to a blank).
  FAttributes.clear();
  bool preserve = FPreserve.empty() ? false : FPreserve.back();
  std::string_view rest = tag.substr(nameEnd);
  while (true) {
    rest = Trim(rest);
    if (rest.empty()) break;
    size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]) && rest[n] != '=') ++n;
    const std::string_view name = rest.substr(0, n);
    rest = Trim(rest.substr(n));
    if (rest.empty() || rest[0] != '=') continue;  // no value: dropped
    rest = Trim(rest.substr(1));
    std::string_view value;
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
      const size_t close = rest.find(rest[0], 1);
      value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    } else {
      size_t v = 0;
      while (v < rest.size() && !IsBlank(rest[v])) ++v;
      value = rest.substr(0, v);
      rest = rest.substr(v);
    }
    if (name.empty()) continue;
    if (name == "xml:space") preserve = value == "preserve";
    FAttributes.emplace_back(std::string(name), DecodeXMLReferences(value));
  }
  ReadText();
  if (!preserve) {
    const std::string_view t = Trim(FText);
    if (t.size() != FText.size()) FText = std::string(t);
  }
  if (empty) {
    FTagType = ttSingle;
    TagBegin(FTagClass, FAttributes, FText, true);
    TagEnd(FTagClass, true);
    return true;
  }
  if (FLevel >= kXMLMaxDepth) throw EXLSError(std::u16string(kMsgXMLTooDeep));
  FTagType = ttBegin;
  ++FLevel;
  FPreserve.push_back(preserve);
  TagBegin(FTagClass, FAttributes, FText, false);
  return true;
}
