// The main program's preferences: defaults, the settings file in both directions, copying, and the per-file
// answers (data format, byte-order mark, colouring and navigation schemes) with the palettes in force.
#include "windowbase/TarvexPrefs.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "convert/SharedFileMasks.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorfeatures/SyntaxRegexColors.h"
#include "editorservices/NumberedName.h"
#include "pattern/VQFileMasks.h"
#include "platform/SafeFileWriter.h"
#include "platform/paths.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"
#include "windowbase/ProxySettings.h"

using edsvc::Numbered;

namespace {

const std::u16string kPrefs = kPrefsSection;
// Most definitions and external editors read from a stored list: a damaged count must not build millions.
constexpr int kMaxStoredListCount = 1000;
// The assistant panel's font size in points.
constexpr int32_t kAssistantFontSize = 9;

// Blanks and control characters removed from both ends.
std::u16string Trim(std::u16string_view S) {
  // Text of blanks alone ends with b equal to e and gives an empty string. For a blank, "a" and a
  // tab, b is 1 and e is 2, so one character is kept.
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return std::u16string(S.substr(b, e - b));
}

// A stored data format number that names no format reads as the process default.
TVQEditDataFormat ValidFormat(int Format, TVQEditDataFormat Fallback) {
  // The raw-bytes format is tested by itself, next to the named formats, because a definition for
  // binary files stores it.
  return Format == dfBytes || IsNamedDataFormat(Format) ? static_cast<TVQEditDataFormat>(Format) : Fallback;
}

// The layout fonts: from the font database when a window system is up, else the generic families (the windowless
// run loads the same preferences without a display, where the font database is not available).
edsvc::TBuiltInLayoutFonts LayoutFonts() { return edsvc::ChooseBuiltInLayoutFonts(edsvc::InstalledFontFamilies()); }

// The editor categories each kind of palette carries.
void AddSyntaxEditorColors(TSyntaxColors& P) { P.AddEditorColors(false, true, true, false, true, false); }
void AddResultsEditorColors(TSyntaxColors& P) { P.AddEditorColors(false, false, true, true, true, false); }

// The built-in palettes, made on first use and shared by the whole program.
struct TBuiltInPalettes {
  // The array positions are the preset numbers of the settings file, so reordering them would
  // change what a stored preset shows.
  std::array<std::unique_ptr<TSyntaxColors>, 3> Regex;    // default, white on black, no colouring
  std::array<std::unique_ptr<TSyntaxColors>, 2> Results;  // default, white on black
  std::array<std::unique_ptr<TSyntaxColors>, 6> Syntax;   // default, white on black, classic, three more
};
// Getters hand out references into this object. It is built once, on the first call, and is const
// afterwards, so those references hold until the program ends.
const TBuiltInPalettes& BuiltIn() {
  static const TBuiltInPalettes palettes = [] {
    TBuiltInPalettes p;
    for (int i = 0; i < 3; ++i) p.Regex[i] = CreateRegexPreset(i);
    for (int i = 0; i < 2; ++i) {
      p.Results[i] = CreateResultsPreset(i);
      AddResultsEditorColors(*p.Results[i]);
    }
    for (int i = 0; i < 6; ++i) {
      p.Syntax[i] = CreateSyntaxPreset(i);
      AddSyntaxEditorColors(*p.Syntax[i]);
    }
    return p;
  }();
  return palettes;
}

// A scheme list compiled into one mask set, each mask tagged with its entry's index + 1; null when the lists
// hold no mask or one does not parse.
std::unique_ptr<TFileMasks> CompileTagged(const std::vector<std::u16string>& Lists) {
  // The tag is the entry's position plus one, so that entry 0 does not get a null tag. With the
  // lists "" and "*.c" the first is skipped, "*.c" is tagged 2, and TagIndex turns that back into
  // 1. Skipped lists still count, which keeps the tags in step with the caller's entries.
  auto masks = std::make_unique<TFileMasks>();
  masks->BeginMasks(false);
  for (size_t i = 0; i < Lists.size(); ++i) {
    if (Trim(Lists[i]).empty()) continue;
    masks->AddMasks(Lists[i], reinterpret_cast<void*>(i + 1));
    // One list that does not parse discards the whole set, including the lists that did parse.
    // Callers have to be ready for null.
    if (!masks->Valid) return nullptr;
  }
  masks->FinishMasks();
  if (!masks->Valid || !masks->HasMasks()) return nullptr;
  return masks;
}

// A null tag wraps round to the largest size_t, which the callers' comparison with the entry count
// then rejects.
size_t TagIndex(void* Tag) { return reinterpret_cast<size_t>(Tag) - 1; }

// The masks part of a "file name=masks" entry (empty for a bare file name), and its file name.
std::u16string EntryMasks(const std::u16string& Entry) {
  // The first equals sign divides the entry: "XML.vqcscs=*.xml;*.xsl" gives the masks
  // "*.xml;*.xsl", and further equals signs stay in the masks.
  const size_t eq = Entry.find(u'=');
  return eq == std::u16string::npos ? std::u16string() : Entry.substr(eq + 1);
}
// Without an equals sign find returns npos, and substr then yields the whole entry, which is the
// form of a scheme without masks.
std::u16string EntryName(const std::u16string& Entry) { return Entry.substr(0, Entry.find(u'=')); }

}  // namespace

// ---- One text-encoding definition ----

std::unique_ptr<TTarvexDataFormatPrefs> TTarvexDataFormatPrefs::CreateFromIni(const TMemIniFile& Ini,
                                                                              const std::u16string& Section) {
  auto d = std::make_unique<TTarvexDataFormatPrefs>();
  d->Caption = Ini.ReadString(Section, u"Caption", u"");
  d->FileMask = Ini.ReadString(Section, u"FileMask", u"");
  // The new object's own format serves twice, as the value for an absent key and as the
  // replacement for a number that names no format.
  d->DataFormat = ValidFormat(Ini.ReadInteger(Section, u"DataFormat", d->DataFormat), d->DataFormat);
  d->DetectXML = Ini.ReadBool(Section, u"DetectXML", false);
  d->DetectHTML = Ini.ReadBool(Section, u"DetectHTML", false);
  d->DetectBinary = Ini.ReadBool(Section, u"DetectBinary", false);
  d->DetectUnicode = Ini.ReadBool(Section, u"DetectUnicode", false);
  d->DetectASCII = Ini.ReadBool(Section, u"DetectASCII", false);
  // The two byte-order-mark flags are on when their keys are absent, while the detection flags
  // above are off.
  d->WriteBOM = Ini.ReadBool(Section, u"WriteBOM", true);
  d->PreserveBOM = Ini.ReadBool(Section, u"PreserveBOM", true);
  return d;
}

