// The palettes of the input boxes that colour regular expressions, replacement texts, delimited lists and masks.
//
// TSyntaxColorsRegex has twelve categories: plain and selected text, metacharacters, syntax errors, comments,
// character classes and their metacharacters, and five group colours by nesting level. The list palette adds
// "List delimiter"; its white-on-black and no-colouring variants change only the defaults. A parser that is given
// one of these palettes takes every style with all its fields; given an editor syntax palette it takes only a
// few (see the parsers). The preferences keep the custom palette in its own INI section.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxColors.h"

class TSyntaxColorsRegex : public TSyntaxColors {
 public:
  TSyntaxColorsRegex() { Init(); }
  // Indexes 2 to 11 (and 12 for the list palettes), prefixed "Regex: " when asked.
  void ListSyntaxNames(std::vector<std::u16string>& Strings, bool WithPrefix) const override;

 protected:
  void CreateColors() override;
  void SetDefaultColors() override;
  // Categories after "Plain text" and "Selected text" that this palette names.
  virtual int SyntaxCount() const { return 12; }
};

class TSyntaxColorsRegexList : public TSyntaxColorsRegex {
 public:
  TSyntaxColorsRegexList() { Init(); }

 protected:
  void SetDefaultColors() override;
  int SyntaxCount() const override { return 13; }
};

class TSyntaxColorsRegexListWOB : public TSyntaxColorsRegexList {
 public:
  TSyntaxColorsRegexListWOB() { Init(); }

 protected:
  void SetDefaultColors() override;
};

// No colouring: every category default on default, only the list delimiter marked.
class TSyntaxColorsRegexListNone : public TSyntaxColorsRegexList {
 public:
  TSyntaxColorsRegexListNone() { Init(); }

 protected:
  void SetDefaultColors() override;
};

// The name of category Index (0 to 12) of the regex palettes.
const char16_t* RegexColorName(int Index);

// The regex palette of a preset number: 1 white on black, 2 no colouring, anything else the default list palette.
std::unique_ptr<TSyntaxColors> CreateRegexPreset(int Number);
