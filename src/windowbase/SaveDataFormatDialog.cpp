/*
 * Supplies the ordered list of data formats a results file can be saved in, and a non-native save
 * dialog that adds a combo box for them. One table, kOrder, defines the list: a position in it is
 * the combo box index and EncodingIndex, the value there is the data format number. Execute fills
 * the list and the box through Prepare, then runs the dialog; done stores the choice, which
 * ChosenDataFormat turns back into a format number.
 */
#include "windowbase/SaveDataFormatDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

#include "text/VQEditDataFormats.h"

namespace wb {

namespace {

// The plain formats: Unicode first, then by script and region; then the stateful formats.
constexpr std::array<int, kSaveFormats> kOrder = {
    1, 4, 5, 6, 7, 140, 141, 142, 143, 99, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 101, 100, 102, 103, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 104, 105, 106, 107, 108, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
    46, 47, 60, 61, 62, 63, 64, 65, 66, 48, 49, 67, 68, 69, 70, 71, 161, 72, 160, 73, 74, 75, 150, 151, 152, 153, 154,
    155, 156, 157, 158, 50, 51, 52, 53, 55, 170, 171, 172, 190, 191, 173, 174, 192, 175, 176, 177, 178, 193, 194, 179,
    180, 181, 195, 196, 182, 183, 184, 185, 186,
    // stateful
    200, 210, 211, 212, 215, 216, 218, 230};

}  // namespace

int SaveFormatAt(int Index) { return Index >= 0 && Index < kSaveFormats ? kOrder[static_cast<size_t>(Index)] : -1; }

int SaveFormatIndexOf(int Format) {
  for (int i = 0; i < kSaveFormats; ++i)
    if (kOrder[static_cast<size_t>(i)] == Format) return i;
  return -1;
}

bool FillSaveFormats(QStringList& Encodings, int& EncodingIndex) {
  // Only the length is compared, so a list of the full length is kept whatever its texts, and
  // EncodingIndex then keeps the user's last choice.
  if (Encodings.size() == kSaveFormats) return false;
  Encodings.clear();
  for (int format : kOrder)
    Encodings << QString::fromUtf16(DataFormatLabels[static_cast<size_t>(format)].data(),
                                    static_cast<qsizetype>(DataFormatLabels[static_cast<size_t>(format)].size()));
  const int ansi = SaveFormatIndexOf(AnsiDataFormat);
  // An ANSI format that is not listed (-1) or stands among the stateful ones (position 117 or
  // later) falls back to 0.
  EncodingIndex = ansi >= 0 && ansi < kSavePlainFormats ? ansi : 0;
  return true;
}

TSaveDataFormatDialog::TSaveDataFormatDialog(QWidget* Parent) : QFileDialog(Parent) {
  // Our own widgets go into the dialog's layout, which only the non-native dialog has.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  EncodingBox = new QComboBox(this);
  EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    auto* label = new QLabel(tr("&Encoding:"), this);
    label->setBuddy(EncodingBox);
    grid->addWidget(label, row, 0);
    grid->addWidget(EncodingBox, row, 1);
  }
}

void TSaveDataFormatDialog::Prepare() {
  FillSaveFormats(Encodings, EncodingIndex);
  if (EncodingBox->count() != Encodings.size() ||
      (EncodingBox->count() > 0 && EncodingBox->itemText(0) != Encodings.front())) {
    EncodingBox->clear();
    EncodingBox->addItems(Encodings);
  }
  // EncodingIndex is a public field, so a caller's value is brought into the list first.
  EncodingBox->setCurrentIndex(std::clamp(EncodingIndex, 0, static_cast<int>(Encodings.size()) - 1));
}

bool TSaveDataFormatDialog::Execute() {
  Prepare();
  return exec() == QDialog::Accepted;
}

void TSaveDataFormatDialog::done(int Result) {
  // The box is read before the base class closes the dialog; on cancel the earlier index stays.
  if (Result == QDialog::Accepted) EncodingIndex = EncodingBox->currentIndex();
  QFileDialog::done(Result);
}

}  // namespace wb
