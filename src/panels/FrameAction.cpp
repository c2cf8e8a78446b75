// The action panel's controls, the refresh from the action, the type and option handlers and the operations other
// panels call (see FrameAction.h).
#include "panels/FrameAction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <utility>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxURL.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/TextLayoutMenu.h"
#include "editorservices/VQEditControl.h"
#include "model/PathExtract.h"
#include "model/TarvexSequence.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameActionSiblings.h"
#include "panels/FrameSearchList.h"
#include "pattern/VQPatternPlaceholder.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

// The scheme decides alone: the parsed text comes back only for the web and mail schemes. A text
// with no scheme, such as a bare host name, has an empty one and gets the default QUrl, which is
// invalid; so does a file link.
QUrl CommentLinkTarget(const std::u16string& Text, bool Mail) {
  // Comments come from shared files: web pages and mail only, never a local program or another scheme.
  QString s = QString::fromStdU16String(Text).trimmed();
  // Seven characters are the length of the prefix. The test ignores case, so a text that starts
  // with "MAILTO:" does not get a second prefix.
  if (Mail && !s.left(7).startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) s.prepend("mailto:");
  // StrictMode rejects malformed text, where the default mode of QUrl would try to repair it into
  // something openable.
  const QUrl url(s, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return url;
  return {};
}

namespace {

// The new action is a child of Owner, which deletes it. Adding it to the widget's own action list
// lets its shortcut work there without a menu or tool bar.
QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  Owner->addAction(a);
  return a;
}

// A refused link arrives here as an invalid QUrl, so the click does nothing and no message
// appears.
void OpenCommentLink(const std::u16string& Text, bool Mail) {
  const QUrl url = CommentLinkTarget(Text, Mail);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace

// The action is created first because the handlers dereference action_ without a check. The
// controls follow, and the Connect calls come after them because a connection needs the finished
// control. Keep a new control's creation ahead of its connection.
TFrameAction::TFrameAction(TActionPanelHost& Host, QWidget* Parent) : QWidget(Parent), host_(Host) {
  setObjectName("FrameAction");
  action_ = std::make_unique<TTarvexAction>();
  action_->Reset();
  BuildControls();
  BuildTargetControls();
  BuildCommands();
  ConnectHandlers();
  ConnectTargetHandlers();
  ConnectFileHandlers();
  BuildRunCommands();
  BuildSiblingCommands();
}

// The members of this class are destroyed before the QWidget base deletes the child controls, so
// for a moment the boxes outlive action_ and the parsers. Whatever could reach those members from
// a dying control has to be cut in this body.
TFrameAction::~TFrameAction() {
  // Destroying the children moves the focus, and the focus handler would then run on a panel whose members are
  // gone (QObject cuts the connection only after that).
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  // The boxes point at the parsers this panel owns: unhook them before the parsers go.
  if (EditCollectBetween) EditCollectBetween->SetSyntaxParser(nullptr);
  if (EditComments) EditComments->SetSyntaxParser(nullptr);
}

// Like NewCombo and NewBevel, this parents the control to Content, so BuildControls must have
// created Content before the first call. With a null parent the control would become a window of
// its own.
QLabel* TFrameAction::NewLabel(const char* Name, const QString& Text) {
  auto* l = new QLabel(Text, Content);
  l->setObjectName(Name);
  return l;
}

QComboBox* TFrameAction::NewCombo(const char* Name, const QStringList& Items) {
  auto* c = new QComboBox(Content);
  c->setObjectName(Name);
  c->addItems(Items);
  return c;
}

// Only the height of 2 is fixed here; the width is left as it is for the layout to set.
QFrame* TFrameAction::NewBevel(const char* Name) {
  auto* f = new QFrame(Content);
  f->setObjectName(Name);
  f->setFrameShape(QFrame::HLine);
  f->setFrameShadow(QFrame::Sunken);
  f->resize(f->width(), 2);
  return f;
}

// The order is a contract: EditorsShown answers in the same order, SetHexMode and SetLargeIcons
// take indexes 0 to 3, and ComboActionTypeChange treats index 2 as the main part. The pointers are
// null until BuildControls has run.
std::array<TFrameActionPart*, 5> TFrameAction::Editors() const {
  return {FrameFilterFile, FrameSection, FrameMain, FrameExtra, FrameContext};
}

void TFrameAction::SetSearchListLibrary(TSearchListLibrary* Library) {
  // The null checks let an editor without a search list be passed over.
  for (TFrameActionPart* Editor : Editors())
    if (Editor && Editor->ListSearch) Editor->ListSearch->SetLibrary(Library);
}

void TFrameAction::BuildControls() {
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("Scroll");
  Scroll->setFrameShape(QFrame::NoFrame);
  // With false, the scroll area leaves the size of Content alone, so the arranged rows can grow
  // taller than the panel and be scrolled. With true it would resize Content to fit the viewport.
  Scroll->setWidgetResizable(false);
  Content = new QWidget;
  Content->setObjectName("Content");
  Scroll->setWidget(Content);

  auto label = [this](const char* Name, const QString& Text) { return NewLabel(Name, Text); };
  auto combo = [this](const char* Name, const QStringList& Items) { return NewCombo(Name, Items); };
  auto check = [this](const char* Name, const QString& Text) {
    auto* c = new QCheckBox(Text, Content);
    c->setObjectName(Name);
    return c;
  };
  auto bevel = [this](const char* Name) { return NewBevel(Name); };

  LabelActionType = label("LabelActionType", tr("&Action type:"));
  // The entries must stand in the order of TActionType: RefreshFromAction uses the enum value as
  // the index, and ComboActionTypeChange casts the index back. The path part and delete type lists
  // depend on their enums in the same way. Inserting an entry in the middle shifts the meaning of
  // those after it.
  ComboActionType = combo("ComboActionType", {tr("Simple search"), tr("Search"), tr("Collect data"), tr("Find files"),
                                              tr("Find files by name"), tr("Rename files"), tr("Search-and-replace"),
                                              tr("Search-and-delete"), tr("Merge files"), tr("Split files")});
  LabelActionType->setBuddy(ComboActionType);
  LabelPathPart = label("LabelPathPart", tr("What to list"));
  ComboPathPart = combo("ComboPathPart", {tr("File name only"), tr("Relative path"), tr("Full path")});
  LabelDeleteType = label("LabelDeleteType", tr("What to delete:"));
  ComboDeleteType = combo("ComboDeleteType", {tr("All matches"), tr("Duplicate matches"), tr("Duplicate terms"),
                                              tr("All but the first match"), tr("All but the first of each term")});
  CheckInvertResults = check("CheckInvertResults", tr("Invert results"));
  CheckFindAll = check("CheckFindAll", tr("Find all terms"));
  CheckGroupSameMatches = check("CheckGroupSameMatches", tr("Group identical matches"));
  CheckGroupFiles = check("CheckGroupFiles", tr("Group files"));
  LabelCollectSort = label("LabelCollectSort", tr("Sort matches:"));
  ComboCollectSort = combo("ComboCollectSort", {tr("Alphabetically, A to Z"), tr("Alphabetically, Z to A"),
                                                tr("Fewest matches first"), tr("Most matches first")});
  LabelCollectMinimum = label("LabelCollectMinimum", tr("Minimum count:"));
  EditCollectMinimum = new QSpinBox(Content);
  EditCollectMinimum->setObjectName("EditCollectMinimum");
  // QSpinBox clamps what it is given. An action with a minimum of 2000000 shows 1000000 after a
  // refresh, but the action keeps its own number, because the handler ignores changes made while
  // Updating is set.
  EditCollectMinimum->setRange(0, 1000000);
  EditCollectMinimum->setToolTip(tr("Only matches found at least this many times are listed"));
  BevelBase = bevel("BevelBase");

  // Each editor receives this panel as its host, through which it can ask for a new layout or a
  // refresh. The action itself is handed over later, by SetAction in RefreshFromAction.
  FrameFilterFile = new TFrameActionPartFilterFile(*this, Content);
  FrameFilterFile->setObjectName("FrameFilterFile");
  FrameSection = new TFrameActionPartSection(*this, Content);
  FrameSection->setObjectName("FrameSection");
  FrameMain = new TFrameActionPartMain(*this, Content);
  FrameMain->setObjectName("FrameMain");
  FrameExtra = new TFrameActionPartExtra(*this, Content);
  FrameExtra->setObjectName("FrameExtra");
  FrameContext = new TFrameActionPartContext(*this, Content);
  FrameContext->setObjectName("FrameContext");

  LabelCollectBetweenType = label("LabelCollectBetweenType", tr("Between collected matches:"));
  ComboCollectBetweenType =
      combo("ComboCollectBetweenType", {tr("Nothing"), tr("Line break"), tr("Text between all matches"),
                                        tr("Text between matches in the same file"), tr("Text between files"),
                                        tr("Text between matches and between files")});
  CheckCollectHeaderFooter = check("CheckCollectHeaderFooter", tr("Header and footer"));
  ListCollectBetween = new QListWidget(Content);
  ListCollectBetween->setObjectName("ListCollectBetween");
  // The slot captions, one per collect text slot in slot order.
  slotCaptions_ = {tr("Between matches"),          tr("Between matches in a file"), tr("Between files"),
                   tr("Header of each file"),      tr("Footer of each file"),       tr("Header of the target file"),
                   tr("Footer of the target file")};
  EditCollectBetween = new TVQFileEditorControl(Content);
  EditCollectBetween->setObjectName("EditCollectBetween");
  UndoCollectBetween = new TUndoBase(this);
  EditCollectBetween->SetUndo(UndoCollectBetween);
  EditCollectBetween->WantTabs = false;
  syntaxParserCollectBetween_ = std::make_unique<TSyntaxParserPlaceholders>();
  // Decides whether P counts as a placeholder in the collect texts. Without preferences expansion
  // counts as on; with it switched off nothing is recognised. Otherwise the options must parse
  // first, since that step fills bare, and the bare name must then be one TPathExtracter knows.
  syntaxParserCollectBetween_->OnCheckPlaceholder = [this](const std::u16string& P, bool& Is) {
    const TTarvexPrefs* prefs = host_.Prefs();
    Is = false;
    if (prefs != nullptr && !prefs->ExpandPlaceholders) return;
    TPlaceholderOptions options;
    std::u16string bare;
    Is = options.ParsePlaceholder(P, bare) && TPathExtracter::IsPlaceholder(bare);
  };
  BevelCollectBetween = bevel("BevelCollectBetween");

  LabelComments = label("LabelComments", tr("&Comments:"));
  EditComments = new TVQFileEditorControl(Content);
  EditComments->setObjectName("EditComments");
  LabelComments->setBuddy(EditComments);
  UndoComments = new TUndoBase(this);
  EditComments->SetUndo(UndoComments);
  syntaxParserURL_ = std::make_unique<TSyntaxParserURL>();
  // Both link handlers share one opener; the flag tells it whether a missing mail prefix may be
  // added, which must not happen to a web address.
  syntaxParserURL_->OnClickURL = [](TVQLinearEditor*, const std::u16string& S) { OpenCommentLink(S, false); };
  syntaxParserURL_->OnClickMail = [](TVQLinearEditor*, const std::u16string& S) { OpenCommentLink(S, true); };
  EditComments->SetSyntaxParser(syntaxParserURL_.get());

  FileHistory = new edsvc::TFileHistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = kActionFavoritesKind;
  TextLayoutMenu = new edsvc::TTextLayoutMenu(this);
  TextLayoutPopup = new QMenu(this);
  TextLayoutMenu->SetMenu(TextLayoutPopup);
}

void TFrameAction::BuildCommands() {
  ActionPreview = MakeAction(this, "ActionPreview", tr("Preview"));
  // This caption is only a starting value: RefreshFromAction and a change of type call
  // UpdateExecuteCaptions to fit it to the action.
  ActionExecute = MakeAction(this, "ActionExecute", tr("Search"));
  ActionQuickExecute = MakeAction(this, "ActionQuickExecute", tr("Quick Search"));
  ActionAbort = MakeAction(this, "ActionAbort", tr("Abort"));
  ActionPause = MakeAction(this, "ActionPause", tr("Pause"));
  ActionResume = MakeAction(this, "ActionResume", tr("Resume"));
  ActionClear = MakeAction(this, "ActionClear", tr("New Action"));
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open Action..."));
  ActionSave = MakeAction(this, "ActionSave", tr("Save Action..."));
  ActionFavorites = MakeAction(this, "ActionFavorites", tr("Organize Favorite Actions..."));
  ActionLibrary = MakeAction(this, "ActionLibrary", tr("Add Action to Library"));
  ActionUndo = MakeAction(this, "ActionUndo", tr("Undo"));
  ActionRedo = MakeAction(this, "ActionRedo", tr("Redo"));
  ActionCut = MakeAction(this, "ActionCut", tr("Cut"));
  ActionCopy = MakeAction(this, "ActionCopy", tr("Copy"));
  ActionPaste = MakeAction(this, "ActionPaste", tr("Paste"));
  ActionSelectAll = MakeAction(this, "ActionSelectAll", tr("Select All"));
  ActionPasteEscaped = MakeAction(this, "ActionPasteEscaped", tr("Paste Escaped"));
  ActionInsertFile = MakeAction(this, "ActionInsertFile", tr("Insert File..."));
  ActionToggleRTL = MakeAction(this, "ActionToggleRTL", tr("Right to Left"));
  // Qt flips the tick of a checkable action by itself when it is triggered, before the handler
  // runs. The tick is therefore not proof of the layout's direction; UpdateActions sets it again.
  ActionToggleRTL->setCheckable(true);
}

// Qt emits these change signals for changes made by code as well as by the user. That is why most
// handlers test Updating: without it, filling one control could overwrite the action before the
// remaining controls have been read from it.
void TFrameAction::ConnectHandlers() {
  connect(ComboActionType, &QComboBox::currentIndexChanged, this, [this] { ComboActionTypeChange(); });
  // These three store their value even while the panel fills its controls.
  connect(ComboPathPart, &QComboBox::currentIndexChanged, this, [this](int I) {
    // The index is -1 when nothing is selected, which also happens when a refresh passes a value
    // beyond the list. The test then keeps the action's value instead of casting -1 to the enum.
    if (I >= 0) action_->PathPart = static_cast<TPathPart>(I);
  });
  connect(ComboDeleteType, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (I >= 0) action_->DeleteType = static_cast<TDeleteType>(I);
  });
  EditComments->OnDataChanged = [this](TVQEditorView&) {
    std::u16string text;
    EditComments->GetData()->GetText(text);
    action_->Comments = std::move(text);
  };
  connect(CheckFindAll, &QCheckBox::toggled, this, [this](bool On) {
    if (!Updating) action_->FindAll = On;
  });
  connect(CheckInvertResults, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating) return;
    action_->Sectioning.InvertResults = On;
    // The sectioning editor has to follow the same option. SyncInvertResults carries a change in
    // the opposite direction.
    FrameSection->UpdateInvertResults();
  });
  connect(CheckGroupSameMatches, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating) return;
    action_->GroupMatches = On;
    if (action_->TargetType != ttNone) {
      // With a target set, file grouping must agree with it: a single target means grouped files,
      // any other target means ungrouped. With ttNone the user's choice stays.
      action_->GroupFiles = action_->TargetType == ttSingle;
      // The box is ticked under Updating so that its own handler does not run and change the
      // target type in turn. Restoring the previous value, not false, keeps an enclosing fill
      // protected.
      const bool was = std::exchange(Updating, true);
      CheckGroupFiles->setChecked(action_->GroupFiles);
      Updating = was;
    }
    // Grouping can hide or show the context editor, see EditorsShown, so the rows have to be
    // placed again.
    ArrangeControls();
  });
  connect(CheckGroupFiles, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating) return;
    action_->GroupFiles = On;
    const TActionType t = action_->ActionType;
    // Other action types, and actions without a target, only store the flag. For a search with a
    // single target, clearing the box changes the target to ttCopyModified; ticking it again
    // brings ttSingle back. The target list, captions and collect texts depend on that type and
    // are redone.
    if ((t == atSearch || t == atCollect) && action_->TargetType != ttNone) {
      // Grouping files collects into one target; without it each searched file gets its own.
      action_->TargetType = On ? ttSingle : ttCopyModified;
      const bool was = std::exchange(Updating, true);
      FillTargetTypes();
      UpdateTargetLocation(true);
      Updating = was;
      UpdateExecuteCaptions();
      FillCollectTextList();
      ArrangeControls();
    }
  });
  connect(ComboCollectSort, &QComboBox::currentIndexChanged, this, [this](int I) {
    // The list has no entry for "none", so the index is one below the enum value: picking index 0
    // stores 1 and index 3 stores 4. RefreshFromAction subtracts the 1 again.
    if (!Updating && I >= 0) action_->CollectSort = static_cast<TResultsSortMatchesOption>(I + 1);
  });
  connect(EditCollectMinimum, &QSpinBox::valueChanged, this, [this](int V) {
    if (!Updating) action_->CollectMinimum = V;
  });
  connect(ActionToggleRTL, &QAction::triggered, this, [this] { ActionToggleRTLExecute(); });
  wb::ConnectTextLayoutMenu(*TextLayoutMenu, LayoutArea());
}

