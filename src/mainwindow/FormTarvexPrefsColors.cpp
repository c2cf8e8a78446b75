// The preferences dialog's pages of input boxes, results and editor: their switches and text layouts, the three
// palettes with live examples, the colouring and navigation schemes with their masks and downloads, and the
// external editors.
//
// A palette page edits the palette in use. While a ready-made palette is chosen its entries are only shown;
// the first change copies the whole palette into the custom one, switches to it, and changes the copy, so the
// ready-made palettes (shared by the whole program) are never written.
#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/ColorCombButton.h"
#include "editorservices/QtText.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "mainwindow/FormTarvexPrefsParts.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "platform/storage.h"
#include "windowbase/TarvexPrefs.h"

using namespace prefsparts;

namespace {

using edsvc::ToQ;

// The example of the input-box palette: every kind of regular-expression token, and an error.
constexpr char16_t kRegexExample[] =
    u"literal [charclass\\r\\n] repeat++ ^anchor$\n(?#comment) (1(2(3(4(5(6(7)))))))++\nerror****";

// The attributes a palette page changes.
enum TAttribute { atBackground, atText, atBold, atItalic, atUnderline };

}  // namespace

namespace {

// The radio group of a palette's presets, the custom palette last.
QButtonGroup* PresetGroup(QWidget* Parent, QBoxLayout* Layout, const char* Name, const QStringList& Captions) {
  // The box is the Qt parent of the group and of each button, so all of them go when the page
  // goes. Box and group share one object name, so a lookup by name must also give the type.
  // QObject::tr is used since this is a free function, which puts the captions in another
  // translation context than the tr calls of the dialog's methods.
  auto* box = new QGroupBox(QObject::tr("Colours"), Parent);
  box->setObjectName(QLatin1String(Name));
  auto* l = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  group->setObjectName(QLatin1String(Name));
  // A button's id is its place in Captions, and PresetClick writes that id straight into the
  // preference. Reordering captions, or inserting one before the end, therefore changes what a
  // stored number selects. The custom palette has to stay last, because ConnectColors takes the
  // last button for it.
  for (int i = 0; i < Captions.size(); ++i) {
    auto* r = new QRadioButton(Captions[i], box);
    r->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(Name)).arg(i));
    group->addButton(r, i);
    l->addWidget(r);
  }
  l->addStretch(1);
  Layout->addWidget(box);
  return group;
}

// A palette's category list, colour buttons and style boxes, beside its presets.
void PaletteControls(QWidget* Parent, QVBoxLayout* Page, const char* Prefix, const QStringList& Presets,
                     QButtonGroup*& Preset, QListWidget*& List, TColorCombButton*& Background, TColorCombButton*& Text,
                     QCheckBox*& Bold, QCheckBox*& Italic, QCheckBox*& Underline) {
  // The prefix goes into every object name: "Regex" gives RadioColorRegexPreset, ListColorRegex,
  // BtnColorRegexColor and so on. The controls come back through the reference parameters. The
  // list is left empty, as FillPalette puts in the categories later, and no signal is connected
  // here.
  const QString p = QLatin1String(Prefix);
  auto* row = new QHBoxLayout;
  // The temporary byte array lives until the end of this statement. That is long enough, because
  // PresetGroup turns the name into strings of its own and keeps no pointer to it.
  Preset = PresetGroup(Parent, row, ("RadioColor" + p + "Preset").toLatin1().constData(), Presets);
  List = new QListWidget(Parent);
  List->setObjectName("ListColor" + p);
  List->setStatusTip(QObject::tr("Categories|Choose the kind of text whose colours you want to change."));
  row->addWidget(List, 1);
  auto* attrs = new QVBoxLayout;
  Background = new TColorCombButton(Parent);
  Background->setObjectName("BtnColor" + p + "Color");
  Background->setText(QObject::tr("Background"));
  Text = new TColorCombButton(Parent);
  Text->setObjectName("BtnColor" + p + "Text");
  Text->setText(QObject::tr("Text"));
  Bold = new QCheckBox(QObject::tr("Bold"), Parent);
  Bold->setObjectName("CheckColor" + p + "Bold");
  Italic = new QCheckBox(QObject::tr("Italic"), Parent);
  Italic->setObjectName("CheckColor" + p + "Italic");
  Underline = new QCheckBox(QObject::tr("Underline"), Parent);
  Underline->setObjectName("CheckColor" + p + "Underline");
  // The casts are needed because a braced list in a range-for must have a single element type, and
  // this one mixes colour buttons with check boxes.
  for (QWidget* w : {static_cast<QWidget*>(Background), static_cast<QWidget*>(Text), static_cast<QWidget*>(Bold),
                     static_cast<QWidget*>(Italic), static_cast<QWidget*>(Underline)})
    attrs->addWidget(w);
  attrs->addStretch(1);
  row->addLayout(attrs);
  Page->addLayout(row, 1);
}

