// Library items and the "libraryfile" document.
#include "model/TarvexLibrary.h"

#include "model/TarvexDescriptions.h"
#include "platform/SafeFileWriter.h"

namespace {

// Zero serves as the "no date given" value, so any other date passes through unchanged.
TDateTime DateOrNow(TDateTime Added) { return Added == 0 ? plat::Now() : Added; }

constexpr std::u16string_view kItemType = u"libraryfile/item";

// The reader must stand on the "item" start tag with its attributes unread. The element takes one
// attribute, then one child that sets the kind, then at most one "comments" child. The caller
// checks the "item" end tag itself.
std::unique_ptr<TTarvexLibraryItem> ReadItem(TTarvexXMLReader& Reader) {
  auto Item = std::make_unique<TTarvexLibraryItem>();
  if (!Reader.ReadAttribute()) RaiseXMLMissingAttribute(u"added", kItemType);
  if (Reader.Name != u"added") RaiseXMLInvalidAttribute(Reader.Name, kItemType);
  std::u16string Token;
  Reader.ValueAsToken(Token);
  Item->Added = TVQXMLReader::XMLToDateTime(Token);
  if (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, kItemType);
  // Counts the children accepted so far, and so decides what may come next: a kind element at 0,
  // only "comments" at 1, nothing from 2 on. This keeps a second kind out of the item.
  int Children = 0;
  ReadXMLChildren(Reader, u"item", kItemType, [&](TTarvexXMLReader& R) {
    // Copied because reading the child moves the reader on and changes R.Name, while the end tag
    // check below still needs this name.
    const std::u16string Name = R.Name;
    if (Children == 0) {
      if (Name == u"fileselection") {
        Item->FileSelection = TTarvexFileSelection::CreateFromXML(R);
        Item->Comments = u"(new file selection)";
      } else if (Name == u"action") {
        Item->Action = TTarvexAction::CreateFromXML(R);
        Item->Comments = Item->Action->Comments;
      } else if (Name == u"actionpart") {
        Item->ActionPart = std::make_unique<TTarvexActionPartStorage>();
        Item->ActionPart->Reset();
        Item->ActionPart->CreateFromXML(R);
        Item->Comments = u"(new search terms)";
      } else if (Name == u"sequence") {
        Item->Sequence = TTarvexSequence::CreateFromXML(R, false);
        Item->Comments = u"(new sequence)";
      } else {
        return false;
      }
    } else if (Children == 1 && Name == u"comments") {
      // Replaces the default text that the kind element put in Comments; without this child the
      // default stays.
      R.ReadTextElement(u"comments", Item->Comments);
    } else {
      return false;
    }
    CheckChildEndTag(R, Name);
    ++Children;
    return true;
  });
  // Both an empty item and one that holds no known kind must fail, since the rest of the class
  // relies on one of the four pointers being set.
  if (Children == 0) RaiseXMLMissingChild(u"fileselection,action,sequence", kItemType);
  return Item;
}

}  // namespace

std::unique_ptr<TTarvexLibraryItem> TTarvexLibraryItem::CreateForFileSelection(TTarvexFileSelection& FileSelection,
                                                                               TDateTime Added) {
  auto Item = std::make_unique<TTarvexLibraryItem>();
  Item->Added = DateOrNow(Added);
  // The item owns a copy, taken in the marks mode that corresponds to the fssMarks mode in which
  // SaveToXML writes it.
  Item->FileSelection = TTarvexFileSelection::CreateCopy(FileSelection, false, false, fcmMarks);
  Item->FileSelection->UpdateIncluded(false);
  Item->Comments = u"(new file selection)";
  return Item;
}

std::unique_ptr<TTarvexLibraryItem> TTarvexLibraryItem::CreateForAction(const TTarvexAction& Action, TDateTime Added) {
  auto Item = std::make_unique<TTarvexLibraryItem>();
  Item->Added = DateOrNow(Added);
  Item->Action = Action.Clone();
  Item->Comments = Action.Comments;
  return Item;
}

std::unique_ptr<TTarvexLibraryItem> TTarvexLibraryItem::CreateForActionPart(const TTarvexActionPart& Part,
                                                                            TDateTime Added) {
  auto Item = std::make_unique<TTarvexLibraryItem>();
  Item->Added = DateOrNow(Added);
  Item->ActionPart = std::make_unique<TTarvexActionPartStorage>();
  Item->ActionPart->Assign(Part);
  Item->Comments = u"(new search terms)";
  return Item;
}

