// The definition of one action: its kind, its search terms (the main part is the action object itself), its
// four sub-parts, how collected text is joined, where target files go and how backups are made; the
// questions the rest of the system asks it, its preparation before a run, its XML form (".tva" documents with
// file element "actionfile", or an "action" element inside other documents) and its validation, with the
// exceptions validation raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexActionPart.h"
#include "pattern/VQRegexParser.h"

enum TTargetLocationType : uint8_t { tltNone, tltFolder, tltArchive, tltPlaceholders, tltFile };
enum TBackupLocationType : uint8_t { bltNone, bltSubFolder, bltFolder, bltArchive, bltPlaceholders };
// TargetEncoding of an action whose collected targets keep the data format of what they collect (stored as is).
inline constexpr uint8_t kOriginalTargetEncoding = 0;
// The part a validation failure names: 1 sectioning, 2 main, 3 extra processing, 4 context.
using TActionPartIndex = uint8_t;

// A setting of an action that does not make sense; Title is the heading, the message an HTML fragment.
class ETarvexValidate : public Exception {
 public:
  ETarvexValidate(std::u16string Title, std::u16string Message)
      : Exception(std::move(Message)), Title(std::move(Title)) {}
  std::u16string Title;
};

// One term of a list is at fault.
class ETarvexValidateList : public ETarvexValidate {
 public:
  ETarvexValidateList(std::u16string Title, int32_t TermIndex, TActionPartIndex ListIndex, std::u16string Message)
      : ETarvexValidate(std::move(Title), std::move(Message)), ListIndex(ListIndex), TermIndex(TermIndex) {}
  TActionPartIndex ListIndex;
  int32_t TermIndex;
};

class TTarvexSequenceStep;

// A step of a sequence is at fault; Step is the step (owned by its sequence), ListIndex and TermIndex as for
// a list (0 and -1 when the failure names no term).
class ETarvexValidateSequence : public ETarvexValidateList {
 public:
  ETarvexValidateSequence(const TTarvexSequenceStep* Step, std::u16string Title, std::u16string Message,
                          TActionPartIndex ListIndex = 0, int32_t TermIndex = -1)
      : ETarvexValidateList(std::move(Title), TermIndex, ListIndex, std::move(Message)), Step(Step) {}
  const TTarvexSequenceStep* Step;
};

// The text boxes of an action that compile errors name (Box): each part's search text, and the replacement or
// collection text of the parts that have one.
enum : uint8_t {
  kBoxMainSearch = 0,
  kBoxMainReplace = 1,
  kBoxFilterSearch = 2,
  kBoxSectionSearch = 3,
  kBoxSectionCollect = 4,
  kBoxExtraSearch = 5,
  kBoxExtraReplace = 6,
  kBoxContextSearch = 7,
  kBoxContextCollect = 8,
};

// A literal, delimited or hexadecimal term that cannot be compiled; the message stays empty, whoever catches
// it shows the text of Kind.
class ESearchTextException : public Exception {
 public:
  ESearchTextException(uint8_t Kind, uint8_t Box, int32_t TermIndex, int32_t ErrorStart, int32_t ErrorEnd)
      : Exception(std::u16string()),
        Kind(Kind),
        Box(Box),
        TermIndex(TermIndex),
        ErrorStart(ErrorStart),
        ErrorEnd(ErrorEnd) {}
  uint8_t Kind;
  uint8_t Box;
  int32_t TermIndex;
  int32_t ErrorStart;
  int32_t ErrorEnd;
  int32_t Step = -1;
};

// A regular expression of an action that cannot be compiled, with the input box and term it came from.
class EQVXRegexParser : public ERegexParser {
 public:
  EQVXRegexParser(uint8_t Box, const ERegexParser& Error, int32_t TermIndex)
      : ERegexParser(Error), Box(Box), TermIndex(TermIndex) {}
  uint8_t Box;
  int32_t TermIndex;
  int32_t Step = -1;
};

class TTarvexAction : public TTarvexActionPart {
 public:
  // Zero values and four empty sub-parts; callers follow with Reset, Assign or a reader.
  TTarvexAction();

