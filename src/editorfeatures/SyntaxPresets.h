// The ready-made palettes: five syntax presets over the 44 base categories, and the two palettes of the
// results display with their own 21 categories.
//
// A syntax preset sets only the values it lists; every other category stays default on default (unlike the
// base palette). The preferences number them: syntax 0 base, 1 white on black, 2 classic, 3 modern, 4 navy,
// 5 Visual Studio; results 0 default, 1 white on black.
#pragma once

#include "editorfeatures/SyntaxColors.h"

class TSyntaxColorsWOB : public TSyntaxColors {
 public:
  TSyntaxColorsWOB() { Init(); }
  void SetBasicEditorDefaults() override;
  void SetBracketDefaults() override;

 protected:
  void SetDefaultColors() override;
};

class TSyntaxColorsClassic : public TSyntaxColors {
 public:
  TSyntaxColorsClassic() { Init(); }
  void SetBasicEditorDefaults() override;
  void SetMarginDefaults() override;

 protected:
  void SetDefaultColors() override;
};

class TSyntaxColorsModern : public TSyntaxColors {
 public:
  TSyntaxColorsModern() { Init(); }
  void SetBasicEditorDefaults() override;
  void SetBracketDefaults() override;
  void SetMarginDefaults() override;

 protected:
  void SetDefaultColors() override;
};

class TSyntaxColorsNavy : public TSyntaxColors {
 public:
  TSyntaxColorsNavy() { Init(); }
  void SetBasicEditorDefaults() override;

 protected:
  void SetDefaultColors() override;
};

class TSyntaxColorsVisualStudio : public TSyntaxColors {
 public:
  TSyntaxColorsVisualStudio() { Init(); }

 protected:
  void SetDefaultColors() override;
};

// The categories of the results palettes, in palette order (TSyntaxColorsTarvex lists their names).
enum TResultsCategory : int {
  rcPlainText,
  rcSelectedText,
  rcMatchedText,
  rcReplacedText,
  rcCollectedText,
  rcFileName,
  rcSectionNumber,
  rcMatchCount,
  rcStepHeader,
  rcErrorMessage,
  rcWarningMessage,
  rcFountain1,
  rcFountain2,
  rcFountain3,
  rcFountain4,
  rcFountain5,
  rcFountain6,
  rcFountain7,
  rcFountain8,
  rcFountain9,
  rcFountain10,
  kResultsCategoryCount
};

// The results display: matched, replaced and collected text, file names, section numbers, messages and the
// ten match fountains. The hand cursor marks the categories on which a click opens the match or file.
class TSyntaxColorsTarvex : public TSyntaxColors {
 public:
  TSyntaxColorsTarvex() { Init(); }
  // The names of indexes 2 to 20, never prefixed.
  void ListSyntaxNames(std::vector<std::u16string>& Strings, bool WithPrefix) const override;

 protected:
  void CreateColors() override;
  void SetDefaultColors() override;
  // Cursor and spell checking of both results palettes.
  void SetCursors(bool PlainSpellCheck);
};

class TSyntaxColorsTarvexWOB : public TSyntaxColorsTarvex {
 public:
  TSyntaxColorsTarvexWOB() { Init(); }
  void SetBasicEditorDefaults() override;
  void SetBracketDefaults() override;

 protected:
  void SetDefaultColors() override;
};

// The syntax preset of a number (0 to 5; other numbers give the base palette), and the results palette of a
// number (1 white on black, anything else the default).
std::unique_ptr<TSyntaxColors> CreateSyntaxPreset(int Number);
std::unique_ptr<TSyntaxColors> CreateResultsPreset(int Number);
