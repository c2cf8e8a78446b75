// The lists of 8-bit strings: sorted insertion with the three duplicate modes, the ASCII-only case folding,
// objects owned and moved with their strings, and the split into lines and the join back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AnsiStrings2.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using namespace std::string_literals;

namespace {

// Each test drives a fresh list through its public calls and compares indexes, counts or the whole
// content, which Items copies out in list order. Sorting, duplicate mode, case sensitivity and
// line break are state of the list, so a test sets them before the calls that depend on them.
// Several tests build on earlier steps in the same list, so their expected indexes change if a
// step is moved.
std::vector<std::string> Items(const TAnsiStringList& L) {
  std::vector<std::string> Out;
  for (int32_t i = 0; i < L.Count(); ++i) Out.push_back(L.Get(i));
  return Out;
}

// Counts its live instances in the caller's variable, so a test can see when the list frees an
// object. That variable must outlive every instance.
class TCounted : public TListObject {
 public:
  explicit TCounted(int& Alive) : alive_(Alive) { ++alive_; }
  ~TCounted() override { --alive_; }

 private:
  int& alive_;
};

TEST(AnsiStringList, SortedCaseInsensitiveFoldsOnlyAsciiLetters) {
  TAnsiStringList L;
  L.SetSorted(true);
  EXPECT_EQ(L.Add("abc"), 0);
  EXPECT_EQ(L.Add("ABC"), 0);  // ignored: equal without case, the existing index
  EXPECT_EQ(L.Count(), 1);
  // 0xE9 and 0xC9 are e-acute in both cases in the Western code page; bytes above 127 never fold.
  L.Add("\xE9");
  // Added last but placed before 0xE9, because the two bytes compare by value and are not treated
  // as duplicates.
  L.Add("\xC9");
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(Items(L), (std::vector<std::string>{"abc", "\xC9", "\xE9"}));
  EXPECT_EQ(L.IndexOf("ABC"), 0);
  EXPECT_EQ(L.IndexOf("\xE9"), 2);
  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOf("ABC"), -1);
}

TEST(AnsiStringList, DuplicateModes) {
  TAnsiStringList L;
  L.SetSorted(true);
  L.Duplicates = TDuplicates::dupError;
  L.Add("b");
  EXPECT_THROW(L.Add("B"), EStringListError);
  L.Duplicates = TDuplicates::dupAccept;
  L.Add("a");
  L.Add("B");
  L.Add("c");
  EXPECT_EQ(L.Count(), 4);
  int32_t Index = -1;
  EXPECT_TRUE(L.Find("b", Index));
  // The list holds a, two items equal to b, and c, so with duplicates accepted the search may stop
  // at either equal item.
  EXPECT_TRUE(Index == 1 || Index == 2);
  L.Duplicates = TDuplicates::dupIgnore;
  EXPECT_TRUE(L.Find("b", Index));
  EXPECT_EQ(Index, 1);  // the first equal item
  EXPECT_FALSE(L.Find("bb", Index));
  EXPECT_EQ(Index, 3);  // where it would go
}

TEST(AnsiStringList, ErrorsName) {
  TAnsiStringList L;
  L.Add("x");
  try {
    L.Get(5);
    // Returns from the test when Get did not throw, so a missing exception cannot pass unnoticed.
    FAIL();
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), u"List index out of bounds (5)");
  }
  EXPECT_THROW(L.Delete(-1), EStringListError);
  // Count is 1 here, so 2 is one past the last allowed position.
  EXPECT_THROW(L.Insert(2, "y"), EStringListError);
  L.Insert(1, "y");  // at Count is allowed
  L.SetSorted(true);
  EXPECT_THROW(L.Insert(0, "z"), EStringListError);
  EXPECT_THROW(L.Put(0, "z"), EStringListError);
}

