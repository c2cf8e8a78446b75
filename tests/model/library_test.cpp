// The library: items of the four kinds with their default comments and descriptions, the "libraryfile"
// document written and read back, and the reader's refusals.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexDescriptions.h"
#include "model/TarvexLibrary.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace {

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// The root element is left open here; whoever appends a body must also append the closing tag.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" version=\"4.2\">";

// Turns a refusal into a null result. Error is written only on failure, so a caller that reuses
// the string has to clear it first.
std::unique_ptr<TTarvexLibrary> Load(const std::string& Text, std::string* Error = nullptr) {
  TMemoryStream Stream(Text);
  try {
    return TTarvexLibrary::LoadFromStream(Stream, u"l.tvl");
  } catch (const Exception& E) {
    if (Error) *Error = U8(E.Message());
  }
  return nullptr;
}

std::string Save(const TTarvexLibrary& L) {
  TMemoryStream Stream;
  L.SaveToStream(Stream);
  return Stream.Bytes();
}

// Reset runs before the fields are set, since it would otherwise overwrite them. The action
// carries comments of its own to show which kinds of item take them over.
std::unique_ptr<TTarvexAction> SearchAction() {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = atSearch;
  A->SearchType = stLiteral;
  A->Context.ContextType = ctNone;
  A->SearchText = u"find me";
  A->Comments = u"from the action";
  return A;
}

TEST(Library, ItemsRoundTrip) {
  TTarvexLibrary L;
  TTarvexFileSelection Selection(false, false);
  Selection.FindPath(u"c:\\data", true, false, true, false)->Marked = true;
  Selection.UpdateIncluded(false);
  L.Items.push_back(TTarvexLibraryItem::CreateForFileSelection(Selection, 45000.5));
  L.Items.push_back(TTarvexLibraryItem::CreateForAction(*SearchAction(), 45001.25));
  // An action part is made from the same action but does not take its comments; it gets the
  // default text for search terms.
  L.Items.push_back(TTarvexLibraryItem::CreateForActionPart(*SearchAction(), 45002));
  TTarvexSequence Sequence(nullptr, SearchAction());
  L.Items.push_back(TTarvexLibraryItem::CreateForSequence(Sequence, 45003));
  EXPECT_EQ(U8(L.Items[0]->Comments), "(new file selection)");
  EXPECT_EQ(U8(L.Items[1]->Comments), "from the action");
  EXPECT_EQ(U8(L.Items[2]->Comments), "(new search terms)");
  EXPECT_EQ(U8(L.Items[3]->Comments), "(new sequence)");
  // A file selection item describes itself with an empty text, an action item gives the
  // description of its action, and an action part shows just its search settings.
  EXPECT_EQ(L.Items[0]->GetDescription(), u"");
  EXPECT_EQ(L.Items[1]->GetDescription(), GetDescription(*L.Items[1]->Action));
  EXPECT_EQ(U8(L.Items[2]->GetDescription()), "      Search type: Literal text\r\n           Search: find me");
  // Replaces the default comment, so the check after loading proves that an edited comment is
  // stored.
  L.Items[3]->SetComments(u"mine");

  // Kept for the end of the test, where the loaded library is saved again and compared with it.
  const std::string Text = Save(L);
  std::string Error;
  auto R = Load(Text, &Error);
  ASSERT_TRUE(R) << Error;
  ASSERT_EQ(R->Items.size(), 4u);
  EXPECT_TRUE(R->Items[0]->FileSelection && R->Items[0]->FileSelection->HasMarks());
  EXPECT_TRUE(R->Items[1]->Action);
  EXPECT_TRUE(R->Items[2]->ActionPart);
  EXPECT_TRUE(R->Items[3]->Sequence);
  // The fraction has to survive the trip through the date and time text of the added attribute.
  EXPECT_DOUBLE_EQ(R->Items[1]->Added, 45001.25);
  EXPECT_EQ(U8(R->Items[3]->Comments), "mine");
  // Equal bytes show that each value written to the file was also read back, including those
  // without a check of their own above.
  EXPECT_EQ(Save(*R), Text);
}

TEST(Library, ReaderRules) {
  // Comments of an action item come from the action when the item has none.
  std::string Error;
  // The item has no comments element, only the action inside it does, so "own" can only come from
  // there.
  auto L = Load(kHead +
                    "<libraryfile><item added=\"2026-12-14T10:00:00\"><action actiontype=\"search\">"
                    "<comments>own</comments></action></item></libraryfile></tvr:tarvex>",
                &Error);
  ASSERT_TRUE(L) << Error;
  EXPECT_EQ(U8(L->Items[0]->Comments), "own");
  // Fragment is the part of the message that names the cause; the rest of the wording is left
  // free.
  struct TCase {
    std::string Body;
    std::string Fragment;
  };
  // The bodies cover an unknown attribute, an unknown element, a missing and a doubled added
  // attribute, an item without content, a foreign child, doubled comments and a date that cannot
  // be read. For the empty item the message lists the elements that would have been accepted.
  const TCase Cases[] = {
      {"<libraryfile x=\"1\"/>", "x"},
      {"<libraryfile><thing/></libraryfile>", "thing"},
      {"<libraryfile><item/></libraryfile>", "added"},
      {"<libraryfile><item added=\"2026-12-14T10:00:00\" added=\"2026-12-14T10:00:00\"><action/></item></libraryfile>",
       "added"},
      {"<libraryfile><item added=\"2026-12-14T10:00:00\"></item></libraryfile>", "fileselection,action,sequence"},
      {"<libraryfile><item added=\"2026-12-14T10:00:00\"><other/></item></libraryfile>", "other"},
      {"<libraryfile><item added=\"2026-12-14T10:00:00\"><action/><comments>a</comments><comments>b</comments>"
       "</item></libraryfile>",
       "comments"},
      {"<libraryfile><item added=\"yesterday\"><action/></item></libraryfile>", "dateTime"},
  };
  for (const TCase& C : Cases) {
    Error.clear();
    // The closing tag is added here, so the document is complete and the refusal comes from the
    // body.
    EXPECT_FALSE(Load(kHead + C.Body + "</tvr:tarvex>", &Error)) << C.Body;
    EXPECT_NE(Error.find(C.Fragment), std::string::npos) << C.Body << ": " << Error;
  }
}

}  // namespace
