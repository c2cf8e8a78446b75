// The main program's command line and its windowless run: splitting and joining, the option words with their
// exact errors, the classification of bare names, the checks of the windowless run in their order, the undo
// wait, the text save and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"
#include "../support/TestSearchPrefs.h"
#include "core/TarvexCommandLine.h"
#include "core/TarvexCore.h"
#include "core/TarvexSilentRun.h"
#include "core/TarvexThread.h"
#include "model/TarvexStrings.h"
#include "platform/eventloop.h"
#include "platform/fileinfo.h"
#include "platform/messages.h"
#include "platform/socketmsg.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "support/WaitUntil.h"
#include "text/VQEncodings.h"

namespace {

using testsupport::TTempFolder;

std::u16string U(const std::string& S) { return plat::Utf8ToUtf16(S); }

// The program's own way in: the argument vector joined into one text, program first.
std::u16string Line(const std::vector<std::string>& Args) {
  std::vector<std::u16string> Items{u"Tarvex4"};
  for (const std::string& A : Args) Items.push_back(U(A));
  return JoinCommandLine(Items);
}

class TCountingPrefs : public testsupport::TTestSearchPrefs {
 public:
  int Loads = 0;
  bool CacheOk = true;
  void Load() override { ++Loads; }
  bool CreateCacheFolder() override { return CacheOk; }
};

struct TBox {
  std::u16string Title, Text;
};

class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() : scope_(prefs_) { PendingURL.clear(); }
  ~CommandLineTest() override { PendingURL.clear(); }

  std::string P(const std::string& Leaf) const { return temp_.Bytes(Leaf); }
  void Write(const std::string& Leaf, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(P(Leaf)).parent_path());
    testsupport::WriteBytes(P(Leaf), Bytes);
  }

  // Parses Args and runs the windowless run; the boxes shown are in Boxes.
  int Run(const std::vector<std::string>& Args, std::function<void(TTarvexCore&)> Ready = {}) {
    Cl = std::make_unique<TTarvexCommandLine>();
    Cl->Parse(Line(Args));
    TSilentRunOptions Options;
    Options.ShowMessage = [this](const std::u16string& T, const std::u16string& X) { Boxes.push_back({T, X}); };
    Options.UndoConnectTimeout = std::chrono::milliseconds(50);
    Options.SetsTextAside = SetsTextAside;
    Options.TextAsidePartBytes = PartBytes;
    Options.OnCoreReady = [Ready](TTarvexCore& Core) {
      Core.EditSetup().GrepThreadsMin = 2;
      if (Ready) Ready(Core);
    };
    return RunSilent(*Cl, Options);
  }
  std::u16string FirstBoxLine() const {
    if (Boxes.empty()) return u"(no box)";
    return Boxes[0].Text.substr(0, Boxes[0].Text.find(u"\r\n"));
  }

  TTempFolder temp_;
  TCountingPrefs prefs_;
  TSearchPrefsScope scope_;
  std::unique_ptr<TTarvexCommandLine> Cl;
  std::vector<TBox> Boxes;
  bool SetsTextAside = true;
  int64_t PartBytes = kTextAsidePartBytes;
};

TEST(CommandLineSplit, QuotedStretchesAndDoubledQuotes) {
  EXPECT_EQ(SplitCommandLine(u"  a \"b c\"  d\"\"e \"x\"\"y\"\t\"\""),
            (std::vector<std::u16string>{u"a", u"b c", u"de", u"x\"y", u""}));
  EXPECT_EQ(SplitCommandLine(u"\"unclosed quote runs on"), (std::vector<std::u16string>{u"unclosed quote runs on"}));
  EXPECT_TRUE(SplitCommandLine(u" \t\r\n").empty());
}

// Whatever the arguments, joining and splitting gives them back: the program's argv reaches Parse unchanged.
TEST(CommandLineSplit, JoinThenSplitGivesTheSameItems) {
  std::mt19937 Random(20261215);
  const std::u16string Alphabet = u"ab /-\"\t\n\r\x01xé€\xD83D\xDE00\\'";
  for (int Round = 0; Round < 3000; ++Round) {
    std::vector<std::u16string> Items(1 + Random() % 6);
    for (auto& Item : Items) {
      const size_t Length = Random() % 7;
      for (size_t I = 0; I < Length; ++I) Item += Alphabet[Random() % Alphabet.size()];
    }
    ASSERT_EQ(SplitCommandLine(JoinCommandLine(Items)), Items) << plat::Utf16ToUtf8(JoinCommandLine(Items));
  }
}

struct TErrorCase {
  std::vector<std::string> Args;
  std::string Error;
};

// Each option's errors, word for word; only the first error of a line is kept.
TEST_F(CommandLineTest, ParseErrorsAreTheExactTexts) {
  const TErrorCase Cases[] = {
      {{"/optcase", "2"},
       "\"2\" is not a valid option.  Specify 0 (zero) to turn the option off, or 1 (one) to turn it on"},
      {{"/optcase"}, "Expected one more parameter 0 (zero) or 1 (one) to turn the option on or off"},
      {{"/target", "copy modified"}, "Expected one more parameter with the target destination"},
      {{"/target", "copy all", "folder tree"}, "Expected one more parameter with the target location"},
      {{"/target", "9"}, "9 is not a valid target type"},
      {{"/target", "1", "5"}, "5 is not a valid target destination"},
      {{"/target"}, "Expected one more parameter with the target type"},
      {{"/backup", "single bak"}, "Expected one more parameter with the backup destination"},
      {{"/backup", "1", "6"}, "6 is not a valid backup destination"},
      {{"/backup", "8"}, "8 is not a valid backup type"},
      {{"/backup", "single bak", "single folder"}, "Expected one more parameter with the backup location"},
      {{"/masks", "*.txt", "*.bak"}, "Expected three parameters with mask options after /masks"},
      {{"/context", "para"}, "para is not a valid context type for the /context parameter"},
      {{"/context"}, "/context parameter must be followed by the context type"},
      {{"/contextextra", "1"},
       "/contextextra parameter must be followed by the extra context type and two numbers for extra context before "
       "and after"},
      {{"/contextextra", "lines", "2"},
       "/contextextra parameter must be followed by the extra context type and two numbers for extra context before "
       "and after"},
      {{"/contextextra", "x", "2"}, "x is not a valid extra context type for the /contextextra parameter"},
      {{"/resultsoptions", "1", "2", "3"}, "Expected six results options after the /resultsoptions parameter"},
      {{"/resultsoptions", "9", "0", "0", "0", "0", "0"}, "Invalid results option \"9\""},
      {{"/resultsoptions", "file", "0", "10", "0", "0", "bogus"}, "Invalid results option \"10\""},
      {{"/searchbytes", "41 g2"}, "\"41 g2\" is not a valid hexadecimal value or byte sequence"},
      {{"/searchtext"}, "Expected one more parameter with the text to search for"},
      {{"/replacebytes"}, "Expected one more parameter with the replacement bytes"},
      {{"/searchtextfile"}, "Expected one more parameter with the path to the file to load the search terms from"},
      {{"/markresults"}, "Expected the path to a .tvr Tarvex Results file after the /markresults parameter"},
      {{"/folder"}, "Expected one more parameter with the full path to the folder"},
      {{"/fileexclude"}, "Expected one more parameter with the full path to the file"},
      {{"/save"}, "Expected one more parameter with a file name"},
      {{"/delimitsearch"}, "Expected one more parameter with the delimiter"},
      {{"-Bogus", "/alsobad"}, "/bogus is not a valid Tarvex command line parameter"},
      {{"tarvex:x"}, "Invalid URL x"},
      {{"TARVEX:forum"}, "Invalid URL forum"},
  };
  for (const TErrorCase& C : Cases) {
    TTarvexCommandLine Cl;
    Cl.Parse(Line(C.Args));
    EXPECT_EQ(plat::Utf16ToUtf8(Cl.ErrorText), C.Error) << plat::Utf16ToUtf8(Line(C.Args));
  }
  const std::string Missing = P("missing.txt");
  TTarvexCommandLine Cl;
  Cl.Parse(Line({"/searchtextfile", Missing}));
  EXPECT_TRUE(Cl.ErrorText.starts_with(U("Cannot load the search terms from file \"" + Missing + "\":\r\n\r\n")))
      << plat::Utf16ToUtf8(Cl.ErrorText);
}

// A stored document the command line reads that is missing or damaged is named in a message of plain words: no
// class name of an exception; an item after the search terms' file that is neither an encoding, an option, a
// stored document nor an existing file is refused as a misspelt encoding.
TEST_F(CommandLineTest, FilesThatCannotBeReadAreNamedInPlainWords) {
  Write("cut.tvr", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tarvex version=\"4.2\">");  // cut short
  Write("terms.txt", "alpha");
  Write("open.txt", "text");
  const std::string Missing = P("missing.tvr"), Cut = P("cut.tvr");
  const struct {
    std::vector<std::string> Args;
    std::string Start;
  } Cases[] = {
      {{"/markresults", Missing}, "Unable to read the file " + Missing + " from disk.\r\n\r\nCannot open file "},
      {{"/markresults", Cut}, "An error occurred while reading the XML structure of the file " + Cut + "."},
      {{Cut, "/searchtext", "a"}, "An error occurred while reading the XML structure of the file " + Cut + "."},
      {{"/searchtextfile", P("terms.txt"), "badenc"},
       "badenc is not a valid encoding for the /searchtextfile parameter"},
  };
  for (const auto& C : Cases) {
    TTarvexCommandLine Cl;
    Cl.Parse(Line(C.Args));
    const std::string Error = plat::Utf16ToUtf8(Cl.ErrorText);
    EXPECT_TRUE(Error.starts_with(C.Start)) << Error;
    EXPECT_EQ(Error.find("EFOpenError"), std::string::npos) << Error;
    EXPECT_EQ(Error.find("EVQXMLReader"), std::string::npos) << Error;
  }
  // An encoding, or a file to open, after the terms' file is taken as before.
  TTarvexCommandLine Named;
  Named.Parse(Line({"/searchtextfile", P("terms.txt"), "utf8", P("open.txt")}));
  EXPECT_EQ(Named.ErrorText, u"");
  EXPECT_EQ(Named.OpenFile, U(P("open.txt")));
  TTarvexCommandLine Opened;
  Opened.Parse(Line({"/searchtextfile", P("terms.txt"), P("open.txt")}));
  EXPECT_EQ(Opened.ErrorText, u"");
  EXPECT_EQ(Opened.OpenFile, U(P("open.txt")));
}

