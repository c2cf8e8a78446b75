// The save dialog of the results export: a file dialog with a list of every data format a file can be written in,
// the plain formats in a fixed order (grouped by script) and then the stateful ones, so that the user picks the
// encoding of the saved file together with its name. The list and its mapping to data format numbers are plain
// functions.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <array>

class QComboBox;

namespace wb {

inline constexpr int kSavePlainFormats = 117, kSaveStatefulFormats = 8;
inline constexpr int kSaveFormats = kSavePlainFormats + kSaveStatefulFormats;

// The data format at a position of the list (-1 outside it) and the position of a data format (-1 when not
// listed).
int SaveFormatAt(int Index);
int SaveFormatIndexOf(int Format);
// Fills the names unless they are already the whole list; the default index is the system's ANSI format among
// the plain formats, else 0 (UTF-8). True when it filled.
bool FillSaveFormats(QStringList& Encodings, int& EncodingIndex);

class TSaveDataFormatDialog : public QFileDialog {
 public:
  explicit TSaveDataFormatDialog(QWidget* Parent = nullptr);

  QStringList Encodings;
  int EncodingIndex = 0;
  QComboBox* EncodingBox = nullptr;

  // Fills the list (once), shows the dialog and on OK keeps the chosen index. True on OK.
  bool Execute();
  // The data format of EncodingIndex.
  int ChosenDataFormat() const { return SaveFormatAt(EncodingIndex); }
  // Puts the list into the combo box (Execute does this before it shows the dialog).
  void Prepare();

 private:
  void done(int Result) override;
};

}  // namespace wb