// The key names have to stay the same as those in CreateFromIni; a key renamed on one side alone
// would read back as its default.
void TTarvexDataFormatPrefs::Save(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteString(Section, u"Caption", Caption);
  Ini.WriteString(Section, u"FileMask", FileMask);
  Ini.WriteInteger(Section, u"DataFormat", DataFormat);
  Ini.WriteBool(Section, u"DetectXML", DetectXML);
  Ini.WriteBool(Section, u"DetectHTML", DetectHTML);
  Ini.WriteBool(Section, u"DetectBinary", DetectBinary);
  Ini.WriteBool(Section, u"DetectUnicode", DetectUnicode);
  Ini.WriteBool(Section, u"DetectASCII", DetectASCII);
  Ini.WriteBool(Section, u"WriteBOM", WriteBOM);
  Ini.WriteBool(Section, u"PreserveBOM", PreserveBOM);
}

std::vector<std::unique_ptr<TTarvexDataFormatPrefs>> DefaultDataFormatDefinitions() {
  std::vector<std::unique_ptr<TTarvexDataFormatPrefs>> list;
  // The returned reference is to the heap object, not to the vector's slot, so it stays good when
  // a later add makes the vector grow.
  const auto add = [&](const char16_t* Caption, const char16_t* Mask) -> TTarvexDataFormatPrefs& {
    auto d = std::make_unique<TTarvexDataFormatPrefs>();
    d->Caption = Caption;
    d->FileMask = Mask;
    list.push_back(std::move(d));
    return *list.back();
  };
  add(u"Text files", u"*.txt").DetectUnicode = true;
  TTarvexDataFormatPrefs& xml = add(u"XML files", u"*.xml;*.dtd;*.xhtml;*.xsl;*.xslt;*.xsd");
  xml.DataFormat = dfUtf8;
  xml.DetectXML = true;
  // With both flags off WriteBOMFor answers false for these files even when the file had a mark:
  // PreserveBOM off makes it use WriteBOM.
  xml.WriteBOM = xml.PreserveBOM = false;
  TTarvexDataFormatPrefs& html = add(u"HTML files", u"*.htm;*.html;*.asp;*.aspx;*.php");
  html.DetectHTML = html.DetectUnicode = true;
  html.WriteBOM = html.PreserveBOM = false;
  TTarvexDataFormatPrefs& source =
      add(u"Source code files", u"*.cs;*.bas;*.vb;*.java;*.pas;*.dfm;*.c;*.cpp;*.h;*.hpp;*.pl;*.py");
  source.DetectUnicode = true;
  source.WriteBOM = false;
  TTarvexDataFormatPrefs& binary = add(u"Binary files", u"*.gif;*.png;*.jpg;*.jpeg;*.exe;*.dll");
  // Raw bytes rather than a text format, with no byte-order mark written or preserved.
  binary.DataFormat = dfBytes;
  binary.WriteBOM = binary.PreserveBOM = false;
  return list;
}

// ---- One external editor ----

TTarvexEditorPrefs::TTarvexEditorPrefs() = default;
TTarvexEditorPrefs::~TTarvexEditorPrefs() = default;

std::unique_ptr<TTarvexEditorPrefs> TTarvexEditorPrefs::CreateFromIni(const TMemIniFile& Ini,
                                                                      const std::u16string& Section) {
  auto e = std::make_unique<TTarvexEditorPrefs>();
  e->Caption = Ini.ReadString(Section, u"Caption", e->Caption);
  e->CommandLine = Ini.ReadString(Section, u"CommandLine", u"");
  e->WorkingFolder = Ini.ReadString(Section, u"WorkingFolder", u"");
  e->Extensions = Ini.ReadString(Section, u"Extensions", u"");
  e->Default = Ini.ReadBool(Section, u"Default", false);
  e->AllFiles = Ini.ReadBool(Section, u"AllFiles", false);
  // masks_ is derived from Extensions, so it has to be compiled after that field is read. The same
  // holds after a later change of Extensions.
  e->CompileMasks();
  return e;
}

void TTarvexEditorPrefs::Save(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteString(Section, u"Caption", Caption);
  Ini.WriteString(Section, u"CommandLine", CommandLine);
  Ini.WriteString(Section, u"WorkingFolder", WorkingFolder);
  Ini.WriteString(Section, u"Extensions", Extensions);
  Ini.WriteBool(Section, u"Default", Default);
  Ini.WriteBool(Section, u"AllFiles", AllFiles);
}

// Copies the stored fields one by one and compiles a separate mask set for the copy. A field added
// to the class has to be added here too, or Assign, which copies editors through Clone, would lose
// it.
std::unique_ptr<TTarvexEditorPrefs> TTarvexEditorPrefs::Clone() const {
  auto e = std::make_unique<TTarvexEditorPrefs>();
  e->Caption = Caption;
  e->CommandLine = CommandLine;
  e->WorkingFolder = WorkingFolder;
  e->Extensions = Extensions;
  e->Default = Default;
  e->AllFiles = AllFiles;
  e->CompileMasks();
  return e;
}

// The single list gets tag 1, which Matches has no use for: it asks just whether the file matches.
void TTarvexEditorPrefs::CompileMasks() { masks_ = CompileTagged({Extensions}); }

bool TTarvexEditorPrefs::Matches(std::u16string_view FullPath, std::u16string_view FileName) const {
  // No mask set means no restriction. Extensions that are blank, or that CompileTagged gives up
  // on, therefore let the editor match every file.
  return !masks_ || masks_->Matches(FullPath, FileName);
}

// ---- The compiled answers ----

struct TTarvexPrefs::TFormatRules {
  // The answer for one definition, held by value so that a published snapshot does not depend on
  // DataFormats, which may be edited or cleared meanwhile.
  struct TRule {
    TDataFormatChoice Choice;
    bool WriteBOM = true;
    bool PreserveBOM = true;
    friend bool operator==(const TRule&, const TRule&) = default;
  };
  std::vector<TRule> Rules;  // the masks' tags point at these
  TSharedFileMasks Masks;
  // The answer for files that no definition matches. It is part of the snapshot so that a reader
  // gets the rules and the default from the same moment.
  TDataFormatChoice Default;
  // The rule index and mask text of each compiled list, to tell an unchanged set of definitions.
  std::vector<std::pair<size_t, std::u16string>> MaskTexts;

  // The compiled masks are not compared; their source texts stand in for them. Each text carries
  // its rule index, because the same texts attached to other rules would give other answers.
  bool SameDefinitions(const TFormatRules& Other) const {
    return Rules == Other.Rules && Default == Other.Default && MaskTexts == Other.MaskTexts;
  }

  // The rule of the first matching definition; null when none matches (or no mask set is in place).
  const TRule* Match(std::u16string_view Path, std::u16string_view Name) const {
    void* tag = nullptr;
    // Matches is not a const member, while readers reach the snapshot through a pointer to const,
    // hence the cast. The tag it hands back is the address of a rule in Rules, as
    // CompileDataFormatMasks set it.
    if (!const_cast<TSharedFileMasks&>(Masks).Matches(Path, Name, &tag) || !tag) return nullptr;
    return static_cast<const TRule*>(tag);
  }
};

