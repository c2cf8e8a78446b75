// The editor of one search-term part of an action: its search type, options, delimiters, term list and the search
// and replacement boxes. There is no copy and no OK step: every control event writes straight into the part, and
// the panel reads the part when it runs, saves or validates the action. Filling the controls from the part happens
// under the Updating guard, so that the events the fill causes do not write back.
//
// TFrameActionPart is the base of the five editors (FrameActionParts.h): file filter, sectioning, main, extra
// processing and context. The panel calls SetAction on each whenever it shows an action, ShowPart on the shown ones,
// sums MeasureHeight, divides the rest of its height among the resizable boxes and then calls ArrangeVertically and
// ArrangeHorizontally. An editor reaches the panel only through TActionPartHost.
//
// Files: FrameActionPart.cpp (controls, type changes, loading and storing the boxes, history),
// FrameActionPartLayout.cpp (measure and arrange), FrameActionPartColoring.cpp (colouring parsers, placeholder and
// back-reference checks, delimiter words).
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "model/TarvexWords.h"
#include "panels/ActionPartHost.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TMemIniFile;
class TSyntaxParserLiteralReplaceList;
class TSyntaxParserPlaceholders;
class TSyntaxParserRegex;
class TSyntaxParserRegexList;
class TSyntaxParserRegexReplace;
class TTarvexAction;
class TTarvexActionPart;
class TUndoBase;
class TVQCustomEditorControl;
class TVQFileEditorControl;
namespace edsvc {
class TCustomHistoryMenu;
}
namespace wb {
class THistoryComboBox;
}

namespace panels {

class TFrameSearchList;

// Element Index of V, or null when Index lies outside it (the editors' term and part indexes may be stale or -1).
template <class T>
T* At(std::vector<T>& V, int Index) {
  return Index >= 0 && static_cast<size_t>(Index) < V.size() ? &V[static_cast<size_t>(Index)] : nullptr;
}

// The words the delimiter boxes show for the special delimiters (compared without regard to case).
inline constexpr char16_t kDelimiterLineBreak[] = u"Line break";
inline constexpr char16_t kDelimiterTab[] = u"Tab";
inline constexpr char16_t kDelimiterNone[] = u"None";

// The three delimiter boxes and their conversions between the stored characters and the words shown.
enum class TDelimiterBox : uint8_t { Prefix, Search, Replace };
std::u16string DelimiterToShown(TDelimiterBox Box, const std::u16string& Stored);
std::u16string DelimiterToStored(TDelimiterBox Box, const std::u16string& Typed);

// The caption of a stored part in the search history: its single term, or its list terms joined by " | ", with the
// replacement after " -> " when it has one; hex terms as hex digits. Empty when the part has no search text.
std::u16string TermsCaption(const TTarvexActionPart& Part, bool HasReplacement);

class TFrameActionPart : public QWidget {
 public:
  TFrameActionPart(TActionPartHost& Host, QWidget* Parent = nullptr);
  ~TFrameActionPart() override;

  // ---- What the panel calls.
  // Binds the editor to Action: picks the part, sets PartIndex and hands the part to the term list.
  virtual void SetAction(TTarvexAction* Action) = 0;
  // Copies the part into the controls.
  virtual void ShowPart();
  // Adds the editor's fixed height to Height and its number of resizable boxes to EditorCount.
  virtual void MeasureHeight(int& Height, int& EditorCount);
  // Places the editor at Top with every resizable box EditorHeight high; advances Top past it.
  virtual void ArrangeVertically(int& Top, int EditorHeight);
  // Widths and left positions for the panel's client Width less its vertical scroll bar (0 when none).
  virtual void ArrangeHorizontally(int Width, int ScrollBarWidth);
  // The preferences that concern the boxes (colours, layout).
  virtual void ApplyPrefs();
  bool HasPart() const { return Part != nullptr; }
  // Hides every search control except the bevel.
  void HideSearchControls();
  // The panel's popup menu opens on a right click into either box; PopupBox is the box it opened for last.
  void AttachPopupMenu(QMenu* Menu);
  TVQFileEditorControl* PopupBox = nullptr;
  // Text (false) or bytes (true): a part of the other kind changes to the matching type of its form.
  void SetHexMode(bool Hex);
  void RecolourIfBackRefsQueried();
  // Puts a copy of the part into the search history (and, for delimited types, the delimiters into their boxes').
  void AddToHistory();
  void LoadHistory(TMemIniFile& Ini, const std::u16string& Section);
  void SaveHistory(TMemIniFile& Ini, const std::u16string& Section) const;
  void UpdateSyntaxParsers();
  // Loads the boxes from the part (the term list's current term for list types).
  void LoadEditors();
  // Makes both boxes text or hex editors as the search type needs; then LoadEditors.
  void UpdateEditorKind();

