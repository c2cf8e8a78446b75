// Helpers of the reading and searching stage tests: a run fixture whose preferences name archive, compressed
// and document formats by the end of a file name, carry a data-format rule and send temporary files to a folder
// of the test; a fake converter whose answer each file's name chooses; selections that search archives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/TestSearchPrefs.h"
#include "RunTestSupport.h"
#include "core/TarvexConverterSeam.h"
#include "model/TarvexArchive.h"
#include "model/TarvexFileControl.h"
#include "platform/archive.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace readtest {

namespace fs = std::filesystem;

// Preferences with a data-format rule for every file and the conversion switches of the tests.
class TReadPrefs : public testsupport::TTestSearchPrefs {
 public:
  TVQEditDataFormat RuleFormat = DefaultDataFormat;
  bool DetectXML = false, DetectHTML = false, DetectBinary = false, DetectUnicode = false, DetectASCII = false;
  bool FallBack = false;
  std::u16string FilterExtension;  // the one extension with a text filter

  TVQEditDataFormat ReadFormatOf(std::u16string_view, std::u16string_view, bool& ASCII, bool& Unicode, bool& Binary,
                                 bool& HTML, bool& XML) override {
    ASCII = DetectASCII;
    Unicode = DetectUnicode;
    Binary = DetectBinary;
    HTML = DetectHTML;
    XML = DetectXML;
    return RuleFormat;
  }
  bool FailsAsBinary(TConvertFileFormat) override { return FallBack; }
  bool IFilterAllowed(std::u16string_view, std::u16string_view) override { return !FilterExtension.empty(); }
  int IFilterIndexOf(std::u16string_view Extension) override { return Extension == FilterExtension ? 0 : -1; }
};

// A converter whose answer the file's name chooses: "text" gives the text "converted needle", "copy" the bytes
// of the file it was handed, "nothing" no buffer, "password", "busy" and "fail" raise. A text filter gives "filtered
// needle" for any file.
class TFakeConverter : public ITarvexConverter {
 public:
  TVQEditorDataPtr ConvertFile(const std::u16string& Key, const std::u16string& File, TVQEditorColumnHeaderList*,
                               TConvertFileFormat) override {
    const std::u16string name = Key.substr(Key.find_last_of(u"/:") + 1);
    if (name.starts_with(u"text")) return TVQEditorDataBigBuffer::CreateFromText(u"converted needle");
    // "copy": the bytes of the file it was given, read from that file.
    if (name.starts_with(u"copy"))
      return TVQEditorDataBigBuffer::CreateFromEncoded(testsupport::ReadBytes(plat::Utf16ToUtf8(File)), dfUtf8);
    if (name.starts_with(u"password")) throw EConvertPassword();
    if (name.starts_with(u"busy")) throw EConvertBusy(u"busy");
    if (name.starts_with(u"fail")) throw Exception(u"the converter broke");
    return nullptr;
  }
  TVQEditorDataPtr ReadWithIFilter(const std::u16string&, const std::u16string&, const std::u16string&,
                                   const std::u16string&) override {
    return TVQEditorDataBigBuffer::CreateFromText(u"filtered needle");
  }
};

class ReadTest : public runtest::RunTest {
 protected:
  ReadTest() {
    P.GrepThreadsMin = 2;
    TempDir = Temp.Path().parent_path() / (Temp.Path().filename().string() + ".tmp");
    fs::remove_all(TempDir);
    fs::create_directories(TempDir);
    P.UseTempFolder = true;
    P.TempFolder = plat::FileNameToUnicode(TempDir.string());
    previous_ = SetConverterFactory([](bool, TConverterAbortTest) -> std::unique_ptr<ITarvexConverter> {
      return std::make_unique<TFakeConverter>();
    });
  }
  ~ReadTest() override {
    SetConverterFactory(std::move(previous_));
    std::error_code ec;
    fs::remove_all(TempDir, ec);
  }

  // Runs the action and waits until the controller is idle again, so that runs can follow each other.
  void Run(const TTarvexAction& Action, TTarvexFileSelection& Sel, TExecutionMode Mode = emPreview) {
    Ended = false;
    RunTest::Run(Action, Sel, Mode);
    ASSERT_TRUE(Loop.RunUntil([&] { return !Core.IsRunning(); }, testsupport::HangGuard(std::chrono::seconds(60))));
  }

  // A selection of the whole temporary folder that searches inside archives and compressed files (or not).
  std::unique_ptr<TTarvexFileSelection> ArchiveSelection(bool Binary = false, bool Archives = true) {
    auto S = std::make_unique<TTarvexFileSelection>(true, false);
    S->SearchArchives = Archives;
    S->Binary = Binary;
    auto* F =
        dynamic_cast<TFSFolder*>(S->FindPath(plat::FileNameToUnicode(Temp.Path().string()), true, false, true, true));
    EXPECT_NE(F, nullptr);
    if (F) {
      F->Marked = F->Recurse = true;
      F->UpdateIncluded(true, false, false);
    }
    return S;
  }