// No Qt layout manages the scroll area, so it is stretched over the panel by hand. That comes
// before ArrangeControls, so the rows are placed for the new size.
void TFrameAction::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Scroll->setGeometry(rect());
  ArrangeControls();
}

// ---- Refresh from the action.

std::array<bool, 5> TFrameAction::EditorsShown() const {
  // The result follows the order of Editors. A simple search gives false, true, true, false, and
  // the context editor only if identical matches are not grouped. A merge with ttReplacement gives
  // true, true, true, true, false; with another target its extra processing goes too.
  const TTarvexAction& a = *action_;
  const TActionType t = a.ActionType;
  const bool extra = t == atCollect || t == atRename || t == atReplace || t == atSplit ||
                     (t == atMerge && a.TargetType == ttReplacement);
  const bool context =
      (t == atSimple || t == atSearch || t == atCollect || t == atReplace || t == atDelete || t == atSplit) &&
      !a.GroupsIdenticalMatches();
  return {t != atSimple, t != atFindName && t != atRename, true, extra, context};
}

void TFrameAction::RefreshFromAction() {
  // Must come before the first setter, since each one may fire a handler. The old value is put
  // back at the end, so a refresh called from within another fill does not lift the guard early.
  const bool was = std::exchange(Updating, true);
  TTarvexAction& a = *action_;
  ComboActionType->setCurrentIndex(a.ActionType);
  ComboPathPart->setCurrentIndex(a.PathPart);
  UpdatePathPartCaption();
  ComboDeleteType->setCurrentIndex(a.DeleteType);
  CheckInvertResults->setChecked(a.Sectioning.InvertResults);
  CheckFindAll->setChecked(a.FindAll);
  CheckGroupSameMatches->setChecked(a.GroupMatches);
  CheckGroupFiles->setChecked(a.GroupFiles);
  // A stored "none" leaves the box on what it showed.
  if (a.CollectSort >= rsmAlphaInc && a.CollectSort <= rsmTotalDec)
    ComboCollectSort->setCurrentIndex(a.CollectSort - 1);
  EditCollectMinimum->setValue(a.CollectMinimum);
  const auto editors = Editors();
  const auto shown = EditorsShown();
  // Hidden editors get the action too. A later change of type then only needs ShowPart on the
  // editors it reveals, and it does not call SetAction again. The pointer stays usable because
  // loaders assign into the same object.
  for (TFrameActionPart* e : editors) e->SetAction(&a);
  for (size_t i = 0; i < editors.size(); ++i)
    if (shown[i]) editors[i]->ShowPart();
  UpdateCollectEditorMode();
  ComboCollectBetweenType->setCurrentIndex(a.CollectBetweenType);
  CheckCollectHeaderFooter->setChecked(a.CollectHeaderFooter);
  FillTargetTypes();
  ComboTargetDest->setCurrentIndex(a.TargetDest);
  UpdateTargetLocation(false);
  // The text is set after UpdateTargetLocation, so the action's location is what the box ends up
  // with whatever that call left in it. The backup location below follows the same order.
  ComboTargetLocation->setEditText(QString::fromStdU16String(a.TargetLocation));
  // The action stores a format code, not a list position, hence the conversion. A code that is not
  // listed shows as the first entry.
  ComboTargetFormat->setCurrentIndex(TargetFormatIndex(a.TargetEncoding));
  ComboTargetLineBreakStyle->setCurrentIndex(a.TargetLineBreakStyle);
  ComboTargetOrder->setCurrentIndex(a.TargetOrder);
  ComboBackupType->setCurrentIndex(a.BackupType);
  ComboBackupDest->setCurrentIndex(a.BackupDest);
  UpdateBackupLocation(false);
  ComboBackupLocation->setEditText(QString::fromStdU16String(a.BackupLocation));
  EditComments->File()->LoadFromText(a.Comments);
  FillCollectTextList();
  ArrangeControls();
  UpdateExecuteCaptions();
  Updating = was;
}

