// The library: file selections, actions, sets of search terms and sequences the user keeps for reuse, each
// with the date it was added and a comment. Stored as "libraryfile" documents (".tvl").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/TarvexSequence.h"

class TTarvexLibraryItem {
 public:
  // Added 0 means now.
  static std::unique_ptr<TTarvexLibraryItem> CreateForFileSelection(TTarvexFileSelection& FileSelection,
                                                                    TDateTime Added);
  static std::unique_ptr<TTarvexLibraryItem> CreateForAction(const TTarvexAction& Action, TDateTime Added);
  static std::unique_ptr<TTarvexLibraryItem> CreateForActionPart(const TTarvexActionPart& Part, TDateTime Added);
  static std::unique_ptr<TTarvexLibraryItem> CreateForSequence(const TTarvexSequence& Sequence, TDateTime Added);

  TDateTime Added = 0;
  // Exactly one of the four is set; it is the item's kind.
  std::unique_ptr<TTarvexFileSelection> FileSelection;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexActionPartStorage> ActionPart;
  std::unique_ptr<TTarvexSequence> Sequence;
  std::u16string Comments;

  // Copies the action in, takes its comments and dates the item now.
  void ReplaceAction(const TTarvexAction& NewAction);
  // For an action item the action's comments change too.
  void SetComments(const std::u16string& Text);
  std::u16string GetDescription() const;
};

class TTarvexLibrary {
 public:
  std::vector<std::unique_ptr<TTarvexLibraryItem>> Items;

  // The "libraryfile" element whose start tag has just been read (attributes unread), through its end tag.
  static std::unique_ptr<TTarvexLibrary> CreateFromXML(TTarvexXMLReader& Reader);
  // A whole "libraryfile" document.
  static std::unique_ptr<TTarvexLibrary> LoadFromStream(TStream& Stream, std::u16string_view FileName);
  // The "item" elements, inside an element the caller has opened.
  void SaveToXML(TTarvexXMLWriter& Writer) const;
  void SaveToStream(TStream& Stream) const;
  // Written through the safe writer.
  void SaveToFile(const std::u16string& FileName) const;
};
