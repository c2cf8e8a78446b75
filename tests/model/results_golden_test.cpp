// The stored results held against committed documents: a results model built here, meeting every condition
// under which an element or attribute is written, is saved as a ".tvr" document and as the results of a
// sequence step (".tvsr"), compared byte for byte with tests/model/data/results/, and read back through the
// loaders to the same counts, options, files, targets, distinct matches and bookmarks.
//
// After a deliberate change of the stored form, TARVEX_UPDATE_GOLDEN=1 rewrites the committed files (review
// the diff before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "model/TarvexLoaders.h"
#include "model/TarvexResultsXMLWrite.h"
#include "platform/stream.h"
#include "support/TestPaths.h"

namespace {

const std::string kGoldenFolder = std::string(TARVEX_TEST_DATA) + "/results/";

// Match text that XML 1.0 cannot hold as it is: every C0 control character (LF and CR among them, which the
// writer escapes), the end of a CDATA section and a lone surrogate, written as references. Our reader takes it
// back unchanged.
std::u16string ControlText() {
  std::u16string text = u"ctl:";
  for (char16_t c = 1; c < 0x20; ++c) text += c;
  text += u"]]>";
  text += char16_t(0xD800);
  text += u"end";
  return text;
}

// ---- A model written field by field, independently of the XML writer, to compare models.

std::string Units(std::u16string_view Text) {
  std::string out;
  char buf[8];
  for (char16_t c : Text) {
    if (c >= 0x20 && c < 0x7F && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::string Hex(std::string_view Bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : Bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

template <class TList, class T>
int IndexIn(const TList& List, const T* Item) {
  for (size_t i = 0; i < List.size(); ++i)
    if (List[i].get() == Item) return static_cast<int>(i);
  return -1;
}

int SourceIndex(const TTarvexResults& R, const TResultsFileSource* F) {
  for (int32_t i = 0; i < R.SourceFiles.Count(); ++i)
    if (R.SourceFiles.GetItem(i) == F) return i;
  return -1;
}

// The model as text: what a stored document must carry from one model to the next.
std::string Describe(const TTarvexResults& R, const TResultsOptions& O) {
  std::ostringstream s;
  s << "mode " << int(R.Mode) << " filtered " << R.FilteredFileCount << " matched " << R.MatchedFileCount << " matches "
    << R.MatchCount << " stored " << R.StoredMatchCount << " unique " << R.UniqueMatchCount << " deleted "
    << R.DeletedMatchCount << "/" << R.DeletedUniqueMatchCount << " toomany " << R.TooManyMatches << "\noptions "
    << int(O.Display) << int(O.Group) << int(O.Totals) << int(O.SortFiles) << int(O.SortMatches) << int(O.Replace)
    << "\n";
  for (int32_t i = 0; i < R.ErrorCount(); ++i)
    s << "error " << int(R.GetErrorType(i)) << " " << Units(R.GetErrorText(i)) << "\n";
  for (const TResultsFileSource* f : R.SourceFiles) {
    s << "file " << Units(f->FileName) << " bin " << f->Binary << f->SkippedBinary << f->SkippedProprietary
      << f->Filtered << f->Matched << " count " << f->MatchCount() << " unique " << f->UniqueMatchCount << " details "
      << f->HasDetails << " error " << int(f->ErrorType) << " " << Units(f->ErrorText) << "\n";
    for (const auto& c : f->Contexts)
      s << "  context " << c->FileStart << "-" << c->FileStop << " " << c->TargetStart << "-" << c->TargetStop << " n"
        << c->ContextNumber << " s" << c->SectionStep << " m" << c->MainStep << " " << Units(c->Text) << " "
        << Hex(c->Bytes) << "\n";
    for (const auto& m : f->Matches)
      s << "  match t" << m->SearchTerm << " " << m->FileStart << "-" << m->FileStop << " " << m->TargetStart << "-"
        << m->TargetStop << " c" << m->ContextStart << "-" << m->ContextStop << " ctx "
        << IndexIn(f->Contexts, m->FirstContextExtra) << "," << IndexIn(f->Contexts, m->FirstContext) << ","
        << IndexIn(f->Contexts, m->LastContext) << "," << IndexIn(f->Contexts, m->LastContextExtra) << " n"
        << m->ContextNumber << " s" << m->SectionStep << " m" << m->MainStep << " r" << m->SourceReplaced
        << m->TargetReplaced << " " << Units(m->Text) << " " << Hex(m->Bytes) << " -> " << Units(m->Replacement) << " "
        << Hex(m->ReplaceBytes) << "\n";
    if (!f->HasDetails)
      for (const auto& u : f->UniqueMatches)
        s << "  unique " << u->MatchCount << " " << u->CollectStart << "-" << u->CollectStop << " " << Units(u->Text)
          << " " << Hex(u->Bytes) << "\n";
  }
  for (const TResultsFileTarget* t : R.TargetFiles) {
    s << "target " << Units(t->FileName) << " bin " << t->Binary << " source " << SourceIndex(R, t->SourceFile)
      << " backup " << Units(t->BackupFileName) << " combined";
    if (t->CombinedFiles)
      for (const TResultsFileSource* c : *t->CombinedFiles) s << " " << SourceIndex(R, c);
    s << "\n";
    for (const TResultsMatch* m : t->Replacements)
      s << "  replacement " << SourceIndex(R, m->Source) << "/" << IndexIn(m->Source->Matches, m) << "\n";
    for (const TResultsUniqueMatch* u : t->Collected) {
      if (const auto* fu = dynamic_cast<const TResultsUniqueFileMatch*>(u))
        s << "  collected " << SourceIndex(R, fu->Source) << "/" << IndexIn(fu->Source->UniqueMatches, fu) << "\n";
      else
        s << "  collected global " << IndexIn(R.UniqueMatches, static_cast<const TResultsUniqueGlobalMatch*>(u))
          << "\n";
    }
  }
  for (const auto& g : R.UniqueMatches)
    s << "global " << g->MatchCount << " files " << g->FileCount << " " << g->CollectStart << "-" << g->CollectStop
      << " " << Units(g->Text) << " " << Hex(g->Bytes) << "\n";
  for (size_t i = 0; i < R.Bookmarks.size(); ++i) {
    const TResultsBookmark& b = R.Bookmarks[i];
    if (b.Kind == rbkNone) continue;
    s << "bookmark " << i << " kind " << int(b.Kind) << " ";
    switch (b.Kind) {
      case rbkSourceFile: s << SourceIndex(R, static_cast<const TResultsFileSource*>(b.Object)); break;
      case rbkTargetFile:
        for (int32_t t = 0; t < R.TargetFiles.Count(); ++t)
          if (R.TargetFiles.GetItem(t) == b.Object) s << t;
        break;
      case rbkMatch: {
        const auto* m = static_cast<const TResultsMatch*>(b.Object);
        s << SourceIndex(R, m->Source) << "/" << IndexIn(m->Source->Matches, m);
        break;
      }
      case rbkContext: {
        const auto* c = static_cast<const TResultsContext*>(b.Object);
        s << SourceIndex(R, c->Source) << "/" << IndexIn(c->Source->Contexts, c);
        break;
      }
      case rbkFileUnique: {
        const auto* u = static_cast<const TResultsUniqueFileMatch*>(b.Object);
        s << SourceIndex(R, u->Source) << "/" << IndexIn(u->Source->UniqueMatches, u);
        break;
      }
      case rbkGlobalUnique:
        s << IndexIn(R.UniqueMatches, static_cast<const TResultsUniqueGlobalMatch*>(b.Object));
        break;
      case rbkNone: break;
    }
    s << "\n";
  }
  return s.str();
}

// ---- The models.

// A searched file of the selection, linked with its item as a run links it.
TResultsFileSource* AddSource(TTarvexResults& R, TTarvexFileSelection& Selection, std::u16string_view Path,
                              const std::function<void(TResultsFileSource&)>& Fill) {
  auto* item = dynamic_cast<TFSFile*>(Selection.FindPath(Path, false, false, true, false));
  EXPECT_NE(item, nullptr);
  auto f = R.CreateFileSource(item);
  for (TFSFolder* folder = item->Parent; folder; folder = folder->Parent) folder->HasResults = true;
  Fill(*f);
  TResultsFileSource* raw = f.get();
  R.AddFile(std::move(f), 0);
  return raw;
}

TResultsFileTarget* AddTarget(TTarvexResults& R, TTarvexFileSelection& Selection, std::u16string_view Path,
                              const std::function<void(TResultsFileTarget&)>& Fill) {
  auto* item = dynamic_cast<TFSFile*>(Selection.FindPath(Path, false, false, true, false));
  EXPECT_NE(item, nullptr);
  auto t = std::make_unique<TResultsFileTarget>();
  t->FileName = std::u16string(Path);
  t->SetFileItem(item);
  Fill(*t);
  TResultsFileTarget* raw = t.get();
  R.AddFile(std::move(t), 0);
  return raw;
}

std::unique_ptr<TTarvexAction> ReplaceAction() {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  a->ActionType = atReplace;
  a->SearchType = stLiteral;
  a->SearchText = u"needle";
  a->ReplaceText = u"thread";
  return a;
}

// A replace run with every kind of searched file and target: files 0 and 3 write into a combined target
// together with the entries of file 2 ("combinedfiles" 0,2,3), file 1 and the binary file 4 have targets of
// their own, files 5 to 7 are skipped, filtered or unmatched; two overall errors; bookmarks in slots 2 and 5.
std::unique_ptr<TTarvexResults> ReplaceRun(TTarvexFileSelection& Selection, const TTarvexAction& Action) {
  auto r = std::make_unique<TTarvexResults>();
  r->SetupForAction(Action);
  r->Mode = emExecute;
  r->FilteredFileCount = 1;
  r->AddError(tveGlob, u"The folder /work/gone was not found.", false);
  r->AddError(tveWarnNoResults, u"", false);

  TResultsMatch *n0 = nullptr, *n1 = nullptr, *l0 = nullptr, *spanning = nullptr;
  TResultsContext* second = nullptr;
  AddSource(*r, Selection, u"/work/docs/notes.txt", [&](TResultsFileSource& f) {
    f.Matched = true;
    TResultsContext* c = f.InsertContext(0, 3, 0, 0, 40, 60, {}, u"\ta needle & a <needle>\r\n");
    n0 = f.AddMatch(0, u"needle", 0, 0, {}, 43, 49);
    n0->SetContext(c, 4);
    n1 = f.AddMatch(0, u"needle", 0, 0, {}, 55, 61);
    n1->SetContext(c, 16);
  });
  AddSource(*r, Selection, u"/work/docs/readme.txt", [&](TResultsFileSource& f) {
    f.Matched = true;
    // Contexts: an extra one before, two the second match spans, an extra one after.
    TResultsContext* before = f.InsertContext(0, 1, 0, 0, 0, 12, {}, u"Title line\r\n");
    TResultsContext* first = f.InsertContext(1, 2, 0, 0, 12, 30, {}, u"the needle ends ne");
    second = f.InsertContext(2, 3, 0, 0, 30, 50, {}, u"edle here  ");
    TResultsContext* after = f.InsertContext(3, 4, 1, 2, 50, 64, {}, ControlText());
    first->SetTargetRange(12, 30);
    TResultsMatch* inside = f.AddMatch(0, u"needle", 0, 0, {}, 16, 22);
    inside->SetContext(first, 5);
    spanning = f.AddMatch(1, u"ne\r\nedle", 1, 2, {}, 28, 34);
    spanning->SetFirstContext(first, 17);
    spanning->SetLastContext(second, 5);
    spanning->SetFirstContextExtra(before);
    spanning->SetLastContextExtra(after);
    spanning->SourceReplaced = true;
    TResultsMatch* odd = f.AddMatch(2, ControlText(), 1, 0, {}, 52, 60);
    odd->SetContext(after, 3);
  });
  TResultsFileSource* list = AddSource(*r, Selection, u"/work/docs/list.txt", [&](TResultsFileSource& f) {
    f.Matched = true;
    f.AddUniqueText(u"needle", true);
    f.AddUniqueText(u"needle", true);
    f.AddUniqueText(u"<needle> & ]]>", true);
  });
  AddSource(*r, Selection, u"/work/docs/more.txt", [&](TResultsFileSource& f) {
    f.Matched = true;
    TResultsContext* c = f.InsertContext(0, 0, 0, 0, 0, 6, {}, u"needle");
    l0 = f.AddMatch(0, u"needle", 0, 0, {}, 0, 6);
    l0->SetContext(c, 1);
  });
  AddSource(*r, Selection, u"/work/docs/data.bin", [&](TResultsFileSource& f) {
    f.Matched = true;
    f.Binary = true;
    TResultsContext* c = f.InsertContext(0, 0, 0, 0, 0, 8, std::string("\x00\xff\x00\xff\x4e\x45\x00\x01", 8), {});
    TResultsMatch* m = f.AddMatch(0, {}, 0, 0, std::string("\x00\xff", 2), 2, 4);
    m->SetContext(c, 3);
    f.InsertContext(1, 0, 0, 0, 8, 8, {}, {});  // an empty block: neither text nor bytes
  });
  AddSource(*r, Selection, u"/work/docs/photo.jpg", [&](TResultsFileSource& f) {
    f.SkippedBinary = true;
    f.ErrorType = tveFileOpen;
    f.ErrorText = u"Permission denied";
  });
  AddSource(*r, Selection, u"/work/docs/report.doc", [&](TResultsFileSource& f) {
    f.SkippedProprietary = true;
    f.Filtered = true;
  });
  AddSource(*r, Selection, u"/work/docs/plain.txt", [](TResultsFileSource&) {});

  // Written in the order the results received them: the combined target first.
  AddTarget(*r, Selection, u"/work/out/combined.txt", [&](TResultsFileTarget& t) {
    for (int i : {0, 2, 3}) t.AddCombinedSource(r->SourceFiles.GetItem(i));
    n0->AddToTargetText(&t, u"thread", true, 0, 6);
    l0->AddToTargetText(&t, u"thread", true, 20, 26);
    n1->AddToTargetText(&t, u"thread", true, 10, 16);
    list->UniqueMatches[1]->CollectStart = 30;
    list->UniqueMatches[1]->CollectStop = 36;
    t.AddUniqueMatch(list->UniqueMatches[1].get());
    t.AddUniqueMatch(list->UniqueMatches[0].get());
  });
  AddTarget(*r, Selection, u"/work/out/readme.txt", [&](TResultsFileTarget& t) {
    TResultsFileSource& readme = *r->SourceFiles.GetItem(1);
    t.SourceFile = &readme;
    t.BackupFileName = u"/work/backup/readme.txt";
    for (size_t i = 0; i < readme.Matches.size(); ++i)
      readme.Matches[i]->AddToTargetText(&t, i == 1 ? u"thread" : u"", i != 2, int64_t(i) * 10, int64_t(i) * 10 + 6);
  });
  AddTarget(*r, Selection, u"/work/out/data.bin", [&](TResultsFileTarget& t) {
    TResultsFileSource& data = *r->SourceFiles.GetItem(4);
    t.SourceFile = &data;
    t.Binary = true;
    data.Matches[0]->AddToTargetBytes(&t, std::string("\xff\x00\x7f", 3), true, 2, 5);
  });
  r->Bookmarks[1] = {rbkMatch, spanning};
  r->Bookmarks[4] = {rbkContext, second};
  return r;
}

std::unique_ptr<TTarvexAction> CollectAction() {
  auto a = std::make_unique<TTarvexAction>();
  a->Reset();
  a->ActionType = atCollect;
  a->SearchType = stLiteral;
  a->SearchText = u"word";
  a->GroupMatches = a->GroupFiles = true;
  a->CollectMinimum = 2;
  return a;
}

// A collect run grouping identical matches over all files: the files' entries merged into global ones (those
// seen once removed by the minimum of 2), a target collecting global entries, bookmarks on a global entry, a
// searched file and the target.
std::unique_ptr<TTarvexResults> CollectRun(TTarvexFileSelection& Selection, const TTarvexAction& Action) {
  auto r = std::make_unique<TTarvexResults>();
  r->SetupForAction(Action);
  r->Mode = emPreview;
  const std::vector<std::vector<std::u16string>> words = {{u"alpha", u"beta", u"alpha"}, {u"beta", u"gamma"}};
  for (size_t i = 0; i < words.size(); ++i)
    AddSource(*r, Selection, i == 0 ? u"/work/words/a.txt" : u"/work/words/b.txt", [&](TResultsFileSource& f) {
      f.Matched = true;
      for (const auto& w : words[i]) f.AddUniqueText(w, false);
    });
  r->UpdateUniqueMatches(false, false);
  r->PruneBelowMinimum(2);
  AddTarget(*r, Selection, u"/work/out/words.txt", [&](TResultsFileTarget& t) {
    int64_t at = 0;
    for (auto& g : r->UniqueMatches) {
      g->CollectStart = at;
      g->CollectStop = at += int64_t(g->Text.size()) + 2;
      t.AddUniqueMatch(g.get());
    }
  });
  r->Bookmarks[0] = {rbkGlobalUnique, r->UniqueMatches[1].get()};
  r->Bookmarks[1] = {rbkSourceFile, r->SourceFiles.GetItem(1)};
  r->Bookmarks[2] = {rbkTargetFile, r->TargetFiles.GetItem(0)};
  return r;
}

TResultsOptions SomeOptions() {
  TResultsOptions o = DefaultResultsOptions();
  o.Display = rdoAlignMatchContextNumber;
  o.Group = rgoFileMatchVoid;
  o.Totals = rtoBeforeAfterGroup;
  o.SortFiles = rsfOldNew;
  o.SortMatches = rsmTotalDec;
  o.Replace = rroSeparate;
  return o;
}

// ---- Golden files.

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares Written with the committed file; with TARVEX_UPDATE_GOLDEN set, rewrites it instead.
void ExpectGolden(const std::string& Leaf, const std::string& Written) {
  const std::string path = kGoldenFolder + Leaf;
  const char* update = std::getenv("TARVEX_UPDATE_GOLDEN");
  if (update && *update) {
    std::ofstream(path, std::ios::binary) << Written;
    return;
  }
  const std::string golden = ReadFileBytes(path);
  ASSERT_FALSE(golden.empty()) << path;
  if (golden == Written) return;
  size_t at = 0;
  while (at < golden.size() && at < Written.size() && golden[at] == Written[at]) ++at;
  FAIL() << Leaf << " differs from byte " << at << ":\n  committed: " << golden.substr(at > 40 ? at - 40 : 0, 120)
         << "\n  written:   " << Written.substr(at > 40 ? at - 40 : 0, 120);
}

std::string SaveTvr(const TTarvexResults& R, const TResultsOptions& Options, const TTarvexAction& Action,
                    TTarvexFileSelection& Selection) {
  TMemoryStream out;
  TResultsSelectionHooks hooks;
  hooks.Write = [&Selection](TTarvexXMLWriter& W) {
    W.WriteOpeningTag("fileselection");
    Selection.SaveToXML(W, fssResults);
    W.WriteClosingTag("fileselection");
  };
  SaveResultsDocument(out, R, Options, Action, &hooks);
  return out.Bytes();
}

// A document from its first action on: the selection reader does not keep every flag of folders that were
// never on disk, which is no matter of the results.
std::string FromAction(const std::string& Document) { return Document.substr(Document.find("<action")); }

}  // namespace

TEST(ResultsGolden, ResultsDocument) {
  TTarvexFileSelection selection(false, false);
  auto action = ReplaceAction();
  auto r = ReplaceRun(selection, *action);
  const TResultsOptions options = SomeOptions();
  const std::string written = SaveTvr(*r, options, *action, selection);
  ExpectGolden("replace.tvr", written);

  TMemoryStream in(written);
  std::unique_ptr<TTarvexFileSelection> readSelection;
  std::unique_ptr<TTarvexResults> back;
  std::unique_ptr<TTarvexAction> readAction;
  TResultsOptions readOptions;
  LoadResultsFile(u"replace.tvr", &in, readSelection, readOptions, back, readAction);
  EXPECT_EQ(Describe(*back, readOptions), Describe(*r, options));
  // The file items of the read selection point at the records read.
  auto* item = dynamic_cast<TFSFile*>(readSelection->FindPath(u"/work/docs/readme.txt", false, false, false, false));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->SourceResults(), back->SourceFiles.GetItem(1));
  // Written again, the model read gives the same action and results.
  EXPECT_EQ(FromAction(SaveTvr(*back, readOptions, *readAction, *readSelection)), FromAction(written));
}

TEST(ResultsGolden, SequenceWithResults) {
  TTarvexSequence sequence;
  auto step = std::make_unique<TTarvexSequenceStep>(nullptr, CollectAction());
  auto selection = std::make_unique<TTarvexFileSelection>(false, false);
  step->Results = CollectRun(*selection, *step->Action);
  step->FileSelection = std::move(selection);
  step->ResultsOptions = SomeOptions();
  step->HasResultsOptions = true;
  sequence.Steps.push_back(std::move(step));
  // A step that has not run: no results, and its selection comes from the File Selector.
  sequence.Steps.push_back(std::make_unique<TTarvexSequenceStep>(nullptr, CollectAction()));

  TMemoryStream out;
  sequence.SaveToStream(out, true);
  ExpectGolden("collect.tvsr", out.Bytes());

  TMemoryStream in(out.Bytes());
  std::unique_ptr<TTarvexSequence> back;
  LoadSequenceFile(u"collect.tvsr", &in, back, true);
  ASSERT_EQ(back->StepCount(), 2);
  const TTarvexSequenceStep& first = *back->GetStep(0);
  ASSERT_TRUE(first.Results);
  EXPECT_EQ(Describe(*first.Results, first.ResultsOptions),
            Describe(*sequence.GetStep(0)->Results, sequence.GetStep(0)->ResultsOptions));
  EXPECT_FALSE(back->GetStep(1)->Results);
  TMemoryStream again;
  back->SaveToStream(again, true);
  EXPECT_EQ(FromAction(again.Bytes()), FromAction(out.Bytes()));

  // Without the switch the same sequence stores no results and no searched selection.
  TMemoryStream plain;
  sequence.SaveToStream(plain, false);
  EXPECT_EQ(plain.Bytes().find("<results"), std::string::npos);
  EXPECT_EQ(plain.Bytes().find("<fileselection"), std::string::npos);
}
