// Titles and texts of compile errors (see TarvexCompileErrors.h).
#include "core/TarvexCompileErrors.h"

#include <iterator>

namespace {

// Turns a compile error's box and reason into a title and a text for the user. The box picks the
// title first, from this table or, for box 1, from what the caller says the pair box holds; the
// reason then picks the text and may replace the title. The table is indexed by box number, so its
// order must stay as it is.
constexpr const char16_t* kBoxTitles[] = {
    u"Incorrectly delimited search text",
    nullptr,  // by what the box holds
    u"Incorrectly delimited file filter search text",
    u"Incorrectly delimited section search text",
    u"Incorrectly delimited section collection text",
    u"Incorrectly delimited extra processing search text",
    u"Incorrectly delimited extra processing replacement text",
    u"Incorrectly delimited context search text",
    u"Incorrectly delimited context collection text",
};

}  // namespace

TCompileErrorText SearchTextErrorText(const ESearchTextException& Error, TPairBoxText Pair, bool CollectItems) {
  TCompileErrorText Out;
  // Box 1 must be caught before the table lookup: its entry is null, and a string cannot be
  // assigned from a null pointer.
  if (Error.Box == 1) {
    switch (Pair) {
      case TPairBoxText::Replacement: Out.Title = u"Incorrectly delimited replacement text"; break;
      case TPairBoxText::Collection: Out.Title = u"Incorrectly delimited collection text"; break;
      case TPairBoxText::TargetPaths: Out.Title = u"Incorrectly delimited target file paths"; break;
    }
  } else if (Error.Box < std::size(kBoxTitles)) {
    // A box past the table's end, such as 9, skips this and leaves the title empty.
    Out.Title = kBoxTitles[Error.Box];
  }
  // Runs after the box title is set so that reasons 3 and 4 can overwrite it: box 4 with reason 3
  // ends as "Invalid section collect", with reason 0 it keeps "Incorrectly delimited section
  // collection text".
  switch (Error.Kind) {
    case 0: Out.Text = u"Each search term or regular expression must be at least one character long."; break;
    case 1:
      Out.Text =
          u"Each search term in the list must have a corresponding replacement text, delimited by the search pair "
          u"delimiter.";
      break;
    case 2:
      Out.Text = CollectItems ? u"Each search term must have exactly one collection item, delimited from the search "
                                u"term by the search pair delimiter."
                              : u"Each search term must have exactly one replacement text, delimited from the search "
                                u"term by the search pair delimiter.";
      break;
    case 3:
      Out.Title = u"Invalid section collect";
      // The backslashes are doubled because a bare \0 would be a null character and end the text
      // there.
      Out.Text =
          u"Section collect terms must either be empty (causing the section to be skipped) or be a single "
          u"backreference to the entire regex match \\0 or a capturing group \\1, \\2, ...  The part of the file "
          u"pointed to by the backreference is then used as the section to be searched through.";
      break;
    case 4:
      Out.Title = u"Invalid context collect";
      Out.Text =
          u"Context collect terms must either be empty (causing matches of the corresponding search term not to be "
          u"used for context) or be a single backreference to the entire regex match \\0 or a capturing group "
          u"\\1, \\2, ...  The part of the file pointed to by the backreference is then used as the context.";
      break;
    // An unknown reason keeps the box's title and leaves the text empty.
    default: break;
  }
  return Out;
}

std::u16string SearchTextErrorMessage(const ESearchTextException& Error, TPairBoxText Pair, bool CollectItems) {
  const TCompileErrorText T = SearchTextErrorText(Error, Pair, CollectItems);
  // The separator is added even when the title or text is empty.
  return T.Title + u"\r\n\r\n" + T.Text;
}
