// The scheme download dialogs driven like a user would, against a server on 127.0.0.1 with canned answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/customscheme_fixtures.h"
#include "editorservices/SchemeDownloadForm.h"
#include "platform/strings.h"
#include "support/HangGuard.h"
#include "support/TestFolders.h"
#include "support/TestHttpServer.h"
namespace {

// How long a list request may take before the test calls it a hang.
const int kListHangMs = static_cast<int>(testsupport::HangGuard(std::chrono::seconds(20)).count());

namespace fs = std::filesystem;
using testsupport::TTestHttpServer;

// A colouring scheme of version 5 that loads.
std::string Scheme(const std::string& Name) {
  cscs::Scheme s;
  s.name = Name;
  return s.Text();
}

// Builds one entry of the list answer. The author, site and mail address are the same for all
// entries, and the texts expected from Description() rely on them. The closing line break lets
// several records be joined with +, one right after the other.
std::string Record(int Number, const std::string& Caption, const std::string& FileName,
                   const std::string& Description) {
  return std::to_string(Number) + "\r\n" + Caption + "\r\nC\r\nAnn\r\nhttps://ann.example/\r\nann@example.com\r\n\r\n" +
         FileName + "\r\n1.0\r\n2024\r\n" + Description + "\r\n";
}

std::u16string U(const fs::path& P) { return plat::FileNameToUnicode(P.string()); }

// Gives each test its own folders, server, list and dialog, and records what the dialog reports
// instead of showing or opening it. The vectors and the counter are filled through callbacks that
// capture this, so they have to outlive the form.
struct Fixture {
  testsupport::TTempFolder temp;
  fs::path user = temp.Path() / "user", program = temp.Path() / "program";
  TTestHttpServer server;
  std::unique_ptr<TCSCSList> list;
  std::unique_ptr<edsvc::TFormCSCSGet> form;
  std::vector<QString> messages;
  std::vector<QUrl> opened;
  int confirmations = 0;

  Fixture() {
    // Only the program folder is made here. The install test still expects its file to end up
    // under user.
    fs::create_directories(program);
    list = std::make_unique<TCSCSList>(U(user), U(program));
    // The form gets the bare address and adds the query itself: the answers below are registered
    // under ?1421+999+0+0 for the list and ?1421+999+1+N for the file of record N.
    form = std::make_unique<edsvc::TFormCSCSGet>(*list, server.Base() + "/cgi-bin/cscsget4");
    form->MsgError = [this](const QString& Text) { messages.push_back(Text); };
    form->OpenUrl = [this](const QUrl& Url) { opened.push_back(Url); };
    // Answering no keeps a doubtful address from being opened, so the counter and the opened
    // vector together show which way each address went.
    form->Confirm = [this](const QString&) {
      ++confirmations;
      return false;
    };
  }
  ~Fixture() {
    // The form holds a reference to the list, so it goes first. Resetting it here, not by member
    // order, also matters because messages and opened are declared after it and would otherwise be
    // destroyed while its callbacks still point at them.
    form.reset();
    list.reset();
  }
  // Shows the dialog and waits until the list request has been answered.
  void ShowWithList(const std::string& Body, std::chrono::milliseconds Delay = {}) {
    // The answer has to be in place before show(), because showing the dialog is what sends the
    // list request.
    server.Set("/cgi-bin/cscsget4?1421+999+0+0", TTestHttpServer::TAnswer{Body, 200, Delay});
    // Compared with the earlier count, not with 0, so that the helper also works for a second
    // showing of the same form.
    const int before = form->ListRequests();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ListRequests() != before; }, kListHangMs));
  }
  QString Status(int Row) const { return form->ListView->topLevelItem(Row)->text(edsvc::TFormSchemeGet::colStatus); }
  void Select(int Row) { form->ListView->setCurrentItem(form->ListView->topLevelItem(Row)); }
  // One letter for each enabled button, in the order Install, Update, Uninstall, and a dash for
  // each disabled one: "-U-" means that only Update can be clicked.
  std::string Buttons() const {
    return std::string(form->BtnInstall->isEnabled() ? "I" : "-") + (form->BtnUpdate->isEnabled() ? "U" : "-") +
           (form->BtnUninstall->isEnabled() ? "X" : "-");
  }
};