// A layout combo with its edit button in one row.
QHBoxLayout* LayoutRow(QWidget* Parent, const char* ComboName, const char* ButtonName, QComboBox*& Combo,
                       QPushButton*& Btn, const QString& Hint) {
  // The row is made without a parent, so the caller has to add it to a layout, which then takes it
  // over. The combo is returned empty, and each caller also records it in layoutCombos_ under its
  // own TLayoutPair.
  auto* row = new QHBoxLayout;
  Combo = Named(new QComboBox(Parent), ComboName, Hint);
  Btn =
      Button(Parent, ButtonName, QObject::tr("Edit..."), QObject::tr("Text layouts|Edit the text layouts and carets."));
  row->addWidget(new QLabel(QObject::tr("Text layout:"), Parent));
  row->addWidget(Combo, 1);
  row->addWidget(Btn);
  return row;
}

}  // namespace

// Builds the controls only: the switches get no values and the palette no categories here.
// parserRegex_ must already exist, because the example box is handed its raw pointer, and a parser
// created later would not reach the box.
void TFormTarvexPrefs::BuildInputBoxesPage() {
  QWidget* page = AddPage(tr("Input boxes"));
  auto* v = new QVBoxLayout(page);
  CheckRegexShowSpaces =
      Check(page, "CheckRegexShowSpaces", tr("Show spaces and tabs"), tr("Spaces|Input boxes mark spaces and tabs."));
  CheckRegexShowLineBreaks =
      Check(page, "CheckRegexShowLineBreaks", tr("Show line breaks"), tr("Line breaks|Input boxes mark line breaks."));
  v->addWidget(CheckRegexShowSpaces);
  v->addWidget(CheckRegexShowLineBreaks);
  v->addLayout(LayoutRow(page, "ComboRegexTextLayout", "BtnRegexTextLayout", ComboRegexTextLayout, BtnRegexTextLayout,
                         tr("Text layout|How input boxes lay out and show text.")));
  // Four captions give the ids 0 to 3, so the custom palette of this page is number 3.
  PaletteControls(page, v, "Regex", {tr("Default"), tr("White on black"), tr("No colouring"), tr("Custom")},
                  RadioColorRegexPreset, ListColorRegex, BtnColorRegexColor, BtnColorRegexText, CheckColorRegexBold,
                  CheckColorRegexItalic, CheckColorRegexUnderline);
  EditColorRegexExample = ExampleBox(page, "EditColorRegexExample");
  EditColorRegexExample->SetText(kRegexExample);
  EditColorRegexExample->SetSyntaxParser(parserRegex_.get());
  v->addWidget(EditColorRegexExample);
  // The slot is chosen by the enumerator and not by the order in which pages are built, so the
  // pages can be built in another order without mixing up the combos.
  layoutCombos_[static_cast<size_t>(TLayoutPair::Regex)] = ComboRegexTextLayout;
}

