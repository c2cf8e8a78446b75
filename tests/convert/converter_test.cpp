// The converter: its dispatch by format over the committed fixtures, files of the wrong kind, password errors,
// aborts; the route through a converter program (tvpeer playing Tarvex4PDF and Tarvex4XLS) with its two kept
// temporary files, their clean-up after a failure and at the end, also when something else has taken their
// names; EnsureConverter and the cache setting.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileBytes.h"
#include "convert/TarvexConvertCore.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/TestSearchPrefs.h"
#include "textbuffer/VQEditFile.h"

namespace fs = std::filesystem;
using testsupport::TScopedEnv;
using testsupport::TTempFolder;

namespace {

std::u16string Fixture(const std::string& leaf) {
  return plat::FileNameToUnicode(std::string(TARVEX_TEST_DATA) + "/" + leaf);
}

std::u16string TextOf(const TVQEditorData& data) {
  std::u16string text;
  data.GetText(text);
  return text;
}

std::u16string FileText(const std::string& leaf) {
  return plat::Utf8ToUtf16(filebytes::ReadFile(std::string(TARVEX_TEST_DATA) + "/" + leaf));
}

// Makes CR LF and LF compare equal. It is applied to both sides of a comparison, so a difference
// in carriage returns alone goes unnoticed.
std::u16string WithoutCR(std::u16string s) {
  std::erase(s, u'\r');
  return s;
}

// --- In-process routes ---

struct TRouteCase {
  // File and Expected are both relative to the test data folder.
  const char* File;
  TConvertFileFormat Format;
  const char* Expected;  // the committed text (line ends aside for Word)
};

TEST(Converter, EachInProcessFormatGivesTheReadersText) {
  const TRouteCase cases[] = {
      {"word/sample97.doc", cffWord, "word/sample97.txt"},
      {"oldformats/letter.wpd", cffWP, "oldformats/letter.wpd.txt"},
      {"oldformats/memo.wri", cffWRI, "oldformats/memo.wri.txt"},
      {"oldformats/budget.wk1", cffLotus123, "oldformats/budget.wk1.txt"},
      {"oldformats/budget.wq1", cffQuattro, "oldformats/budget.wq1.txt"},
  };
  // One converter serves all the rows, so anything a format left behind in it would show in the
  // next one.
  TTarvexConverter converter;
  for (const TRouteCase& c : cases) {
    SCOPED_TRACE(c.File);
    TVQEditorDataPtr data = converter.ConvertFile(u"key", Fixture(c.File), nullptr, c.Format);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->DataFormat, 6);
    EXPECT_EQ(WithoutCR(TextOf(*data)), WithoutCR(FileText(c.Expected)));
    // The same into the caller's buffer.
    TVQEditorFile target;
    // The old text has to be replaced: if the new text were added to it, the comparison with the
    // first result would fail.
    target.LoadFromText(u"old content");
    ASSERT_TRUE(converter.ConvertInto(u"key", Fixture(c.File), nullptr, target, c.Format));
    EXPECT_EQ(TextOf(target), TextOf(*data));
  }
  // In-process routes need neither converter programs nor temporary files.
  EXPECT_EQ(converter.PDFConverter(), nullptr);
  EXPECT_TRUE(converter.TempTextFile().empty());
}

TEST(Converter, SheetRoutesDeliverTheirColumnHeaders) {
  TTarvexConverter converter;
  TVQEditorColumnHeaderList headers;
  ASSERT_TRUE(converter.ConvertFile(u"", Fixture("oldformats/budget.wk1"), &headers, cffLotus123));
  std::string lines;
  // Column, caption and order are checked together, by writing one line for each header in the
  // form of the committed file.
  for (const auto& h : headers) lines += std::to_string(h->Col) + " " + plat::Utf16ToUtf8(h->Caption) + "\n";
  EXPECT_EQ(lines, filebytes::ReadFile(std::string(TARVEX_TEST_DATA) + "/oldformats/budget.wk1.headers"));
}

TEST(Converter, FilesOfTheWrongKindAndUnknownFormatsGiveNothing) {
  TTempFolder temp;
  // The name ends like a Word document but the content is plain text, so the ending alone must not
  // be enough.
  filebytes::WriteFile(temp.Path() / "plain.doc", "plain text that only looks like a document\r\n");
  const std::u16string plain = temp.Name("plain.doc");
  TTarvexConverter converter;
  TVQEditorFile target;
  target.LoadFromText(u"kept");
  // cffNone and the value after cffLotus123 test the dispatch itself; cffWord and cffWRI reach a
  // reader that has to turn the content down. All four give an empty result and no exception.
  for (TConvertFileFormat format : {cffNone, cffWord, cffWRI, static_cast<TConvertFileFormat>(cffLotus123 + 1)}) {
    SCOPED_TRACE(static_cast<int>(format));
    EXPECT_FALSE(converter.ConvertFile(u"", plain, nullptr, format));
    EXPECT_FALSE(converter.ConvertInto(u"", plain, nullptr, target, format));
    // A conversion that gives nothing must not have cleared the caller's buffer on the way.
    EXPECT_EQ(TextOf(target), u"kept");
  }
}

