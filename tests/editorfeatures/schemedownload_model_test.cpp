// The model of the scheme download dialogs against a server on 127.0.0.1 with canned answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "customscheme_fixtures.h"
#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SchemeDownload.h"
#include "filenavigator_fixtures.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TTestHttpServer;

// The third number tells the requests apart: 0 fetches the list here, 1 an installation below and
// 2 an update in the update test. The last one is the record's number, 0 for the list.
const std::string kList = "/cgi-bin/cscsget4?1421+999+0+0";
std::string InstallTarget(int n) { return "/cgi-bin/cscsget4?1421+999+1+" + std::to_string(n); }

std::string Record(int Number, const std::string& Caption, const std::string& FileName,
                   const std::string& Description = "About it", const std::string& Web = "https://a.example/") {
  return std::to_string(Number) + "\r\n" + Caption + "\r\ncol2\r\nAnn Author\r\n" + Web + "\r\n\r\n" +
         "https://type.example/\r\n" + FileName + "\r\ncol4\r\ncol5\r\n" + Description + "\r\n";
}

// Reads in binary so that the byte order mark and the CR LF line ends reach the comparison
// unchanged. A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scheme lists take their folders as UTF-16 file names, while the fixture keeps them as paths.
std::u16string U(const fs::path& Path) { return plat::FileNameToUnicode(Path.string()); }

// A user and a program folder with a colouring scheme list over them, and a model talking to the test server.
struct Fixture {
  // Members are destroyed in reverse order, so the model goes first, then the list, the server and
  // last the folder they work in. Keep the folder declared first.
  testsupport::TTempFolder temp;
  fs::path user = temp.Path() / "user", program = temp.Path() / "program";
  TTestHttpServer server;
  std::unique_ptr<TCSCSList> list;
  std::unique_ptr<TSchemeDownload> model;

  // Only the program folder is created. The user folder is missing at first, so an installation
  // also shows that it gets created when needed. MaxBytes limits the size of an answer, 1 MiB
  // unless a test asks for less.
  explicit Fixture(size_t MaxBytes = 1 << 20) {
    fs::create_directories(program);
    list = std::make_unique<TCSCSList>(U(user), U(program));
    model = std::make_unique<TSchemeDownload>(TSchemeKind::Coloring, SchemeListAccessOf(*list),
                                              server.Base() + "/cgi-bin/cscsget4", SchemeHttpFetch(MaxBytes));
  }
  // The list was built over an empty program folder, so a scheme written afterwards needs the
  // rescan to become known.
  void Program(const std::string& Name, const std::string& Text) {
    fns::WriteFile(program / Name, Text);
    list->Rescan();
  }
  // Puts the canned answer in place before asking for it, then goes through the dialog's own
  // order: show, then load. A test may call it repeatedly on one fixture, and the later answer
  // replaces the earlier one.
  TSchemeOutcome List(const std::string& Body) {
    server.Set(kList, Body);
    model->Show();
    return model->LoadList();
  }
};

// Gives the scheme as text with CR LF line ends, starting with the header line and the version
// line. Several tests rely on that layout when they cut or change the text.
std::string SchemeText(int Version, const std::string& Name = "Downloaded") {
  cscs::Scheme s;
  s.version = Version;
  s.name = Name;
  return s.Text();
}