// Builds two pages: the switches and limits of the results, then their palette with its example.
// The second is added with the first as its parent page, so the first has to exist by then.
// parserResults_ must have been created before this runs.
void TFormTarvexPrefs::BuildResultsPages() {
  QWidget* page = AddPage(tr("Results"));
  auto* v = new QVBoxLayout(page);
  CheckShowSkippedBinary = Check(page, "CheckShowSkippedBinary", tr("List skipped binary files"),
                                 tr("Skipped files|The results list binary files that were not searched."));
  CheckShowBackup = Check(page, "CheckShowBackup", tr("List backup files"),
                          tr("Backups|The results list the backup file of each changed file."));
  CheckResultsRelativePaths = Check(page, "CheckResultsRelativePaths", tr("Relative paths"),
                                    tr("Relative paths|File names are shown relative to the searched folder."));
  CheckResultsFold = Check(page, "CheckResultsFold", tr("Fold the results of each file"),
                           tr("Fold|The results of each file can be folded away."));
  CheckResultsCtrlWheel = Check(page, "CheckResultsCtrlWheel", tr("Ctrl+mouse wheel scrolls instead of zooming"),
                                tr("Ctrl+wheel|The mouse wheel with Ctrl scrolls by pages instead of zooming."));
  CheckResultsShowSpaces =
      Check(page, "CheckResultsShowSpaces", tr("Show spaces and tabs"), tr("Spaces|The results mark spaces and tabs."));
  CheckResultsShowLineBreaks = Check(page, "CheckResultsShowLineBreaks", tr("Show line breaks"),
                                     tr("Line breaks|The results mark line breaks."));
  for (QWidget* w : {CheckShowSkippedBinary, CheckShowBackup, CheckResultsRelativePaths, CheckResultsFold,
                     CheckResultsCtrlWheel, CheckResultsShowSpaces, CheckResultsShowLineBreaks})
    v->addWidget(w);
  auto* f = new QFormLayout;
  UpDownResultsTabSize = UpDown(page, "UpDownResultsTabSize", 1, kTabSizeMax, tr("Tab size|Columns per tab stop."));
  // Half the physical memory at most, as the results keep every match in memory.
  UpDownMemoryUsage = UpDown(page, "UpDownMemoryUsage", kResultsMemoryUsageMin, kResultsMemoryUsageMin,
                             tr("Memory|Megabytes the results of one run may use."));
  // A size of 0 is taken as unknown. The fixed kResultsMemoryUsageMax is then the limit, instead
  // of one worked out from a memory size of nothing.
  const uint64_t memory = plat::PhysicalMemoryBytes();
  UpDownMemoryUsage->setMaximum(memory ? MemoryUsageMaximum(memory, kResultsMemoryUsageMin) : kResultsMemoryUsageMax);
  UpDownContextLimit = UpDown(page, "UpDownContextLimit", 0, kContextLimitMax,
                              tr("Context|The most characters of context shown around a match."));
  f->addRow(tr("Tab size:"), UpDownResultsTabSize);
  f->addRow(tr("Memory (MB):"), UpDownMemoryUsage);
  f->addRow(tr("Context limit:"), UpDownContextLimit);
  v->addLayout(f);
  v->addLayout(LayoutRow(page, "ComboResultsTextLayout", "BtnResultsTextLayout", ComboResultsTextLayout,
                         BtnResultsTextLayout, tr("Text layout|How the results lay out and show text.")));
  v->addStretch(1);
  layoutCombos_[static_cast<size_t>(TLayoutPair::Results)] = ComboResultsTextLayout;

  QWidget* colours = AddPage(tr("Results colours"), page);
  auto* cv = new QVBoxLayout(colours);
  // Three captions here, so the custom palette is number 2, not 3 as for the input boxes.
  PaletteControls(colours, cv, "Results", {tr("Default"), tr("White on black"), tr("Custom")}, RadioColorResultsPreset,
                  ListColorResults, BtnColorResultsColor, BtnColorResultsText, CheckColorResultsBold,
                  CheckColorResultsItalic, CheckColorResultsUnderline);
  CheckColorResultsFountain = Check(colours, "CheckColorResultsFountain", tr("A colour for each search term"),
                                    tr("Fountain|Each search term's matches get a colour of their own."));
  cv->addWidget(CheckColorResultsFountain);
  EditColorResultsExample = ExampleBox(colours, "EditColorResultsExample");
  // One call fills both the text and its colour runs, so the two belong together: a changed sample
  // text needs runs made for it, and both have to be handed to the box.
  std::u16string text;
  auto runs = std::make_unique<TSyntaxDataStatic>();
  ResultsColorSample(text, *runs);
  EditColorResultsExample->SetText(text);
  EditColorResultsExample->SetSyntaxParser(parserResults_.get());
  // The runs can be given only to an editor that offers the syntax interface. If the cast yields
  // null, the runs are not moved and are freed at the end of this method, and the box still shows
  // the text.
  if (auto* syntax = dynamic_cast<IVQEditorSyntax*>(EditColorResultsExample->Editor))
    syntax->SetSyntaxData(std::move(runs));
  cv->addWidget(EditColorResultsExample, 1);
}

