// The worker's reading stage through whole runs: buffers and the forward reader, compressed files, documents
// through the converter seam, the data format and binary detection, the file filter, and archives.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "ReadTestSupport.h"
#include "model/TarvexArchiveItems.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

TEST_F(ReadTest, AnEmptyFileIsSearchedOnlyWithoutSections) {
  Write("empty.txt", "");
  for (bool sectioned : {false, true}) {
    auto A = TermsAction(atFind, {u"x*"}, stRegex);
    if (sectioned) A->Sectioning.SectionType = sctLine;
    auto Sel = Selection();
    Run(*A, *Sel);
    ASSERT_EQ(Sources().size(), 1u);
    EXPECT_EQ(Sources()[u"empty.txt"]->Matched, !sectioned) << "sectioned " << sectioned;
    Ended = false;
  }
}

TEST_F(ReadTest, LargeFilesGoThroughTheForwardReaderWithMatchesAcrossItsWindows) {
  // Limits lowered so that a small file takes the reader's path; the window is smaller than a match.
  std::string Text;
  for (int i = 0; i < 400; ++i) Text += "line " + std::to_string(i) + " needle\n";
  Write("big.txt", Text);
  Write("small.txt", "one needle");
  Core.EditSetup().OnWorkerItem = [](TTarvexThread& W) {
    W.MemoryBufferLimit = 100;
    W.ReaderWindowSize = 16;
  };
  auto Sel = Selection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  auto S = Sources();
  ASSERT_EQ(S.size(), 2u);
  EXPECT_EQ(S[u"big.txt"]->MatchCount(), 400);
  EXPECT_EQ(S[u"big.txt"]->Matches.back()->Text, u"needle");
  EXPECT_EQ(S[u"small.txt"]->MatchCount(), 1);
}

TEST_F(ReadTest, AFindByNameFileWithAFilterUsesTheSmallerLimit) {
  // A 2,000,000-byte sparse file: above the find-by-name limit, far below the general one.
  {
    std::FILE* f = std::fopen((Temp.Path() / "sparse.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 1999990, SEEK_SET);
    std::fputs("end needle", f);
    std::fclose(f);
  }
  bool forward = false;
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
    W.OnBufferLoaded = [&](TTarvexThread&) {
      // The forward reader keeps its file open; a memory buffer does not.
      forward = W.Data && W.Data->Size == 2000000 && dynamic_cast<TVQEditorDataBigBuffer*>(W.Data.get()) == nullptr;
    };
  };
  auto A = TermsAction(atFindName, {u"sparse"});
  SetFileFilter(*A, ftAny, {u"needle"});
  auto Sel = Selection();
  Run(*A, *Sel);
  EXPECT_TRUE(forward);
  ASSERT_EQ(Sources().size(), 1u);
  EXPECT_TRUE(Sources()[u"sparse.txt"]->Matched);
  EXPECT_FALSE(Sources()[u"sparse.txt"]->Filtered);
}

TEST_F(ReadTest, AFileTruncatedWhileItIsReadIsAReadErrorNeverZeros) {
  // Another program shortens the file after the reader took its size: the search must not see zeros or stale
  // window bytes past the new end, and the file gets a read error instead of results.
  std::string Text(5000, 'a');
  Text += "needle";
  Write("shrinks.txt", Text);
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
    W.MemoryBufferLimit = 100;
    W.ReaderWindowSize = 64;
    W.OnBufferLoaded = [&](TTarvexThread&) { fs::resize_file(Temp.Path() / "shrinks.txt", 10); };
  };
  auto Sel = Selection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  auto* F = Sources()[u"shrinks.txt"];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->ErrorType, tveFileRead);
  EXPECT_EQ(F->MatchCount(), 0);
}