void TFrameAction::ComboActionTypeChange() {
  if (Updating) return;
  TTarvexAction& a = *action_;
  const TActionType old = a.ActionType;
  // Remember whether the target was none when the type last offered "none"; a later switch back offers it again.
  bool newFlag = lastTargetWasNone_;
  // Only these four types update the memory. From a search without a target to a replace it
  // becomes true; from the replace back to a search it is carried over unchanged, whatever target
  // the replace had.
  if (old == atSearch || old == atCollect || old == atFind || old == atFindName) newFlag = a.TargetType == ttNone;
  const int index = ComboActionType->currentIndex();
  if (index < 0) return;
  // The type has to be stored before EditorsShown is called below, because that method reads it
  // from the action and not from the box.
  a.ActionType = static_cast<TActionType>(index);
  UpdatePathPartCaption();
  const auto editors = Editors();
  const auto shown = EditorsShown();
  // Index 2 is the main editor. It is visible for every type, so it needs no ShowPart; its syntax
  // parsers are updated further down instead.
  for (size_t i = 0; i < editors.size(); ++i)
    if (shown[i] && i != 2) editors[i]->ShowPart();
  FillTargetTypes();
  UpdateTargetLocation(false);
  UpdateExecuteCaptions();
  FillCollectTextList();
  ArrangeControls();
  FrameMain->UpdateSyntaxParsers();
  // Stored last, so the calls above still see the value from before this switch. The early return
  // for an empty selection leaves it untouched.
  lastTargetWasNone_ = newFlag;
}

