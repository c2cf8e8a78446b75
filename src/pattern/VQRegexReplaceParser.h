// The replacement-text parser: compiles the replacement of a regex search ("$1", "\U2", "${name}", "$&", "$`",
// "$'", "$+", "\x41", "%group1%" ...) into a TPatternReplacement (VQPatternReplace.h) for a compiled regex.
//
// Like the regex parser it is self-hosted: its syntax is a small pattern whose tokens call numbered handlers,
// run by the engine's own matcher over the replacement text (the mechanism of VQRegexParserFrame.h, on a frame
// of its own). Everything in a replacement text is valid: unknown escapes and a "$", "\" or "%" that starts
// nothing known are text. Errors are raised only with StrictGroups, for references to groups that do not exist.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQPatternSyntax.h"
#include "pattern/VQRegexParser.h"

// The syntax and its tokenizing loop; the handlers are the subclasses' business.
// Invariant: Syntax holds the syntax pattern from construction to destruction, its hooks calling this object.
class TRegexReplaceParserBase {
 public:
  TRegexReplaceParserBase(bool allowPlaceholders, bool allowAmpersand);
  virtual ~TRegexReplaceParserBase();
  TRegexReplaceParserBase(const TRegexReplaceParserBase&) = delete;
  TRegexReplaceParserBase& operator=(const TRegexReplaceParserBase&) = delete;

  bool AllowPlaceholders() const { return allowPlaceholders_; }
  bool AllowAmpersand() const { return allowAmpersand_; }

 protected:
  // ---- Handlers, answering the tokenizer as the regex parser's do (kRegexContinue, kRegexAccept, kRegexReject).
  virtual THookCode BackslashHook(const TBackTrackInfo& s) = 0;        // a "\" (only with AllowAmpersand)
  virtual THookCode DollarHook(const TBackTrackInfo& s) = 0;           // a "$" (only with AllowAmpersand)
  virtual THookCode HandleText(const TBackTrackInfo& s) = 0;           // a run of ordinary text
  virtual THookCode HandleBackslashText(const TBackTrackInfo& s) = 0;  // "\\", or a "\" that starts nothing known
  virtual THookCode HandleDollarText(const TBackTrackInfo& s) = 0;     // "$$", "\$", or a "$" that starts nothing known
  virtual THookCode HandleControlEscape(const TBackTrackInfo& s) = 0;  // "\n", "\r", "\t"
  virtual THookCode HandleHexEscape(const TBackTrackInfo& s) = 0;    // "\xHH", "\x{H...}", "\uHHHH": digits in HexGroup
  virtual THookCode HandleWholeMatch(const TBackTrackInfo& s) = 0;   // "$&", "\&", "&"
  virtual THookCode HandleSubject(const TBackTrackInfo& s) = 0;      // "$_"
  virtual THookCode HandleBeforeMatch(const TBackTrackInfo& s) = 0;  // "$`", "\`"
  virtual THookCode HandleAfterMatch(const TBackTrackInfo& s) = 0;   // "$'", "\'"
  virtual THookCode HandleLastGroup(const TBackTrackInfo& s) = 0;    // "$+", "\+"
  virtual THookCode HandleGroupDigit(const TBackTrackInfo& s) = 0;   // the first digit of "$n", "\n"
  virtual THookCode HandleGroupSecondDigit(const TBackTrackInfo& s) = 0;  // Count 0 or 1: the optional second digit
  virtual THookCode HandleCaseLetter(
      const TBackTrackInfo& s) = 0;  // Count 0 or 1: the letter of "\Un", "\Ln", "\In", "\Fn"
  virtual THookCode HandleNamedGroup(const TBackTrackInfo& s) = 0;        // "${name}", "\g<name>": name in NumberGroup
  virtual THookCode HandleGroupPlaceholder(const TBackTrackInfo& s) = 0;  // "%group...%"
  virtual THookCode HandlePlaceholder(const TBackTrackInfo& s) = 0;       // "%name%"

  // Runs the syntax over [startPos, endPos) of data; every output comes from the handlers. Exceptions of the
  // handlers pass out unchanged.
  void Tokenize(TVQEditorData* data, int64_t startPos, int64_t endPos);

  std::unique_ptr<TPatternMatcher> Syntax;
  TPatternGroup* NumberGroup = nullptr;  // group numbers and names
  TPatternGroup* HexGroup = nullptr;     // hexadecimal digits

 private:
  using Handler = THookCode (TRegexReplaceParserBase::*)(const TBackTrackInfo&);
  template <Handler H>
  TPatternTokenCallback Hook() {
    return {&CallSyntaxHandler<TRegexReplaceParserBase, H>, this};
  }
  std::unique_ptr<TPattern> BuildSyntax();

  bool allowPlaceholders_;
  bool allowAmpersand_;
};

class TRegexReplaceParser : public TRegexReplaceParserBase {
 public:
  TRegexReplaceParser(bool allowPlaceholders, bool allowAmpersand);
  ~TRegexReplaceParser() override;

