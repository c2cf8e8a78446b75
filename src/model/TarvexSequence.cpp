// Sequence steps and sequences: copies, the changes a run and the sequence panel make, validation with its
// messages, and the "sequencefile" document.
#include "model/TarvexSequence.h"

#include <utility>

#include "model/TarvexDescriptions.h"
#include "platform/SafeFileWriter.h"

namespace {

using namespace std::literals;

// Builds, copies, checks, loads and saves lists of steps, where a step pairs an action with a file
// selection of its own, one from the File Selector or one taken from another step. A step names
// another by its zero-based position in the list, so the order of the list carries meaning in
// checking and in the saved document. A run stores its outcome with SetResults; copies leave
// results behind, and changing a step's action or selection drops them. Loading mirrors saving:
// attributes first, then selection, action and results in that order.
constexpr std::u16string_view kTitleNoSteps = u"Sequence has no steps";
constexpr std::u16string_view kTitleNoSelection = u"Sequence step has no file selection";
constexpr std::u16string_view kTitleNoAction = u"Sequence step has no action";
constexpr std::u16string_view kMsgNoSteps =
    u"You did not add any steps to the sequence, so there is nothing to execute.";
constexpr std::u16string_view kMsgNoneEnabled =
    u"You did not enable any of the steps in the sequence, so there is nothing to execute.";
constexpr std::u16string_view kMsgOwnSelection =
    u"You configured step %d in the sequence to have its own file selection, but you did not assign a file "
    u"selection with one or more marked files to it.  Select Sequence, Files, File Selector to Sequence in Tarvex's "
    u"menu to copy the file selection on the File Selector panel to the step selected on the Sequence panel.";
constexpr std::u16string_view kMsgNoStepChosen =
    u"You configured step %d in the sequence to use the same file selection as another step, but you did not "
    u"select which step the file selection should be taken from.";
constexpr std::u16string_view kMsgComesAfter =
    u"You configured step %0:d in the sequence to base its file selection on step %1:d.  Since Step %1:d comes "
    u"after step %0:d in the sequence, step %0:d can only use the file selection from step %1:d if step %1:d has "
    u"its own file selection, or if step %1:d takes the file selection from the File Selector.  This is not the "
    u"case.";
constexpr std::u16string_view kMsgStepDisabled =
    u"You configured step %0:d in the sequence to base its file selection on step %1:d.  You also disabled step "
    u"%1:d.  This means the file selection of step %1:d will not be used and thus step %0:d cannot reference it.";
constexpr std::u16string_view kMsgNoAction =
    u"Step %d in the sequence does not have an action.  Select Sequence, Action, Action to Sequence in Tarvex's "
    u"menu to copy the settings on the Action panel to the step selected on the Sequence panel.";

// Validation messages name the main part and no term.
constexpr TActionPartIndex kMainPart = 2;

// Replaces every "%0:d" with First and every "%1:d" with Second.
std::u16string FormatSteps(std::u16string_view Text, int64_t First, int64_t Second) {
  // One pass over the template, so inserted digits are not scanned again and a marker may occur
  // several times. With First 1 and Second 3, "step %1:d after step %0:d" becomes "step 3 after
  // step 1". Near the end substr gives a shorter piece, which matches neither marker.
  std::u16string Result;
  for (size_t I = 0; I < Text.size();) {
    if (Text.substr(I, 4) == u"%0:d") {
      Result += NumberText(First);
      I += 4;
    } else if (Text.substr(I, 4) == u"%1:d") {
      Result += NumberText(Second);
      I += 4;
    } else {
      Result += Text[I++];
    }
  }
  return Result;
}

// A selection without marks still counts when its import list has listings; no selection at all
// counts as empty.
bool HasMarksOrListings(TTarvexFileSelection* Selection) {
  if (!Selection) return false;
  return Selection->HasMarks() || (Selection->ImportList && Selection->ImportList->HasListings());
}

std::unique_ptr<TTarvexFileSelection> CopySelection(TTarvexFileSelection& Source, TFSCopyMode Mode) {
  auto Copy = TTarvexFileSelection::CreateCopy(Source, false, false, Mode);
  Copy->UpdateIncluded(false);
  return Copy;
}

}  // namespace