// Ticks the box under Updating. Otherwise its handler would run and call back into the sectioning
// editor, where the change may have come from.
void TFrameAction::SyncInvertResults() {
  const bool was = std::exchange(Updating, true);
  CheckInvertResults->setChecked(action_->Sectioning.InvertResults);
  Updating = was;
}

void TFrameAction::SetHexMode(bool Hex) {
  const auto editors = Editors();
  // The limit of 4 leaves out the context editor, the last in the order of Editors.
  for (size_t i = 0; i < 4; ++i) editors[i]->SetHexMode(Hex);
  // The collect text box follows the hexadecimal state of the main part, so it is updated after
  // the editors have switched.
  UpdateCollectEditorMode();
}

void TFrameAction::RefreshSyntaxColoring() {
  const TTarvexAction& a = *action_;
  const auto shown = EditorsShown();
  // Parts that are hidden or switched off are skipped, as their boxes take no part in the action.
  // The main part has no condition because it is shown for every type.
  if (a.ActionType != atSimple && a.FileFilter.FilterType != ftOff) FrameFilterFile->RecolourIfBackRefsQueried();
  if (shown[1] && a.Sectioning.UsesTerms()) FrameSection->RecolourIfBackRefsQueried();
  FrameMain->RecolourIfBackRefsQueried();
  if (shown[3] && a.ExtraProcessing.Enabled) FrameExtra->RecolourIfBackRefsQueried();
  if (shown[4] && a.Context.UsesTerms()) FrameContext->RecolourIfBackRefsQueried();
}

