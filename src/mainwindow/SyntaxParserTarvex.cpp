// Colouring and clicks of the results texts (see SyntaxParserTarvex.h).
#include "mainwindow/SyntaxParserTarvex.h"

#include "editorfeatures/SyntaxPresets.h"
#include "text/VQStringTools.h"

namespace {

// The palette index each role colour comes from, in the order of the roles.
constexpr int32_t kRolePaletteIndex[] = {0, 2, 3, 4, 9, 10, 5, 6, 7, 8};

}  // namespace

// Maps the categories of the results text to colours and the pieces of that text to events.
// SetColors copies the palette into two arrays, by role and by search term, and GetColor answers
// with pointers into them, so a later SetColors changes what those pointers show. DoAction checks
// that the coloured text is a results text and leaves the rest to Follow, which finds the piece at
// a position and calls the handler for its kind of record.
TSyntaxParserTarvex::TSyntaxParserTarvex() { SetColors(TSyntaxColorsTarvex()); }

const TSyntaxColor* TSyntaxParserTarvex::GetColor(int32_t Category) const {
  // The ten search-term categories follow one another from kCatFountain and are taken out first;
  // what the switch does not name gets the plain colour.
  if (Category >= kCatFountain && Category < kCatFountain + kTermColors) return &terms_[Category - kCatFountain];
  switch (Category) {
    case kCatMatch: return &roles_[rMatch];
    case kCatReplaced: return &roles_[rReplaced];
    case kCatReplacement: return &roles_[rReplacement];
    case kCatError: return &roles_[rError];
    case kCatSourcePath:
    case kCatTargetPath:
    case kCatBackupPath: return &roles_[rFileName];
    case kCatNumber:
    case kCatNumber + 1: return &roles_[rNumber];
    case kCatGroupCount:
    case kCatTotals: return &roles_[rCount];
    case kCatNote: return &roles_[rWarning];
    case kCatStepHeader: return &roles_[rStep];
    default: return &roles_[rPlain];
  }
}

void TSyntaxParserTarvex::SetColors(const TSyntaxColors& Palette) {
  // The table is read by role: rError is role 4 and takes palette colour 9, rFileName is role 6
  // and takes colour 5. A change in the order of TRole needs the same change in the table.
  for (size_t i = 0; i < roles_.size(); ++i)
    if (kRolePaletteIndex[i] < Palette.Count()) roles_[i].Assign(Palette.GetColors(kRolePaletteIndex[i]));
  // Search term 0 takes palette colour 11 and term 9 takes colour 20, the last of the 21.
  for (int32_t i = 0; i < kTermColors; ++i)
    if (kFirstTermColor + i < Palette.Count())
      terms_[static_cast<size_t>(i)].Assign(Palette.GetColors(kFirstTermColor + i));
}

bool TSyntaxParserTarvex::DoAction(TVQLinearEditor* /*Editor*/, int64_t Pos) {
  // The cast gives null for another kind of text and for no text, and the click then counts as not
  // handled.
  const auto* text = dynamic_cast<const TTarvexData*>(Text);
  return text && Follow(*text, Pos);
}

bool TSyntaxParserTarvex::Follow(const TTarvexData& Text, int64_t Pos) const {
  const int32_t piece = Text.PieceAt(Pos);
  if (piece < 0) return false;
  const TTarvexItem item = Text.ItemAt(piece);
  // The kind is what tells the type behind item.Object, so each cast must name the type its kind
  // was stored with. The result is true for a known kind even when no handler is set.
  switch (item.Kind) {
    case tikGlobalUnique:
      if (OnUniqueGlobalMatch) OnUniqueGlobalMatch(*static_cast<const TResultsUniqueGlobalMatch*>(item.Object));
      return true;
    case tikFileUnique:
      if (OnUniqueFileMatch) OnUniqueFileMatch(*static_cast<const TResultsUniqueFileMatch*>(item.Object));
      return true;
    case tikSourceFile:
    case tikTargetFile:
      if (OnFile) OnFile(*static_cast<const TResultsFile*>(item.Object));
      return true;
    case tikContext:
      if (OnContext) OnContext(*static_cast<const TResultsContext*>(item.Object));
      return true;
    case tikMatch: {
      const auto& m = *static_cast<const TResultsMatch*>(item.Object);
      // A file changed in place has a target of its own path (compared as the file system of its origin would,
      // without regard to case).
      const bool inPlace =
          m.Source && m.Source->TargetFile && UnicodeSameText(m.Source->TargetFile->FileName, m.Source->FileName);
      // The flag asks for the target file: for a click on the replacement, and for a click on any
      // part of the match if the file was changed in place.
      if (OnMatch) OnMatch(m, Text.CategoryOf(piece) == kCatReplacement || inPlace);
      return true;
    }
    default: return false;
  }
}

void ResultsColorSample(std::u16string& Text, TSyntaxDataStatic& Runs) {
  Text =
      u"First and only step\nC:\\My Documents\\source file.txt\n   1  Search match.\n   2  Replacement "
      u"beforeafter.\n2 matches in this example\nWarning: This is just a sample\nError: This is just a "
      u"sample\nC:\\My Documents\\fountain.txt\none, two, three, four, five,\nsix, seven, eight, nine, and ten.\n10 "
      u"matches in this example";
  // (category, byte offset in UTF-16) of every run.
  static constexpr int32_t kRuns[][2] = {
      {23, 0},   {15, 40}, {0, 102},  {18, 110}, {0, 112},  {1, 130},  {0, 140}, {18, 150}, {0, 152},  {2, 180},
      {3, 192},  {0, 202}, {21, 206}, {22, 258}, {14, 320}, {15, 378}, {4, 436}, {0, 442},  {5, 446},  {0, 452},
      {6, 456},  {0, 466}, {7, 470},  {0, 478},  {8, 482},  {0, 490},  {9, 494}, {0, 500},  {10, 504}, {0, 514},
      {11, 518}, {0, 528}, {12, 532}, {0, 540},  {13, 552}, {0, 558},  {21, 562}};
  // The offsets count two bytes per character: the first line with its LF has 20 characters, so
  // the path's run starts at 40. Any edit of the sample text moves the offsets of the runs behind
  // it.
  Runs.ClearRuns();
  for (const auto& r : kRuns) Runs.AddRun(r[0], r[1]);
}
