// Navigation scheme files written by the tests: a small description of a scheme that renders as the lines of
// a ".vqfns" file of version 1 or 2, and three schemes of the kinds the tests use (a brace language, an
// indentation language, one with toggles and detail scans).
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/FileNavigator.h"
#include "platform/strings.h"

namespace fns {

// Every field a case table may leave out of its brace list has an initialiser, so a short row is complete.
struct Tpl {
  std::string caption;
  bool sort = false, merge = false, caseSensitive = false, range = false, override_ = false;
  int startKind = 0;
  std::string startRef{};
  int endKind = 1;
  std::string endRef{};
  bool foldable = false;
  std::vector<Tpl> children{};
};

struct El {
  std::string name = "el";
  std::string regex;
  bool ci = false, dotAll = false, freeSpacing = false;
  int layoutMode = 0;
  bool saveGroups = false;
  int target = 0;
  int levels = 0;
  std::string positionRef{};
  int continueKind = 0;
  std::string continueRef{};
  std::string toggleBack{};
  bool tbCi = false, tbDotAll = false, tbFreeSpacing = false;
  bool fold = false, foldOnly2 = false;
  int foldStart = 0;
  std::string foldStartRef{};
  int foldEndKind = 1;
  std::string foldEndRef{};
  std::vector<Tpl> templates{};
  int attachKind = 0, attachLevels = 0, nextParentKind = 0, nextParentLevels = 0, marked = -1;
};

struct Layout {
  std::string name = "Main";
  std::vector<El> els;
};

struct Scheme {
  int version = 2;
  std::string name = "Test navigation";
  std::string masks = "*.t;";
  std::vector<std::string> description;
  std::vector<Layout> layouts;

  std::vector<std::string> Lines() const {
    std::vector<std::string> l;
    auto b = [&](bool v) { l.push_back(v ? "1" : "0"); };
    auto i = [&](int v) { l.push_back(std::to_string(v)); };
    // Version 2 texts always in counted form, so one line reads the same in both versions.
    auto multi = [&](const std::string& t) {
      if (version < 2) {
        l.push_back(t);
        return;
      }
      std::vector<std::string> parts;
      size_t pos = 0;
      for (size_t at; (at = t.find("\r\n", pos)) != std::string::npos; pos = at + 2)
        parts.push_back(t.substr(pos, at - pos));
      parts.push_back(t.substr(pos));
      i(static_cast<int>(parts.size()));
      l.insert(l.end(), parts.begin(), parts.end());
    };
    auto tpl = [&](auto& self, const Tpl& t) -> void {
      l.push_back(t.caption);
      b(t.sort);
      b(t.merge);
      b(t.caseSensitive);
      b(t.range);
      b(t.override_);
      i(t.startKind);
      l.push_back(t.startRef);
      i(t.endKind);
      l.push_back(t.endRef);
      b(t.foldable);
      i(static_cast<int>(t.children.size()));
      for (const Tpl& c : t.children) self(self, c);
    };
    l.push_back("VQFNS");
    i(version);
    l.push_back("unused");
    l.push_back(name);
    l.push_back(masks);
    for (int k = 0; k < 4; ++k) l.push_back("header " + std::to_string(k));
    i(static_cast<int>(description.size()));
    l.insert(l.end(), description.begin(), description.end());
    i(static_cast<int>(layouts.size()));
    for (const Layout& lay : layouts) {
      l.push_back(lay.name);
      i(static_cast<int>(lay.els.size()));
      for (const El& e : lay.els) {
        l.push_back(e.name);
        i(0);
        i(16777215);
        l.push_back("kept");
        multi(e.regex);
        b(e.ci);
        b(e.dotAll);
        if (version >= 2) b(e.freeSpacing);
        i(e.layoutMode);
        b(e.saveGroups);
        i(e.target);
        i(e.levels);
        l.push_back(e.positionRef);
        i(e.continueKind);
        l.push_back(e.continueRef);
        multi(e.toggleBack);
        b(e.tbCi);
        b(e.tbDotAll);
        if (version >= 2) b(e.tbFreeSpacing);
        b(e.fold);
        if (version >= 2) b(e.foldOnly2);
        i(e.foldStart);
        l.push_back(e.foldStartRef);
        i(e.foldEndKind);
        l.push_back(e.foldEndRef);
        i(static_cast<int>(e.templates.size()));
        if (!e.templates.empty()) {
          for (const Tpl& t : e.templates) tpl(tpl, t);
          i(e.attachKind);
          i(e.attachLevels);
          i(e.nextParentKind);
          i(e.nextParentLevels);
          i(e.marked);
        }
      }
    }
    return l;
  }

