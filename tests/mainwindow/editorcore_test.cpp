// The editor document core over real files: formats by the file-type rule (a stateful one written back as it
// was read), bytes for files searched as bytes, a gz member of a zip through a private temporary file, archives
// that cannot be had; saving with and without backups and the undo actions that come of it, batches, the
// linked core letting go of a file, read-only files and a full disk leaving the file whole; the replaced flags'
// snapshot; replacing and reverting at stored positions in any order.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EditorCoreFixture.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "mainwindow/TarvexEditorCore.h"
#include "model/TarvexArchive.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexUndo.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "support/ChildProcess.h"
#include "support/TestArchives.h"
#include "support/TestFolders.h"
#include "text/VQEditDataFormats.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

namespace {

using namespace editorcore_fixture;
using EditorCore = EditorCoreFixture;

// ---- Opening.

TEST_F(EditorCore, OpensInTheRuleFormatAndWritesStatefulFormatsBack) {
  RuleFor(u"*.u7", dfUtf7);
  struct Case {
    const char* Leaf;
    std::string Bytes;
    std::string Shown;
    TVQEditDataFormat Held, OnDisk;
  };
  const std::vector<Case> cases = {
      {"plain.txt", "h\xC3\xA9llo", "h\xC3\xA9llo", dfUtf8, dfUtf8},
      // UTF-7 is held as UTF-16 and stays UTF-7 on disk.
      {"seven.u7", "Hi +AOk-!", "Hi \xC3\xA9!", dfUtf16LE, dfUtf7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Leaf);
    auto core = NewCore();
    const std::u16string path = Put(c.Leaf, c.Bytes);
    core->Open(path, nullptr, nullptr, nullptr);
    EXPECT_EQ(TextOf(core->Data()), c.Shown);
    EXPECT_EQ(core->Data().DataFormat, c.Held);
    EXPECT_EQ(core->FileDataFormat, c.OnDisk);
    EXPECT_FALSE(core->Data().Modified);
    core->Data().InsertTextAt(u"\u00e9", 0);
    ASSERT_TRUE(core->Save());
    core->Open(path, nullptr, nullptr, nullptr);
    EXPECT_EQ(TextOf(core->Data()), "\xC3\xA9" + c.Shown);
    EXPECT_EQ(core->FileDataFormat, c.OnDisk);
  }
  EXPECT_EQ(ReadBytes(P("seven.u7")).substr(0, 4), "+AOk");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(EditorCore, FileSearchedAsBytesOpensAsBytes) {
  const std::u16string path = Put("b.bin", std::string("ab\0cd", 5));
  TRecord r(path, u"ab", {});
  r.File->Binary = true;
  auto core = NewCore();
  core->Open(path, &r.Results, nullptr, r.File);
  EXPECT_EQ(core->Data().DataFormat, dfBytes);
  EXPECT_EQ(core->FileDataFormat, dfBytes);
  EXPECT_EQ(core->Data().Size, 5);
  EXPECT_EQ(core->ResultsFile(), r.File);
}

TEST_F(EditorCore, GzInsideZipIsDecompressedIntoAPrivateFileDeletedAtTheNextOpen) {
  // The gz stream of "inner text\n".
  const std::u16string plainPath = Put("plain.txt", "inner text\n");
  const std::u16string gzPath = Wide(P("inner.txt.gz"));
  ASSERT_TRUE(CompressFile(plainPath, gzPath, afGZ));
  testsupport::MakeZip(P("box.zip").string(), {{"docs/inner.txt.gz", ReadBytes(P("inner.txt.gz"))}},
                       P("scratch").string());
  auto core = NewCore();
  const std::u16string member = Wide(P("box.zip")) + u"::docs/inner.txt.gz";
  core->Open(member, nullptr, nullptr, nullptr);
  EXPECT_EQ(TextOf(core->Data()), "inner text\n");
  EXPECT_EQ(core->Data().FileName, member);
  const std::u16string temp = core->TempFile();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(fs::path(Narrow(temp)).filename().string().substr(0, 3), "pge");
  EXPECT_TRUE(fs::exists(Narrow(temp)));
  core->Open(plainPath, nullptr, nullptr, nullptr);
  EXPECT_FALSE(fs::exists(Narrow(temp)));
  EXPECT_TRUE(core->TempFile().empty());
  EXPECT_EQ(ArchiveList.Count(), 0);  // the archive was handed back
}

TEST_F(EditorCore, AnArchiveThatCannotBeHadLeavesAnEmptyDocument) {
  auto core = NewCore();
  core->Open(Put("a.txt", "text"), nullptr, nullptr, nullptr);
  const std::u16string missing = Wide(P("none.zip"));
  try {
    core->Open(missing + u"::x.txt", nullptr, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(Narrow(e.Message()), "Unable to open archive " + Narrow(missing));
  }
  EXPECT_EQ(core->Data().Size, 0);
  EXPECT_EQ(core->Data().DataFormat, dfUtf16LE);
  EXPECT_EQ(core->FileDataFormat, dfUtf16LE);
}

// A document whose conversion mode is "open the file itself" opens as bytes under its own name, also inside an
// archive.
TEST_F(EditorCore, ADocumentOpenedAsItselfIsBytesAlsoInAnArchive) {
  prefs_.ConvertModes[cffPDF] = cmBinary;
  const std::string pdf = "%PDF-1.4\n\x01\x02 stream";
  testsupport::MakeZip(P("docs.zip").string(), {{"in/report.pdf", pdf}}, P("scratch").string());
  for (const std::u16string& name : {Put("report.pdf", pdf), Wide(P("docs.zip")) + u"::in/report.pdf"}) {
    SCOPED_TRACE(Narrow(name));
    ASSERT_NE(prefs_.ConvertFormatOf(name, u"report.pdf", afNone), cffNone);
    auto core = NewCore();
    core->Open(name, nullptr, nullptr, nullptr);
    EXPECT_EQ(core->Data().DataFormat, dfBytes);
    EXPECT_EQ(core->FileDataFormat, dfBytes);
    EXPECT_EQ(core->Data().FileName, name);
    EXPECT_EQ(core->Data().Size, static_cast<int64_t>(pdf.size()));
  }
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// The editor's core opening the file the results view's core holds modified: that one saves it and lets go.
TEST_F(EditorCore, OpeningAFileTheLinkedCoreHoldsModifiedSavesItThere) {
  const std::u16string path = Put("shared.txt", "old");
  auto results = NewCore(uakResults);
  auto editor = NewCore(uakEditor);
  editor->LinkedCore = results.get();
  results->Open(path, nullptr, nullptr, nullptr);
  Type(*results, u"new");
  editor->Open(path, nullptr, nullptr, nullptr);
  EXPECT_EQ(ReadBytes(P("shared.txt")), "new");
  EXPECT_EQ(TextOf(editor->Data()), "new");
  EXPECT_EQ(results->Data().Size, 0);
  EXPECT_TRUE(results->Data().FileName.empty());
}

// ---- Saving.

TEST_F(EditorCore, OnlyASaveThatMadeABackupRecordsAnUndoAction) {
  const std::u16string old = Put("kept.txt", "before");
  auto core = NewCore();
  // No backup configured.
  core->Open(old, nullptr, nullptr, nullptr);
  Type(*core, u"after one");
  ASSERT_TRUE(core->Save());
  EXPECT_EQ(ReadBytes(P("kept.txt")), "after one");
  EXPECT_TRUE(Actions.empty());
  // A new file: nothing to back up.
  prefs_.BackupType = btSingleBak;
  const std::u16string fresh = Wide(P("fresh.txt"));
  ASSERT_TRUE(core->Save(fresh));
  EXPECT_EQ(ReadBytes(P("fresh.txt")), "after one");
  EXPECT_TRUE(Actions.empty());
  // An existing file with backups on: one action, the backup holding the old content.
  core->Open(old, nullptr, nullptr, nullptr);
  Type(*core, u"after two");
  ASSERT_TRUE(core->Save());
  ASSERT_EQ(Actions.size(), 1u);
  const TUndoAction& a = *Actions[0];
  EXPECT_EQ(a.Kind, uakEditor);
  ASSERT_EQ(a.FileCount(), 1);
  const TUndoFile& f = *a.GetFile(0);
  EXPECT_EQ(f.TargetFile, old);
  EXPECT_EQ(f.SourceFile, old);
  EXPECT_TRUE(f.BackupNeeded);
  EXPECT_EQ(ReadBytes(Narrow(f.BackupFile)), "after one");
  EXPECT_EQ(f.TargetSize, 9);
  EXPECT_EQ(ReadBytes(P("kept.txt")), "after two");
  EXPECT_FALSE(core->Data().Modified);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(EditorCore, ABatchGathersItsSavesIntoOneAction) {
  prefs_.BackupType = btSingleBak;
  auto core = NewCore(uakResults);
  core->BeginBatch();
  core->EndBatch();
  EXPECT_TRUE(Actions.empty());  // nothing saved, nothing handed over

  core->BeginBatch();
  for (const char* leaf : {"one.txt", "two.txt", "three.txt"}) {
    core->Open(Put(leaf, "x"), nullptr, nullptr, nullptr);
    Type(*core, u"y");
    ASSERT_TRUE(core->Save());
  }
  EXPECT_TRUE(Actions.empty());  // handed over at the end only
  core->Open(Put("four.txt", "x"), nullptr, nullptr, nullptr);
  Type(*core, u"z");  // saved by EndBatch
  core->EndBatch();
  ASSERT_EQ(Actions.size(), 1u);
  EXPECT_EQ(Actions[0]->Kind, uakResults);
  EXPECT_EQ(Actions[0]->FileCount(), 4);
  EXPECT_EQ(ReadBytes(P("four.txt")), "z");
}

// Write permission is what makes a file read-only here; the owner's rights would let root write it anyway, so
// the save runs as an unprivileged user in a child.
TEST_F(EditorCore, AReadOnlyFileIsRefusedWithItsMessage) {
  const std::u16string path = Put("ro/locked.txt", "original");
  ::chmod(P("ro").c_str(), 0777);
  ASSERT_EQ(::chmod(P("ro/locked.txt").c_str(), 0444), 0);
  const std::string expected =
      "The file " + P("ro/locked.txt").string() + " cannot be overwritten because it has its read-only attribute set.";
  prefs_.OverwriteReadOnly = false;
  const int code = testsupport::InChild([&] {
    if (const int setup = testsupport::BecomeUnprivilegedIn(P("ro"))) return setup;
    auto core = NewCore();
    core->Open(path, nullptr, nullptr, nullptr);
    Type(*core, u"changed");
    if (core->Save()) return testsupport::ChildCheckFailed("saving over a read-only file fails");
    if (Errors.size() != 1 || Narrow(Errors[0]) != expected)
      return testsupport::ChildCheckFailed("one error names the read-only file");
    // The edits are still there to be saved elsewhere.
    return core->Data().Modified ? 0 : testsupport::ChildCheckFailed("the edits stay after the failed save");
  });
  if (code == testsupport::kChildSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, P("ro"));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(P("ro/locked.txt")), "original");
}

// A disk that fills while the file is written: the save fails, the file keeps its old content, the edits stay.
// The limit on file size stands in for the full disk, in a child so that the test runner keeps its own.
TEST_F(EditorCore, AFullDiskLeavesTheFileWhole) {
  const std::string original(100, 'o');
  const std::u16string path = Put("big.txt", original);
  const int code = testsupport::InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    TTarvexEditorCore core(uakEditor);
    core.Prefs = &prefs_;
    bool reported = false;
    core.OnError = [&](const std::u16string&) { reported = true; };
    core.Open(path, nullptr, nullptr, nullptr);
    Type(core, std::u16string(20000, u'n'));
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return testsupport::kChildSkipped;
    if (core.Save()) return testsupport::ChildCheckFailed("saving onto a full disk fails");
    if (!reported) return testsupport::ChildCheckFailed("the failed save is reported");
    if (!core.Data().Modified) return testsupport::ChildCheckFailed("the edits stay after the failed save");
    return 0;
  });
  if (code == testsupport::kChildSkipped) GTEST_SKIP() << "no file size limit here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(P("big.txt")), original);
}

// ---- Replaced flags and replacing at stored positions.

TEST_F(EditorCore, TheFlagSnapshotPutsBackWhatTheFileHolds) {
  const std::u16string text = u"aa bb aa";
  const std::u16string path = Put("f.txt", Narrow(text));
  TRecord r(path, text, {{0, 2, u"X"}, {6, 8, u"Y"}});
  auto core = NewCore();
  int events = 0;
  std::vector<TResultsMatch*> told;
  core->OnMatchesChanged = [&](const std::vector<TResultsMatch*>& List) {
    ++events;
    told = List;
  };
  core->Open(path, &r.Results, nullptr, r.File);
  core->CommitMatchFlags();  // no snapshot: nothing
  EXPECT_EQ(events, 0);
  r.Matches[1]->SourceReplaced = true;
  core->SnapshotMatchFlags();
  r.Matches[0]->SourceReplaced = true;
  r.Matches[1]->SourceReplaced = false;
  core->SnapshotMatchFlags();  // the first snapshot stays
  core->CommitMatchFlags();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(told.size(), 2u);
  EXPECT_FALSE(r.Matches[0]->SourceReplaced);
  EXPECT_TRUE(r.Matches[1]->SourceReplaced);
  EXPECT_TRUE(core->MatchFlags().empty());
}

TEST_F(EditorCore, ReplacesAndRevertsAtStoredPositionsInAnyOrder) {
  // Matches "one", "three", "five" with replacements of other lengths.
  const std::u16string text = u"one two three four five";
  const std::u16string path = Put("order.txt", Narrow(text));
  TRecord r(path, text, {{0, 3, u"1"}, {8, 13, u"33333"}, {19, 23, u"5555555"}});
  auto core = NewCore(uakResults);
  core->Open(path, &r.Results, nullptr, r.File);
  ASSERT_TRUE(core->IsLinkedToResults());
  ASSERT_TRUE(core->CanReplaceMatches());
  // A typed edit before all matches first, then the matches in descending, then mixed order.
  core->Data().InsertTextAt(u">>", 0);
  core->RecordChange(0, 2);
  std::vector<TResultsMatch*> changed;
  EXPECT_EQ(core->ReplaceAtStoredPositions({r.Matches[2], r.Matches[0]}, false, &changed), 2);
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_EQ(TextOf(core->Data()), ">>1 two three four 5555555");
  EXPECT_EQ(core->ReplaceAtStoredPositions({r.Matches[1], r.Matches[0], r.Matches[2]}, false, nullptr), 1);
  EXPECT_EQ(TextOf(core->Data()), ">>1 two 33333 four 5555555");
  EXPECT_EQ(core->ReplaceAtStoredPositions({r.Matches[2], r.Matches[1]}, true, nullptr), 2);
  EXPECT_EQ(TextOf(core->Data()), ">>1 two three four five");
  EXPECT_FALSE(r.Matches[2]->SourceReplaced);
  EXPECT_TRUE(r.Matches[0]->SourceReplaced);
  // After the save the record's positions are those of the file on disk.
  ASSERT_TRUE(core->Save());
  EXPECT_EQ(ReadBytes(P("order.txt")), ">>1 two three four five");
  EXPECT_EQ(r.Matches[0]->FileStart, 2);
  EXPECT_EQ(r.Matches[0]->FileStop, 3);
  EXPECT_EQ(r.Matches[2]->FileStart, 19);
  EXPECT_EQ(r.Matches[2]->FileStop, 23);
  EXPECT_EQ(core->ReplaceAtStoredPositions({r.Matches[0]}, true, nullptr), 1);
  EXPECT_EQ(TextOf(core->Data()), ">>one two three four five");
}

}  // namespace
