// Sequences: validation with its messages and step numbers, copies, the "sequencefile" document with and
// without results, the step reader's refusals, titles and descriptions.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexDescriptions.h"
#include "model/TarvexSequence.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace {

// Converts UTF-16 text to UTF-8 so that messages and titles can be compared with plain string
// literals and show up readable when a check fails.
std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// Reset comes first, so the fields assigned after it are the ones that count. With its default
// text "x" the action passes its own validation, which lets the step tests fail for step reasons
// alone; clearing SearchText is enough to make it invalid.
std::unique_ptr<TTarvexAction> SearchAction(const char16_t* Text = u"x") {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atSearch;
  A->SearchType = stLiteral;
  A->Context.ContextType = ctNone;
  A->SearchText = Text;
  return A;
}

// Gives an own-selection step what validation asks of it: a selection with a marked path. A
// freshly constructed selection without marks is refused, as the rules test shows.
std::unique_ptr<TTarvexFileSelection> MarkedSelection() {
  auto S = std::make_unique<TTarvexFileSelection>(false, false);
  S->FindPath(u"c:\\data", true, false, true, false)->Marked = true;
  S->UpdateIncluded(false);
  return S;
}

// From is a zero-based index, while the messages count steps from 1, so From = 1 is reported as
// "step 2". The returned reference points at the heap object owned by the sequence, so it stays
// valid when further steps are added.
TTarvexSequenceStep& AddStep(TTarvexSequence& Q, TSequenceFileSelection Type, int32_t From = 0) {
  auto Step = std::make_unique<TTarvexSequenceStep>(nullptr, SearchAction());
  Step->FileSelectionType = Type;
  Step->FileSelectionStep = From;
  if (Type == sfsOwn) Step->FileSelection = MarkedSelection();
  Q.Steps.push_back(std::move(Step));
  return *Q.Steps.back();
}

// The message Validate raises, or "" when it passes.
std::string ValidateMessage(TTarvexSequence& Q, std::string* Title = nullptr) {
  // Catching the validation base class covers both refusals by the sequence and refusals by a
  // step's action. An exception of another type escapes and fails the test. Title is left as it
  // was when validation passes.
  try {
    Q.Validate();
  } catch (const ETarvexValidate& E) {
    if (Title) *Title = U8(E.Title);
    return U8(E.Message());
  }
  return "";
}

// Pairs a referring first step with different second steps, so the outcome depends on the kind of
// reference, its index and the state of the step referred to.
TEST(Sequence, ValidateStepReferences) {
  const std::string NotSelected =
      "You configured step 1 in the sequence to use the same file selection as another step, but you did not "
      "select which step the file selection should be taken from.";
  const std::string ComesAfter =
      "You configured step 1 in the sequence to base its file selection on step 2.  Since Step 2 comes after "
      "step 1 in the sequence, step 1 can only use the file selection from step 2 if step 2 has its own file "
      "selection, or if step 2 takes the file selection from the File Selector.  This is not the case.";
  struct TCase {
    TSequenceFileSelection First;
    int32_t From;
    TSequenceFileSelection Second;
    bool SecondEnabled;
    std::string Message;
  };
  // With two steps, index 0 is the referring step itself and 5 lies past the end; both count as
  // nothing selected. Index 1 is a forward reference, accepted for sfsStep when step 2 is sfsOwn
  // or sfsFileSelector, but refused when step 2 is itself sfsStep. For sfsStepMatched it is
  // refused even though step 2 has its own selection.
  const TCase Cases[] = {
      {sfsStep, 0, sfsOwn, true, NotSelected},
      {sfsStep, 5, sfsOwn, true, NotSelected},
      {sfsStep, 1, sfsOwn, true, ""},
      {sfsStep, 1, sfsFileSelector, true, ""},
      {sfsStep, 1, sfsStep, true, ComesAfter},
      {sfsStepMatched, 1, sfsOwn, true, ComesAfter},
      {sfsStep, 1, sfsOwn, false,
       "You configured step 1 in the sequence to base its file selection on step 2.  You also disabled step 2.  "
       "This means the file selection of step 2 will not be used and thus step 1 cannot reference it."},
  };
  for (const TCase& C : Cases) {
    TTarvexSequence Q;
    AddStep(Q, C.First, C.From);
    // AddStep returns the stored step, so the flag changes the sequence itself. A disabled step 2
    // gets a message of its own although it has a usable selection.
    AddStep(Q, C.Second, 0).Enabled = C.SecondEnabled;
    std::string Title;
    EXPECT_EQ(ValidateMessage(Q, &Title), C.Message) << int(C.First) << " " << C.From << " " << int(C.Second);
    // A passing case leaves Title empty, so the title is compared just for the refused ones.
    if (!C.Message.empty()) {
      EXPECT_EQ(Title, "Sequence step has no file selection");
    }
  }
}