// The editor page comes first because the other two are added with it as their parent page.
void TFormTarvexPrefs::BuildEditorPages() {
  QWidget* page = BuildEditorPage();
  BuildEditorColoursPage(page);
  BuildExternalEditorsPage(page);
}

// Returns the page so that BuildEditorPages can hang the colours and the external editors on it.
// The folding masks, navigation scheme and download controls are only created and laid out here;
// nothing is filled in or connected.
QWidget* TFormTarvexPrefs::BuildEditorPage() {
  QWidget* page = AddPage(tr("Editor"));
  auto* v = new QVBoxLayout(page);
  CheckEditNextPrevResults = Check(page, "CheckEditNextPrevResults", tr("Next and previous go through the results"),
                                   tr("Next match|The editor's next and previous commands follow the results."));
  CheckEditNextPrevFile = Check(page, "CheckEditNextPrevFile", tr("Next and previous go on in the next file"),
                                tr("Next file|After the last match of a file the editor opens the next file."));
  CheckEditCtrlWheel = Check(page, "CheckEditCtrlWheel", tr("Ctrl+mouse wheel scrolls instead of zooming"),
                             tr("Ctrl+wheel|The mouse wheel with Ctrl scrolls by pages instead of zooming."));
  CheckEditShowSpaces =
      Check(page, "CheckEditShowSpaces", tr("Show spaces and tabs"), tr("Spaces|The editor marks spaces and tabs."));
  CheckEditShowLineBreaks =
      Check(page, "CheckEditShowLineBreaks", tr("Show line breaks"), tr("Line breaks|The editor marks line breaks."));
  for (QWidget* w : {CheckEditNextPrevResults, CheckEditNextPrevFile, CheckEditCtrlWheel, CheckEditShowSpaces,
                     CheckEditShowLineBreaks})
    v->addWidget(w);
  auto* f = new QFormLayout;
  UpDownEditTabSize = UpDown(page, "UpDownEditTabSize", 1, kTabSizeMax, tr("Tab size|Columns per tab stop."));
  f->addRow(tr("Tab size:"), UpDownEditTabSize);
  v->addLayout(f);
  v->addLayout(LayoutRow(page, "ComboEditTextLayout", "BtnEditTextLayout", ComboEditTextLayout, BtnEditTextLayout,
                         tr("Text layout|How the editor lays out and shows text.")));
  layoutCombos_[static_cast<size_t>(TLayoutPair::Edit)] = ComboEditTextLayout;
  // The group box is the parent of its form layout and of the controls in it, so disabling or
  // hiding the group acts on all of them at once.
  GroupFold = Named(new QGroupBox(tr("Folding and navigation"), page), "GroupFold");
  auto* fl = new QFormLayout(GroupFold);
  EditFoldingMasks = MaskBox(GroupFold, "EditFoldingMasks",
                             tr("Folding|Files matching these masks can be folded by their indentation."));
  ComboFNS = Named(new QComboBox(GroupFold), "ComboFNS", tr("Navigation schemes|The installed navigation schemes."));
  EditFNSMasks = Edit(GroupFold, "EditFNSMasks", tr("Masks|The files this navigation scheme serves."));
  CheckFNSDetailed = Check(GroupFold, "CheckFNSDetailed", tr("Detailed"),
                           tr("Detailed|The navigation shows every item the scheme finds."));
  BtnFNSDownload =
      Button(GroupFold, "BtnFNSDownload", tr("Download..."), tr("Download|Install or remove navigation schemes."));
  fl->addRow(tr("Folding masks:"), EditFoldingMasks);
  fl->addRow(tr("Navigation scheme:"), ComboFNS);
  fl->addRow(tr("Masks:"), EditFNSMasks);
  fl->addRow(CheckFNSDetailed);
  fl->addRow(BtnFNSDownload);
  v->addWidget(GroupFold);
  v->addStretch(1);

  return page;
}