TEST(SchemeDownloadForm, ListsSchemesAndButtonsFollowTheSelection) {
  Fixture f;
  std::ofstream(f.program / "builtin.vqcscs", std::ios::binary) << Scheme("Builtin");
  // The list was created in the fixture before this file existed, so it has to read the folders
  // again to know the scheme.
  f.list->Rescan();
  // The third line of the answer is the number of records that follow. The §§§ inside a
  // description stands for a line break, as the text expected from Description() below shows.
  f.ShowWithList("LIST\r\n0\r\n2\r\n" + Record(1, "Builtin", "builtin.vqcscs", "Line one§§§Line two") +
                 Record(2, "Fresh", "fresh.vqcscs", "Nothing"));
  EXPECT_TRUE(f.messages.empty());
  ASSERT_EQ(f.form->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(f.form->ListView->topLevelItem(0)->text(0), "Builtin");
  EXPECT_EQ(f.form->ListView->topLevelItem(0)->text(2), "Ann");
  EXPECT_EQ(f.Status(0), "YES");
  EXPECT_EQ(f.Status(1), "no");
  // Nothing is selected after loading, so there is nothing to act on and all three buttons are
  // off.
  EXPECT_EQ(f.Buttons(), "---");
  EXPECT_FALSE(f.form->BtnSettings->isEnabled());  // no proxy settings dialog yet
  f.Select(0);
  EXPECT_EQ(f.Buttons(), "-U-");  // in the program folder: not removable
  EXPECT_EQ(f.form->Description(),
            u"Author: Ann\r\nAuthor's web site: https://ann.example/\r\nAuthor's email address: ann@example.com\r\n"
            u"\r\nLine one\r\nLine two");
  f.Select(1);
  EXPECT_EQ(f.Buttons(), "I--");
  f.form->hide();
}

TEST(SchemeDownloadForm, InstallUninstallAndRescanOnHide) {
  Fixture f;
  f.ShowWithList("LIST\r\n0\r\n2\r\n" + Record(4, "New", "new.vqcscs", "") + Record(5, "Bad", "bad.vqcscs", ""));
  // The last number of the query is the record number, 4 or 5, not the row in the tree.
  f.server.Set("/cgi-bin/cscsget4?1421+999+1+4", Scheme("New"));
  // This body starts like a scheme but ends too early, so the install must be refused without
  // leaving a file behind.
  f.server.Set("/cgi-bin/cscsget4?1421+999+1+5", "VQCSCS\r\n5\r\ncut short");
  f.Select(0);
  // The checks follow without any waiting, so the click has to return only once the download is
  // finished.
  QTest::mouseClick(f.form->BtnInstall, Qt::LeftButton);
  EXPECT_TRUE(f.messages.empty());
  EXPECT_EQ(f.Status(0), "YES");
  // Update is off for a scheme just fetched in this showing. After the dialog has been hidden and
  // shown again, the same scheme gives "-UX".
  EXPECT_EQ(f.Buttons(), "--X");
  EXPECT_TRUE(fs::exists(f.user / "new.vqcscs"));
  f.Select(1);
  QTest::mouseClick(f.form->BtnInstall, Qt::LeftButton);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_TRUE(
      f.messages[0].startsWith("The Internet server managing the list of custom syntax coloring schemes "
                               "returned an unexpected answer."));
  EXPECT_EQ(f.Status(1), "no");
  EXPECT_FALSE(fs::exists(f.user / "bad.vqcscs"));
  QTest::mouseClick(f.form->BtnClose, Qt::LeftButton);
  EXPECT_FALSE(f.form->isVisible());
  // The test never calls Rescan() itself: closing the dialog has to make the list notice the new
  // file.
  EXPECT_GE(f.list->IndexOfFile(u"new.vqcscs"), 0);

  // The next showing asks again; uninstalling removes the file only when the dialog hides.
  f.ShowWithList("LIST\r\n0\r\n1\r\n" + Record(4, "New", "new.vqcscs", ""));
  EXPECT_EQ(f.Status(0), "YES");
  f.Select(0);
  EXPECT_EQ(f.Buttons(), "-UX");
  QTest::mouseClick(f.form->BtnUninstall, Qt::LeftButton);
  // The row already counts as not installed and offers Install again, although the file stays on
  // disk until hide().
  EXPECT_EQ(f.Status(0), "no");
  EXPECT_EQ(f.Buttons(), "I--");
  EXPECT_TRUE(fs::exists(f.user / "new.vqcscs"));
  f.form->hide();
  EXPECT_FALSE(fs::exists(f.user / "new.vqcscs"));
  EXPECT_EQ(f.list->IndexOfFile(u"new.vqcscs"), -1);
}

TEST(SchemeDownloadForm, ConnectionFailureAndSlowServer) {
  Fixture f;
  // Nothing is expected to listen on port 1, so the connection is refused at once. The fixture's
  // own form stays hidden here, and only its list and message vector are used.
  auto refused = std::make_unique<edsvc::TFormCSCSGet>(*f.list, "http://127.0.0.1:1/cgi-bin/cscsget4");
  refused->MsgError = [&f](const QString& Text) { f.messages.push_back(Text); };
  refused->show();
  // A failed request counts as well, so the wait ends on errors too.
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused->ListRequests() != 0; }, kListHangMs));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_TRUE(
      f.messages[0].startsWith("Cannot connect to the Internet server managing the list of custom syntax "
                               "coloring schemes.\r\nPlease make sure"));
  // The empty dialog shows the message too; without a settings dialog it names the environment, not a button
  // that is disabled.
  EXPECT_FALSE(refused->BtnSettings->isEnabled());
  const QString shown = QString::fromStdU16String(refused->Description());
  EXPECT_TRUE(shown.startsWith("Cannot connect to the Internet server")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("https_proxy")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("Settings button")) << shown.toStdString();
  EXPECT_FALSE(f.messages[0].contains("Settings button"));
  refused.reset();
  // With a settings dialog the message keeps sending the user to it.
  auto withSettings = std::make_unique<edsvc::TFormCSCSGet>(*f.list, "http://127.0.0.1:1/cgi-bin/cscsget4");
  withSettings->MsgError = [&f](const QString& Text) { f.messages.push_back(Text); };
  // Merely having this callback changes the advice in the message. Its result plays no part, as
  // the button is never clicked.
  withSettings->EditProxySettings = [](QWidget*) { return false; };
  withSettings->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return withSettings->ListRequests() != 0; }, kListHangMs));
  EXPECT_TRUE(QString::fromStdU16String(withSettings->Description()).contains("click the Settings button"));
  withSettings.reset();

  // A server that takes its time: the dialog stays open and answers nothing until the list is in.
  f.server.Set("/cgi-bin/cscsget4?1421+999+0+0",
               TTestHttpServer::TAnswer{"LIST\r\n0\r\n1\r\n" + Record(1, "Late", "late.vqcscs", ""), 200,
                                        std::chrono::milliseconds(400)});
  // While the answer is out, the dialog keeps handling events (this timer) and refuses to close.
  bool triedClosing = false, visibleAfterClosing = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The flag limits this to one click, since the timer keeps firing for as long as the request
    // is out.
    if (!triedClosing && f.form->Busy()) {
      triedClosing = true;
      QTest::mouseClick(f.form->BtnClose, Qt::LeftButton);
      visibleAfterClosing = f.form->isVisible();
    }
  });
  // A tick every 5 ms against an answer delayed by 400 ms leaves plenty of chances to catch the
  // dialog busy.
  poll.start(5);
  f.form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.form->ListRequests() != 0; }, kListHangMs));
  // Without this check, a timer that never ran during the request would look the same as a dialog
  // that did close.
  EXPECT_TRUE(triedClosing);
  EXPECT_TRUE(visibleAfterClosing);
  // The refused attempt to close must not cost the list: its one record still arrives.
  EXPECT_EQ(f.form->ListView->topLevelItemCount(), 1);
  f.form->hide();
}