TEST(Sequence, ValidateOtherRules) {
  TTarvexSequence Empty;
  std::string Title;
  EXPECT_EQ(ValidateMessage(Empty, &Title),
            "You did not add any steps to the sequence, so there is nothing to execute.");
  EXPECT_EQ(Title, "Sequence has no steps");

  TTarvexSequence Disabled;
  AddStep(Disabled, sfsFileSelector).Enabled = false;
  EXPECT_EQ(ValidateMessage(Disabled),
            "You did not enable any of the steps in the sequence, so there is nothing to execute.");

  TTarvexSequence NoAction;
  AddStep(NoAction, sfsFileSelector);
  // The first step stays valid, so the message has to name step 2 and not merely the first step it
  // meets.
  AddStep(NoAction, sfsFileSelector).Action.reset();
  EXPECT_EQ(ValidateMessage(NoAction, &Title).substr(0, 50), "Step 2 in the sequence does not have an action.  S");
  EXPECT_EQ(Title, "Sequence step has no action");
  // The check above has already shown that this sequence is refused; validating again gives access
  // to the derived exception's fields. ListIndex counts from 1, so the step at GetStep(1) is
  // reported as 2, and TermIndex is -1 here.
  try {
    NoAction.Validate();
  } catch (const ETarvexValidateSequence& E) {
    EXPECT_EQ(E.Step, NoAction.GetStep(1));
    EXPECT_EQ(E.ListIndex, 2);
    EXPECT_EQ(E.TermIndex, -1);
  }

  TTarvexSequence Own;
  // Replaces the marked selection from AddStep with one that has no marks: the step type alone
  // does not satisfy the rule.
  AddStep(Own, sfsOwn).FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
  EXPECT_EQ(ValidateMessage(Own).substr(0, 60), "You configured step 1 in the sequence to have its own file s");

  // The action's own validation passes through.
  TTarvexSequence Blank;
  AddStep(Blank, sfsFileSelector).Action->SearchText.clear();
  EXPECT_EQ(ValidateMessage(Blank, &Title).substr(0, 10), "In the <A ");
  EXPECT_EQ(Title, "Search text cannot be blank");
}

// The copy must keep step types, references and flags while owning separate actions; comparing the
// action pointers would expose a shallow copy.
TEST(Sequence, ClonesAndPredicates) {
  TTarvexSequence Q;
  AddStep(Q, sfsOwn);
  AddStep(Q, sfsStepTargets, 0).Enabled = false;
  // The replacing step is the disabled one, and NeedsBackups is still expected to be true, so
  // disabling a step does not take it out of that answer.
  Q.GetStep(1)->Action->ActionType = atReplace;
  Q.GetStep(1)->Action->TargetType = ttSame;
  Q.GetStep(1)->Action->BackupType = btSingleBak;
  auto C = Q.Clone();
  ASSERT_EQ(C->StepCount(), 2);
  EXPECT_EQ(C->GetStep(1)->FileSelectionType, sfsStepTargets);
  EXPECT_EQ(C->GetStep(1)->FileSelectionStep, 0);
  EXPECT_FALSE(C->GetStep(1)->Enabled);
  EXPECT_TRUE(C->GetStep(0)->FileSelection->HasMarks());
  EXPECT_NE(C->GetStep(0)->Action.get(), Q.GetStep(0)->Action.get());
  EXPECT_FALSE(Q.UsesFileSelector());
  EXPECT_TRUE(Q.HasStepSelections());
  EXPECT_TRUE(Q.NeedsBackups());
  // The moves must reorder the step objects rather than swap their contents, so a pointer taken
  // before a move still identifies the same step after it.
  TTarvexSequenceStep* First = Q.GetStep(0);
  Q.MoveStepDown(0);
  EXPECT_EQ(Q.GetStep(1), First);
  Q.MoveStepUp(1);
  EXPECT_EQ(Q.GetStep(0), First);
}

std::string SaveText(const TTarvexSequence& Q, bool WithResults) {
  TMemoryStream Stream;
  Q.SaveToStream(Stream, WithResults);
  return Stream.Bytes();
}

// Returns null when reading throws, with the message in Error if the caller asked for it.
// WithResults must match how the text was saved or is meant to be read.
std::unique_ptr<TTarvexSequence> LoadText(const std::string& Text, bool WithResults, std::string* Error = nullptr) {
  TMemoryStream Stream(Text);
  try {
    return TTarvexSequence::LoadFromStream(Stream, u"q.tvsa", WithResults);
  } catch (const Exception& E) {
    if (Error) *Error = U8(E.Message());
  }
  return nullptr;
}

