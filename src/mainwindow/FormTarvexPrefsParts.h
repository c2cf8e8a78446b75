// The small control makers the preferences dialog's pages share: every control gets its object name (tests and
// the assistant find it by that) and its hint, "short|long" as everywhere in the program.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <functional>

#include "editorservices/VQEditControl.h"
#include "mainwindow/FormTarvexPrefs.h"

namespace prefsparts {

template <class T>
T* Named(T* W, const char* Name, const QString& Hint = {}) {
  W->setObjectName(QLatin1String(Name));
  if (!Hint.isEmpty()) {
    W->setStatusTip(Hint);
    W->setToolTip(Hint.section(u'|', 0, 0));
  }
  return W;
}

inline QCheckBox* Check(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {}) {
  return Named(new QCheckBox(Caption, Parent), Name, Hint);
}
inline QRadioButton* Radio(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {}) {
  return Named(new QRadioButton(Caption, Parent), Name, Hint);
}
inline QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {}) {
  return Named(new QPushButton(Caption, Parent), Name, Hint);
}
inline QLineEdit* Edit(QWidget* Parent, const char* Name, const QString& Hint = {}) {
  return Named(new QLineEdit(Parent), Name, Hint);
}
inline QSpinBox* UpDown(QWidget* Parent, const char* Name, int Min, int Max, const QString& Hint = {}) {
  auto* box = Named(new QSpinBox(Parent), Name, Hint);
  box->setRange(Min, Max);
  box->setMaximumWidth(160);
  return box;
}
// A one-line mask box: coloured as typed, scrolling with the caret, Enter and Tab left to the dialog.
inline TVQStringEditorControl* MaskBox(QWidget* Parent, const char* Name, const QString& Hint = {}) {
  auto* box = Named(new TVQStringEditorControl(Parent), Name, Hint);
  box->WantReturns = false;
  box->WantTabs = false;
  box->SetScrollBars(ssNone);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  box->setMinimumHeight(box->fontMetrics().height() + 10);
  return box;
}
// A read-only example box of several lines.
inline TVQStringEditorControl* ExampleBox(QWidget* Parent, const char* Name) {
  auto* box = Named(new TVQStringEditorControl(Parent), Name);
  box->SetReadOnly(true);
  box->setMinimumHeight(110);
  return box;
}

}  // namespace prefsparts

#include <QListWidget>
#include <memory>
#include <utility>
#include <vector>

namespace prefsparts {

// The list pages keep a vector of definitions and a list line per definition in the same order.
// Removes entry Row and selects the line now at Row, or the first line when Row was the last.
template <class T>
void DeleteListEntry(std::vector<std::unique_ptr<T>>& Items, QListWidget* List, int Row) {
  if (Row < 0 || Row >= static_cast<int>(Items.size())) return;
  Items.erase(Items.begin() + Row);
  delete List->takeItem(Row);
  List->setCurrentRow(List->count() == 0 ? -1 : Row < List->count() ? Row : 0);
}
// Appends Item with its line and selects it.
template <class T>
void AppendListEntry(std::vector<std::unique_ptr<T>>& Items, std::unique_ptr<T> Item, QListWidget* List,
                     const QString& Line) {
  Items.push_back(std::move(Item));
  List->addItem(Line);
  List->setCurrentRow(List->count() - 1);
}
// One line per entry's caption, the first selected (none when there is no entry).
template <class T>
void FillCaptionLines(QListWidget* List, const std::vector<std::unique_ptr<T>>& Items) {
  List->clear();
  for (const auto& item : Items) List->addItem(QString::fromStdU16String(item->Caption));
  List->setCurrentRow(Items.empty() ? -1 : 0);
}
// The display names of an installed scheme list, the first selected (none when the list is empty).
template <class TList>
void FillSchemeNames(QComboBox* Combo, const TList& List) {
  Combo->clear();
  for (int32_t i = 0; i < List.GetCount(); ++i) Combo->addItem(QString::fromStdU16String(List.GetName(i)));
  Combo->setCurrentIndex(List.GetCount() > 0 ? 0 : -1);
}
// Moves entry From to To with its line and selects it there; false when either is out of range.
template <class T>
bool MoveListEntry(std::vector<std::unique_ptr<T>>& Items, QListWidget* List, int From, int To) {
  const int count = static_cast<int>(Items.size());
  if (From < 0 || From >= count || To < 0 || To >= count) return false;
  std::swap(Items[static_cast<size_t>(From)], Items[static_cast<size_t>(To)]);
  QListWidgetItem* line = List->takeItem(From);
  List->insertItem(To, line);
  List->setCurrentRow(To);
  return true;
}

}  // namespace prefsparts

// One palette page: its controls, the preset and custom palette it edits, and the entry it shows.
struct TFormTarvexPrefs::TPalettePage {
  QButtonGroup* Preset = nullptr;
  QListWidget* List = nullptr;
  TColorCombButton *Background = nullptr, *Text = nullptr;
  QCheckBox *Bold = nullptr, *Italic = nullptr, *Underline = nullptr;
  int32_t* PresetPref = nullptr;
  TSyntaxColors* Custom = nullptr;
  std::function<const TSyntaxColors&()> InUse;
  int CustomIndex = 0;  // the radio group's last item
  int Selected = -1;
  TSyntaxColor* Current = nullptr;
  int Kind = 0;  // 0 input boxes, 1 results, 2 editor
};