std::unique_ptr<TTarvexLibraryItem> TTarvexLibraryItem::CreateForSequence(const TTarvexSequence& Sequence,
                                                                          TDateTime Added) {
  auto Item = std::make_unique<TTarvexLibraryItem>();
  Item->Added = DateOrNow(Added);
  Item->Sequence = Sequence.Clone();
  Item->Comments = u"(new sequence)";
  return Item;
}

// Meant for an item that is an action already or has no kind yet: the other three pointers are
// left alone, and an item may hold only one kind. An existing action object is assigned in place,
// so pointers to it stay valid.
void TTarvexLibraryItem::ReplaceAction(const TTarvexAction& NewAction) {
  if (Action)
    Action->Assign(NewAction);
  else
    Action = NewAction.Clone();
  Comments = NewAction.Comments;
  Added = plat::Now();
}

void TTarvexLibraryItem::SetComments(const std::u16string& Text) {
  Comments = Text;
  if (Action) Action->Comments = Text;
}

// A file selection item has no branch here and gets an empty description.
std::u16string TTarvexLibraryItem::GetDescription() const {
  if (Action) return ::GetDescription(*Action);
  if (ActionPart) return DescribeSearchType(*ActionPart) + DescribeTerms(*ActionPart, u"Replace");
  if (Sequence) return Sequence->GetDescription();
  return {};
}

std::unique_ptr<TTarvexLibrary> TTarvexLibrary::CreateFromXML(TTarvexXMLReader& Reader) {
  auto Library = std::make_unique<TTarvexLibrary>();
  if (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, u"libraryfile");
  ReadXMLChildren(Reader, u"libraryfile", u"libraryfile", [&](TTarvexXMLReader& R) {
    // Returning false marks the child as not accepted; only "item" elements belong here, and they
    // keep their order in the file.
    if (R.Name != u"item") return false;
    Library->Items.push_back(ReadItem(R));
    CheckChildEndTag(R, u"item");
    return true;
  });
  return Library;
}

std::unique_ptr<TTarvexLibrary> TTarvexLibrary::LoadFromStream(TStream& Stream, std::u16string_view FileName) {
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, FileName);
  // CreateFromXML does not look at the element's name, so the root content must be checked before
  // it is called.
  if (Reader.Name != u"libraryfile")
    throw ETarvexFileException(u"The file does not hold a Tarvex library: " + std::u16string(FileName));
  return CreateFromXML(Reader);
}

// The order mirrors what ReadItem demands: the date as attribute, the kind element, then the
// comments. Writing the comments first would make the file unreadable.
void TTarvexLibrary::SaveToXML(TTarvexXMLWriter& Writer) const {
  for (const auto& Item : Items) {
    Writer.WriteOpeningTag("item");
    Writer.WriteAttribute("added", TVQXMLWriter::DateTimeToXML(Item->Added));
    if (Item->FileSelection) {
      Writer.WriteOpeningTag("fileselection");
      Item->FileSelection->SaveToXML(Writer, fssMarks);
      Writer.WriteClosingTag("fileselection");
    } else if (Item->Action) {
      Writer.WriteOpeningTag("action");
      // Unlike the other kinds, this call is given the element's name and no closing tag follows
      // here; adding one would unbalance the document.
      Item->Action->SaveToXML(Writer, "action");
    } else if (Item->ActionPart) {
      Writer.WriteOpeningTag("actionpart");
      Item->ActionPart->WriteXMLContent(Writer);
      Writer.WriteClosingTag("actionpart");
    } else if (Item->Sequence) {
      Writer.WriteOpeningTag("sequence");
      Item->Sequence->WriteSteps(Writer, false);
      Writer.WriteClosingTag("sequence");
    }
    // With empty comments no element is written, and ReadItem then fills in the text that goes
    // with the kind.
    if (!Item->Comments.empty()) Writer.WriteTextElement("comments", Item->Comments);
    Writer.WriteClosingTag("item");
  }
}

void TTarvexLibrary::SaveToStream(TStream& Stream) const {
  TTarvexXMLWriter Writer(Stream, true);
  WriteXMLFileStart(Writer, "libraryfile");
  SaveToXML(Writer);
  WriteXMLFileEnd(Writer, "libraryfile");
}

void TTarvexLibrary::SaveToFile(const std::u16string& FileName) const {
  plat::SafeFileWriter Writer(FileName);
  SaveToStream(Writer);
  // Reached only when the whole document has been written; an exception in SaveToStream leaves the
  // function before the commit.
  Writer.Commit();
}