// A file named with /file that the listing leaves out as hidden gets a note saying so; a visible one none.
TEST_F(CommandLineTest, HiddenFilesNamedOnTheCommandLineAreNoted) {
  Write(".profile", "alpha");
  Write(".conf/a.txt", "alpha");
  Write("seen.txt", "alpha");
  TTarvexCommandLine Cl;
  Cl.Parse(Line({"/searchtext", "alpha", "/file", P(".profile") + ";" + P(".conf/a.txt") + ";" + P("seen.txt")}));
  ASSERT_EQ(Cl.ErrorText, u"");
  ASSERT_NE(Cl.FileSelection, nullptr);
  const std::vector<std::u16string> Notes = HiddenFilesLeftOut(*Cl.FileSelection);
  ASSERT_EQ(Notes.size(), 2u);
  EXPECT_TRUE(Notes[0].starts_with(U("The file " + P(".conf/a.txt") + " is not searched: it is hidden")))
      << plat::Utf16ToUtf8(Notes[0]);
  EXPECT_TRUE(Notes[1].starts_with(U("The file " + P(".profile") + " is not searched: it is hidden")))
      << plat::Utf16ToUtf8(Notes[1]);

  // The run says so where it prints its other notes, and the exit status stays that of a run without matches.
  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/searchtext", "alpha", "/file", P(".profile"), "/save", P("out.txt")}), 1);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_NE(testsupport::ReadBytes(P("out.txt")).find("The file " + P(".profile") + " is not searched"),
            std::string::npos);
}

TEST_F(CommandLineTest, OptionWordsSetTheirFields) {
  TTarvexCommandLine Cl;
  Cl.Parse(Line({"/SEARCHTEXT", "Hello There", "/OptCase", "1", "/replace", "/replacetext", "Bye", "/optwords", "1",
                 "/context", "section", "/contextextra", "2", "3", "/noundo", "/Quick", "/silent"}));
  ASSERT_EQ(Cl.ErrorText, u"");
  ASSERT_TRUE(Cl.Action);
  const TTarvexAction& A = *Cl.Action;
  EXPECT_EQ(A.SearchText, u"Hello There");
  EXPECT_EQ(A.ReplaceText, u"Bye");
  EXPECT_EQ(A.ActionType, atReplace);
  EXPECT_TRUE(A.CaseSensitive);
  EXPECT_TRUE(A.WholeWords);
  EXPECT_EQ(A.Context.ContextType, ctSection);
  EXPECT_EQ(A.Context.Extra, ceContext);  // counted in sections for a section context
  EXPECT_EQ(A.Context.ExtraBefore, 2);
  EXPECT_EQ(A.Context.ExtraAfter, 3);
  EXPECT_TRUE(Cl.NoUndo && Cl.Quick && Cl.Silent);
  EXPECT_FALSE(Cl.Preview || Cl.Execute || Cl.Reuse);

  // Three hex digits give one byte; the search type follows the delimited state.
  TTarvexCommandLine Hex;
  Hex.Parse(Line({"/searchbytes", "4 1f", "/replacebytes", "00ff"}));
  EXPECT_EQ(Hex.Action->SearchBytes, "\x41");
  EXPECT_EQ(Hex.Action->ReplaceBytes, std::string("\x00\xff", 2));
  EXPECT_EQ(Hex.Action->SearchType, stHex);

  // "delimitsearch" without its parameter still switches to the delimited form.
  TTarvexCommandLine Delimited;
  Delimited.Parse(Line({"/regex", "/delimitsearch"}));
  EXPECT_EQ(Delimited.Action->SearchType, stRegexDelimited);
  TTarvexCommandLine Lines;
  Lines.Parse(Line({"/context", "none", "/contextextra", "1", "4"}));
  EXPECT_EQ(Lines.Action->Context.Extra, ceLines);
  EXPECT_EQ(Lines.Action->Context.ContextType, ctLine);

  // "optcase" with a bad value leaves case sensitivity off.
  TTarvexCommandLine Bad;
  Bad.Parse(Line({"/optcase", "yes"}));
  EXPECT_FALSE(Bad.Action->CaseSensitive);

  TTarvexCommandLine Target;
  Target.Parse(Line({"/target", "copy modified", "folder tree", P("out"), "/backup", "multi bak", "2", P("bak")}));
  ASSERT_EQ(Target.ErrorText, u"");
  EXPECT_EQ(Target.Action->TargetType, ttCopyModified);
  EXPECT_EQ(Target.Action->TargetDest, tdFolderTree);
  EXPECT_EQ(Target.Action->TargetLocation, U(P("out")));
  EXPECT_EQ(Target.Action->BackupType, btMultiBak);
  EXPECT_EQ(Target.Action->BackupDest, bdSingleFolder);
  EXPECT_EQ(Target.Action->BackupLocation, U(P("bak")));

  TTarvexCommandLine Options;
  Options.Parse(Line({"/resultsoptions", "match", "1", "after", "2", "total dec", "3"}));
  ASSERT_EQ(Options.ErrorText, u"");
  EXPECT_TRUE(Options.HasResultsOptions);
  EXPECT_EQ(Options.ResultsOptions.Display, rdoMatch);
  EXPECT_EQ(Options.ResultsOptions.Group, rgoFile);
  EXPECT_EQ(Options.ResultsOptions.Totals, rtoAfter);
  EXPECT_EQ(Options.ResultsOptions.SortFiles, rsfAlphaInc);
  EXPECT_EQ(Options.ResultsOptions.SortMatches, rsmTotalDec);
  EXPECT_EQ(Options.ResultsOptions.Replace, rroSeparate);
}

TEST_F(CommandLineTest, AddressesSetOnlyThePendingURL) {
  TTarvexCommandLine Cl;
  Cl.Parse(u"Tarvex4 tarvex:Forum/topic/12 /silent");
  EXPECT_EQ(Cl.ErrorText, u"");
  EXPECT_EQ(PendingURL, u"topic/12");
  EXPECT_FALSE(Cl.Silent);  // nothing after the address is read
}

TEST_F(CommandLineTest, BareNamesAreJoinedUntilAFileExistsAndFiledByExtension) {
  Write("my action.tva", "x");
  TTarvexCommandLine Cl;
  // The action's name spans two unquoted items; the last name of a kind wins; a name that does not exist is
  // still filed at the end.
  const std::string Spaced = P("my action.tva");
  const std::string Head = Spaced.substr(0, Spaced.rfind(' '));
  Cl.Parse(u"Tarvex4 " + U(Head) + u" action.tva a.TVF b.tvf x.tvr y.TVSA z.tvu l.tvl /preview some file.txt");
  ASSERT_EQ(Cl.ErrorText, u"");
  EXPECT_EQ(Cl.ActionFile, U(Spaced));
  // "a.TVF b.tvf x.tvr ..." name no existing file: they stay one pending name until the option ends it.
  EXPECT_EQ(Cl.FileSelectionFile, u"");
  EXPECT_EQ(Cl.OpenFile.substr(Cl.OpenFile.rfind(u'/') + 1), u"some file.txt");

  const struct {
    const char* Name;
    std::u16string TTarvexCommandLine::*Field;
  } Kinds[] = {{"a.TVF", &TTarvexCommandLine::FileSelectionFile}, {"x.tvr", &TTarvexCommandLine::ResultsFile},
               {"y.TVSA", &TTarvexCommandLine::SequenceFile},     {"y.tvsr", &TTarvexCommandLine::SequenceFile},
               {"z.tvu", &TTarvexCommandLine::UndoHistoryFile},   {"l.tvl", &TTarvexCommandLine::LibraryFile},
               {"q.tva", &TTarvexCommandLine::ActionFile},        {"n.txt", &TTarvexCommandLine::OpenFile}};
  for (const auto& K : Kinds) {
    TTarvexCommandLine One;
    One.Parse(Line({P(K.Name), "/silent"}));
    EXPECT_EQ(One.*K.Field, U(P(K.Name))) << K.Name;
  }
}

TEST_F(CommandLineTest, SaveTakesAnEncodingOnlyForTextFiles) {
  TTarvexCommandLine Text;
  Text.Parse(Line({"/save", P("r.txt"), "utf-16le", "/silent"}));
  TVQEditDataFormat Utf16 = 0;
  ASSERT_TRUE(CharsetToDataFormat(u"utf16le", Utf16));
  EXPECT_EQ(Text.SaveEncoding, Utf16);
  EXPECT_TRUE(Text.Silent);
  TTarvexCommandLine Plain;
  Plain.Parse(Line({"/save", P("r.txt"), "/silent"}));
  // Without an encoding: the format of new text files (UTF-8 under a UTF-8 locale).
  EXPECT_EQ(Plain.SaveEncoding, NewTextFileDataFormat());
  // A misspelt encoding is an error; a stored document after the name is still a bare name.
  TTarvexCommandLine Wrong;
  Wrong.Parse(Line({"/save", P("r.txt"), "utf-99", "/silent"}));
  EXPECT_EQ(Wrong.ErrorText, u"utf-99 is not a valid encoding for the /save parameter");
  TTarvexCommandLine Document;
  Document.Parse(Line({"/save", P("r.txt"), P("job.tva")}));
  EXPECT_EQ(Document.ErrorText, u"");
  EXPECT_EQ(Document.ActionFile, U(P("job.tva")));
  // For a results document the next item is no encoding: it stays for the walk (a bare name here).
  TTarvexCommandLine Results;
  Results.Parse(Line({"/save", P("r.tvr"), "utf8"}));
  EXPECT_EQ(Results.SaveFile, U(P("r.tvr")));
  EXPECT_EQ(Results.OpenFile.substr(Results.OpenFile.rfind(u'/') + 1), u"utf8");
}

