// The about box and the support dialog: the version texts, the picture's link corner, and the forum answer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "mainwindow/FormAbout.h"
#include "mainwindow/FormSupport.h"
#include "mainwindow/Help.h"
#include "platform/sysinfo.h"
#include "windowbase/URLLabel.h"

namespace {

TEST(AboutBox, VersionAndThePicturesLinkCorner) {
  std::vector<QUrl> opened;
  tvhelp::SetUrlOpener([&](const QUrl& U) {
    opened.push_back(U);
    return true;
  });
  const struct {
    QPoint At;
    bool Opens;
  } clicks[] = {{{151, 301}, true}, {{150, 320}, false}, {{300, 300}, false}, {{10, 10}, false}};
  for (const auto& click : clicks) {
    TAboutBox box;
    EXPECT_TRUE(box.LabelVersion->text().contains(QStringLiteral("4.2.1")));
    EXPECT_TRUE(box.LabelVersion->text().contains(tvhelp::ReleaseDateText()));
    opened.clear();
    box.setResult(QDialog::Rejected);
    box.ImageClicked(click.At);
    EXPECT_EQ(opened.size(), click.Opens ? 1u : 0u) << click.At.x() << "," << click.At.y();
    // Anywhere else the click closes the box.
    EXPECT_EQ(box.result() == QDialog::Accepted, !click.Opens);
  }
  tvhelp::SetUrlOpener(nullptr);
}

TEST(SupportDialog, VersionLinesSubjectAndForum) {
  TFormTechSupport dialog(QStringLiteral("Debian GNU/Linux 12 (bookworm) Linux 6.1.0"));
  EXPECT_EQ(dialog.Memo->toPlainText(),
            QStringLiteral("Tarvex version: 4.2.1\n  System version:Debian GNU/Linux 12 (bookworm) Linux 6.1.0"));
  EXPECT_TRUE(dialog.URLLabel->URL.startsWith(QStringLiteral("mailto:")));
  EXPECT_TRUE(dialog.URLLabel->URL.endsWith(QStringLiteral("?Subject=Tarvex 4.2.1")));
  dialog.BtnForum->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The machine's own text is never empty: at least the kernel is named.
  EXPECT_FALSE(plat::OSVersionText().empty());
}

}  // namespace