  // ---- The colouring callbacks (public for the parsers' events and for tests).
  bool CheckPlaceholder(const std::u16string& Placeholder) const;
  bool CheckBackRef(const std::u16string& BackRef, bool ReplacementText);

  // ---- State.
  TTarvexAction* Action = nullptr;
  TTarvexActionPart* Part = nullptr;
  uint8_t PartIndex = 0;
  bool Updating = false;
  bool BackRefsQueried = false;

  // ---- Controls.
  QLabel* LabelSearchType = nullptr;
  QComboBox* ComboSearchType = nullptr;
  QCheckBox *CheckConcurrent = nullptr, *CheckWholeWords = nullptr, *CheckDotAll = nullptr,
            *CheckCaseSensitive = nullptr, *CheckCaseAdaptive = nullptr;
  QLabel *LabelPrefixDelimiter = nullptr, *LabelSearchDelimiter = nullptr, *LabelReplaceDelimiter = nullptr;
  wb::THistoryComboBox *ComboPrefixDelimiter = nullptr, *ComboSearchDelimiter = nullptr,
                       *ComboReplaceDelimiter = nullptr;
  TFrameSearchList* ListSearch = nullptr;
  QLabel* LabelSearchText = nullptr;
  QToolButton* BtnHistorySearchText = nullptr;
  TVQFileEditorControl *EditSearchText = nullptr, *EditReplaceText = nullptr;
  QLabel* LabelReplaceText = nullptr;
  QFrame* Bevel = nullptr;
  TUndoBase *UndoSearchText = nullptr, *UndoReplaceText = nullptr;
  edsvc::TCustomHistoryMenu* HistorySearchText = nullptr;
  QMenu* HistoryPopup = nullptr;

  // ---- Colouring parsers (owned; the boxes point at them).
  std::unique_ptr<TSyntaxParserPlaceholders> SyntaxParserLiteral;
  std::unique_ptr<TSyntaxParserRegex> SyntaxParserRegexSearch;
  std::unique_ptr<TSyntaxParserRegexReplace> SyntaxParserRegexReplace;
  std::unique_ptr<TSyntaxParserRegexList> SyntaxParserRegexList;
  std::unique_ptr<TSyntaxParserLiteralReplaceList> SyntaxParserLiteralList;

 protected:
  // Places and shows the search controls for the part's type from Top (frame coordinates); advances Top.
  virtual void ArrangeSearchControls(int& Top, int EditorHeight);
  // The height and box count of the search controls alone.
  void MeasureSearchControls(int& Height, int& EditorCount) const;
  // Binds Part (the term list included); the descendants' SetAction call it.
  void BindPart(TTarvexAction* NewAction, TTarvexActionPart* NewPart, uint8_t Index);
  // The bevel at B and the frame B + Spacing high.
  void FinishAt(int B);
  // The height of an editor that shows only its first row (a part turned off, a type without terms).
  int TypeRowHeight() const { return M().LabelOffset + M().ComboHeight + 2 * M().Spacing; }
  // Places the editor at Top with its search controls hidden, only the first row left; advances Top.
  void ArrangeTypeRowOnly(int& Top);
  // New child controls with an object name (tests and style sheets find them by it).
  QLabel* NewLabel(const char* Name, const char* Text);
  QCheckBox* NewCheck(const char* Name, const char* Text);
  QComboBox* NewCombo(const char* Name, const QStringList& Items);
  const TActionLayoutMetrics& M() const { return host_.ActionLayoutMetrics(); }
  TActionPartHost& Host() const { return host_; }
  // The column (0 the first) of the search type box in the first row; editors with a type box of their own put
  // theirs first.
  int SearchTypeColumn = 0;
  // Whether the replacement box is shown for the part's type.
  bool ReplaceBoxShown() const;
  // Whether the "all terms at once" box and the replacement box's own caption are shown; an editor that never
  // shows them (or captions the box itself) says so, so that no arrangement hides what it has just shown.
  virtual bool ConcurrentBoxShown() const { return true; }
  virtual bool ReplaceCaptionShown() const { return true; }
  // Whether the replacement box edits the current list term's replacement.
  bool ReplacePerTerm() const;

 private:
  // The constructor's steps: the controls, the search and replacement boxes, the search history, the colouring
  // parsers, and the handlers of the option boxes and the term list.
  void BuildControls();
  void BuildBoxes();
  void BuildHistory();
  void BuildSyntaxParsers();
  void ConnectOptionHandlers();
  void ComboSearchTypeChange();
  void ComboDelimiterChange(TDelimiterBox Box);
  void EditDataChanged(bool Search);
  void HistoryChosen(int Index);
  void ShowDelimiters();
  void SetBoxParser(TVQCustomEditorControl& Box, TSyntaxParserPlaceholders* Parser);
  int listBottomSearch_ = 0, listBottomReplace_ = 0;
  TActionPartHost& host_;
};

}  // namespace panels
