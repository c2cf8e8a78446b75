// The search panel module: its actions, the option rules, the texts and the refresh (see DMSearch.h).
#include "editorservices/DMSearch.h"

#include <QAction>
#include <QIcon>
#include <QTimer>

#include "editor/VQEditLinear.h"
#include "editor/VQEditorWindow.h"
#include "editorservices/DMSearchInternal.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditIDE.h"
#include "model/TarvexActionPart.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexOptions.h"
#include "pattern/VQRegexParser.h"

namespace edsvc {

// Keeps the search panel's actions, options and texts consistent with each other and with the
// editor on show. A connected action runs through RunGuarded: its handler changes an option or
// starts a command, and UpdateActions then derives the enabled and checked states from the fields,
// so handlers leave the marks alone. New search texts and options that change the matches can also
// pass through RefreshSearch, which redoes incremental find, highlighting and folding. The
// constructor creates actions and histories first, because UpdateActions dereferences them. The
// shown editor is asked for afresh each time and may be null.
TDMSearch::TDMSearch(QObject* Parent) : QObject(Parent) {
  CreateActions();
  History = new THistoryMenu(this);
  HistorySearch = new THistoryMenu(this);
  HistoryReplace = new THistoryMenu(this);
  HistorySearch->CaseSensitive = true;
  HistoryReplace->CaseSensitive = true;
  Favorites = new TCustomFavorites(this);
  Favorites->ItemClass = [] { return std::make_unique<TSearchFavoritesItem>(); };
  Favorites->FileSection = kFavoriteSearchSection;
  FlashImageTimer = new QTimer(this);
  FlashImageTimer->setInterval(150);
  connect(FlashImageTimer, &QTimer::timeout, this, [this] { FlashTimerTick(); });
  MsgNth = MakeMessenger(QStringLiteral("Find"), true);
  MsgNth->SetMessageText(u"Which match do you want to find?");
  MsgCount = MakeMessenger(QStringLiteral("Count"), false);
  MsgNewFavorite = MakeMessenger(QStringLiteral("Add to favourites"), true);
  MsgNewFavorite->SetMessageText(u"Name of the favourite (empty: the search text):");
  ConnectActions();
  ConnectHistory();
  UpdateActions();
}

TDMSearch::~TDMSearch() = default;

QAction* TDMSearch::MakeAction(const char* Name, bool Checkable) {
  auto* a = new QAction(this);
  a->setObjectName(QString::fromLatin1(Name));
  // The caption until the owner's menus set their own: the name without its prefix.
  QString caption = QString::fromLatin1(Name);
  caption.remove(0, caption.startsWith(QLatin1String("ActionOption")) ? 12 : 6);
  a->setText(caption);
  a->setCheckable(Checkable);
  a->setProperty("ImageIndex", -1);
  Actions.append(a);
  return a;
}

// Creates without connecting. Qt flips a checkable action's mark by itself before triggered is
// sent; the option handlers ignore that mark and flip their field, and UpdateActions then sets the
// mark from the field.
void TDMSearch::CreateActions() {
  ActionSearch = MakeAction("ActionSearch");
  ActionSelSearch = MakeAction("ActionSelSearch");
  ActionSelReplace = MakeAction("ActionSelReplace");
  ActionOptions = MakeAction("ActionOptions");
  ActionSearchPanel = MakeAction("ActionSearchPanel");
  ActionFindFirst = MakeAction("ActionFindFirst");
  ActionFindFirst10 = MakeAction("ActionFindFirst10");
  ActionFindFirst100 = MakeAction("ActionFindFirst100");
  ActionFindFirstN = MakeAction("ActionFindFirstN");
  ActionFindNext = MakeAction("ActionFindNext");
  ActionFindNext10 = MakeAction("ActionFindNext10");
  ActionFindNext100 = MakeAction("ActionFindNext100");
  ActionFindNextN = MakeAction("ActionFindNextN");
  ActionFindNextFile = MakeAction("ActionFindNextFile");
  ActionFindPrev = MakeAction("ActionFindPrev");
  ActionFindPrev10 = MakeAction("ActionFindPrev10");
  ActionFindPrev100 = MakeAction("ActionFindPrev100");
  ActionFindPrevN = MakeAction("ActionFindPrevN");
  ActionFindPrevFile = MakeAction("ActionFindPrevFile");
  ActionFindLast = MakeAction("ActionFindLast");
  ActionReplace = MakeAction("ActionReplace");
  ActionReplaceNext = MakeAction("ActionReplaceNext");
  ActionReplacePrev = MakeAction("ActionReplacePrev");
  ActionReplaceAll = MakeAction("ActionReplaceAll");
  ActionReplaceAllNext = MakeAction("ActionReplaceAllNext");
  ActionReplaceAllPrev = MakeAction("ActionReplaceAllPrev");
  ActionCutMatches = MakeAction("ActionCutMatches");
  ActionCopyMatches = MakeAction("ActionCopyMatches");
  ActionCount = MakeAction("ActionCount");
  ActionFold = MakeAction("ActionFold", true);
  ActionHighlight = MakeAction("ActionHighlight", true);
  ActionInstantHighlight = MakeAction("ActionInstantHighlight");
  ActionInstantNext = MakeAction("ActionInstantNext");
  ActionInstantPrev = MakeAction("ActionInstantPrev");
  ActionIncremental = MakeAction("ActionIncremental", true);
  ActionSearchHistory = MakeAction("ActionSearchHistory");
  ActionSearchFavorites = MakeAction("ActionSearchFavorites");
  ActionMirelo = MakeAction("ActionMirelo");
  ActionSondrix = MakeAction("ActionSondrix");
  ActionOptionRegex = MakeAction("ActionOptionRegex", true);
  ActionOptionDotAll = MakeAction("ActionOptionDotAll", true);
  ActionOptionCase = MakeAction("ActionOptionCase", true);
  ActionOptionCaseAdaptive = MakeAction("ActionOptionCaseAdaptive", true);
  ActionOptionWords = MakeAction("ActionOptionWords", true);
  ActionOptionLines = MakeAction("ActionOptionLines", true);
  ActionOptionInvert = MakeAction("ActionOptionInvert", true);
  ActionOptionSelection = MakeAction("ActionOptionSelection", true);
  ActionOptionLoop = MakeAction("ActionOptionLoop", true);
  ActionOptionAllFiles = MakeAction("ActionOptionAllFiles", true);
  ActionOptionAllProjects = MakeAction("ActionOptionAllProjects", true);
  ActionOptionClosed = MakeAction("ActionOptionClosed", true);
  ActionInstantNext->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down));
  ActionInstantPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up));
}

