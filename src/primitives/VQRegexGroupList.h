// The capturing-group list: how many capturing groups a regular expression has and what its named groups are
// called, without compiling it, so that back-references such as "$2" or "${name}" in a replacement text, a
// later part of an action or an input box can be checked while the user is still typing the regex.
//
// It is a flavour of the regex parser frame that overrides only the handlers of group openings, of character
// classes (to keep the class depth on which the frame switches syntax), and of the free-spacing whitespace and
// comments; every other construct is read and ignored, so an incomplete or malformed regex never makes it
// fail. Plain "(" always counts, also under the explicit-capture mode "(?n)"; groups inside classes, escaped
// parentheses, "(?#...)" comments, "\Q...\E" quotes, lookarounds, non-capturing, atomic, mode and
// conditional groups do not. Group names are appended to the caller's list in the order the groups open
// (duplicates included).
//
// One shared instance serves the program (RegexParserGroupList); it is used from the main thread only and is
// not re-entrant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/VQRegexParserFrame.h"

class TRegexParserGroupList : public TRegexParserBase {
 public:
  // The frame without "%" placeholders and without the extended syntax.
  TRegexParserGroupList();

  // Reads the regex between Start and Stop of Data: Count gets the number of capturing groups, Names (may be
  // null) gets each group name appended. Count is stored also when the call ends by an exception.
  void ListGroups(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing, int64_t Stop, int64_t Start,
                  TVQEditorData* Data);
  void ListGroupsInString(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                          std::u16string_view Text);
  // Reads a list of regexes separated by ItemDelimiter (the whole range is one item when it is empty); in each
  // item the regex ends at TermEndDelimiter when that is not empty and occurs (what follows, a replacement, is
  // not read). Count is the total over all items.
  void ListGroupsInList(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                        std::u16string_view TermEndDelimiter, std::u16string_view ItemDelimiter, int64_t Stop,
                        int64_t Start, TVQEditorData* Data);
  void ListGroupsInListString(int32_t& Count, std::vector<std::u16string>* Names, bool FreeSpacing,
                              std::u16string_view TermEndDelimiter, std::u16string_view ItemDelimiter,
                              std::u16string_view Text);

  int32_t Count = 0;                             // capturing groups found in the current call
  std::vector<std::u16string>* Names = nullptr;  // the caller's list, set only during a call; not owned
  bool FreeSpacing = false;

 protected:
  int HandleGroupOpen(const TBackTrackInfo& state) override;
  int HandleNumberedNamedGroup(const TBackTrackInfo& state) override;
  int HandleNamedGroup(const TBackTrackInfo& state) override;
  int HandleClassOpen(const TBackTrackInfo& state) override;
  int HandleClassSubtract(const TBackTrackInfo& state) override;
  int HandleClassClose(const TBackTrackInfo& state) override;
  int HandleLineComment(const TBackTrackInfo& state) override;
  int HandleGroupWhitespace(const TBackTrackInfo& state) override;
  int HandleSuffixWhitespace(const TBackTrackInfo& state) override;
  int HandleClassLineComment(const TBackTrackInfo& state) override;

  // Read and ignored.
  int HandleLiteral(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleLineBreak(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleDot(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleCaret(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleDollar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleEscape(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleEscapeAtEnd(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleBackref(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleBackrefDigits(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleNamedBackref(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleGroupPlaceholder(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleOctal(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleHexChar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleControlChar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleAlternation(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleQuestion(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleStar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandlePlus(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleInterval(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleLazy(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandlePossessive(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassNegate(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassChar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassEscape(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassEscapeAtEnd(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassOctal(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassHexChar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassControlChar(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassHyphen(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassPosix(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleGroupUnknown(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleNonCapture(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleLookahead(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleNegLookahead(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleLookbehind(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleNegLookbehind(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleAtomic(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleModifierGroup(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleGroupClose(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleModifiers(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleConditionalRef(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleConditional(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandlePropertyNegate(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleNegProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassNegProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleComment(const TBackTrackInfo&) override { return kRegexContinue; }  // "(?#...)"
  int HandleCallout(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleWhitespace(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleClassWhitespace(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandlePlaceholder(const TBackTrackInfo&) override { return kRegexContinue; }
  int HandleUnknownToken(const TBackTrackInfo&) override { return kRegexContinue; }

 private:
  // Reads one regex without resetting Count or Names.
  void ReadRegex(TVQEditorData* Data, int64_t Start, int64_t Stop);
};

// The program's one group lister, created on first use.
TRegexParserGroupList& RegexParserGroupList();