TEST(SchemeDownloadForm, OnlyWebAndMailAddressesOpenWithoutAsking) {
  Fixture f;
  // The second argument marks a mail address. The first three calls open directly, with http added
  // to the bare www name and mailto to the mail address. The file and vqfoo addresses go through
  // Confirm, which says no, so 3 are opened and 2 are asked about.
  f.form->SyntaxParserURLClickURL(u"https://ann.example/page", false);
  f.form->SyntaxParserURLClickURL(u"www.ann.example", false);
  f.form->SyntaxParserURLClickURL(u"ann@example.com", true);
  f.form->SyntaxParserURLClickURL(u"file:///bin/sh", false);
  f.form->SyntaxParserURLClickURL(u"vqfoo://run", false);
  ASSERT_EQ(f.opened.size(), 3u);
  EXPECT_EQ(f.opened[0].toString(), "https://ann.example/page");
  EXPECT_EQ(f.opened[1].scheme(), "http");
  EXPECT_EQ(f.opened[2].toString(), "mailto:ann@example.com");
  EXPECT_EQ(f.confirmations, 2);
}

// Built without the fixture, which is tied to the other list and form. An answer with an empty
// body must be reported in words that name file navigation schemes, so the whole message is
// compared, not just its start.
TEST(SchemeDownloadForm, NavigationSchemesSpeakOfThemselves) {
  testsupport::TTempFolder temp;
  TTestHttpServer server;
  TFileNavigatorList list(U(temp.Path() / "user"), U(temp.Path() / "program"));
  edsvc::TFormFNSGet form(list, server.Base() + "/cgi-bin/fnsget2");
  std::vector<QString> messages;
  form.MsgError = [&](const QString& Text) { messages.push_back(Text); };
  server.Set("/cgi-bin/fnsget2?1421+999+0+0", "");
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListRequests() != 0; }, kListHangMs));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The Internet server managing the list of file navigation schemes did not return any answer.");
  form.hide();
}

}  // namespace