// Masks of the scheme entries and of the folding setting, compiled at the first lookup after a
// change. Each of the three may be null, which means that list has no usable masks.
struct TTarvexPrefs::TSchemeMasks {
  std::unique_ptr<TFileMasks> Coloring, Navigation, Folding;
  bool Stale = true;  // the entries changed since the masks were compiled
};

// ---- The preferences ----

namespace {

using P = TTarvexPrefs;
using TWindowSettings = TSettingTable<TTarvexPrefs>;
const std::u16string kGeneral = u"General";

// The window's stored settings, one table per group as the settings file orders them.
const TWindowSettings& InputBoxSettings() {
  // This table and the ones below are built on first use and do not change afterwards.
  // FindWindowSetting and WindowSettings give out pointers to their entries, which relies on that.
  static const TWindowSettings table = [] {
    TWindowSettings t;
    t.push_back(
        IntSetting<P>(kPrefs, u"RememberSearchTerms", &P::RememberSearchTerms, 0).Range(0, 2, TOutOfRange::Accept));
    t.push_back(BoolSetting<P>(kPrefs, u"UseMyDocsFolder", &P::UseMyDocsFolder, false));
    // No constant can serve as the default, so it is computed from the system's documents folder.
    // A stored folder passes through RelocatePath before it reaches the field.
    t.push_back(
        TextSetting<P>(kPrefs, u"MyDocsFolder", &P::MyDocsFolder, std::nullopt)
            .Defaults([](const P&) { return TSettingValue(TSystemFolders().Documents); })
            .Read([](const P&, TSettingValue V) { return TSettingValue(RelocatePath(std::get<std::u16string>(V))); }));
    t.push_back(BoolSetting<P>(kPrefs, u"ExpandPlaceholders", &P::ExpandPlaceholders, true));
    t.push_back(BoolSetting<P>(kPrefs, u"PreserveFileDate", &P::PreserveFileDate, false));
    t.push_back(BoolSetting<P>(kPrefs, u"UseRecycleBin", &P::UseRecycleBin, true));
    t.push_back(BoolSetting<P>(kPrefs, u"RegexShowSpaces", &P::RegexShowSpaces, true));
    t.push_back(BoolSetting<P>(kPrefs, u"RegexShowLineBreaks", &P::RegexShowLineBreaks, true));
    return t;
  }();
  return table;
}
// Files no text-encoding definition matches; a format number of no meaning reads as the locale's default.
const TWindowSettings& DataFormatDefaultSettings() {
  static const TWindowSettings table = [] {
    TWindowSettings t;
    // The member and the process-wide default share a name: the plain one is the field, the one
    // with the leading colons the global value. The global serves for an absent key and also for a
    // number that names no format.
    t.push_back(IntSetting<P>(kPrefs, u"DefaultDataFormat", &P::DefaultDataFormat, ::DefaultDataFormat)
                    .Read([](const P&, TSettingValue V) {
                      return TSettingValue(int32_t{ValidFormat(std::get<int32_t>(V), ::DefaultDataFormat)});
                    }));
    t.push_back(BoolSetting<P>(kPrefs, u"DefaultDetectBinary", &P::DefaultDetectBinary, true));
    t.push_back(BoolSetting<P>(kPrefs, u"DefaultDetectUnicode", &P::DefaultDetectUnicode, true));
    return t;
  }();
  return table;
}
const TWindowSettings& ResultsSettings() {
  static const TWindowSettings table = [] {
    TWindowSettings t;
    t.push_back(BoolSetting<P>(kPrefs, u"ShowBackupFiles", &P::ShowBackupFiles, false));
    t.push_back(BoolSetting<P>(kPrefs, u"ResultsRelativePaths", &P::ResultsRelativePaths, false));
    t.push_back(BoolSetting<P>(kPrefs, u"ResultsFold", &P::ResultsFold, false));
    t.push_back(BoolSetting<P>(kPrefs, u"ResultsCtrlWheel", &P::ResultsCtrlWheel, true));
    t.push_back(BoolSetting<P>(kPrefs, u"ResultsShowSpaces", &P::ResultsShowSpaces, false));
    t.push_back(BoolSetting<P>(kPrefs, u"ResultsShowLineBreaks", &P::ResultsShowLineBreaks, false));
    t.push_back(IntSetting<P>(kPrefs, u"ResultsTabSize", &P::ResultsTabSize, kTabSizeDefault)
                    .Range(1, kTabSizeMax, TOutOfRange::Accept));
    return t;
  }();
  return table;
}
const TWindowSettings& ResultsColorSettings() {
  static const TWindowSettings table = [] {
    TWindowSettings t;
    // The preset number lives in the same section as the colours of the user's palette, which Load
    // and Save handle separately through ResultsColors.
    t.push_back(IntSetting<P>(u"TarvexColors4", u"Preset", &P::ResultsColorsPreset, 0));
    t.push_back(BoolSetting<P>(u"TarvexColors4", u"FountainColors", &P::FountainColors, true));
    return t;
  }();
  return table;
}
const TWindowSettings& RegexColorSettings() {
  static const TWindowSettings table = {IntSetting<P>(u"RegexColors4", u"Preset", &P::RegexColorsPreset, 0)};
  return table;
}
const TWindowSettings& SyntaxColorSettings() {
  static const TWindowSettings table = {IntSetting<P>(u"SyntaxColors4", u"Preset", &P::SyntaxColorsPreset, 0)};
  return table;
}
const TWindowSettings& EditSettings() {
  static const TWindowSettings table = [] {
    TWindowSettings t;
    t.push_back(BoolSetting<P>(kPrefs, u"EditNextPrevResults", &P::EditNextPrevResults, false));
    t.push_back(BoolSetting<P>(kPrefs, u"EditNextPrevFile", &P::EditNextPrevFile, false));
    t.push_back(BoolSetting<P>(kPrefs, u"EditCtrlWheel", &P::EditCtrlWheel, true));
    t.push_back(BoolSetting<P>(kPrefs, u"EditShowSpaces", &P::EditShowSpaces, false));
    t.push_back(BoolSetting<P>(kPrefs, u"EditShowLineBreaks", &P::EditShowLineBreaks, false));
    t.push_back(IntSetting<P>(kPrefs, u"EditTabSize", &P::EditTabSize, kTabSizeDefault)
                    .Range(1, kTabSizeMax, TOutOfRange::Accept));
    return t;
  }();
  return table;
}
const TWindowSettings& FoldingSettings() {
  static const TWindowSettings table = {TextSetting<P>(u"Editor", u"FoldingMasks", &P::FoldingMasks, u"")};
  return table;
}
const TWindowSettings& GeneralSettings() {
  static const TWindowSettings table = [] {
    TWindowSettings t;
    t.push_back(BoolSetting<P>(kGeneral, u"ExplorerFolder", &P::ExplorerFolder, false));
    t.push_back(BoolSetting<P>(kGeneral, u"ExplorerFolderRecurse", &P::ExplorerFolderRecurse, false));
    t.push_back(BoolSetting<P>(kGeneral, u"SendTo", &P::SendTo, false));
    t.push_back(BoolSetting<P>(kGeneral, u"SendToRecurse", &P::SendToRecurse, false));
    t.push_back(BoolSetting<P>(kGeneral, u"AssistantMouse", &P::AssistantMouse, true));
    return t;
  }();
  return table;
}
// Every group, for the defaults, the copy and the lookup by key.
const std::vector<const TWindowSettings*>& AllWindowSettings() {
  // A new group has to be listed here as well as in Load and Save. Left out here, its fields would
  // get no defaults, would not be copied by Assign, and would not be found by section and key.
  static const std::vector<const TWindowSettings*> all = {
      &InputBoxSettings(),    &DataFormatDefaultSettings(), &ResultsSettings(),
      &RegexColorSettings(),  &ResultsColorSettings(),      &EditSettings(),
      &SyntaxColorSettings(), &FoldingSettings(),           &GeneralSettings()};
  return all;
}

// The stored layout pairs: the layout index and the toggle index of each.
struct TPairKey {
  // Ties a pair of fields to its two keys, so that Load and Save use the same names for it.
  const char16_t* Layout;
  const char16_t* Toggle;
  TLayoutPair Pair;
};
constexpr TPairKey kRegexPair{u"RegexTextLayout", u"RegexTextLayoutToggleRTL", TLayoutPair::Regex};
constexpr TPairKey kResultsPair{u"ResultsTextLayout", u"ResultsTextLayoutToggleRTL", TLayoutPair::Results};
constexpr TPairKey kEditPair{u"EditTextLayout", u"EditTextLayoutToggleRTL", TLayoutPair::Edit};
constexpr TPairKey kForumPair{u"ForumTextLayout", u"ForumTextLayoutToggleRTL", TLayoutPair::Forum};
// The loops over all pairs use this list. A new pair needs an entry here and a case in both
// LayoutOf and ToggleLayoutOf, which otherwise answer with the forum panel's fields.
constexpr TLayoutPair kAllPairs[] = {TLayoutPair::Regex, TLayoutPair::Results, TLayoutPair::Edit, TLayoutPair::Forum};

// The indices are written as they stand; LoadLayoutPair does the range check when they are read
// back.
void WritePair(TMemIniFile& Ini, const TTarvexPrefs& From, const TPairKey& K) {
  Ini.WriteInteger(kPrefsSection, K.Layout, From.LayoutOf(K.Pair));
  Ini.WriteInteger(kPrefsSection, K.Toggle, From.ToggleLayoutOf(K.Pair));
}
// The printable copy of a palette: its colours on white paper.
void MakePrintable(TSyntaxColors& Print, const TSyntaxColors& Screen) {
  Print.Assign(Screen);
  Print.MakeLight();
}

}  // namespace

