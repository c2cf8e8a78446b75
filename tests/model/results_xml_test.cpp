// The stored form of the results: a model written and read back is the same model (byte-equal when written
// again), whole documents with their action, version 3 documents, and the documents the reader refuses,
// hostile numbers among them.
#include <gtest/gtest.h>

#include "model/TarvexAction.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexResults.h"
#include "platform/strings.h"
#include "support/ResultsDocument.h"
#include "support/TestFolders.h"
#include "text/VQXMLcheck.h"

namespace {

std::string Frame(std::string_view Version, std::string_view Results) {
  return testsupport::ResultsDocument(Version, Results);
}

// Reads a "results" element framed as a document of Version.
std::unique_ptr<TTarvexResults> ReadResults(const std::string& Results, std::string_view Version = "4.2",
                                            const TTarvexAction* Action = nullptr,
                                            const TResultsItemLookup& Lookup = {}) {
  TResultsOptions options = DefaultResultsOptions();
  return testsupport::ReadResultsElement(Results, options, Version, Action, Lookup);
}

std::u16string ReadError(const std::string& Results, std::string_view Version = "4.2") {
  try {
    ReadResults(Results, Version);
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}

std::string Write(const TTarvexResults& R, const TResultsOptions& Options = DefaultResultsOptions()) {
  return testsupport::ResultsElement(R, Options);
}

// A model with every kind of record: details with multi-block matches, unique counts, a binary file, a
// target with a single source, a combined target, errors, global entries and bookmarks.
std::unique_ptr<TTarvexResults> RichModel() {
  auto r = std::make_unique<TTarvexResults>();
  r->Mode = emExecute;
  r->CollectMinimum = 2;
  r->AddError(tveGlob, u"folder gone", false);

  auto a = std::make_unique<TResultsFileSource>();
  a->FileName = u"/docs/a.txt";
  a->Matched = true;
  TResultsContext* c0 = a->InsertContext(0, 1, 0, 0, 0, 10, {}, u"line one\r\n");
  TResultsContext* c1 = a->InsertContext(1, 2, 0, 0, 10, 20, {}, u"line <two>&");
  TResultsContext* c2 = a->InsertContext(2, 3, 0, 0, 20, 30, {}, u"line \u00e9\U0001F600");
  c1->SetTargetRange(100, 110);
  TResultsMatch* m1 = a->AddMatch(2, u"one", 0, 0, {}, 5, 8);
  m1->SetContext(c0, 6);
  m1->SourceReplaced = true;
  m1->SetReplacement(u"ONE");
  TResultsMatch* m2 = a->AddMatch(0, u"o\nt", 1, 2, {}, 8, 13);
  m2->SetFirstContext(c0, 9);
  m2->SetLastContext(c1, 3);
  m2->SetLastContextExtra(c2);
  TResultsFileSource* aRaw = a.get();
  r->AddFile(std::move(a), 0);

  auto b = std::make_unique<TResultsFileSource>();
  b->FileName = u"/docs/b.txt";
  b->Matched = true;
  b->AddUniqueText(u"alpha", false);
  b->AddUniqueText(u"beta", false);
  b->AddUniqueText(u"alpha", false);
  b->UniqueMatches[0]->CollectStart = 3;
  b->UniqueMatches[0]->CollectStop = 8;
  TResultsFileSource* bRaw = b.get();
  r->AddFile(std::move(b), 0);

  auto bin = std::make_unique<TResultsFileSource>();
  bin->FileName = u"/docs/c.bin";
  bin->Binary = true;
  bin->Matched = true;
  bin->ErrorType = tveException;
  bin->ErrorText = u"partly read";
  TResultsMatch* bm = bin->AddMatch(0, {}, 0, 0, std::string("\x00\xff", 2), 1, 3);
  bm->ReplaceBytes = "\x01";
  r->AddFile(std::move(bin), 0);

  auto filtered = std::make_unique<TResultsFileSource>();
  filtered->FileName = u"/docs/skip.txt";
  filtered->Filtered = true;
  filtered->SkippedProprietary = true;
  r->AddFile(std::move(filtered), 0);

  auto single = std::make_unique<TResultsFileTarget>();
  single->FileName = u"/out/a.txt";
  single->SourceFile = aRaw;
  single->BackupFileName = u"/out/a.bak";
  m1->AddToTargetText(single.get(), u"ONE", true, 5, 8);
  m2->AddToTarget(single.get(), true, 8, 13);
  r->AddFile(std::move(single), 0);

  auto combined = std::make_unique<TResultsFileTarget>();
  combined->FileName = u"/out/all.txt";
  combined->AddCombinedSource(aRaw);
  combined->AddCombinedSource(bRaw);
  for (auto& u : bRaw->UniqueMatches) combined->AddUniqueMatch(u.get());
  r->AddFile(std::move(combined), 0);

  r->Bookmarks[0] = {rbkMatch, m2};
  r->Bookmarks[1] = {rbkContext, c1};
  r->Bookmarks[3] = {rbkSourceFile, bRaw};
  r->Bookmarks[4] = {rbkTargetFile, r->TargetFiles.GetItem(1)};
  r->Bookmarks[5] = {rbkFileUnique, bRaw->UniqueMatches[1].get()};
  r->DeletedMatchCount = 5;
  r->TooManyMatches = true;
  return r;
}

// Files grouped into global entries (their own entries merged and freed), a target collecting global
// entries, and a bookmark on one.
std::unique_ptr<TTarvexResults> GroupedModel() {
  auto r = std::make_unique<TTarvexResults>();
  r->GroupMatches = r->GroupFiles = true;
  for (const char16_t* name : {u"/a", u"/b"}) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = name;
    f->Matched = true;
    f->AddUniqueText(u"x", false);
    f->AddUniqueText(name, false);
    r->AddFile(std::move(f), 0);
  }
  auto t = std::make_unique<TResultsFileTarget>();
  t->FileName = u"/all.txt";
  int64_t at = 0;
  for (auto& g : r->UniqueMatches) {
    g->CollectStart = at;
    g->CollectStop = at += 3;
    g->FileCount = 1;
    t->AddUniqueMatch(g.get());
  }
  r->AddFile(std::move(t), 0);
  r->Bookmarks[0] = {rbkGlobalUnique, r->UniqueMatches[2].get()};
  r->Bookmarks[1] = {rbkTargetFile, r->TargetFiles.GetItem(0)};
  return r;
}

}  // namespace