// Called after a child element has been read, when the reader should stand at that child's end
// tag. An empty name is accepted; another element's name raises the mismatch.
void CheckChildEndTag(const TVQXMLReader& Reader, std::u16string_view Name) {
  if (!Reader.Name.empty() && Reader.Name != Name) RaiseXMLTagMismatch(Name, Reader.Name);
}

// --- Steps -------------------------------------------------------------------------------------------------

TTarvexSequenceStep::TTarvexSequenceStep(std::unique_ptr<TTarvexFileSelection> NewSelection,
                                         std::unique_ptr<TTarvexAction> NewAction)
    : FileSelection(std::move(NewSelection)), Action(std::move(NewAction)) {
  // A selection passed in makes the step use it as its own; without one the type keeps its initial
  // value.
  if (FileSelection) FileSelectionType = sfsOwn;
}

// Results and their options are not copied. A held selection is copied for sfsOwn alone, because
// under the other types it is just the record of a search, put there by SetResults.
std::unique_ptr<TTarvexSequenceStep> TTarvexSequenceStep::Clone() const {
  auto Step = std::make_unique<TTarvexSequenceStep>();
  Step->Enabled = Enabled;
  Step->FileSelectionType = FileSelectionType;
  Step->FileSelectionStep = FileSelectionStep;
  if (FileSelectionType == sfsOwn && FileSelection) Step->FileSelection = CopySelection(*FileSelection, fcmMarks);
  if (Action) Step->Action = Action->Clone();
  return Step;
}

void TTarvexSequenceStep::SetResults(TTarvexFileSelection& Searched, std::unique_ptr<TTarvexResults> NewResults) {
  // The old results are destroyed before the selection changes under them.
  Results.reset();
  Results = std::move(NewResults);
  // An own selection is updated in place and stays the same object. Under the other types the step
  // gets a fresh copy of what was searched, which ClearResults later removes.
  if (FileSelectionType == sfsOwn && FileSelection)
    FileSelection->Assign(Searched, fcmTakeResults);
  else
    FileSelection = CopySelection(Searched, fcmTakeResults);
}

// Results of the former action would not fit the new one, so they go from both the selection and
// the step. An existing action object is overwritten, not replaced, so pointers to it stay valid.
void TTarvexSequenceStep::SetAction(const TTarvexAction& NewAction) {
  if (FileSelection) FileSelection->ClearResults();
  Results.reset();
  if (Action)
    Action->Assign(NewAction);
  else
    Action = NewAction.Clone();
}

// NewSelection must not be the step's current selection, which is destroyed before the copy is
// made. Null just removes the selection. FileSelectionType is not touched, so setting it is up to
// the caller.
void TTarvexSequenceStep::SetFileSelection(TTarvexFileSelection* NewSelection) {
  Results.reset();
  FileSelection.reset();
  if (NewSelection) FileSelection = CopySelection(*NewSelection, fcmMarks);
}

// An own selection is part of the step's setup and survives without its results; under the other
// types the selection existed for the results and goes with them.
void TTarvexSequenceStep::ClearResults() {
  if (FileSelectionType == sfsOwn) {
    if (FileSelection) FileSelection->ClearResults();
  } else {
    FileSelection.reset();
  }
  Results.reset();
}

