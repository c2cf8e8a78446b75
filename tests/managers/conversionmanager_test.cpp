// The conversion manager and its client in one process: the manager serves on a thread of its own in the test's
// runtime folder, the clients (TTarvexConvertClient, and bare links that play a client message by message) run
// on the test's thread. Covers the shared item and "busy", abandoned conversions, cached reads and their
// failures, the answers that end an attempt, aborts, the busy budget, text filters without a filter, the index
// written at the end and read at the next start, a preferences notice tried again after a failure, and the
// reason of a failed conversion kept for later attempts (a time-out kept as no verdict).
#include "managers/ConversionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "convert/TarvexConvertClient.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/WaitUntil.h"
#include "support/WordFileBuilder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The manager with the reading of the settings file replaced by the test's.
class TTestManager : public TConversionManager {
 public:
  using TConversionManager::TConversionManager;
  std::function<void()> OnRead;

 protected:
  void ReadPreferences() override {
    if (OnRead) OnRead();
  }
};

class ConversionManagerTest : public ::testing::Test {
 protected:
  ConversionManagerTest() : scope_(prefs_) {
    fs::create_directories(temp_.Path() / "run");
    fs::permissions(temp_.Path() / "run", fs::perms::owner_all);
    fs::create_directories(temp_.Path() / "docs");
    prefs_.LoadDefaults();
    prefs_.ConvertCacheFolder = temp_.Name("cache") + u"/";
    prefs_.ConvertCacheSizeMBRunning = 100;
    prefs_.ConvertCacheSizeMBPersist = 100;
  }
  ~ConversionManagerTest() override { StopManager(); }

  void StartManager(std::function<void()> OnRead = {}) {
    std::atomic<bool> Made{false};
    thread_ = std::thread([this, &Made, OnRead] {
      plat::TEventLoop Loop;
      TManagerOptions O;
      O.RuntimeFolder = Run();
      O.PrefsRetryDelay = 1ms;
      O.FirstClientTimeout = 20s;
      TTestManager Manager(Loop, O, prefs_);
      Manager.OnRead = OnRead;
      Made = true;
      Manager.Main();
    });
    testsupport::WaitUntil([&] { return Made.load(); });
    testsupport::WaitUntil([&] { return fs::exists(temp_.Path() / "run" / "TarvexConversionManager4.sock"); });
  }
  // The manager ends after its last client; waits for that.
  void StopManager() {
    if (thread_.joinable()) thread_.join();
  }

  std::u16string Run() const { return temp_.Name("run"); }
  std::unique_ptr<TTarvexConvertClient> Client(TConverterAbortTest Abort = {}, TConvertClientBudgets Budgets = {}) {
    TManagerStartOptions Start;
    Start.RuntimeFolder = Run();
    Start.ProgramFolder = temp_.Name("no-programs");  // never started: the manager runs here
    Budgets.ReadyTimeout = 5s;
    return std::make_unique<TTarvexConvertClient>(std::move(Abort), Start, Budgets);
  }
  // A Word document of one paragraph.
  std::u16string Document(const std::string& Name, const std::u16string& Text) {
    testsupport::TWordDocSpec Spec;
    testsupport::TWordPieceSpec Piece;
    Piece.Text = Text + u"\r";
    Spec.Pieces.push_back(Piece);
    std::ofstream(temp_.Path() / "docs" / Name, std::ios::binary) << testsupport::BuildWordFile(Spec);
    return temp_.Name("docs/" + Name);
  }
  fs::path Slot(int32_t Id, const char* Ext = ".txt") const {
    return plat::UnicodeToFileName(Ext[1] == 't' ? prefs_.CacheTextFileName(Id) : prefs_.CacheHeaderFileName(Id));
  }
  static std::u16string Text(const TVQEditorDataPtr& Data) {
    std::u16string S;
    if (Data) Data->GetText(S);
    return S;
  }