TEST(ResultsXML, WrittenAndReadBackToAnEqualModel) {
  auto r = RichModel();
  TResultsOptions options = DefaultResultsOptions();
  options.SortFiles = rsfTotalDec;
  const std::string first = Write(*r, options);
  TMemoryStream stream(Frame("4.2", first));
  TTarvexXMLReader reader(stream);
  ReadXMLFileStart(reader, u"");
  TResultsOptions readOptions;
  auto back = TTarvexResults::CreateFromXML(reader, readOptions, nullptr, {});
  back->CollectMinimum = 2;
  EXPECT_EQ(readOptions, options);
  EXPECT_EQ(Write(*back, options), first);

  EXPECT_EQ(back->MatchedFileCount, r->MatchedFileCount);
  EXPECT_EQ(back->MatchCount, r->MatchCount);
  EXPECT_EQ(back->StoredMatchCount, r->StoredMatchCount);
  EXPECT_EQ(back->FilteredFileCount, 1);
  EXPECT_TRUE(back->TooManyMatches);
  ASSERT_EQ(back->SourceFiles.Count(), 4);
  ASSERT_EQ(back->TargetFiles.Count(), 2);
  const TResultsFileSource& a = *back->SourceFiles.GetItem(0);
  ASSERT_EQ(a.Matches.size(), 2u);
  EXPECT_EQ(a.Matches[1]->FirstContext, a.Contexts[0].get());
  EXPECT_EQ(a.Matches[1]->LastContext, a.Contexts[1].get());
  EXPECT_EQ(a.Matches[1]->LastContextExtra, a.Contexts[2].get());
  EXPECT_EQ(a.Contexts[2]->Text, u"line \u00e9\U0001F600");
  EXPECT_EQ(a.Contexts[0]->Text, u"line one\r\n");
  EXPECT_EQ(a.Matches[1]->Text, u"o\nt");
  EXPECT_EQ(a.TargetFile, back->TargetFiles.GetItem(0));
  EXPECT_EQ(back->TargetFiles.GetItem(0)->Replacements.size(), 2u);  // taken from the single source
  EXPECT_EQ(a.Matches[0]->Target, back->TargetFiles.GetItem(0));
  const TResultsFileSource& bin = *back->SourceFiles.GetItem(2);
  EXPECT_EQ(bin.Matches[0]->Bytes, std::string("\x00\xff", 2));
  EXPECT_EQ(bin.ErrorText, u"partly read");
  EXPECT_EQ(back->Bookmarks[2].Kind, rbkNone);
  EXPECT_EQ(back->Bookmarks[5].Kind, rbkFileUnique);
  EXPECT_EQ(back->ErrorCount(), 1);
  EXPECT_EQ(back->TargetFiles.GetItem(1)->Collected.size(), 2u);
  EXPECT_EQ(back->TargetFiles.GetItem(1)->CombinedFiles->Count(), 2);
  EXPECT_TRUE(back->HasFileUniques);  // entries are rebuilt from the kept matches

  auto g = GroupedModel();
  const std::string grouped = Write(*g);
  auto gBack = ReadResults(grouped);
  EXPECT_EQ(Write(*gBack), grouped);
  EXPECT_FALSE(gBack->HasFileUniques);
  ASSERT_EQ(gBack->UniqueMatches.size(), 3u);
  EXPECT_EQ(gBack->UniqueMatches[2]->MatchCount, 2);  // "x" in both files
  EXPECT_EQ(gBack->Bookmarks[0].Object, gBack->UniqueMatches[2].get());
  EXPECT_EQ(gBack->TargetFiles.GetItem(0)->Collected[2], gBack->UniqueMatches[2].get());
  EXPECT_EQ(gBack->UniqueMatches[2]->Target, gBack->TargetFiles.GetItem(0));
}