void TFormTarvexPrefs::BuildEditorColoursPage(QWidget* Parent) {
  QWidget* colours = AddPage(tr("Editor colours"), Parent);
  auto* cv = new QVBoxLayout(colours);
  // Seven captions, ids 0 to 6, make the custom palette number 6. A further ready-made palette has
  // to go in before "Custom", and it moves that number up by one.
  PaletteControls(
      colours, cv, "Syntax",
      {tr("Base"), tr("White on black"), tr("Classic"), tr("Modern"), tr("Navy"), tr("Visual Studio"), tr("Custom")},
      RadioColorSyntaxPreset, ListColorSyntax, BtnColorSyntaxColor, BtnColorSyntaxText, CheckColorSyntaxBold,
      CheckColorSyntaxItalic, CheckColorSyntaxUnderline);
  GroupCSCS = Named(new QGroupBox(tr("Custom colouring schemes"), colours), "GroupCSCS");
  auto* sl = new QGridLayout(GroupCSCS);
  ComboCSCS = Named(new QComboBox(GroupCSCS), "ComboCSCS", tr("Schemes|The installed colouring schemes."));
  EditCSCSMasks = Edit(GroupCSCS, "EditCSCSMasks", tr("Masks|The files this colouring scheme serves."));
  BtnCSCSDownload =
      Button(GroupCSCS, "BtnCSCSDownload", tr("Download..."), tr("Download|Install or remove colouring schemes."));
  EditCSCSExample = ExampleBox(GroupCSCS, "EditCSCSExample");
  sl->addWidget(new QLabel(tr("Scheme:"), GroupCSCS), 0, 0);
  sl->addWidget(ComboCSCS, 0, 1);
  sl->addWidget(BtnCSCSDownload, 0, 2);
  sl->addWidget(new QLabel(tr("Masks:"), GroupCSCS), 1, 0);
  // The four numbers are row, column, row span and column span: the masks start in column 1 and
  // run on below the download button in column 2. The example below them spans all three columns.
  sl->addWidget(EditCSCSMasks, 1, 1, 1, 2);
  sl->addWidget(EditCSCSExample, 2, 0, 1, 3);
  cv->addWidget(GroupCSCS, 1);
}

void TFormTarvexPrefs::BuildExternalEditorsPage(QWidget* Parent) {
  QWidget* editors = AddPage(tr("External editors"), Parent);
  auto* ev = new QHBoxLayout(editors);
  // This layout and the button row have no parent at first. addLayout takes each of them over,
  // while the widgets in them belong to the page from the start.
  auto* left = new QVBoxLayout;
  ListEditors = Named(new QListWidget(editors), "ListEditors", tr("Editors|Programs that can open a file."));
  left->addWidget(ListEditors, 1);
  auto* buttons = new QHBoxLayout;
  BtnEditorNew = Button(editors, "BtnEditorNew", tr("New"), tr("New|Add an external editor."));
  BtnEditorDel = Button(editors, "BtnEditorDel", tr("Delete"), tr("Delete|Delete this editor."));
  BtnEditorMoveUp = Button(editors, "BtnEditorMoveUp", tr("Up"), tr("Up|Move this editor up the menu."));
  BtnEditorMoveDown = Button(editors, "BtnEditorMoveDown", tr("Down"), tr("Down|Move this editor down the menu."));
  for (QPushButton* b : {BtnEditorNew, BtnEditorDel, BtnEditorMoveUp, BtnEditorMoveDown}) buttons->addWidget(b);
  left->addLayout(buttons);
  ev->addLayout(left, 1);
  GroupEditorSettings = Named(new QGroupBox(tr("Editor"), editors), "GroupEditorSettings");
  auto* gl = new QGridLayout(GroupEditorSettings);
  EditEditorLabel = Edit(GroupEditorSettings, "EditEditorLabel", tr("Label|The editor's name in the menus."));
  EditEditorCommand = Edit(GroupEditorSettings, "EditEditorCommand",
                           tr("Command|The command line; %FILE% stands for the file, %LINE% for the line."));
  BtnEditorCommand = Button(GroupEditorSettings, "BtnEditorCommand", QStringLiteral("..."),
                            tr("Program|Choose the editor's program."));
  EditEditorFolder = Edit(GroupEditorSettings, "EditEditorFolder", tr("Folder|The folder the editor starts in."));
  BtnEditorFolder = Button(GroupEditorSettings, "BtnEditorFolder", QStringLiteral("..."),
                           tr("Folder|Choose the folder the editor starts in."));
  EditEditorMasks = Edit(GroupEditorSettings, "EditEditorMasks", tr("Masks|The files this editor is offered for."));
  CheckEditorDefault = Check(GroupEditorSettings, "CheckEditorDefault", tr("Default editor for these files"),
                             tr("Default|Double clicks open matching files in this editor."));
  CheckEditorAllFiles = Check(GroupEditorSettings, "CheckEditorAllFiles", tr("Offer for all files"),
                              tr("All files|The editor is offered whatever the file's name."));
  gl->addWidget(new QLabel(tr("Label:"), GroupEditorSettings), 0, 0);
  gl->addWidget(EditEditorLabel, 0, 1, 1, 2);
  gl->addWidget(new QLabel(tr("Command:"), GroupEditorSettings), 1, 0);
  gl->addWidget(EditEditorCommand, 1, 1);
  gl->addWidget(BtnEditorCommand, 1, 2);
  gl->addWidget(new QLabel(tr("Folder:"), GroupEditorSettings), 2, 0);
  gl->addWidget(EditEditorFolder, 2, 1);
  gl->addWidget(BtnEditorFolder, 2, 2);
  gl->addWidget(new QLabel(tr("File masks:"), GroupEditorSettings), 3, 0);
  gl->addWidget(EditEditorMasks, 3, 1, 1, 2);
  gl->addWidget(CheckEditorDefault, 4, 0, 1, 3);
  gl->addWidget(CheckEditorAllFiles, 5, 0, 1, 3);
  // Row 6 holds nothing and takes all the spare height, which keeps the rows above it together at
  // the top. A new control put in row 6 means moving this stretch down.
  gl->setRowStretch(6, 1);
  // With stretch 1 for the list and 2 for the settings, the settings get about two thirds of the
  // width.
  ev->addWidget(GroupEditorSettings, 2);
}