// The same for a file mapped whole (a regular expression beyond the kept array): pages past the new end read as
// zeros, so neither a match in them, nor a verdict taken on them (binary, filtered), nor a replaced file written
// from them may stand. The file gets the read error and keeps what the other program left.
TEST_F(ReadTest, AFileTruncatedWhileItIsMappedIsAReadErrorNeverZeros) {
  const std::string Text = std::string(20000, 'a') + "\nneedle\n";
  struct Case {
    const char* what;
    std::unique_ptr<TTarvexAction> action;
  } cases[] = {
      {"a match past the cut", TermsAction(atSearch, {u"ne+dle"}, stRegex)},
      {"a pattern the zeros match", TermsAction(atSearch, {u"[^b]{50}"}, stRegex)},
      {"a find that stops at its first match", TermsAction(atFind, {u"[^b]{50}"}, stRegex)},
      {"a replace written to the file itself", ReplaceAction({u"aaaaa"}, {u"b"})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("shrinks.txt", Text);
    std::atomic<int> mapped{0};
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      W.LoadArrays.KeptBytes = 4096;
      W.LiteralOnly = false;
      W.RegexThroughReader = false;
      W.MapLargeFiles = true;
      W.OnBufferLoaded = [&](TTarvexThread& T) {
        if (auto* B = dynamic_cast<TVQEditorDataBigBuffer*>(T.Data.get()); B && B->Mapped()) ++mapped;
        fs::resize_file(Temp.Path() / "shrinks.txt", 10);
      };
    };
    auto Sel = Selection();
    Run(*c.action, *Sel, emExecute);
    Ended = false;
    ASSERT_EQ(mapped.load(), 1);
    auto* F = Sources()[u"shrinks.txt"];
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->ErrorType, tveFileRead);
    EXPECT_NE(U8(F->ErrorText).find("shortened"), std::string::npos) << U8(F->ErrorText);
    EXPECT_EQ(F->MatchCount(), 0);
    EXPECT_FALSE(F->Matched);
    EXPECT_FALSE(F->SkippedBinary);
    EXPECT_EQ(fs::file_size(Temp.Path() / "shrinks.txt"), 10u) << "written from the lost pages";
  }
}

TEST_F(ReadTest, CompressedFilesAreUnpackedIntoTemporaryFilesThatGo) {
  WriteCompressed("a.txt.gz", "a gzipped needle", afGZ);
  WriteCompressed("b.txt.bz2", "a bzipped needle and needle", afBZ2);
  Write("broken.txt.gz", "this is no gzip stream at all");
  auto Sel = ArchiveSelection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  auto S = Sources();
  ASSERT_EQ(S.size(), 3u);
  EXPECT_EQ(S[u"a.txt.gz"]->MatchCount(), 1);
  EXPECT_EQ(S[u"b.txt.bz2"]->MatchCount(), 2);
  EXPECT_EQ(S[u"broken.txt.gz"]->ErrorType, tveDecompress);
  EXPECT_FALSE(S[u"broken.txt.gz"]->ErrorText.empty());
  EXPECT_EQ(TempFilesLeft(), 0);
}

// The first bytes of a compound (OLE) file: what a Word document begins with.
const std::string kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

TEST_F(ReadTest, DocumentsFollowTheirModeAndTheConverter) {
  // Each name tells the fake converter what to do; the raw bytes hold "raw needle" twice.
  const std::string Raw = kCompoundSignature + "raw needle raw needle";
  for (const char* Name : {"text.doc", "nothing.doc", "password.doc", "busy.doc", "fail.doc"}) Write(Name, Raw);
  struct Case {
    const char* Name;
    bool FallBack;
    TTarvexErrorType Error;
    int64_t Matches;
  } Cases[] = {
      {"text.doc", false, tveNone, 1},                 // the converted text
      {"nothing.doc", false, tveNone, 2},              // no text: read as it is
      {"password.doc", false, tveConvertPassword, 0},  //
      {"busy.doc", false, tveConvertBusy, 0},          //
      {"fail.doc", false, tveConvertError, 0},         //
      {"password.doc", true, tveNone, 2},              // falls back to the raw bytes
      {"fail.doc", true, tveNone, 2},                  //
  };
  for (const Case& C : Cases) {
    P.FallBack = C.FallBack;
    auto Sel = Selection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    auto* F = Sources()[plat::Utf8ToUtf16(C.Name)];
    ASSERT_NE(F, nullptr) << C.Name;
    EXPECT_EQ(F->ErrorType, C.Error) << C.Name << " fall-back " << C.FallBack;
    EXPECT_EQ(F->MatchCount(), C.Matches) << C.Name << " fall-back " << C.FallBack;
    if (C.Error == tveConvertError) {
      EXPECT_EQ(F->ErrorText, u"the converter broke");
    }
    Ended = false;
  }
}