void TDMSearch::RunGuarded(const std::function<void()>& Handler) {
  // Actions and the sibling tools' answers arrive through the event loop, which an exception must not pass: it
  // ends here, in the owner's error handler.
  try {
    Handler();
  } catch (const std::exception& e) {
    if (OnError) OnError(e);
  }
  // Runs after a failed handler too, because it may have changed options before it threw.
  UpdateActions();
}

void TDMSearch::ConnectActions() {
  auto on = [this](QAction* a, auto handler) {
    // The handler is copied into the connection, so it outlives this function. Naming the module
    // as context ends the connection when the module is destroyed.
    connect(a, &QAction::triggered, this, [this, handler] { RunGuarded(handler); });
  };
  using C = TSearchCommand;
  on(ActionFindFirst, [this] { ExecuteCommand(C::FindFirst); });
  on(ActionFindFirst10, [this] { RunN(C::FindFirst, 10); });
  on(ActionFindFirst100, [this] { RunN(C::FindFirst, 100); });
  on(ActionFindFirstN, [this] { RunAskedN(C::FindFirst); });
  on(ActionFindNext, [this] { ExecuteCommand(C::FindNext); });
  on(ActionFindNext10, [this] { RunN(C::FindNext, 10); });
  on(ActionFindNext100, [this] { RunN(C::FindNext, 100); });
  on(ActionFindNextN, [this] { RunAskedN(C::FindNext); });
  on(ActionFindNextFile, [this] { FindFile(true); });
  on(ActionFindPrev, [this] { ExecuteCommand(C::FindPrev); });
  on(ActionFindPrev10, [this] { RunN(C::FindPrev, 10); });
  on(ActionFindPrev100, [this] { RunN(C::FindPrev, 100); });
  on(ActionFindPrevN, [this] { RunAskedN(C::FindPrev); });
  on(ActionFindPrevFile, [this] { FindFile(false); });
  on(ActionFindLast, [this] { ExecuteCommand(C::FindLast); });
  on(ActionReplace, [this] { ExecuteCommand(C::Replace); });
  on(ActionReplaceNext, [this] { ExecuteCommand(C::ReplaceNext); });
  on(ActionReplacePrev, [this] { ExecuteCommand(C::ReplacePrev); });
  on(ActionReplaceAll, [this] { ExecuteCommand(C::ReplaceAll); });
  on(ActionReplaceAllNext, [this] { ExecuteCommand(C::ReplaceAllNext); });
  on(ActionReplaceAllPrev, [this] { ExecuteCommand(C::ReplaceAllPrev); });
  on(ActionCutMatches, [this] { ExecuteCommand(C::CutMatches); });
  on(ActionCopyMatches, [this] { ExecuteCommand(C::CopyMatches); });
  on(ActionCount, [this] { ExecuteCommand(C::Count); });
  on(ActionFold, [this] { ExecuteCommand(C::Fold); });
  on(ActionHighlight, [this] { ToggleHighlight(); });
  on(ActionInstantHighlight, [this] { InstantHighlight(); });
  on(ActionInstantNext, [this] {
    if (TVQViewableEditor* ed = ShownEditor()) ed->InstantSearch(false);
  });
  on(ActionInstantPrev, [this] {
    if (TVQViewableEditor* ed = ShownEditor()) ed->InstantSearch(true);
  });
  on(ActionIncremental, [this] { ToggleIncremental(); });
  on(ActionSearchHistory, [this] { SearchHistoryBack(); });
  on(ActionSearchFavorites, [this] { FavoritesMaintainFavorites(); });
  on(ActionMirelo, [this] { ActionMireloExecute(); });
  on(ActionSondrix, [this] { ActionSondrixExecute(); });

  using O = TSearchOptions;
  // The flag says whether highlighting, folding and incremental find are redone at once;
  // CaseAdaptive and Loop pass false and leave the present results as they are.
  on(ActionOptionRegex, [this] { ToggleOption(&O::OptRegex, true); });
  on(ActionOptionDotAll, [this] { ToggleOption(&O::OptDotAll, true); });
  on(ActionOptionCase, [this] { ToggleOption(&O::OptCase, true); });
  on(ActionOptionCaseAdaptive, [this] { ToggleOption(&O::OptCaseAdaptive, false); });
  on(ActionOptionWords, [this] { ToggleOption(&O::OptWords, true); });
  on(ActionOptionLines, [this] {
    Opt.OptLines = !Opt.OptLines;
    // Keeps the rule that OptInvert implies OptLines: leaving Lines drops Invert here, and
    // choosing Invert below switches Lines on.
    if (!Opt.OptLines) Opt.OptInvert = false;
    RefreshSearch();
  });
  on(ActionOptionInvert, [this] {
    Opt.OptInvert = !Opt.OptInvert;
    if (Opt.OptInvert) Opt.OptLines = true;
    RefreshSearch();
  });
  on(ActionOptionSelection, [this] {
    Opt.OptSelection = !Opt.OptSelection;
    if (Opt.OptSelection) {
      Opt.OptAllFiles = false;
      Opt.OptAllProjects = false;
    } else if (TVQViewableEditor* ed = ShownEditor()) {
      ed->ClearSearchRange();
    }
  });
  on(ActionOptionLoop, [this] { ToggleOption(&O::OptLoop, false); });
  on(ActionOptionAllFiles, [this] {
    // The All Files mark also shows while just OptAllProjects is set, so a click on it then means
    // off: with OptAllFiles false and OptAllProjects true both end up false, rather than
    // OptAllFiles coming on.
    if (Opt.OptAllProjects) {
      Opt.OptAllFiles = false;
      Opt.OptAllProjects = false;
    } else {
      Opt.OptAllFiles = !Opt.OptAllFiles;
    }
    if (Opt.OptAllFiles) Opt.OptSelection = false;
  });
  on(ActionOptionAllProjects, [this] {
    Opt.OptAllProjects = !Opt.OptAllProjects;
    if (Opt.OptAllProjects) Opt.OptSelection = false;
  });
  on(ActionOptionClosed, [this] {
    // OptClosed may still be true while neither scope is set, although its mark is then off. A
    // click in that state sets it to true together with OptAllFiles, where a plain toggle would
    // turn the stored true into false.
    if (Opt.OptAllFiles || Opt.OptAllProjects) {
      Opt.OptClosed = !Opt.OptClosed;
    } else {
      Opt.OptAllFiles = true;
      Opt.OptClosed = true;
      // All files and a selection exclude each other, however all files came on.
      Opt.OptSelection = false;
    }
  });
}

