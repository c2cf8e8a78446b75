// Colouring and clicks of the undo text (see SyntaxParserUndo.h).
#include "mainwindow/SyntaxParserUndo.h"

#include "editorfeatures/SyntaxPresets.h"
#include "mainwindow/UndoEditor.h"
#include "model/TarvexUndo.h"

// Gives the undo text its four colours and turns a click on a path into a call of OnOpenFile.
// SetColors copies the colours from a palette, and GetColor maps the six categories to them, the
// three kinds of path sharing one. A click goes from DoAction to Follow, where the piece's item
// gives the undo record and its category says which of the record's paths was meant.
TSyntaxParserUndo::TSyntaxParserUndo() { SetColors(TSyntaxColorsTarvex()); }

const TSyntaxColor* TSyntaxParserUndo::GetColor(int32_t Category) const {
  switch (Category) {
    case kUndoCatSource:
    case kUndoCatTarget:
    case kUndoCatBackup: return &fileName_;
    case kUndoCatError: return &error_;
    case kUndoCatWarning: return &warning_;
    default: return &plain_;
  }
}

void TSyntaxParserUndo::SetColors(const TSyntaxColors& Palette) {
  const std::pair<int32_t, TSyntaxColor*> Slots[] = {
      {kPalettePlain, &plain_}, {kPaletteError, &error_}, {kPaletteWarning, &warning_}, {kPaletteFileName, &fileName_}};
  // A colour beyond the end of a shorter palette is left as it was.
  for (const auto& [Index, Color] : Slots)
    if (Index < Palette.Count()) Color->Assign(Palette.GetColors(Index));
}

bool TSyntaxParserUndo::DoAction(TVQLinearEditor* /*Editor*/, int64_t Pos) {
  const auto* text = dynamic_cast<const TUndoEditorData*>(Text);
  return text && Follow(*text, Pos);
}

bool TSyntaxParserUndo::Follow(const TUndoEditorData& Text, int64_t Pos) const {
  const int32_t Piece = Text.PieceAt(Pos);
  // The second test turns away a position at or behind the end of the text, where no character was
  // clicked.
  if (Piece < 0 || Pos >= Text.Size) return false;
  const TTarvexItem Item = Text.ItemAt(Piece);
  // The cast below holds only for this kind of item.
  if (Item.Kind != tikUndo) return false;
  const auto& Record = *static_cast<const TUndoFile*>(Item.Object);
  const std::u16string* Path = nullptr;
  switch (Text.CategoryOf(Piece)) {
    case kUndoCatSource: Path = &Record.SourceFile; break;
    case kUndoCatTarget: Path = &Record.TargetFile; break;
    case kUndoCatBackup: Path = &Record.BackupFile; break;
    // Labels, errors and warnings may belong to a record too, but they name no file to open.
    default: return false;
  }
  if (OnOpenFile) OnOpenFile(*Path);
  return true;
}