TEST_F(ReadTest, ModesSkipBinaryAndReadOnlyConversion) {
  Write("text.doc", kCompoundSignature + "raw needle");
  Write("password.xlsx", "PK\x03\x04raw needle");
  P.ConvertEnds.push_back({u".xlsx", cffXLSX});
  P.FallBack = true;
  {
    // A workbook package never falls back to its raw bytes.
    auto Sel = Selection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    EXPECT_EQ(Sources()[u"password.xlsx"]->ErrorType, tveConvertPassword);
    Ended = false;
  }
  {
    // A replace leaves documents alone.
    auto A = TermsAction(atReplace, {u"needle"});
    A->ReplaceText = u"pin";
    auto Sel = Selection();
    Run(*A, *Sel);
    EXPECT_EQ(Sources()[u"text.doc"]->ErrorType, tveConvertReadOnlyProprietary);
    EXPECT_EQ(testsupport::ReadBytes(Temp.Path() / "text.doc"), kCompoundSignature + "raw needle");
    Ended = false;
  }
  P.ConvertModes[cffWord] = cmSkip;
  {
    auto Sel = Selection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    EXPECT_TRUE(Sources()[u"text.doc"]->SkippedProprietary);
    Ended = false;
  }
  P.ConvertModes[cffWord] = cmBinary;
  for (bool binary : {false, true}) {
    auto Sel = ArchiveSelection(binary);
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    EXPECT_EQ(Sources()[u"text.doc"]->SkippedBinary, !binary);
    EXPECT_EQ(Sources()[u"text.doc"]->MatchCount(), binary ? 1 : 0);
    Ended = false;
  }
  P.ConvertModes[cffWord] = cmIFilterFirst;
  {
    auto Sel = Selection();
    Run(*TermsAction(atSearch, {u"filtered"}), *Sel);
    EXPECT_EQ(Sources()[u"text.doc"]->MatchCount(), 1);
  }
}

// A name is no format: a file that a document mask takes but whose bytes carry no signature of that format (a
// Graphviz ".dot" under the Word masks, a ".doc" or ".pdf" of plain text) is the text it holds. A replace changes it
// (or finds nothing in it) and reports no error, and a mode that skips the format passes it by; a real document
// is still left alone by a replace.
TEST_F(ReadTest, AFileWithoutItsFormatsSignatureIsText) {
  P.ConvertEnds.push_back({u".dot", cffWord});
  P.ConvertEnds.push_back({u".pdf", cffPDF});
  P.ConvertEnds.push_back({u".xls", cffXLS});
  Write("graph.dot", "digraph { needle -> b }");
  Write("quiet.dot", "digraph { a -> b }");
  Write("notes.doc", "a needle in a text");
  Write("text.pdf", "needle, no PDF");
  Write("sheet.xls", "needle;1;2");
  Write("real.doc", kCompoundSignature + "raw needle");
  Write("empty.doc", "");
  auto Sel = Selection();
  Run(*ReplaceAction({u"needle"}, {u"pin"}), *Sel, emExecute);
  auto S = Sources();
  for (const char16_t* Name : {u"graph.dot", u"quiet.dot", u"notes.doc", u"text.pdf", u"sheet.xls", u"empty.doc"}) {
    ASSERT_TRUE(S.count(Name)) << U8(Name);
    EXPECT_EQ(S[Name]->ErrorType, tveNone) << U8(Name);
  }
  EXPECT_EQ(S[u"graph.dot"]->MatchCount(), 1);
  EXPECT_EQ(Read("graph.dot"), "digraph { pin -> b }");
  EXPECT_EQ(Read("quiet.dot"), "digraph { a -> b }");
  EXPECT_EQ(Read("notes.doc"), "a pin in a text");
  EXPECT_EQ(Read("text.pdf"), "pin, no PDF");
  EXPECT_EQ(Read("sheet.xls"), "pin;1;2");
  EXPECT_EQ(S[u"real.doc"]->ErrorType, tveConvertReadOnlyProprietary);
  EXPECT_EQ(Read("real.doc"), kCompoundSignature + "raw needle");
  Ended = false;

  // Skipped as its format says only when it is of that format.
  P.ConvertModes[cffWord] = cmSkip;
  auto Again = Selection();
  Run(*TermsAction(atSearch, {u"pin"}), *Again);
  EXPECT_FALSE(Sources()[u"notes.doc"]->SkippedProprietary);
  EXPECT_EQ(Sources()[u"notes.doc"]->MatchCount(), 1);
  EXPECT_TRUE(Sources()[u"real.doc"]->SkippedProprietary);
}