  testsupport::TTempFolder temp_;
  TTarvexConvertPrefs prefs_;
  TSearchPrefsScope scope_;
  std::thread thread_;
};

// A client played message by message over a bare link.
struct TBareClient {
  plat::TEventLoop Loop;
  std::unique_ptr<plat::TMessageLink> Link;
  explicit TBareClient(const std::u16string& Run) {
    plat::TSendStatus S;
    Link = plat::TMessageLink::Connect(ManagerSocketPath(kConversionManagerName, Run), S);
    if (!Link) return;
    Link->Attach(
        Loop, [](const plat::TSocketRequest&) { return plat::TSocketAnswer{}; }, [] {});
    SendLinkMessage(*Link, WM_MANAGERREGISTER, 0);
  }
  ~TBareClient() {
    if (Link && !Link->Closed()) SendLinkMessage(*Link, WM_MANAGERUNREGISTER, 0, 2s);
  }
  int32_t Query(const std::u16string& Path, bool IFilter = false) {
    TCopyDataTalk Talk(*Link);
    Talk.SetText(IFilter ? cdQueryIFilter : cdQueryConvert, Path);
    return QueryAnswerFromWire(Talk.Send());
  }
  void Report(int32_t Outcome, int32_t Answer, bool IFilter = false) {
    PostLinkMessage(*Link, IFilter ? WM_CONVERTEDIFILTER : WM_CONVERTED, PackOutcome(Outcome, Answer));
  }
};

TEST(ConversionProtocol, OutcomeAndAnswerSurviveTheLink) {
  for (const auto& [Outcome, Answer] : std::vector<std::pair<int32_t, int32_t>>{
           {coStored, -4096}, {coCacheUsed, 4096}, {coFailed, INT32_MIN}, {11, INT32_MAX}, {-1, -1}}) {
    const int64_t W = PackOutcome(Outcome, Answer);
    EXPECT_EQ(OutcomeOf(W), Outcome);
    EXPECT_EQ(OutcomeAnswerOf(W), Answer);
  }
  for (int32_t Answer : {-4096, -1, 0, 3, 4096, INT32_MIN, INT32_MAX}) {
    EXPECT_GE(QueryAnswerToWire(Answer), 0);
    EXPECT_EQ(QueryAnswerFromWire(QueryAnswerToWire(Answer)), Answer);
  }
}

TEST_F(ConversionManagerTest, SecondClientIsBusyUntilTheFirstReports) {
  EXPECT_FALSE(IsConversionManagerRunning(Run()));
  StartManager();
  EXPECT_TRUE(IsConversionManagerRunning(Run()));
  TBareClient A(Run()), B(Run());
  ASSERT_TRUE(A.Link && B.Link);
  EXPECT_EQ(A.Query(u"/doc/one.doc"), -4096);
  EXPECT_TRUE(fs::is_directory(Slot(4096).parent_path()));
  EXPECT_EQ(B.Query(u"/doc/one.doc"), kCacheAnswerBusy);
  // The same path in the other list is another item.
  EXPECT_EQ(B.Query(u"/doc/one.doc", true), -4097);
  std::ofstream(Slot(4096)) << "text";
  A.Report(coStored, -4096);
  EXPECT_EQ(A.Query(u"/doc/sync"), -4098);  // the report is handled before this send
  EXPECT_EQ(B.Query(u"/doc/one.doc"), 4096);
  EXPECT_EQ(A.Query(u"/doc/one.doc"), kCacheAnswerBusy);  // B reads it now
}

