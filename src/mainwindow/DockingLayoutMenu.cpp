/*
 * Keeps a list of named window layouts, each stored as a pair of numbered files, and builds the
 * menu that loads, saves and deletes them. The list holds sorted "name:number" entries; SplitEntry
 * takes them apart, and the number leads to the two files. LoadState and SaveState move only this
 * list from and to the ini file, while the layouts' contents go through the LoadFiles and
 * SaveFiles callbacks. Changes to the list are followed by RebuildMenu. Between two LoadState
 * calls highest_ only grows, so the number of a deleted layout is not given out again.
 */
#include "mainwindow/DockingLayoutMenu.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "platform/fileops.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "text/VQStringTools.h"
#include "windowbase/Messenger.h"

namespace {

constexpr char16_t kMaxIdKey[] = u"MaxID";
constexpr char16_t kCountKey[] = u"Count";
// Entries beyond this count are not read, whatever "Count" says.
constexpr int kMaxLayouts = 10000;

// Compares whole entries, number included. AddEntry searches with this order, so layouts_ must
// stay sorted by it.
bool EntryLess(const std::u16string& A, const std::u16string& B) { return UnicodeCompareText(A, B) < 0; }

// The name and the number of an entry.
std::u16string NameOf(const std::u16string& Entry) {
  std::u16string name;
  int number = -1;
  TDockingLayoutMenu::SplitEntry(Entry, name, number);
  return name;
}
int NumberOf(const std::u16string& Entry) {
  std::u16string name;
  int number = -1;
  TDockingLayoutMenu::SplitEntry(Entry, name, number);
  return number;
}

// The index is the position in the list, not the layout's number: the first entry is "DL0" even if
// it reads "Work:7".
std::u16string DLKey(int Index) { return u"DL" + plat::AsciiToUtf16(std::to_string(Index)); }

std::unique_ptr<wb::TMessenger> MakeAddMessenger() {
  auto msg = std::make_unique<wb::TMessenger>();
  msg->Caption = QObject::tr("Save Layout");
  msg->BitmapType = wb::btConfirmation;
  msg->Lines = {QObject::tr("Name of the layout:")};
  msg->Edit.Visible = true;
  msg->Buttons[0].SetKind(wb::bkOK);
  msg->Buttons[0].Visible = true;
  msg->Buttons[0].Default = true;
  msg->Buttons[1].SetKind(wb::bkCancel);
  msg->Buttons[1].Visible = true;
  msg->Buttons[1].Cancel = true;
  return msg;
}

// SaveLayout tells the three answers apart: Yes overwrites, No goes back to the name question,
// Cancel ends the command.
std::unique_ptr<wb::TMessenger> MakeOverwriteMessenger() {
  auto msg = std::make_unique<wb::TMessenger>();
  msg->Caption = QObject::tr("Save Layout");
  msg->BitmapType = wb::btWarning;
  msg->Lines = {QObject::tr("A layout named \"%s\" exists already.  Do you want to replace it?")};
  const wb::TButtonKind kinds[] = {wb::bkYes, wb::bkNo, wb::bkCancel};
  for (int i = 0; i < 3; ++i) {
    msg->Buttons[static_cast<size_t>(i)].SetKind(kinds[i]);
    msg->Buttons[static_cast<size_t>(i)].Visible = true;
  }
  msg->Buttons[0].Default = true;
  msg->Buttons[2].Cancel = true;
  return msg;
}

}  // namespace