TEST_F(ReadTest, TextFiltersGiveTextAndKeepModifyingActionsAway) {
  Write("a.flt", "raw needle");
  P.FilterExtension = u"flt";
  struct Case {
    bool Text, Binary;
    TActionType Type;
    TTarvexErrorType Error;
    const char16_t* Term;
    int64_t Matches;
  } Cases[] = {
      {false, false, atSearch, tveNone, u"raw", 1},                    // no switch: the file as it is
      {true, false, atSearch, tveNone, u"filtered", 1},                // a text file through its filter
      {true, true, atSearch, tveNone, u"filtered", 1},                 //
      {true, false, atReplace, tveConvertReadOnlyIFilter, u"raw", 0},  // never modified through a filter
  };
  for (const Case& C : Cases) {
    P.IFilterText = C.Text;
    P.IFilterBinary = C.Binary;
    auto A = TermsAction(C.Type, {C.Term});
    A->ReplaceText = u"x";
    auto Sel = Selection();
    Run(*A, *Sel);
    auto* F = Sources()[u"a.flt"];
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->ErrorType, C.Error) << C.Text << C.Binary << int(C.Type);
    EXPECT_EQ(F->MatchCount(), C.Matches) << C.Text << C.Binary << int(C.Type);
  }
  EXPECT_EQ(testsupport::ReadBytes(Temp.Path() / "a.flt"), "raw needle");
}

TEST_F(ReadTest, TheDataFormatSettles) {
  // An XML declaration decides before binary detection; the NUL bytes would make the file binary.
  static const char XmlBytes[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9 \0\0\0\0\0\0 needle</a>";
  const std::string Xml = std::string(XmlBytes, sizeof(XmlBytes) - 1);
  // UTF-8 without signature, found by the Unicode detection.
  const std::string Utf8 = "na\xC3\xAFve needle";
  // A NUL byte past the bytes binary detection looks at leaves the file text.
  std::string LateNul(70000, 'a');
  LateNul += std::string("\0", 1) + " needle";
  Write("doc.xml", Xml);
  Write("utf8.txt", Utf8);
  Write("late.txt", LateNul);
  struct Case {
    bool XML, Binary, Unicode;
    const char16_t* Term;
    const char* File;
    int64_t Matches;
    bool Skipped;
  } Cases[] = {
      {true, true, false, u"caf\u00E9", "doc.xml", 1, false},
      {false, true, false, u"caf\u00E9", "doc.xml", 0, true},
      {false, true, true, u"na\u00EFve", "utf8.txt", 1, false},
      {false, true, false, u"needle", "late.txt", 1, false},
  };
  for (const Case& C : Cases) {
    P.RuleFormat = dfWin1252;
    P.DetectXML = C.XML;
    P.DetectBinary = C.Binary;
    P.DetectUnicode = C.Unicode;
    auto Sel = Selection();
    Run(*TermsAction(atSearch, {C.Term}), *Sel);
    auto* F = Sources()[plat::Utf8ToUtf16(C.File)];
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->MatchCount(), C.Matches) << C.File << " xml " << C.XML;
    EXPECT_EQ(F->SkippedBinary, C.Skipped) << C.File << " xml " << C.XML;
    Ended = false;
  }
}

TEST_F(ReadTest, AStatefulEncodingIsSearchedAsUnicode) {
  // UTF-7: "+Jjo-" is U+263A; searched through its UTF-16 form, the file keeps its own format.
  Write("seven.txt", "Hi Mom -+Jjo--! needle");
  P.RuleFormat = dfUtf7;
  auto Sel = Selection();
  Run(*TermsAction(atSearch, {u"Mom -\u263A-!"}), *Sel);
  auto* F = Sources()[u"seven.txt"];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->ErrorType, tveNone) << U8(F->ErrorText);
  EXPECT_EQ(F->MatchCount(), 1);
}