std::unique_ptr<TTarvexSequenceStep> TTarvexSequenceStep::CreateFromXML(TTarvexXMLReader& Reader, bool WithResults) {
  auto Step = std::make_unique<TTarvexSequenceStep>();
  // The reader's name is matched against the known attributes; returning false reports one that is
  // not known here. Absent attributes leave the new step's initial values.
  ReadXMLAttributes(Reader, u"SequenceStep", [&](TVQXMLReader& R) {
    if (R.Name == u"enabled")
      Step->Enabled = R.ValueAsBoolean();
    else if (R.Name == u"fileselection")
      Step->FileSelectionType = TSequenceFileSelection(Reader.ValueAsWord(SequenceFileSelectionTable));
    else if (R.Name == u"fileselectionstep")
      Step->FileSelectionStep = ValueAsInteger(Reader);
    else
      return false;
    return true;
  });
  bool HaveSelection = false, HaveAction = false, HaveResults = false;
  ReadXMLChildren(Reader, u"step", u"SequenceStep", [&](TTarvexXMLReader& R) {
    // A copy, because the reader's name changes while the child is read, and the end tag check
    // below needs the original.
    const std::u16string Child = R.Name;
    // The flag serves twice: a set flag means the child is a duplicate, and the results branch
    // uses the flags to see what came before it.
    bool* Seen = Child == u"fileselection" ? &HaveSelection
                 : Child == u"action"      ? &HaveAction
                 : Child == u"results"     ? &HaveResults
                                           : nullptr;
    if (!Seen) return false;
    if (*Seen) RaiseXMLDuplicateChild(Child, u"SequenceStep");
    *Seen = true;
    if (Child == u"fileselection") {
      Step->FileSelection = TTarvexFileSelection::CreateFromXML(R);
    } else if (Child == u"action") {
      Step->Action = TTarvexAction::CreateFromXML(R);
    } else {
      // Results are resolved against the selection and the action, so both must already be read.
      // The order is demanded even when the results are then skipped.
      if (!HaveSelection) RaiseXMLMissingChild(u"fileselection", u"SequenceStep");
      if (!HaveAction) RaiseXMLMissingChild(u"action", u"SequenceStep");
      if (WithResults) {
        TTarvexFileSelection* Selection = Step->FileSelection.get();
        // The results name files by path, and the lookup turns a path into an item of this step's
        // selection. The plain pointer holds because the step owns the selection throughout the
        // call.
        TResultsItemLookup Lookup = [Selection](std::u16string_view Path) -> TFSItem* {
          return Selection ? Selection->FindPath(Path, false, false, true, false) : nullptr;
        };
        Step->Results = TTarvexResults::CreateFromXML(R, Step->ResultsOptions, Step->Action.get(), Lookup);
        // Records whether the document gave display options that differ from the defaults.
        Step->HasResultsOptions = !(Step->ResultsOptions == TResultsOptions{});
      } else {
        R.SkipElement();
      }
    }
    CheckChildEndTag(R, Child);
    return true;
  });
  return Step;
}

void TTarvexSequenceStep::WriteXML(TTarvexXMLWriter& Writer, bool WithResults) const {
  // Usual values are left out: an enabled step that uses the File Selector gets no attributes. The
  // step number is written as stored, from zero, so "0" names the first step.
  if (!Enabled) Writer.WriteBoolAttribute("enabled", false);
  if (FileSelectionType != sfsFileSelector) {
    Writer.WriteWordAttribute("fileselection", SequenceFileSelectionTable, FileSelectionType);
    if (TakesStepFiles()) Writer.WriteRawAttribute("fileselectionstep", std::to_string(FileSelectionStep));
  }
  // With results, the selection that was searched (scope results) and the results after the action. The
  // reader needs a selection before results: a step without one writes an empty selection.
  const bool WriteResults = WithResults && Results;
  // Without results, a selection is written for sfsOwn alone. With results it is written for the
  // other types too, since the paths in the results are looked up in it on loading.
  if (FileSelection && (WriteResults || FileSelectionType == sfsOwn)) {
    Writer.WriteOpeningTag("fileselection");
    FileSelection->SaveToXML(Writer, WriteResults ? fssResults : fssMarks);
    Writer.WriteClosingTag("fileselection");
  } else if (WriteResults) {
    Writer.WriteOpeningTag("fileselection");
    Writer.CloseEmptyTag();
  }
  // Must stay ahead of the results, because CreateFromXML refuses results that no action precedes.
  if (Action) {
    Writer.WriteOpeningTag("action");
    Action->SaveToXML(Writer, "action");
  }
  if (WriteResults) {
    Writer.WriteOpeningTag("results");
    Results->WriteXML(Writer, ResultsOptions);
    Writer.WriteClosingTag("results");
  }
}