TEST(Converter, EveryRouteRaisesItsPasswordErrorAsConvertPassword) {
  const std::pair<const char*, TConvertFileFormat> cases[] = {
      {"word/sample97-password.doc", cffWord},
      {"oldformats/locked.wpd", cffWP},
      {"oldformats/locked.wk4", cffLotus123},
  };
  TTarvexConverter converter;
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(file);
    // EXPECT_THROW would check only the type, and the message counts here too. ADD_FAILURE records
    // a missing exception and lets the remaining files run.
    try {
      converter.ConvertFile(u"", Fixture(file), nullptr, format);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertPassword& e) {
      EXPECT_EQ(e.Message(), kConvertPasswordMessage);
    }
  }
}

TEST(Converter, AnAbortAfterLoadingRaisesTheSilentAbortAndLeavesTheTargetAlone) {
  int polls = 0;
  // The first poll already makes the count 1, so every question is answered with "abort".
  TTarvexConverter converter([&] { return ++polls > 0; });
  const std::pair<const char*, TConvertFileFormat> cases[] = {
      {"word/sample97.doc", cffWord},        {"oldformats/letter.wpd", cffWP},       {"oldformats/memo.wri", cffWRI},
      {"oldformats/budget.wq1", cffQuattro}, {"oldformats/budget.wk1", cffLotus123},
  };
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(file);
    TVQEditorFile target;
    target.LoadFromText(u"kept");
    EXPECT_THROW(converter.ConvertInto(u"", Fixture(file), nullptr, target, format), EAbort);
    EXPECT_EQ(TextOf(target), u"kept");
  }
  // There are five files, so fewer than five polls would mean that some conversion ended without
  // asking.
  EXPECT_GE(polls, 5);
}

// --- Through converter programs ---

// tvpeer linked as both converter programs into a folder of the test's own; the private temporary files go to
// a folder of the test's own too, so that what the converter leaves behind can be counted.
class ConverterProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = temp_.Path() / "programs";
    tempFiles_ = temp_.Path() / "temp";
    fs::create_directories(programs_);
    fs::create_directories(tempFiles_);
    for (const char* name : {"Tarvex4PDF", "Tarvex4XLS"})
      fs::create_symlink(fs::path(TARVEX_BIN_DIR) / "tvpeer", programs_ / name);
    // Set before any converter is started, because a child process gets its environment at its
    // start.
    env_.Set("TVPEER_CONVERTER", "good");
    env_.Set("TVPEER_CONVERTER_ARG", "");
    plat::SetTempFolderPreference(plat::FileNameToUnicode(tempFiles_.string()) + u"/");
  }
  // The preference belongs to the whole process and not to the fixture; left in place, it would
  // send the temporary files of later tests to this test's folder.
  void TearDown() override { plat::SetTempFolderPreference(u""); }

  std::unique_ptr<TTarvexConverter> Converter(TConverterAbortTest abort = {}) {
    auto c = std::make_unique<TTarvexConverter>(std::move(abort));
    c->ProgramFolder = plat::FileNameToUnicode(programs_.string());
    // A short interval between polls keeps the abort test quick.
    c->Budgets.PollInterval = std::chrono::milliseconds(100);
    return c;
  }
  // A document for tvpeer: its name's end tells it what to answer.
  std::u16string Document(const std::string& leaf) {
    filebytes::WriteFile(temp_.Path() / leaf, "document");
    return temp_.Name(leaf);
  }
  size_t TempFileCount() const {
    size_t n = 0;
    // The comparison adds 1 or 0. Only names that begin with "tvc" count, so another file in the
    // folder does not disturb the number.
    for (const auto& e : fs::directory_iterator(tempFiles_)) n += e.path().filename().string().starts_with("tvc");
    return n;
  }
  // symlink_status looks at the name itself and does not follow a link, so a link whose target is
  // gone still counts as existing. The error code keeps a failed look-up from throwing.
  static bool Exists(const std::u16string& name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(plat::UnicodeToFileName(name), ec));
  }

  TTempFolder temp_;
  TScopedEnv env_;
  fs::path programs_, tempFiles_;
};

