// The regex list compiler: several regular expressions (the items of a search-term list, the masks of a
// mask list) compiled into one pattern, one top-level alternative per item, so that one search finds the
// first place where any item matches.
//
// Every branch end of an item carries the list's callback (OnMatched) and the item's Tag, so the matcher
// tells the caller which item matched while the match completes. Each item numbers its capture groups from
// 1, as if it were compiled alone: numbered references ("\1", "(?(1)") look only at the item's own groups,
// which sit at the end of the pattern's group chain from ItemFirstGroup on. References by name may point
// into a later item and are bound by FinishPattern.
//
// A failing item discards the whole combined pattern: the caller sees an error and starts the list anew.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pattern/VQRegexParser.h"

class TRegexParserMulti : public TRegexParser {
 public:
  TRegexParserMulti(bool allowPlaceholders, bool sharedNamedGroups, bool extendedSyntax)
      : TRegexParser(allowPlaceholders, sharedNamedGroups, extendedSyntax) {}

  // Parses one more item from the byte range of data. options may be null (all modes off). Raises
  // ERegexParser with positions in data; the combined pattern is then gone.
  void AddRegex(TVQEditorData* data, const TRegexOptions* options, void* tag, TPatternTokenCallback callback,
                int64_t startPos, int64_t endPos);
  void AddRegexString(std::u16string_view text, const TRegexOptions* options, void* tag,
                      TPatternTokenCallback callback);
  // Binds the references by name, finishes the pattern and hands it over; the parser forgets it. No
  // pattern (null) when no item was added since the last FinishPattern. Raises for a name never defined.
  std::unique_ptr<TPattern> FinishPattern();
  // Frees the combined pattern and the per-parse state (also after an error).
  void DiscardList();
  bool HasList() const { return Pattern != nullptr; }

  TPatternGroup* ListGroups = nullptr;      // the combined pattern's group chain after the last item
  TPatternGroup* ItemFirstGroup = nullptr;  // the first capture group of the item being added, or null

 protected:
  THookCode HandleGroupOpen(const TBackTrackInfo& s) override;
  TPatternGroup* FindNumberedGroup(int32_t number) override;
  // Binds the item's numbered references now; references by name are kept for FinishPattern.
  void ResolveForwardRefs(bool allowMissing) override;

  // Just before the item's text is tokenized (the pattern exists, the new alternative is pending).
  virtual void BeginItem() {}
  // The end of an item's text: by default an item ending in "|" gets its empty last branch, and every
  // branch end of the item gets the callback and the tag.
  virtual void EndItem(void* tag, TPatternTokenCallback callback);
  // Gives callback and tag to the last node of every top-level branch from firstAlt on.
  static void MarkBranchEnds(TPatternToken* firstAlt, void* tag, TPatternTokenCallback callback);
  // The top-level alternative current now (null before the first node): a later item starts after it.
  TPatternToken* CurrentTopAlternative() const { return Pattern && Pattern->Root ? TopLevel.AltHead : nullptr; }
  // The first top-level alternative added after prevAlt (see CurrentTopAlternative).
  TPatternToken* AlternativeAfter(TPatternToken* prevAlt) const {
    return prevAlt ? prevAlt->Alternative : Pattern->Root;
  }
  // Appends an empty node when the text ended right after "|" (the last branch matches the empty string).
  void CloseTrailingAlternative(TPatternToken* lastBefore);

 private:
  // Numbers the item's named groups after its numbered ones and puts its part of the chain in order.
  void NumberItemGroups();
  void CheckItemClosed(int64_t endPos);

  TPatternToken* itemPrevAlt_ = nullptr;       // the top-level alternative before the item
  TPatternToken* itemLastBefore_ = nullptr;    // LastToken before the item
  TPatternGroup* groupsBeforeItem_ = nullptr;  // the last group of the chain before the item
};
