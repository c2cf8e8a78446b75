// Coloured copies of the syntax-coloured editor: the selection (or the caret's line) goes to the clipboard with
// the parser's export palette, the runs of the copied range and the view's font, so that the clipboard can offer
// it as coloured text. Blocks, selections over kColouredCopyLimit positions and text still being coloured in the
// background are left to the plain copy.
#include <algorithm>

#include "editor/VQEditorWindow.h"
#include "editorviews/VQEditorSyntax.h"

TEditorColouring TVQEditorSyntax::ColouringBetween(int64_t From, int64_t To) {
  TEditorColouring c;
  const TSyntaxData* d = SyntaxData(ActiveView);
  if (!parser_ || !d) return c;
  for (const TSyntaxColor& s : parser_->CreateExportColors()) c.Styles.push_back({s.FGColor, s.BGColor, s.Style});
  TSyntaxArray runs;
  {
    TSyntaxDataLock lock(*d);
    d->GetRunsBetween(runs, From, To);
  }
  c.Runs.reserve(runs.size());
  for (const TSyntax& r : runs) c.Runs.push_back({r.Start, r.Color});
  if (TVQEditorView* w = ViewWindow(ActiveView)) c.Font = w->font();
  return c;
}

bool TVQEditorSyntax::CopyColoured(bool Append) {
  const TAlternateView v = ActiveView;
  const TSyntaxData* d = SyntaxData(v);
  if (!parser_ || !Data || WaitingForParse() || !d || !Carets[v]) return false;
  const TTextSelectionRange& sel = *Selections[v];
  if (sel.Rectangular && !sel.IsEmpty()) return false;
  const int64_t size = DataSize();
  // The line-break style of the break that ends paragraph Para (0 for other breaks and the last paragraph).
  auto breakStyle = [this](int Para) {
    LockParasTo(Para + 1);
    const int kind = Para + 1 < ParaTableCount ? static_cast<int>(ParaEntry(Para + 1).Kind) : 0;
    Unlock();
    return static_cast<uint8_t>(kind >= 1 && kind <= 3 ? kind : 0);
  };
  int64_t from, to;
  TClipboardSelKind kind;
  uint8_t lineBreaks;
  if (sel.IsEmpty()) {
    int64_t start = 0, next = 0;
    const int para = ParaBoundsOfOffset(Carets[v]->Offset, start, next);
    LockParasTo(para + 1);
    const int64_t textEnd = next - (para + 1 < ParaTableCount ? BreakLength(ParaEntry(para + 1).Kind) : 0);
    Unlock();
    if (textEnd <= start) return true;  // an empty line copies nothing
    from = start;
    to = next;
    kind = skWholeLines;
    lineBreaks = breakStyle(para);
  } else {
    from = sel.LowOffset();
    to = sel.HighOffset();
    int64_t start = 0, next = 0;
    ParaBoundsOfOffset(from, start, next);
    if (to < next || (to == next && next == size)) {
      kind = skText;
      lineBreaks = 1;
    } else {
      int64_t toStart = 0, toNext = 0;
      ParaBoundsOfOffset(to, toStart, toNext);
      const bool whole = from == start && (to == toStart || to == size);
      kind = whole ? skWholeLines : skText;
      lineBreaks = LineBreaksUniform ? LineBreakStyle : 0;
    }
  }
  if (to - from > kColouredCopyLimit) return false;
  // Text not painted yet is coloured now; without runs afterwards the copy is plain.
  ParseView(false, v, from, to);
  if (!ColoringActive(v)) return false;
  TEditorColouring colouring = ColouringBetween(from, to);
  TTextFoldingParas folded = GetFoldedParas(from, to);
  EditorClipboard().SetColouredEditorData(Data->CopyBetween(from, to), std::move(colouring), Append, std::move(folded),
                                          0, lineBreaks, kind);
  return true;
}

void TVQEditorSyntax::CopyToClipboard(bool Append) {
  // The plain copy inside does not record a second command.
  auto macro = RecordCommand(QStringLiteral("CopyToClipboard"),
                             Append ? QStringList{QStringLiteral("Append=1")} : QStringList{}, true);
  if (!CopyColoured(Append)) TVQEditorText::CopyToClipboard(Append);
}