TEST(ResultsXML, CountsAreStoredSaturated) {
  TTarvexResults r;
  r.MatchCount = int64_t{5} << 32;
  const std::string xml = Write(r);
  EXPECT_NE(xml.find("matchcount=\"2147483647\""), std::string::npos);
}

TEST(ResultsXML, WholeDocumentWithItsAction) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  auto r = RichModel();
  TTarvexAction action;
  action.ActionType = atSearch;
  TMemoryStream stream;
  SaveResultsDocument(stream, *r, DefaultResultsOptions(), action);
  stream.Seek(0, TSeekOrigin::soBeginning);
  TResultsOptions options;
  std::unique_ptr<TTarvexAction> readAction;
  auto back = LoadResultsDocument(stream, u"/tmp/x.tvr", options, readAction, ResultsLookupInTree(drive));
  ASSERT_TRUE(readAction);
  EXPECT_EQ(readAction->ActionType, atSearch);
  EXPECT_EQ(options, DefaultResultsOptions());
  auto* item = dynamic_cast<TFSFile*>(drive.FindPath(u"/docs/a.txt", false, false, false, false, false));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->SourceResults(), back->SourceFiles.GetItem(0));
  EXPECT_TRUE(item->Matched);
  auto* target = dynamic_cast<TFSFile*>(drive.FindPath(u"/out/a.txt", false, false, false, false, false));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->TargetResults(), back->TargetFiles.GetItem(0));
  EXPECT_TRUE(item->Parent->HasResults);
  EXPECT_EQ(item->Parent->MatchedFiles, 3);  // a.txt, b.txt and c.bin
  EXPECT_EQ(drive.MatchedFiles, 3);
  back.reset();
  EXPECT_EQ(item->SourceResults(), nullptr);
}