// ---- Palettes

void TFormTarvexPrefs::ConnectColors() {
  // Turns the three sets of controls into palette pages and connects them. The pages must be built
  // first, since their widgets are used here, and it should run once, as a second run would
  // connect the same widgets again. The pages keep addresses inside *working_, so that object and
  // its custom palettes may change their contents but must not be replaced while the dialog is in
  // use.
  TTarvexPrefs& w = *working_;
  // Gathers what differs between the three pages, so that one loop can set them all up. InUse is a
  // function and not a pointer because the palette in use changes with the preset; it has to be
  // asked for again after each switch.
  struct TSetup {
    QButtonGroup* Preset;
    QListWidget* List;
    TColorCombButton *Background, *Text;
    QCheckBox *Bold, *Italic, *Underline;
    int32_t* PresetPref;
    TSyntaxColors* Custom;
    std::function<const TSyntaxColors&()> InUse;
  };
  TTarvexPrefs* wp = &w;
  // The order counts: the index becomes the page's Kind, by which RefreshExample picks the example
  // to redraw. 0 is the input boxes, 1 the results and 2 the editor.
  const TSetup setups[3] = {
      {RadioColorRegexPreset, ListColorRegex, BtnColorRegexColor, BtnColorRegexText, CheckColorRegexBold,
       CheckColorRegexItalic, CheckColorRegexUnderline, &w.RegexColorsPreset, w.RegexColors.get(),
       [wp]() -> const TSyntaxColors& { return wp->GetRegexColors(); }},
      {RadioColorResultsPreset, ListColorResults, BtnColorResultsColor, BtnColorResultsText, CheckColorResultsBold,
       CheckColorResultsItalic, CheckColorResultsUnderline, &w.ResultsColorsPreset, w.ResultsColors.get(),
       [wp]() -> const TSyntaxColors& { return wp->GetResultsColors(); }},
      {RadioColorSyntaxPreset, ListColorSyntax, BtnColorSyntaxColor, BtnColorSyntaxText, CheckColorSyntaxBold,
       CheckColorSyntaxItalic, CheckColorSyntaxUnderline, &w.SyntaxColorsPreset, w.SyntaxColors.get(),
       [wp]() -> const TSyntaxColors& { return wp->GetSyntaxColors(); }}};
  for (int k = 0; k < 3; ++k) {
    const TSetup& s = setups[k];
    auto p = std::make_unique<TPalettePage>();
    p->Preset = s.Preset;
    p->List = s.List;
    p->Background = s.Background;
    p->Text = s.Text;
    p->Bold = s.Bold;
    p->Italic = s.Italic;
    p->Underline = s.Underline;
    p->PresetPref = s.PresetPref;
    p->Custom = s.Custom;
    p->InUse = s.InUse;
    // Derived from the number of radio buttons: 4 buttons give 3 for the input boxes, 3 give 2 for
    // the results and 7 give 6 for the editor.
    p->CustomIndex = static_cast<int>(s.Preset->buttons().size()) - 1;
    p->Kind = k;
    // The raw pointer is taken before the move. Moving a unique_ptr does not move the page itself,
    // so the address held by the handlers stays good for as long as palettes_ keeps the page.
    TPalettePage* page = p.get();
    palettes_[static_cast<size_t>(k)] = std::move(p);
    // Switching presets toggles two buttons, the old one off and the new one on. Only the one
    // going on is acted upon, so the page is refreshed once per switch.
    connect(s.Preset, &QButtonGroup::idToggled, this, [this, page](int, bool On) {
      if (On) PresetClick(*page);
    });
    connect(s.List, &QListWidget::currentRowChanged, this, [this, page] { CategoryClick(*page); });
    // The false only fills the On parameter, which has no part in a colour change: AttributeChange
    // reads the new colour from the button itself.
    s.Background->OnChange = [this, page](TColorCombButton&) { AttributeChange(*page, atBackground, false); };
    s.Text->OnChange = [this, page](TColorCombButton&) { AttributeChange(*page, atText, false); };
    const std::pair<QCheckBox*, TAttribute> styles[] = {
        {s.Bold, atBold}, {s.Italic, atItalic}, {s.Underline, atUnderline}};
    for (const auto& [box, attribute] : styles) {
      // Copied into a plain variable because a lambda cannot capture a structured binding before
      // C++20.
      const TAttribute a = attribute;
      connect(box, &QCheckBox::toggled, this, [this, page, a](bool On) { AttributeChange(*page, a, On); });
    }
  }
  ConnectSchemes();
}

