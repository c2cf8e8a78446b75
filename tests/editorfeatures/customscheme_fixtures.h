// Scheme files written by the tests: a small description of a scheme that renders as the lines of a
// ".vqcscs" file of any version, and helpers that colour a text with a parser and show the runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/CustomScheme.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace cscs {

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }
inline std::string N(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// Every field a case table may leave out of its brace list has an initialiser, so a short row is complete.
struct El {
  std::string name = "el";
  std::string regex;
  int style = 0;
  int sw = 0;  // the switch as written in the file
  int action = 0;
  std::string p1{}, p2{};
  bool ci = false, dotAll = false, spell = false;
  bool freeSpacing = false, toLineEnd = false, lineFromTarget = false;
  std::string open{}, close{}, pairing{}, nesting{};
  bool oneSub = false;
  std::string closing{};
};

struct Pair {
  std::string open, close;
  bool nests = true;
  int kind = 0;
};

struct Sub {
  int kind = 1;
  int style = 0;
  std::vector<El> els{};
  int bg = 0;
  std::string scope1{}, scope2{};
  bool spell = false;
};

struct Scheme {
  int version = 5;
  std::string name = "Test scheme";
  std::string masks = "*.t;";
  bool selectable = true;
  std::string scope1, scope2;
  std::vector<std::string> comments, example;
  int style = 0;
  bool spell = true;
  std::vector<El> els;
  std::vector<Pair> pairs;
  std::vector<Sub> subs;

  std::string Text() const {
    std::vector<std::string> l;
    auto b = [&](bool v) { l.push_back(v ? "T" : "F"); };
    auto i = [&](int v) { l.push_back(std::to_string(v)); };
    auto block = [&](const std::vector<std::string>& lines) {
      i(static_cast<int>(lines.size()));
      l.insert(l.end(), lines.begin(), lines.end());
    };
    auto regex = [&](const std::string& r) {
      std::vector<std::string> parts;
      size_t pos = 0;
      for (size_t at; (at = r.find("\r\n", pos)) != std::string::npos; pos = at + 2)
        parts.push_back(r.substr(pos, at - pos));
      parts.push_back(r.substr(pos));
      const bool integer = !r.empty() && r.find_first_not_of("0123456789") == std::string::npos;
      if (version >= 5 && (parts.size() > 1 || integer))
        block(parts);
      else
        l.push_back(r);
    };
    auto elements = [&](const std::vector<El>& els) {
      i(static_cast<int>(els.size()));
      for (const El& e : els) {
        l.push_back(e.name);
        l.push_back("");
        regex(e.regex);
        b(e.ci);
        b(e.dotAll);
        i(e.style);
        i(e.action);
        if (version >= 2) {
          l.push_back(e.p1);
          l.push_back(e.p2);
        }
        i(e.sw);
        b(e.spell);
        if (version >= 5) {
          b(e.freeSpacing);
          b(e.toLineEnd);
          b(e.lineFromTarget);
          l.push_back(e.open);
          l.push_back(e.close);
          l.push_back(e.pairing);
          l.push_back(e.nesting);
          b(e.oneSub);
          l.push_back(e.closing);
        }
      }
    };
    l.push_back("VQCSCS");
    i(version);
    l.push_back(name);
    l.push_back(masks);
    l.push_back("Author");
    l.push_back("author@example.com");
    l.push_back("https://example.com/");
    if (version >= 2) l.push_back("https://example.com/type");
    b(selectable);
    l.push_back(scope1);
    if (version >= 4) l.push_back(scope2);
    block(comments);
    if (version >= 4) block(example);
    i(style);
    b(spell);
    elements(els);
    i(static_cast<int>(pairs.size()));
    for (const Pair& p : pairs) {
      l.push_back(p.open);
      l.push_back(p.close);
      b(p.nests);
      if (version >= 4) i(p.kind);
    }
    i(static_cast<int>(subs.size()));
    for (const Sub& s : subs) {
      l.push_back("sub");
      i(s.kind);
      i(s.style);
      b(s.spell);
      if (version >= 5) {
        i(s.bg);
        l.push_back(s.scope1);
        l.push_back(s.scope2);
      }
      elements(s.els);
    }
    std::string out;
    for (const std::string& line : l) out += line + "\r\n";
    return out;
  }
};

inline Scheme With(std::vector<El> Els, std::vector<Sub> Subs = {}) {
  Scheme s;
  s.els = std::move(Els);
  s.subs = std::move(Subs);
  return s;
}

inline std::unique_ptr<TCSCSParser> Load(const Scheme& s) {
  auto p = std::make_unique<TCSCSParser>();
  p->LoadFromText(W(s.Text()), u"test.vqcscs");
  return p;
}

// A text coloured by a parser, one byte per character, so positions are character indexes.
struct Colored {
  TCSCSParser& Parser;
  TVQEditorDataBufferedPtr Text;
  std::unique_ptr<TSyntaxData> Data;

  Colored(TCSCSParser& AParser, const std::string& AText)
      : Parser(AParser), Text(TVQEditorDataBuffered::CreateFromBytes(AText)), Data(AParser.CreateData()) {
    Parser.SetData(Data.get(), Text.get());
  }
  ~Colored() { Parser.SetData(nullptr, nullptr); }
  TCSCSSyntaxData& Records() { return static_cast<TCSCSSyntaxData&>(*Data); }
  // One parse of [From, To) of the whole text; returns the range the parser coloured.
  std::pair<int64_t, int64_t> Parse(int64_t From, int64_t To, bool Brackets = false) {
    Data->BeginParse(0, Text->Size, nullptr);
    int64_t changedFrom = 0, changedTo = 0;
    try {
      Parser.Parse(From, To, 0, Text->Size, Brackets, false);
    } catch (...) {
      Data->EndParse(changedFrom, changedTo, From, From);
      throw;
    }
    Data->EndParse(changedFrom, changedTo, From, To);
    return {From, To};
  }
  void ParseAll(bool Brackets = false) { Parse(0, Text->Size, Brackets); }
  // The colour of every character up to the end of the parsed region, one letter each ('a' for colour 0).
  std::string PerChar() const {
    TSyntaxDataLock lock(*Data);
    std::string out;
    for (int64_t i = 0; i < Data->ParsedTo; ++i) {
      int64_t start = 0;
      out += static_cast<char>('a' + Data->GetRunAt(start, i));
    }
    return out;
  }
  // The runs as "start:colour" separated by blanks.
  std::string Runs() const {
    TSyntaxDataLock lock(*Data);
    std::string out;
    for (int32_t i = 0; i < Data->RunCount(); ++i) {
      if (!out.empty()) out += ' ';
      out += std::to_string(Data->GetRun(i).Start) + ":" + std::to_string(Data->GetRun(i).Color);
    }
    return out;
  }
};

}  // namespace cscs