// Created on the first call and shared from then on: preference objects made with the default
// constructor use this same list and its parsers.
TCSCSList& InstalledColoringSchemes() {
  static const std::unique_ptr<TCSCSList> list = TCSCSList::CreateDefault(IsRemovableDrive);
  return *list;
}

TFileNavigatorList& InstalledNavigationSchemes() {
  static const std::unique_ptr<TFileNavigatorList> list = TFileNavigatorList::CreateDefault(IsRemovableDrive);
  return *list;
}

TTarvexPrefs::TTarvexPrefs()
    : TTarvexPrefs(InstalledColoringSchemes(), InstalledNavigationSchemes(), ProgramProxySettings()) {}

// The two lists and the proxy settings are borrowed, not owned, so they have to outlive this
// object. Loading the preferences also loads into the given proxy settings, which others may
// share.
TTarvexPrefs::TTarvexPrefs(TCSCSList& ColoringSchemes, TFileNavigatorList& NavigationSchemes, TProxySettings& Proxy)
    : cscsList_(&ColoringSchemes),
      fnsList_(&NavigationSchemes),
      proxy_(&Proxy),
      schemeMasks_(std::make_unique<TSchemeMasks>()) {
  CreatePalettes();
}

TTarvexPrefs::~TTarvexPrefs() = default;

// The editor categories are added to the new palettes before any colours are reset, loaded or
// assigned. The regex palette gets none.
void TTarvexPrefs::CreatePalettes() {
  RegexColors = std::make_unique<TSyntaxColorsRegexList>();
  ResultsColors = std::make_unique<TSyntaxColorsTarvex>();
  ResultsPrintColors = std::make_unique<TSyntaxColorsTarvex>();
  SyntaxColors = std::make_unique<TSyntaxColors>();
  SyntaxPrintColors = std::make_unique<TSyntaxColors>();
  AddResultsEditorColors(*ResultsColors);
  AddResultsEditorColors(*ResultsPrintColors);
  AddSyntaxEditorColors(*SyntaxColors);
  AddSyntaxEditorColors(*SyntaxPrintColors);
}

void TTarvexPrefs::LoadDefaults() {
  TTarvexConvertPrefs::LoadDefaults();
  const edsvc::TBuiltInLayoutFonts fonts = LayoutFonts();
  Carets.Clear();
  Carets.LoadDefaults();
  TextLayouts.Clear();
  // One layout and one toggle index come out of the default layouts and are given to every pair
  // below; -1 stands for no layout of the other direction.
  int d = 0, t = -1;
  TextLayouts.LoadDefaults(d, t, edsvc::SystemLayoutLocale(), fonts);
  for (TLayoutPair p : kAllPairs) {
    LayoutOf(p) = d;
    ToggleLayoutOf(p) = t;
  }
  // This has to come before the definitions are compiled: the compiled snapshot takes its answer
  // for unmatched files from DefaultDataFormat and the two default detection flags set here.
  for (const TWindowSettings* group : AllWindowSettings()) DefaultSettings<TTarvexPrefs>(*this, *group);

  DataFormats = DefaultDataFormatDefinitions();
  CompileDataFormatMasks();

  for (TSyntaxColors* p :
       {RegexColors.get(), ResultsColors.get(), ResultsPrintColors.get(), SyntaxColors.get(), SyntaxPrintColors.get()})
    p->ResetToDefaults();

  // The entries take the schemes' own masks here, without opening the settings file.
  RebuildSchemeEntries(false);
  CompileSchemeMasks();
  Editors.clear();
  AssistantFont = edsvc::TVQFontData{};
  AssistantFont.Name = fonts.Proportional;
  AssistantFont.Size = kAssistantFontSize;
}

