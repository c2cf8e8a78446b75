// The term list's clipboard: the payloads written, terms and whole parts pasted back, and payloads of other programs
// that must leave the list as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>

#include "editorservices/ClipboardExt.h"
#include "model/TarvexAction.h"
#include "model/TarvexTypes.h"
#include "panels/FrameSearchList.h"
#include "panels/FrameSearchListClipboard.h"
#include "support/WidgetParts.h"

using testsupport::Part;

using namespace panels;
using edsvc::TClipFormat;

namespace {

// Checks the path of a term from the list to the clipboard and back: copying writes the current
// term as XML, and pasting parses the payload and inserts it into the vectors of the action part.
// TListFixture ties a list to a part of its own and records the callbacks, while Clip reads the
// raw payload. The clipboard outlives the fixtures, so one list can copy and another paste, and a
// test that reads it has to write it first. kStart is the envelope that written payloads must
// match and that most hand-made ones begin with.
const std::string kStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"" +
                           std::string(kTarvexNamespaceURL) + "\" version=\"4.2\">";

// Part is declared before List, so the list is destroyed first and its pointer to the part stays
// valid. The callbacks capture this, so a fixture must not be copied or moved. Inside the struct
// the member Part hides the widget lookup function of the same name.
struct TListFixture {
  explicit TListFixture(TSearchType Type = stLiteralList) {
    Part.Reset();
    Part.ActionType = atReplace;
    Part.SearchType = Type;
    // Equal indexes in these vectors describe one term, so the vectors of a kind must have equal
    // lengths. Hex lists use the byte vectors and have no formulas.
    if (Type == stHexList) {
      Part.SearchBytesList = {"\x01", "\x02"};
      Part.ReplaceBytesList = {"", ""};
      Part.BytesEnabled = {true, true};
      Part.BytesLabels = {u"", u""};
    } else {
      Part.SearchTexts = {u"one", u"two"};
      Part.ReplaceTexts = {u"1", u""};
      Part.Formulas = {u"", u""};
      Part.TextEnabled = {true, true};
      Part.TextLabels = {u"", u""};
    }
    // The list edits the part through this pointer, which is why tests read the outcome directly
    // from Part.
    List.SetPart(&Part);
    List.OnChange = [this] { ++Changes; };
    List.OnError = [this](const std::u16string& M) { Errors.push_back(M); };
    List.OnPartAssigned = [this] { ++Assigned; };
    List.Refresh();
  }
  TTarvexAction Part;
  TFrameSearchList List;
  int Changes = 0, Assigned = 0;
  std::vector<std::u16string> Errors;
};

std::string Clip(TClipFormat Format) { return edsvc::ClipboardExt().GetAsStream(Format).value_or("<none>"); }

}  // namespace

TEST(SearchListClipboard, FormatsAreRowsOfTheFormatTable) {
  struct TRow {
    TClipFormat Format;
    const char16_t* Name;
    const char* Mime;
  };
  const TRow rows[] = {
      {TClipFormat::ActionPart, u"Tarvex Action Part", "application/x-tarvex-action-part"},
      {TClipFormat::SearchListItemText, u"Tarvex Search List Item Text", "application/x-tarvex-search-list-item-text"},
      {TClipFormat::SearchListItemBytes, u"Tarvex Search List Item Bytes",
       "application/x-tarvex-search-list-item-bytes"},
  };
  for (const TRow& r : rows) {
    // The enum value serves as the index into the table, so the enum and the table must keep the
    // same order.
    EXPECT_EQ(std::u16string(edsvc::kClipFormats[static_cast<size_t>(r.Format)].RegisteredName), r.Name);
    EXPECT_STREQ(edsvc::MimeOf(r.Format), r.Mime);
  }
}