void TDMSearch::ToggleOption(bool TSearchOptions::*Option, bool Refresh) {
  Opt.*Option = !(Opt.*Option);
  if (Refresh) RefreshSearch();
}

// Replaces the search target but does not end a running search or forget the incremental start;
// ShownEditorChanged does that.
void TDMSearch::SetView(std::shared_ptr<ISearchTarget> Target) {
  view_ = std::move(Target);
  UpdateActions();
}

TVQEditorView* TDMSearch::ShownView() const { return view_ ? view_->ShownView() : nullptr; }

TVQViewableEditor* TDMSearch::ShownEditor() const {
  TVQEditorView* v = ShownView();
  return v ? v->Editor : nullptr;
}

// Computes each state from scratch, so repeated calls do no harm once the actions and History
// exist. setChecked sends toggled but not triggered, so setting the marks here does not run the
// handlers again.
void TDMSearch::UpdateActions() {
  const bool text = !SearchText.empty();
  const bool regex = Opt.OptRegex;
  TVQViewableEditor* ed = ShownEditor();
  const bool view = ed != nullptr;
  const bool writable = view && !ed->GetReadOnly();
  const bool hex = dynamic_cast<TVQEditorHex*>(ed) != nullptr;
  const bool code = dynamic_cast<TVQEditorIDE*>(ed) != nullptr;
  const bool hasRange = view && (ed->HasSelection() || ed->HasSearchRange());
  const bool anyFiles = Opt.OptAllFiles || Opt.OptAllProjects;

  auto set = [](QAction* a, bool enabled) { a->setEnabled(enabled); };
  auto check = [](QAction* a, bool checked) { a->setChecked(checked); };

  // The 10th, 100th and N-th variants follow their command: with nothing to look for they have nothing to do.
  for (QAction* a :
       {ActionFindFirst, ActionFindFirst10, ActionFindFirst100, ActionFindFirstN, ActionFindNext, ActionFindNext10,
        ActionFindNext100, ActionFindNextN, ActionFindLast, ActionCopyMatches, ActionCount})
    set(a, text);
  // Regular expressions get no backward search here: the Prev variants are disabled while OptRegex
  // is set.
  for (QAction* a : {ActionFindPrev, ActionFindPrev10, ActionFindPrev100, ActionFindPrevN}) set(a, text && !regex);
  // Replacing a single match also needs Data, which replacing all does not.
  const bool replaceable = text && writable && Data != nullptr;
  set(ActionReplace, replaceable);
  set(ActionReplaceNext, replaceable);
  set(ActionReplacePrev, replaceable && !regex);
  set(ActionReplaceAll, text && writable);
  // Replacing from the caret changes the text as much as replacing everything: not in a read-only editor.
  set(ActionReplaceAllNext, text && writable);
  set(ActionReplaceAllPrev, text && writable && !regex);
  set(ActionCutMatches, text && writable);
  set(ActionFold, text && code);
  check(ActionFold, FoldActive);
  set(ActionHighlight, Highlight || text);
  // The action stays enabled while highlighting is on, even after the text was emptied, so that it
  // can be switched off.
  check(ActionHighlight, Highlight);
  for (QAction* a : {ActionInstantHighlight, ActionInstantNext, ActionInstantPrev}) set(a, view);
  check(ActionIncremental, Incremental);
  set(ActionSearchHistory, History->Count() >= 1);

  check(ActionOptionRegex, regex);
  set(ActionOptionDotAll, regex);
  // The mark is hidden while the option has no effect, but the field keeps its value: with
  // OptDotAll set, switching Regex off clears the mark and switching it on brings it back. Case
  // Adaptive, Selection and Closed follow the same pattern.
  check(ActionOptionDotAll, regex && Opt.OptDotAll);
  check(ActionOptionCase, Opt.OptCase);
  set(ActionOptionCaseAdaptive, !Opt.OptCase);
  check(ActionOptionCaseAdaptive, !Opt.OptCase && Opt.OptCaseAdaptive);
  check(ActionOptionWords, Opt.OptWords);
  set(ActionOptionLines, view && !hex);
  check(ActionOptionLines, Opt.OptLines);
  set(ActionOptionInvert, view && !hex);
  check(ActionOptionInvert, Opt.OptInvert);
  set(ActionOptionSelection, hasRange);
  check(ActionOptionSelection, hasRange && Opt.OptSelection);
  check(ActionOptionLoop, Opt.OptLoop);
  check(ActionOptionAllFiles, anyFiles);
  check(ActionOptionAllProjects, Opt.OptAllProjects);
  check(ActionOptionClosed, Opt.OptClosed && anyFiles);
}