// Loads a page from the working preferences. The flag is held while the list and radio buttons are
// set, so the signals they send do not count as the user's choice; a single PresetClick at the end
// then does the work. It needs updating_ to be clear on entry, or that last call returns at once.
void TFormTarvexPrefs::FillPalette(TPalettePage& P) {
  const bool was = std::exchange(updating_, true);
  P.List->clear();
  std::vector<std::u16string> names;
  // The categories are named after the custom palette whichever preset is chosen. A row number is
  // then used as the index into the palette in use, so the palettes must list their categories in
  // the same order.
  P.Custom->ListNames(names, false);
  for (const std::u16string& name : names) P.List->addItem(ToQ(name));
  // A number outside the ready-made range means the custom palette. With CustomIndex 3, a stored 1
  // stays 1, while -1, 3 and 8 all give 3. PresetClick then writes the checked id back, which
  // replaces a number out of range.
  const int preset = *P.PresetPref >= 0 && *P.PresetPref < P.CustomIndex ? *P.PresetPref : P.CustomIndex;
  P.Preset->button(preset)->setChecked(true);
  // Row -1 stands for no selection when there are no categories. CategoryClick does not test
  // updating_, so it can run from here while the flag is set; PresetClick runs it again afterwards
  // with the final preset.
  P.List->setCurrentRow(P.List->count() > 0 ? 0 : -1);
  // The earlier value is put back, not simply false, so that a caller that had set the flag keeps
  // it. This must come before the next call, which does nothing while the flag is set.
  updating_ = was;
  PresetClick(P);
}

// The preference is stored first because CategoryClick and RefreshExample both ask for the palette
// in use, which depends on it. Running CategoryClick also moves P.Current from the old palette to
// the same category of the new one.
void TFormTarvexPrefs::PresetClick(TPalettePage& P) {
  if (updating_) return;
  *P.PresetPref = P.Preset->checkedId();
  CategoryClick(P);
  RefreshExample(P);
}

// Points P.Current at the entry itself, not at a copy, and shows it in the controls. The pointer
// belongs to the palette in use at this moment, so each change of preset has to come through here
// or set it anew, as AttributeChange does.
void TFormTarvexPrefs::CategoryClick(TPalettePage& P) {
  P.Selected = P.List->currentRow();
  const TSyntaxColors& colors = P.InUse();
  // Covers a list with no current row (-1) and a row past the end of the palette in use. The
  // controls keep what they last showed, but with P.Current null AttributeChange ignores them.
  if (P.Selected < 0 || P.Selected >= colors.Count()) {
    P.Current = nullptr;
    return;
  }
  // Setting the boxes sends toggled signals just as a click would. Without the flag, merely
  // selecting a category of a ready-made palette could copy it into the custom one and switch to
  // that.
  const bool was = std::exchange(updating_, true);
  P.Current = &colors.GetColors(P.Selected);
  P.Background->SetSelectedColor(P.Current->BGColor);
  P.Text->SetSelectedColor(P.Current->FGColor);
  P.Bold->setChecked((P.Current->Style & fsBold) != 0);
  P.Italic->setChecked((P.Current->Style & fsItalic) != 0);
  P.Underline->setChecked((P.Current->Style & fsUnderline) != 0);
  updating_ = was;
}