  TActionType ActionType = atSimple;
  TPathPart PathPart = ppName;
  TDeleteType DeleteType = dtAll;
  bool FindAll = false;
  bool GroupMatches = false;
  bool GroupFiles = false;
  TResultsSortMatchesOption CollectSort = rsmNone;
  int32_t CollectMinimum = 0;
  TTarvexActionPartFilterFile FileFilter;
  TTarvexActionPartSection Sectioning;
  TTarvexActionPartExtra ExtraProcessing;
  TTarvexActionPartContext Context;
  TCollectBetweenType CollectBetweenType = cbtNone;
  bool CollectHeaderFooter = false;
  std::u16string CollectTextBetween, CollectTextBetweenFiles, CollectTextHeaderSource, CollectTextFooterSource,
      CollectTextHeaderTarget, CollectTextFooterTarget;
  std::string CollectBytesBetween, CollectBytesBetweenFiles, CollectBytesHeaderSource, CollectBytesFooterSource,
      CollectBytesHeaderTarget, CollectBytesFooterTarget;
  TTargetType TargetType = ttSame;
  TTargetDest TargetDest = tdSingleFolder;
  std::u16string TargetLocation;
  TLineBreakStyle TargetLineBreakStyle = lbsSame;
  uint8_t TargetEncoding = kOriginalTargetEncoding;  // data format of collected target files
  TTargetOrder TargetOrder = toNone;
  TBackupType BackupType = btNone;
  TBackupDest BackupDest = bdSameFolder;
  std::u16string BackupLocation;
  std::u16string Comments;

  bool ReadXMLAttribute(TTarvexXMLReader& Reader) override;
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  // The defaults; the backup settings come from the preferences. PathPart and DeleteType are kept.
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  std::unique_ptr<TTarvexAction> Clone() const;

  // --- Predicates ---
  bool HasReplacement() const override;
  bool UsesCommonReplacement() const override;
  bool IsSectioning() const;
  bool SectionsMatchAllTerms() const;
  bool FindAllApplies() const;
  bool GroupsIdenticalMatches() const;
  bool ContextInLines() const;
  bool HasTargetOptions() const;
  bool HasTargetDest() const;
  TTargetLocationType TargetLocationType() const;
  TBackupLocationType BackupLocationType() const;
  bool ModifiesFiles() const;
  bool HasCollectedTarget() const;
  bool TargetCombinesFiles() const;
  bool TargetUsesPlaceholders() const;
  bool UsesPathPlaceholders() const;
  // The context is in effect.
  bool ContextApplies() const;
  // Extra processing is in effect.
  bool ExtraProcessingApplies() const;

  // Capturing groups of the parts up to and including UpToPart (0 file filter .. 4 context).
  void CollectGroupNames(int UpToPart, std::vector<std::u16string>& List) const;
  // Settles the settings a run works with; called on the run's own copy.
  void PrepareForRun();

  // Reads an action element whose opening tag has just been read (attributes unread), through its end tag.
  void ReadFromXML(TTarvexXMLReader& Reader);
  static std::unique_ptr<TTarvexAction> CreateFromXML(TTarvexXMLReader& Reader);
  // The attributes and children of an action element the caller has opened; closes it with ElementName.
  void SaveToXML(TTarvexXMLWriter& Writer, std::string_view ElementName = "action") const;
  // A whole ".tva" document (file element "actionfile").
  void SaveToStream(TStream& Stream) const;
  static std::unique_ptr<TTarvexAction> LoadFromStream(TStream& Stream, std::u16string_view FileName);
  // The same on a file by name; the file is written through the safe writer (the old file stays whole until the
  // new one is complete). Raise the stream's and the reader's exceptions.
  void SaveToFile(const std::u16string& FileName) const;
  static std::unique_ptr<TTarvexAction> LoadFromFile(const std::u16string& FileName);

  // Raises ETarvexValidate or ETarvexValidateList at the first setting that does not make sense; fills blank
  // list terms of the main part from their labels first.
  void Validate();
  // Validate for callers that report instead of catching (the command line, tools): true when the action may
  // run; else false with the failed rule's title, HTML message and the term at fault (-1 none).
  bool CheckValid(std::u16string& Title, std::u16string& Message, int32_t* TermIndex = nullptr);

 private:
  bool UsesCollectBytes() const;
};

// A label from a stored document, made safe to stand inside an HTML message.
std::u16string EscapeHTMLText(std::u16string_view Text);