  std::string Text() const {
    std::string s;
    for (const std::string& line : Lines()) s += line + "\r\n";
    return s;
  }
};

// The scheme loaded from its lines and compiled.
inline std::unique_ptr<TFileNavigatorParser> CompiledScheme(const Scheme& S) {
  std::vector<std::u16string> l;
  for (const std::string& s : S.Lines()) l.push_back(plat::Utf8ToUtf16(s));
  auto p = std::make_unique<TFileNavigatorParser>(l, u"test.vqfns");
  p->Compile();
  return p;
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Functions and their bodies by braces: a function node per name, a fold from the opening brace to the
// closing one (the body layout toggles back at "}").
inline Scheme BraceScheme(int Version = 2) {
  Scheme s;
  s.version = Version;
  s.name = "Braces";
  s.masks = "*.c";
  El fn;
  fn.name = "function";
  fn.regex = "^func (?<name>\\w+)\\(\\)\\s*\\{";
  fn.layoutMode = 2;
  fn.target = 1;
  fn.levels = 1;
  fn.toggleBack = "\\}";
  fn.templates = {
      Tpl{.caption = "${name}", .sort = true, .merge = true, .range = true, .endKind = 3, .foldable = true}};
  fn.nextParentKind = 4;
  fn.marked = 0;
  El close;
  close.name = "close";
  close.regex = "\\}";
  close.layoutMode = 5;
  s.layouts = {Layout{"Code", {fn}}, Layout{"Body", {close}}};
  return s;
}

// Sections by indentation: a heading line starts a node that lasts until the next heading at the same or a
// higher level.
inline Scheme IndentScheme(int Version = 2) {
  Scheme s;
  s.version = Version;
  s.name = "Indented";
  s.masks = "*.ind;*.i2";
  El heading;
  heading.name = "heading";
  heading.regex = "^(\\w+):$";
  heading.templates = {Tpl{.caption = "${1}", .range = true, .startRef = "0", .endKind = 4, .foldable = true}};
  s.layouts = {Layout{"Top", {heading}}};
  return s;
}

// Tags whose words become child nodes: the opening tag toggles into the inner layout (saving the tag's name),
// a word tries the tag's closing text after it, and brackets are detailed by a third layout whose numbers
// fold in fold mode 2 only.
inline Scheme ToggleScheme(int Version = 2) {
  Scheme s;
  s.version = Version;
  s.name = "Toggles";
  s.masks = "*.tg";
  El open;
  open.name = "open";
  open.regex = "<(?<tag>\\w+)>";
  open.layoutMode = 2;
  open.saveGroups = true;
  open.target = 1;
  open.levels = 1;
  open.positionRef = "0";
  open.toggleBack = "</\\k<tag>>";
  open.templates = {Tpl{.caption = "<${tag}>", .range = true, .endKind = 2}};
  open.nextParentKind = 4;
  open.marked = 0;
  El detail;
  detail.name = "detail";
  detail.regex = "\\[(.*?)\\]";
  detail.layoutMode = 3;
  detail.target = 2;
  detail.positionRef = "1";
  El word;
  word.name = "word";
  word.regex = "\\w+";
  word.continueKind = 2;
  word.templates = {Tpl{.caption = "${0}", .range = true}};
  El item;
  item.name = "item";
  item.regex = "\\d+";
  item.fold = true;
  item.foldOnly2 = true;
  s.layouts = {Layout{"Outside", {open}}, Layout{"Inside", {detail, word}}, Layout{"Detail", {item}}};
  return s;
}

}  // namespace fns