TEST_F(CommandLineTest, FolderListsMarkEachPiece) {
  for (const char* F : {"one/a.txt", "two/b.txt", "three x/c.txt"}) Write(F, "t");
  TTarvexCommandLine Cl;
  Cl.Parse(Line({"/masks", "*.txt", "", "0", "/folderrecurse", P("one") + ", " + P("two") + ";\"" + P("three x") + "\"",
                 "/fileexclude", P("one/a.txt")}));
  ASSERT_EQ(Cl.ErrorText, u"");
  ASSERT_TRUE(Cl.FileSelection);
  for (const char* F : {"one", "two", "three x"}) {
    auto* Folder = dynamic_cast<TFSFolder*>(Cl.FileSelection->FindPath(U(P(F)), true, false, false, false));
    ASSERT_TRUE(Folder) << F;
    EXPECT_TRUE(Folder->Marked && Folder->Recurse) << F;
    EXPECT_EQ(Folder->IncludeMasks, u"*.txt") << F;
  }
  TFSItem* File = Cl.FileSelection->FindPath(U(P("one/a.txt")), false, false, false, false);
  ASSERT_TRUE(File);
  EXPECT_TRUE(File->Unmarked);
  EXPECT_FALSE(File->Marked);
}

TEST_F(CommandLineTest, SendToMarksEveryItemAfterTheFirst) {
  Write("s/a.txt", "t");
  TTarvexCommandLine Cl;
  Cl.Parse(Line({"/SendToRecurse", P("s"), P("s/a.txt"), "/notanoption"}));
  ASSERT_EQ(Cl.ErrorText, u"");
  auto* Folder = dynamic_cast<TFSFolder*>(Cl.FileSelection->FindPath(U(P("s")), true, false, false, false));
  ASSERT_TRUE(Folder);
  EXPECT_TRUE(Folder->Marked && Folder->Recurse);
  EXPECT_TRUE(Cl.FileSelection->FindPath(U(P("s/a.txt")), false, false, false, false)->Marked);
}

TEST(StripTags, RemovesWholeTagsOnly) {
  EXPECT_EQ(StripTags(u"<b>bold</b> a<>b <<i>x> 1 < 2 > 0 <open"), u"bold a<>b <x> 1  0 <open");
}

TEST(StripTags, LineBreakTagsKeepTheirBreak) {
  // A validation message's paragraphs stay apart instead of running together ("sectioning.Either").
  EXPECT_EQ(StripTags(u"disabled <a href=\"x\">file sectioning</a>.<br><br>Either"),
            u"disabled file sectioning.\r\n\r\nEither");
  EXPECT_EQ(StripTags(u"a<BR/>b<br />c"), u"a\r\nb\r\nc");
}

// ---- Hand-over to a running main window.

// Runs Call on another thread while Loop serves the sockets on this one.
template <class F>
auto WhileServing(plat::TEventLoop& Loop, F Call) {
  std::atomic<bool> Done{false};
  decltype(Call()) Result{};
  std::thread T([&] {
    Result = Call();
    Done = true;
  });
  EXPECT_TRUE(Loop.RunUntil([&] { return Done.load(); }, std::chrono::seconds(20)));
  T.join();
  return Result;
}

struct TReceived {
  uint32_t Code;
  std::string Bytes;
};

TEST(HandOver, CommandLineGoesAsUtf16WithItsNulAndOnlyWithReuse) {
  testsupport::TUserSandbox Box;
  plat::TEventLoop Loop;
  std::vector<TReceived> Received;
  int64_t Answer = 0;
  plat::TMessageServer Refusing(Loop, plat::InstanceSocketPath(u"main"), [&](const plat::TSocketRequest& R) {
    Received.push_back({R.Code, R.Bytes});
    return plat::TSocketAnswer{Answer, {}};
  });
  const std::u16string Text = u"Tarvex4 /reuse \"a b\" \u00e9";
  TTarvexCommandLine Cl;
  Cl.Parse(Text);
  ASSERT_TRUE(Cl.Reuse);
  EXPECT_FALSE(WhileServing(Loop, [&] { return HandToRunningInstance(Cl, Text); }));  // answered 0: refused
  Answer = 1;
  EXPECT_TRUE(WhileServing(Loop, [&] { return HandToRunningInstance(Cl, Text); }));
  ASSERT_EQ(Received.size(), 2u);
  std::string Want;
  for (char16_t C : Text + u'\0') Want += static_cast<char>(C & 0xFF), Want += static_cast<char>(C >> 8);
  EXPECT_EQ(Received[1].Code, plat::kCopyDataCommandLine);
  EXPECT_EQ(Received[1].Bytes, Want);
  TTarvexCommandLine NoReuse;
  NoReuse.Parse(u"Tarvex4 /silent");
  EXPECT_FALSE(WhileServing(Loop, [&] { return HandToRunningInstance(NoReuse, u"Tarvex4 /silent"); }));
  EXPECT_EQ(Received.size(), 2u);
}

// An offer answered 1 is followed by the request to show the address; an answer above 1 has shown it already.
TEST(HandOver, AddressIsOfferedThenShown) {
  testsupport::TUserSandbox Box;
  plat::TEventLoop Loop;
  std::vector<uint32_t> Codes;
  int64_t OfferAnswer = 1;
  plat::TMessageServer Window(Loop, plat::InstanceSocketPath(u"main"), [&](const plat::TSocketRequest& R) {
    Codes.push_back(R.Code);
    if (R.Bytes != std::string("t\0o\0p\0\0\0", 8)) return plat::TSocketAnswer{0, {}};
    return plat::TSocketAnswer{R.Code == plat::kCopyDataOfferURL ? OfferAnswer : 5, {}};
  });
  PendingURL.clear();
  EXPECT_FALSE(WhileServing(Loop, [] { return HandOverURL(); }));  // no address: nothing sent
  EXPECT_TRUE(Codes.empty());
  TTarvexCommandLine Cl;
  Cl.Parse(u"Tarvex4 tarvex:FORUM/top");
  EXPECT_TRUE(WhileServing(Loop, [] { return HandOverURL(); }));
  EXPECT_EQ(Codes, (std::vector<uint32_t>{plat::kCopyDataOfferURL, plat::kCopyDataShowURL}));
  Codes.clear();
  OfferAnswer = 7;
  EXPECT_TRUE(WhileServing(Loop, [] { return HandOverURL(); }));
  EXPECT_EQ(Codes, (std::vector<uint32_t>{plat::kCopyDataOfferURL}));
  OfferAnswer = 0;
  EXPECT_FALSE(WhileServing(Loop, [] { return HandOverURL(); }));
  PendingURL.clear();
}

// A later start hands its command line to a window in another folder: every path the parse resolved goes over
// absolute (as this process resolves it), texts and switches as given; parsed again anywhere it names the same
// files.
TEST_F(CommandLineTest, HandedOverPathsBecomeAbsolute) {
  for (const char* F : {"work/my action.tva", "work/sub/a.txt", "work/terms.txt", "work/a,b/x.txt", "elsewhere/e"})
    Write(F, "x");
  struct TBackHome {
    std::filesystem::path Before = std::filesystem::current_path();
    ~TBackHome() {
      std::error_code Ignored;
      std::filesystem::current_path(Before, Ignored);
    }
  } BackHome;
  std::filesystem::current_path(P("work"));
  const std::string W = plat::Utf16ToUtf8(plat::ExpandFileName(U(P("work"))));
  const struct {
    std::vector<std::string> Args, Sent;
  } Cases[] = {
      // A bare name spread over two items becomes one; the switch after it stays.
      {{"/reuse", "my", "action.tva", "/preview"}, {"/reuse", W + "/my action.tva", "/preview"}},
      // Folder lists path by path (a comma in a name quoted); the search text "sub" is a text, not a path.
      {{"/folderrecurse", "sub, .;\"a,b\"", "/searchtext", "sub", "/save", "out.txt", "utf8"},
       {"/folderrecurse", W + "/sub;" + W + ";\"" + W + "/a,b\"", "/searchtext", "sub", "/save", W + "/out.txt",
        "utf8"}},
      {{"/contextfile", "sub/a.txt", "/searchtextfile", "terms.txt", "utf8", "/fileexclude", "sub/a.txt"},
       {"/contextfile", W + "/sub/a.txt", "/searchtextfile", W + "/terms.txt", "utf8", "/fileexclude",
        W + "/sub/a.txt"}},
      {{"/contextfolderrecurse", "sub", "new.txt"}, {"/contextfolderrecurse", W + "/sub", W + "/new.txt"}},
      {{"/sendtorecurse", "sub", "terms.txt"}, {"/sendtorecurse", W + "/sub", W + "/terms.txt"}},
      // Nothing after a parse error is read, nor rewritten.
      {{"sub/a.txt", "/nosuchoption", "terms.txt"}, {W + "/sub/a.txt", "/nosuchoption", "terms.txt"}},
  };
  std::vector<std::unique_ptr<TTarvexCommandLine>> Here;
  for (const auto& C : Cases) {
    Here.push_back(std::make_unique<TTarvexCommandLine>());
    Here.back()->Parse(Line(C.Args));
    EXPECT_EQ(Here.back()->AbsolutePathsText(), Line(C.Sent)) << plat::Utf16ToUtf8(Line(C.Args));
  }
  std::filesystem::current_path(P("elsewhere"));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TTarvexCommandLine& Sender = *Here[I];
    TTarvexCommandLine There;
    There.Parse(Sender.AbsolutePathsText());
    SCOPED_TRACE(plat::Utf16ToUtf8(Line(Cases[I].Args)));
    EXPECT_EQ(There.ErrorText, Sender.ErrorText);
    EXPECT_EQ(There.ActionFile, Sender.ActionFile);
    EXPECT_EQ(There.OpenFile, Sender.OpenFile);
    EXPECT_EQ(There.SaveFile, Sender.SaveFile);
    EXPECT_EQ(There.ContextFile, Sender.ContextFile);
    EXPECT_EQ(There.ContextFolder, Sender.ContextFolder);
    ASSERT_EQ(!There.FileSelection, !Sender.FileSelection);
    if (!Sender.FileSelection) continue;
    for (const char* F : {"", "/sub", "/a,b", "/terms.txt"}) {
      TFSItem* A = Sender.FileSelection->FindPath(U(W + F), false, false, false, false);
      TFSItem* B = There.FileSelection->FindPath(U(W + F), false, false, false, false);
      ASSERT_EQ(!A, !B) << F;
      if (!A) continue;
      EXPECT_EQ(A->Marked, B->Marked) << F;
      EXPECT_EQ(A->Unmarked, B->Unmarked) << F;
    }
  }
}

