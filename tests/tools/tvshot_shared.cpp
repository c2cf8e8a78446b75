/*
 * Builds message boxes, progress bars and placeholder dialogs from the values of an INI section,
 * takes their picture and prints what they show. Each scene fills its widget first, grabs it and
 * then reads the printed values back from the widget, so the output tells what was really shown
 * and not what the INI file asked for. The message and progress scenes also replace the global
 * taskbar progress by a stub on their own stack, which they must take out again before they
 * return.
 */
#include "tvshot_shared.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>

#include "../support/WidgetParts.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/Messenger.h"
#include "windowbase/PathPlaceholders.h"
#include "windowbase/TarvexProgress.h"

using testsupport::Part;

namespace {

// A missing key gives Default, which is empty unless the caller names one. Where an absent key and
// an empty one differ, the scenes ask Has as well.
QString Read(TMemIniFile& Ini, const char16_t* Section, const char16_t* Key, const QString& Default = {}) {
  return QString::fromStdU16String(Ini.ReadString(Section, Key, Default.toStdU16String()));
}

bool Has(TMemIniFile& Ini, const char16_t* Section, const char16_t* Key) { return Ini.ValueExists(Section, Key); }

int Int(TMemIniFile& Ini, const char16_t* Section, const char16_t* Key, int Default) {
  return Ini.ReadInteger(Section, Key, Default);
}

// Ignores case and surrounding blanks, so " retry " gives bkRetry. A name outside the table, such
// as "Skip", gives bkCustom, and MessageShot then uses the name itself as the caption.
wb::TButtonKind KindNamed(const QString& Name) {
  static const std::pair<const char*, wb::TButtonKind> kinds[] = {
      {"ok", wb::bkOK},       {"cancel", wb::bkCancel}, {"yes", wb::bkYes},     {"no", wb::bkNo},
      {"close", wb::bkClose}, {"abort", wb::bkAbort},   {"retry", wb::bkRetry}, {"ignore", wb::bkIgnore},
      {"all", wb::bkAll},     {"help", wb::bkHelp}};
  for (const auto& [name, kind] : kinds)
    if (Name.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return kind;
  return wb::bkCustom;
}

// Ignores case but, unlike KindNamed, does not trim. An empty or unknown name means no picture.
wb::TMessengerBitmapType PictureNamed(const QString& Name) {
  const QString n = Name.toLower();
  if (n == "confirmation") return wb::btConfirmation;
  if (n == "error") return wb::btError;
  if (n == "information") return wb::btInformation;
  if (n == "warning") return wb::btWarning;
  return wb::btNone;
}

// Nothing goes to the desktop launcher from a picture.
struct TNoLauncher : wb::ITaskbarProgress {
  void StateNormal() override {}
  void StateNone() override {}
  void StatePaused() override {}
  void ProgressValue(uint64_t, uint64_t) override {}
};

}  // namespace

QPixmap MessageShot(TMemIniFile& Ini, QSize Size, const QFont* Font) {
  TNoLauncher none;
  // The stub is a local object, so the global pointer to it is reset before the function returns;
  // otherwise it would dangle.
  wb::SetTaskbarProgress(&none);
  const char16_t* s = u"Message";
  wb::TMessenger m;
  if (Font) m.Font = *Font;
  m.Screen = wb::TScreenMetrics{};  // the same layout whatever screen the picture is made on
  m.Caption = Read(Ini, s, u"Caption", "Tarvex");
  const QString text = Read(Ini, s, u"Text");
  // Splitting an empty string yields one empty line, not an empty list, hence the separate case.
  m.Lines = text.isEmpty() ? QStringList() : text.split('|');
  m.BitmapType = PictureNamed(Read(Ini, s, u"Picture"));
  // Empty parts are dropped, so "Yes,,No" asks for two buttons; without the key there is a single
  // OK.
  const QStringList buttons = Read(Ini, s, u"Buttons", "OK").split(',', Qt::SkipEmptyParts);
  // Walks the messenger's fixed set of buttons and not the names: buttons without a name are
  // hidden, and names beyond the set are ignored. With "Yes,No" the first two show, and the first
  // is the default.
  for (size_t i = 0; i < m.Buttons.size(); ++i) {
    m.Buttons[i].Visible = i < static_cast<size_t>(buttons.size());
    if (!m.Buttons[i].Visible) continue;
    const QString name = buttons[static_cast<qsizetype>(i)].trimmed();
    m.Buttons[i].SetKind(KindNamed(name));
    if (m.Buttons[i].Kind == wb::bkCustom) m.Buttons[i].Caption = name;
    m.Buttons[i].Default = i == 0;
  }
  const QString choices = Read(Ini, s, u"Choices");
  if (!choices.isEmpty()) m.Choices = choices.split('|');
  m.SetChoiceIndex(Int(Ini, s, u"ChoiceIndex", 0));
  // The presence of the key shows the line, so an empty "Edit=" gives a visible but empty edit
  // line. Gauge and DontShowAgain work the same way, their one key holding both the visibility and
  // the value.
  m.Edit.Visible = Has(Ini, s, u"Edit");
  m.Edit.Text = Read(Ini, s, u"Edit");
  m.Gauge.Visible = Has(Ini, s, u"Gauge");
  m.Gauge.Progress = Int(Ini, s, u"Gauge", 0);
  m.DontShowAgain.Visible = Has(Ini, s, u"DontShowAgain");
  m.DontShowAgain.Caption = Read(Ini, s, u"DontShowAgain");
  m.DontShowAgain.Checked = Int(Ini, s, u"Checked", 0) != 0;
  // Modeless, so that control comes back here for the grab. The form is fetched only after this
  // call.
  m.ShowModeless();
  wb::TMessengerForm& form = *m.Form();
  if (Size.isValid()) form.setFixedSize(Size);
  const QPixmap shot = GrabShot(form);
  std::printf("client: %dx%d, buttons: %d, choices: %zu, edit: %s, gauge: %s, box: %s\n", form.width(), form.height(),
              static_cast<int>(form.ShownButtons().size()), form.ShownChoices().size(),
              Part<QLineEdit>(form, "Edit")->isVisible() ? "yes" : "no",
              Part<QWidget>(form, "Gauge")->isVisible() ? "yes" : "no",
              Part<QCheckBox>(form, "DontShowAgain")->isVisible() ? "yes" : "no");
  wb::SetTaskbarProgress(nullptr);
  return shot;
}

QPixmap ProgressShot(TMemIniFile& Ini, QSize Size, const QFont* Font) {
  TNoLauncher none;
  wb::SetTaskbarProgress(&none);
  const char16_t* s = u"Progress";
  wb::TTarvexProgress bar;
  if (Font) bar.setFont(*Font);
  bar.resize(Size.isValid() ? Size : QSize(480, 24));
  bar.SetMaxValue(Int(Ini, s, u"Max", 100));
  bar.SetMinValue(Int(Ini, s, u"Min", 0));
  bar.SetSpeed(Int(Ini, s, u"Speed", 50));
  // Set only when the key is there, while the other values fall back to a default and are set in
  // any case.
  if (Has(Ini, s, u"SecondsLeft")) bar.SetSecondsLeft(Int(Ini, s, u"SecondsLeft", -1));
  bar.SetProgress(Int(Ini, s, u"Progress", 0));
  bar.SetSecondsDone(Int(Ini, s, u"SecondsDone", -1));  // the time left follows the time spent
  bar.SetCaption(Read(Ini, s, u"Caption"));
  bar.SetPaused(Int(Ini, s, u"Paused", 0) != 0);
  const QPixmap shot = GrabShot(bar);
  std::printf("percent: %s, left: %s, caption: %s\n", bar.PercentText().toStdString().c_str(),
              bar.TimeText().toStdString().c_str(), bar.ShownCaption().toStdString().c_str());
  wb::SetTaskbarProgress(nullptr);
  return shot;
}

QPixmap PlaceholdersShot(TMemIniFile& Ini, QSize Size, const QFont* Font, bool Location) {
  const char16_t* s = u"Placeholders";
  // The pointer is of the base type so that both dialogs share the code below. The location
  // pointer stays null for the plain dialog and marks the steps that only the other one has; form
  // keeps the ownership.
  std::unique_ptr<wb::TFormPathPlaceholders> form;
  wb::TFormLocationPlaceholders* location = nullptr;
  if (Location) {
    auto l = std::make_unique<wb::TFormLocationPlaceholders>();
    location = l.get();
    form = std::move(l);
  } else {
    form = std::make_unique<wb::TFormPathPlaceholders>();
  }
  if (Font) form->setFont(*Font);
  if (Size.isValid()) form->resize(Size);
  // Without the key the example the dialog came with is left alone, whereas the location below is
  // overwritten with an empty text if its key is missing.
  if (Has(Ini, s, u"Example")) Part<QLineEdit>(*form, "EditExample")->setText(Read(Ini, s, u"Example"));
  if (location) Part<QComboBox>(*location, "ComboLocation")->setEditText(Read(Ini, s, u"Location"));
  const QString select = Read(Ini, s, u"Select");
  if (!select.isEmpty()) {
    // The first column must match the whole text, and a name that is not found leaves the
    // selection as it was.
    const auto rows = Part<QTreeWidget>(*form, "ListPlaceholders")->findItems(select, Qt::MatchExactly, 0);
    if (!rows.isEmpty()) Part<QTreeWidget>(*form, "ListPlaceholders")->setCurrentItem(rows.first());
  }
  form->show();
  const QPixmap shot = GrabShot(*form);
  for (int i = 0; i < Part<QTreeWidget>(*form, "ListPlaceholders")->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = Part<QTreeWidget>(*form, "ListPlaceholders")->topLevelItem(i);
    // Only top-level rows whose first column starts with "%" are printed, as that column, "=" and
    // the third column.
    if (row->text(0).startsWith('%'))
      std::printf("%s=%s\n", row->text(0).toStdString().c_str(), row->text(2).toStdString().c_str());
  }
  if (location) std::printf("result: %s\n", Part<QLineEdit>(*location, "EditResult")->text().toStdString().c_str());
  return shot;
}
