// The search panel module's commands: the frame every search command runs in (history, busy cursor, flashes,
// the count message), the N-th match question, the flash of an action's image, instant search and highlighting.
#include <QAction>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <limits>

#include "editor/VQEditorWindow.h"
#include "editorservices/DMSearch.h"
#include "editorservices/ServiceHelpers.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditIDE.h"

namespace edsvc {

namespace {

using C = TSearchCommand;

bool IsReplaceCommand(TSearchCommand Command) {
  return Command == C::Replace || Command == C::ReplaceNext || Command == C::ReplacePrev || Command == C::ReplaceAll ||
         Command == C::ReplaceAllNext || Command == C::ReplaceAllPrev;
}

// The integer of a text as the user typed it: blanks around it, an optional sign, decimal digits, 32-bit range.
bool ParseInteger(const std::u16string& Text, int& Value) {
  size_t i = 0, end = Text.size();
  while (i < end && Text[i] <= u' ') ++i;
  while (end > i && Text[end - 1] <= u' ') --end;
  bool negative = false;
  if (i < end && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
  if (i == end) return false;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (Text[i] < u'0' || Text[i] > u'9') return false;
    v = v * 10 + (Text[i] - u'0');
    if (v > int64_t{std::numeric_limits<int>::max()} + 1) return false;
  }
  v = negative ? -v : v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  Value = static_cast<int>(v);
  return true;
}

}  // namespace

std::u16string TDMSearch::CountMessage(int Count) {
  if (Count == 1) return u"The text you are searching for was found once.";
  return u"The text you are searching for was found " + QString::number(Count).toStdU16String() + u" times.";
}

QAction* TDMSearch::CommandAction(TSearchCommand Command) const {
  switch (Command) {
    case C::FindFirst:
    case C::FindLast: return ActionFindFirst;
    case C::FindNext: return ActionFindNext;
    case C::FindPrev: return ActionFindPrev;
    case C::Replace: return ActionReplace;
    case C::ReplaceNext: return ActionReplaceNext;
    case C::ReplacePrev: return ActionReplacePrev;
    case C::ReplaceAll:
    case C::ReplaceAllNext:
    case C::ReplaceAllPrev: return ActionReplaceAll;
    case C::CutMatches: return ActionCutMatches;
    case C::CopyMatches: return ActionCopyMatches;
    case C::Count: return ActionCount;
    case C::Fold: return ActionFold;
  }
  return ActionFindNext;
}

void TDMSearch::ExecuteCommand(TSearchCommand Command, int N) {
  // Asked for the 0th or an earlier match, the user gets the first.
  if (N < 1) N = 1;
  if (Command == C::Fold && FoldActive) {
    Unfold();
    UpdateActions();
    return;
  }
  // Replace alone adds the replacement (and the complete search); the replace-and-find commands both texts;
  // cutting replaces with nothing, so it adds only the search text.
  AddToHistory(Command != C::Replace, IsReplaceCommand(Command));
  TSearchOutcome outcome;
  {
    TWaitCursor busy;
    outcome = RunSearch(Command, N);
  }
  QAction* action = CommandAction(Command);
  // A command with nothing to search in (no editor shown) ends quietly.
  if (outcome.Silent) {
    UpdateActions();
    return;
  }
  if (outcome.Found) {
    if (outcome.Wrapped)
      Flash(WrappedImage, action);
    else
      StopFlash();
    if (Command == C::Fold) FoldActive = true;
    if (Command == C::Count) {
      SearchDone();
      MsgCount->ExecuteMessage(CountMessage(outcome.Count));
    }
  } else {
    Flash(NotFoundImage, action);
    ReportNotFound();
  }
  UpdateActions();
}

void TDMSearch::Unfold() {
  FoldActive = false;
  auto* ide = dynamic_cast<TVQEditorIDE*>(ShownEditor());
  if (ide && ide->FoldingMode == 0) {
    ide->ClearFolding();
    ide->SetFoldingMode(SavedFoldingMode);
  }
}

bool TDMSearch::AskN(int& N) {
  MsgNth->SetText(u"");
  if (MsgNth->Execute() != 1) return false;
  const std::u16string text = MsgNth->GetText();
  if (!ParseInteger(text, N)) throw EConvertError(u"'" + text + u"' is not a valid integer value");
  return true;
}

void TDMSearch::RunN(TSearchCommand Command, int N) { ExecuteCommand(Command, N); }

void TDMSearch::RunAskedN(TSearchCommand Command) {
  int n = 1;
  if (AskN(n)) ExecuteCommand(Command, n);
}

void TDMSearch::FindFile(bool Next) {
  // One editor shows one document: there is no other file to go to.
  if (Next ? GoToNextFile() : GoToPreviousFile()) return;
  Flash(NotFoundImage, Next ? ActionFindNext : ActionFindPrev);
  ReportNotFound();
}

int TDMSearch::ImageIndex(const QAction* Action) { return Action->property("ImageIndex").toInt(); }

void TDMSearch::SetImageIndex(QAction* Action, int Index) {
  Action->setProperty("ImageIndex", Index);
  if (Images)
    Action->setIcon(Index >= 0 && Index < static_cast<int>(Images->size()) ? (*Images)[static_cast<size_t>(Index)]
                                                                           : QIcon());
}

void TDMSearch::Flash(int Image, QAction* Action) {
  if (Image <= 0 || !Action) return;
  if (Action != FlashAction) {
    StopFlash();
    FlashAction = Action;
    FlashSavedImage = ImageIndex(Action);
  }
  SetImageIndex(Action, Image);
  FlashTicks = 0;
  FlashImageTimer->start();
}

void TDMSearch::StopFlash() {
  if (!FlashAction) return;
  FlashImageTimer->stop();
  SetImageIndex(FlashAction, FlashSavedImage);
  FlashAction = nullptr;
}

void TDMSearch::FlashTimerTick() {
  if (++FlashTicks > 4) StopFlash();
}

void TDMSearch::SetHighlightText(const std::u16string& Text) {
  HighlightBytes.clear();
  HighlightText = Text == HighlightText ? std::u16string() : Text;
  if (!HighlightText.empty()) HighlightMatches();
}

void TDMSearch::SetHighlightBytes(const std::string& Bytes) {
  HighlightText.clear();
  HighlightBytes = Bytes == HighlightBytes ? std::string() : Bytes;
  if (!HighlightBytes.empty()) HighlightMatches();
}

void TDMSearch::InstantHighlight() {
  TVQViewableEditor* ed = ShownEditor();
  if (!ed) return;
  if (auto* hex = dynamic_cast<TVQEditorHex*>(ed)) {
    std::string bytes;
    if (hex->GetSearchBytes(bytes)) SetHighlightBytes(bytes);
    return;
  }
  std::u16string word;
  if (ed->WordAtCaret(true, word)) SetHighlightText(word);
}

void TDMSearch::ToggleHighlight() {
  HighlightText.clear();
  HighlightBytes.clear();
  Highlight = !Highlight;
  if (Highlight) {
    AddToHistory(true, false);
    HighlightMatches();
  }
}

void TDMSearch::ToggleIncremental() {
  Incremental = !Incremental;
  if (Incremental && !SearchText.empty()) IncrementalFind();
}

}  // namespace edsvc