TEST(AnsiStringList, ObjectsTravelWithTheirStringsAndOwnedOnesAreFreed) {
  // Declared outside the block because the list's destructor still counts down through it.
  int Alive = 0;
  {
    TAnsiStringList L(true);
    L.AddObject("c", new TCounted(Alive));
    L.AddObject("a", new TCounted(Alive));
    TListObject* B = new TCounted(Alive);
    L.AddObject("b", B);
    EXPECT_EQ(Alive, 3);
    L.Sort();
    EXPECT_EQ(Items(L), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(L.GetObject(1), B);
    EXPECT_EQ(L.IndexOfObject(B), 1);
    // Turns a, b, c into a, c, b; the exchange then gives b, c, a, so the delete at 0 frees B and
    // two objects remain.
    L.Move(1, 2);
    EXPECT_EQ(L.GetObject(2), B);
    L.Exchange(0, 2);
    EXPECT_EQ(L.GetObject(0), B);
    L.Delete(0);
    EXPECT_EQ(Alive, 2);
  }
  EXPECT_EQ(Alive, 0);
}

TEST(AnsiStringList, SplitAndJoin) {
  struct TCase {
    std::string Text;
    std::string LineBreak;
    std::vector<std::string> Items;
  };
  const TCase Cases[] = {
      {"one\r\ntwo", "\r\n", {"one", "two"}},
      {"one\r\ntwo\r\n", "\r\n", {"one", "two"}},
      {"a\rb\nc\0d"s, "\r\n", {"a", "b", "c", "d"}},
      {"a\n\nb", "\r\n", {"a", "", "b"}},
      {"a;b;", ";", {"a", "b"}},  // a text ending in the line break gives no empty last item
      {"a;;b", ";", {"a", "", "b"}},
      {"", "\r\n", {}},
  };
  for (const TCase& C : Cases) {
    TAnsiStringList L;
    L.SetLineBreak(C.LineBreak);
    // The line break has to be set first, since the split depends on it.
    L.SetText(C.Text);
    EXPECT_EQ(Items(L), C.Items) << C.Text;
  }
  TAnsiStringList L;
  L.Add("x");
  L.Add("y");
  // The join also puts a break after the last item, which loading does not turn into an extra
  // empty item.
  EXPECT_EQ(L.GetText(), "x\r\ny\r\n");
  TMemoryStream S;
  L.SaveToStream(S);
  // Saving leaves the position at the end, so loading needs it back at the start.
  S.SetPosition(0);
  TAnsiStringList Back;
  Back.LoadFromStream(S);
  EXPECT_EQ(Items(Back), Items(L));
}

TEST(AnsiStringList, FilesRoundTripTheBytes) {
  testsupport::TTempFolder Folder;
  const std::u16string Name = plat::FileNameToUnicode((Folder.Path() / "list.txt").string());
  TAnsiStringList L;
  L.Add("caf\xE9");
  L.Add("");
  L.Add("end");
  L.SaveToFile(Name);
  TAnsiStringList Back;
  Back.LoadFromFile(Name);
  EXPECT_EQ(Items(Back), Items(L));
}

TEST(AnsiStringList, NamesAndEventsAndAssign) {
  TAnsiStringList L;
  int Changes = 0, Changings = 0;
  L.OnChange = [&](TAnsiStrings&) { ++Changes; };
  L.OnChanging = [&](TAnsiStrings&) { ++Changings; };
  // Both adds fall inside one update, so each event fires once for the pair rather than once per
  // string.
  L.BeginUpdate();
  L.Add("key=value");
  L.Add("Other=1");
  EXPECT_EQ(Changes, 0);
  L.EndUpdate();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Changings, 1);
  EXPECT_EQ(L.IndexOfName("OTHER"), 1);
  EXPECT_EQ(L.IndexOfName("value"), -1);

  TAnsiStringList Copy;
  L.SetSorted(true);
  Copy.Assign(L);
  EXPECT_TRUE(Copy.Sorted());
  EXPECT_EQ(Items(Copy), Items(L));
  // The two UTF-16 strings join the two copied items, giving four.
  Copy.AddStrings({u"plain", u"caf\u00e9"});
  EXPECT_EQ(Copy.Count(), 4);
}

}  // namespace
