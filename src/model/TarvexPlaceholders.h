// The placeholder tables of one compiled action: path placeholders, and the match and action placeholders.
//
// TTarvexPathExtracter keeps the path placeholders that the regex and replacement parsers create for one
// action and refreshes them for each file from the source path. TTarvexPlaceholders keeps the placeholders for
// the date and time of the run, the date and size of the file, the current section or line, the current
// match, the numbering of matches and sections and the positions of capture groups, in eight lists by the
// moment their value changes; the parsers ask it for one object per token, it refuses words where they cannot
// have a value (ERegexParser with the token's range) and shares one object among equal uses.
//
// Each worker thread works on a Clone of both tables and maps the placeholders of its cloned patterns with
// FindCounterpart. A table and its placeholders are used by one thread; clones share only the capture groups
// they point to (the options are copied). Every refresh operation has an "Ansi" twin for byte searches,
// which sets the 8-bit values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/PathExtract.h"
#include "model/TarvexDates.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternPlaceholder.h"
#include "textbuffer/VQEditData.h"

// ---- Path placeholders of a compiled action.

class TPathExtracterPlaceholder : public TPatternPlaceholder {
 public:
  std::u16string Template;   // the token as written, without options: "%FOLDER<1%"
  std::string TemplateAnsi;  // its low bytes, for byte searches
  TPathExtracterPlaceholder* Next = nullptr;
};

class TTarvexPathExtracter : public TPathExtracter {
 public:
  // Set when the first placeholder is added.
  bool HasPlaceholders = false;

  // Appends a placeholder for Template that takes over Options (which may be null).
  TPathExtracterPlaceholder* AddPlaceholder(std::u16string_view Template, std::unique_ptr<TPlaceholderOptions> Options);
  // A new extracter with a copy of every placeholder in the same order (same template, equal options).
  std::unique_ptr<TTarvexPathExtracter> Clone() const;
  // The placeholder of Clone at the position of Placeholder in this extracter; null when it is not ours.
  TPathExtracterPlaceholder* FindCounterpart(const TPathExtracterPlaceholder* Placeholder,
                                             const TTarvexPathExtracter& Clone) const;
  // Each placeholder's value: its template expanded for the current path (no relative resolution), then
  // formatted by its options. The Ansi twin expands the 8-bit template into the 8-bit value.
  void UpdatePlaceholders();
  void UpdatePlaceholdersAnsi();

  TPathExtracterPlaceholder* First() const { return placeholders_.empty() ? nullptr : placeholders_.front().get(); }
  size_t Count() const { return placeholders_.size(); }

 private:
  std::vector<std::unique_ptr<TPathExtracterPlaceholder>> placeholders_;
};

// ---- Match and action placeholders.

// Numbering styles of number values.
enum : uint8_t {
  kStyleNumber = 0,        // "N": the number
  kStyleNumberZero = 1,    // "NZ": the number minus one
  kStyleUpperLetters = 2,  // "NA": A, B, ... Z, BA, ...
  kStyleLowerLetters = 3,  // "Na": a, b, ... z, ba, ...
};