// ---- The windowless run.

TEST_F(CommandLineTest, ChecksShowTheirMessageAndStop) {
  Write("d/a.txt", "alpha\n");
  Write("act.tva", "");
  Write("seq.tvsa", "");
  const std::string Folder = P("d");
  const struct {
    std::vector<std::string> Args;
    std::string FirstLine;
    int PrefsLoads;
  } Cases[] = {
      {{"/silent"},
       "You specified the /silent command line parameter, but you did not specify an action or sequence to be "
       "executed.",
       1},
      {{"/silent", "/preview", "/searchtext", "a", "/folder", Folder},
       "You specified the /preview and /silent parameters without the /save parameter.  This is not useful, as a "
       "preview has no effect besides gathering results.  Either remove the /silent parameter to display the results "
       "in Tarvex, or add the /save parameter to save the results into a file.",
       0},
      {{"/silent", "/noundomanager", "/noundo", "/searchtext", "a", "/folder", Folder},
       "When using /noundomanager you need to specify the full path to the .tvu file to save the undo history.  Use "
       "/noundo if you do not want to save the undo history at all.",
       1},
      {{"/silent", P("nowhere/h.tvu"), "/searchtext", "a", "/folder", Folder},
       "The path " + P("nowhere/h.tvu") +
           " that you specified for the undo history file points to a folder that does not exist.",
       1},
      {{"/silent", P("act.tva"), P("seq.tvsa")},
       "You specified both an action and a sequence to be executed on the command line.  Please specify an action "
       "or a sequence but not both.",
       1},
      {{"/silent", "/searchtext", "a", P("seq.tvsa")},
       "You specified both an action and a sequence to be executed on the command line.  Please specify an action "
       "or a sequence but not both.",
       1},
      {{"/silent", P("gone.tva")},
       "The file " + P("gone.tva") + " that you specified on the command line does not exist.",
       1},
      {{"/silent", "/searchtext", "a"},
       "The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the "
       "command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to "
       "search through.",
       1},
      {{"/silent", "/searchtext", "a", "/optbinary", "1"},
       "The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the "
       "command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to "
       "search through.",
       1},
      {{"/silent", "/bogus"}, "/bogus is not a valid Tarvex command line parameter", 0},
  };
  for (const auto& C : Cases) {
    Boxes.clear();
    prefs_.Loads = 0;
    EXPECT_EQ(Run(C.Args), 2) << C.FirstLine;
    ASSERT_EQ(Boxes.size(), 1u) << C.FirstLine;
    EXPECT_EQ(Boxes[0].Title, kCommandLineErrorTitle);
    EXPECT_EQ(plat::Utf16ToUtf8(FirstBoxLine()), C.FirstLine);
    EXPECT_EQ(prefs_.Loads, C.PrefsLoads) << C.FirstLine;
  }
  Boxes.clear();
  prefs_.CacheOk = false;
  EXPECT_EQ(Run({"/silent", "/searchtext", "a", "/folder", Folder}), 2);
  EXPECT_EQ(FirstBoxLine(),
            u"The conversion cache folder specified on the File Formats tab in the preferences could not be created.");
  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/nocache", "/searchtext", "alpha", "/folder", Folder}), 0);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(CommandLineTest, InvalidTermsNameTheirPlace) {
  Write("d/a.txt", "alpha\n");
  // An action whose only empty, enabled, unlabelled term is the first of its list is refused before anything runs.
  {
    TTarvexAction List;
    List.Reset();
    List.SearchType = stLiteralList;
    List.SearchTexts = {u"", u"alpha"};
    List.TextEnabled = {true, true};
    List.TextLabels = {u"", u""};
    List.MatchListLengths();
    List.SaveToFile(U(P("list.tva")));
  }
  EXPECT_EQ(Run({"/silent", P("list.tva"), "/folder", P("d")}), 2);
  EXPECT_EQ(FirstBoxLine(), u"Search term 1 in the action you specified on the command line is invalid.");
  // A delimited list with an empty item is refused by the compiler, which names no term.
  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/literal", "/delimitsearch", ",", "/searchtext", "a,,b", "/folder", P("d")}), 2);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text,
            u"The action you specified on the command line is invalid.\r\n\r\nIncorrectly delimited "
            u"search text\r\n\r\nEach search term or regular expression must be at least one character "
            u"long.");
  // A regular expression that does not compile: the location line, then the parser's message.
  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/regex", "/searchtext", "(a", "/folder", P("d")}), 2);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(
      Boxes[0].Text.starts_with(u"Search term 1 in the action you specified on the command line is invalid.\r\n\r\n") ||
      Boxes[0].Text.starts_with(u"The action you specified on the command line is invalid.\r\n\r\n"))
      << plat::Utf16ToUtf8(Boxes[0].Text);
  EXPECT_EQ(Boxes[0].Text.find(u'<'), std::u16string::npos);
}

// A selection whose only mark excludes a folder passes the check (and finds nothing); the undo wait ends with
// its message when the manager cannot be reached.
TEST_F(CommandLineTest, ExcludedFolderPassesAndUndoWaitEnds) {
  Write("d/a.txt", "alpha\n");
  EXPECT_EQ(Run({"/silent", "/searchtext", "alpha", "/folderexclude", P("d")}), 1);
  EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());

  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/replace", "/searchtext", "alpha", "/replacetext", "beta", "/target", "same", "/backup",
                 "single bak", "same folder", "/folder", P("d")}),
            2);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(
      Boxes[0].Text.starts_with(u"Unable to connect to the undo manager.  Try closing all Tarvex instances "
                                u"and then restart Tarvex.\r\n\r\nIf this problem persist"));
  EXPECT_EQ(testsupport::ReadBytes(P("d/a.txt")), "alpha\n");  // nothing ran
  // No backup asked for: no undo manager, no wait.
  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/replace", "/searchtext", "alpha", "/replacetext", "beta", "/target", "same", "/folder",
                 P("d")}),
            0);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(testsupport::ReadBytes(P("d/a.txt")), "beta\n");
}

TEST_F(CommandLineTest, ReplaceWithoutUndoManagerWritesTheHistoryFile) {
  Write("d/a.txt", "alpha one\n");
  EXPECT_EQ(Run({"/silent", "/replace", "/searchtext", "alpha", "/replacetext", "beta", "/target", "same", "/backup",
                 "single bak", "same folder", "/noundomanager", P("undo.tvu"), "/folder", P("d")}),
            0);
  EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
  EXPECT_EQ(testsupport::ReadBytes(P("d/a.txt")), "beta one\n");
  EXPECT_EQ(testsupport::ReadBytes(P("d/a.txt.bak")), "alpha one\n");
  EXPECT_NE(testsupport::ReadBytes(P("undo.tvu")).find(plat::Utf16ToUtf8(U(P("d/a.txt")))), std::string::npos);
}

// The text save: one line per kept match in path order, numbered by its line; exit 0 with matches, 1 without.
TEST_F(CommandLineTest, TextSaveAndExitStatus) {
  Write("d/b.txt", "one alpha\ntwo\nthree alpha alpha\n");
  Write("d/a/c.txt", "Alpha\n");
  Write("d/z.txt", "nothing\n");
  for (const bool Aside : {false, true}) {
    SCOPED_TRACE(Aside ? "set aside" : "held");
    SetsTextAside = Aside;
    EXPECT_EQ(Run({"/silent", "/preview", "/search", "/literal", "/searchtext", "alpha", "/folderrecurse", P("d"),
                   "/save", P("out.txt"), "utf8"}),
              0);
    EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
    EXPECT_EQ(testsupport::ReadBytes(P("out.txt")), P("d/a/c.txt") + ":1:Alpha\n" + P("d/b.txt") + ":1:one alpha\n" +
                                                        P("d/b.txt") + ":3:three alpha alpha\n" + P("d/b.txt") +
                                                        ":3:three alpha alpha\n");
    // Text tells only of the files that matched: the record of z.txt did not stay to the end of the run. Set
    // aside, the matched files' records went too once their lines were written.
    EXPECT_EQ(Cl->Results->SourceFiles.Count(), Aside ? 0 : 2);
    EXPECT_EQ(Cl->Results->MatchedFileCount, 2);
  }
  // The same saved in UTF-16 LE.
  EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "one", "/folderrecurse", P("d"), "/save",
                 P("out16.txt"), "utf16le"}),
            0);
  const std::string Expected = P("d/b.txt") + ":1:one alpha\n";
  std::string Wide;
  for (char C : Expected) Wide += C, Wide += '\0';
  EXPECT_EQ(testsupport::ReadBytes(P("out16.txt")), Wide);
  // No match: status 1, an empty file.
  EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "omega", "/folderrecurse", P("d"), "/save",
                 P("none.txt")}),
            1);
  EXPECT_EQ(testsupport::ReadBytes(P("none.txt")), "");
}

// SIGTERM while the run works aborts it through the owner's loop: the run still finishes and saves what it has,
// and the status is 2. The run's threads start after the loop took the signals over, so they never see them.
TEST_F(CommandLineTest, TerminationSignalAbortsAndStillSaves) {
  for (int I = 0; I < 40; ++I) Write("d/f" + std::to_string(I) + ".txt", "alpha\n");
  std::atomic<bool> Sent{false};
  EXPECT_EQ(
      Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save", P("out.txt"), "utf8"},
          [&](TTarvexCore& Core) {
            Core.EditSetup().GrepThreadsMin = 1;
            Core.EditSetup().OnWorkerItem = [&, Owner = &Core](TTarvexThread&) {
              if (!Sent.exchange(true)) {
                ::kill(::getpid(), SIGTERM);
                EXPECT_TRUE(testsupport::WaitUntil([&] { return Owner->Aborted(); })) << "the signal aborts the run";
              }
            };
          }),
      2);
  EXPECT_TRUE(Boxes.empty());
  ASSERT_TRUE(Cl->Results);
  EXPECT_NE(std::find(Cl->Results->ErrorTypes.begin(), Cl->Results->ErrorTypes.end(), tveAbortedByUser),
            Cl->Results->ErrorTypes.end());
  EXPECT_LT(Cl->Results->SourceFiles.Count(), 40);
  EXPECT_TRUE(std::filesystem::exists(P("out.txt")));
}

