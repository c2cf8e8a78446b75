// The program's own regular-expression flavour: the regex parser, the regex list parser and the replacement
// parser with the run's placeholders added to their syntax, and the group-offset suffixes START, STARTZ, STOP
// and STOPZ of group placeholders in replacement texts.
//
// The parsers ask a placeholder factory (the compiling run controller) for the object behind every "%...%"
// token; the factory decides, from the part being compiled and the place of the token, whether the word is a
// placeholder there, and raises the parser error when it may not be used. Before each use the compiler sets
// the context (part, term, sectioning flags) in the parser. With the preference "ExpandPlaceholders" off no
// placeholder is made: the percent signs are ordinary text.
//
// There is one instance of each parser per process (FlavourParsers), built on first use; a compilation holds
// FlavourParsersLock for as long as it uses them, so two compilations never share one at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQRegexReplaceParser.h"

class TTarvexPlaceholders;

// What the parsers (and the literal-term compiler) ask of the run being compiled.
class TTarvexPlaceholderFactory {
 public:
  virtual ~TTarvexPlaceholderFactory() = default;
  // The placeholder for Text ("%name%" or "%name:options%"), or null when it is none here. Raises
  // ERegexParser (with StartPos and EndPos) for a word that may not be used where it stands.
  virtual TPatternPlaceholder* CreatePlaceholder(std::u16string_view Text, uint8_t Kind, int64_t EndPos,
                                                 int64_t StartPos, bool IsReplacement, bool SectionsAreLines,
                                                 bool SectionInUse, int32_t TermIndex) = 0;
  // A replacement element that inserts a group's text (kind 41), start (43) or stop (45); Style 1 for the
  // zero-based forms.
  virtual TReplaceToken* CreateReplaceToken(uint8_t PlaceholderKind, uint8_t Style,
                                            std::unique_ptr<TPlaceholderOptions> Options, TPatternGroup* Group) = 0;
};

// The context the compiler sets before each use of a flavour parser.
struct TTarvexParserContext {
  TTarvexPlaceholderFactory* Factory = nullptr;
  uint8_t Kind = 0;        // the action part being compiled (0 file filter .. 4 context)
  int32_t TermIndex = -1;  // the term being compiled, -1 for single and delimited texts
  bool SectionInUse = false;
  bool SectionsAreLines = false;
  bool ExpandPlaceholders = true;
};

// The placeholder of a "%...%" token through the context's factory; null when placeholders are off.
TPatternPlaceholder* PlaceholderFromContext(const TTarvexParserContext& Context, std::u16string_view Text,
                                            int64_t Start, int64_t End, bool IsReplacement);

// A regex parser (single or list) with the run's placeholders: the token's range is kept for the factory.
template <class TBase>
class TTarvexRegexFlavourOf : public TBase {
 public:
  TTarvexRegexFlavourOf() : TBase(true, true, false) {}
  TTarvexParserContext Context;

 protected:
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override {
    tokenStart_ = this->CurrentPos.Offset;
    tokenEnd_ = s.Pos.Offset;
    return TBase::HandlePlaceholder(s);
  }
  TPatternPlaceholder* CreatePlaceholder(std::u16string_view text) override {
    return PlaceholderFromContext(Context, text, tokenStart_, tokenEnd_, false);
  }

 private:
  int64_t tokenStart_ = 0, tokenEnd_ = 0;
};

class TTarvexRegexParser : public TTarvexRegexFlavourOf<TRegexParser> {};
class TTarvexRegexParserMulti : public TTarvexRegexFlavourOf<TRegexParserMulti> {};

class TTarvexRegexReplaceParser : public TRegexReplaceParser {
 public:
  TTarvexRegexReplaceParser() : TRegexReplaceParser(true, false) {}
  TTarvexParserContext Context;

 protected:
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override;
  THookCode HandleGroupPlaceholder(const TBackTrackInfo& s) override;
  TPatternPlaceholder* CreatePlaceholder(std::u16string_view text) override;
  void PlaceholderNameHook(std::u16string& name, std::u16string& suffix) override;
  void AddGroupReference(TPatternGroup* group, const TPlaceholderOptions& options, std::u16string_view suffix) override;

 private:
  int64_t tokenStart_ = 0, tokenEnd_ = 0;
};

// Splits a group name that ends in STOP, STOPZ, START or STARTZ (any letter case) into the name and the
// suffix (upper case); otherwise the suffix is empty and the name stays.
void SplitGroupOffsetSuffix(std::u16string& Name, std::u16string& Suffix);

struct TTarvexFlavourParsers {
  TTarvexRegexParser Single;
  TTarvexRegexParserMulti Multi;
  TTarvexRegexReplaceParser Replace;
};

// The process-wide parsers, built on first use; use them only while holding FlavourParsersLock.
TTarvexFlavourParsers& FlavourParsers();
std::mutex& FlavourParsersLock();
