// A drop-down list of the installed font families: each entry shows a glyph for its kind and its name drawn in
// its own font; the fonts chosen most recently move to the top; while the list is open a small floating window
// beside it shows a sample text in the highlighted font.
//
// Families come from a source function (the font database by default; tests and benchmarks give their own). Each
// family is of one kind: scalable ("TA"), scalable with only symbol glyphs ("TS") or bitmap ("R"); FontTypes says
// which kinds are listed. The list is sorted by name, and the recent fonts sit above it as copies, so a recent font
// is listed twice. The recent entries live as long as the box and every refill empties them.
#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editorfeatures/SyntaxColors.h"

class QLabel;

namespace edsvc {

enum TFontType : uint8_t { ftTrueTypeAnsi = 1, ftTrueTypeSymbol = 2, ftRaster = 4 };
using TFontTypes = uint8_t;  // a set of TFontType bits

// One family as a source reports it.
struct TFontFamily {
  QString Name;
  TFontType Kind = ftTrueTypeAnsi;
};
// Lists the font families; Printer asks for the printer's fonts.
using TFontFamilySource = std::function<std::vector<TFontFamily>(bool Printer)>;

// The families of the font database. Printer fonts are the same list: printing renders through the same fonts.
std::vector<TFontFamily> SystemFontFamilies(bool Printer);
// The tag of a kind as the list keeps it: "TA", "TS" or "R".
QString FontTypeTag(TFontType Kind);
// "Name [foundry]", as the font database lists a family several foundries made, without the foundry.
QString FamilyWithoutFoundry(const QString& Family);
// Whether a family's name says it draws pictures in place of letters (symbol, dingbat and emoji fonts).
bool IsPictureFontName(const QString& Family);

// The floating sample window: the sample text in the highlighted font above the font's name. It never takes the
// focus.
class TFormExampleFont : public QWidget {
 public:
  TFormExampleFont();
  QLabel* PanelPreview;
  QLabel* PanelFontName;
};

class TscFontComboBox : public QComboBox {
 public:
  // Item data roles: the kind tag and whether the entry is one of the recent fonts.
  static constexpr int TagRole = Qt::UserRole + 1;
  static constexpr int RecentRole = Qt::UserRole + 2;

  explicit TscFontComboBox(QWidget* Parent = nullptr);
  ~TscFontComboBox() override;

  // Refills the list from the source: FontTypes and PrinterFonts take effect here. Empties the recent fonts.
  void FillFonts();
  // Sets FontTypes and PrinterFonts and refills when either changed, as the owner does after switching them.
  void SetFontKinds(TFontTypes Types, bool Printer);
  // Makes the selected entry the chosen font, moving it to the top of the recent fonts.
  void CommitSelection();

  // The chosen font. Setting selects the first entry of that name (ignoring case) and records it as recent; a
  // name not listed changes nothing.
  QString FontName() const { return fontName_; }
  void SetFontName(const QString& Name);

  TFontTypes FontTypes = ftTrueTypeAnsi | ftTrueTypeSymbol;
  bool PrinterFonts = false;
  bool MoveUsedToTop = true;
  int MaxUsed = 5;  // 0: no limit
  TColor ColorUsed = 0x800000;
  bool ShowImagesFontType = true;
  bool ShowPreviewInList = true;
  bool ShowPreviewInEdit = false;
  bool ShowPreview = true;

  bool ShowPreviewFontName() const { return showPreviewFontName_; }
  void SetShowPreviewFontName(bool Show);
  QString PreviewText() const { return previewText_; }
  void SetPreviewText(const QString& Text);
  int PreviewWidth() const { return previewWidth_; }
  void SetPreviewWidth(int Width);
  int PreviewHeight() const { return previewHeight_; }
  void SetPreviewHeight(int Height);

  // Where the families come from; set before FillFonts.
  TFontFamilySource Source = SystemFontFamilies;

  // The user chose a font (at close-up, or in the closed box with the keys or the wheel).
  std::function<void(TscFontComboBox& Sender)> OnClick;
  // The list is about to open.
  std::function<void(TscFontComboBox& Sender)> OnDropDown;

  int RecentCount() const { return recentCount_; }
  bool ListOpen() const { return listOpen_; }
  // The list has closed and the choice is not yet committed (it is, once the pending events have run).
  bool ClosingUp() const { return closingUp_; }
  // The sample window (always made; shown only while the list is open).
  TFormExampleFont& SampleWindow() { return *sample_; }
  // The name and tag of entry Index.
  QString ItemName(int Index) const { return itemText(Index); }
  QString ItemTag(int Index) const;
  // The glyph of a kind.
  const QPixmap& KindGlyph(const QString& Tag) const;

  // The height of a list row: 18 pixels, more when the box's font needs it.
  int ItemHeight() const;

  void showPopup() override;
  void hidePopup() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void Activated(int Index);
  void Highlighted(int Index);
  void FinishCloseUp();
  void ShowSample(int Index);
  void UpdateSampleWindow();

  QString fontName_;
  int recentCount_ = 0;
  bool listOpen_ = false;
  bool closingUp_ = false;  // the list closed; the choice is committed at the activation that follows or after it
  bool showPreviewFontName_ = true;
  QString previewText_;
  int previewWidth_ = 240, previewHeight_ = 60;
  std::unique_ptr<TFormExampleFont> sample_;
  QPixmap glyphs_[3];
};

}  // namespace edsvc