// Fields left at their defaults are omitted, and the enabled attribute is written only for a
// disabled term. Each row is also read back, to show that omitted fields return to the same
// defaults.
TEST(SearchListClipboard, CopiedTermsWriteOnlyWhatIsSet) {
  struct TRow {
    const char* Name;
    TSearchListTerm Term;
    bool Bytes;
    std::string Item;
  };
  TSearchListTerm searchOnly;
  searchOnly.SearchText = u"a<b";
  TSearchListTerm disabled = searchOnly;
  disabled.Enabled = false;
  TSearchListTerm full;
  full.Label = u"L", full.SearchText = u"s", full.ReplaceText = u"r", full.Formula = u"f";
  TSearchListTerm bytes;
  // Bytes are written as two upper-case hex digits each: 0xAB and 0x01 become "AB01", and 0xff
  // becomes "FF".
  bytes.SearchBytes = "\xAB\x01", bytes.ReplaceBytes = "\xff";
  const TRow rows[] = {
      {"search only", searchOnly, false, "<searchlistitemtext><search>a&lt;b</search></searchlistitemtext>"},
      {"disabled", disabled, false, "<searchlistitemtext enabled=\"0\"><search>a&lt;b</search></searchlistitemtext>"},
      {"all fields", full, false,
       "<searchlistitemtext><label>L</label><search>s</search><replace>r</replace><sondrixformula>f</sondrixformula>"
       "</searchlistitemtext>"},
      {"bytes", bytes, true, "<searchlistitembytes><search>AB01</search><replace>FF</replace></searchlistitembytes>"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    const std::string payload = SearchListItemPayload(r.Term, r.Bytes);
    // Comparing the whole string fixes the element order and rules out extra whitespace, which a
    // comparison after parsing could miss.
    EXPECT_EQ(payload, kStart + r.Item + "</tvr:tarvex>");
    TSearchListTerm back;
    std::u16string error;
    ASSERT_TRUE(ReadSearchListItem(payload, r.Bytes, back, error)) << plat::Utf16ToUtf8(error);
    EXPECT_EQ(back, r.Term);
  }
}

TEST(SearchListClipboard, CopyAndPasteInsertsBeforeTheCurrentTerm) {
  TListFixture f;
  f.List.SetCurrent(0);
  Part<QAction>(f.List, "ActionCopy")->trigger();
  EXPECT_NE(Clip(TClipFormat::SearchListItemText).find("<search>one</search><replace>1</replace>"), std::string::npos);
  // With "two" current, the pasted "one" must land at index 1 and push "two" to index 2.
  f.List.SetCurrent(1);
  // Brings the paste action up to date with the clipboard before its state is checked.
  f.List.UpdateActions();
  ASSERT_TRUE(Part<QAction>(f.List, "ActionPaste")->isEnabled());
  // Taken just before the paste, so that earlier notifications cannot satisfy the check. The check
  // asks for at least one more, not for an exact number.
  const int changes = f.Changes;
  Part<QAction>(f.List, "ActionPaste")->trigger();
  EXPECT_EQ(f.Part.SearchTexts, (std::vector<std::u16string>{u"one", u"one", u"two"}));
  EXPECT_EQ(f.Part.ReplaceTexts, (std::vector<std::u16string>{u"1", u"1", u""}));
  // The inserted term becomes the current one, and the model index and the widget's row must agree
  // on it.
  EXPECT_EQ(f.List.Current(), 1);
  EXPECT_EQ(Part<QListWidget>(f.List, "List")->currentRow(), 1);
  EXPECT_GT(f.Changes, changes);
  EXPECT_TRUE(f.Errors.empty());
  // Cut takes the term away and leaves it on the clipboard.
  f.List.SetCurrent(2);
  // Index 2 is the original "two", so two copies of "one" remain.
  f.List.ActionCut();
  EXPECT_EQ(f.Part.SearchTexts.size(), 2u);
  EXPECT_NE(Clip(TClipFormat::SearchListItemText).find("<search>two</search>"), std::string::npos);
  // A text term is not offered to a hex list.
  TListFixture h(stHexList);
  // The clipboard still holds the text term from the cut, so the action is disabled because of the
  // kind of term, not because the clipboard is empty.
  h.List.UpdateActions();
  EXPECT_FALSE(Part<QAction>(h.List, "ActionPaste")->isEnabled());
}

TEST(SearchListClipboard, ForeignPayloadsLeaveTheListUnchanged) {
  const std::string start = kStart;
  struct TRow {
    const char* Name;
    std::string Payload;
    bool Bytes;
    bool Error;  // reported to the user (a document with another element is just ignored)
  };
  std::string deep = start + "<searchlistitemtext><x>";
  // With the one in the line above, 5001 elements are opened and none is closed. Pasting must end
  // in one reported error, however deep the nesting.
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  const TRow rows[] = {
      {"odd hex digits",
       start + "<searchlistitembytes><label>x</label><search>ABC</search></searchlistitembytes>"
               "</tvr:tarvex>",
       true, true},
      {"broken off", start + "<searchlistitemtext><label>x</label><search>abc", false, true},
      {"hostile nesting", deep, false, true},
      {"another element", start + "<clip/></tvr:tarvex>", false, false},
      {"not ours", "<?xml version=\"1.0\"?><other/>", false, true},
      {"not XML", "\xff\xfe garbage", false, true},
      {"text inside search", start + "<searchlistitemtext><search><b>x</b></search></searchlistitemtext></tvr:tarvex>",
       false, true},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    // The list kind matches the payload's format, so each payload is pasted into a list that
    // accepts that format.
    TListFixture f(r.Bytes ? stHexList : stLiteralList);
    const auto before = r.Bytes ? f.Part.SearchBytesList.size() : f.Part.SearchTexts.size();
    edsvc::ClipboardExt().SetAsStream(r.Bytes ? TClipFormat::SearchListItemBytes : TClipFormat::SearchListItemText,
                                      r.Payload);
    f.List.ActionPaste();
    EXPECT_EQ(r.Bytes ? f.Part.SearchBytesList.size() : f.Part.SearchTexts.size(), before);
    // Some payloads hold a complete label before the faulty search text. The label must not be
    // stored on its own, because that would leave the vectors with unequal lengths and shift later
    // terms.
    EXPECT_EQ(f.Part.TextLabels.size(), f.Part.SearchTexts.size());
    EXPECT_EQ(f.Part.BytesLabels.size(), f.Part.SearchBytesList.size());
    EXPECT_EQ(f.Errors.size(), r.Error ? 1u : 0u);
    // The widget must show the old number of rows as well, since it could differ from the part.
    EXPECT_EQ(Part<QListWidget>(f.List, "List")->count(), static_cast<int>(before));
  }
  // A payload beyond the budget is refused before it is parsed.
  TSearchListTerm t;
  std::u16string error;
  // The search text alone is as long as the limit, so the envelope and tags take the payload
  // beyond it. The reader is called directly, without the clipboard.
  EXPECT_FALSE(ReadSearchListItem(start + "<searchlistitemtext><search>" + std::string(kMaxSearchListPayload, 'a'),
                                  false, t, error));
  EXPECT_FALSE(error.empty());
}

TEST(SearchListClipboard, CtrlCopiesAndPastesTheWholePart) {
  TListFixture f;
  // Set to a value that the second fixture does not have, so that its arrival there shows that
  // part options travel along with the terms.
  f.Part.Concurrent = true;
  f.List.ActionCopy(Qt::ControlModifier);
  const std::string payload = Clip(TClipFormat::ActionPart);
  // The part has to be written on a single line.
  EXPECT_EQ(payload.find('\n'), std::string::npos);
  EXPECT_NE(payload.find("<actionpart usereplace=\"1\""), std::string::npos) << payload;

  // Both fixtures start with the same terms, so the change from stRegex to stLiteralList and the
  // Concurrent flag are what show that the part was assigned.
  TListFixture g(stRegex);
  g.List.ActionPaste(Qt::ControlModifier);
  EXPECT_EQ(g.Assigned, 1);
  EXPECT_EQ(g.Part.SearchType, stLiteralList);
  EXPECT_TRUE(g.Part.Concurrent);
  EXPECT_EQ(g.Part.SearchTexts, (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(g.Part.ReplaceTexts, (std::vector<std::u16string>{u"1", u""}));
  EXPECT_EQ(g.Part.ActionType, atReplace) << "only the part's own fields are assigned";

  // A payload that is no part, or a part that breaks off, assigns nothing and says why.
  const std::string broken = payload.substr(0, payload.find("<searchtext", payload.find("two") - 40));
  // The broken payload is cut by content, not at a fixed length: the search for the tag starts 40
  // characters before "two", and the payload ends just before the tag it finds.
  for (const std::string& bad : {kStart + "<clip/></tvr:tarvex>", broken}) {
    SCOPED_TRACE(bad);
    edsvc::ClipboardExt().SetAsStream(TClipFormat::ActionPart, bad);
    TListFixture h(stRegex);
    h.List.ActionPasteAll();
    EXPECT_EQ(h.Assigned, 0);
    // The type is still stRegex, so a part that could be read only halfway has not been applied in
    // pieces.
    EXPECT_EQ(h.Part.SearchType, stRegex);
    EXPECT_EQ(h.Errors.size(), 1u);
  }
}

TEST(SearchListClipboard, LibraryCommandsWaitForTheLibrary) {
  // Keeps a copy of the search texts of each added part and always offers a regex list with the
  // single term "lib". It is declared before the fixture, so it outlives the list that holds a
  // pointer to it.
  struct TLibrary : TSearchListLibrary {
    void AddActionPart(const TTarvexActionPartStorage& P) override { Added.push_back(P.SearchTexts); }
    bool SelectedPart(TTarvexActionPartStorage& P) override {
      P.SearchType = stRegexList;
      P.SearchTexts = {u"lib"};
      // Returning true tells the list that a part was selected and that P has been filled in.
      return true;
    }
    std::vector<std::vector<std::u16string>> Added;
  } library;
  TListFixture f;
  EXPECT_FALSE(Part<QAction>(f.List, "ActionLibrary")->isEnabled());
  EXPECT_FALSE(Part<QAction>(f.List, "ActionLibraryUse")->isEnabled());
  f.List.SetLibrary(&library);
  // Setting the library is enough to enable the commands, with no call of UpdateActions in
  // between.
  ASSERT_TRUE(Part<QAction>(f.List, "ActionLibrary")->isEnabled());
  Part<QAction>(f.List, "ActionLibrary")->trigger();
  ASSERT_EQ(library.Added.size(), 1u);
  EXPECT_EQ(library.Added[0], (std::vector<std::u16string>{u"one", u"two"}));
  Part<QAction>(f.List, "ActionLibraryUse")->trigger();
  EXPECT_EQ(f.Part.SearchTexts, std::vector<std::u16string>{u"lib"});
  // Using a library part replaces the old terms and is reported once through OnPartAssigned.
  // Adding to the library before that must not count as an assignment.
  EXPECT_EQ(f.Assigned, 1);
}