// ---- Loaders.

void TFrameAction::LoadAction(const TTarvexAction& Source, bool ShowPanel) {
  // Copying into the existing object keeps the pointers valid that the editors received from
  // SetAction. Replacing the object would leave them pointing at freed memory.
  action_->Assign(Source);
  RefreshFromAction();
  if (ShowPanel) host_.ShowActionPanel();
}

void TFrameAction::LoadActionPart(const TTarvexActionPart& Source, bool ShowPanel) {
  // The qualified name picks the base class version, so only the members of the main part are
  // overwritten. The action type, target, backup and comments stay as they were. The refresh still
  // covers the whole panel.
  action_->TTarvexActionPart::Assign(Source);
  RefreshFromAction();
  if (ShowPanel) host_.ShowActionPanel();
}

void TFrameAction::StoreInStep(TTarvexSequenceStep& Step) { Step.SetAction(*action_); }

void TFrameAction::ApplyPrefs() {
  TTarvexPrefs* prefs = host_.Prefs();
  // The editors are told even when there are no preferences; the null test below only guards the
  // panel's own menu, parsers and boxes.
  for (TFrameActionPart* e : Editors()) e->ApplyPrefs();
  if (prefs == nullptr) return;
  TextLayoutMenu->Fill(&prefs->TextLayouts, &prefs->Carets, prefs->RegexTextLayout);
  syntaxParserURL_->SetColors(prefs->GetSyntaxColors());
  syntaxParserCollectBetween_->SetColors(prefs->GetRegexColors());
  prefs->ApplyRegexBoxPrefs(*EditCollectBetween);
  prefs->ApplyCommentBoxPrefs(*EditComments);
}