// What an aborted run saves as text: the lines of exactly the files it finished, in path order, then the abort on
// a line of its own; no file it never finished shows. The listing sorts names with letter case ignored first, so
// the worker takes "a..." before "B...", while the path order puts "B..." first.
// The one worker finishes the files in the order it takes them, up to the one it was aborted on; a run that set
// its text aside no longer holds their records, so the order is taken as the worker goes.
TEST_F(CommandLineTest, AbortedRunSavesTheFinishedFilesInPathOrder) {
  for (int I = 0; I < 40; ++I)
    Write("d/s" + std::to_string(I % 2) + "/" + (I % 4 < 2 ? "a" : "B") + std::to_string(I) + ".txt", "alpha\n");
  for (const bool Aside : {false, true}) {
    SCOPED_TRACE(Aside ? "set aside" : "held");
    SetsTextAside = Aside;
    int Items = 0;
    std::vector<std::string> Taken;
    EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folderrecurse", P("d"), "/save",
                   P("out.txt"), "utf8"},
                  [&](TTarvexCore& Core) {
                    Core.EditSetup().GrepThreadsMin = 1;
                    Core.EditSetup().OnWorkerItem = [&, Owner = &Core](TTarvexThread& Worker) {
                      if (Worker.ItemPath.ends_with(u".txt")) Taken.push_back(plat::Utf16ToUtf8(Worker.ItemPath));
                      if (++Items == 15) {
                        ::kill(::getpid(), SIGTERM);
                        EXPECT_TRUE(testsupport::WaitUntil([&] { return Owner->Aborted(); }));
                      }
                    };
                  }),
              2);
    ASSERT_TRUE(Cl->Results);
    const size_t Done = static_cast<size_t>(Cl->Results->MatchedFileCount);
    ASSERT_LE(Done, Taken.size());
    std::vector<std::string> Finished(Taken.begin(), Taken.begin() + static_cast<ptrdiff_t>(Done));
    if (!Aside) {
      std::vector<std::string> Held;
      for (const TResultsFileSource* F : Cl->Results->SourceFiles) Held.push_back(plat::Utf16ToUtf8(F->FileName));
      EXPECT_EQ(Held, Finished);
    }
    ASSERT_GE(Finished.size(), 14u);
    ASSERT_LT(Finished.size(), 40u);
    ASSERT_FALSE(std::is_sorted(Finished.begin(), Finished.end()));  // the finishing order is not the path order
    std::sort(Finished.begin(), Finished.end());
    std::string Expected;
    for (const std::string& F : Finished) Expected += F + ":1:alpha\n";
    Expected += "error: " + plat::Utf16ToUtf8(ResultStrings.Aborted) + "\n";
    EXPECT_EQ(testsupport::ReadBytes(P("out.txt")), Expected);
  }
}

// A text save that sets each finished file's lines aside during the run writes the same bytes, and exits with the
// same status, as the save that makes the text from every match held to the end: over matches with line numbers,
// a file that cannot be read, a binary file, one or four workers, and with a results budget so small that a file's
// matches are dropped (its "none kept" line depends on the state at the end of the run). As root every file can be
// read: the runs go in a child as an unprivileged user.
TEST_F(CommandLineTest, TextSetAsideSavesTheBytesOfTheTextMadeAtTheEnd) {
  if (const std::string Others = testsupport::ThreadsBesideAThreadedChild(); !Others.empty())
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked beside:" << Others;
  namespace fs = std::filesystem;
  testsupport::TTempFolder Shared{testsupport::TReachableByOthers{}};
  const auto Put = [&](const std::string& Leaf, const std::string& Bytes) {
    fs::create_directories((Shared.Path() / Leaf).parent_path());
    testsupport::WriteBytes(Shared.Path() / Leaf, Bytes);
    fs::permissions(Shared.Path() / Leaf, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  };
  Put("d/a.txt", "alpha one\nbeta\nalpha two alpha\n");
  Put("d/B/c.txt", "x alpha\r\n");
  Put("d/bin.dat", std::string("\x00\x01alpha\x02\x00", 9));
  Put("d/locked.txt", "alpha\n");
  fs::permissions(Shared.Path() / "d/locked.txt", fs::perms::none);
  // One match larger than the tiny budget: from it on, matches are only counted.
  Put("d/m.txt", "alpha " + std::string(1200000, 'y') + "\n");
  Put("d/z.txt", "alpha\nalpha\n");
  // Lines set aside are made and read back 65,536 units at a time: e.txt's lines are chosen so that such a piece
  // ends between the two units of a character, which the save must still write whole.
  std::string Faces;
  for (int Pad = 0; Pad < 40 && Faces.empty(); ++Pad) {
    std::u16string Piece;
    std::string Lines;
    for (int Line = 1; Piece.size() < 70000; ++Line) {
      // Each 0 stands for one half of a two-unit character.
      const std::u16string Text = u"alpha " + std::u16string(Pad, u'-') + std::u16string(200, u'\0');
      Piece += plat::Utf8ToUtf16(Shared.Bytes("d/e.txt") + ":" + std::to_string(Line) + ":") + Text + u'\n';
      Lines += "alpha " + std::string(Pad, '-') + "\n";
    }
    // The unit at 65,535 must be a first half.
    size_t Halves = 0;
    for (size_t I = 0; I <= 65535; ++I) Halves += Piece[I] == 0;
    if (Piece[65535] == 0 && Halves % 2 == 1) Faces = Lines;
  }
  ASSERT_FALSE(Faces.empty());
  {
    std::string Face = plat::Utf16ToUtf8(u"\U0001F600");
    std::string Lines;
    for (size_t At = 0, End; (End = Faces.find('\n', At)) != std::string::npos; At = End + 1) {
      Lines += Faces.substr(At, End - At);
      for (int I = 0; I < 100; ++I) Lines += Face;
      Lines += '\n';
    }
    Put("d/e.txt", Lines);
  }
  fs::create_directories(Shared.Path() / "spill");
  fs::permissions(Shared.Path() / "d/B", fs::perms::all);
  fs::permissions(Shared.Path() / "spill", fs::perms::all);
  struct TCase {
    const char* Name;
    int Workers;
    bool TinyBudget;
  };
  // A tiny budget with several workers drops the matches of whichever files finish after the big one, which may
  // differ from run to run: it is compared with one worker only.
  const TCase Cases[] = {{"one", 1, false}, {"four", 4, false}, {"budget", 1, true}};
  const int Code = testsupport::InChild([&] {
    if (int C = testsupport::BecomeUnprivilegedIn(Shared.Path())) return C;
    // The temporary folder of the process that forked belongs to its user.
    prefs_.UseTempFolder = true;
    prefs_.TempFolder = Shared.Name("spill");
    int Index = 0;
    for (const TCase& Case : Cases) {
      ++Index;
      int Status[2] = {};
      for (const bool Aside : {false, true}) {
        SetsTextAside = Aside;
        prefs_.ResultsMemoryUsage = Case.TinyBudget ? 1 : 0;  // megabytes; 0: the default
        Status[Aside] =
            Run({"/silent", "/preview", "/regex", "/searchtext", "alpha( y+)?", "/folderrecurse", Shared.Bytes("d"),
                 "/save", Shared.Bytes(std::string(Case.Name) + (Aside ? ".aside" : ".whole")), "utf8"},
                [&](TTarvexCore& Core) { Core.EditSetup().GrepThreadsMin = Case.Workers; });
        if (!Boxes.empty() || !Cl->Results) return 10 * Index + 1;
      }
      if (Status[0] != Status[1]) return 10 * Index + 2;
      // The streamed run held no match at its end: its lines came from the temporary file. The records of files
      // set aside went with their matches; those left have an error, or matches counted and none kept.
      for (const TResultsFileSource* F : Cl->Results->SourceFiles) {
        if (!F->Matches.empty()) return 10 * Index + 3;
        if (F->ErrorType == tveNone && !(Case.TinyBudget && F->MatchCount() > 0)) return 10 * Index + 4;
        if (F->FileItem && F->FileItem->SourceResults() != F) return 10 * Index + 5;
      }
    }
    return 0;
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Shared.Path());
  ASSERT_EQ(Code, 0);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Whole = testsupport::ReadBytes(Shared.Bytes(std::string(Case.Name) + ".whole"));
    // Compared as a whole, not printed: one line holds the megabyte match.
    EXPECT_TRUE(testsupport::ReadBytes(Shared.Bytes(std::string(Case.Name) + ".aside")) == Whole);
    // The tree shows what it is meant to: matches, the unreadable file, and dropped matches under the budget.
    EXPECT_NE(Whole.find(Shared.Bytes("d/a.txt") + ":3:alpha two alpha\n"), std::string::npos);
    EXPECT_NE(Whole.find(Shared.Bytes("d/locked.txt") + ": error: "), std::string::npos);
    EXPECT_EQ(Whole.find(" matches counted, none kept") != std::string::npos, Case.TinyBudget);
  }
}

// Lines set aside in parts while a file is searched, after every match (the smallest part), make the very text a run
// that holds every match to the end saves: the same lines in the same order, with the same line numbers, contexts,
// counts and messages. The parts take their memory off the results, which then account less than the held run.
TEST_F(CommandLineTest, LinesSetAsideInPartsSaveTheTextOfTheHeldRun) {
  namespace fs = std::filesystem;
  const auto Repeat = [](int Times, const std::function<std::string(int)>& Line) {
    std::string Text;
    for (int I = 1; I <= Times; ++I) Text += Line(I);
    return Text;
  };
  // Extra lines before and after, numbered, or counted as contexts are stored: their numbers then count the contexts
  // handed over too. Lines far from every match are stored as no context.
  const std::vector<std::string> Extra = {"/search",       "/regex", "/searchtext", "alpha",
                                          "/contextextra", "lines",  "1",           "1"};
  const auto Unnumbered = [](TTarvexCore& Core) {
    TTarvexAction A;
    A.Assign(*Core.RunAction());
    A.Context.Numbering = false;
    Core.SetAction(A);
  };
  const std::string Sparse =
      Repeat(500, [](int I) { return I % 5 ? "beta\n" : "alpha " + std::to_string(I) + " alpha\n"; });
  const auto Shrink = [this](size_t Size) {
    return [this, Size](TTarvexThread& T) {
      if (T.ItemPath.ends_with(u"shrinks.txt")) fs::resize_file(P("d/shrinks.txt"), Size);
    };
  };
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;
    std::vector<std::string> Args;
    int Workers = 2;
    std::function<void(TTarvexCore&)> Ready = {};
    ptrdiff_t Lines = 100;   // at least this many lines saved
    std::string Shows = {};  // a line the text holds
  };
  const TCase Cases[] = {
      {"many matches per line",
       {{"a.txt", Repeat(300, [](int I) { return "alpha beta " + std::to_string(I) + " gamma\n"; })}},
       {"/regex", "/searchtext", "\\w+"}},
      {"matches across line ends",
       {{"a.txt", Repeat(300, [](int I) { return "start " + std::to_string(I) + " end\n"; })}},
       {"/regex", "/searchtext", "end\\nstart \\d+"}},
      {"numbered lines before and after", {{"a.txt", Sparse}}, Extra, 2, {}, 100, "a.txt:10:alpha 10 alpha\n"},
      {"unnumbered lines before and after", {{"a.txt", Sparse}}, Extra, 2, Unnumbered, 100, "a.txt:4:alpha 10 alpha\n"},
      {"no contexts", {{"a.txt", Repeat(200, [](int) { return "alpha alpha\n"; })}}, {"/context", "none"}},
      {"several files, four workers",
       [&] {
         std::vector<std::pair<std::string, std::string>> Files;
         for (int F = 0; F < 12; ++F)
           Files.push_back({"s" + std::to_string(F % 3) + "/f" + std::to_string(F) + ".txt",
                            Repeat(150, [F](int I) { return "alpha " + std::to_string(F * I) + " alpha\n"; })});
         return Files;
       }(),
       {},
       4},
      {"a binary file",
       {{"b.dat", Repeat(200, [](int I) { return std::string("\0\1alpha\2", 8) + std::to_string(I) + "\n"; })}},
       {}},
      {"a file shortened while read through the reader: the matches before the cut stay",
       {{"shrinks.txt", Repeat(600, [](int I) { return "alpha " + std::to_string(I) + "\n"; })}},
       {"/context", "none"},
       2,
       [&](TTarvexCore& Core) {
         Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
           W.MemoryBufferLimit = 100;
           W.ReaderWindowSize = 64;
           W.OnBufferLoaded = Shrink(2000);
         };
       }},
      {"a file shortened while mapped: its matches are taken back",
       {{"shrinks.txt", Repeat(3000, [](int I) { return "alpha " + std::to_string(I) + "\n"; })},
        {"z.txt", "alpha\nalpha\n"}},
       {"/regex", "/searchtext", "al+pha"},
       2,
       [&](TTarvexCore& Core) {
         Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
           W.LoadArrays.KeptBytes = 4096;
           W.LiteralOnly = false;
           W.RegexThroughReader = false;
           W.MapLargeFiles = true;
           W.OnBufferLoaded = Shrink(20000);  // the pages before the cut are still read
         };
       },
       3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Text[2];
    int Status[2] = {};
    int64_t Memory[2] = {};
    for (const bool Aside : {false, true}) {
      fs::remove_all(P("d"));
      for (const auto& [Leaf, Bytes] : Case.Files) Write("d/" + Leaf, Bytes);
      SetsTextAside = Aside;
      PartBytes = Aside ? 1 : kTextAsidePartBytes;
      prefs_.GrepThreadsMin = Case.Workers;  // the compile takes the workers from the preferences
      std::vector<std::string> Args = {"/silent", "/preview", "/searchtext", "alpha"};
      Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
      Args.insert(Args.end(), {"/folderrecurse", P("d"), "/save", P("out.txt"), "utf8"});
      Status[Aside] = Run(Args, [&](TTarvexCore& Core) {
        Core.EditSetup().GrepThreadsMin = Case.Workers;
        if (Case.Ready) Case.Ready(Core);
      });
      ASSERT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
      ASSERT_TRUE(Cl->Results);
      Text[Aside] = testsupport::ReadBytes(P("out.txt"));
      Memory[Aside] = Cl->Results->MemoryUsed();
    }
    EXPECT_EQ(Status[1], Status[0]);
    EXPECT_EQ(Text[1], Text[0]);
    EXPECT_GE(std::count(Text[0].begin(), Text[0].end(), '\n'), Case.Lines);
    if (!Case.Shows.empty()) {
      EXPECT_NE(Text[0].find(Case.Shows), std::string::npos) << Case.Shows;
    }
    // Parts were handed over: their memory went from the results.
    EXPECT_LT(Memory[1], Memory[0]);
  }
}

