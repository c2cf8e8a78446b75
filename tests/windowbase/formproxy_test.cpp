// The proxy settings dialog driven by clicks and typing (offscreen, no pixels), and the scheme downloads' fetch
// going through the proxy the settings choose.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/TestHttpServer.h"
#include "support/WidgetParts.h"
#include "windowbase/FormProxySettings.h"
#include "windowbase/WindowBaseFixture.h"

using testsupport::Part;

namespace {

using wbtest::W;

const TDetectedProxy kDetected{true, u"gate", 3128, "", ""};

// The enabled state of the controls the rules switch, in one line for a readable comparison.
std::string Enabled(const TFormProxySettings& F) {
  std::string s;
  for (const char* name : {"CheckUseProxy", "EditServer", "LabelServer", "EditPort", "LabelPort", "CheckLogin",
                           "EditUsername", "EditPassword"}) {
    const QWidget* w = Part<QWidget>(F, name);
    s += w->isEnabled() ? '1' : '0';
  }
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
  EXPECT_TRUE(Part<QCheckBox>(f, "CheckDetect")->isChecked());
  EXPECT_TRUE(Part<QCheckBox>(f, "CheckUseProxy")->isChecked());
  EXPECT_EQ(Part<QLineEdit>(f, "EditServer")->text(), "gate");
  EXPECT_EQ(Part<QLineEdit>(f, "EditPort")->text(), "3128");
  EXPECT_FALSE(Part<QCheckBox>(f, "CheckLogin")->isChecked());
  EXPECT_EQ(Enabled(f), "00000000");

  // Detection off: the proxy check is free, and what it shows decides the server fields; login fields follow
  // the login check.
  Click(Part<QCheckBox>(f, "CheckDetect"));
  EXPECT_EQ(Enabled(f), "11111100");
  Click(Part<QCheckBox>(f, "CheckLogin"));
  EXPECT_EQ(Enabled(f), "11111111");
  // Without a proxy the login check is off limits, and the login fields still follow it.
  Click(Part<QCheckBox>(f, "CheckUseProxy"));
  EXPECT_EQ(Enabled(f), "10000011");
  Click(Part<QCheckBox>(f, "CheckUseProxy"));
  Click(Part<QCheckBox>(f, "CheckLogin"));
  EXPECT_EQ(Enabled(f), "11111100");
  // Back to detection: login unchecked and everything read-only again.
  Click(Part<QCheckBox>(f, "CheckDetect"));
  EXPECT_FALSE(Part<QCheckBox>(f, "CheckLogin")->isChecked());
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
  EXPECT_EQ(Part<QLineEdit>(f, "EditServer")->text(), "old");
  EXPECT_EQ(Part<QLineEdit>(f, "EditPort")->text(), "81");
  EXPECT_EQ(Enabled(f), "11111100");
  Retype(Part<QLineEdit>(f, "EditServer"), "http://relay");
  Retype(Part<QLineEdit>(f, "EditPort"), "abc");
  Click(Part<QCheckBox>(f, "CheckLogin"));
  QTest::keyClicks(Part<QLineEdit>(f, "EditUsername"), "me");
  QTest::keyClicks(Part<QLineEdit>(f, "EditPassword"), "pw");
  QTest::mouseClick(Part<QPushButton>(f, "BtnOK"), Qt::LeftButton);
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
  Retype(Part<QLineEdit>(g, "EditServer"), "other");
  Click(Part<QCheckBox>(g, "CheckDetect"));
  QTest::mouseClick(Part<QPushButton>(g, "BtnOK"), Qt::LeftButton);
  EXPECT_TRUE(s.AutoDetect);
  EXPECT_EQ(s.ProxyServer, u"relay");
  // Cancel changes nothing.
  TFormProxySettings h(s);
  h.show();
  Click(Part<QCheckBox>(h, "CheckDetect"));
  QTest::mouseClick(Part<QPushButton>(h, "BtnCancel"), Qt::LeftButton);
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
    EXPECT_EQ(Part<QLabel>(f, "LabelPasswordPlace")->text().toStdU16String(),
              answers ? kPasswordInKeyringText : kPasswordInFileText);
    EXPECT_EQ(Part<QLineEdit>(f, "EditPassword")->echoMode(), QLineEdit::Password);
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