// CSCSMasks and FNSMasks follow the installed lists in their order: a scheme keeps the masks stored for its file
// name (FromIni) or gets its own; schemes no longer installed are dropped.
void TTarvexPrefs::RebuildSchemeEntries(bool FromIni) {
  // Null stands for the defaults: the settings file is not touched then, and each scheme gets its
  // own masks.
  TVQMemIniFile* ini = FromIni ? &GetIniFile() : nullptr;
  CSCSMasks.clear();
  for (int32_t i = 0; i < cscsList_->GetCount(); ++i) {
    const std::u16string name = cscsList_->GetFileName(i);
    const std::u16string& own = cscsList_->GetFileMasks(i);
    // The scheme's own masks are the default for an absent key, so a newly installed scheme works
    // before anything has been saved for it.
    std::u16string masks = ini ? Trim(ini->ReadString(u"CSCSMasks", name, own)) : own;
    // A scheme named "C.vqcscs" with "*.c" becomes "C.vqcscs=*.c", and with blank masks just
    // "C.vqcscs". It is kept even without masks, so that entry i belongs to scheme i of the list.
    CSCSMasks.push_back(Trim(masks).empty() ? name : name + u"=" + masks);
  }
  FNSMasks.clear();
  for (int32_t i = 0; i < fnsList_->GetCount(); ++i) {
    TFNSMask m;
    m.FileName = fnsList_->GetFileName(i);
    m.Masks =
        Trim(ini ? ini->ReadString(u"FNSMasks", m.FileName, fnsList_->GetFileMasks(i)) : fnsList_->GetFileMasks(i));
    m.Detailed = ini ? ini->ReadBool(u"FNSDetailed", m.FileName, false) : false;
    FNSMasks.push_back(std::move(m));
  }
}

// Both indices clamped to the list: a layout outside it reads 0, a toggle outside it -1. An absent toggle key reads
// as -1 (no layout of the other direction), not as the current value.
void TTarvexPrefs::LoadLayoutPair(const char16_t* LayoutKey, const char16_t* ToggleKey, TLayoutPair Pair) {
  const TVQMemIniFile& ini = GetIniFile();
  const int32_t layout = ini.ReadInteger(kPrefs, LayoutKey, LayoutOf(Pair));
  // The bounds come from TextLayouts, so the layouts have to be loaded before any pair. With 5
  // layouts a stored 7 reads as 0 for the layout and as -1 for the toggle.
  LayoutOf(Pair) = layout < 0 || layout >= TextLayouts.Count() ? 0 : layout;
  const int32_t toggle = ini.ReadInteger(kPrefs, ToggleKey, -1);
  ToggleLayoutOf(Pair) = toggle < -1 || toggle >= TextLayouts.Count() ? -1 : toggle;
}

// Reads over the values already present: several keys, such as the layout indices and the
// definition count, keep the current state when absent. The layouts come first because the pairs
// are checked against them, and each compile step follows the settings it uses.
void TTarvexPrefs::Load() {
  TTarvexConvertPrefs::Load();
  TVQMemIniFile& ini = GetIniFile();
  TextLayouts.LoadFromIni(ini, kPrefs, u"");
  Carets.LoadFromIni(ini, kPrefs, u"");

  const auto read = [&](const TWindowSettings& Group) { ReadSettings<TTarvexPrefs>(ini, *this, Group, &asRead_); };
  read(InputBoxSettings());
  LoadLayoutPair(kRegexPair.Layout, kRegexPair.Toggle, kRegexPair.Pair);

  // No count keeps the definitions; a count of 0 leaves none.
  const int count = ini.ReadInteger(kPrefs, u"DataFormatCount", -1);
  // Reading the stored definitions replaces the list as a whole. A count of 5000 still reads just
  // the first 1000 sections.
  if (count >= 0) {
    DataFormats.clear();
    for (int i = 0; i < std::min(count, kMaxStoredListCount); ++i)
      DataFormats.push_back(TTarvexDataFormatPrefs::CreateFromIni(ini, Numbered(u"DataFormat", i)));
  }
  read(DataFormatDefaultSettings());
  // Compiled after the default format and detection flags have been read, since the snapshot holds
  // those as well.
  CompileDataFormatMasks();

  read(ResultsSettings());
  LoadLayoutPair(kResultsPair.Layout, kResultsPair.Toggle, kResultsPair.Pair);
  read(RegexColorSettings());
  // The user's own colours are loaded even while a built-in preset is chosen, so they are there
  // when the preset is switched off.
  RegexColors->LoadFromIni(ini, u"RegexColors4");
  read(ResultsColorSettings());
  ResultsColors->LoadFromIni(ini, u"TarvexColors4");
  // The print palette is not stored. It is derived again from the screen palette at each load, so
  // it has to follow that one.
  MakePrintable(*ResultsPrintColors, *ResultsColors);

  read(EditSettings());
  LoadLayoutPair(kEditPair.Layout, kEditPair.Toggle, kEditPair.Pair);
  read(SyntaxColorSettings());
  SyntaxColors->LoadFromIni(ini, u"SyntaxColors4");
  MakePrintable(*SyntaxPrintColors, *SyntaxColors);

  RebuildSchemeEntries(true);
  read(FoldingSettings());
  CompileSchemeMasks();

  // Unlike the definitions, an absent count leaves no editors, since it reads as 0. A negative
  // count passes the cap but runs the loop zero times, with the same result.
  const int editors = std::min(ini.ReadInteger(kPrefs, u"EditorCount", 0), kMaxStoredListCount);
  Editors.clear();
  for (int i = 0; i < editors; ++i) Editors.push_back(TTarvexEditorPrefs::CreateFromIni(ini, Numbered(u"Editor", i)));

  read(GeneralSettings());
  edsvc::LoadFontData(ini, u"AssistantFont", AssistantFont);
  LoadLayoutPair(kForumPair.Layout, kForumPair.Toggle, kForumPair.Pair);
  proxy_->LoadFromIni(ini, kProxySettingsSection);
}

// Puts the values into the settings file object under the keys and sections Load reads; a setting
// added to one of the two belongs in the other as well.
void TTarvexPrefs::Save() {
  TTarvexConvertPrefs::Save();
  TVQMemIniFile& ini = GetIniFile();
  TextLayouts.SaveToIni(ini, kPrefs, u"");
  Carets.SaveToIni(ini, kPrefs, u"");
  const auto write = [&](const TWindowSettings& Group) { WriteSettings<TTarvexPrefs>(ini, *this, Group, &asRead_); };
  write(InputBoxSettings());
  WritePair(ini, *this, kRegexPair);

  // The count is written even when it is 0, because Load takes an absent count as a sign to keep
  // the definitions it already has.
  ini.WriteInteger(kPrefs, u"DataFormatCount", static_cast<int>(DataFormats.size()));
  for (size_t i = 0; i < DataFormats.size(); ++i)
    DataFormats[i]->Save(ini, Numbered(u"DataFormat", static_cast<int>(i)));
  write(DataFormatDefaultSettings());

  write(ResultsSettings());
  WritePair(ini, *this, kResultsPair);
  write(RegexColorSettings());
  RegexColors->SaveToIni(ini, u"RegexColors4");
  write(ResultsColorSettings());
  ResultsColors->SaveToIni(ini, u"TarvexColors4");

  write(EditSettings());
  WritePair(ini, *this, kEditPair);
  write(SyntaxColorSettings());
  SyntaxColors->SaveToIni(ini, u"SyntaxColors4");

  // An entry without masks is written with an empty value rather than left out.
  for (const std::u16string& e : CSCSMasks) ini.WriteString(u"CSCSMasks", EntryName(e), EntryMasks(e));
  for (const TFNSMask& m : FNSMasks) {
    ini.WriteString(u"FNSMasks", m.FileName, m.Masks);
    ini.WriteBool(u"FNSDetailed", m.FileName, m.Detailed);
  }
  write(FoldingSettings());
  ini.WriteInteger(kPrefs, u"EditorCount", EditorCount());
  for (int i = 0; i < EditorCount(); ++i) Editors[static_cast<size_t>(i)]->Save(ini, Numbered(u"Editor", i));

  write(GeneralSettings());
  WritePair(ini, *this, kForumPair);
  edsvc::SaveFontData(ini, u"AssistantFont", AssistantFont);
  proxy_->SaveToIni(ini, kProxySettingsSection);
}

