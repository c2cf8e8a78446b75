// The main program's preferences: the text-encoding rules the search asks per file, the settings file in both
// directions (counts, clamped layout indices, toggles, scheme masks), copying, schemes per file and palettes.
#include <atomic>
#include <functional>
#include <thread>

#include "editorfeatures/customscheme_fixtures.h"
// The navigation scheme fixture leaves members of its templates to their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "editorfeatures/filenavigator_fixtures.h"
#pragma GCC diagnostic pop
#include "windowbase/WindowBaseFixture.h"

namespace {

using wbtest::W;

struct ChoiceCase {
  const char* Name;
  TDataFormatChoice Want;
};

class TarvexPrefsTest : public wbtest::WindowPrefsTest {};

// What a file is read with under the built-in definitions: the first matching definition decides; a file none
// matches gets the default format with XML detection and without HTML and ASCII detection.
TEST_F(TarvexPrefsTest, DefaultDefinitionsChooseFormatAndDetection) {
  auto p = NewPrefs();
  ASSERT_EQ(p->DataFormats.size(), 5u);
  const TVQEditDataFormat d = DefaultDataFormat;
  const ChoiceCase cases[] = {
      {"notes.txt", {d, false, false, false, true, false}},
      {"NOTES.TXT", {d, false, false, false, true, false}},
      {"page.xml", {dfUtf8, true, false, false, false, false}},
      {"page.html", {d, false, true, false, true, false}},
      {"main.cpp", {d, false, false, false, true, false}},
      {"logo.png", {dfBytes, false, false, false, false, false}},
      {"data.unknown", {d, true, false, true, true, false}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(p->DataFormatFor(u"/x/" + W(c.Name), W(c.Name)), c.Want);
    bool ascii = true, unicode = false, binary = false, html = false, xml = false;
    EXPECT_EQ(p->ReadFormatOf(u"/x", W(c.Name), ascii, unicode, binary, html, xml), c.Want.DataFormat);
    EXPECT_EQ((TDataFormatChoice{c.Want.DataFormat, xml, html, binary, unicode, ascii}), c.Want);
  }
}

// Whether a written file gets a byte-order mark: a definition's PreserveBOM keeps what a known file had, else its
// WriteBOM decides; a file no definition matches keeps what it had, and a new one gets a mark.
TEST_F(TarvexPrefsTest, ByteOrderMarkRules) {
  auto p = NewPrefs();
  struct Case {
    const char* Path;
    bool HadBOM, Known, Want;
  } cases[] = {
      {"/d/new.unknown", false, false, true}, {"/d/old.unknown", false, true, false},
      {"/d/old.unknown", true, true, true},   {"/d/page.xml", true, true, false},  // never, although it had one
      {"/d/page.xml", false, false, false},   {"/d/notes.txt", true, true, true},
      {"/d/notes.txt", false, true, false},   {"/d/notes.txt", false, false, true},
      {"/d/main.c", true, true, true},        {"/d/main.c", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + (c.HadBOM ? " had" : " had not") + (c.Known ? " known" : " new"));
    EXPECT_EQ(p->WriteBOMFor(W(c.Path), c.HadBOM, c.Known), c.Want);
    EXPECT_EQ(p->WriteBOMOf(W(c.Path), c.HadBOM, c.Known), c.Want);
  }
}

TEST_F(TarvexPrefsTest, DefinitionCountFromTheSettingsFile) {
  struct Case {
    const char* Name;
    std::string Ini;
    size_t Definitions;
    TVQEditDataFormat DatFormat;  // what "x.dat" is read in
  } cases[] = {
      {"no count keeps the five", "[Prefs]\nDefaultDataFormat=8\n", 5, 8},
      {"zero leaves none", "[Prefs]\nDataFormatCount=0\nDefaultDataFormat=8\n", 0, 8},
      {"own list", "[Prefs]\nDataFormatCount=1\n[DataFormat0]\nFileMask=*.dat\nDataFormat=9\n", 1, 9},
      {"a count past the sections reads new definitions",
       "[Prefs]\nDataFormatCount=2\n[DataFormat0]\nFileMask=*.dat\nDataFormat=104\n", 2, 104},
      {"a format number without a name is the default",
       "[Prefs]\nDataFormatCount=1\n[DataFormat0]\n"
       "FileMask=*.dat\nDataFormat=250\n",
       1, DefaultDataFormat},
      {"one bad mask disables every definition",
       "[Prefs]\nDataFormatCount=2\n[DataFormat0]\nFileMask=*.dat\nDataFormat=9\n[DataFormat1]\nFileMask=[x\n", 2,
       DefaultDataFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteIni(c.Ini);
    auto p = Loaded();
    EXPECT_EQ(p->DataFormats.size(), c.Definitions);
    EXPECT_EQ(p->DataFormatFor(u"/d/x.dat", u"x.dat").DataFormat, c.DatFormat);
  }
  // With no definition left, every file gets the defaults: XML detection on, HTML off.
  WriteIni("[Prefs]\nDataFormatCount=0\nDefaultDetectBinary=0\n");
  auto p = Loaded();
  EXPECT_EQ(p->DataFormatFor(u"/d/a.html", u"a.html"),
            (TDataFormatChoice{DefaultDataFormat, true, false, false, true, false}));
  // A definition read from a section missing keys gets the read defaults: empty caption, WriteBOM and PreserveBOM.
  WriteIni("[Prefs]\nDataFormatCount=1\n[DataFormat0]\nFileMask=*.q\n");
  p = Loaded();
  ASSERT_EQ(p->DataFormats.size(), 1u);
  EXPECT_EQ(p->DataFormats[0]->Caption, u"");
  EXPECT_TRUE(p->DataFormats[0]->WriteBOM && p->DataFormats[0]->PreserveBOM);
}

// Compiling the definitions again after an edit takes the edit, whichever part of a definition changed; compiling
// unchanged definitions keeps the answers.
TEST_F(TarvexPrefsTest, RecompiledDefinitionsTakeEveryEdit) {
  auto p = NewPrefs();
  ASSERT_FALSE(p->DataFormats.empty());
  TTarvexDataFormatPrefs& first = *p->DataFormats[0];
  first.FileMask = u"*.dat";
  first.DataFormat = dfWin1251;
  p->CompileDataFormatMasks();
  ASSERT_EQ(p->DataFormatFor(u"/d/x.dat", u"x.dat").DataFormat, dfWin1251);
  const struct {
    const char* edit;
    std::function<void(TTarvexPrefs&)> apply;
    const char16_t* name;
    TVQEditDataFormat want;
    bool bom;  // WriteBOMFor a new file of that name
  } rows[] = {
      {"nothing", [](TTarvexPrefs&) {}, u"x.dat", dfWin1251, first.WriteBOM},
      {"the format", [](TTarvexPrefs& q) { q.DataFormats[0]->DataFormat = dfWin1250; }, u"x.dat", dfWin1250,
       first.WriteBOM},
      {"the byte-order mark", [](TTarvexPrefs& q) { q.DataFormats[0]->WriteBOM = !q.DataFormats[0]->WriteBOM; },
       u"x.dat", dfWin1250, !first.WriteBOM},
      {"the mask", [](TTarvexPrefs& q) { q.DataFormats[0]->FileMask = u"*.dta"; }, u"x.dta", dfWin1250,
       !first.WriteBOM},
      {"the default format", [](TTarvexPrefs& q) { q.DefaultDataFormat = dfWin1252; }, u"x.unknown-ext", dfWin1252,
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.edit);
    r.apply(*p);
    p->CompileDataFormatMasks();
    EXPECT_EQ(p->DataFormatFor(u"/d/" + std::u16string(r.name), r.name).DataFormat, r.want);
    EXPECT_EQ(p->WriteBOMFor(std::u16string(u"/d/") + r.name, false, false), r.bom);
  }
  EXPECT_EQ(p->DataFormatFor(u"/d/x.dat", u"x.dat").DataFormat, dfWin1252);  // the old mask is gone
}

TEST_F(TarvexPrefsTest, LayoutIndicesAreClamped) {
  struct Case {
    const char* Ini;
    int32_t Layout, Toggle;
  } cases[] = {
      {"RegexTextLayout=99\nRegexTextLayoutToggleRTL=-5\n", 0, -1},
      {"RegexTextLayout=-1\nRegexTextLayoutToggleRTL=8\n", 0, -1},
      {"RegexTextLayout=3\nRegexTextLayoutToggleRTL=7\n", 3, 7},
      {"RegexTextLayout=7\n", 7, -1},  // an absent toggle reads -1, not the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ini);
    WriteIni(std::string("[Prefs]\n") + c.Ini);
    auto p = Loaded();
    ASSERT_EQ(p->TextLayouts.Count(), 8);
    EXPECT_EQ(p->RegexTextLayout, c.Layout);
    EXPECT_EQ(p->RegexTextLayoutToggleRTL, c.Toggle);
  }
  // The other three toggles read -1 as well when absent, whatever the defaults had.
  WriteIni("[Prefs]\n");
  auto p = Loaded();
  auto d = NewPrefs();
  EXPECT_EQ(p->ResultsTextLayout, d->ResultsTextLayout);
  for (TLayoutPair pair : {TLayoutPair::Regex, TLayoutPair::Results, TLayoutPair::Edit, TLayoutPair::Forum})
    EXPECT_EQ(p->ToggleLayoutOf(pair), -1);
}

// Every setting survives Save and Load, and a copy made with Assign saves the source's file.
TEST_F(TarvexPrefsTest, SaveLoadAndAssignRoundTrip) {
  WriteScheme("one.vqcscs", cscs::Scheme{}.Text());
  Rescan();
  auto p = NewPrefs();
  p->RememberSearchTerms = 2;
  p->UseMyDocsFolder = true;
  p->MyDocsFolder = u"/docs/";
  p->RegexShowSpaces = false;
  p->RegexTextLayout = 2;
  p->RegexTextLayoutToggleRTL = 5;
  p->DataFormats.resize(2);
  p->DataFormats[1]->Caption = u"Cyrillic";
  p->DataFormats[1]->FileMask = u"*.dat";
  p->DataFormats[1]->DataFormat = dfWin1251;
  p->DataFormats[1]->WriteBOM = false;
  p->DefaultDataFormat = dfWin1250;
  p->DefaultDetectUnicode = false;
  p->ResultsTabSize = 3;
  p->ResultsFold = true;
  p->SyntaxColorsPreset = 9;
  p->SyntaxColors->GetColors(2).FGColor = 0x123456;
  p->RegexColorsPreset = 7;
  p->RegexColors->GetColors(3).BGColor = 0x0000FF;
  p->ResultsColorsPreset = 4;
  p->FountainColors = false;
  p->EditTabSize = 2;
  p->FoldingMasks = u"*.fold";
  p->CSCSMasks = {u"one.vqcscs"};  // the user cleared the scheme's masks
  p->Editors.push_back(std::make_unique<TTarvexEditorPrefs>());
  p->Editors[0]->CommandLine = u"ed %FILE%";
  p->Editors[0]->Extensions = u"*.c";
  p->AssistantFont.Name = u"Serif";
  p->ForumTextLayout = 1;
  p->SendTo = true;
  p->Save();
  p->CloseIniFile(true);
  const std::string saved = testsupport::ReadBytes(IniPath());

  auto q = Loaded();
  EXPECT_EQ(q->RememberSearchTerms, 2);
  EXPECT_TRUE(q->UseMyDocsFolder);
  EXPECT_EQ(q->MyDocsFolder, u"/docs/");
  EXPECT_FALSE(q->RegexShowSpaces);
  EXPECT_EQ(q->RegexTextLayout, 2);
  EXPECT_EQ(q->RegexTextLayoutToggleRTL, 5);
  ASSERT_EQ(q->DataFormats.size(), 2u);
  EXPECT_EQ(*q->DataFormats[1], *p->DataFormats[1]);
  EXPECT_EQ(q->DataFormatFor(u"/a/b.dat", u"b.dat").DataFormat, dfWin1251);
  EXPECT_EQ(q->DataFormatFor(u"/a/b.zz", u"b.zz").DataFormat, dfWin1250);
  EXPECT_FALSE(q->WriteBOMFor(u"/a/new.dat", false, false));
  EXPECT_EQ(q->ResultsTabSize, 3);
  EXPECT_TRUE(q->ResultsFold);
  EXPECT_EQ(q->SyntaxColors->GetColors(2).FGColor, 0x123456u);
  EXPECT_EQ(&q->GetSyntaxColors(), q->SyntaxColors.get());
  EXPECT_EQ(q->RegexColors->GetColors(3).BGColor, 0x0000FFu);
  EXPECT_FALSE(q->FountainColors);
  EXPECT_EQ(q->FoldingMasks, u"*.fold");
  EXPECT_EQ(q->CSCSMasks, std::vector<std::u16string>{u"one.vqcscs"});  // stays without masks
  ASSERT_EQ(q->EditorCount(), 1);
  EXPECT_EQ(q->GetEditor(0).CommandLine, u"ed %FILE%");
  EXPECT_TRUE(q->GetEditor(0).HasMasks());
  EXPECT_EQ(q->AssistantFont.Name, u"Serif");
  EXPECT_EQ(q->ForumTextLayout, 1);
  EXPECT_TRUE(q->SendTo);

  // A copy of the loaded object writes the same file.
  std::filesystem::remove(IniPath());
  auto c = NewPrefs();
  c->Assign(*q);
  c->Save();
  c->CloseIniFile(true);
  EXPECT_EQ(testsupport::ReadBytes(IniPath()), saved);
}

// The scheme masks follow the installed schemes: stored masks are kept, a new scheme brings its own, a removed
// one is dropped; backup extensions are ignored when a file's scheme is chosen.
TEST_F(TarvexPrefsTest, SchemesPerFile) {
  cscs::Scheme a;
  a.masks = "*.t;";
  cscs::Scheme x;
  x.masks = "*.xml;";
  WriteScheme("a.vqcscs", a.Text());
  WriteScheme("XML.vqcscs", x.Text());
  fns::Scheme brace = fns::BraceScheme();
  testsupport::WriteBytes(schemeFolder_ / "user" / "brace.vqfns", brace.Text());
  Rescan();
  auto p = NewPrefs();
  ASSERT_EQ(p->CSCSMasks.size(), 2u);
  EXPECT_NE(p->SyntaxSchemeFor(u"/d/f.t"), nullptr);
  EXPECT_EQ(p->SyntaxSchemeFor(u"/d/f.t.bak"), p->SyntaxSchemeFor(u"/d/f.t"));
  EXPECT_EQ(p->SyntaxSchemeFor(u"/d/f.u"), nullptr);
  EXPECT_EQ(p->XMLSchemeParser(), p->SyntaxSchemeFor(u"/d/page.xml"));
  TFileNavigatorParser* nav = nullptr;
  bool detailed = true;
  EXPECT_TRUE(p->FileNavigationFor(u"/d/m.c.BAK3", nav, detailed));
  EXPECT_NE(nav, nullptr);
  EXPECT_FALSE(detailed);

  // Stored: a's masks changed, XML's cleared; a scheme installed later gets its own masks, a removed one goes.
  WriteIni("[CSCSMasks]\na.vqcscs=*.u\nXML.vqcscs=\n[FNSMasks]\nbrace.vqfns=*.cc\n[FNSDetailed]\nbrace.vqfns=1\n");
  cscs::Scheme n;
  n.masks = "*.n;";
  WriteScheme("new.vqcscs", n.Text());
  RemoveScheme("a.vqcscs");
  Rescan();
  auto q = Loaded();
  // In the list's order (equal scheme names keep the folder's order).
  EXPECT_EQ(q->CSCSMasks, (std::vector<std::u16string>{u"XML.vqcscs", u"new.vqcscs=*.n;"}));
  EXPECT_EQ(q->SyntaxSchemeFor(u"/d/page.xml"), nullptr);
  EXPECT_NE(q->SyntaxSchemeFor(u"/d/f.n"), nullptr);
  EXPECT_TRUE(q->FileNavigationFor(u"/d/m.cc", nav, detailed));
  EXPECT_TRUE(detailed);
  EXPECT_FALSE(q->FileNavigationFor(u"/d/m.c", nav, detailed));

  // One bad mask disables its own list only; folding masks answer when no navigation masks exist.
  q->CSCSMasks = {u"new.vqcscs=*.n;[bad", u"XML.vqcscs=*.xml"};
  q->FNSMasks.clear();
  q->FoldingMasks = u"*.f";
  q->CompileSchemeMasks();
  EXPECT_EQ(q->SyntaxSchemeFor(u"/d/page.xml"), nullptr);
  EXPECT_TRUE(q->FileNavigationFor(u"/d/x.f", nav, detailed));
  EXPECT_EQ(nav, nullptr);
  EXPECT_FALSE(q->FileNavigationFor(u"/d/x.g", nav, detailed));
}

// After layouts were deleted, only the pairs pointing past the end take the dialog's choice.
TEST_F(TarvexPrefsTest, LayoutPairResetAfterDeletion) {
  auto p = NewPrefs();
  p->RegexTextLayout = 1;
  p->RegexTextLayoutToggleRTL = 2;
  p->ResultsTextLayout = 3;
  p->ResultsTextLayoutToggleRTL = -1;
  p->EditTextLayout = 0;
  p->EditTextLayoutToggleRTL = 6;
  p->ForumTextLayout = 7;
  p->ForumTextLayoutToggleRTL = 1;
  while (p->TextLayouts.Count() > 4) p->TextLayouts.Delete(p->TextLayouts.Count() - 1);
  p->ResetLayoutPairs(2, 3);
  EXPECT_EQ(p->RegexTextLayout, 1);
  EXPECT_EQ(p->RegexTextLayoutToggleRTL, 2);
  EXPECT_EQ(p->ResultsTextLayout, 3);
  EXPECT_EQ(p->ResultsTextLayoutToggleRTL, -1);
  EXPECT_EQ(p->EditTextLayout, 2);
  EXPECT_EQ(p->EditTextLayoutToggleRTL, 3);
  EXPECT_EQ(p->ForumTextLayout, 2);
  EXPECT_EQ(p->ForumTextLayoutToggleRTL, 3);
}

TEST_F(TarvexPrefsTest, PalettesInForce) {
  auto p = NewPrefs();
  // The built-in palettes are shared by every preferences object; the custom ones are each object's own.
  auto q = NewPrefs();
  for (int preset : {0, 1, 2, 3, 4, 5}) {
    p->SyntaxColorsPreset = q->SyntaxColorsPreset = preset;
    EXPECT_EQ(&p->GetSyntaxColors(), &q->GetSyntaxColors()) << preset;
  }
  struct Case {
    int Preset;
    int PrintAs;  // the syntax preset printed, -1 the custom printable copy
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 4}, {4, 4}, {5, 5}, {6, -1}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Preset);
    p->SyntaxColorsPreset = c.PrintAs;
    const TSyntaxColors* want = c.PrintAs < 0 ? p->SyntaxPrintColors.get() : &p->GetSyntaxColors();
    p->SyntaxColorsPreset = c.Preset;
    EXPECT_EQ(&p->GetSyntaxPrintColors(), want);
  }
  p->ResultsColorsPreset = 1;
  EXPECT_NE(&p->GetResultsColors(), p->ResultsColors.get());
  EXPECT_EQ(&p->GetResultsPrintColors(), (p->ResultsColorsPreset = 0, &p->GetResultsColors()));
  p->ResultsColorsPreset = 2;
  EXPECT_EQ(&p->GetResultsColors(), p->ResultsColors.get());
  EXPECT_EQ(&p->GetResultsPrintColors(), p->ResultsPrintColors.get());
  p->RegexColorsPreset = 3;
  EXPECT_EQ(&p->GetRegexColors(), p->RegexColors.get());
  // The printable copy is made on loading: a dark custom palette prints black on white.
  p->SyntaxColors->GetColors(0).FGColor = 0xFFFFFF;
  p->SyntaxColors->GetColors(0).BGColor = 0x000000;
  p->Save();
  p->CloseIniFile(true);
  auto l = Loaded();
  EXPECT_EQ(l->SyntaxPrintColors->GetColors(0).BGColor, 0xFFFFFFu);
  EXPECT_EQ(l->SyntaxPrintColors->GetColors(0).FGColor, 0x000000u);
  // Palettes carry their kind's editor categories.
  EXPECT_NE(l->SyntaxColors->PageBreak, nullptr);
  EXPECT_EQ(l->ResultsColors->PageBreak, nullptr);
  EXPECT_NE(l->ResultsColors->BookmarkIcons, nullptr);
}

TEST_F(TarvexPrefsTest, ExternalEditorMasks) {
  struct Case {
    const char* Extensions;
    const char* File;
    bool Want;
  } cases[] = {
      {"", "a.txt", true},
      {"*.c;*.h", "a.h", true},
      {"*.c;*.h", "a.txt", false},
      {"[bad", "a.txt", true},  // a list that does not parse restricts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Extensions) + " " + c.File);
    TTarvexEditorPrefs e;
    e.Extensions = W(c.Extensions);
    e.CompileMasks();
    EXPECT_EQ(e.Matches(u"/d/" + W(c.File), W(c.File)), c.Want);
    EXPECT_EQ(e.Clone()->Matches(u"/d/" + W(c.File), W(c.File)), c.Want);
  }
}

// Workers ask while the main thread recompiles: every answer is wholly the old rules' or wholly the new ones'.
TEST_F(TarvexPrefsTest, LookupsDuringRecompileSeeWholeRules) {
  auto p = NewPrefs();
  p->DataFormats.clear();
  p->DataFormats.push_back(std::make_unique<TTarvexDataFormatPrefs>());
  p->DataFormats[0]->FileMask = u"*.dat";
  p->DataFormats[0]->DataFormat = dfWin1251;
  p->CompileDataFormatMasks();
  std::atomic<bool> stop{false}, torn{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      while (!stop.load()) {
        const TDataFormatChoice c = p->DataFormatFor(u"/d/x.dat", u"x.dat");
        const bool old = c.DataFormat == dfWin1251 && !c.DetectXML;
        const bool fresh = c.DataFormat == dfEucJp && c.DetectXML;
        if (!old && !fresh) torn = true;
      }
    });
  for (int i = 0; i < 200; ++i) {
    auto d = std::make_unique<TTarvexDataFormatPrefs>();
    d->FileMask = u"*.dat";
    d->DataFormat = i % 2 ? dfEucJp : dfWin1251;
    d->DetectXML = i % 2;
    p->DataFormats[0] = std::move(d);
    p->CompileDataFormatMasks();
  }
  stop = true;
  for (std::thread& w : workers) w.join();
  EXPECT_FALSE(torn.load());
}

}  // namespace