TEST(SchemeDownloadList, RecordsColumnsDescriptionAndStatus) {
  Fixture f;
  f.Program("known.vqcscs", SchemeText(5, "Known"));
  // The first count says how many lines to skip, the second how many records follow: 2 skips "skip
  // me" and "and me", then 2 announces the two records. The first record's file name matches the
  // scheme in the program folder.
  const TSchemeOutcome out = f.List("LIST\r\n2\r\nskip me\r\nand me\r\n2\r\n" + Record(7, "Known one", "known.vqcscs") +
                                    Record(8, "New one", "new.vqcscs", "First§§§Second", ""));
  EXPECT_EQ(out.Message, u"");
  ASSERT_EQ(f.model->Records().size(), 2u);
  const TSchemeRecord& r = f.model->Records()[1];
  EXPECT_EQ(r.Number, 8);
  EXPECT_EQ(r.Caption, u"New one");
  EXPECT_EQ(r.Column2, u"col2");
  EXPECT_EQ(r.Column5, u"col5");
  // The description is put together from several fields. The record's author web site is empty
  // here, so it gets no line of its own, and the "§§§" inside the text becomes a line break.
  EXPECT_EQ(r.Description, u"Author: Ann Author\r\nFile type web site: https://type.example/\r\n\r\nFirst\r\nSecond");
  EXPECT_EQ(f.model->Status(0), TSchemeStatus::Installed);
  EXPECT_EQ(f.model->Status(1), TSchemeStatus::NotInstalled);
  // A scheme of the program folder is installed but cannot be removed; one that is not installed can be.
  const TSchemeSelection known = f.model->Select(0);
  EXPECT_TRUE(!known.Install && known.Update && !known.Uninstall);
  const TSchemeSelection fresh = f.model->Select(1);
  EXPECT_TRUE(fresh.Install && !fresh.Update && !fresh.Uninstall);
  // Row -1 stands for no selection and must give an empty description instead of reading outside
  // the records.
  EXPECT_EQ(f.model->Select(-1).Description, u"");
  // One request in all: reading the status and selecting rows work from the loaded list without
  // asking the server again.
  ASSERT_EQ(f.server.UserAgents().size(), 1u);
  EXPECT_EQ(f.server.UserAgents()[0], "Tarvex 4.2.1");
}

