// The preferences put onto editor controls: a text layout with the carets, a palette, and the display switches of
// each kind of control, so that every panel shows the same settings the same way. Also the layout dialog.
#include <QWidget>

#include "editor/VQEditView.h"
#include "editorfeatures/SyntaxParser.h"
#include "editorservices/TextLayoutApply.h"
#include "editorservices/TextLayoutForm.h"
#include "editorservices/VQEditControl.h"
#include "editorviews/SyntaxViewColors.h"
#include "editorviews/VQEditorSyntax.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// Columns by which a printed result line that runs over the page width continues.
constexpr int kPrintedWrapIndent = 10;

// What one kind of control takes beyond its layout and palette; unset parts stay as the control has them.
struct TDisplay {
  bool PaletteToParser = false;
  bool SetSwitches = false;  // zoom, spaces, line breaks (and tab size when TabSize > 0)
  bool Zoom = false, Spaces = false, LineBreaks = false;
  int TabSize = 0;
  bool SetActiveLine = false;
  TVQEditorActiveLineHighlight ActiveLine = alhNever;
};

void Apply(const TTarvexPrefs& P, TVQCustomEditorControl& C, int32_t Layout, const TSyntaxColors& Palette,
           const TDisplay& D) {
  if (!P.TextLayouts.Empty()) edsvc::ApplyTextLayout(P.TextLayouts.Config(P.TextLayouts.Limit(Layout)), C, &P.Carets);
  ApplyToView(Palette, C);
  if (D.PaletteToParser)
    if (TSyntaxParser* parser = C.StoredSyntaxParser()) parser->SetColors(Palette);
  if (D.SetSwitches) {
    C.ZoomWithWheel = D.Zoom;
    C.SetShowSpaces(D.Spaces);
    // Shown line breaks: always, or only inside the selection (never hidden altogether).
    C.SetShowLineBreaks(D.LineBreaks ? lbsAlways : lbsSelect);
    if (D.TabSize > 0) C.SetTabSize(D.TabSize);
  }
  if (D.SetActiveLine) C.ActiveLineHighlight = D.ActiveLine;
  C.update();
}

}  // namespace

void TTarvexPrefs::ApplyRegexBoxPrefs(TVQCustomEditorControl& Box) {
  Apply(*this, Box, RegexTextLayout, GetRegexColors(),
        {.PaletteToParser = true,
         .SetSwitches = true,
         .Zoom = true,
         .Spaces = RegexShowSpaces,
         .LineBreaks = RegexShowLineBreaks});
}

void TTarvexPrefs::ApplyRegexEditPrefs(TVQCustomEditorControl& Box) { ApplyRegexBoxPrefs(Box); }

void TTarvexPrefs::ApplyCommentBoxPrefs(TVQCustomEditorControl& Box) {
  Apply(*this, Box, RegexTextLayout, GetRegexColors(), {.PaletteToParser = true});
}

void TTarvexPrefs::ApplyEditorPrefs(TVQCustomEditorControl& Editor) {
  Apply(*this, Editor, EditTextLayout, GetSyntaxColors(),
        {.SetSwitches = true,
         .Zoom = !EditCtrlWheel,
         .Spaces = EditShowSpaces,
         .LineBreaks = EditShowLineBreaks,
         .TabSize = EditTabSize,
         .SetActiveLine = true,
         .ActiveLine = alhAlways});
}

void TTarvexPrefs::ApplyEditEditorPrefs(TVQCustomEditorControl& Editor) { ApplyEditorPrefs(Editor); }

void TTarvexPrefs::ApplyResultsEditPrefs(TVQCustomEditorControl& Control) {
  Apply(*this, Control, ResultsTextLayout, GetResultsColors(),
        {.SetSwitches = true,
         .Zoom = !ResultsCtrlWheel,
         .Spaces = ResultsShowSpaces,
         .LineBreaks = ResultsShowLineBreaks,
         .TabSize = ResultsTabSize,
         .SetActiveLine = true,
         .ActiveLine = alhAlways});
}

void TTarvexPrefs::ApplyResultsViewPrefs(TVQCustomEditorControl& View) { ApplyResultsEditPrefs(View); }

void TTarvexPrefs::ApplyUndoViewPrefs(TVQCustomEditorControl& View) {
  Apply(*this, View, ResultsTextLayout, GetResultsColors(), {});
}

void TTarvexPrefs::ApplyForumEditPrefs(TVQCustomEditorControl& Box) {
  Apply(*this, Box, ForumTextLayout, GetSyntaxColors(),
        {.PaletteToParser = true, .SetActiveLine = true, .ActiveLine = alhNever});
}

void TTarvexPrefs::ApplyResultsPrinterPrefs(TVQEditorSyntax& Printer) {
  if (TSyntaxParser* parser = Printer.GetSyntaxParser()) parser->SetColors(GetResultsPrintColors());
  // Paper has no caret, so bracket highlights would only mark whatever bracket the copied caret sits on.
  Printer.SetMatchBrackets(false);
  Printer.SetShowSpaces(ResultsShowSpaces);
  Printer.SetLineBreakShow(ResultsShowLineBreaks ? lbsAlways : lbsSelect, Printer.LineBreakDisplay);
  Printer.SetTabSize(ResultsTabSize);
  // Long result lines continue on the next printed line, indented so that they stand apart from new lines.
  Printer.SetWordWrap(-1, kPrintedWrapIndent);
  Printer.Repaint();
}

void TTarvexPrefs::UpdateCaret(TVQCustomEditorControl& Control, int32_t Layout) {
  if (TextLayouts.Empty() || Carets.Empty()) return;
  const bool overwrite = Control.Editor != nullptr && Control.Editor->Overwrite;
  edsvc::ApplyModeCaret(TextLayouts.Config(TextLayouts.Limit(Layout)), Control, overwrite, Carets);
  Control.update();
}

bool TTarvexPrefs::EditTextLayouts(int32_t& Layout, int32_t& ToggleLayout, QWidget* Parent) {
  edsvc::TFormTextLayout form(Parent);
  int selected = Layout, other = ToggleLayout;
  if (!form.Execute(TextLayouts, &Carets, selected, other)) return false;
  Layout = selected;
  ToggleLayout = other;
  ResetLayoutPairs(Layout, ToggleLayout);
  return true;
}
