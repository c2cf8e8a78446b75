// The part editor's controls, type changes, loading and storing the boxes, and the search history (see
// FrameActionPart.h).
#include "panels/FrameActionPart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxListParsers.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/QtText.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "model/TarvexActionPart.h"
#include "panels/FrameSearchList.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

using edsvc::ToQ;

// A search history item: a stored copy of a whole part.
struct THistoryPart : edsvc::THistoryObject {
  // The copy is held by value, so later edits to the live part leave the history item as it was
  // stored.
  TTarvexActionPartStorage Part;
};

// The order must follow the values of TSearchType: the combo box index is cast straight to that
// type, and ShowPart uses the type as the index.
constexpr const char* kSearchTypeCaptions[] = {
    "Literal text",       "List of literal texts", "Delimited literal texts",      "Regular expression",
    "Free-spacing regex", "List of regexes",       "List of free-spacing regexes", "Delimited regexes",
    "Binary data",        "List of binary data",   "Delimited binary data"};
// This checks only the number of captions, so a new search type fails to build until it has one.
// It can't tell whether the order is right.
static_assert(std::size(kSearchTypeCaptions) == stHexDelimited + 1);

// The box's whole content: bytes as they are in a hex editor, else the text.
std::u16string BoxText(const TVQFileEditorControl& Box) {
  std::u16string s;
  Box.GetData()->GetText(s);
  return s;
}

std::string BoxBytes(const TVQFileEditorControl& Box) {
  ByteString b;
  Box.GetData()->GetEncoded(dfBytes, b);
  return b;
}

// Both loaders replace the whole content of the box. LoadEditors calls them with Updating set, so
// that EditDataChanged doesn't write the loaded content back into the part.
void LoadText(TVQFileEditorControl& Box, const std::u16string& Text) { Box.File()->LoadFromText(Text); }
void LoadBytes(TVQFileEditorControl& Box, const std::string& Bytes) { Box.File()->LoadFromEncoded(Bytes, dfBytes); }