TEST_F(ReadTest, TheFileFilterKeepsAndDrops) {
  Write("both.txt", "alpha beta needle");
  Write("alpha.txt", "alpha needle");
  Write("none.txt", "needle");
  struct Case {
    TFilterType Type;
    bool Concurrent;
    const char* Kept;  // the files kept, by initial
  } Cases[] = {
      {ftAll, true, "b"},   // both terms in one pass
      {ftAll, false, "b"},  // one pass per term
      {ftAny, true, "ab"},  //
      {ftNone, true, "n"},  //
  };
  for (const Case& C : Cases) {
    auto A = TermsAction(atSearch, {u"needle"});
    SetFileFilter(*A, C.Type, {u"alpha", u"beta"}, C.Concurrent);
    auto Sel = Selection();
    Run(*A, *Sel);
    std::string kept;
    for (auto& [Name, F] : Sources()) {
      EXPECT_EQ(F->Filtered, F->MatchCount() == 0) << U8(Name);
      if (!F->Filtered) kept += char(Name[0]);
    }
    EXPECT_EQ(kept, C.Kept) << "type " << int(C.Type) << " concurrent " << C.Concurrent;
    Ended = false;
  }
}

TEST_F(ReadTest, ArchivesAreSearchedItemByItem) {
  WriteZip("a.zip", {{"one.txt", "a needle"}, {"dir/two.txt", "needle needle"}, {"none.txt", "nothing"}});
  Write("plain.txt", "needle");
  WriteZip("bad.zip", {{"x.txt", "needle"}});
  // Listed while sound, damaged before a worker opens it.
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
    if (W.ItemPath.ends_with(u"bad.zip")) testsupport::WriteBytes(Temp.Path() / "bad.zip", "this is no archive");
  };
  auto Sel = ArchiveSelection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  auto S = Sources();
  EXPECT_EQ(S[u"a.zip::one.txt"] ? S[u"a.zip::one.txt"]->MatchCount() : -1, 1);
  EXPECT_EQ(S[u"a.zip::dir/two.txt"] ? S[u"a.zip::dir/two.txt"]->MatchCount() : -1, 2);
  EXPECT_EQ(S[u"plain.txt"] ? S[u"plain.txt"]->MatchCount() : -1, 1);
  ASSERT_TRUE(S.count(u"bad.zip"));
  EXPECT_EQ(S[u"bad.zip"]->ErrorType, tveZipOpen);
  EXPECT_FALSE(S.count(u"bad.zip::x.txt"));
  EXPECT_EQ(TempFilesLeft(), 0);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// Workers that take files while the listing goes on search the same files with the same outcome as one
// worker that starts once the listing is over: matches, files without a match, errors, archives and the
// files inside them, and the run's counts.
TEST_F(ReadTest, FilesHandedOutDuringTheListingGiveTheSameResults) {
  for (int i = 0; i < 12; ++i) {
    const std::string Dir = "d" + std::to_string(i % 4) + "/s" + std::to_string(i % 3) + "/";
    Write(Dir + "hit" + std::to_string(i) + ".txt", std::string(size_t(i), 'x') + " needle");
    Write(Dir + "miss" + std::to_string(i) + ".txt", "nothing here");
  }
  Write("top.txt", "needle needle");
  Write("empty.txt", "");
  Write("d1/broken.txt.gz", "this is no gzip stream at all");
  WriteCompressed("d2/packed.txt.gz", "a needle", afGZ);
  WriteZip("d0/a.zip", {{"one.txt", "a needle"}, {"dir/two.txt", "needle needle"}, {"none.txt", "nothing"}});
  WriteZip("z.zip", {{"x.txt", "no match"}});
  struct TOutcome {
    std::map<std::u16string, std::tuple<bool, int64_t, TTarvexErrorType>> Files;
    int32_t Searched = 0, Listed = 0;
    int64_t Matched = 0, Matches = 0;
    int HandOffs = 0;
    bool operator==(const TOutcome&) const = default;
  };
  const auto Outcome = [&](int Threads) {
    P.GrepThreadsMin = Threads;
    std::atomic<int> HandOffs{0};
    Core.EditSetup().OnFilesHandedOut = [&] { ++HandOffs; };
    auto Sel = ArchiveSelection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    TOutcome O;
    for (const auto& [Name, F] : Sources()) O.Files[Name] = {F->Matched, F->MatchCount(), F->ErrorType};
    O.Searched = Core.Progress().FilesSearched;
    O.Listed = Core.Progress().FilesListed;
    O.Matched = Core.RunResults()->MatchedFileCount;
    O.Matches = Core.RunResults()->MatchCount;
    O.HandOffs = HandOffs;
    return O;
  };
  TOutcome Alone = Outcome(1);
  EXPECT_EQ(Alone.HandOffs, 0);
  EXPECT_EQ(Alone.Files.size(), 32u);
  EXPECT_EQ(std::get<2>(Alone.Files[u"d1/broken.txt.gz"]), tveDecompress);
  EXPECT_EQ(std::get<1>(Alone.Files[u"d0/a.zip::dir/two.txt"]), 2);
  for (int Threads : {2, 4}) {
    SCOPED_TRACE(std::to_string(Threads) + " workers");
    TOutcome Many = Outcome(Threads);
    EXPECT_GT(Many.HandOffs, 0);
    Many.HandOffs = Alone.HandOffs;
    EXPECT_TRUE(Many == Alone);
    EXPECT_EQ(TempFilesLeft(), 0);
  }
}