// --- Sequences ---------------------------------------------------------------------------------------------

TTarvexSequence::TTarvexSequence(std::unique_ptr<TTarvexFileSelection> FileSelection,
                                 std::unique_ptr<TTarvexAction> Action) {
  // The sequence starts with one step even when both pointers are null.
  Steps.push_back(std::make_unique<TTarvexSequenceStep>(std::move(FileSelection), std::move(Action)));
}

void TTarvexSequence::Assign(const TTarvexSequence& Source) {
  // Without this test, clearing the steps would empty the source as well.
  if (&Source == this) return;
  Steps.clear();
  for (const auto& Step : Source.Steps) Steps.push_back(Step->Clone());
}

std::unique_ptr<TTarvexSequence> TTarvexSequence::Clone() const {
  auto Copy = std::make_unique<TTarvexSequence>();
  Copy->Assign(*this);
  return Copy;
}

void TTarvexSequence::ClearResults() {
  for (auto& Step : Steps) Step->ClearResults();
}

// Index must have a step after it, and for MoveStepUp one before it; neither is checked. The
// pointers trade places, so step objects keep their addresses. FileSelectionStep values are
// positions and are not adjusted here.
void TTarvexSequence::MoveStepDown(int32_t Index) { std::swap(Steps[size_t(Index)], Steps[size_t(Index) + 1]); }

void TTarvexSequence::MoveStepUp(int32_t Index) { std::swap(Steps[size_t(Index)], Steps[size_t(Index) - 1]); }

bool TTarvexSequence::UsesFileSelector() const {
  for (const auto& Step : Steps)
    if (Step->FileSelectionType == sfsFileSelector) return true;
  return false;
}

bool TTarvexSequence::HasStepSelections() const {
  for (const auto& Step : Steps)
    if (Step->FileSelectionType != sfsFileSelector) return true;
  return false;
}

// Disabled steps count too, here and in the three other queries around it.
bool TTarvexSequence::NeedsBackups() const {
  for (const auto& Step : Steps)
    if (Step->Action && Step->Action->ModifiesFiles() && Step->Action->BackupType != btNone) return true;
  return false;
}

bool TTarvexSequence::WritesTargets() const {
  for (const auto& Step : Steps) {
    const TTarvexAction* A = Step->Action.get();
    // A split writes targets whatever its target type says. For other actions the target type
    // counts only when the action has target options.
    if (A && (A->ActionType == atSplit || (A->HasTargetOptions() && A->TargetType != ttNone))) return true;
  }
  return false;
}

// Raises the first problem found, going through the steps in order and looking at the selection
// before the action. Disabled steps are passed over, so they may be incomplete.
void TTarvexSequence::Validate() {
  if (Steps.empty()) throw ETarvexValidate(std::u16string(kTitleNoSteps), std::u16string(kMsgNoSteps));
  bool AnyEnabled = false;
  const int32_t Count = StepCount();
  for (int32_t I = 0; I < Count; ++I) {
    TTarvexSequenceStep& Step = *Steps[size_t(I)];
    if (!Step.Enabled) continue;
    AnyEnabled = true;
    const int64_t Shown = int64_t(I) + 1;
    // Never returns. The code below relies on that: Steps is indexed with Other, and Action is
    // used, only because a failed test has already thrown.
    auto Fail = [&](std::u16string_view Title, std::u16string Message) {
      throw ETarvexValidateSequence(&Step, std::u16string(Title), std::move(Message), kMainPart, -1);
    };
    if (Step.FileSelectionType == sfsOwn) {
      if (!HasMarksOrListings(Step.FileSelection.get())) Fail(kTitleNoSelection, FormatCount(kMsgOwnSelection, Shown));
    } else if (Step.TakesStepFiles()) {
      const int32_t Other = Step.FileSelectionStep;
      if (Other < 0 || Other >= Count || Other == I) Fail(kTitleNoSelection, FormatCount(kMsgNoStepChosen, Shown));
      const TTarvexSequenceStep& Named = *Steps[size_t(Other)];
      if (Other > I && (Step.FileSelectionType != sfsStep ||
                        (Named.FileSelectionType != sfsFileSelector && Named.FileSelectionType != sfsOwn)))
        Fail(kTitleNoSelection, FormatSteps(kMsgComesAfter, Shown, int64_t(Other) + 1));
      if (!Named.Enabled) Fail(kTitleNoSelection, FormatSteps(kMsgStepDisabled, Shown, int64_t(Other) + 1));
    }
    if (!Step.Action) Fail(kTitleNoAction, FormatCount(kMsgNoAction, Shown));
    Step.Action->Validate();
  }
  if (!AnyEnabled) throw ETarvexValidate(std::u16string(kTitleNoSteps), std::u16string(kMsgNoneEnabled));
}