// Example: on the input-box page with preset 1 in use, unticking bold copies palette 1 into the
// custom one, sets the preference to 3, checks button 3 and clears bold in the copy. A second
// change finds 3 already set and skips the copying, so the first change is kept.
void TFormTarvexPrefs::AttributeChange(TPalettePage& P, int Attribute, bool On) {
  if (updating_ || !P.Current) return;
  // Setting true and later plain false is enough here, with no earlier value to save, because the
  // line above has returned if the flag was already set.
  updating_ = true;
  // The order matters. The copy is made while InUse still gives the ready-made palette; after the
  // preference changes it would give the custom one. P.Current is then moved to the copy, or the
  // write below would land in the ready-made entry. The flag keeps the button's signal from
  // running PresetClick in between.
  if (*P.PresetPref != P.CustomIndex) {
    // The ready-made palettes are the program's: the change goes to a copy that becomes the custom palette.
    P.Custom->Assign(P.InUse());
    *P.PresetPref = P.CustomIndex;
    P.Preset->button(P.CustomIndex)->setChecked(true);
    P.Current = &P.Custom->GetColors(P.Selected);
  }
  // Changes one style and leaves the others: with bold and italic set, turning italic off leaves
  // bold. The cast is needed because the bit operations on the enumeration give an integer.
  const auto styleBit = [&](TFontStyles Bit) {
    P.Current->Style = static_cast<TFontStyles>(On ? P.Current->Style | Bit : P.Current->Style & ~Bit);
  };
  switch (Attribute) {
    case atBackground: P.Current->BGColor = P.Background->SelectedColor(); break;
    case atText: P.Current->FGColor = P.Text->SelectedColor(); break;
    case atBold: styleBit(fsBold); break;
    case atItalic: styleBit(fsItalic); break;
    default: styleBit(fsUnderline); break;
  }
  // Runs with the flag still set, so signals sent during the redraw are not taken for further
  // changes on a palette page.
  RefreshExample(P);
  updating_ = false;
}

// The two mask parsers use the input boxes' palette as well, so a change on that page has to reach
// all three parsers, not just the one of the example.
void TFormTarvexPrefs::ApplyRegexColorsToParsers() {
  const TSyntaxColors& colors = working_->GetRegexColors();
  parserRegex_->SetColors(colors);
  parserMaskWildcard_->SetColors(colors);
  parserMaskRegex_->SetColors(colors);
}

// Chosen by Kind, the page's index in ConnectColors. The parser gets the colours before the
// preferences are applied to the example box, so that the box is set up with the new palette. Any
// Kind other than 0 or 1 is the editor's palette, whose example is the one of the colouring
// schemes.
void TFormTarvexPrefs::RefreshExample(TPalettePage& P) {
  TTarvexPrefs& w = *working_;
  if (P.Kind == 0) {
    ApplyRegexColorsToParsers();
    w.ApplyRegexEditPrefs(*EditColorRegexExample);
  } else if (P.Kind == 1) {
    parserResults_->SetColors(w.GetResultsColors());
    w.ApplyResultsEditPrefs(*EditColorResultsExample);
    EditColorResultsExample->update();
  } else {
    RefreshSchemeExample();
  }
}

// ConnectColors must have run, since the palette pages it creates are used here. Filling the
// editor's palette can already call RefreshSchemeExample, so that method must not count on
// ShowSchemes having run first.
void TFormTarvexPrefs::ShowColors() {
  for (auto& p : palettes_) FillPalette(*p);
  CheckColorResultsFountain->setChecked(working_->FountainColors);
  ShowSchemes();
}

// The palettes need no reading back: PresetClick and AttributeChange write each change to the
// working preferences at once. The fountain switch has no such handler here and is fetched from
// its box.
void TFormTarvexPrefs::ReadColors() {
  working_->FountainColors = CheckColorResultsFountain->isChecked();
  ReadSchemes();
}