TEST_F(ReadTest, NestedArchivesAndCompressedItems) {
  WriteZip("inner.zip", {{"deep.txt", "needle"}});
  WriteCompressed("packed.txt.gz", "needle in gz", afGZ);
  const std::string Inner = testsupport::ReadBytes(Temp.Path() / "inner.zip");
  const std::string Packed = testsupport::ReadBytes(Temp.Path() / "packed.txt.gz");
  fs::remove(Temp.Path() / "inner.zip");
  fs::remove(Temp.Path() / "packed.txt.gz");
  WriteZip("outer.zip", {{"inner.zip", Inner}, {"packed.txt.gz", Packed}, {"top.txt", "needle"}});
  auto Sel = ArchiveSelection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  auto S = Sources();
  for (const char16_t* Name : {u"outer.zip::top.txt", u"outer.zip::inner.zip::deep.txt", u"outer.zip::packed.txt.gz"}) {
    ASSERT_TRUE(S.count(Name)) << U8(Name);
    EXPECT_EQ(S[Name]->MatchCount(), 1) << U8(Name);
  }
  EXPECT_EQ(TempFilesLeft(), 0);
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// Items up to the memory bound are searched where the archive's pass decompressed them, with no temporary file;
// a larger one goes through a file. Empty items, a name stored twice (its last entry is the item), a nested
// archive and a document whose converter needs a file all keep their results.
TEST_F(ReadTest, ArchiveItemsAreReadIntoMemoryUpToTheBoundAndThroughAFileBeyondIt) {
  P.ArchiveEnds.insert(P.ArchiveEnds.begin(), {u".tar.gz", afTarGZ});
  WriteZip("inner.zip", {{"deep.txt", "a needle deep down"}});
  const std::string Inner = Read("inner.zip");
  fs::remove(Temp.Path() / "inner.zip");
  std::string Big;
  for (int i = 0; i < 20; ++i) Big += "line " + std::to_string(i) + " needle\n";
  const std::vector<std::pair<std::string, std::string>> Entries = {
      {"small.txt", "a needle"},
      {"empty.txt", ""},
      {"dir/big.txt", Big},
      {"dup.txt", "nothing in the first one"},
      {"copy.doc", kCompoundSignature + "raw needle, raw needle"},
      {"dup.txt", "needle and needle"},
      {"inner.zip", Inner},
  };
  struct Case {
    const char* Name;
    plat::TArchiveWriteFormat Format;
    int64_t ReadAhead;  // with a helper thread reading ahead, a later item's file may exist already
  } Cases[] = {{"a.zip", plat::TArchiveWriteFormat::Zip, 0},
               {"a.tar.gz", plat::TArchiveWriteFormat::TarGZ, 0},
               {"a.zip", plat::TArchiveWriteFormat::Zip, 50},
               {"a.tar.gz", plat::TArchiveWriteFormat::TarGZ, 1 << 20}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " ahead " + std::to_string(C.ReadAhead));
    for (const auto& E : fs::directory_iterator(Temp.Path())) fs::remove_all(E.path());
    WriteArchive(C.Name, C.Format, Entries);
    // The temporary files there are while each item's buffer is loaded.
    std::mutex Lock;
    std::map<std::string, int> TempFiles;
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      W.ArchiveMemoryItemBytes = 100;
      W.ArchiveReadAhead = C.ReadAhead;
      W.OnBufferLoaded = [&](TTarvexThread& T) {
        const std::string Path = U8(T.ItemPath);
        std::lock_guard<std::mutex> Hold(Lock);
        TempFiles[Path.substr(Path.find("::") + 2)] = TempFilesLeft();
      };
    };
    auto Sel = ArchiveSelection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    auto S = Sources();
    const std::u16string Top = plat::Utf8ToUtf16(C.Name) + u"::";
    // Both entries named dup.txt are searched, the second under its order.
    const std::map<std::u16string, int64_t> Matches = {
        {u"small.txt", 1},   {u"empty.txt", 0},           {u"dir/big.txt", 20}, {u"dup.txt", 0},
        {u"dup (2).txt", 2}, {u"inner.zip::deep.txt", 1}, {u"copy.doc", 2}};
    for (const auto& [Name, Count] : Matches) {
      ASSERT_TRUE(S.count(Top + Name)) << U8(Name);
      EXPECT_EQ(S[Top + Name]->MatchCount(), Count) << U8(Name);
      EXPECT_EQ(S[Top + Name]->ErrorType, tveNone) << U8(Name);
    }
    // Only the large item and the nested archive's copy are files; the converter made its own file.
    const std::map<std::string, int> Expected = {{"small.txt", 0}, {"empty.txt", 0},   {"dir/big.txt", 1},
                                                 {"dup.txt", 0},   {"dup (2).txt", 0}, {"inner.zip::deep.txt", 1}};
    if (C.ReadAhead == 0) {
      for (const auto& [Name, Count] : Expected) EXPECT_EQ(TempFiles[Name], Count) << Name;
    }
    EXPECT_EQ(TempFilesLeft(), 0);
    EXPECT_EQ(ArchiveList.Count(), 0);
    Ended = false;
  }
}