// What a placeholder stands for (TTarvexPlaceholder::Kind). Several words share a kind (FILESIZE and FILESIZEB,
// SECTION and LINE, ...). The action's and the file's ten date and time kinds run in the same order.
enum TPlaceholderKind : uint8_t {
  pkFixedText = 0,
  pkActionDate = 1,
  pkActionTime = 2,
  pkActionDay = 3,
  pkActionMonth = 4,
  pkActionYear = 5,
  pkActionHour12 = 6,
  pkActionHour24 = 7,
  pkActionMinute = 8,
  pkActionSecond = 9,
  pkActionAmPm = 10,
  pkFileDate = 11,
  pkFileTime = 12,
  pkFileDay = 13,
  pkFileMonth = 14,
  pkFileYear = 15,
  pkFileHour12 = 16,
  pkFileHour24 = 17,
  pkFileMinute = 18,
  pkFileSecond = 19,
  pkFileAmPm = 20,
  pkFileSize = 21,    // bytes
  pkFileSizeKB = 22,  // whole units of 1024, 1024², 1024³ bytes
  pkFileSizeMB = 23,
  pkFileSizeGB = 24,
  pkSection = 25,  // the section's (or line's) text
  pkSectionLeft = 26,
  pkSectionRight = 27,
  pkSectionNumber = 28,
  pkMatch = 29,
  // Match numbers counted over the run, the file and the section: the number the next match will have.
  pkMatchNumber = 30,
  pkMatchFileNumber = 31,
  pkMatchSectionNumber = 32,
  // The same per search term, inside the main regular expression (Key: the term).
  pkMatchTermNumber = 33,
  pkMatchFileTermNumber = 34,
  pkMatchSectionTermNumber = 35,
  // The per-term numbers in a replacement: those of the term that matched, counted with the match.
  pkReplaceTermNumber = 36,
  pkReplaceFileTermNumber = 37,
  pkReplaceSectionTermNumber = 38,
  pkMatchStart = 39,
  pkMatchStop = 40,
  // A group's last capture in a replacement: its text, start and stop. Each has a twin one higher that the extra
  // processing sets when it runs on a match.
  pkGroupText = 41,
  pkExtraGroupText = 42,
  pkGroupStart = 43,
  pkExtraGroupStart = 44,
  pkGroupStop = 45,
  pkExtraGroupStop = 46,
};
// From a per-term number kind in a regular expression to its kind in a replacement.
inline constexpr uint8_t kReplaceTermKindOffset = pkReplaceTermNumber - pkMatchTermNumber;
// From a group kind to its twin of the extra processing.
inline constexpr uint8_t kExtraGroupKindOffset = pkExtraGroupText - pkGroupText;

// The eight lists, by the moment their values change.
enum TPlaceholderList : uint8_t {
  plAction,       // the action's dates and times, once per run
  plFile,         // the file's dates, times and sizes, once per file
  plSectioning,   // pkSectionNumber inside the file sectioning, while sections are found
  plSection,      // pkSection and pkSectionNumber, once per section
  plMatchNumber,  // pkMatchNumber .. pkMatchSectionTermNumber, before a match is tried
  plMatch,        // the match's own values and the groups' (pkGroupText, pkGroupStart, pkGroupStop), once per match
  plExtraGroup,   // the groups' twins, when the extra processing runs on a match
  plText,         // pkFixedText
};
inline constexpr int kPlaceholderListCount = 8;

// The parts of an action, as AddPlaceholder is told which one is being compiled. A run has one matcher per part
// and keeps its matchers in this order.
enum TActionPartKind : uint8_t {
  kPartFileFilter = 0,
  kPartFileSectioning = 1,
  kPartMain = 2,
  kPartExtra = 3,
  kPartContext = 4,
};
inline constexpr int kActionPartCount = 5;

// The message, help topic and range of a refused placeholder word.
inline constexpr std::u16string_view kPlaceholderHelpTopic = u"placeholders.html";
inline constexpr std::u16string_view kPlaceholderOnlyInReplacement =
    u"The placeholder %s is only available in the replacement text of the main action and the extra processing.  "
    u"You cannot use it in regular expressions.";
inline constexpr std::u16string_view kPlaceholderNotInSectioning =
    u"The placeholder %s is only available in regular expressions and replacement texts of the main action and the "
    u"extra processing.  You cannot use it in the file sectioning.";
inline constexpr std::u16string_view kPlaceholderNeedsSectioning =
    u"The placeholder %s is only available when using file sectioning (i.e. the file sectioning type is set to "
    u"anything but \"do not section files\".";
inline constexpr std::u16string_view kPlaceholderNeedsLineByLine =
    u"The placeholder %s is only available when the file sectioning type is set to \"line by line\".";