TEST(Sequence, DocumentRoundTrip) {
  TTarvexSequence Q;
  AddStep(Q, sfsOwn);
  AddStep(Q, sfsStepMatched, 0).Enabled = false;
  TTarvexSequenceStep& Third = AddStep(Q, sfsFileSelector);
  // A step of type file selector that has run keeps the searched copy; without results it is not written.
  Third.FileSelection = MarkedSelection();
  Q.GetStep(0)->Action->Comments = u"first";
  const std::string Text = SaveText(Q, false);
  EXPECT_NE(Text.find("<sequencefile>"), std::string::npos) << Text;
  EXPECT_NE(Text.find("enabled=\"0\" fileselection=\"step matched\" fileselectionstep=\"0\""), std::string::npos)
      << Text;
  // Equal first and last positions mean that the element occurs no more than once. The leading "<"
  // keeps the fileselection attributes of the step elements out of the search.
  EXPECT_EQ(Text.find("<fileselection"), Text.rfind("<fileselection")) << "only the own step's selection";
  std::string Error;
  auto R = LoadText(Text, false, &Error);
  ASSERT_TRUE(R) << Error;
  ASSERT_EQ(R->StepCount(), 3);
  EXPECT_EQ(R->GetStep(0)->FileSelectionType, sfsOwn);
  EXPECT_TRUE(R->GetStep(0)->FileSelection->HasMarks());
  EXPECT_EQ(R->GetStep(1)->FileSelectionType, sfsStepMatched);
  EXPECT_FALSE(R->GetStep(1)->Enabled);
  EXPECT_EQ(R->GetStep(0)->Action->Comments, u"first");
  // Saving the loaded copy must reproduce the text exactly, which catches written fields that get
  // lost on reading and have no check of their own above.
  EXPECT_EQ(SaveText(*R, false), Text);
}

// The step has results but no FileSelection. The reader refuses a step that begins with its
// results, so the writer has to produce a form that the reader accepts even in this state.
TEST(Sequence, ResultsWithoutASearchedSelectionReadBack) {
  TTarvexSequence Q;
  TTarvexSequenceStep& Step = AddStep(Q, sfsFileSelector);
  Step.Results = std::make_unique<TTarvexResults>();
  Step.Results->MatchCount = 7;
  std::string Error;
  auto R = LoadText(SaveText(Q, true), true, &Error);
  ASSERT_TRUE(R) << Error;
  ASSERT_TRUE(R->GetStep(0)->Results);
  EXPECT_EQ(R->GetStep(0)->Results->MatchCount, 7);
}

TEST(Sequence, ReaderRefusals) {
  const std::string Head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" "
      "version=\"4.2\"><sequencefile>";
  const std::string Tail = "</sequencefile></tvr:tarvex>";
  struct TCase {
    std::string Body;
    std::string Fragment;
  };
  // Each fragment is the name the error has to mention: an element that is missing, unknown or
  // repeated, or an unknown attribute. The cases are read with results expected.
  const TCase Cases[] = {
      {"<step><fileselection/><results/></step>", "action"},
      {"<step><results/></step>", "fileselection"},
      {"<step bogus=\"1\"/>", "bogus"},
      {"<other/>", "other"},
      {"<step><action/><action/></step>", "action"},
  };
  for (const TCase& C : Cases) {
    std::string Error;
    EXPECT_FALSE(LoadText(Head + C.Body + Tail, true, &Error)) << C.Body;
    EXPECT_NE(Error.find(C.Fragment), std::string::npos) << C.Body << ": " << Error;
  }
}

TEST(Sequence, TitleAndDescription) {
  TTarvexSequence One(nullptr, SearchAction(u"abc"));
  EXPECT_EQ(U8(One.GetTitle()), "Search for \"abc\"");
  EXPECT_EQ(One.GetDescription(), GetDescription(*One.GetStep(0)->Action));
  TTarvexSequence Two;
  AddStep(Two, sfsFileSelector).Action->Comments = u"note";
  AddStep(Two, sfsFileSelector).Action.reset();
  EXPECT_EQ(U8(Two.GetTitle()), "Sequence with 2 steps");
  // Steps are numbered from 0 here, unlike in the validation messages. A step's comments follow on
  // a line indented by a tab, and the step without an action leaves just its number on the line.
  EXPECT_EQ(U8(Two.GetDescription()), "0\tSearch for \"x\"\r\n\tnote\r\n1\r\n");
}

}  // namespace