// A file with more matches than the results memory holds used to lose them all at the limit ("none kept"); set aside
// in parts as it is searched, it keeps every line, as a run with room for them all saves it.
TEST_F(CommandLineTest, AFilePastTheResultsLimitKeepsEveryLineSetAside) {
  std::string Lines;
  for (int I = 0; I < 70000; ++I) Lines += "alpha " + std::to_string(I % 10) + "\n";
  Write("d/big.txt", Lines);
  Write("d/small.txt", "alpha\n");
  std::string Text[3];
  for (const int Mode : {0, 1, 2}) {
    // Held with room, held with a one-megabyte limit, set aside with that limit.
    SetsTextAside = Mode == 2;
    prefs_.ResultsMemoryUsage = Mode == 0 ? 0 : 1;
    EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save", P("out.txt"),
                   "utf8"}),
              0);
    EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
    Text[Mode] = testsupport::ReadBytes(P("out.txt"));
  }
  prefs_.ResultsMemoryUsage = 0;
  EXPECT_NE(Text[1].find(P("d/big.txt") + ": 70000 matches counted, none kept"), std::string::npos);
  EXPECT_EQ(std::count(Text[0].begin(), Text[0].end(), '\n'), 70001);
  EXPECT_EQ(Text[0].find("warning"), std::string::npos);
  EXPECT_TRUE(Text[2] == Text[0]);  // compared whole, not printed: 70,001 lines
}

// A save in UTF-8 or a table that keeps ASCII sets its lines aside in the save's own bytes, which the save copies as
// they are; the bytes must be those the held run encodes whole: names with bytes that are not UTF-8, a line break in
// a name, characters the table lacks, a binary file, lone surrogates read from a UTF-16 file (a low one stands for a
// byte, a high one joins nothing), and a file taken in parts of one match each. A UTF-16 save keeps its own way. A
// pipe gets the same bytes as a regular file.
TEST_F(CommandLineTest, LinesSetAsideEncodedSaveTheBytesOfTheHeldRun) {
  namespace fs = std::filesystem;
  std::string Many;
  for (int I = 0; I < 300; ++I) Many += "alpha " + std::to_string(I) + " \xC3\xB1 \xE2\x82\xAC\n";
  std::string Wide = "\xFF\xFE";
  for (const char16_t U : std::u16string(u"alpha \xD800\nalpha \xDC80x\nx \xD83D\xDE00 alpha \xDBFF\n"))
    Wide += static_cast<char>(U & 0xFF), Wide += static_cast<char>(U >> 8);
  const std::vector<std::pair<std::string, std::string>> Files = {
      {"n\xFF\xFE\xC3.txt", "alpha \xC3\xA9\nbeta\nalpha \xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xBCn\xC3\xAF\n"},
      {"line\nbreak.txt", "alpha\n"},
      {"b.dat", std::string("\0\1alpha\2\xFF\n\0alpha", 15)},
      {"w16.txt", Wide},
      {"many.txt", Many},
  };
  const auto RunTo = [&](const std::string& Save, const std::string& Encoding) {
    return Run(
        {"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folderrecurse", P("d"), "/save", Save, Encoding});
  };
  for (const std::string Encoding : {"utf8", "windows-1252", "utf16le"}) {
    SCOPED_TRACE(Encoding);
    fs::remove_all(P("d"));
    for (const auto& [Leaf, Bytes] : Files) Write("d/" + Leaf, Bytes);
    std::string Text[2];
    int Status[2] = {};
    for (const bool Aside : {false, true}) {
      SetsTextAside = Aside;
      PartBytes = Aside ? 1 : kTextAsidePartBytes;
      Status[Aside] = RunTo(P("out.txt"), Encoding);
      ASSERT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
      Text[Aside] = testsupport::ReadBytes(P("out.txt"));
    }
    EXPECT_EQ(Status[0], 0);
    EXPECT_EQ(Status[1], Status[0]);
    EXPECT_EQ(Text[1], Text[0]);
    if (Encoding != "utf16le") {
      EXPECT_NE(Text[0].find("n\xFF\xFE\xC3.txt"), std::string::npos);  // the name's bytes as they are
    }
    if (Encoding == "utf8") {
      EXPECT_NE(Text[0].find("many.txt:300:alpha 299 "), std::string::npos);
      EXPECT_NE(Text[0].find("w16.txt:2:alpha \x80x\n"), std::string::npos);
    }
    // The same run saved into a pipe, read as it is written.
    const std::string Fifo = P("pipe");
    fs::remove(Fifo);
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    std::string Piped;
    std::thread Reader([&] { Piped = testsupport::ReadBytes(Fifo); });
    EXPECT_EQ(RunTo(Fifo, Encoding), 0);
    // A run that never opened the pipe must not leave the reader waiting.
    if (const int Fd = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK); Fd >= 0) ::close(Fd);
    Reader.join();
    EXPECT_EQ(Piped, Text[0]);
  }
}