class TTarvexPlaceholder : public TPatternPlaceholder {
 public:
  uint8_t Kind = pkFixedText;      // which value the placeholder stands for (a TPlaceholderKind)
  uint8_t Style = 0;               // numbering style of number values
  int32_t Key = -1;                // the search term a match-number placeholder of a regular expression belongs to
  TPatternGroup* Group = nullptr;  // the group whose text or position is shown
  TTarvexPlaceholder* Next = nullptr;

  // The number in the placeholder's style, then its options (case, width, fill).
  void SetNumber(int64_t N);
  void SetNumberAnsi(int64_t N);
  // A copy with the same kind, style, key, group, equal options and the current values.
  std::unique_ptr<TTarvexPlaceholder> Clone() const;
  // The list of its table the placeholder belongs to: when its value changes.
  TPlaceholderList ListKind() const { return static_cast<TPlaceholderList>(list_); }

 private:
  friend class TTarvexPlaceholders;
  uint8_t list_ = plText;
  uint32_t index_ = 0;
};

// The text of N in a numbering style: decimal for styles 0 and 1 (the caller subtracts one for style 1),
// base-26 letters with A as the zero digit for styles 2 and 3 (1 gives A, 27 gives BA). A value below 1 has
// no letters and is written in decimal.
std::u16string NumberStyleText(int64_t N, uint8_t Style);

class TTarvexPlaceholders {
 public:
  // LocaleName chooses the dates, times and AM/PM texts ("" the process's default locale).
  explicit TTarvexPlaceholders(std::string_view LocaleName = {});
  ~TTarvexPlaceholders();
  TTarvexPlaceholders(const TTarvexPlaceholders&) = delete;
  TTarvexPlaceholders& operator=(const TTarvexPlaceholders&) = delete;

  // %MATCHCOUNT% was met: the results replace it once the counts are known.
  bool UsesMatchCount = false;

  // The placeholder object for one token, or null when Name is no word of this table (the caller then tries
  // the path placeholders). Token is the token as written, percent signs and options included; Name the word
  // upper-cased without them; Options (null for none) is taken over by a new placeholder and dropped when an
  // equal one is shared; Part the action part being compiled (kPartFileFilter ...); Key the term index of a
  // regular expression (-1 in replacement texts). A word that cannot be used here raises ERegexParser with
  // Start and End as the range.
  TTarvexPlaceholder* AddPlaceholder(std::u16string_view Token, std::u16string_view Name,
                                     std::unique_ptr<TPlaceholderOptions> Options, int Part, int32_t Key,
                                     bool Sectioning, bool LineByLine, bool InReplacement, int64_t Start, int64_t End);