namespace {

// Every setting the window declares: changed, saved, loaded into a new set and copied, it comes back; loaded and
// saved again unchanged, the settings file stays the same byte for byte.
TEST_F(TarvexPrefsTest, EveryDeclaredWindowSettingRoundTrips) {
  auto a = NewPrefs();
  for (const TSetting<TTarvexPrefs>* s : TTarvexPrefs::WindowSettings()) {
    const TSettingValue now = s->Get(*a);
    if (const bool* b = std::get_if<bool>(&now)) {
      s->Set(*a, !*b);
    } else if (const int32_t* i = std::get_if<int32_t>(&now)) {
      // A data format must stay one the program knows; the others take any number in their range.
      s->Set(*a, s->Key == u"DefaultDataFormat" ? int32_t{dfUtf8} : *i == 1 ? 2 : 1);
    } else {
      s->Set(*a, u"/x/" + s->Key);
    }
  }
  a->Save();
  a->CloseIniFile(true);
  auto b = NewPrefs();
  b->Load();
  b->CloseIniFile(false);
  auto c = NewPrefs();
  c->Assign(*b);
  for (const TSetting<TTarvexPrefs>* s : TTarvexPrefs::WindowSettings()) {
    EXPECT_TRUE(s->Get(*a) == s->Get(*b)) << plat::Utf16ToUtf8(s->Section + u"/" + s->Key);
    EXPECT_TRUE(s->Get(*a) == s->Get(*c)) << plat::Utf16ToUtf8(s->Section + u"/" + s->Key);
    EXPECT_EQ(TTarvexPrefs::FindWindowSetting(s->Section, s->Key), s);
  }
  const std::string before = testsupport::ReadBytes(plat::Utf16ToUtf8(SettingsFileName()));
  b->Save();
  b->CloseIniFile(true);
  EXPECT_EQ(testsupport::ReadBytes(plat::Utf16ToUtf8(SettingsFileName())), before);
}

}  // namespace