// A damaged entry between sound ones: the archive gets the error it always got, and the entries before and
// after it are still searched.
TEST_F(ReadTest, ADamagedArchiveEntryIsReportedAndTheOthersAreStillSearched) {
  std::string Middle;
  for (int i = 0; i < 400; ++i) Middle += "needle " + std::to_string(i * 7919 % 1000) + "\n";
  WriteZip("d.zip", {{"a.txt", "first needle"}, {"b.txt", Middle}, {"c.txt", "last needle"}});
  // Garbage over the middle of b.txt's compressed data (its local header ends with its name).
  std::string Zip = Read("d.zip");
  const size_t B = Zip.find("b.txt");
  const size_t C = Zip.find("PK\x03\x04", B);
  ASSERT_NE(B, std::string::npos);
  ASSERT_NE(C, std::string::npos);
  for (size_t i = B + 40; i < C - 20; ++i) Zip[i] = static_cast<char>(0xA5 ^ i);
  testsupport::WriteBytes(Temp.Path() / "d.zip", Zip);
  for (const int64_t ReadAhead : {0, 1 << 20}) {
    SCOPED_TRACE("ahead " + std::to_string(ReadAhead));
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) { W.ArchiveReadAhead = ReadAhead; };
    auto Sel = ArchiveSelection();
    Run(*TermsAction(atSearch, {u"needle"}), *Sel);
    auto S = Sources();
    ASSERT_TRUE(S.count(u"d.zip"));
    EXPECT_EQ(S[u"d.zip"]->ErrorType, tveUnZipList);
    EXPECT_NE(U8(S[u"d.zip"]->ErrorText).find("damaged"), std::string::npos) << U8(S[u"d.zip"]->ErrorText);
    EXPECT_FALSE(S.count(u"d.zip::b.txt"));
    for (const char16_t* Name : {u"d.zip::a.txt", u"d.zip::c.txt"}) {
      ASSERT_TRUE(S.count(Name)) << U8(Name);
      EXPECT_EQ(S[Name]->MatchCount(), 1) << U8(Name);
    }
    EXPECT_EQ(Core.Progress().FilesSearched, 3);
    EXPECT_EQ(TempFilesLeft(), 0);
    EXPECT_EQ(ArchiveList.Count(), 0);
    Ended = false;
  }
}