TEST_F(ConverterProcess, HundredPDFsShareOneProgramAndOneTextFileAndLeaveNothingBehind) {
  const std::u16string pdf = Document("a.pdf");
  auto converter = Converter();
  std::u16string textFile;
  pid_t process = 0;
  for (int i = 0; i < 100; ++i) {
    TVQEditorDataPtr data = converter->ConvertFile(u"", pdf, nullptr, cffPDF);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->DataFormat, 1);  // the PDF converter writes UTF-8
    // The first pass notes the text file and the process; all later passes must show the same two.
    // A converter that restarted its program or took a new file for each document would fail at
    // the second pass.
    if (i == 0) {
      EXPECT_EQ(TextOf(*data), u"converted " + pdf);
      textFile = converter->TempTextFile();
      process = converter->PDFConverter()->ProcessId();
    }
    EXPECT_EQ(converter->TempTextFile(), textFile);
    EXPECT_EQ(converter->PDFConverter()->ProcessId(), process);
  }
  EXPECT_TRUE(converter->TempHeaderFile().empty());  // a PDF has no header file
  EXPECT_EQ(TempFileCount(), 1u);
  // Destroyed by hand and not at the end of the test, so that the folder can still be counted
  // afterwards.
  converter.reset();
  EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(ConverterProcess, SpreadsheetsTakeTheirDataFormatFromTheHeaderFileOnlyWithHeaders) {
  const std::u16string xls = Document("a.xls");
  auto converter = Converter();
  // Passing a list is what makes the converter take the format from the header file; the second
  // conversion below passes nullptr and has to do without it.
  TVQEditorColumnHeaderList headers;
  TVQEditorDataPtr data = converter->ConvertFile(u"", xls, &headers, cffXLS);
  ASSERT_TRUE(data);
  ASSERT_EQ(headers.size(), 1u);  // tvpeer writes one header "A" at 3, format 6
  EXPECT_EQ(headers[0]->Caption, u"A");
  EXPECT_EQ(data->DataFormat, 6);
  EXPECT_FALSE(converter->TempHeaderFile().empty());
  // Without headers the text is UTF-16LE: tvpeer's UTF-8 bytes read as pairs, whatever they say.
  data = converter->ConvertFile(u"", xls, nullptr, cffXLSX);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->DataFormat, 6);
  // One text file and one header file: the second conversion has not added to the first one's
  // pair.
  EXPECT_EQ(TempFileCount(), 2u);
  // Into the caller's buffer: the text file's bytes, not the temporary file's name.
  TVQEditorFile target;
  // The format argument chooses the route, not the name: the document ends in .xls but goes to the
  // PDF program, whose output is read as UTF-8 and can therefore be compared as text.
  ASSERT_TRUE(converter->ConvertInto(u"", xls, nullptr, target, cffPDF));
  EXPECT_EQ(TextOf(target), u"converted " + xls);
  EXPECT_TRUE(target.FileName.empty());
}

TEST_F(ConverterProcess, NotADocumentGivesNothingAndAPasswordRaises) {
  auto converter = Converter();
  // The two requests go to different programs, since cffPDF and cffXLS each have their own. "Not a
  // document" is an empty result, while a password is an exception.
  EXPECT_FALSE(converter->ConvertFile(u"", Document("a.plain"), nullptr, cffPDF));
  EXPECT_THROW(converter->ConvertFile(u"", Document("a.pwd"), nullptr, cffXLS), EConvertPassword);
}

TEST_F(ConverterProcess, AFailedConversionRemovesItsFilesAndTheNextMakesFreshOnes) {
  auto converter = Converter();
  const std::u16string xls = Document("a.xls");
  // No header list is passed, yet this route makes the header file as well, so the failure below
  // has two files to remove.
  ASSERT_TRUE(converter->ConvertFile(u"", xls, nullptr, cffXLS));
  // The names are copied first, because the converter forgets its own after the failure and the
  // files could no longer be looked for.
  const std::u16string oldText = converter->TempTextFile(), oldHeader = converter->TempHeaderFile();
  EXPECT_THROW(converter->ConvertFile(u"", Document("b.fail"), nullptr, cffXLS), Exception);
  EXPECT_TRUE(converter->TempTextFile().empty());
  EXPECT_TRUE(converter->TempHeaderFile().empty());
  EXPECT_FALSE(Exists(oldText));
  EXPECT_FALSE(Exists(oldHeader));
  EXPECT_EQ(TempFileCount(), 0u);
  // The same object must work again after a failure, with a new pair of files.
  TVQEditorDataPtr data = converter->ConvertFile(u"", xls, nullptr, cffXLS);
  ASSERT_TRUE(data);
  EXPECT_TRUE(Exists(converter->TempTextFile()));
  EXPECT_TRUE(Exists(converter->TempHeaderFile()));
  EXPECT_EQ(TempFileCount(), 2u);
}