TEST(ResultsXML, ContextReferences) {
  const std::string ctx = "<context filestart=\"0\" filestop=\"5\"/><context filestart=\"5\" filestop=\"9\"/>";
  // Only a last context: it is both ends.
  auto r = ReadResults("<results mode=\"preview\"><file><filename>/a</filename>" + ctx +
                       "<match filestart=\"1\" filestop=\"2\" lastcontext=\"1\"/></file></results>");
  const TResultsFileSource& f = *r->SourceFiles.GetItem(0);
  EXPECT_EQ(f.Matches[0]->FirstContext, f.Contexts[1].get());
  EXPECT_EQ(f.Matches[0]->LastContext, f.Contexts[1].get());

  EXPECT_EQ(ReadError("<results><file><filename>/a</filename>" + ctx +
                      "<match filestart=\"1\" filestop=\"2\" firstcontext=\"1\" lastcontext=\"0\"/></file></results>"),
            u"Context references firstcontextextra, firstcontext, lastcontext, and lastcontextextra must increase in "
            u"that order in elements of type ResultsMatch.");
  const std::u16string bad =
      ReadError("<results><file><filename>/a</filename><match filestart=\"1\" filestop=\"2\" firstcontext=\"0\"/>" +
                ctx + "</file></results>");
  EXPECT_NE(bad.find(u"All <context> elements must appear before all <match> elements"), std::u16string::npos);
}

TEST(ResultsXML, RefusedDocuments) {
  const std::string file = "<file><filename>/a</filename><match filestart=\"1\" filestop=\"2\"/></file>";
  const std::u16string order = u"All <file> elements must appear before all <targetfile> elements in the Results type.";
  struct Case {
    std::string Body;
    std::u16string Contains;
  };
  const Case cases[] = {
      {"<filetarget><filename>/t</filename></filetarget>" + file, order},
      {file + "<filetarget sourcefile=\"0\"><filename>/t</filename></filetarget>" + file, order},
      {file + "<filetarget><filename>/t</filename><replacement file=\"0\" match=\"0\"/>"
              "<replacement file=\"0\" match=\"0\"/></filetarget>",
       u"The match indicated by <replacement> element 1 for target file /t was already referenced by another "
       u"<replacement> element"},
      // Hostile numbers.
      {file + "<filetarget><filename>/t</filename><replacement file=\"0\" match=\"1\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><replacement file=\"7\" match=\"0\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><replacement file=\"-1\" match=\"0\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><replacement file=\"0\" match=\"99999999999999999999\"/>"
              "</filetarget>",
       u"xsd:long"},
      {file + "<filetarget><filename>/t</filename><replacement file=\"0\"/></filetarget>", u"match"},
      {file + "<filetarget><filename>/t</filename><replacement match=\"0\"/></filetarget>", u"file"},
      {file + "<filetarget sourcefile=\"3\"><filename>/t</filename></filetarget>", u"index"},
      {file + "<filetarget sourcefile=\"x\"><filename>/t</filename></filetarget>", u"xsd:long"},
      {file + "<filetarget><filename>/t</filename><collected file=\"0\" unique=\"4\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><collected unique=\"2147483648\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><collected file=\"2\" unique=\"0\"/></filetarget>", u"index"},
      {file + "<filetarget><filename>/t</filename><combinedfiles>0</combinedfiles><combinedfiles/></filetarget>",
       u"only once"},
      {"<options display=\"wide\"/>", u"wide"},
      {"<options><x/></options>", u"must be empty"},
      {"<nonsense/>", u"nonsense"},
      {"<file><filename>/a</filename><section/></file>", u"section"},  // version 3 only
  };
  for (const Case& c : cases) {
    const std::u16string error = ReadError("<results>" + c.Body + "</results>");
    EXPECT_NE(error.find(c.Contains), std::u16string::npos) << c.Body << " -> " << plat::Utf16ToUtf8(error);
  }
}