  // The replacement for pattern: its group 0 is the whole match, the groups after it are looked up by number and
  // name. The caller owns the result.
  std::unique_ptr<TPatternReplacement> ParseReplacement(const TPattern& pattern, std::u16string_view text);
  std::unique_ptr<TPatternReplacement> ParseReplacementText(TPatternGroup* wholeMatchGroup, TPatternGroup* groups,
                                                            std::u16string_view text,
                                                            TPatternGroup* sharedGroups = nullptr);
  // The text as bytes: its text runs and two-digit hexadecimal escapes become byte text.
  std::unique_ptr<TPatternReplacement> ParseReplacementBytes(TPatternGroup* wholeMatchGroup, TPatternGroup* groups,
                                                             std::string_view bytes,
                                                             TPatternGroup* sharedGroups = nullptr);
  // The parse itself over [startPos, endPos) of data (a buffer of one byte per character is a byte replacement).
  // On an exception the replacement is freed and the exception passes on; the references to the groups, the data
  // and the replacement are cleared in every case.
  virtual std::unique_ptr<TPatternReplacement> ParseRange(TPatternGroup* wholeMatchGroup, TPatternGroup* groups,
                                                          int64_t startPos, int64_t endPos, TVQEditorData* data,
                                                          TPatternGroup* sharedGroups);

  bool MissingGroupIsEmpty = true;  // a reference to a group that does not exist produces nothing
  bool StrictGroups = false;        // a reference to a group that does not exist raises ERegexReplaceParser
  bool SecondDigitIsText = true;    // a second digit that names no group (with the first) is literal text

 protected:
  THookCode BackslashHook(const TBackTrackInfo& s) override;
  THookCode DollarHook(const TBackTrackInfo& s) override;
  THookCode HandleText(const TBackTrackInfo& s) override;
  THookCode HandleBackslashText(const TBackTrackInfo& s) override;
  THookCode HandleDollarText(const TBackTrackInfo& s) override;
  THookCode HandleControlEscape(const TBackTrackInfo& s) override;
  THookCode HandleHexEscape(const TBackTrackInfo& s) override;
  THookCode HandleWholeMatch(const TBackTrackInfo& s) override;
  THookCode HandleSubject(const TBackTrackInfo& s) override;
  THookCode HandleBeforeMatch(const TBackTrackInfo& s) override;
  THookCode HandleAfterMatch(const TBackTrackInfo& s) override;
  THookCode HandleLastGroup(const TBackTrackInfo& s) override;
  THookCode HandleGroupDigit(const TBackTrackInfo& s) override;
  THookCode HandleGroupSecondDigit(const TBackTrackInfo& s) override;
  THookCode HandleCaseLetter(const TBackTrackInfo& s) override;
  THookCode HandleNamedGroup(const TBackTrackInfo& s) override;
  THookCode HandleGroupPlaceholder(const TBackTrackInfo& s) override;
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override;

  // The placeholder for a "%name%" text (percent signs included), or nullptr to read the "%" as text. The
  // caller keeps ownership of what it returns.
  virtual TPatternPlaceholder* CreatePlaceholder(std::u16string_view /*text*/) { return nullptr; }
  // Appends a reference to group with the case conversion of the placeholder options written in "%group...%";
  // suffix is what PlaceholderNameHook split off the name.
  virtual void AddGroupReference(TPatternGroup* group, const TPlaceholderOptions& options, std::u16string_view suffix);
  // May rewrite the name of a group placeholder and split a suffix off it; here the suffix is cleared.
  virtual void PlaceholderNameHook(std::u16string& /*name*/, std::u16string& suffix) { suffix.clear(); }

  // ---- Helpers for the handlers
  // Appends text (as byte text in a byte replacement) to a plain text element at the tail, or as a new element.
  void AppendText(std::u16string_view text);
  void AppendBytes(std::string_view bytes);
  // Appends text as UTF-16 text, also in a byte replacement.
  void AppendUnicodeText(std::u16string_view text);
  // Appends token and resets PendingCase.
  void AppendToken(TReplaceToken* token);
  // The group of that number (0: WholeMatchGroup) or name in Groups, then in SharedGroups; nullptr when none.
  TPatternGroup* FindGroupByNumber(int64_t number) const;
  TPatternGroup* FindGroupByName(std::u16string_view name) const;
  // A name of ASCII digits only is a number (very long ones name no group); anything else a name.
  TPatternGroup* FindGroup(std::u16string_view name) const;
  std::u16string TokenText(const TBackTrackInfo& s) const;
  THookCode Accept(const TBackTrackInfo& s) {
    CurrentPos = s.Pos;
    return kRegexAccept;
  }
  [[noreturn]] void Fail(std::u16string_view format, std::u16string_view arg, int64_t startPos, int64_t endPos) const;

  TPatternGroup* WholeMatchGroup = nullptr;
  TPatternGroup* Groups = nullptr;
  TPatternGroup* SharedGroups = nullptr;
  TVQEditorData* Data = nullptr;
  std::unique_ptr<TPatternReplacement> Replacement;
  TReplaceToken* LastToken = nullptr;
  uint8_t PendingCase = kCaseNone;
  PosVQEdit CurrentPos;
  bool ByteReplacement = false;
};
