/*
 * Gives the read-only print editor a text of its own, rebuilt on each Prepare and attached before
 * the parser and its colour runs.
 */
#include "mainwindow/TarvexResultsViewPrinter.h"

#include "editorservices/VQEditPrinter.h"

TTarvexResultsPrinter::TTarvexResultsPrinter(edsvc::TVQEditorPrinter& Printer)
    : TVQEditorSyntax(&Printer),
      text_(std::make_unique<TTarvexData>(nullptr, TResultsOptions{}, false, TResultsTextSettings{})) {
  ReadOnly = true;
  SetData(text_.get());
}

TTarvexResultsPrinter::~TTarvexResultsPrinter() {
  // Members are destroyed before the base class, so the editor must let go of parser and text
  // here.
  SetSyntaxParser(nullptr);
  SetData(nullptr);
  text_->Clear(true);
}

void TTarvexResultsPrinter::Prepare(const TTarvexAction& Action, const TTarvexData& Source, int64_t SelStart,
                                    int64_t SelEnd) {
  // Detached while it is rebuilt: the editor lays the new text out when it gets it back.
  SetSyntaxParser(nullptr);
  SetData(nullptr);
  auto text = std::make_unique<TTarvexData>(Source.Results, Source.Options, Source.ShowBackupFiles, Source.Settings);
  // Shifts both offsets past the heading, so the selection below must use them only after this
  // call.
  text->BuildPrintText(Action, Source, SelStart, SelEnd);
  text_->Clear(true);
  text_ = std::move(text);
  SetData(text_.get());
  SetSyntaxParser(&parser_);
  SetSyntaxData(text_->HandOverRuns());
  if (SelStart != SelEnd)
    SelectOffsets(false, SelStart, SelEnd);
  else
    ClearSelection();
}