void TDMSearch::SetSearchText(const std::u16string& Text) {
  if (Text == SearchText) return;
  SearchText = Text;
  SearchAnsi = TextToAnsiBytes(Text);
  if (Incremental) {
    if (!Text.empty()) {
      IncrementalFind();
    } else if (StartSelection) {
      // Emptying the text during incremental find takes the caret back to where it began. While
      // InIncremental is set ResetIncrementalSearch returns at once, so it cannot clear
      // StartSelection during the move, while RestoreSelection still holds a reference to it.
      TFlagScope busy(InIncremental, true);
      BeginRangeAtCaret(false, false);
      RestoreSelection(*StartSelection);
    }
    // Incremental is off during this refresh; otherwise RefreshSearch would go back to the start
    // selection and repeat the find just made. Highlighting and folding are still renewed.
    TFlagScope off(Incremental, false);
    RefreshSearch();
  } else {
    RefreshSearch();
  }
  // Needed although RefreshSearch has already called it: in the incremental branch that call saw
  // Incremental as false and unticked the action, and here the flag has its value back.
  UpdateActions();
}

void TDMSearch::SetReplacementText(const std::u16string& Text) {
  ReplacementText = Text;
  ReplaceAnsi = TextToAnsiBytes(Text);
}

// Meant for when the options or the text have changed what matches. The old count is void, so it
// goes to 0, and each active display is then rebuilt.
void TDMSearch::RefreshSearch() {
  MatchCount = 0;
  if (Incremental) {
    if (StartSelection) {
      // The flag covers just this block. It must be down again before ResetIncrementalSearch,
      // which otherwise returns without clearing anything and leaves the visited texts of the old
      // options in place.
      TFlagScope busy(InIncremental, true);
      RestoreSelection(*StartSelection);
    }
    ResetIncrementalSearch();
    if (!SearchText.empty()) IncrementalFind();
  }
  if (Highlight) {
    // The text may be the same while the options differ, so the remembered text and bytes are
    // emptied before highlighting again.
    HighlightText.clear();
    HighlightBytes.clear();
    HighlightMatches();
  }
  if (FoldActive) ExecuteCommand(TSearchCommand::Fold);
  UpdateActions();
}

