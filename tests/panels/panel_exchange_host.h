// The main window as the library and sequence panels see it: errors, questions and what the panels hand to the
// other panels are recorded; the answers, the action panel's action, the file selector's marked selection and
// the run side's flags are set by the tests.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSequence.h"
#include "platform/strings.h"
#include "windowbase/PanelExchange.h"

namespace pxtest {

class TExchangeRuns : public wb::IRunHost {
 public:
  bool HasRunController() const override { return true; }
  bool IsRunning() const override { return Running; }
  bool IsPaused() const override { return false; }
  void StartRun(bool Sequence, wb::TRunMode Mode) override { Starts.push_back({Sequence, Mode}); }
  void AbortRun() override {}
  void PauseRun() override {}
  void ResumeRun() override {}
  bool Running = false;
  std::vector<std::pair<bool, wb::TRunMode>> Starts;
};

class TExchangeWindow : public wb::IPanelExchange {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    ErrorTitle = Title;
    ErrorText = Text;
  }
  void ClearAssistantError() override { ErrorTitle.clear(), ErrorText.clear(); }
  void UpdateCaption() override { ++Captions; }
  void ShowPanel(wb::TPanelId Id) override { Shown.push_back(Id); }
  // Retries counts only the questions answered with true. A queued false or an empty queue returns
  // false and leaves the count alone, unlike SaveQuestions, which rises with each question.
  bool AskRetryMissingFile(const std::u16string&) override {
    return Pop(RetryAnswers, false) ? (++Retries, true) : false;
  }
  bool AskYesNo(const std::u16string&, const std::u16string& Text) override {
    Questions.push_back(Text);
    return Pop(YesNoAnswers, false);
  }
  wb::TSaveAnswer AskSaveChanges(const std::u16string&, const std::u16string&) override {
    ++SaveQuestions;
    return Pop(SaveAnswers, wb::TSaveAnswer::Cancel);
  }
  TTarvexPrefs* Prefs() override { return PrefsInForce; }
  wb::IRunHost* Runs() override { return &RunHost; }
  // Keeps the address of the caller's object, so UsedSelection may be followed only while that
  // object lives.
  void UseFileSelection(TTarvexFileSelection& Selection) override {
    Used.push_back("selection");
    UsedSelection = &Selection;
  }
  TTarvexFileSelection* MarkedFileSelection() override { return Marked; }
  // The comment text goes into the entry so that a test can tell which action arrived: Comments of
  // "x" is logged as "action x".
  void UseAction(const TTarvexAction& A) override { Used.push_back("action " + plat::Utf16ToUtf8(A.Comments)); }
  void UseActionPart(const TTarvexActionPart&) override { Used.push_back("terms"); }
  // Gives the caller a clone to own, so PanelAction stays with the test and can be handed out
  // again. A null PanelAction stands for a panel without an action.
  std::unique_ptr<TTarvexAction> CurrentAction() override { return PanelAction ? PanelAction->Clone() : nullptr; }
  void SelectInvalidTerm(int Part, int Item) override { InvalidTerm = {Part, Item}; }
  void UseSequence(const TTarvexSequence&) override { Used.push_back("sequence"); }
  void AddActionToSequence(const TTarvexAction&) override { Used.push_back("step"); }
  void AddStepsToSequence(const TTarvexSequence&) override { Used.push_back("steps"); }
  bool AddSequenceToLibrary(const TTarvexSequence& S) override {
    Used.push_back("library " + std::to_string(S.StepCount()));
    return true;
  }
  void ShowStepResults(TTarvexSequenceStep& Step) override { ShownResults = Step.Results.get(); }
  void ExportStepResults(TTarvexSequenceStep& Step, const std::u16string& FileName, int DataFormat) override {
    Exported = {Step.Results.get(), FileName, DataFormat};
  }
  // Nothing here keeps the results alive, so use the recorded addresses for comparison only.
  void ReleaseResults(const TTarvexResults& Results) override { Released.push_back(&Results); }

  // Answers come out first in, first out, and an exhausted queue yields the default instead of
  // blocking. With true and false queued in YesNoAnswers, three questions get true, false and then
  // the default false.
  template <class T>
  static T Pop(std::deque<T>& Answers, T Default) {
    if (Answers.empty()) return Default;
    T a = Answers.front();
    Answers.pop_front();
    return a;
  }

  std::u16string ErrorTitle, ErrorText;
  int Captions = 0, Retries = 0, SaveQuestions = 0;
  std::vector<wb::TPanelId> Shown;
  std::vector<std::u16string> Questions;
  std::vector<std::string> Used;
  std::deque<bool> RetryAnswers, YesNoAnswers;
  std::deque<wb::TSaveAnswer> SaveAnswers;
  TTarvexPrefs* PrefsInForce = nullptr;
  TExchangeRuns RunHost;
  TTarvexFileSelection* Marked = nullptr;
  TTarvexFileSelection* UsedSelection = nullptr;
  std::unique_ptr<TTarvexAction> PanelAction;
  // The pair -1, -1 means that no term has been selected yet, since part 0 and item 0 could be
  // real positions.
  std::pair<int, int> InvalidTerm{-1, -1};
  const TTarvexResults* ShownResults = nullptr;
  std::vector<const TTarvexResults*> Released;
  std::tuple<const TTarvexResults*, std::u16string, int> Exported{nullptr, u"", -1};
};

}  // namespace pxtest
