// The proxy settings dialog driven by clicks and typing (offscreen, no pixels), and the scheme downloads' fetch
// going through the proxy the settings choose.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/TestHttpServer.h"
#include "windowbase/FormProxySettings.h"
#include "windowbase/WindowBaseFixture.h"

namespace {

using wbtest::W;

const TDetectedProxy kDetected{true, u"gate", 3128, "", ""};

// The enabled state of the controls the rules switch, in one line for a readable comparison.
std::string Enabled(const TFormProxySettings& F) {
  std::string s;
  for (QWidget* w : {static_cast<QWidget*>(F.CheckUseProxy), static_cast<QWidget*>(F.EditServer),
                     static_cast<QWidget*>(F.LabelServer), static_cast<QWidget*>(F.EditPort),
                     static_cast<QWidget*>(F.LabelPort), static_cast<QWidget*>(F.CheckLogin),
                     static_cast<QWidget*>(F.EditUsername), static_cast<QWidget*>(F.EditPassword)})
    s += w->isEnabled() ? '1' : '0';
  return s;
}

void Click(QCheckBox* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2)); }

void Retype(QLineEdit* Edit, const QString& Text) {
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

TEST(FormProxySettings, DetectionShowsTheSystemsProxyReadOnly) {
  TProxySettings s(kDetected);
  s.ProxyServer = u"typed";
  TFormProxySettings f(s);
  f.show();
  EXPECT_TRUE(f.CheckDetect->isChecked());
  EXPECT_TRUE(f.CheckUseProxy->isChecked());
  EXPECT_EQ(f.EditServer->text(), "gate");
  EXPECT_EQ(f.EditPort->text(), "3128");
  EXPECT_FALSE(f.CheckLogin->isChecked());
  EXPECT_EQ(Enabled(f), "00000000");

  // Detection off: the proxy check is free, and what it shows decides the server fields; login fields follow
  // the login check.
  Click(f.CheckDetect);
  EXPECT_EQ(Enabled(f), "11111100");
  Click(f.CheckLogin);
  EXPECT_EQ(Enabled(f), "11111111");
  // Without a proxy the login check is off limits, and the login fields still follow it.
  Click(f.CheckUseProxy);
  EXPECT_EQ(Enabled(f), "10000011");
  Click(f.CheckUseProxy);
  Click(f.CheckLogin);
  EXPECT_EQ(Enabled(f), "11111100");
  // Back to detection: login unchecked and everything read-only again.
  Click(f.CheckDetect);
  EXPECT_FALSE(f.CheckLogin->isChecked());
  EXPECT_EQ(Enabled(f), "00000000");
}

// OK reads the typed values back only without detection: a scheme in front of the server is dropped, a port that
// is no number is 8080.
TEST(FormProxySettings, OkReadsTheTypedValues) {
  TProxySettings s(kDetected);
  s.AutoDetect = false;
  s.UseProxy = true;
  s.ProxyServer = u"old";
  s.ProxyPort = 81;
  TFormProxySettings f(s);
  f.show();
  EXPECT_EQ(f.EditServer->text(), "old");
  EXPECT_EQ(f.EditPort->text(), "81");
  EXPECT_EQ(Enabled(f), "11111100");
  Retype(f.EditServer, "http://relay");
  Retype(f.EditPort, "abc");
  Click(f.CheckLogin);
  QTest::keyClicks(f.EditUsername, "me");
  QTest::keyClicks(f.EditPassword, "pw");
  QTest::mouseClick(f.BtnOK, Qt::LeftButton);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_FALSE(s.AutoDetect);
  EXPECT_EQ(s.ProxyServer, u"relay");
  EXPECT_EQ(s.ProxyPort, kDefaultProxyPort);
  EXPECT_TRUE(s.UseLogin);
  EXPECT_EQ(s.UserName, u"me");
  EXPECT_EQ(s.Password, u"pw");

  // With detection chosen the typed values stay as they were.
  TFormProxySettings g(s);
  g.show();
  Retype(g.EditServer, "other");
  Click(g.CheckDetect);
  QTest::mouseClick(g.BtnOK, Qt::LeftButton);
  EXPECT_TRUE(s.AutoDetect);
  EXPECT_EQ(s.ProxyServer, u"relay");
  // Cancel changes nothing.
  TFormProxySettings h(s);
  h.show();
  Click(h.CheckDetect);
  QTest::mouseClick(h.BtnCancel, Qt::LeftButton);
  EXPECT_TRUE(s.AutoDetect);
}

TEST(FormProxySettings, SaysWhereThePasswordIsKept) {
  wbtest::TMemorySecretStore store;
  wbtest::TSecretStoreScope scope(store);
  TProxySettings s(kDetected);
  for (bool answers : {true, false}) {
    store.Answers = answers;
    TFormProxySettings f(s);
    f.show();
    EXPECT_EQ(f.LabelPasswordPlace->text().toStdU16String(), answers ? kPasswordInKeyringText : kPasswordInFileText);
    EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Password);
  }
}

// The scheme downloads ask through the proxy the settings choose at each request: here the test server plays the
// proxy and answers the absolute address it is asked for.
TEST(SchemeDownloadProxy, FetchGoesThroughTheTypedProxy) {
  testsupport::TTestHttpServer proxy;
  proxy.Set("http://schemes.invalid/list", "LIST");
  TProxySettings s(TDetectedProxy{});
  const TSchemeFetch fetch = ProxiedSchemeFetch(s);
  EXPECT_FALSE(fetch("http://schemes.invalid/list").Ok);  // direct: the host does not exist
  const std::string base = proxy.Base();                  // "http://127.0.0.1:PORT"
  s.AutoDetect = false;
  s.UseProxy = true;
  s.ProxyServer = W(base.substr(7, base.rfind(':') - 7));
  s.ProxyPort = std::stoi(base.substr(base.rfind(':') + 1));
  const TSchemeFetchResult r = fetch("http://schemes.invalid/list");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Body, "LIST");

  TCSCSList list(u"", u"");
  auto form = CreateCSCSDownload(list, s, nullptr, "http://schemes.invalid/cgi");
  EXPECT_TRUE(static_cast<bool>(form->EditProxySettings));
}

}  // namespace