void TDMSearch::ResetIncrementalSearch() {
  if (InIncremental) return;
  VisitedTexts.clear();
  StartSelection.reset();
}

void TDMSearch::ShownEditorChanged() {
  EndSearch();
  // A code model that still shows only the matching lines gets its own folding back.
  if (FoldActive) Unfold();
  // What was remembered belongs to the former editor, and its offsets would otherwise be applied
  // to another text. Both fields are cleared directly instead of through ResetIncrementalSearch,
  // which does nothing while InIncremental is set.
  VisitedTexts.clear();
  StartSelection.reset();
  UpdateActions();
}

namespace {

int64_t PosOffset(const TCaretPos& Pos) {
  const auto* linear = dynamic_cast<const TLinearCaretPos*>(&Pos);
  return linear ? linear->Offset : 0;
}

}  // namespace

// Kept by offsets alone: the text and hexadecimal editors have selections of their own kinds.
std::unique_ptr<TSelectionRange> TDMSearch::SaveSelection() const {
  // Returns a new object that the caller owns, independent of later changes to the editor's
  // selection, or null without an editor. Start and end are saved as they are, not sorted, so the
  // direction survives.
  TVQViewableEditor* ed = ShownEditor();
  if (!ed) return nullptr;
  const TSelectionRange& sel = ed->GetSelection();
  return std::make_unique<TLinearSelectionRange>(PosOffset(sel.StartPos()), PosOffset(sel.EndPos()), sel.Rectangular);
}

void TDMSearch::RestoreSelection(const TSelectionRange& Selection) {
  auto* ed = dynamic_cast<TVQLinearEditor*>(ShownEditor());
  if (!ed) return;
  const int64_t start = PosOffset(Selection.StartPos()), end = PosOffset(Selection.EndPos());
  // The caret goes to the selection's own end, then the selection is set from its anchor.
  ed->SetCaretOffset(end);
  // Start and end keep their saved order: with start 20 and end 12 the caret has gone to 12, and
  // the selection is made from 20 to 12.
  ed->SelectOffsets(Selection.Rectangular, start, end);
  ed->CenterCaret(true);
}

}  // namespace edsvc