TEST_F(ConversionManagerTest, ClientThatLeavesAbandonsItsConversions) {
  StartManager();
  TBareClient Keeper(Run());
  {
    TBareClient Unregisters(Run());
    EXPECT_EQ(Unregisters.Query(u"/a.doc"), -4096);
  }
  {
    TBareClient Drops(Run());
    EXPECT_EQ(Drops.Query(u"/b.doc"), -4097);
    Drops.Link->Close();  // killed: the connection ends without a word
  }
  // Neither file is left "busy" for ever: both are converted anew.
  // The manager learns of the two ends on its own thread and shows nothing of it to a client before the queries.
  std::this_thread::sleep_for(50ms);
  EXPECT_LT(Keeper.Query(u"/a.doc"), 0);
  EXPECT_LT(Keeper.Query(u"/b.doc"), 0);
}

TEST_F(ConversionManagerTest, ClientConvertsOnceAndReadsTheCachedText) {
  StartManager();
  const std::u16string Doc = Document("one.doc", u"cached words");
  auto First = Client();
  auto Second = Client();
  EXPECT_EQ(Text(First->ConvertFile(Doc, Doc, nullptr, cffWord)), u"cached words\r\n");
  EXPECT_EQ(First->LastAnswer(), -4096);
  EXPECT_TRUE(fs::exists(Slot(4096)));
  EXPECT_FALSE(fs::exists(Slot(4096, ".dat")));  // UTF-16 text without headers needs no header file
  EXPECT_EQ(Text(Second->ConvertFile(Doc, Doc, nullptr, cffWord)), u"cached words\r\n");
  EXPECT_EQ(Second->LastAnswer(), 4096);

  // The editor's way fills a text of its own; it is not the cache file.
  TVQEditorFile Target;
  EXPECT_TRUE(First->ConvertInto(Doc, Doc, nullptr, Target, cffWord));
  EXPECT_EQ(First->LastAnswer(), 4096);
  EXPECT_TRUE(Target.FileName.empty());

  // The cached text deleted behind the manager's back: reported unreadable, then converted again at once.
  fs::remove(Slot(4096));
  EXPECT_EQ(Text(Second->ConvertFile(Doc, Doc, nullptr, cffWord)), u"cached words\r\n");
  EXPECT_LT(Second->LastAnswer(), 0);
}

TEST_F(ConversionManagerTest, RecordedOutcomesEndLaterAttempts) {
  StartManager();
  TBareClient Bare(Run());
  const std::u16string Doc = Document("x.doc", u"never read");
  auto C = Client();
  struct TCase {
    const char16_t* Key;
    int32_t Outcome;
    std::function<void()> Expect;
  };
  const std::vector<TCase> Cases{
      {u"/pw.doc", coPassword,
       [&] { EXPECT_THROW(C->ConvertFile(u"/pw.doc", Doc, nullptr, cffWord), EConvertPassword); }},
      {u"/failed.doc", coFailed,
       [&] {
         try {
           C->ConvertFile(u"/failed.doc", Doc, nullptr, cffWord);
           ADD_FAILURE() << "no error";
         } catch (const Exception& E) {
           EXPECT_EQ(E.Message(), kPreviousAttemptFailedMessage);
         }
       }},
      {u"/empty.doc", coNoText, [&] { EXPECT_EQ(C->ConvertFile(u"/empty.doc", Doc, nullptr, cffWord), nullptr); }},
  };
  for (const TCase& Case : Cases) {
    const int32_t Answer = Bare.Query(Case.Key);
    ASSERT_LT(Answer, 0);
    Bare.Report(Case.Outcome, Answer);
    Bare.Query(u"/sync");
    Case.Expect();
  }
}