TEST(ResultsXML, LenientReading) {
  // Out-of-range numbers of "combinedfiles" are ignored; any separator works.
  auto r = ReadResults(
      "<results><file><filename>/a</filename></file><file><filename>/b</filename></file>"
      "<filetarget><filename>/t</filename><combinedfiles>1; 9 -0,4000000000</combinedfiles></filetarget></results>");
  const TResultsFileTarget& t = *r->TargetFiles.GetItem(0);
  ASSERT_EQ(t.CombinedFiles->Count(), 2);
  EXPECT_EQ(t.CombinedFiles->GetItem(0)->FileName, u"/b");
  EXPECT_EQ(t.CombinedFiles->GetItem(1)->FileName, u"/a");

  // Eleven bookmarks: the eleventh is skipped; one without attributes leaves its slot empty; indexes out of
  // range give empty slots.
  std::string marks;
  for (int i = 0; i < 11; ++i)
    marks += i == 1 ? "<bookmark/>" : (i == 2 ? "<bookmark file=\"9\"/>" : "<bookmark file=\"0\"/>");
  auto b = ReadResults("<results><file><filename>/a</filename></file>" + marks + "</results>");
  EXPECT_EQ(b->Bookmarks[0].Kind, rbkSourceFile);
  EXPECT_EQ(b->Bookmarks[1].Kind, rbkNone);
  EXPECT_EQ(b->Bookmarks[2].Kind, rbkNone);
  EXPECT_EQ(b->Bookmarks[9].Kind, rbkSourceFile);

  // A collected global entry is found although the global entries come after the targets.
  auto g = ReadResults(
      "<results><file><filename>/a</filename></file><filetarget><filename>/t</filename><collected unique=\"1\"/>"
      "</filetarget><match matchcount=\"2\" filecount=\"1\">x</match><match matchcount=\"1\" filecount=\"1\">y</match>"
      "</results>");
  ASSERT_EQ(g->TargetFiles.GetItem(0)->Collected.size(), 1u);
  EXPECT_EQ(g->TargetFiles.GetItem(0)->Collected[0]->Text, u"y");
  EXPECT_EQ(g->UniqueMatchCount, 2);
}

TEST(ResultsXML, Version3Documents) {
  // More than 100,000 counted matches read in execute mode without grouping: not all are kept.
  auto many = ReadResults("<results mode=\"execute\" matchcount=\"200000\"/>", "3.1");
  EXPECT_TRUE(many->TooManyMatches);
  auto quick = ReadResults("<results mode=\"quick\" matchcount=\"200000\"/>", "3.1");
  EXPECT_FALSE(quick->TooManyMatches);
  auto v4 = ReadResults("<results mode=\"execute\" matchcount=\"200000\"/>", "4.2");
  EXPECT_FALSE(v4->TooManyMatches);

  // A section with its data and two matches: context positions count characters of the data (UTF-8 "é" is two
  // bytes, one character).
  const std::string hex = "6C C3 A9 20 61 62 20 63 64";  // "lé ab cd"
  auto s = ReadResults(
      "<results mode=\"preview\" matchcount=\"2\"><file filefindermatch=\"1\" matchcount=\"2\"><filename>/a</filename>"
      "<section filestart=\"100\" filestop=\"109\" number=\"7\"><data format=\"utf8\">" +
          hex +
          "</data>"
          "<match filestart=\"104\" filestop=\"106\" sectionstart=\"4\" sectionstop=\"6\" step=\"0\"><text>ab</text>"
          "</match><match filestart=\"107\" filestop=\"109\" sectionstart=\"7\" sectionstop=\"9\"><text>cd</text>"
          "<replacement>CD</replacement></match></section></file></results>",
      "3.1");
  const TResultsFileSource& f = *s->SourceFiles.GetItem(0);
  ASSERT_EQ(f.Contexts.size(), 1u);
  EXPECT_EQ(f.Contexts[0]->Text, u"l\u00e9 ab cd");
  EXPECT_EQ(f.Contexts[0]->ContextNumber, 7);
  ASSERT_EQ(f.Matches.size(), 2u);
  EXPECT_EQ(f.Matches[0]->ContextStart, 4);
  EXPECT_EQ(f.Matches[0]->ContextStop, 6);
  EXPECT_EQ(f.Matches[1]->ContextStart, 7);
  EXPECT_EQ(f.Matches[1]->ContextStop, 9);
  EXPECT_EQ(f.Matches[1]->Replacement, u"CD");
  EXPECT_EQ(f.Matches[0]->FirstContext, f.Contexts[0].get());
  EXPECT_EQ(s->StoredMatchCount, 2);

  // Step data makes one context per step.
  auto steps = ReadResults(
      "<results><file><filename>/a</filename><section filestart=\"0\" filestop=\"2\">"
      "<step><sectiondata format=\"utf8\">6162</sectiondata></step>"
      "<step index=\"2\"><sectiondata format=\"utf8\">4142</sectiondata></step>"
      "<match filestart=\"0\" filestop=\"1\" sectionstart=\"1\" sectionstop=\"2\" step=\"2\"/></section></file>"
      "</results>",
      "3.4");
  const TResultsFileSource& sf = *steps->SourceFiles.GetItem(0);
  ASSERT_EQ(sf.Contexts.size(), 2u);
  EXPECT_EQ(sf.Contexts[1]->Text, u"AB");
  EXPECT_EQ(sf.Contexts[1]->MainStep, 2);
  EXPECT_EQ(sf.Matches[0]->FirstContext, sf.Contexts[1].get());
  EXPECT_EQ(sf.Matches[0]->ContextStart, 2);

  struct Case {
    std::string Section;
    std::u16string Contains;
  };
  const Case cases[] = {
      {"<match filestart=\"0\" filestop=\"1\"/>", u"ResultsSection/data must be stored before"},
      {"<step><sectiondata format=\"utf8\">61</sectiondata></step><match step=\"3\"/>",
       u"must correspond with a ResultsMatchStep"},
      {"<step index=\"2\"><sectiondata format=\"utf8\">61</sectiondata></step>"
       "<step index=\"1\"><sectiondata format=\"utf8\">61</sectiondata></step>",
       u"sequential order"},
  };
  for (const Case& c : cases) {
    const std::u16string error =
        ReadError("<results><file><filename>/a</filename><section>" + c.Section + "</section></file></results>", "3.1");
    EXPECT_NE(error.find(c.Contains), std::u16string::npos) << c.Section;
  }
  EXPECT_EQ(ReadError("<results><file><filename>/a</filename><targetfile>/t</targetfile></file></results>", "3.1"),
            u"Reading v3 targetfile not yet implemented");
  auto t = ReadResults("<results><targetfile>/t</targetfile><backupfile>/t.bak</backupfile></results>", "3.3");
  EXPECT_EQ(t->TargetFiles.GetItem(0)->BackupFileName, u"/t.bak");
}