TEST_F(ConverterProcess, AnAbortWhileTheProgramWorksRemovesTheFilesToo) {
  env_.Set("TVPEER_CONVERTER_ARG", "3000");
  bool abort = false;
  // The lambda holds abort by reference, so setting the variable later changes the answer of a
  // converter that already exists.
  auto converter = Converter([&] { return abort; });
  // This conversion has to succeed first: it leaves a temporary file behind, without which the
  // count of 0 at the end would prove little.
  ASSERT_TRUE(converter->ConvertFile(u"", Document("a.pdf"), nullptr, cffPDF));
  abort = true;
  EXPECT_THROW(converter->ConvertFile(u"", Document("b.slow"), nullptr, cffPDF), EAbort);
  EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(ConverterProcess, OnlyTheNamesAreUnlinkedWhenSomethingElseTookThem) {
  const fs::path outside = temp_.Path() / "outside.txt";
  filebytes::WriteFile(outside, "must stay");
  auto converter = Converter();
  ASSERT_TRUE(converter->ConvertFile(u"", Document("a.xls"), nullptr, cffXLS));
  // Both paths are taken while the converter still knows them; after the reset there is nobody
  // left to ask.
  const fs::path text = plat::UnicodeToFileName(converter->TempTextFile());
  const fs::path header = plat::UnicodeToFileName(converter->TempHeaderFile());
  // The text file becomes a link to a file elsewhere, the header file a folder with a file in it.
  fs::remove(text);
  fs::create_symlink(outside, text);
  fs::remove(header);
  fs::create_directory(header);
  filebytes::WriteFile(header / "inner.txt", "must stay too");
  // The clean-up runs in the destructor and finds the link and the folder under the names it had
  // given its files.
  converter.reset();
  // The link itself must be gone. fs::exists on the plain path would follow it and could not tell
  // a removed link from one whose target was deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(text)));
  EXPECT_EQ(filebytes::ReadFile(outside), "must stay");
  // A folder with content survives a plain unlink; a recursive removal would have taken inner.txt
  // with it.
  EXPECT_EQ(filebytes::ReadFile(header / "inner.txt"), "must stay too");
}

// --- EnsureConverter ---

class TCachePrefs : public testsupport::TTestSearchPrefs {
 public:
  // A public field, so that the test can flip the setting between two calls of EnsureConverter.
  bool Cache = false;
  bool UsesCache() override { return Cache; }
};

TEST(EnsureConverter, MakesOneConverterAndRemakesItWhenTheCacheSettingFlips) {
  TCachePrefs prefs;
  // Declared after prefs and therefore ended before it, so the scope does not outlive the object
  // it refers to.
  TSearchPrefsScope scope(prefs);
  std::unique_ptr<ITarvexConverter> converter;
  // Starts as the opposite of prefs.Cache, so the later check for false shows that EnsureConverter
  // wrote the value.
  bool madeWithCache = true;
  // The factory is shared by the whole process; the old one is kept here and put back in the last
  // line.
  const TConverterFactory previous = SetConverterFactory({});
  EXPECT_EQ(EnsureConverter(converter, madeWithCache, {}), nullptr);  // no factory: no conversion

  InstallConverterFactory();
  bool aborted = false;
  ITarvexConverter* first = EnsureConverter(converter, madeWithCache, [&] { return aborted; });
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<TTarvexConverter*>(first), nullptr);
  EXPECT_FALSE(madeWithCache);
  // The same pointer comes back although this call passes a different abort test, so a new
  // callback alone is no reason to make a new converter.
  EXPECT_EQ(EnsureConverter(converter, madeWithCache, {}), first);  // kept while the setting holds

  prefs.Cache = true;  // between runs the cache was switched on
  // second is not compared with first: the old object may be freed by now, and a new one could get
  // the same address. The changed madeWithCache shows that the converter was made again.
  ITarvexConverter* second = EnsureConverter(converter, madeWithCache, {});
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(madeWithCache);
  EXPECT_EQ(EnsureConverter(converter, madeWithCache, {}), second);
  // Switching back must remake it too, so the comparison works in both directions.
  prefs.Cache = false;
  EnsureConverter(converter, madeWithCache, {});
  EXPECT_FALSE(madeWithCache);
  SetConverterFactory(previous);
}

}  // namespace