// The matches on one line each show the whole line: set aside in a line by line encoding, the line is encoded for
// its first match and its bytes written again for the others. The save must still be the bytes the held run encodes:
// lines of many words, non-ASCII words, a line ending in a character of two units, one ending in a lone high
// surrogate (the encoder holds it for the line break after it), a lone low surrogate (a name's byte only where no
// high surrogate precedes it), a name with bytes that are not UTF-8, and a binary file shown in hex.
TEST_F(CommandLineTest, LinesOfSeveralMatchesSetAsideSaveTheBytesOfTheHeldRun) {
  namespace fs = std::filesystem;
  std::string Words;
  for (int I = 0; I < 3; ++I)
    Words += "alpha beta " + std::to_string(I) +
             " gamma\n\xC3\xB1"
             "and\xC3\xBA caf\xC3\xA9 \xE2\x82\xAC uro\n" +
             "end \xF0\x9F\x98\x80\n";
  std::string Wide = "\xFF\xFE";
  for (const char16_t U : std::u16string(u"ab cd \xD800\nab \xDC80 cd\nef \xD83D\xDE00 gh\xDBFF\nij kl\n"))
    Wide += static_cast<char>(U & 0xFF), Wide += static_cast<char>(U >> 8);
  const std::vector<std::pair<std::string, std::string>> Files = {
      {"words.txt", Words},
      {"w16.txt", Wide},
      {"n\xFF\xC3.txt", "ab cd ef\nab \xE2\x82\xAC\n"},
      {"b.dat", std::string("\0\1ab cd\2ef\n\0gh ij\xFF", 17)},
  };
  for (const std::string Encoding : {"utf8", "windows-1252"}) {
    SCOPED_TRACE(Encoding);
    fs::remove_all(P("d"));
    for (const auto& [Leaf, Bytes] : Files) Write("d/" + Leaf, Bytes);
    std::string Text[2];
    for (const bool Aside : {false, true}) {
      SetsTextAside = Aside;
      EXPECT_EQ(Run({"/silent", "/preview", "/regex", "/searchtext", "\\w+", "/folderrecurse", P("d"), "/save",
                     P("out.txt"), Encoding}),
                0);
      ASSERT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
      Text[Aside] = testsupport::ReadBytes(P("out.txt"));
    }
    EXPECT_EQ(Text[1], Text[0]);
    // Every word of a line shows it again.
    EXPECT_NE(Text[0].find(P("d/words.txt") + ":1:alpha beta 0 gamma\n" + P("d/words.txt") + ":1:alpha beta 0 gamma\n"),
              std::string::npos);
  }
}

ssize_t gCopies = 0;  // calls of the kernel copy since the test reset it
ssize_t CountedCopy(int In, off_t* From, int Out, off_t* To, size_t Count, unsigned Flags) {
  ++gCopies;
  return ::copy_file_range(In, From, Out, To, Count, Flags);
}

// A save whose text is nothing but the lines set aside, in the order they were set aside, and text after them (the
// warning of a run whose budget dropped matches, the line of a file whose matches were dropped) takes the file they
// were set aside in as its own: nothing is copied. Text before them (a file sorted first whose line is made at the
// end), or pieces out of order, are copied as before. Either way the bytes are the same, the target keeps its mode
// (a new one gets the mode a new file gets, not the set-aside file's 0600), a link stays a link, another hard link
// to the target keeps the old content, and nothing else is left in the folder. One worker: the listing takes
// "a.txt" before "B.txt" (case ignored) while the save puts "B.txt" first, and the file whose match is too large for
// the budget is searched last.
TEST_F(CommandLineTest, ASaveOfTheLinesSetAsideInOrderTakesTheirFile) {
  namespace fs = std::filesystem;
  std::string Big;
  for (int I = 1; I <= 3000; ++I) Big += "alpha " + std::to_string(I) + "\n";
  const std::string Dropped = "alpha " + std::string(1200000, 'y') + "\n";
  const std::string NoneKept = ": 1 matches counted, none kept: the results stopped keeping matches\n";
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;
    bool Adopted;
    std::string Save = "out.txt";    // the name saved to: a link to Target where the two differ
    std::string Target = "out.txt";  // the file that gets the text
    bool Exists = false;             // the target holds "old" before the run, with mode 0640
    std::string HardLink = {};       // another name of the target
  };
  const TCase Cases[] = {
      {"one file in parts", {{"a.txt", Big}}, true},
      {"text after the lines", {{"a.txt", Big}, {"z.txt", Dropped}}, true},
      {"text before the lines", {{"a.txt", Big}, {"B.txt", Dropped}}, false},
      {"an existing target keeps its mode", {{"a.txt", Big}}, true, "out.txt", "out.txt", true},
      {"a link to the target in another folder", {{"a.txt", Big}}, true, "link.txt", "real/out.txt", true},
      {"a target with another hard link", {{"a.txt", Big}}, true, "out.txt", "out.txt", true, "other.txt"},
  };
  const mode_t Umask = ::umask(0);
  ::umask(Umask);
  const auto Saved = plat::testing_hooks::CopyFileRange;
  plat::testing_hooks::CopyFileRange = &CountedCopy;
  prefs_.ResultsMemoryUsage = 1;  // megabytes: the dropped file's one match of 1.2 million characters does not fit
  PartBytes = 4096;
  int Index = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Dir = "c" + std::to_string(++Index) + "/";
    for (const auto& [Leaf, Bytes] : Case.Files) Write(Dir + "d/" + Leaf, Bytes);
    if (Case.Exists) {
      Write(Dir + Case.Target, "old");
      fs::permissions(P(Dir + Case.Target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    if (Case.Save != Case.Target) fs::create_symlink(Case.Target, P(Dir + Case.Save));
    if (!Case.HardLink.empty()) fs::create_hard_link(P(Dir + Case.Target), P(Dir + Case.HardLink));
    std::vector<std::string> Listed = testsupport::Listing(P(Dir));
    const bool Existed = fs::exists(P(Dir + Case.Target));
    if (!Existed) Listed.push_back(Case.Save);
    std::sort(Listed.begin(), Listed.end());
    const fs::perms Mode =
        Existed ? fs::status(P(Dir + Case.Target)).permissions() : fs::perms(0666 & ~Umask) & fs::perms::mask;
    gCopies = 0;
    EXPECT_EQ(Run({"/silent", "/preview", "/regex", "/searchtext", "alpha( y+)?", "/folder", P(Dir + "d"), "/save",
                   P(Dir + Case.Save), "utf8"},
                  [](TTarvexCore& Core) { Core.EditSetup().GrepThreadsMin = 1; }),
              0);
    ASSERT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
    EXPECT_EQ(gCopies == 0, Case.Adopted) << gCopies;
    std::string Expected;
    for (int I = 1; I <= 3000; ++I)
      Expected += P(Dir + "d/a.txt") + ":" + std::to_string(I) + ":alpha " + std::to_string(I) + "\n";
    if (Case.Files.size() > 1) {
      const std::string Line = P(Dir + "d/" + Case.Files[1].first) + NoneKept;
      Expected = (Case.Adopted ? Expected + Line : Line + Expected) + "warning: ";
    }
    const std::string Text = testsupport::ReadBytes(P(Dir + Case.Target));
    EXPECT_TRUE(Text.starts_with(Expected));
    if (Case.Files.size() == 1) {
      EXPECT_EQ(Text.size(), Expected.size());
    }
    EXPECT_EQ(fs::status(P(Dir + Case.Target)).permissions(), Mode);
    EXPECT_EQ(testsupport::Listing(P(Dir)), Listed);
    if (Case.Save != Case.Target) {
      EXPECT_TRUE(fs::is_symlink(P(Dir + Case.Save)));
    }
    if (!Case.HardLink.empty()) {
      EXPECT_EQ(testsupport::ReadBytes(P(Dir + Case.HardLink)), "old");
    }
  }
  plat::testing_hooks::CopyFileRange = Saved;
  prefs_.ResultsMemoryUsage = 0;
}

// A folder the lines cannot be set aside in (not writable by the user) has them set aside in the private temporary
// folder instead: the run goes on as before, and its save fails as the held run's does, with the same message, and
// leaves nothing behind. As root every folder can be written: the runs go in a child as an unprivileged user.
TEST_F(CommandLineTest, ASaveIntoAFolderThatCannotBeWrittenFailsAsTheHeldRunDoes) {
  if (const std::string Others = testsupport::ThreadsBesideAThreadedChild(); !Others.empty())
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked beside:" << Others;
  namespace fs = std::filesystem;
  testsupport::TTempFolder Shared{testsupport::TReachableByOthers{}};
  std::string Big;
  for (int I = 1; I <= 2000; ++I) Big += "alpha " + std::to_string(I) + "\n";
  fs::create_directories(Shared.Path() / "d");
  testsupport::WriteBytes(Shared.Path() / "d/a.txt", Big);
  fs::create_directories(Shared.Path() / "locked");
  fs::create_directories(Shared.Path() / "spill");
  fs::permissions(Shared.Path() / "d", fs::perms::all);
  fs::permissions(Shared.Path() / "d/a.txt", fs::perms::all);
  fs::permissions(Shared.Path() / "spill", fs::perms::all);
  fs::permissions(Shared.Path() / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const int Code = testsupport::InChild([&] {
    if (int C = testsupport::BecomeUnprivilegedIn(Shared.Path())) return C;
    prefs_.UseTempFolder = true;
    prefs_.TempFolder = Shared.Name("spill");
    std::u16string Message[2];
    for (const bool Aside : {false, true}) {
      SetsTextAside = Aside;
      PartBytes = 4096;
      Boxes.clear();
      if (Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", Shared.Bytes("d"), "/save",
               Shared.Bytes("locked/out.txt"), "utf8"}) != 2)
        return testsupport::ChildCheckFailed("a save into a locked folder ends the run with code 2");
      if (Boxes.size() != 1 || Boxes[0].Title != u"error") return testsupport::ChildCheckFailed("one error box");
      Message[Aside] = Boxes[0].Text;
      // Set aside, the file's record went once its lines were written.
      if (Cl->Results->SourceFiles.Count() != (Aside ? 0 : 1))
        return testsupport::ChildCheckFailed("a set-aside file's record goes");
    }
    if (Message[0] != Message[1] || Message[0].find(u"Permission denied") == std::u16string::npos)
      return testsupport::ChildCheckFailed("both saves give the same refusal, permission denied");
    return 0;
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Shared.Path());
  EXPECT_EQ(Code, 0);
  EXPECT_TRUE(testsupport::Listing(Shared.Path() / "locked").empty());
}

// A save into a pipe is written as it is made: the reader at the other end gets the text, whole and in order, while
// the run still writes it (the text is larger than a pipe holds), the same bytes a regular file gets.
TEST_F(CommandLineTest, ASaveIntoAPipeArrivesWhileTheRunWritesIt) {
  std::string Big;
  for (int I = 1; I <= 5000; ++I) Big += "alpha " + std::to_string(I) + " alpha\n";
  Write("d/a.txt", Big);
  Write("d/b.txt", "alpha\n");
  PartBytes = 4096;
  const std::vector<std::string> Args = {"/silent", "/preview", "/literal", "/searchtext",
                                         "alpha",   "/folder",  P("d"),     "/save"};
  const auto RunTo = [&](const std::string& Save) {
    std::vector<std::string> All = Args;
    All.insert(All.end(), {Save, "utf8"});
    return Run(All);
  };
  EXPECT_EQ(RunTo(P("out.txt")), 0);
  const std::string Whole = testsupport::ReadBytes(P("out.txt"));
  ASSERT_GT(Whole.size(), size_t{1} << 17);
  const std::string Fifo = P("pipe");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  std::atomic<bool> Returned{false}, ReturnedAtFirstBytes{true};
  std::string Piped;
  std::thread Reader([&] {
    const int Fd = ::open(Fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Fd, Buffer, sizeof Buffer)) > 0;) {
      if (Piped.empty()) ReturnedAtFirstBytes = Returned.load();
      Piped.append(Buffer, static_cast<size_t>(N));
    }
    ::close(Fd);
  });
  EXPECT_EQ(RunTo(Fifo), 0);
  Returned = true;
  // A run that never opened the pipe must not leave the reader waiting.
  if (const int Fd = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK); Fd >= 0) ::close(Fd);
  Reader.join();
  EXPECT_FALSE(ReturnedAtFirstBytes);
  EXPECT_TRUE(Piped == Whole);
}