TEST(SchemeDownloadList, OtherAnswersGiveTheirMessages) {
  Fixture f;
  const std::u16string unexpected =
      u"The Internet server managing the list of custom syntax coloring schemes returned an unexpected answer.\r\n\r\n";
  // 606 characters, so that the message must cut it: just the first 500 are quoted after the fixed
  // text.
  const std::string longJunk = "<html>" + std::string(600, 'j');
  const struct {
    std::string body;
    std::u16string message;
  } cases[] = {
      {"", u"The Internet server managing the list of custom syntax coloring schemes did not return any answer."},
      {"ERROR\r\nThe list is closed.\r\nCome back later.", u"The list is closed.\r\nCome back later."},
      {"666\nGo away", u"Go away"},
      {longJunk, unexpected + plat::Utf8ToUtf16(longJunk.substr(0, 500))},
      // counts the answer does not hold: skipped lines, a huge count, records cut short
      {"LIST\r\n5\r\nx\r\n", unexpected + u"LIST\r\n5\r\nx\r\n"},
      {"LIST\r\n0\r\n2147483648\r\n", unexpected + u"LIST\r\n0\r\n2147483648\r\n"},
      {"LIST\r\n0\r\n2147483647\r\n", unexpected + u"LIST\r\n0\r\n2147483647\r\n"},
      {"LIST\r\n0\r\n-1\r\n", unexpected + u"LIST\r\n0\r\n-1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    const TSchemeOutcome out = f.List(c.body);
    EXPECT_EQ(out.Message, c.message);
    EXPECT_FALSE(out.ConnectionFailed);
    EXPECT_TRUE(f.model->Records().empty());
  }
  // The count promises two records, but the second stops after two of its eleven lines. The whole
  // answer is refused, and the complete first record is dropped with it.
  const std::string cut = "LIST\r\n0\r\n2\r\n" + Record(1, "A", "a.vqcscs") + "2\r\nB\r\n";
  EXPECT_EQ(f.List(cut).Message.substr(0, unexpected.size()), unexpected);
  EXPECT_TRUE(f.model->Records().empty());
  // A count of 0 is a valid empty list and gives no message, unlike the counts above that the
  // answer cannot fill.
  EXPECT_EQ(f.List("LIST\r\n0\r\n0\r\n").Message, u"");
}

TEST(SchemeDownloadList, ConnectionFailureAndOversizedAnswer) {
  Fixture f(/*MaxBytes=*/2048);
  const std::u16string connection =
      u"Cannot connect to the Internet server managing the list of custom syntax coloring schemes.\r\n"
      u"Please make sure you are connected to the Internet.\r\n"
      u"If your Internet connection requires a proxy server, please click the Settings button to configure it.\r\n\r\n";
  // The start is a valid empty list, but the answer has 12 + 4096 = 4108 bytes and the limit is
  // 2048. Going over the limit is reported like a failed connection, not as an unexpected answer.
  TSchemeOutcome out = f.List("LIST\r\n0\r\n0\r\n" + std::string(4096, 'x'));
  EXPECT_TRUE(out.ConnectionFailed);
  EXPECT_EQ(out.Message.substr(0, connection.size()), connection);
  EXPECT_GT(out.Message.size(), connection.size());  // the reason follows

  // Nothing is expected to listen on this port, so the connection is refused at once and the test
  // needs no timeout.
  TSchemeDownload refused(TSchemeKind::Coloring, SchemeListAccessOf(*f.list), "http://127.0.0.1:1/x",
                          SchemeHttpFetch());
  out = refused.LoadList();
  EXPECT_TRUE(out.ConnectionFailed);
  EXPECT_EQ(out.Message.substr(0, connection.size()), connection);
}

TEST(SchemeDownloadList, OnlyBareSchemeFileNamesAreListed) {
  // Each name is tried for both kinds, as the extension must fit the kind; its case does not
  // matter. Separators of both platforms, a drive prefix, a leading dot, ".." anywhere, control
  // characters and a bare extension are refused. The last name has 300 + 6 = 306 characters and
  // fails for its length.
  const struct {
    std::u16string name;
    bool coloring, navigation;
  } names[] = {
      {u"c.vqcscs", true, false},
      {u"Go Lang.VQCSCS", true, false},
      {u"nav.vqfns", false, true},
      {u"../evil.vqcscs", false, false},
      {u"/tmp/evil.vqcscs", false, false},
      {u"sub/x.vqcscs", false, false},
      {u"..\\x.vqcscs", false, false},
      {u"C:x.vqcscs", false, false},
      {u".hidden.vqcscs", false, false},
      {u"a..b.vqcscs", false, false},
      {u"x.txt", false, false},
      {u".vqcscs", false, false},
      {u"", false, false},
      {u"a\nb.vqcscs", false, false},
      {std::u16string(300, u'a') + u".vqfns", false, false},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(plat::Utf16ToUtf8(n.name));
    EXPECT_EQ(IsSafeSchemeFileName(n.name, TSchemeKind::Coloring), n.coloring);
    EXPECT_EQ(IsSafeSchemeFileName(n.name, TSchemeKind::Navigation), n.navigation);
  }
  Fixture f;
  f.List("LIST\r\n0\r\n4\r\n" + Record(1, "Up", "../up.vqcscs") + Record(2, "Abs", "/tmp/abs.vqcscs") +
         Record(3, "Sub", "a/b.vqcscs") + Record(4, "Fine", "fine.vqcscs"));
  // Refused records are left out and counted, so rows and record numbers drift apart: the record
  // numbered 4 is row 0 here. The model's methods take the row, while the server is asked by
  // number.
  ASSERT_EQ(f.model->Records().size(), 1u);
  EXPECT_EQ(f.model->Records()[0].Caption, u"Fine");
  EXPECT_EQ(f.model->RejectedRecords(), 3);
}

TEST(SchemeDownloadInstall, SavesUtf8WithMarkAndCrLfAfterCheckingTheScheme) {
  Fixture f;
  f.List("LIST\r\n0\r\n1\r\n" + Record(3, "New", "new.vqcscs"));
  // The server sends LF line ends; the file gets CR LF.
  std::string text = SchemeText(4, "Caf\xC3\xA9");
  // Each pass removes one CR LF pair and puts in a bare LF, so the search runs out and the loop
  // ends.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  f.server.Set(InstallTarget(3), text);
  EXPECT_EQ(f.model->Install(0).Message, u"");
  const std::string saved = ReadBytes(f.user / "new.vqcscs");
  // An installation writes UTF-8 with the mark even for version 4, whereas an update stores that
  // version in Windows-1252, as the update test shows.
  EXPECT_EQ(saved, "\xEF\xBB\xBF" + SchemeText(4, "Caf\xC3\xA9"));
  EXPECT_EQ(f.model->Status(0), TSchemeStatus::Installed);
  const TSchemeSelection s = f.model->Select(0);
  // The file now lies in the user folder, so it can be uninstalled, unlike a scheme of the program
  // folder.
  EXPECT_TRUE(!s.Install && s.Update && s.Uninstall);
  EXPECT_TRUE(f.model->AnyChange());
  EXPECT_EQ(f.list->IndexOfFile(u"new.vqcscs"), -1);  // the rescan waits for the dialog to hide
  f.model->Hide();
  EXPECT_GE(f.list->IndexOfFile(u"new.vqcscs"), 0);
}

TEST(SchemeDownloadInstall, BadAnswersSaveNothingAndKeepTheStatus) {
  // The "too recent" case swaps the version by cutting the first 11 bytes, "VQCSCS", CR LF, "5",
  // CR LF, and putting the same header with version 9 in front. This holds as long as the version
  // here has one digit.
  const std::string good = SchemeText(5);
  const struct {
    const char* what;
    TTestHttpServer::TAnswer answer;
    std::u16string start;
  } cases[] = {
      {"error", {"ERROR\r\nNo such scheme"}, u"No such scheme"},
      {"empty", {""}, u"The Internet server managing the list of custom syntax coloring schemes did not return"},
      {"other header",
       {"VQFNS\r\n2\r\n"},
       u"The Internet server managing the list of custom syntax coloring "
       u"schemes returned an unexpected answer.\r\n\r\nVQFNS"},
      {"truncated scheme", {good.substr(0, good.size() / 2)}, u"The Internet server managing"},
      {"too recent", {"VQCSCS\r\n9\r\n" + good.substr(11)}, u"The Internet server managing"},
      {"connection cut", {good, 200, {}, 20}, u"Cannot connect to the Internet server"},
      {"not found", {"", 404}, u"Cannot connect to the Internet server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case, so that a file, a status or a change flag left by one case
    // cannot hide a failure in the next.
    Fixture f;
    f.List("LIST\r\n0\r\n1\r\n" + Record(3, "New", "new.vqcscs"));
    f.server.Set(InstallTarget(3), c.answer);
    const TSchemeOutcome out = f.model->Install(0);
    // Compares just the start, since a reason or the quoted answer may follow it.
    EXPECT_EQ(out.Message.substr(0, c.start.size()), c.start);
    EXPECT_FALSE(fs::exists(f.user / "new.vqcscs"));
    EXPECT_EQ(f.model->Status(0), TSchemeStatus::NotInstalled);
    EXPECT_FALSE(f.model->AnyChange());
  }
}

TEST(SchemeDownloadInstall, ALinkOutOfTheUserFolderIsNotWrittenThrough) {
  Fixture f;
  const fs::path outside = f.temp.Path() / "outside.vqcscs";
  fns::WriteFile(outside, "keep");
  // Creating a link does not create its parent folder, and the fixture leaves the user folder
  // missing.
  fs::create_directories(f.user);
  fs::create_symlink(outside, f.user / "new.vqcscs");
  // The name is a bare one and passes the name check, so the refusal has to come from the
  // installation itself. The target's content is checked as well, because an error message alone
  // would not prove that it was left untouched.
  f.List("LIST\r\n0\r\n1\r\n" + Record(3, "New", "new.vqcscs"));
  f.server.Set(InstallTarget(3), SchemeText(5));
  EXPECT_NE(f.model->Install(0).Message, u"");
  EXPECT_EQ(ReadBytes(outside), "keep");
}

TEST(SchemeDownloadUpdate, OldVersionsAreStoredInWindows1252) {
  // The cases sit on both sides of the change to UTF-8: version 5 for colouring schemes and
  // version 2 for navigation schemes.
  const struct {
    TSchemeKind kind;
    int version;
    bool utf8;
  } cases[] = {
      {TSchemeKind::Coloring, 4, false},
      {TSchemeKind::Coloring, 5, true},
      {TSchemeKind::Navigation, 1, false},
      {TSchemeKind::Navigation, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    testsupport::TTempFolder temp;
    TTestHttpServer server;
    const bool coloring = c.kind == TSchemeKind::Coloring;
    const std::string file = coloring ? "s.vqcscs" : "s.vqfns";
    std::string text;
    if (coloring) {
      text = SchemeText(c.version, "Caf\xC3\xA9");
    } else {
      fns::Scheme s = fns::BraceScheme(c.version);
      s.name = "Caf\xC3\xA9";
      text = s.Text();
    }
    fns::WriteFile(temp.Path() / "user" / file, text);  // installed already
    TCSCSList cscs(U(temp.Path() / "user"), U(temp.Path() / "program"));
    TFileNavigatorList nav(U(temp.Path() / "user"), U(temp.Path() / "program"));
    const TSchemeListAccess access = coloring ? SchemeListAccessOf(cscs) : SchemeListAccessOf(nav);
    TSchemeDownload model(c.kind, access, server.Base() + "/s", SchemeHttpFetch());
    server.Set("/s?1421+999+0+0", "LIST\r\n0\r\n1\r\n" + Record(9, "S", file));
    model.Show();
    ASSERT_EQ(model.LoadList().Message, u"");
    ASSERT_EQ(model.Status(0), TSchemeStatus::Installed);
    server.Set("/s?1421+999+2+9", text);
    ASSERT_EQ(model.Update(0).Message, u"");
    std::string expected = text;
    if (c.utf8) {
      expected = "\xEF\xBB\xBF" + text;
    } else {
      // The accented letter takes two bytes in UTF-8 and one in Windows-1252, so five bytes become
      // four. No mark is put in front of this encoding.
      expected.replace(expected.find("Caf\xC3\xA9"), 5, "Caf\xE9");
    }
    EXPECT_EQ(ReadBytes(temp.Path() / "user" / file), expected);
    EXPECT_EQ(model.Status(0), TSchemeStatus::Updated);
    const TSchemeSelection s = model.Select(0);
    // An update is offered once: afterwards the row can just be uninstalled, which is possible
    // because the file is in the user folder.
    EXPECT_TRUE(!s.Install && !s.Update && s.Uninstall);
  }
}

TEST(SchemeDownloadUninstall, WaitsForHideAndCanBeTakenBack) {
  Fixture f;
  fns::WriteFile(f.user / "a.vqcscs", SchemeText(5, "A"));
  fns::WriteFile(f.user / "b.vqcscs", SchemeText(5, "B"));
  // The fixture built its list before these files were written.
  f.list->Rescan();
  f.List("LIST\r\n0\r\n2\r\n" + Record(1, "A", "a.vqcscs") + Record(2, "B", "b.vqcscs"));
  // Uninstalling marks the row and changes its status at once, but the file stays on disk until
  // the dialog hides.
  f.model->Uninstall(0);
  f.model->Uninstall(1);
  EXPECT_EQ(f.model->Status(0), TSchemeStatus::NotInstalled);
  const TSchemeSelection s = f.model->Select(0);
  EXPECT_TRUE(s.Install && !s.Update && !s.Uninstall);
  // Installing again takes the uninstall back without a download.
  EXPECT_EQ(f.model->Install(1).Message, u"");
  EXPECT_EQ(f.model->Status(1), TSchemeStatus::Installed);
  // The one request is the list itself, which proves that the second installation fetched nothing.
  EXPECT_EQ(f.server.Targets().size(), 1u);
  EXPECT_TRUE(fs::exists(f.user / "a.vqcscs"));
  // Hiding carries out the pending removal of "a" and rescans, so the list drops it. "b" was taken
  // back and survives both on disk and in the list.
  EXPECT_EQ(f.model->Hide().Message, u"");
  EXPECT_FALSE(fs::exists(f.user / "a.vqcscs"));
  EXPECT_TRUE(fs::exists(f.user / "b.vqcscs"));
  EXPECT_EQ(f.list->IndexOfFile(u"a.vqcscs"), -1);
  EXPECT_GE(f.list->IndexOfFile(u"b.vqcscs"), 0);
}

TEST(SchemeDownloadUninstall, AFileThatCannotBeRemovedIsNamed) {
  Fixture f;
  // A folder of the scheme's name cannot be removed as a file, even by root.
  fs::create_directories(f.user / "stuck.vqcscs");
  // The inner file matters: the standard library's remove deletes an empty folder just like a
  // file, but fails on one that still holds something.
  fns::WriteFile(f.user / "stuck.vqcscs" / "inner", "x");
  f.List("LIST\r\n0\r\n1\r\n" + Record(1, "Stuck", "stuck.vqcscs"));
  f.model->Uninstall(0);
  const TSchemeOutcome out = f.model->Hide();
  // The failure comes to light when the dialog hides, not at Uninstall, and the message carries
  // the full path so that the user can find the file.
  EXPECT_NE(out.Message.find(U(f.user / "stuck.vqcscs")), std::u16string::npos);
  EXPECT_TRUE(fs::exists(f.user / "stuck.vqcscs"));
}

}  // namespace