  // Name compressed (afGZ or afBZ2) from Content.
  void WriteCompressed(const std::string& Name, const std::string& Content, TArchiveFormat Format) {
    Write(Name + ".plain", Content);
    ASSERT_TRUE(CompressFile(PathOf(Name + ".plain"), PathOf(Name), Format));
    fs::remove(Temp.Path() / (Name + ".plain"));
  }
  // A zip archive at Name holding the given (name, content) entries.
  void WriteZip(const std::string& Name, const std::vector<std::pair<std::string, std::string>>& Entries) {
    WriteArchive(Name, plat::TArchiveWriteFormat::Zip, Entries);
  }
  // An archive of Format at Name holding the given (name, content) entries in that order.
  void WriteArchive(const std::string& Name, plat::TArchiveWriteFormat Format,
                    const std::vector<std::pair<std::string, std::string>>& Entries) {
    const fs::path Staging = TempDir / "staging";
    fs::create_directories(Staging);
    std::vector<plat::TArchiveWriteItem> Items;
    int n = 0;
    for (const auto& [Entry, Content] : Entries) {
      const fs::path p = Staging / std::to_string(n++);
      testsupport::WriteBytes(p, Content);
      plat::TArchiveWriteItem Item;
      Item.File = plat::FileNameToUnicode(p.string());
      Item.RawName = Entry;
      Items.push_back(Item);
    }
    fs::create_directories((Temp.Path() / Name).parent_path());
    plat::WriteArchiveFile(PathOf(Name), Format, u"", Items);
    fs::remove_all(Staging);
  }
  // The bytes of the file Name under the temporary folder.
  std::string Read(const std::string& Name) const { return testsupport::ReadBytes(Temp.Path() / Name); }
  // Files left in the temporary folder of the run.
  int TempFilesLeft() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(TempDir)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  TReadPrefs P;
  TSearchPrefsScope PScope{P};
  fs::path TempDir;

 private:
  TConverterFactory previous_;
};

// Runs of one action over one file "f.txt" in the temporary folder; RunOne gives that file's record.
class OneFileTest : public ReadTest {
 protected:
  OneFileTest() { P.ContextLimit = 10000; }
  TResultsFileSource& RunOne(const TTarvexAction& A, const std::string& Content) {
    Write("f.txt", Content);
    auto Sel = Selection();
    Run(A, *Sel, emPreview);
    auto* F = Sources()[u"f.txt"];
    EXPECT_NE(F, nullptr);
    static TResultsFileSource none;
    return F ? *F : none;
  }
};

// An action of Type with the literal terms (a list with two or more).
inline std::unique_ptr<TTarvexAction> TermsAction(TActionType Type, std::vector<std::u16string> Terms,
                                                  TSearchType Single = stLiteral) {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = Type;
  A->SearchType = Terms.size() > 1 ? (Single == stRegex ? stRegexList : stLiteralList) : Single;
  A->SearchText = Terms.empty() ? u"" : Terms[0];
  A->SearchTexts = Terms;
  A->TextEnabled.assign(Terms.size(), true);
  return A;
}

// A replace action over the literal terms, each replaced by the text of its place in By (the first by default),
// written to the file itself.
inline std::unique_ptr<TTarvexAction> ReplaceAction(std::vector<std::u16string> Terms, std::vector<std::u16string> By) {
  auto A = TermsAction(atReplace, std::move(Terms));
  A->ReplaceText = By.empty() ? u"" : By[0];
  A->ReplaceTexts = std::move(By);
  A->TargetType = ttSame;
  return A;
}

// Gives A a file filter of Type with literal terms (a list with two or more).
inline void SetFileFilter(TTarvexAction& A, TFilterType Type, std::vector<std::u16string> Terms,
                          bool Concurrent = true) {
  A.FileFilter.FilterType = Type;
  A.FileFilter.SearchType = Terms.size() > 1 ? stLiteralList : stLiteral;
  A.FileFilter.SearchText = Terms[0];
  A.FileFilter.TextEnabled.assign(Terms.size(), true);
  A.FileFilter.SearchTexts = std::move(Terms);
  A.FileFilter.Concurrent = Concurrent;
}

// The replacement of each match in file order ("" for a match that is deleted).
inline std::vector<std::u16string> Replacements(const TResultsFileSource& F) {
  std::vector<std::u16string> R;
  for (const auto& M : F.Matches) R.push_back(M->Replacement);
  return R;
}

}  // namespace readtest
