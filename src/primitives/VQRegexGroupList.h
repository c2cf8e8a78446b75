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
  THookCode HandleGroupOpen(const TBackTrackInfo& state) override;
  THookCode HandleNumberedNamedGroup(const TBackTrackInfo& state) override;
  THookCode HandleNamedGroup(const TBackTrackInfo& state) override;
  THookCode HandleClassOpen(const TBackTrackInfo& state) override;
  THookCode HandleClassSubtract(const TBackTrackInfo& state) override;
  THookCode HandleClassClose(const TBackTrackInfo& state) override;
  THookCode HandleLineComment(const TBackTrackInfo& state) override;
  THookCode HandleGroupWhitespace(const TBackTrackInfo& state) override;
  THookCode HandleSuffixWhitespace(const TBackTrackInfo& state) override;
  THookCode HandleClassLineComment(const TBackTrackInfo& state) override;

  // Read and ignored.
  THookCode HandleLiteral(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleLineBreak(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleDot(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleCaret(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleDollar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleEscape(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleEscapeAtEnd(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleBackref(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleBackrefDigits(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleNamedBackref(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleGroupPlaceholder(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleOctal(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleHexChar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleControlChar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleAlternation(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleQuestion(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleStar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandlePlus(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleInterval(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleLazy(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandlePossessive(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassNegate(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassChar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassEscape(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassEscapeAtEnd(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassOctal(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassHexChar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassControlChar(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassHyphen(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassPosix(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleGroupUnknown(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleNonCapture(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleLookahead(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleNegLookahead(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleLookbehind(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleNegLookbehind(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleAtomic(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleModifierGroup(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleGroupClose(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleModifiers(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleConditionalRef(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleConditional(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandlePropertyNegate(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleNegProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassNegProperty(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleComment(const TBackTrackInfo&) override { return kRegexContinue; }  // "(?#...)"
  THookCode HandleCallout(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleWhitespace(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleClassWhitespace(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandlePlaceholder(const TBackTrackInfo&) override { return kRegexContinue; }
  THookCode HandleUnknownToken(const TBackTrackInfo&) override { return kRegexContinue; }

 private:
  // Reads one regex without resetting Count or Names.
  void ReadRegex(TVQEditorData* Data, int64_t Start, int64_t Stop);
};

// The program's one group lister, created on first use.
TRegexParserGroupList& RegexParserGroupList();
