// Command lines and desktop entries (see DesktopEntry.h).
#include "text/DesktopEntry.h"

#include "platform/strings.h"

namespace {

// Carriage return is not a separator, so it stays part of an argument.
bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Characters that make an argument need quotes.
bool IsReserved(char16_t c) {
  return IsSeparator(c) || std::u16string_view(u"\"'\\><~|&;$*?#()`").find(c) != std::u16string_view::npos;
}

// Characters preceded by a backslash inside quotes.
bool IsQuotedEscape(char16_t c) { return c == u'"' || c == u'`' || c == u'$' || c == u'\\'; }

// Reads the argument starting at i (which is not a separator); returns it and moves i past it.
std::u16string ReadArgument(std::u16string_view line, size_t& i) {
  // Quotes may open and close inside a word and only switch the mode: a"b c"d is read as the
  // single argument ab cd.
  std::u16string arg;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char16_t c = line[i];
    if (quoted) {
      if (c == u'"') {
        // Closing the quote does not end the argument. Only a separator outside quotes, or the end
        // of the line, does.
        quoted = false;
      } else if (c == u'\\' && i + 1 < line.size() && IsQuotedEscape(line[i + 1])) {
        // Inside quotes a backslash is dropped only before a character that needs escaping, so
        // "a\b" keeps its backslash while "a\$b" gives a$b.
        arg.push_back(line[++i]);
      } else {
        arg.push_back(c);
      }
    } else if (IsSeparator(c)) {
      break;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'\\' && i + 1 < line.size()) {
      arg.push_back(line[++i]);
    } else {
      // A backslash that ends the line also lands here and is kept as itself.
      arg.push_back(c);
    }
  }
  return arg;
}

bool HasLoneSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // A high surrogate followed by a low one is a valid pair. Both units are skipped, or the low
    // one would be reported as lone on the next turn.
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
    } else if (s[i] >= 0xD800 && s[i] <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

TCommandArgs ParseCommandLine(std::u16string_view line) {
  TCommandArgs args;
  size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    // The current character is not a separator, so ReadArgument moves i by at least one and the
    // loop ends. A bare "" still adds an empty argument.
    args.push_back(ReadArgument(line, i));
  }
  return args;
}

std::pair<size_t, size_t> FirstArgumentSpan(std::u16string_view line) {
  size_t start = 0;
  while (start < line.size() && IsSeparator(line[start])) ++start;
  size_t end = start;
  // Only the moved end matters here. The span covers the raw text with its quotes: two blanks
  // followed by "a b" c give {2, 7}.
  if (end < line.size()) ReadArgument(line, end);
  return {start, end};
}

std::u16string QuoteCommandArgument(std::u16string_view arg) {
  // Without quotes an empty argument would vanish when the line is parsed again.
  bool needsQuotes = arg.empty();
  for (char16_t c : arg) needsQuotes = needsQuotes || IsReserved(c);
  if (!needsQuotes) return std::u16string(arg);
  std::u16string out = u"\"";
  for (char16_t c : arg) {
    if (IsQuotedEscape(c)) out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
  return out;
}

std::u16string FormatCommandLine(const TCommandArgs& args) {
  std::u16string out;
  for (const std::u16string& a : args) {
    // An empty out means the first argument, since even an empty argument adds two quote
    // characters.
    if (!out.empty()) out.push_back(u' ');
    out += QuoteCommandArgument(a);
  }
  return out;
}

std::u16string FormatExecLine(const TCommandArgs& args, std::u16string_view fileMarker) {
  std::u16string out;
  for (const std::u16string& a : args) {
    if (!out.empty()) out.push_back(u' ');
    // The marker is compared before percent signs are doubled, and the field code bypasses that
    // doubling, which would turn it into literal text.
    if (!fileMarker.empty() && a == fileMarker) {
      out += u"%f";
      continue;
    }
    std::u16string doubled;
    for (char16_t c : a) {
      doubled.push_back(c);
      if (c == u'%') doubled.push_back(u'%');
    }
    out += QuoteCommandArgument(doubled);
  }
  return out;
}

TCommandArgs ExpandExecLine(std::u16string_view exec, const std::vector<std::u16string>& files) {
  TCommandArgs out;
  for (const std::u16string& a : ParseCommandLine(exec)) {
    // With no files this adds no argument at all.
    if (a == u"%F" || a == u"%U") {
      out.insert(out.end(), files.begin(), files.end());
      continue;
    }
    std::u16string expanded;
    bool hadCode = false, produced = false;
    for (size_t i = 0; i < a.size(); ++i) {
      // A percent sign at the very end has no code after it and stays literal.
      if (a[i] != u'%' || i + 1 >= a.size()) {
        expanded.push_back(a[i]);
        produced = true;
        continue;
      }
      hadCode = true;
      char16_t code = a[++i];
      if (code == u'%') {
        expanded.push_back(u'%');
        produced = true;
      } else if ((code == u'f' || code == u'u') && !files.empty()) {
        expanded += files.front();
        produced = true;
      }
    }
    // With no files, %f alone is dropped, but --open=%f leaves --open= because its plain
    // characters count as produced. An argument that was empty from the start has no code and is
    // kept.
    if (produced || !hadCode) out.push_back(expanded);
  }
  return out;
}

std::u16string EscapeDesktopValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\n': out += u"\\n"; break;
      case u'\t': out += u"\\t"; break;
      case u'\r': out += u"\\r"; break;
      // Only a leading blank needs the escape, because ParseDesktopEntry strips blanks after the
      // equals sign.
      case u' ': out += i == 0 ? u"\\s" : u" "; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string UnescapeDesktopValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (c == u'\\' && i + 1 < value.size()) {
      switch (value[++i]) {
        case u's': c = u' '; break;
        case u'n': c = u'\n'; break;
        case u't': c = u'\t'; break;
        case u'r': c = u'\r'; break;
        case u'\\': c = u'\\'; break;
        // An unknown escape keeps both its backslash and its character.
        default: out.push_back(u'\\'), c = value[i];
      }
    }
    out.push_back(c);
  }
  return out;
}

std::map<std::string, std::u16string> ParseDesktopEntry(std::string_view text) {
  std::map<std::string, std::u16string> keys;
  bool inGroup = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches reading off until the wanted header appears again.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inGroup || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key.empty() || key.find('[') != std::string_view::npos) continue;
    // Unescaping comes after the blanks are stripped, so a leading \s survives as a real blank.
    keys.emplace(std::string(key), UnescapeDesktopValue(plat::Utf8ToUtf16(value)));  // the first one counts
  }
  return keys;
}

void TDesktopEntryWriter::Add(std::string_view key, std::u16string_view value) {
  // The check runs before anything is appended, so a refused value leaves the text collected so
  // far unchanged.
  if (value.find(u'\0') != std::u16string_view::npos || HasLoneSurrogate(value))
    throw Exception("The value of " + std::string(key) + " cannot be stored in a desktop entry");
  text_ += std::string(key) + "=" + plat::Utf16ToUtf8(EscapeDesktopValue(value)) + "\n";
}

std::string TDesktopEntryWriter::Text() const { return text_; }