TEST_F(ReadTest, ANestingDeeperThanTheCapIsAnArchiveErrorOfTheWorker) {
  // Each level wraps the one before. The listing sees all levels; the cap is lowered before the worker opens
  // them, and the worker holds the outer levels open while it opens the inner ones: the cap must still hold.
  WriteZip("l0.zip", {{"x.txt", "needle"}});
  for (int level = 1; level <= 3; ++level) {
    const std::string Prev = "l" + std::to_string(level - 1) + ".zip";
    const std::string Bytes = testsupport::ReadBytes(Temp.Path() / Prev);
    fs::remove(Temp.Path() / Prev);
    WriteZip("l" + std::to_string(level) + ".zip", {{Prev, Bytes}});
  }
  const int saved = ArchiveList.MaxNesting;
  Core.EditSetup().OnWorkerItem = [](TTarvexThread&) { ArchiveList.MaxNesting = 1; };
  auto Sel = ArchiveSelection();
  Run(*TermsAction(atSearch, {u"needle"}), *Sel);
  ArchiveList.MaxNesting = saved;
  auto S = Sources();
  EXPECT_FALSE(S.count(u"l3.zip::l2.zip::l1.zip::l0.zip::x.txt"));
  ASSERT_TRUE(S.count(u"l3.zip::l2.zip::l1.zip"));
  EXPECT_EQ(S[u"l3.zip::l2.zip::l1.zip"]->ErrorType, tveZipOpen);
  EXPECT_EQ(ArchiveList.Count(), 0);
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(ReadTest, ArchivesThatCannotBeListedAreReportedNotDropped) {
  // Damaged before the run (cut short inside its first header, or no archive at all): the listing fails, and the
  // worker that gets the archive records why.
  WriteZip("good.zip", {{"one.txt", "a needle"}});
  const std::string Good = testsupport::ReadBytes(Temp.Path() / "good.zip");
  WriteZip("outer.zip", {{"top.txt", "needle"}, {"inner.zip", "a text, not an archive"}});
  testsupport::WriteBytes(Temp.Path() / "cut.zip", Good.substr(0, 20));
  testsupport::WriteBytes(Temp.Path() / "text.zip", "a needle in a text named like an archive");
  for (TActionType Type : {atSearch, atReplace}) {
    auto A = TermsAction(Type, {u"needle"});
    A->ReplaceText = u"pin";
    auto Sel = ArchiveSelection();
    Run(*A, *Sel);
    auto S = Sources();
    for (const char16_t* Name : {u"cut.zip", u"text.zip", u"outer.zip::inner.zip"}) {
      ASSERT_TRUE(S.count(Name)) << U8(Name) << " type " << Type;
      EXPECT_EQ(S[Name]->ErrorType, tveZipOpen) << U8(Name) << " type " << int(Type);
      EXPECT_FALSE(S[Name]->ErrorText.empty()) << U8(Name) << " type " << Type;
    }
    if (Type == atSearch) {
      ASSERT_TRUE(S.count(u"good.zip::one.txt"));
      EXPECT_EQ(S[u"good.zip::one.txt"]->MatchCount(), 1);
      ASSERT_TRUE(S.count(u"outer.zip::top.txt"));
      EXPECT_EQ(S[u"outer.zip::top.txt"]->MatchCount(), 1);
    }
    EXPECT_EQ(testsupport::ReadBytes(Temp.Path() / "text.zip"), "a needle in a text named like an archive");
    EXPECT_EQ(ArchiveList.Count(), 0);
    EXPECT_EQ(TempFilesLeft(), 0);
    Ended = false;
  }
  {
    // Find without terms does not look inside: each is found as a file, beside the files of the good ones.
    auto Sel = ArchiveSelection();
    Run(*runtest::FindFilesAction(), *Sel);
    auto S = Sources();
    for (const char16_t* Name :
         {u"good.zip::one.txt", u"outer.zip::top.txt", u"outer.zip::inner.zip", u"cut.zip", u"text.zip"}) {
      ASSERT_TRUE(S.count(Name)) << U8(Name);
      EXPECT_TRUE(S[Name]->Matched) << U8(Name);
      EXPECT_EQ(S[Name]->ErrorType, tveNone) << U8(Name);
    }
    EXPECT_EQ(S.size(), 5u);
    EXPECT_EQ(ArchiveList.Count(), 0);
  }
}

TEST_F(ReadTest, FindWithoutTermsFindsAnUnopenedArchiveAsAWhole) {
  WriteZip("a.zip", {{"one.txt", "x"}});
  {
    auto Sel = ArchiveSelection(false, false);
    Run(*runtest::FindFilesAction(), *Sel);
    ASSERT_EQ(Sources().size(), 1u);
    ASSERT_TRUE(Sources().count(u"a.zip"));
    EXPECT_TRUE(Sources()[u"a.zip"]->Matched);
    Ended = false;
  }
  {
    // Searching inside archives, find lists the files inside.
    auto Sel = ArchiveSelection(false, true);
    Run(*runtest::FindFilesAction(), *Sel);
    ASSERT_EQ(Sources().size(), 1u);
    EXPECT_TRUE(Sources()[u"a.zip::one.txt"]->Matched);
  }
}

}  // namespace
