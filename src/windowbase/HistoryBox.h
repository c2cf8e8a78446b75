// Histories of the location boxes: THistoryComboBox keeps its list as the most recently used texts (as many as
// its drop-down shows), THistoryList is a panel's history of one kind kept in an INI section ("Count", "Item0",
// "Item1", ...). The rules are plain functions over string lists so that they are checked without a window.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <string>

class TMemIniFile;

namespace wb {

// Puts Text at the top of Items: an entry equal to it in any letter case moves up (and takes the new spelling),
// a new one is inserted and the oldest entries beyond MaxCount go. An empty text changes nothing.
void AddToHistory(QStringList& Items, const QString& Text, int MaxCount);

class THistoryComboBox : public QComboBox {
 public:
  explicit THistoryComboBox(QWidget* Parent = nullptr);
  // The box's text goes to the top of its list; the text and its selection stay as they are.
  void AddToHistory();
  QStringList Items() const;
  void SetItems(const QStringList& Items);
};

class THistoryList {
 public:
  QStringList Items;
  // Reads "Count" (0 when missing) and "Item0" .. "Item<Count-1>"; empty values are skipped, and so are values
  // already listed unless the list was emptied first.
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, bool ClearFirst);
  // The section is written anew, so that no item of an earlier, longer list stays behind.
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
};

}  // namespace wb