// A save to standard output writes to the descriptor as the shell left it: "/save /dev/stdout >> log" appends after
// what the log held, and with ">" the shell's later writes come after the results, not over them. Opening the name
// again used to truncate the log and start at its beginning. The descriptor here stands for the shell's.
TEST_F(CommandLineTest, ASaveToStandardOutputWritesToTheDescriptorAsItStands) {
  Write("d/a.txt", "alpha\n");
  const std::string Line = P("d/a.txt") + ":1:alpha\n";
  struct TCase {
    const char* Name;
    int Flags;
    const char* Save;
  };
  const TCase Cases[] = {{">> stdout", O_WRONLY | O_APPEND, "/dev/stdout"},
                         {"> stdout", O_WRONLY | O_TRUNC, "/dev/stdout"},
                         {"> fd 1", O_WRONLY | O_TRUNC, "/dev/fd/1"},
                         {"> proc fd 1", O_WRONLY | O_TRUNC, "/proc/self/fd/1"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Write("build.log", "before\n");
    std::fflush(stdout);
    const int Kept = ::dup(1);
    const int Log = ::open(P("build.log").c_str(), Case.Flags | O_CLOEXEC);
    ASSERT_GE(Log, 0);
    if (!(Case.Flags & O_APPEND)) {
      ASSERT_EQ(::write(Log, "before\n", 7), 7);
    }
    ::dup2(Log, 1);
    ::close(Log);
    const int Status =
        Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save", Case.Save, "utf8"});
    const bool After = ::write(1, "after\n", 6) == 6;
    ::dup2(Kept, 1);
    ::close(Kept);
    EXPECT_EQ(Status, 0);
    EXPECT_TRUE(After);
    EXPECT_EQ(testsupport::ReadBytes(P("build.log")), "before\n" + Line + "after\n");
  }
}

// A save never writes through a link another user planted at its name: a run as root that saves into another user's
// folder, where "res.txt" is that user's link to a file only root may write, used to give that file the results.
// The link is replaced by the saved file and the file it pointed to keeps its text. The user's own link is still
// followed (a save through one's own link writes the file it leads to, ASaveOfTheLinesSetAsideInOrderTakesTheirFile).
TEST_F(CommandLineTest, ASaveReplacesAnotherUsersLinkAtItsName) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can be made only as root";
  namespace fs = std::filesystem;
  Write("d/a.txt", "alpha\n");
  const std::string Line = P("d/a.txt") + ":1:alpha\n";
  Write("victim", "root only\n");
  ::chmod(P("victim").c_str(), 0600);
  for (const char* Leaf : {"res.txt", "res.tvr"}) {
    SCOPED_TRACE(Leaf);
    fs::create_directories(P("u"));
    fs::create_symlink(P("victim"), P(std::string("u/") + Leaf));
    ASSERT_EQ(::lchown(P(std::string("u/") + Leaf).c_str(), 65534, 65534), 0);
    EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save",
                   P(std::string("u/") + Leaf), "utf8"}),
              0);
    EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
    EXPECT_EQ(testsupport::ReadBytes(P("victim")), "root only\n");
    EXPECT_FALSE(fs::is_symlink(P(std::string("u/") + Leaf)));
    const std::string Saved = testsupport::ReadBytes(P(std::string("u/") + Leaf));
    EXPECT_TRUE(Leaf == std::string("res.txt") ? Saved == Line : Saved.find("alpha") != std::string::npos);
  }
}

// A selection that marks Folder with its subfolders.
std::unique_ptr<TTarvexFileSelection> FolderSelection(const std::u16string& Folder) {
  auto S = std::make_unique<TTarvexFileSelection>(false, false);
  S->Clear();
  auto* F = dynamic_cast<TFSFolder*>(S->FindPath(Folder, true, false, true, true));
  F->Marked = F->Recurse = true;
  F->UpdateIncluded(true, false, false);
  return S;
}

std::unique_ptr<TTarvexAction> LiteralSearch(const std::u16string& Text, TSearchType Type = stLiteral) {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atSearch;
  A->SearchType = Type;
  A->SearchText = Text;
  return A;
}

// Steps with their own selections need none on the command line; a compile error names its step (and its term
// where the compiler knows it).
TEST_F(CommandLineTest, SequencesRunStepByStepAndNameTheFaultyStep) {
  Write("d/a.txt", "alpha\nbeta\n");
  {
    TTarvexSequence Seq(FolderSelection(U(P("d"))), LiteralSearch(u"alpha"));
    Seq.Steps.push_back(std::make_unique<TTarvexSequenceStep>(FolderSelection(U(P("d"))), LiteralSearch(u"beta")));
    Seq.SaveToFile(U(P("two.tvsa")), false);
    Seq.Steps.push_back(
        std::make_unique<TTarvexSequenceStep>(FolderSelection(U(P("d"))), LiteralSearch(u"a,,b", stLiteralDelimited)));
    Seq.Steps.back()->Action->SearchDelimiter = u",";
    Seq.SaveToFile(U(P("bad.tvsa")), false);
  }
  EXPECT_EQ(Run({"/silent", "/preview", P("two.tvsa"), "/save", P("two.txt"), "utf8"}), 0);
  EXPECT_TRUE(Boxes.empty()) << plat::Utf16ToUtf8(FirstBoxLine());
  EXPECT_EQ(testsupport::ReadBytes(P("two.txt")), P("d/a.txt") + ":1:alpha\n" + P("d/a.txt") + ":2:beta\n");
  EXPECT_EQ(Run({"/silent", "/preview", P("two.tvsa"), "/save", P("two.tvsr")}), 0);
  const std::string Tvsr = testsupport::ReadBytes(P("two.tvsr"));
  size_t Results = 0;
  for (size_t At = 0; (At = Tvsr.find("<results ", At)) != std::string::npos; ++At) ++Results;
  EXPECT_EQ(Results, 2u);

  Boxes.clear();
  EXPECT_EQ(Run({"/silent", "/preview", P("bad.tvsa"), "/save", P("bad.txt")}), 2);
  EXPECT_EQ(FirstBoxLine(), u"Step 3 in the sequence you specified on the command line is invalid.");
  EXPECT_FALSE(std::filesystem::exists(P("bad.txt")));
}

TEST_F(CommandLineTest, ResultsDocumentsByExtension) {
  Write("d/b.txt", "one alpha\n");
  Write("d/c.txt", "no match\n");
  EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save", P("r.tvr")}),
            0);
  const std::string Tvr = testsupport::ReadBytes(P("r.tvr"));
  EXPECT_NE(Tvr.find("<resultsfile>"), std::string::npos);
  EXPECT_NE(Tvr.find("b.txt"), std::string::npos);
  // A document holds every searched file, matched or not.
  EXPECT_NE(Tvr.find("c.txt"), std::string::npos);
  EXPECT_EQ(Cl->Results->SourceFiles.Count(), 2);
  EXPECT_EQ(Run({"/silent", "/preview", "/literal", "/searchtext", "alpha", "/folder", P("d"), "/save", P("r.tvsr")}),
            0);
  const std::string Tvsr = testsupport::ReadBytes(P("r.tvsr"));
  EXPECT_NE(Tvsr.find("<sequencefile"), std::string::npos);
  EXPECT_NE(Tvsr.find("<results"), std::string::npos);
  // "execute" without "save" runs as quick execution: the results only count.
  EXPECT_EQ(Run({"/silent", "/execute", "/literal", "/searchtext", "alpha", "/folder", P("d")}), 0);
  EXPECT_EQ(Cl->Results->Mode, emQuick);
}

}  // namespace