  // The list operations: an equal placeholder of the list (kind, style, key, group and options) or a new one.
  TTarvexPlaceholder* AddActionPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                           std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddFilePlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                         std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddSectioningPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                               std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddSectionPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                            std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddMatchNumberPlaceholder(uint8_t Kind, uint8_t Style, int32_t Key, TPatternGroup* Group,
                                                std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddMatchPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                          std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* AddExtraGroupPlaceholder(uint8_t Kind, uint8_t Style, TPatternGroup* Group,
                                               std::unique_ptr<TPlaceholderOptions> Options);
  // The fixed-text placeholder with that value, added when there is none.
  TTarvexPlaceholder* FindOrAddText(std::u16string_view Text);
  TTarvexPlaceholder* FindOrAddTextAnsi(std::string_view Text);

  // A new table with a copy of every placeholder in the same lists and order, the same UsesMatchCount and
  // the same locale.
  std::unique_ptr<TTarvexPlaceholders> Clone() const;
  // The placeholder of Clone at the position of Placeholder in this table; null when it is not ours.
  TTarvexPlaceholder* FindCounterpart(const TTarvexPlaceholder* Placeholder, const TTarvexPlaceholders& Clone) const;

  // ---- Refresh operations; each walks one list.
  void UpdateActionDate(TDateTime Value);
  void UpdateActionDateAnsi(TDateTime Value);
  void UpdateFileInfo(TDateTime Value, int64_t Size);
  void UpdateFileInfoAnsi(TDateTime Value, int64_t Size);
  void UpdateSectionNumber(int64_t Number);
  void UpdateSectionNumberAnsi(int64_t Number);
  void UpdateSection(int64_t SectionStart, int64_t SectionStop, int64_t Number, const TVQEditorData& Data);
  void UpdateSectionAnsi(int64_t SectionStart, int64_t SectionStop, int64_t Number, const TVQEditorData& Data);
  void UpdateMatchNumbers(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                          std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                          std::span<const int32_t> SectionTermCounts);
  void UpdateMatchNumbersAnsi(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                              std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                              std::span<const int32_t> SectionTermCounts);
  // pkSectionLeft and pkSectionRight take the section's ends when Data is FileData (the section lies in the file's
  // buffer), else the ends of Data.
  void UpdateMatch(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                   const TVQEditorData* FileData, const TVQEditorData& Data, std::span<const int32_t> TermCounts,
                   std::span<const int32_t> FileTermCounts, std::span<const int32_t> SectionTermCounts,
                   int32_t TermIndex);
  void UpdateMatchAnsi(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                       const TVQEditorData* FileData, const TVQEditorData& Data, std::span<const int32_t> TermCounts,
                       std::span<const int32_t> FileTermCounts, std::span<const int32_t> SectionTermCounts,
                       int32_t TermIndex);
  void UpdateGroups(const TVQEditorData& Data);
  void UpdateGroupsAnsi(const TVQEditorData& Data);

  // ---- The lists.
  const std::vector<std::unique_ptr<TTarvexPlaceholder>>& List(TPlaceholderList L) const { return lists_[L]; }
  TTarvexPlaceholder* First(TPlaceholderList L) const { return lists_[L].empty() ? nullptr : lists_[L].front().get(); }
  bool Empty(TPlaceholderList L) const { return lists_[L].empty(); }
  const std::string& LocaleName() const { return dates_.LocaleName(); }

 private:
  TTarvexPlaceholder* FindOrAdd(TPlaceholderList L, uint8_t Kind, uint8_t Style, int32_t Key, TPatternGroup* Group,
                                std::unique_ptr<TPlaceholderOptions> Options);
  TTarvexPlaceholder* Append(TPlaceholderList L, std::unique_ptr<TTarvexPlaceholder> P);
  // The ten date values of kinds First .. First + 9, and the four file sizes.
  template <bool Ansi>
  void UpdateDates(TPlaceholderList L, uint8_t First, TDateTime Value, int64_t Size);
  template <bool Ansi>
  void UpdateSectionT(int64_t SectionStart, int64_t SectionStop, int64_t Number, const TVQEditorData& Data);
  template <bool Ansi>
  void UpdateMatchNumbersT(int64_t MatchNumber, int64_t FileMatchNumber, int64_t SectionMatchNumber,
                           std::span<const int32_t> TermCounts, std::span<const int32_t> FileTermCounts,
                           std::span<const int32_t> SectionTermCounts);
  template <bool Ansi>
  void UpdateMatchT(int64_t SectionStart, int64_t SectionStop, int64_t MatchStart, int64_t MatchStop,
                    const TVQEditorData* FileData, const TVQEditorData& Data, std::span<const int32_t> TermCounts,
                    std::span<const int32_t> FileTermCounts, std::span<const int32_t> SectionTermCounts,
                    int32_t TermIndex);
  template <bool Ansi>
  void UpdateGroupsT(const TVQEditorData& Data);
  template <bool Ansi>
  void SetRangeText(TTarvexPlaceholder& P, const TVQEditorData& Data, int64_t Start, int64_t Stop);
  template <bool Ansi>
  void SetGroupValue(TTarvexPlaceholder& P, const TVQEditorData& Data);

  std::array<std::vector<std::unique_ptr<TTarvexPlaceholder>>, kPlaceholderListCount> lists_;
  TPlaceholderDateFormats dates_;
  // Scratch for range texts, kept so that refreshing reuses its storage.
  std::u16string text_;
  std::string bytes_;
};