std::unique_ptr<TTarvexSequence> TTarvexSequence::CreateFromXML(TTarvexXMLReader& Reader, bool WithResults) {
  auto Sequence = std::make_unique<TTarvexSequence>();
  // Taken before the attribute test, because reading an attribute can put that attribute's name
  // into the reader.
  const std::u16string ElementName = Reader.Name;
  // The file element takes no attributes at all.
  if (Reader.ReadAttribute()) throw EVQXMLReader(u"Elements of type \"sequencefile\" must not have any attributes");
  ReadXMLChildren(Reader, ElementName, u"sequencefile", [&](TTarvexXMLReader& R) {
    if (R.Name != u"step") return false;
    Sequence->Steps.push_back(TTarvexSequenceStep::CreateFromXML(R, WithResults));
    CheckChildEndTag(R, u"step");
    return true;
  });
  return Sequence;
}

void TTarvexSequence::WriteSteps(TTarvexXMLWriter& Writer, bool WithResults) const {
  // Written in list order, which keeps the positions in "fileselectionstep" valid after loading.
  for (const auto& Step : Steps) {
    Writer.WriteOpeningTag("step");
    Step->WriteXML(Writer, WithResults);
    Writer.WriteClosingTag("step");
  }
}

void TTarvexSequence::SaveToStream(TStream& Stream, bool WithResults) const {
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "sequencefile");
  WriteSteps(Writer, WithResults);
  WriteXMLFileEnd(Writer, "sequencefile");
}

void TTarvexSequence::SaveToFile(const std::u16string& FileName, bool WithResults) const {
  // A save follows the user's own links only: another user's link at the name is replaced, never written through.
  plat::SafeFileWriter Writer(FileName, plat::TLinkAtName::FollowOwn);
  SaveToStream(Writer, WithResults);
  // Reached only once the whole document is written; an exception on the way skips it.
  Writer.Commit();
}

std::unique_ptr<TTarvexSequence> TTarvexSequence::LoadFromStream(TStream& Stream, std::u16string_view FileName,
                                                                 bool WithResults) {
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, FileName);
  // Tested before any step is read, so another kind of document is refused by name.
  if (Reader.Name != u"sequencefile")
    throw ETarvexFileException(u"The file does not hold a Tarvex sequence: " + std::u16string(FileName));
  return CreateFromXML(Reader, WithResults);
}

std::u16string TTarvexSequence::GetTitle() const {
  // The member hides the free function of the same name, hence the "::". A single step without an
  // action is described by the step count instead.
  if (Steps.size() == 1 && Steps[0]->Action) return ::GetTitle(*Steps[0]->Action);
  return FormatCount(u"Sequence with %d steps", StepCount());
}

std::u16string TTarvexSequence::GetDescription() const {
  if (Steps.size() == 1 && Steps[0]->Action) return ::GetDescription(*Steps[0]->Action);
  std::u16string Text;
  for (size_t I = 0; I < Steps.size(); ++I) {
    Text += NumberText(int64_t(I));
    // A step with an action gives its number, a tab and the title, then any comments on a new line
    // after a tab. A step without one gives its number alone.
    if (const TTarvexAction* A = Steps[I]->Action.get()) {
      Text += u"\t" + ::GetTitle(*A);
      if (!A->Comments.empty()) Text += u"\r\n\t" + A->Comments;
    }
    Text += u"\r\n";
  }
  return Text;
}