TEST(ResultsXML, FilesForTools) {
  testsupport::TTempFolder folder;
  const std::u16string name = folder.Name("run.tvr");
  auto r = RichModel();
  TTarvexAction action;
  SaveResultsFile(name, *r, DefaultResultsOptions(), action);
  TResultsOptions options;
  std::unique_ptr<TTarvexAction> readAction;
  auto back = LoadResultsFile(name, options, readAction, {});
  EXPECT_EQ(Write(*back), Write(*ReadResults(Write(*r))));
  EXPECT_THROW(LoadResultsFile(name + u".missing", options, readAction, {}), Exception);
}

// File names that are not UTF-8 (each byte that is not held as a lone surrogate), with controls, line breaks
// and supplementary characters: the saved document is well-formed (our check, and xmllint where installed)
// and each name reads back to the same bytes. The same document as earlier versions wrote it (three-byte
// surrogates) is refused by the check and still read to the same names.
TEST(ResultsXML, NamesThatAreNotUtf8AreStoredWellFormedAndReadBackToTheirBytes) {
  const std::string names[] = {"/d/caf\xE9.txt", "/d/\xFF\xFE\x80",          "/d/a\nb\rc.txt",
                               "/d/x\x01\x1By",  "/d/e\xF0\x9F\x98\x80.txt", "/d/\xED\xA0\x80 half"};
  TTarvexResults r;
  for (const std::string& name : names) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = plat::FileNameToUnicode(name);
    f->Matched = true;
    r.AddFile(std::move(f), 0);
  }
  testsupport::TTempFolder folder;
  const std::u16string file = folder.Name("names.tvr");
  TTarvexAction action;
  SaveResultsFile(file, r, DefaultResultsOptions(), action);
  const std::string saved = testsupport::ReadBytes(folder.Bytes("names.tvr"));
  TMemoryStream stream(saved);
  EXPECT_EQ(CheckXMLWellFormed(stream), "");
  // A line break stays inside its name: escaped, never written as it is.
  EXPECT_NE(saved.find("/d/a&#10;b&#13;c.txt"), std::string::npos);

  const auto namesOf = [](const TTarvexResults& Back) {
    std::vector<std::string> bytes;
    for (const TResultsFileSource* f : Back.SourceFiles) bytes.push_back(plat::UnicodeToFileName(f->FileName));
    return bytes;
  };
  const std::vector<std::string> expected(std::begin(names), std::end(names));
  TResultsOptions options;
  std::unique_ptr<TTarvexAction> readAction;
  EXPECT_EQ(namesOf(*LoadResultsFile(file, options, readAction, {})), expected);

  // Each unit XML cannot hold as the earlier writer put it: its own three UTF-8 bytes (controls raw).
  std::string earlier = saved;
  for (size_t at; (at = earlier.find("&#x10")) != std::string::npos;) {
    const auto unit = static_cast<char16_t>(std::stoi(earlier.substr(at + 5, 4), nullptr, 16));
    std::string form(1, static_cast<char>(unit));
    if (unit >= 0x800)
      form = {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
              static_cast<char>(0x80 | (unit & 0x3F))};
    earlier.replace(at, 10, form);
  }
  testsupport::WriteBytes(folder.Bytes("earlier.tvr"), earlier);
  TMemoryStream earlierStream(earlier);
  EXPECT_NE(CheckXMLWellFormed(earlierStream), "");
  readAction.reset();
  EXPECT_EQ(namesOf(*LoadResultsFile(folder.Name("earlier.tvr"), options, readAction, {})), expected);

  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed: the saved file was checked by our check only";
  EXPECT_EQ(std::system(("xmllint --noout '" + folder.Bytes("names.tvr") + "'").c_str()), 0);
  EXPECT_NE(std::system(("xmllint --noout '" + folder.Bytes("earlier.tvr") + "' 2>/dev/null").c_str()), 0);
}

