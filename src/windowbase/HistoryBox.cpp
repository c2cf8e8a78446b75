/*
 * Moves a used text to the top of a bounded, most-recent-first list and stores such lists in an
 * INI section. The combo box copies its entries out, lets the plain AddToHistory reorder them and
 * refills itself, then puts back the edit state that refilling destroys. THistoryList works apart
 * from the box and keeps its order through numbered keys.
 */
#include "windowbase/HistoryBox.h"

#include <QLineEdit>
#include <algorithm>

#include "text/MemIniFile.h"

namespace wb {

namespace {
std::u16string ItemKey(qsizetype Index) { return u"Item" + QString::number(Index).toStdU16String(); }
}  // namespace

void AddToHistory(QStringList& Items, const QString& Text, int MaxCount) {
  if (Text.isEmpty()) return;
  qsizetype at = -1;
  // The search stops at the first match, so one entry is removed. With a, B, c and the text b, the
  // list becomes b, a, c.
  for (qsizetype i = 0; i < Items.size() && at < 0; ++i)
    if (Items[i].compare(Text, Qt::CaseInsensitive) == 0) at = i;
  if (at >= 0) Items.removeAt(at);
  // This entry survives the trimming below, since a MaxCount of zero or less counts as 1.
  Items.prepend(Text);
  while (Items.size() > std::max(1, MaxCount)) Items.removeLast();
}

THistoryComboBox::THistoryComboBox(QWidget* Parent) : QComboBox(Parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // the history decides where a text goes
  setDuplicatesEnabled(false);
}

QStringList THistoryComboBox::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void THistoryComboBox::SetItems(const QStringList& Items) {
  // Clearing and refilling overwrite the edit text, so it is saved first.
  const QString text = currentText();
  clear();
  addItems(Items);
  setEditText(text);
}

void THistoryComboBox::AddToHistory() {
  const QString text = currentText();
  if (text.isEmpty()) return;
  QLineEdit* edit = lineEdit();
  const int selStart = edit ? edit->selectionStart() : -1;
  const int selLength = edit ? static_cast<int>(edit->selectedText().size()) : 0;
  const int caret = edit ? edit->cursorPosition() : 0;
  QStringList items = Items();
  wb::AddToHistory(items, text, maxVisibleItems());
  clear();
  addItems(items);
  setCurrentIndex(0);
  if (!edit) return;
  // A caret at the selection's start means a backward selection: start 2, length 3 becomes
  // setSelection(5, -3), which leaves the caret at 2.
  if (selStart >= 0 && selLength > 0) {
    // Keeps the caret at the end the selection had it.
    if (caret == selStart)
      edit->setSelection(selStart + selLength, -selLength);
    else
      edit->setSelection(selStart, selLength);
  } else {
    edit->setCursorPosition(caret);
  }
}

void THistoryList::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, bool ClearFirst) {
  if (ClearFirst) Items.clear();
  // A damaged "Count" cannot make the loop run past the keys the section really has.
  const int keys = static_cast<int>(Ini.ReadSection(Section).size());
  // The keys include Count itself, so the limit can be one above the items; a missing item reads
  // as empty and is skipped. A negative Count loads nothing.
  const int count = std::min(Ini.ReadInteger(Section, u"Count", 0), keys);
  for (int i = 0; i < count; ++i) {
    const QString value = QString::fromStdU16String(Ini.ReadString(Section, ItemKey(i), u""));
    if (value.isEmpty()) continue;
    if (!ClearFirst && Items.contains(value)) continue;
    Items << value;
  }
}

void THistoryList::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.EraseSection(Section);
  Ini.WriteInteger(Section, u"Count", static_cast<int>(Items.size()));
  for (qsizetype i = 0; i < Items.size(); ++i) Ini.WriteString(Section, ItemKey(i), Items[i].toStdU16String());
}

}  // namespace wb
