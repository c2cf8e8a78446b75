// The action panel and the preferences: the text layout toggle, the placeholder colouring of the collect texts,
// and the links of the comments.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include "action_panel_host.h"
#include "editorservices/VQEditControl.h"

using namespace actest;

// A link text that may not be opened comes back from CommentLinkTarget as an invalid QUrl, so the
// caller can tell refusal from the URL alone. The mail flag matters: a bare address gains the
// "mailto:" scheme, while a text that already carries it, in whatever case, does not get it twice.
TEST(ActionPanelPrefs, CommentLinksOpenOnlyWebPagesAndMail) {
  struct TCase {
    const char* Text;
    bool Mail;
    const char* Opened;  // empty: nothing opens
  } cases[] = {
      {"https://example.com/a?b=c", false, "https://example.com/a?b=c"},
      {"http://example.com", false, "http://example.com"},
      {"ann@example.com", true, "mailto:ann@example.com"},
      {"MAILTO:ann@example.com", true, "MAILTO:ann@example.com"},
      {"file:///etc/passwd", false, ""},
      {"javascript:alert(1)", false, ""},
      {"/usr/bin/xterm", false, ""},
      {"smb://server/share", false, ""},
  };
  for (const TCase& c : cases) {
    const QUrl url = CommentLinkTarget(U(c.Text), c.Mail);
    // An empty Opened string selects the refusal branch, so a new case needs no further flag.
    if (*c.Opened) {
      EXPECT_TRUE(url.isValid()) << c.Text;
      // Both sides pass through QUrl, so its normalisation, such as lower-casing the scheme of
      // "MAILTO:", cannot make them differ.
      EXPECT_EQ(url.toString(), QUrl(c.Opened).toString()) << c.Text;
    } else {
      EXPECT_FALSE(url.isValid()) << c.Text;
    }
  }
}

TEST(ActionPanelPrefs, RightToLeftToggleSwapsTheLayoutsAndIsOffForBytes) {
  TPanel p;
  TTarvexPrefs& prefs = p.Window.prefs.Prefs;
  ASSERT_GT(prefs.TextLayouts.Count(), 0);
  // With -1 there is no remembered partner, so the first toggle has to find a layout of the other
  // direction by itself.
  prefs.RegexTextLayoutToggleRTL = -1;
  const int first = prefs.RegexTextLayout;
  p.Frame.ActionToggleRTLExecute();
  const int second = prefs.RegexTextLayout;
  EXPECT_NE(second, first);
  EXPECT_EQ(prefs.RegexTextLayoutToggleRTL, first);
  EXPECT_NE(prefs.TextLayouts.Config(first).RightToLeft(), prefs.TextLayouts.Config(second).RightToLeft());
  p.Frame.ActionToggleRTLExecute();
  EXPECT_EQ(prefs.RegexTextLayout, first);
  // The second toggle only exchanges the two remembered numbers: the pair (second, first) becomes
  // (first, second).
  EXPECT_EQ(prefs.RegexTextLayoutToggleRTL, second);
  p.Frame.UpdateActions();
  EXPECT_TRUE(p.Frame.ActionToggleRTL->isEnabled());
  auto hex = ActionOf(atSearch);
  hex->SearchType = stHex;
  p.Load(hex);
  p.Frame.UpdateActions();
  EXPECT_FALSE(p.Frame.ActionToggleRTL->isEnabled());
  EXPECT_FALSE(p.Frame.ActionToggleRTL->isChecked());
}

// The text layout menu's last entry opens the preferences' layout configuration: Cancel changes nothing, OK
// applies the layouts again here and in the panels that follow them.
TEST(ActionPanelPrefs, TheLayoutMenuConfigurationEntryAppliesWhatItConfirms) {
  TPanel p;
  p.Frame.ApplyPrefs();
  const QList<QAction*> entries = p.Frame.TextLayoutPopup->actions();
  // Calling back() on an empty list is undefined, hence the assertion that stops the test here.
  ASSERT_FALSE(entries.isEmpty());
  QAction* config = entries.back();
  EXPECT_FALSE(config->text().isEmpty());
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    const int before = p.Window.LayoutChanges;
    bool shown = false;
    // The timer has to be set before the trigger, because the modal dialog holds trigger() until
    // it closes. The callback then runs in the dialog's own event loop and closes it.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      shown = dialog != nullptr;
      if (!dialog) return;
      if (accept)
        dialog->accept();
      else
        dialog->reject();
    });
    config->trigger();
    EXPECT_TRUE(shown);
    // TextLayoutChanged is counted over both passes, so the count is compared with the one taken
    // at the start of the pass.
    EXPECT_EQ(p.Window.LayoutChanges, before + (accept ? 1 : 0));
  }
}

TEST(ActionPanelPrefs, SourceHeaderAndFooterColourPathPlaceholdersWhileTheyExpand) {
  TPanel p;
  auto a = ActionOf(atCollect, ttCopyModified);
  a->CollectBetweenType = cbtSame;
  a->CollectHeaderFooter = true;
  p.Load(a);
  TFrameAction& f = p.Frame;
  ASSERT_EQ(f.ListCollectBetween->count(), 3);  // between matches, source header, source footer
  for (bool expand : {true, false}) {
    p.Window.prefs.Prefs.ExpandPlaceholders = expand;
    // Going back to row 0 first makes the later step to row 1 a real row change in the second pass
    // too, so the parser is chosen again under the new ExpandPlaceholders.
    f.ListCollectBetween->setCurrentRow(0);
    EXPECT_EQ(f.EditCollectBetween->GetSyntaxParser(), nullptr);
    f.ListCollectBetween->setCurrentRow(1);
    // Rows count only the slots on show, while slot numbers are fixed. Here the rows 0, 1 and 2
    // stand for the slots 1, 3 and 4.
    EXPECT_EQ(f.SelectedSlot(), 3);
    EXPECT_EQ(f.EditCollectBetween->GetSyntaxParser() != nullptr, expand);
  }
}