// Writes each byte as two upper-case hex digits with a space between bytes. The bytes 13 and 10
// give "0D 0A", and no bytes give an empty string.
std::u16string HexCaption(std::string_view Bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s;
  for (char c : Bytes) {
    // Plain char may be signed, and a byte from 128 up would then give a negative index into the
    // digits. As unsigned, 233 gives 14 and 9, so "E9".
    const auto b = static_cast<uint8_t>(c);
    if (!s.empty()) s += u' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

}  // namespace

// Builds a one-line caption such as "a | b -> x | y". Empty items are dropped from each side on
// its own: the searches "a", "", "b" with the replacements "x", "y", "" give just that, so
// position in the caption does not show which replacement belongs to which term.
std::u16string TermsCaption(const TTarvexActionPart& P, bool HasReplacement) {
  std::u16string search, replace;
  auto join = [](std::u16string& Out, const std::u16string& Item) {
    if (Item.empty()) return;
    if (!Out.empty()) Out += u" | ";
    Out += Item;
  };
  // Hex lists keep their terms in SearchBytesList and not in SearchTexts, so they are taken out
  // before the general list branch.
  if (P.SearchType == stHexList) {
    for (const std::string& t : P.SearchBytesList) join(search, HexCaption(t));
    if (HasReplacement) {
      // One replacement shared by the whole list is shown once, instead of joining the
      // replacements of the single terms.
      if (P.UsesCommonReplacement())
        replace = HexCaption(P.ReplaceBytes);
      else
        for (const std::string& t : P.ReplaceBytesList) join(replace, HexCaption(t));
    }
  } else if (IsListSearchType(P.SearchType)) {
    for (const std::u16string& t : P.SearchTexts) join(search, t);
    if (HasReplacement) {
      if (P.UsesCommonReplacement())
        replace = P.ReplaceText;
      else
        for (const std::u16string& t : P.ReplaceTexts) join(replace, t);
    }
  } else if (P.IsBinary()) {
    search = HexCaption(P.SearchBytes);
    if (HasReplacement) replace = HexCaption(P.ReplaceBytes);
  } else {
    search = P.SearchText;
    if (HasReplacement && !IsDelimitedSearchType(P.SearchType)) replace = P.ReplaceText;
  }
  // Without a search term the caption is empty even if there is a replacement. AddToHistory relies
  // on this to skip such parts.
  if (search.empty()) return {};
  return replace.empty() ? search : search + u" -> " + replace;
}

// The order matters: the later steps use the controls made by BuildControls, and ApplyPrefs needs
// both the boxes and the parsers to exist already.
TFrameActionPart::TFrameActionPart(TActionPartHost& Host, QWidget* Parent) : QWidget(Parent), host_(Host) {
  BuildControls();
  BuildBoxes();
  BuildHistory();
  BuildSyntaxParsers();
  ConnectOptionHandlers();
  ApplyPrefs();
}

void TFrameActionPart::BuildControls() {
  auto label = [&](const char* Name, const char* Text) { return NewLabel(Name, Text); };
  auto check = [&](const char* Name, const char* Text) { return NewCheck(Name, Text); };
  auto delimiter = [&](const char* Name) {
    auto* c = new wb::THistoryComboBox(this);
    c->setObjectName(Name);
    c->setEditable(true);
    // Typed delimiters do not enter the drop-down list by themselves. They are added by
    // AddToHistory when the part is stored.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
  };
  LabelSearchType = label("LabelSearchType", "Search &type:");
  QStringList types;
  for (const char* c : kSearchTypeCaptions) types << c;
  ComboSearchType = NewCombo("ComboSearchType", types);
  LabelSearchType->setBuddy(ComboSearchType);
  CheckConcurrent = check("CheckConcurrent", "All terms at once");
  CheckWholeWords = check("CheckWholeWords", "Whole words only");
  CheckDotAll = check("CheckDotAll", "Dot matches line breaks");
  CheckCaseSensitive = check("CheckCaseSensitive", "Case sensitive");
  CheckCaseAdaptive = check("CheckCaseAdaptive", "Adapt case");
  LabelPrefixDelimiter = label("LabelPrefixDelimiter", "Label delimiter:");
  LabelSearchDelimiter = label("LabelSearchDelimiter", "Item delimiter:");
  LabelReplaceDelimiter = label("LabelReplaceDelimiter", "Replacement delimiter:");
  ComboPrefixDelimiter = delimiter("ComboPrefixDelimiter");
  ComboSearchDelimiter = delimiter("ComboSearchDelimiter");
  ComboReplaceDelimiter = delimiter("ComboReplaceDelimiter");
  for (auto* c : {ComboPrefixDelimiter, ComboSearchDelimiter, ComboReplaceDelimiter})
    c->addItems({ToQ(kDelimiterLineBreak), ToQ(kDelimiterTab)});
  // Only the label delimiter offers "none" as a ready choice, on top of the two entries that all
  // three boxes share.
  ComboPrefixDelimiter->addItem(ToQ(kDelimiterNone));
  ListSearch = new TFrameSearchList(this);
  ListSearch->setObjectName("ListSearch");
  LabelSearchText = label("LabelSearchText", "&Search for:");
  BtnHistorySearchText = new QToolButton(this);
  BtnHistorySearchText->setObjectName("BtnHistorySearchText");
  BtnHistorySearchText->setArrowType(Qt::DownArrow);
  BtnHistorySearchText->setToolTip("Search terms used recently");
  EditSearchText = new TVQFileEditorControl(this);
  EditSearchText->setObjectName("EditSearchText");
  LabelReplaceText = label("LabelReplaceText", "&Replace with:");
  EditReplaceText = new TVQFileEditorControl(this);
  EditReplaceText->setObjectName("EditReplaceText");
  LabelSearchText->setBuddy(EditSearchText);
  LabelReplaceText->setBuddy(EditReplaceText);
  Bevel = new QFrame(this);
  Bevel->setObjectName("Bevel");
  Bevel->setFrameShape(QFrame::HLine);
  Bevel->setFrameShadow(QFrame::Sunken);
}

void TFrameActionPart::BuildBoxes() {
  // Each box has its own undo object, so undoing in one does not touch the other. The frame is
  // their parent and deletes them.
  UndoSearchText = new TUndoBase(this);
  UndoReplaceText = new TUndoBase(this);
  EditSearchText->SetUndo(UndoSearchText);
  EditReplaceText->SetUndo(UndoReplaceText);
  for (TVQFileEditorControl* box : {EditSearchText, EditReplaceText}) {
    box->WantTabs = false;
    // The preferences are asked for at each mode change, not kept, and may be null. The static
    // cast is valid because this handler is set only on the two boxes of this loop.
    box->OnModeChanged = [this](TVQEditorView& Sender) {
      if (TTarvexPrefs* prefs = host_.Prefs()) prefs->UpdateRegexCaret(static_cast<TVQCustomEditorControl&>(Sender));
    };
  }
  // The flag tells EditDataChanged which box changed: true for the search box, false for the
  // replacement box.
  EditSearchText->OnDataChanged = [this](TVQEditorView&) { EditDataChanged(true); };
  EditReplaceText->OnDataChanged = [this](TVQEditorView&) { EditDataChanged(false); };
}

void TFrameActionPart::BuildHistory() {
  HistoryPopup = new QMenu(this);
  HistorySearchText = new edsvc::TCustomHistoryMenu(this);
  HistorySearchText->SetPopupMenu(HistoryPopup);
  HistorySearchText->SEmpty = u"(no search terms yet)";
  HistorySearchText->OnHistory = [this](edsvc::TCustomHistoryMenu&, int Index) { HistoryChosen(Index); };
  // The history menu knows only the base class THistoryObject, so these handlers supply the
  // part-specific reading, writing and erasing. This one hands ownership of the new item to the
  // menu through the returned pointer.
  HistorySearchText->OnLoadObjectFromIni = [](TMemIniFile& Ini, const std::u16string& Section, int Index) {
    auto item = std::make_unique<THistoryPart>();
    item->Part.LoadFromIni(Ini, Section, Index);
    return std::unique_ptr<edsvc::THistoryObject>(std::move(item));
  };
  HistorySearchText->OnSaveObjectToIni = [](TMemIniFile& Ini, const std::u16string& Section, int Index,
                                            const edsvc::THistoryObject* Obj) {
    // A null object, or one of another class, makes the cast give null, and nothing is written for
    // it.
    if (const auto* item = dynamic_cast<const THistoryPart*>(Obj)) item->Part.SaveToIni(Ini, Section, Index);
  };
  HistorySearchText->OnEraseObjectFromIni = [](TMemIniFile& Ini, const std::u16string& Section, int Index) {
    TTarvexActionPartStorage::EraseFromIni(Ini, Section, Index);
  };
  QObject::connect(BtnHistorySearchText, &QToolButton::clicked, this, [this] {
    // The point (0, height) in the button's own coordinates is its lower left corner, so the menu
    // drops down right below it.
    HistoryPopup->popup(BtnHistorySearchText->mapToGlobal(QPoint(0, BtnHistorySearchText->height())));
  });
}

void TFrameActionPart::BuildSyntaxParsers() {
  // The colouring parsers and their questions to this editor.
  SyntaxParserLiteral = std::make_unique<TSyntaxParserPlaceholders>();
  SyntaxParserRegexSearch = std::make_unique<TSyntaxParserRegex>();
  SyntaxParserRegexReplace = std::make_unique<TSyntaxParserRegexReplace>();
  SyntaxParserRegexList = std::make_unique<TSyntaxParserRegexList>();
  SyntaxParserLiteralList = std::make_unique<TSyntaxParserLiteralReplaceList>();
  // These callbacks capture the frame, not the part. They look at Part when a parser asks, so
  // binding another part needs no new wiring here.
  auto placeholder = [this](const std::u16string& P, bool& Is) { Is = CheckPlaceholder(P); };
  auto backref = [this](const std::u16string& B, bool Repl, bool& Is) { Is = CheckBackRef(B, Repl); };
  // Only the last flag is answered; the first three keep the values the parser passed in. With no
  // part bound, free-spacing is false.
  auto options = [this](bool&, bool&, bool&, bool& FreeSpacing) {
    FreeSpacing = Part != nullptr && (Part->SearchType == stRegexFree || Part->SearchType == stRegexFreeList);
  };
  // The casts are needed because all elements of a braced list in a range-based for must have the
  // same type. The first element already has the base type.
  for (TSyntaxParserPlaceholders* p :
       {SyntaxParserLiteral.get(), static_cast<TSyntaxParserPlaceholders*>(SyntaxParserRegexSearch.get()),
        static_cast<TSyntaxParserPlaceholders*>(SyntaxParserRegexReplace.get()),
        static_cast<TSyntaxParserPlaceholders*>(SyntaxParserRegexList.get()),
        static_cast<TSyntaxParserPlaceholders*>(SyntaxParserLiteralList.get())})
    p->OnCheckPlaceholder = placeholder;
  // Only the regex parsers ask about back references, and only the two that read search
  // expressions ask for options.
  SyntaxParserRegexSearch->OnCheckBackRef = backref;
  SyntaxParserRegexReplace->OnCheckBackRef = backref;
  SyntaxParserRegexList->OnCheckBackRef = backref;
  SyntaxParserRegexSearch->OnOptions = options;
  SyntaxParserRegexList->OnOptions = options;
}

void TFrameActionPart::ConnectOptionHandlers() {
  // The option boxes only store their state; they change no layout.
  auto flag = [this](QCheckBox* Box, bool TTarvexActionPart::*Field) {
    QObject::connect(Box, &QCheckBox::toggled, this, [this, Field](bool On) {
      if (!Updating && Part != nullptr) Part->*Field = On;
    });
  };
  flag(CheckConcurrent, &TTarvexActionPart::Concurrent);
  flag(CheckWholeWords, &TTarvexActionPart::WholeWords);
  flag(CheckDotAll, &TTarvexActionPart::DotAll);
  flag(CheckCaseSensitive, &TTarvexActionPart::CaseSensitive);
  flag(CheckCaseAdaptive, &TTarvexActionPart::CaseAdaptive);
  // Connected only after BuildControls has filled the list: adding the first items moves the index
  // from -1 to 0, which would otherwise arrive here as a change.
  QObject::connect(ComboSearchType, &QComboBox::currentIndexChanged, this, [this] { ComboSearchTypeChange(); });
  // The edit text signal covers both typing a delimiter and picking one from the list, since
  // picking also changes the text.
  QObject::connect(ComboPrefixDelimiter, &QComboBox::editTextChanged, this,
                   [this] { ComboDelimiterChange(TDelimiterBox::Prefix); });
  QObject::connect(ComboSearchDelimiter, &QComboBox::editTextChanged, this,
                   [this] { ComboDelimiterChange(TDelimiterBox::Search); });
  QObject::connect(ComboReplaceDelimiter, &QComboBox::editTextChanged, this,
                   [this] { ComboDelimiterChange(TDelimiterBox::Replace); });

  // The boxes show the term of the current list line, so a change in the list loads them again.
  ListSearch->OnChange = [this] { LoadEditors(); };
  // Here the host refreshes everything, because the part's content was replaced as a whole and not
  // just one term.
  ListSearch->OnPartAssigned = [this] { host_.RefreshFromAction(); };
}

TFrameActionPart::~TFrameActionPart() {
  // The parsers go before the boxes (members before children): the boxes let go of them first.
  EditSearchText->SetSyntaxParser(nullptr);
  EditReplaceText->SetSyntaxParser(nullptr);
  // The boxes are children and are destroyed in the QWidget destructor, after this class's members
  // are gone. A late change notice would then run EditDataChanged on a half-destroyed object.
  EditSearchText->OnDataChanged = nullptr;
  EditReplaceText->OnDataChanged = nullptr;
}

QLabel* TFrameActionPart::NewLabel(const char* Name, const char* Text) {
  auto* l = new QLabel(Text, this);
  l->setObjectName(Name);
  return l;
}

QCheckBox* TFrameActionPart::NewCheck(const char* Name, const char* Text) {
  auto* c = new QCheckBox(Text, this);
  c->setObjectName(Name);
  return c;
}

QComboBox* TFrameActionPart::NewCombo(const char* Name, const QStringList& Items) {
  auto* c = new QComboBox(this);
  c->setObjectName(Name);
  c->addItems(Items);
  return c;
}

// Only stores the pointers, without taking ownership, and gives the list the same part so that its
// line numbers fit the part's term lists. The controls keep their old content until ShowPart runs.
// A part that is deleted or moved must be bound anew first.
void TFrameActionPart::BindPart(TTarvexAction* NewAction, TTarvexActionPart* NewPart, uint8_t Index) {
  Action = NewAction;
  Part = NewPart;
  PartIndex = Index;
  ListSearch->SetPart(NewPart);
}

// Needs a bound part: Part is used without a check, which ShowPart makes before the call.
// DelimiterToShown turns the stored delimiter into the text for the box.
void TFrameActionPart::ShowDelimiters() {
  ComboPrefixDelimiter->setEditText(ToQ(DelimiterToShown(TDelimiterBox::Prefix, Part->PrefixDelimiter)));
  ComboSearchDelimiter->setEditText(ToQ(DelimiterToShown(TDelimiterBox::Search, Part->SearchDelimiter)));
  ComboReplaceDelimiter->setEditText(ToQ(DelimiterToShown(TDelimiterBox::Replace, Part->ReplaceDelimiter)));
}

void TFrameActionPart::ShowPart() {
  if (Part == nullptr) return;
  // The old value is kept and put back at the end instead of setting false, because these guards
  // nest: LoadEditors runs inside this method and must leave Updating true for the steps that
  // follow it.
  const bool was = std::exchange(Updating, true);
  ComboSearchType->setCurrentIndex(Part->SearchType);
  CheckConcurrent->setChecked(Part->Concurrent);
  CheckWholeWords->setChecked(Part->WholeWords);
  CheckDotAll->setChecked(Part->DotAll);
  CheckCaseSensitive->setChecked(Part->CaseSensitive);
  CheckCaseAdaptive->setChecked(Part->CaseAdaptive);
  ShowDelimiters();
  // Must come before UpdateEditorKind, which ends in LoadEditors and there reads the current line
  // of the list.
  if (IsListSearchType(Part->SearchType)) ListSearch->Refresh();
  UpdateEditorKind();
  UpdateSyntaxParsers();
  Updating = was;
}

void TFrameActionPart::ComboSearchTypeChange() {
  if (Updating || Part == nullptr) return;
  const int index = ComboSearchType->currentIndex();
  // The index is -1 when nothing is selected. The check keeps values outside the enum from being
  // cast to a search type.
  if (index < 0 || index > stHexDelimited) return;
  const TSearchType old = Part->SearchType;
  Updating = true;
  Part->SearchType = static_cast<TSearchType>(index);
  if (Part->SearchType != old) {
    // The new type is already stored at this point, so ConvertTerms gets the old one as its
    // argument and can see both.
    Part->ConvertTerms(old);
    if (IsListSearchType(Part->SearchType)) ListSearch->Refresh();
    UpdateEditorKind();
    UpdateSyntaxParsers();
  }
  // Plain false is enough here, as the check at the top returns if Updating was already set.
  Updating = false;
  if (Part->SearchType == old) return;
  // The host is told only after the part, list and boxes agree again. If it passes the mode on to
  // SetHexMode of this frame, that returns at once, because the part's type already matches.
  host_.SetHexMode(Part->IsBinary());
  host_.ArrangeControls();
}

// Switches between text and binary but stays within the kind: list, delimited or single. A literal
// list becomes a hex list, and switching back gives a list of regexes, not the literal list it
// started as.
void TFrameActionPart::SetHexMode(bool Hex) {
  if (Part == nullptr || Part->IsBinary() == Hex) return;
  const bool was = std::exchange(Updating, true);
  const TSearchType t = Part->SearchType;
  // Bytes back to text give the regex kinds: a regex holds whatever the bytes meant, a literal would not.
  if (IsListSearchType(t))
    Part->SearchType = Hex ? stHexList : stRegexList;
  else if (IsDelimitedSearchType(t))
    Part->SearchType = Hex ? stHexDelimited : stRegexDelimited;
  else
    Part->SearchType = Hex ? stHex : stRegex;
  // This fires the combo box's change signal, but ComboSearchTypeChange ignores it while Updating
  // is set.
  ComboSearchType->setCurrentIndex(Part->SearchType);
  if (IsListSearchType(Part->SearchType)) ListSearch->Refresh();
  UpdateEditorKind();
  UpdateSyntaxParsers();
  Updating = was;
}

void TFrameActionPart::UpdateEditorKind() {
  if (Part == nullptr) return;
  const bool hex = Part->IsBinary();
  for (TVQFileEditorControl* box : {EditSearchText, EditReplaceText}) {
    if (box->HexEditor() == hex) continue;
    // The parser is taken off before the box changes its kind and is not put back here, so the
    // callers run UpdateSyntaxParsers afterwards.
    box->SetSyntaxParser(nullptr);
    box->SetHexEditor(hex);
  }
  // Runs even if neither box changed its kind, because the callers also rely on it to show a new
  // part or a new type.
  LoadEditors();
}

// Fills both boxes from the fields that the search type uses. EditDataChanged is the way back and
// must pick the same fields; a new search type has to be handled in both.
void TFrameActionPart::LoadEditors() {
  if (Part == nullptr) return;
  const bool was = std::exchange(Updating, true);
  BackRefsQueried = false;
  TTarvexActionPart& p = *Part;
  const int i = ListSearch->Current();
  switch (p.SearchType) {
    case stLiteralList:
    case stRegexList:
    case stRegexFreeList:
      // At gives null if there is no such term, for instance when no line is current. The box then
      // keeps what it had.
      if (auto* t = At(p.SearchTexts, i)) LoadText(*EditSearchText, *t);
      // The common replacement does not depend on the current line, so it is loaded even when
      // there is no current term.
      if (p.UsesCommonReplacement()) {
        LoadText(*EditReplaceText, p.ReplaceText);
      } else if (p.HasReplacement()) {
        if (auto* t = At(p.ReplaceTexts, i)) LoadText(*EditReplaceText, *t);
      }
      break;
    case stHexList:
      if (auto* t = At(p.SearchBytesList, i)) LoadBytes(*EditSearchText, *t);
      if (p.UsesCommonReplacement()) {
        LoadBytes(*EditReplaceText, p.ReplaceBytes);
      } else if (auto* t = At(p.ReplaceBytesList, i)) {
        LoadBytes(*EditReplaceText, *t);
      }
      break;
    case stHex:
    case stHexDelimited:
      LoadBytes(*EditSearchText, p.SearchBytes);
      LoadBytes(*EditReplaceText, p.ReplaceBytes);
      break;
    // All text types that are not lists end here, the delimited ones included: their whole list
    // sits in the single search text.
    default: LoadText(*EditSearchText, p.SearchText); LoadText(*EditReplaceText, p.ReplaceText);
  }
  Updating = was;
}

void TFrameActionPart::EditDataChanged(bool Search) {
  // Changes made by loading a box are not user input and must not be written back, least of all
  // while the current line is changing.
  if (Updating || Part == nullptr) return;
  TVQFileEditorControl& box = Search ? *EditSearchText : *EditReplaceText;
  TTarvexActionPart& p = *Part;
  // The box itself decides between bytes and text, so its content is read in the form in which it
  // is being edited.
  const bool hex = box.HexEditor();
  const int i = ListSearch->Current();
  const bool list = IsListSearchType(p.SearchType);
  if (Search && list) {
    if (hex) {
      if (auto* t = At(p.SearchBytesList, i)) *t = BoxBytes(box);
    } else if (auto* t = At(p.SearchTexts, i)) {
      *t = BoxText(box);
    }
    // An unlabelled term's line shows a preview of its search text.
    const auto* label = hex ? At(p.BytesLabels, i) : At(p.TextLabels, i);
    if (label != nullptr && label->empty()) ListSearch->UpdateLine(i);
  } else if (Search) {
    // Delimited types come through here too, since their terms are kept as one block and not in
    // the lists.
    if (hex)
      p.SearchBytes = BoxBytes(box);
    else
      p.SearchText = BoxText(box);
  } else if (list && !p.UsesCommonReplacement()) {
    if (hex) {
      if (auto* t = At(p.ReplaceBytesList, i)) *t = BoxBytes(box);
    } else if (auto* t = At(p.ReplaceTexts, i)) {
      *t = BoxText(box);
    }
  } else if (hex) {
    p.ReplaceBytes = BoxBytes(box);
  } else {
    p.ReplaceText = BoxText(box);
  }
  // Comes last, so that the host already finds the new terms in the part when it colours the boxes
  // again.
  host_.RefreshSyntaxColoring();
}

void TFrameActionPart::RecolourIfBackRefsQueried() {
  // LoadEditors clears this flag with each load, so the colouring is redone only if the flag was
  // set again since then.
  if (BackRefsQueried) UpdateSyntaxParsers();
}

void TFrameActionPart::ApplyPrefs() {
  TTarvexPrefs* prefs = host_.Prefs();
  // Without preferences the parsers and boxes keep the colours and settings they have.
  if (prefs == nullptr) return;
  const TSyntaxColors& colors = prefs->GetRegexColors();
  SyntaxParserLiteral->SetColors(colors);
  SyntaxParserRegexSearch->SetColors(colors);
  SyntaxParserRegexReplace->SetColors(colors);
  SyntaxParserRegexList->SetColors(colors);
  SyntaxParserLiteralList->SetColors(colors);
  prefs->ApplyRegexBoxPrefs(*EditSearchText);
  prefs->ApplyRegexBoxPrefs(*EditReplaceText);
}

// A null menu takes the custom menu off again and restores the default one. The handler keeps the
// plain pointer, so the menu must stay alive while attached.
void TFrameActionPart::AttachPopupMenu(QMenu* Menu) {
  for (TVQFileEditorControl* box : {EditSearchText, EditReplaceText}) {
    box->setContextMenuPolicy(Menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    // The old connection goes first, as a second call would otherwise leave two handlers on the
    // box and open a menu for each.
    QObject::disconnect(box, &QWidget::customContextMenuRequested, this, nullptr);
    if (!Menu) continue;
    QObject::connect(box, &QWidget::customContextMenuRequested, this, [this, box, Menu](const QPoint& At) {
      // The menu's commands act on the focused box: the one clicked into.
      PopupBox = box;
      box->setFocus(Qt::PopupFocusReason);
      Menu->popup(box->mapToGlobal(At));
    });
  }
}

// ---- Search history.

void TFrameActionPart::AddToHistory() {
  if (Part == nullptr) return;
  auto item = std::make_unique<THistoryPart>();
  item->Part.Assign(*Part);
  const std::u16string caption = TermsCaption(item->Part, Part->HasReplacement());
  // A part without a search term has an empty caption and is not stored; the copy is then freed
  // with the pointer.
  if (!caption.empty()) HistorySearchText->AddObject(caption, std::move(item));
  // The delimiter boxes have their own histories, which grow only for the types that use
  // delimiters, even if the part itself was not stored.
  if (IsDelimitedSearchType(Part->SearchType))
    for (auto* c : {ComboPrefixDelimiter, ComboSearchDelimiter, ComboReplaceDelimiter}) c->AddToHistory();
}

void TFrameActionPart::HistoryChosen(int Index) {
  if (Part == nullptr || Index < 0 || Index >= HistorySearchText->Count()) return;
  // The menu returns the base class, so the cast checks that the item really holds a part before
  // it is used.
  const auto* item = dynamic_cast<const THistoryPart*>(HistorySearchText->GetObject(Index));
  if (item == nullptr) return;
  // Overwrites the bound part in place, so pointers to it stay valid. The host then refreshes,
  // since the type and with it the layout may have changed.
  Part->Assign(item->Part);
  host_.RefreshFromAction();
}

void TFrameActionPart::LoadHistory(TMemIniFile& Ini, const std::u16string& Section) {
  // The entries are read back through the handlers set in BuildHistory, which use the same section
  // and index for loading, saving and erasing.
  HistorySearchText->LoadFromIni(Ini, Section);
}

void TFrameActionPart::SaveHistory(TMemIniFile& Ini, const std::u16string& Section) const {
  HistorySearchText->SaveToIni(Ini, Section);
}

}  // namespace panels