TEST(ResultsXML, NumbersOfAttributes) {
  struct Case {
    const char* Text;
    int64_t Value;  // INT64_MIN + 1: refused
  };
  constexpr int64_t kRefused = INT64_MIN + 1;
  const Case cases[] = {{"5", 5},
                        {" +7 ", 7},
                        {"-12", -12},
                        {"9223372036854775807", INT64_MAX},
                        {"-9223372036854775808", INT64_MIN},
                        {"9223372036854775808", kRefused},
                        {"99999999999999999999", kRefused},
                        {"1e3", kRefused},
                        {"", kRefused},
                        {"-", kRefused},
                        {"0x10", kRefused}};
  for (const Case& c : cases) {
    const std::string doc = std::string("<results matchcount=\"") + c.Text + "\"/>";
    if (c.Value == kRefused) {
      EXPECT_NE(ReadError(doc).find(u"xsd:long"), std::u16string::npos) << c.Text;
    } else {
      EXPECT_EQ(ReadResults(doc)->MatchCount, c.Value) << c.Text;
    }
  }
}

TEST(ResultsXML, RecordsOfArchivesLinkWithTheArchiveItem) {
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* folder = drive.AddFolder(u"d");
  TFSArchive* archive = AddArchive(folder, u"a.zip", afZipArchive);
  archive->SetFileInfo(45000, 10);
  auto r = ReadResults(
      "<results><file filefindermatch=\"true\"><filename>/d/a.zip</filename></file>"
      "<file><filename>/d/b.txt</filename></file></results>",
      "4.2", nullptr, ResultsLookupInTree(drive));
  const TResultsFileSource* a = r->SourceFiles.GetItem(0);
  EXPECT_EQ(a->ArchiveItem, archive);
  EXPECT_EQ(a->FileItem, nullptr);
  EXPECT_EQ(archive->SourceResults, a);
  EXPECT_TRUE(archive->Matched);
  EXPECT_EQ(a->FileDate(), 45000);
  EXPECT_NE(r->SourceFiles.GetItem(1)->FileItem, nullptr);  // a path not in the tree becomes a file item
  r.reset();
  EXPECT_EQ(archive->SourceResults, nullptr);

  // A lookup that answers with a plain folder: such an item cannot stand for a results file.
  const TResultsItemLookup toFolder = [folder](std::u16string_view) -> TFSItem* { return folder; };
  std::u16string error;
  try {
    ReadResults("<results><file><filename>/d</filename></file></results>", "4.2", nullptr, toFolder);
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, u"\"/d\" in the results is a folder, not a file or an archive");
}
