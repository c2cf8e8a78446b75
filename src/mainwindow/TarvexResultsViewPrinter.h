// The printed results: a text editor on the printer view that shows a heading, the description of the action
// that produced the results, and the results view's text with its colours. A selection made on screen is
// carried over shifted by the heading, so that it still encloses the same results.
#pragma once

#include <cstdint>
#include <memory>

#include "editorviews/VQEditorSyntax.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "mainwindow/TarvexData.h"

class TTarvexAction;
namespace edsvc {
class TVQEditorPrinter;
}

class TTarvexResultsPrinter : public TVQEditorSyntax {
 public:
  explicit TTarvexResultsPrinter(edsvc::TVQEditorPrinter& Printer);
  ~TTarvexResultsPrinter() override;
  TTarvexResultsPrinter(const TTarvexResultsPrinter&) = delete;
  TTarvexResultsPrinter& operator=(const TTarvexResultsPrinter&) = delete;

  // Builds the printed text from Source (the text the results view shows). SelStart and SelEnd are the screen
  // selection (equal: none); a selection becomes the printer's own, moved past the heading.
  void Prepare(const TTarvexAction& Action, const TTarvexData& Source, int64_t SelStart, int64_t SelEnd);
  const TTarvexData& Text() const { return *text_; }
  TSyntaxParserTarvex& Parser() { return parser_; }

 private:
  std::unique_ptr<TTarvexData> text_;
  TSyntaxParserTarvex parser_;
};
