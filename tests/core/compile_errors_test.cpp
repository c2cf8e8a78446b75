// The titles and texts of compile errors, shared by the windowless run and the window.
#include <gtest/gtest.h>

#include "core/TarvexCompileErrors.h"

namespace {

// Every row uses reason 0, so only the box and the pair kind can change the title. Box 1 appears
// with three pair kinds and must give three different titles; the other boxes are tried with one
// kind each.
TEST(CompileErrorTexts, TitleByBoxAndWhatTheSecondBoxHolds) {
  struct TRow {
    uint8_t Box;
    TPairBoxText Pair;
    const char16_t* Title;
  };
  const TRow rows[] = {
      {0, TPairBoxText::Collection, u"Incorrectly delimited search text"},
      {1, TPairBoxText::Replacement, u"Incorrectly delimited replacement text"},
      {1, TPairBoxText::Collection, u"Incorrectly delimited collection text"},
      {1, TPairBoxText::TargetPaths, u"Incorrectly delimited target file paths"},
      {2, TPairBoxText::Replacement, u"Incorrectly delimited file filter search text"},
      {4, TPairBoxText::Replacement, u"Incorrectly delimited section collection text"},
      {6, TPairBoxText::Collection, u"Incorrectly delimited extra processing replacement text"},
      {8, TPairBoxText::Replacement, u"Incorrectly delimited context collection text"},
      {9, TPairBoxText::Replacement, u""},  // a box the window does not know has no title
  };
  for (const TRow& row : rows) {
    const ESearchTextException e(0, row.Box, -1, 0, 0);
    // The cast makes a failure print the box as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(SearchTextErrorText(e, row.Pair, false).Title, row.Title) << int(row.Box);
  }
}

TEST(CompileErrorTexts, ReasonsSetTextAndTheCollectReasonsTheirOwnTitle) {
  // One exception serves both calls below, so the change from "replacement text" to "collection
  // item" can come only from the other two arguments.
  const ESearchTextException pairless(2, 1, 0, 0, 0);
  EXPECT_NE(SearchTextErrorText(pairless, TPairBoxText::Replacement, false).Text.find(u"one replacement text"),
            std::u16string::npos);
  EXPECT_NE(SearchTextErrorText(pairless, TPairBoxText::Collection, true).Text.find(u"one collection item"),
            std::u16string::npos);
  // The collect reasons name their own problem whatever the box; the backslashes are single characters.
  const TCompileErrorText context =
      SearchTextErrorText(ESearchTextException(4, 8, 0, 0, 0), TPairBoxText::Replacement, false);
  // Reason 4 overrides the box's usual title: box 8 with reason 0 is "Incorrectly delimited
  // context collection text" in the table above.
  EXPECT_EQ(context.Title, u"Invalid context collect");
  EXPECT_NE(context.Text.find(u"match \\0 or a capturing group \\1, \\2, ...  The part"), std::u16string::npos);
  EXPECT_EQ(SearchTextErrorText(ESearchTextException(3, 3, 0, 0, 0), TPairBoxText::Replacement, false).Title,
            u"Invalid section collect");
  // The message is the title, an empty line made of two CR LF pairs, then the reason's text.
  EXPECT_EQ(SearchTextErrorMessage(ESearchTextException(0, 0, -1, 0, 0), TPairBoxText::Replacement, false),
            u"Incorrectly delimited search text\r\n\r\nEach search term or regular expression must be at least one "
            u"character long.");
}

}  // namespace