void TFrameAction::ApplyTextLayout() {
  // The panel's own boxes are brought up to date first, then the host passes the change on to the
  // other panels.
  ApplyPrefs();
  host_.TextLayoutChanged();
}

wb::TTextLayoutArea TFrameAction::LayoutArea() {
  // The preferences are fetched through a function at the time of use, so a null or replaced
  // object is noticed. The functions hold this panel's pointer and must not be called after it is
  // destroyed.
  return {[this] { return host_.Prefs(); }, TLayoutPair::Regex, this, [this] { ApplyTextLayout(); }};
}

void TFrameAction::ActionToggleRTLExecute() { wb::ToggleTextLayoutDirection(LayoutArea()); }

void TFrameAction::SetLargeIcons(bool Large) {
  const auto editors = Editors();
  // As in SetHexMode, the context editor is left out. The first four must have a search list,
  // since the pointer is used without a test.
  for (size_t i = 0; i < 4; ++i) editors[i]->ListSearch->SetLargeIcons(Large);
}

// Call this once for a menu: each call adds another connection, and a box connected twice would
// pop the menu up twice. The menu is captured as a plain pointer and has to outlive the boxes. The
// comments box is not attached.
void TFrameAction::AddPopupMenuLinks(QMenu* Menu) {
  auto attach = [Menu](TVQCustomEditorControl* Box) {
    Box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(Box, &QWidget::customContextMenuRequested, Box,
                     [Menu, Box](const QPoint& At) { Menu->popup(Box->mapToGlobal(At)); });
  };
  for (TFrameActionPart* e : Editors()) {
    attach(e->EditSearchText);
    attach(e->EditReplaceText);
  }
  attach(EditCollectBetween);
}

TFrameActionPart* TFrameAction::EditorOfFocus() const {
  // Only direct children of an editor are recognised. With the focus on a control nested deeper,
  // on another row of the panel or in no window, the result is null.
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return nullptr;
  for (TFrameActionPart* e : Editors())
    if (focus->parentWidget() == e) return e;
  return nullptr;
}

TTarvexActionPart* TFrameAction::FocusedPart(bool AllowDefault) {
  if (TFrameActionPart* e = EditorOfFocus()) return e->Part;
  // The action is itself a part, derived from TTarvexActionPart, so it can stand for the main part
  // when no editor has the focus. Callers that pass false must expect null.
  return AllowDefault ? action_.get() : nullptr;
}

void TFrameAction::RequestFocus() {
  // The host can refuse, so that a request does not pull the focus away from where the user is
  // typing.
  if (!host_.MayTakeFocus()) return;
  ComboActionType->setFocus(Qt::OtherFocusReason);
}

}  // namespace panels
