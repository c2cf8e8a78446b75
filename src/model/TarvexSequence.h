// Sequences: several actions run one after the other, each step on its own file selection, on the File
// Selector's or on the files of another step. A step keeps its definition (enabled, where its files come from,
// its action) and, after a run, its results and the selection that was searched. Sequences are stored as
// "sequencefile" documents: ".tvsa" without results, ".tvsr" with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"

class TTarvexSequenceStep;

// After a child element has been read through its end tag: that tag must carry Name (an empty element "<x/>"
// leaves no name behind and passes).
void CheckChildEndTag(const TVQXMLReader& Reader, std::u16string_view Name);

class TTarvexSequenceStep {
 public:
  // Enabled, files from the File Selector, no selection, action or results.
  TTarvexSequenceStep() = default;
  // Takes both; the type becomes own when a selection is given.
  TTarvexSequenceStep(std::unique_ptr<TTarvexFileSelection> FileSelection, std::unique_ptr<TTarvexAction> Action);
  TTarvexSequenceStep(const TTarvexSequenceStep&) = delete;
  TTarvexSequenceStep& operator=(const TTarvexSequenceStep&) = delete;

  bool Enabled = true;
  TSequenceFileSelection FileSelectionType = sfsFileSelector;
  std::unique_ptr<TTarvexFileSelection> FileSelection;
  int32_t FileSelectionStep = 0;  // for the step types: the index of the step whose files are taken
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexResults> Results;
  TResultsOptions ResultsOptions{};
  bool HasResultsOptions = false;

  bool TakesStepFiles() const { return FileSelectionType >= sfsStep; }

  // The definition without results; an own selection is copied with its marks.
  std::unique_ptr<TTarvexSequenceStep> Clone() const;
  void SetResults(TTarvexFileSelection& Searched, std::unique_ptr<TTarvexResults> NewResults);
  void SetAction(const TTarvexAction& NewAction);
  void SetFileSelection(TTarvexFileSelection* NewSelection);
  void ClearResults();

  // A "step" element whose start tag has just been read, through its end tag.
  static std::unique_ptr<TTarvexSequenceStep> CreateFromXML(TTarvexXMLReader& Reader, bool WithResults);
  // The attributes and children of a "step" element the caller has opened.
  void WriteXML(TTarvexXMLWriter& Writer, bool WithResults) const;
};

class TTarvexSequence {
 public:
  TTarvexSequence() = default;
  // One step made of both.
  TTarvexSequence(std::unique_ptr<TTarvexFileSelection> FileSelection, std::unique_ptr<TTarvexAction> Action);
  TTarvexSequence(const TTarvexSequence&) = delete;
  TTarvexSequence& operator=(const TTarvexSequence&) = delete;

  std::vector<std::unique_ptr<TTarvexSequenceStep>> Steps;

  void Assign(const TTarvexSequence& Source);
  std::unique_ptr<TTarvexSequence> Clone() const;
  void Clear() { Steps.clear(); }
  void ClearResults();
  TTarvexSequenceStep* GetStep(int32_t Index) const { return Steps[size_t(Index)].get(); }
  int32_t StepCount() const { return int32_t(Steps.size()); }
  void MoveStepDown(int32_t Index);
  void MoveStepUp(int32_t Index);

  bool UsesFileSelector() const;
  bool HasStepSelections() const;
  bool NeedsBackups() const;
  bool WritesTargets() const;

  // Raises ETarvexValidate, ETarvexValidateSequence or the action's own exceptions at the first problem.
  void Validate();

  // The "sequencefile" element whose start tag has just been read (attributes unread), through its end tag.
  static std::unique_ptr<TTarvexSequence> CreateFromXML(TTarvexXMLReader& Reader, bool WithResults);
  // One "step" element per step, inside an element the caller has opened.
  void WriteSteps(TTarvexXMLWriter& Writer, bool WithResults) const;
  // The whole document: ".tvsr" with results, ".tvsa" without.
  void SaveToStream(TStream& Stream, bool WithResults) const;
  // Written through the safe writer; an existing file is replaced.
  void SaveToFile(const std::u16string& FileName, bool WithResults) const;
  // A whole "sequencefile" document.
  static std::unique_ptr<TTarvexSequence> LoadFromStream(TStream& Stream, std::u16string_view FileName,
                                                         bool WithResults);

  std::u16string GetTitle() const;
  std::u16string GetDescription() const;
};