// tvpeer plays the PDF converter program; TVPEER_CONVERTER says how (it is read when the program starts, and
// every client starts its own).
TEST_F(ConversionManagerTest, AFailureKeepsItsFirstReasonAndATimeOutIsNoVerdict) {
  const fs::path Programs = temp_.Path() / "programs";
  fs::create_directories(Programs);
  fs::create_symlink(fs::path(TARVEX_BIN_DIR) / "tvpeer", Programs / "Tarvex4PDF");
  testsupport::TScopedEnv Env;
  StartManager();
  TBareClient Keeper(Run());  // keeps the manager running between the clients
  auto Converting = [&](const char* Mode, const char* Arg) {
    Env.Set("TVPEER_CONVERTER", Mode);
    Env.Set("TVPEER_CONVERTER_ARG", Arg);
    auto C = Client();
    C->ProgramFolder = plat::FileNameToUnicode(Programs.string());
    C->Budgets.PollInterval = 5ms;  // a converter that does not answer times out after 60 polls
    return C;
  };
  auto ErrorOf = [](TTarvexConvertClient& C, const std::u16string& Doc) -> std::u16string {
    try {
      C.ConvertFile(Doc, Doc, nullptr, cffPDF);
    } catch (const Exception& E) {
      return E.Message();
    }
    return u"(converted)";
  };
  const std::u16string Damaged = Document("damaged.pdf", u"x");
  const std::u16string Slow = Document("slow.pdf", u"x");
  const std::u16string Reason = u"The document is damaged: object 7 lies outside the file";

  // The first attempt names the fault; every later one names the same first reason, whatever the converter
  // would say now.
  EXPECT_EQ(ErrorOf(*Converting("reply", plat::Utf16ToUtf8(Reason).c_str()), Damaged), Reason);
  const std::u16string Remembered = std::u16string(kPreviousAttemptFailedMessage) + u" " + Reason;
  EXPECT_EQ(ErrorOf(*Converting("good", ""), Damaged), Remembered);
  EXPECT_EQ(ErrorOf(*Converting("reply", "another fault"), Damaged), Remembered);
  // The file saved again (mended): converted anew.
  const fs::path DamagedPath = plat::UnicodeToFileName(Damaged);
  fs::last_write_time(DamagedPath, fs::last_write_time(DamagedPath) + 10s);
  auto Mended = Converting("good", "");
  EXPECT_NE(Mended->ConvertFile(Damaged, Damaged, nullptr, cffPDF), nullptr);
  EXPECT_LT(Mended->LastAnswer(), 0);

  // A converter that did not answer in time leaves no verdict: the next attempt converts.
  EXPECT_EQ(ErrorOf(*Converting("hang", ""), Slow), u"Converter process timed out.");
  auto Next = Converting("good", "");
  EXPECT_NE(Next->ConvertFile(Slow, Slow, nullptr, cffPDF), nullptr);
  EXPECT_LT(Next->LastAnswer(), 0);
}

TEST_F(ConversionManagerTest, AbortedConversionsLeaveNoVerdict) {
  StartManager();
  TBareClient Bare(Run());
  const std::u16string Doc = Document("slow.doc", u"words");
  auto Stopping = Client([] { return true; });
  // A worker's abort yields no text and no error; the editor's is passed on.
  EXPECT_EQ(Stopping->ConvertFile(Doc, Doc, nullptr, cffWord), nullptr);
  Stopping->QueryCache(u"/sync1", false);  // the report is handled before this send
  const int32_t Again = Bare.Query(Doc);
  EXPECT_LT(Again, 0);
  Bare.Report(coAborted, Again);
  Bare.Query(u"/sync2");
  TVQEditorFile Target;
  EXPECT_THROW(Stopping->ConvertInto(Doc, Doc, nullptr, Target, cffWord), EAbort);
  Stopping->QueryCache(u"/sync3", false);
  EXPECT_LT(Bare.Query(Doc), 0);
}

TEST_F(ConversionManagerTest, BusyForTheWholeBudgetRaises) {
  StartManager();
  TBareClient Holder(Run());
  ASSERT_LT(Holder.Query(u"/stuck.doc"), 0);
  TConvertClientBudgets Budgets;
  Budgets.BusyRetry = 10ms;
  Budgets.BusyTimeout = 150ms;
  auto C = Client({}, Budgets);
  try {
    C->ConvertFile(u"/stuck.doc", u"/stuck.doc", nullptr, cffWord);
    ADD_FAILURE() << "no error";
  } catch (const EConvertBusy& E) {
    EXPECT_EQ(E.Message(),
              u"The file /stuck.doc is stored in a proprietary file format.  Another Tarvex instance seems to be "
              u"stuck on trying to convert this file");
  }
  EXPECT_GT(C->BusyAnswers(), 2);
}