// Only collects a choice; the caller does the deleting. A double click accepts at once with the
// current selection.
TFormDockingLayoutMenu::TFormDockingLayoutMenu(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormDockingLayoutMenu"));
  setWindowTitle(tr("Delete Layouts"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("Select the layouts to delete:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(label);
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("List"));
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(List);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* del = buttons->addButton(tr("&Delete"), QDialogButtonBox::AcceptRole);
  del->setObjectName(QStringLiteral("BtnDelete"));
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(List, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Returns ascending row numbers, which DeleteLayouts uses as indexes into layouts_, so the list
// must be filled in that order.
std::vector<int> TFormDockingLayoutMenu::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

TDockingLayoutMenu::TDockingLayoutMenu(QObject* Parent) : QObject(Parent) {}

TDockingLayoutMenu::~TDockingLayoutMenu() = default;

void TDockingLayoutMenu::SplitEntry(const std::u16string& Entry, std::u16string& Name, int& Number) {
  // Splits at the last colon, so a name may contain colons itself: "A:B:12" gives "A:B" and 12.
  const size_t colon = Entry.rfind(u':');
  if (colon == std::u16string::npos) {
    Name.clear();
    Number = -1;
    return;
  }
  Name = Entry.substr(0, colon);
  const std::string digits = plat::Utf16ToUtf8(Entry.substr(colon + 1));
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The digits must fill the rest of the entry: "Work:7x" and "Work:" both give -1. A minus sign
  // is parsed, so "Work:-5" gives -5, and callers have to check for numbers above zero as
  // LoadState does.
  Number = (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) ? value : -1;
}

// Folder is put in front as it stands, so it must already end with a path separator. Number 3
// gives "Bars3.ini" in it.
std::u16string TDockingLayoutMenu::BarsFile(int Number) const {
  return Folder + u"Bars" + plat::AsciiToUtf16(std::to_string(Number)) + u".ini";
}

std::u16string TDockingLayoutMenu::DockFile(int Number) const {
  return Folder + u"Dock" + plat::AsciiToUtf16(std::to_string(Number)) + u".ini";
}

void TDockingLayoutMenu::DeleteFiles(int Number) const {
  // unlink removes a link itself, never what it points to; a failed delete is ignored.
  for (const std::u16string& file : {BarsFile(Number), DockFile(Number)}) (void)plat::RemoveFile(file);
}

void TDockingLayoutMenu::AddEntry(const std::u16string& Entry) {
  // lower_bound finds both the insertion point and a possible duplicate: an equal entry could only
  // stand exactly there. A repeated entry is dropped, but the same name with another number is
  // kept.
  const auto at = std::lower_bound(layouts_.begin(), layouts_.end(), Entry, EntryLess);
  if (at != layouts_.end() && UnicodeCompareText(*at, Entry) == 0) return;
  layouts_.insert(at, Entry);
}

// The previous menu is emptied, so no commands of this object remain in it. Null detaches, since
// RebuildMenu then returns at once.
void TDockingLayoutMenu::SetMenu(QMenu* NewMenu) {
  if (menu_ == NewMenu) return;
  if (menu_) menu_->clear();
  menu_ = NewMenu;
  RebuildMenu();
}

void TDockingLayoutMenu::LoadState(TMemIniFile& Ini, bool Discard) {
  highest_ = std::max(0, Ini.ReadInteger(kDockingLayoutsSection, kMaxIdKey, 0));
  layouts_.clear();
  // Clamping turns a negative count into an empty list and bounds the loop for a huge one.
  const int count = std::clamp(Ini.ReadInteger(kDockingLayoutsSection, kCountKey, 0), 0, kMaxLayouts);
  for (int i = 0; i < count; ++i) {
    const std::u16string entry = Ini.ReadString(kDockingLayoutsSection, DLKey(i), u"");
    std::u16string name;
    int number = -1;
    SplitEntry(entry, name, number);
    if (number <= 0 || name.empty()) continue;
    // Guards against a stored maximum that is too low: with "MaxID" 5 and an entry "Work:8" the
    // next new layout gets 9, not a number in use. It runs before the Discard test, so discarded
    // numbers are not reused either.
    highest_ = std::max(highest_, number);
    if (Discard)
      DeleteFiles(number);
    else
      AddEntry(entry);
  }
  RebuildMenu();
}

void TDockingLayoutMenu::SaveState(TMemIniFile& Ini) const {
  // Keys of a longer list written before go; "MaxID" stays as it was.
  for (const std::u16string& key : Ini.ReadSection(kDockingLayoutsSection))
    if (key.size() > 2 && (key[0] == u'D' || key[0] == u'd') && (key[1] == u'L' || key[1] == u'l'))
      Ini.DeleteKey(kDockingLayoutsSection, key);
  Ini.WriteInteger(kDockingLayoutsSection, kCountKey, static_cast<int>(layouts_.size()));
  // Keys are numbered from 0 without gaps, as LoadState reads them: a count of 3 goes with "DL0",
  // "DL1" and "DL2".
  for (size_t i = 0; i < layouts_.size(); ++i)
    Ini.WriteString(kDockingLayoutsSection, DLKey(static_cast<int>(i)), layouts_[i]);
}

void TDockingLayoutMenu::RebuildMenu() {
  if (!menu_) return;
  // Clearing deletes the actions the menu owns, so this must not run while one of them is still
  // carrying out its command.
  menu_->clear();
  for (const std::u16string& entry : layouts_) {
    const int number = NumberOf(entry);
    QAction* item = menu_->addAction(QString::fromStdU16String(NameOf(entry)));
    item->setData(number);
    // The number is captured by value, so the command keeps pointing to its layout when positions
    // in layouts_ shift.
    connect(item, &QAction::triggered, this, [this, number] { LoadLayout(number); });
  }
  if (layouts_.empty()) menu_->addAction(tr("No saved layouts"))->setEnabled(false);
  menu_->addSeparator();
  connect(menu_->addAction(tr("&Save Layout...")), &QAction::triggered, this, [this] { SaveLayout(); });
  if (!layouts_.empty())
    connect(menu_->addAction(tr("&Delete Layout...")), &QAction::triggered, this, [this] { DeleteLayouts(); });
}

void TDockingLayoutMenu::LoadLayout(int Number) {
  // Ignores a load requested from within one of the two callbacks, which would otherwise start
  // over a half-applied layout.
  if (loading_) return;
  loading_ = true;
  if (LoadFiles) LoadFiles(BarsFile(Number), DockFile(Number));
  if (OnLayoutLoaded) OnLayoutLoaded();
  loading_ = false;
  // The menu is rebuilt after the command that ran from it has returned to the event loop.
  QMetaObject::invokeMethod(
      this, [this] { RebuildMenu(); }, Qt::QueuedConnection);
}

void TDockingLayoutMenu::SaveLayout() {
  if (!MsgAdd) MsgAdd = MakeAddMessenger();
  if (!MsgOverwrite) MsgOverwrite = MakeOverwriteMessenger();
  int number = 0;
  bool isNew = false;
  std::u16string name;
  for (;;) {
    if (MsgAdd->Execute() != wb::mrOk) return;
    name = MsgAdd->GetText();
    if (name.empty()) return;
    int found = -1;
    // Looks for the typed name among the entries without their numbers. If several carry it, the
    // last one is taken.
    for (size_t i = layouts_.size(); i-- > 0;) {
      if (UnicodeSameText(NameOf(layouts_[i]), name)) {
        found = NumberOf(layouts_[i]);
        break;
      }
    }
    if (found < 0) {
      // The number is used up before the files are written, so it is never shared with a later
      // layout.
      number = ++highest_;
      isNew = true;
      break;
    }
    if (overwriteQuestion_.isEmpty()) {
      // The template is read once, before the first question is shown, and keeps its "%s"; each
      // name is put into a copy. A messenger of another type or one without lines falls back to
      // the built-in text.
      if (auto* messenger = dynamic_cast<wb::TMessenger*>(MsgOverwrite.get()))
        overwriteQuestion_ = messenger->Lines.join(u'\n');
      if (overwriteQuestion_.isEmpty())
        overwriteQuestion_ = tr("A layout named \"%s\" exists already.  Do you want to replace it?");
    }
    QString question = overwriteQuestion_;
    question.replace(QLatin1String("%s"), QString::fromStdU16String(name));
    const int answer = MsgOverwrite->ExecuteMessage(question.toStdU16String());
    if (answer == wb::mrYes) {
      // Reuses the existing number, so the old files are the ones written to. The entry is left
      // alone and keeps the spelling of its name.
      number = found;
      break;
    }
    if (answer != wb::mrNo) return;
  }
  // Qt stacks override cursors, so each set needs its restore, and a return added between the two
  // would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (SaveFiles) SaveFiles(BarsFile(number), DockFile(number));
  if (isNew) AddEntry(name + u":" + plat::AsciiToUtf16(std::to_string(number)));
  QApplication::restoreOverrideCursor();
  RebuildMenu();
}

void TDockingLayoutMenu::DeleteLayouts() {
  QStringList names;
  for (const std::u16string& entry : layouts_) names << QString::fromStdU16String(NameOf(entry));
  std::optional<std::vector<int>> rows;
  if (ChooseToDelete) {
    rows = ChooseToDelete(names);
  } else {
    TFormDockingLayoutMenu dialog(QApplication::activeWindow());
    dialog.List->addItems(names);
    if (dialog.exec() == QDialog::Accepted) rows = dialog.SelectedRows();
  }
  // No value means the choice was cancelled. An empty vector passes on and deletes nothing.
  if (!rows) return;
  std::vector<int> chosen = *rows;
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  // Goes from the highest row down, because each erase shifts the rows behind it. Rows {3, 1, 3}
  // become {1, 3}: row 3 goes first and row 1 is still in place. Without removing duplicates, the
  // second 3 would hit the entry that moved up.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    // The rows may come from the ChooseToDelete callback, so those outside the list are skipped.
    if (*it < 0 || *it >= static_cast<int>(layouts_.size())) continue;
    DeleteFiles(NumberOf(layouts_[static_cast<size_t>(*it)]));
    layouts_.erase(layouts_.begin() + *it);
  }
  RebuildMenu();
}