// When the proxy password is kept in the settings file, this method writes the file itself with
// mode 0600, readable and writable by its owner alone. In the other cases the base class does the
// work. IniFileOpen is tested before GetIniFile is used, so that closing does not open a file that
// was not in use.
void TTarvexPrefs::CloseIniFile(bool WriteBack) {
  if (!WriteBack || !IniFileOpen() || proxy_->PasswordPlace() != TPasswordPlace::SettingsFile ||
      GetIniFile().FileName().empty()) {
    TTarvexConvertPrefs::CloseIniFile(WriteBack);
    return;
  }
  try {
    const std::string bytes = GetIniFile().SaveToBytes();
    plat::SafeFileWriter w(GetIniFile().FileName());
    // The mode is set before the first byte is written, and Commit comes last, once the whole
    // content has been handed over.
    w.SetMode(0600);
    w.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    w.Commit();
  } catch (...) {
    // A failed write still closes the settings file, without a second attempt by the base class,
    // and the caller then gets the original exception.
    TTarvexConvertPrefs::CloseIniFile(false);
    throw;
  }
  // The content is already on disk, so the base class is told not to write; otherwise it would
  // save the file again by its own way.
  TTarvexConvertPrefs::CloseIniFile(false);
}

void TTarvexPrefs::Assign(const TTarvexBasePrefs& Source) {
  TTarvexConvertPrefs::Assign(Source);
  const auto* s = dynamic_cast<const TTarvexPrefs*>(&Source);
  // A source of a base class has just the base part to give, which is copied by now. Assigning an
  // object to itself has to stop here, because the lists below are cleared before they are copied
  // from the source.
  if (!s || s == this) return;
  TextLayouts = s->TextLayouts;
  Carets = s->Carets;
  for (const TWindowSettings* group : AllWindowSettings()) CopySettings<TTarvexPrefs>(*this, *s, *group);
  // The layouts were copied above, so the source's indices fit the list they now refer to.
  for (TLayoutPair p : kAllPairs) {
    LayoutOf(p) = s->LayoutOf(p);
    ToggleLayoutOf(p) = s->ToggleLayoutOf(p);
  }

  DataFormats.clear();
  // Definitions and editors are cloned, not shared, so editing the copy, as a dialog might, leaves
  // the source alone.
  for (const auto& d : s->DataFormats) DataFormats.push_back(d->Clone());
  // The rules are compiled from the copied fields instead of being taken from the source; when
  // they equal the snapshot in force, that one stays.
  CompileDataFormatMasks();

  RegexColors->Assign(*s->RegexColors);
  ResultsColors->Assign(*s->ResultsColors);
  ResultsPrintColors->Assign(*s->ResultsPrintColors);
  SyntaxColors->Assign(*s->SyntaxColors);
  SyntaxPrintColors->Assign(*s->SyntaxPrintColors);

  CSCSMasks = s->CSCSMasks;
  FNSMasks = s->FNSMasks;
  // The borrowed scheme lists and proxy settings are not copied: this object keeps those it was
  // constructed with.
  CompileSchemeMasks();

  Editors.clear();
  for (const auto& e : s->Editors) Editors.push_back(e->Clone());
  AssistantFont = s->AssistantFont;
}

// The groups are searched in the order of AllWindowSettings and the first match wins. The result
// points into a static table, so the caller may keep it but does not own it.
const TSetting<TTarvexPrefs>* TTarvexPrefs::FindWindowSetting(std::u16string_view Section, std::u16string_view Key) {
  for (const TWindowSettings* group : AllWindowSettings())
    if (const TSetting<TTarvexPrefs>* s = FindSetting<TTarvexPrefs>(*group, Section, Key)) return s;
  return nullptr;
}

namespace {
// Calls Use with the declaration of a key and the part of Prefs that holds it; false when no class declares it.
template <class TPrefs, class TUse>
bool WithSetting(TPrefs& Prefs, std::u16string_view Section, std::u16string_view Key, TUse&& Use) {
  // The base class is asked first, then the conversion preferences, then the window's tables, and
  // Use runs at most once. Each class has its own setting type, so Use has to be generic.
  if (const auto* s = FindSetting<TTarvexBasePrefs>(TTarvexBasePrefs::Settings(), Section, Key)) {
    // The cast names the class that declares the setting and keeps the constness of Prefs, so that
    // one template serves the reading and the writing callers.
    Use(*s,
        static_cast<std::conditional_t<std::is_const_v<TPrefs>, const TTarvexBasePrefs&, TTarvexBasePrefs&>>(Prefs));
    return true;
  }
  if (const auto* s = FindSetting<TTarvexConvertPrefs>(TTarvexConvertPrefs::Settings(), Section, Key)) {
    Use(*s, static_cast<std::conditional_t<std::is_const_v<TPrefs>, const TTarvexConvertPrefs&, TTarvexConvertPrefs&>>(
                Prefs));
    return true;
  }
  if (const auto* s = TTarvexPrefs::FindWindowSetting(Section, Key)) {
    Use(*s, Prefs);
    return true;
  }
  return false;
}
}  // namespace

// An undeclared key gives an empty optional, which tells it apart from a setting that holds an
// empty text or 0.
std::optional<TSettingValue> TTarvexPrefs::Setting(std::u16string_view Section, std::u16string_view Key) const {
  std::optional<TSettingValue> value;
  WithSetting(*this, Section, Key, [&](const auto& S, const auto& Owner) { value = S.Get(Owner); });
  return value;
}

void TTarvexPrefs::SetSetting(std::u16string_view Section, std::u16string_view Key, const TSettingValue& Value) {
  // A key that no class declares is ignored without a sign to the caller. Setting a value also
  // compiles nothing: after changing a mask text or a default format the matching compile method
  // has to be called.
  WithSetting(*this, Section, Key, [&](const auto& S, auto& Owner) { S.Set(Owner, Value); });
}