TEST_F(ConversionManagerTest, TextFilterWithoutFilterNeverAsksTheManager) {
  StartManager();
  auto C = Client();
  EXPECT_EQ(C->ReadWithIFilter(u"/a.zzz", u"/a.zzz", u"/a.zzz", u"a.zzz"), nullptr);
  EXPECT_EQ(C->ReadWithIFilter(u"/noext", u"/noext", u"/noext", u"noext"), nullptr);
  TBareClient Bare(Run());
  EXPECT_EQ(Bare.Query(u"/first", true), -4096);  // no slot was handed out before
}

TEST_F(ConversionManagerTest, IndexWrittenAtTheEndIsReadAtTheNextStart) {
  const std::u16string Doc = Document("kept.doc", u"kept words");
  StartManager();
  Client()->ConvertFile(Doc, Doc, nullptr, cffWord);
  StopManager();  // its last client left
  TCacheIndex Index;
  std::u16string Error;
  ASSERT_TRUE(ReadCacheIndexFile(prefs_.ConvertCacheFolder + kCacheIndexFileName, Index, Error));
  ASSERT_EQ(Index.Lists[0].size(), 1u);
  EXPECT_EQ(Index.Lists[0][0].Name, Doc);
  EXPECT_EQ(Index.Lists[0][0].Status, csStored);

  StartManager();
  auto C = Client();
  EXPECT_EQ(Text(C->ConvertFile(Doc, Doc, nullptr, cffWord)), u"kept words\r\n");
  EXPECT_EQ(C->LastAnswer(), 4096);
}

// A preferences notice moves the slot files into the new cache folder; a folder that cannot be made fails the
// notice, which is tried again, and the cache no longer serves from the old folder.
TEST_F(ConversionManagerTest, PreferencesNoticeMovesTheCacheAndIsTriedAgain) {
  const std::u16string Doc = Document("moved.doc", u"moving words");
  std::ofstream(temp_.Path() / "blocker") << "a file, not a folder";
  const std::vector<std::u16string> Folders{temp_.Name("moved") + u"/", temp_.Name("blocker/cache") + u"/",
                                            temp_.Name("last") + u"/"};
  std::atomic<size_t> Reads{0};
  StartManager([&] { prefs_.ConvertCacheFolder = Folders[std::min<size_t>(Reads++, 2)]; });
  auto C = Client();
  C->ConvertFile(Doc, Doc, nullptr, cffWord);
  const fs::path Old = Slot(4096);
  C->QueryCache(u"/sync", false);
  C->NotifyPrefsChanged();
  const fs::path Moved = fs::path(plat::UnicodeToFileName(Folders[0])) / "00001" / "00001000.txt";
  testsupport::WaitUntil([&] { return Reads >= 1; });
  C->QueryCache(u"/sync2", false);  // the notice was handled before this send
  EXPECT_TRUE(fs::exists(Moved));
  EXPECT_FALSE(fs::exists(Old));
  EXPECT_EQ(Text(C->ConvertFile(Doc, Doc, nullptr, cffWord)), u"moving words\r\n");
  EXPECT_EQ(C->LastAnswer(), 4096);

  C->NotifyPrefsChanged();
  testsupport::WaitUntil([&] { return Reads >= 3; });
  C->QueryCache(u"/sync3", false);
  EXPECT_EQ(Reads.load(), 3u);
  EXPECT_FALSE(fs::exists(Moved));
  EXPECT_EQ(Text(C->ConvertFile(Doc, Doc, nullptr, cffWord)), u"moving words\r\n");
  EXPECT_LT(C->LastAnswer(), 0);
}

}  // namespace