std::pair<int32_t, int32_t> TTarvexPrefs::SettingRange(std::u16string_view Section, std::u16string_view Key) const {
  // An undeclared key gets the full 32-bit range. The upper bound is asked of the owning object,
  // since it may depend on it, while the lower one is a plain field.
  std::pair<int32_t, int32_t> range{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  WithSetting(*this, Section, Key, [&](const auto& S, const auto& Owner) { range = {S.Min, S.MaxOf(Owner)}; });
  return range;
}

std::vector<const TSetting<TTarvexPrefs>*> TTarvexPrefs::WindowSettings() {
  std::vector<const TSetting<TTarvexPrefs>*> all;
  for (const TWindowSettings* group : AllWindowSettings())
    for (const TSetting<TTarvexPrefs>& s : *group) all.push_back(&s);
  return all;
}

// ---- Per-file answers ----

void TTarvexPrefs::CompileDataFormatMasks() {
  // Builds a complete new snapshot aside and publishes it only when it differs from the one in
  // force. It has to be called after any change to DataFormats or to the three default fields;
  // until then DataFormatFor and WriteBOMFor answer by the old rules.
  auto rules = std::make_unique<TFormatRules>();
  // The fields run format, XML, HTML, binary, Unicode, ASCII. Files without a definition are thus
  // checked for XML but not for HTML or ASCII, and the settings decide on binary and Unicode.
  rules->Default = {DefaultDataFormat, true, false, DefaultDetectBinary, DefaultDetectUnicode, false};
  rules->Rules.reserve(DataFormats.size());  // the tags point into this vector: it must not move
  std::vector<TMaskList> lists;
  for (const auto& d : DataFormats) {
    // Each definition gets a rule, even one with a blank mask, which then cannot match. The masks
    // "*.txt", "" and "*.xml" give three rules and the mask texts (0, "*.txt") and (2, "*.xml").
    rules->Rules.push_back(
        {{d->DataFormat, d->DetectXML, d->DetectHTML, d->DetectBinary, d->DetectUnicode, d->DetectASCII},
         d->WriteBOM,
         d->PreserveBOM});
    if (!Trim(d->FileMask).empty()) {
      lists.push_back({d->FileMask, &rules->Rules.back()});
      rules->MaskTexts.emplace_back(rules->Rules.size() - 1, d->FileMask);
    }
  }
  // Loading a settings file after the defaults mostly repeats them: the snapshot in force then stays, and its masks
  // are not compiled again.
  const TFormatRules* current = rules_.load(std::memory_order_acquire);
  if (current != nullptr && current->SameDefinitions(*rules)) return;
  rules->Masks.Assign(std::move(lists), false);
  // The release store comes after the masks are in place, so a thread that loads the pointer with
  // acquire sees a finished snapshot.
  rules_.store(rules.get(), std::memory_order_release);
  // allRules_ owns the snapshots, and the replaced one is left in it, because another thread may
  // still be matching against the old pointer.
  allRules_.push_back(std::move(rules));
}

TDataFormatChoice TTarvexPrefs::DataFormatFor(std::u16string_view FullPath, std::u16string_view FileName) const {
  const TFormatRules* rules = rules_.load(std::memory_order_acquire);
  // Before the first compile the answer comes straight from the fields, with the same values that
  // the snapshot's default would have.
  if (!rules) return {DefaultDataFormat, true, false, DefaultDetectBinary, DefaultDetectUnicode, false};
  if (const TFormatRules::TRule* r = rules->Match(FullPath, FileName)) return r->Choice;
  return rules->Default;
}

// FileName may be a whole path: the masks get it both complete and cut after the last slash.
// Without a matching definition a known mark is kept as it was, and an unknown one counts as
// wanted. A matching definition can overrule that: with PreserveBOM off its WriteBOM decides,
// whatever the file had.
bool TTarvexPrefs::WriteBOMFor(std::u16string_view FileName, bool HadBOM, bool HadBOMKnown) const {
  const TFormatRules* rules = rules_.load(std::memory_order_acquire);
  size_t slash = FileName.find_last_of(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? FileName : FileName.substr(slash + 1);
  if (const TFormatRules::TRule* r = rules ? rules->Match(FileName, name) : nullptr)
    return HadBOMKnown && r->PreserveBOM ? HadBOM : r->WriteBOM;
  return HadBOMKnown ? HadBOM : true;
}

TVQEditDataFormat TTarvexPrefs::ReadFormatOf(std::u16string_view Path, std::u16string_view Name, bool& DetectASCII,
                                             bool& DetectUnicode, bool& DetectBinary, bool& DetectHTML,
                                             bool& DetectXML) {
  // One lookup supplies all five flags and the format, so they belong to the same rule even when
  // new rules are published meanwhile.
  const TDataFormatChoice c = DataFormatFor(Path, Name);
  DetectASCII = c.DetectASCII;
  DetectUnicode = c.DetectUnicode;
  DetectBinary = c.DetectBinary;
  DetectHTML = c.DetectHTML;
  DetectXML = c.DetectXML;
  return c.DataFormat;
}

bool TTarvexPrefs::WriteBOMOf(std::u16string_view Path, bool HadBOM, bool Preserve) {
  // Preserve takes the place of "the earlier state is known": when it is false, HadBOM has no
  // influence and the definition's WriteBOM, or true without a definition, decides.
  return WriteBOMFor(Path, HadBOM, Preserve);
}

// Only marks the masks; SchemeMasks compiles them at the next lookup. Several changes in a row
// therefore cost one compilation, but each change of the entries or of FoldingMasks needs this
// call.
void TTarvexPrefs::CompileSchemeMasks() { schemeMasks_->Stale = true; }

// The state is changed without a lock, unlike the format rules, so lookups and changes of the
// entries belong on one thread.
TTarvexPrefs::TSchemeMasks& TTarvexPrefs::SchemeMasks() {
  TSchemeMasks& m = *schemeMasks_;
  if (!m.Stale) return m;
  std::vector<std::u16string> coloring, navigation;
  // Entries without masks are passed on as empty lists, so that a tag still leads back to the same
  // position in CSCSMasks or FNSMasks.
  for (const std::u16string& e : CSCSMasks) coloring.push_back(EntryMasks(e));
  for (const TFNSMask& n : FNSMasks) navigation.push_back(n.Masks);
  m.Coloring = CompileTagged(coloring);
  m.Navigation = CompileTagged(navigation);
  m.Folding = CompileTagged({FoldingMasks});
  m.Stale = false;
  return m;
}

TCSCSParser* TTarvexPrefs::SyntaxSchemeFor(std::u16string_view FileName) {
  TFileMasks* masks = SchemeMasks().Coloring.get();
  if (!masks) return nullptr;
  std::u16string path(FileName), name = plat::ExtractFileName(FileName);
  // The extensions of a backup copy are taken off first, so that it is matched by the name of the
  // file it was made from.
  StripBackupExtensions(path, name);
  if (!masks->Matches(path, name)) return nullptr;
  // MatchedTag belongs to the match just made, so it is read before the mask set is used again.
  const size_t entry = TagIndex(masks->MatchedTag);
  // Guards against entries that were shortened without a call of CompileSchemeMasks, when the tag
  // may point past the end.
  if (entry >= CSCSMasks.size()) return nullptr;
  // Entries follow the installed list; a list rescanned since is searched by the entry's file name.
  int32_t index = static_cast<int32_t>(entry);
  const std::u16string file = EntryName(CSCSMasks[entry]);
  // The position is trusted only while the list still has the same file name there. If a rescan
  // moved the scheme from 3 to 4, the name at 3 differs and the search by name finds 4; a scheme
  // that is gone gives a negative index.
  if (index >= cscsList_->GetCount() || cscsList_->GetFileName(index) != file) index = cscsList_->IndexOfFile(file);
  if (index < 0) return nullptr;
  TCSCSParser* parser = cscsList_->GetParser(index);
  // The parser belongs to the shared list and may carry the colours of an earlier user, so it gets
  // this object's current palette at each lookup.
  if (parser) parser->SetColors(GetSyntaxColors());
  return parser;
}

bool TTarvexPrefs::FileNavigationFor(std::u16string_view FileName, TFileNavigatorParser*& Scheme, bool& Detailed) {
  // Both results are reset first, so they are defined on every way out, including the folding
  // match, which sets neither.
  Scheme = nullptr;
  Detailed = false;
  std::u16string path(FileName), name = plat::ExtractFileName(FileName);
  StripBackupExtensions(path, name);
  TSchemeMasks& compiled = SchemeMasks();
  if (TFileMasks* masks = compiled.Navigation.get()) {
    if (masks->Matches(path, name)) {
      const size_t entry = TagIndex(masks->MatchedTag);
      if (entry < FNSMasks.size()) {
        int32_t index = static_cast<int32_t>(entry);
        const std::u16string& file = FNSMasks[entry].FileName;
        if (index >= fnsList_->GetCount() || fnsList_->GetFileName(index) != file) index = fnsList_->IndexOfFile(file);
        if (index >= 0) Scheme = fnsList_->GetParser(index);
        Detailed = FNSMasks[entry].Detailed;
        // True with a null Scheme is possible here: the masks match, but the scheme is no longer
        // in the list or has no parser. Callers have to test Scheme apart from the result.
        return true;
      }
    }
    // Once any navigation masks are compiled, they alone decide; the folding masks below are asked
    // just when there are none.
    return false;
  }
  if (TFileMasks* folding = compiled.Folding.get()) return folding->Matches(path, name);
  return false;
}

TCSCSParser* TTarvexPrefs::XMLSchemeParser() {
  // Searched from the end, so of several schemes with this file name the last one is used.
  for (int32_t i = cscsList_->GetCount() - 1; i >= 0; --i)
    if (plat::SameTextAscii(cscsList_->GetFileName(i), u"XML.vqcscs")) return cscsList_->GetParser(i);
  return nullptr;
}

// ---- Palettes ----

const TSyntaxColors& TTarvexPrefs::GetRegexColors() const {
  // Any preset number outside the built-in ones, negative values included, selects the user's own
  // palette. The range has to agree with the size of the Regex array in TBuiltInPalettes.
  return RegexColorsPreset >= 0 && RegexColorsPreset <= 2 ? *BuiltIn().Regex[RegexColorsPreset] : *RegexColors;
}

const TSyntaxColors& TTarvexPrefs::GetResultsColors() const {
  return ResultsColorsPreset == 0 || ResultsColorsPreset == 1 ? *BuiltIn().Results[ResultsColorsPreset]
                                                              : *ResultsColors;
}

const TSyntaxColors& TTarvexPrefs::GetResultsPrintColors() const {
  // Both built-in presets print with palette 0, so preset 1, white on black on the screen, is
  // printed in the default colours. The user's palette prints through its light copy.
  return ResultsColorsPreset == 0 || ResultsColorsPreset == 1 ? *BuiltIn().Results[0] : *ResultsPrintColors;
}

const TSyntaxColors& TTarvexPrefs::GetSyntaxColors() const {
  // The bound 5 goes with the six entries of the Syntax array; a further built-in palette needs
  // both changed, and a further entry in kPrintPreset below.
  return SyntaxColorsPreset >= 0 && SyntaxColorsPreset <= 5 ? *BuiltIn().Syntax[SyntaxColorsPreset] : *SyntaxColors;
}

// Printing keeps light paper: the white-on-black preset prints as the default one, and the modern preset as the
// built-in palette 4, as it always has.
const TSyntaxColors& TTarvexPrefs::GetSyntaxPrintColors() const {
  // Indexed by the preset: 1 gives 0 and 3 gives 4, the others give themselves. It needs an entry
  // for each number the range test lets through.
  static constexpr int kPrintPreset[] = {0, 0, 2, 4, 4, 5};
  return SyntaxColorsPreset >= 0 && SyntaxColorsPreset <= 5 ? *BuiltIn().Syntax[kPrintPreset[SyntaxColorsPreset]]
                                                            : *SyntaxPrintColors;
}

// ---- Layouts ----

int32_t& TTarvexPrefs::LayoutOf(TLayoutPair Pair) {
  // Returns a reference so that callers can assign through it. The forum case leaves the switch
  // for the common return at the end, which also catches a value with no case of its own.
  switch (Pair) {
    case TLayoutPair::Regex: return RegexTextLayout;
    case TLayoutPair::Results: return ResultsTextLayout;
    case TLayoutPair::Edit: return EditTextLayout;
    case TLayoutPair::Forum: break;
  }
  return ForumTextLayout;
}

int32_t& TTarvexPrefs::ToggleLayoutOf(TLayoutPair Pair) {
  switch (Pair) {
    case TLayoutPair::Regex: return RegexTextLayoutToggleRTL;
    case TLayoutPair::Results: return ResultsTextLayoutToggleRTL;
    case TLayoutPair::Edit: return EditTextLayoutToggleRTL;
    case TLayoutPair::Forum: break;
  }
  return ForumTextLayoutToggleRTL;
}

void TTarvexPrefs::ToggleLayoutDirection(TLayoutPair Pair) {
  int32_t& layout = LayoutOf(Pair);
  int32_t& toggle = ToggleLayoutOf(Pair);
  // The first switch of a pair without a toggle looks for a partner layout. With layout 2, toggle
  // -1 and 5 as the partner found, the pair becomes layout 5 and toggle 2, so the next call goes
  // back to 2 without a search.
  if (toggle < 0) toggle = TextLayouts.FindOtherDirection(layout);
  std::swap(layout, toggle);
}

bool TTarvexPrefs::LayoutRightToLeft(TLayoutPair Pair) const {
  // An empty layout list counts as left to right. Otherwise Limit is applied to the index before
  // Config uses it.
  return !TextLayouts.Empty() && TextLayouts.Config(TextLayouts.Limit(LayoutOf(Pair))).RightToLeft();
}

void TTarvexPrefs::ResetLayoutPairs(int32_t Layout, int32_t ToggleLayout) {
  const int32_t count = TextLayouts.Count();
  for (TLayoutPair p : kAllPairs) {
    // For use after the layout list has changed. One index past the end replaces both: with 3
    // layouts the pair 1 and 4 is reset as a whole, though 1 alone would still be valid. A toggle
    // of -1 passes the test and stays.
    if (LayoutOf(p) >= count || ToggleLayoutOf(p) >= count) {
      LayoutOf(p) = Layout;
      ToggleLayoutOf(p) = ToggleLayout;
    }
  }
}
