// The clip model: captions, Ids and copies, folder dates, comparison and sorting, the XML documents written and read
// byte for byte, the binary form, the error texts, and hostile input (deep nesting, huge counts).
#include "editorservices/Clip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/datetime.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQXMLread.h"

namespace {

using namespace edsvc;

// The three strings below are the head and tail of the documents the XML tests expect byte for
// byte, so a change in attribute order, quoting or spacing by the writer fails them at once.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// The version attribute is what the reader insists on. The namespace declaration is written but
// not required, since DocumentErrors reads a root without it.
const std::string kRoot = R"(<omb:ombrel xmlns:omb="urn:velmora:ombrel:2.0" version="2.0">)";
const std::string kRootEnd = "</omb:ombrel>";

// The last field stays 0 because the XML form carries dates to the whole second; a fraction would
// not survive the round trip and the equality checks would fail.
TDateTime At(int Y, int M, int D, int h = 0, int m = 0, int s = 0) {
  return plat::EncodeDateTime({Y, M, D, h, m, s, 0});
}

// The first false selects the unindented form, the one the expected strings are written in;
// CollectionRoundTrip passes true to get tabs and line breaks.
std::string Saved(const TClipFile& File) {
  TMemoryStream out;
  File.SaveToStream(out, false, false);
  return out.Bytes();
}

std::string Saved(const TClip& Clip) {
  TMemoryStream out;
  Clip.SaveToStream(out, false);
  return out.Bytes();
}

// The defaults are the lenient reading with the binary form allowed, so a test names these
// arguments only when it needs the opposite.
void Load(TClipFile& File, const std::string& Bytes, bool Strict = false, bool AllowBinary = true) {
  TMemoryStream in(Bytes);
  File.LoadFromStream(in, Strict, AllowBinary);
}

// The message of what Action raises; empty when it raises nothing.
std::u16string ErrorOf(const std::function<void()>& Action) {
  // Only Exception is caught; anything else escapes and fails the running test. An empty result
  // therefore stands for success, which is how callers use it.
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// Each call reads into a new file, so whatever a failed load leaves behind cannot influence the
// next case.
std::u16string LoadError(const std::string& Bytes, bool Strict = false, bool AllowBinary = true) {
  return ErrorOf([&] {
    TClipFile file;
    Load(file, Bytes, Strict, AllowBinary);
  });
}

// Inner is pasted in without escaping and must bring its own collection element; that lets tests
// pass malformed markup, other element names or an encrypted collection.
std::string Collection(const std::string& Inner) { return kDecl + kRoot + Inner + kRootEnd; }

// The date is set after the clip has joined Folder, so it goes through the parent chain and
// updates Oldest and Newest there. The default date of 0 does not count for folders. The folder
// keeps ownership of the returned clip.
TClip* AddClip(TClipFolder& Folder, std::u16string_view Text, TDateTime Date = 0) {
  auto* clip = Folder.Add<TClip>();
  clip->Text = Text;
  clip->SetDate(Date);
  return clip;
}

// ---- Captions, Ids and copies

TEST(Clip, Captions) {
  TClip clip;
  EXPECT_EQ(clip.GetCaption(), u"New clip");
  clip.Text = u"short";
  EXPECT_EQ(clip.GetCaption(), u"short");
  // 50 characters: the first 37 and "..."; the line break among them is then removed.
  clip.Text = u"0123456789\r\n23456789012345678901234567890123456789";
  // Cutting comes before removing the break: the 37 characters are 10 digits, the 2 of the line
  // break and 25 digits, so 35 remain and the caption is 38 long. Removing the break first would
  // leave 40.
  EXPECT_EQ(clip.GetCaption(), u"01234567892345678901234567890123456...");
  // The boundary: 40 characters still fit uncut, the same length as 37 characters plus the three
  // dots.
  clip.Text = std::u16string(40, u'x');
  EXPECT_EQ(clip.GetCaption(), std::u16string(40, u'x'));
  clip.Kind = TClipKind::BeforeAfter;
  clip.Before = u"<b>";
  clip.After = u"</b>";
  EXPECT_EQ(clip.GetCaption(), u"<b></b>");
  clip.Kind = TClipKind::Binary;
  clip.Bytes.clear();
  // The 25 bytes run from A0 to B8. The caption shows the first 20 as 40 hex digits, ending at B3,
  // and here the dots come on top of the 40.
  for (int i = 0; i < 25; ++i) clip.Bytes += static_cast<char>(0xA0 + i);
  EXPECT_EQ(clip.GetCaption(), u"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3...");
  // Exactly 20 bytes are shown in full, so no dots follow.
  clip.Bytes.resize(20);
  EXPECT_EQ(clip.GetCaption(), u"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3");
  // A label takes precedence over the caption derived from the content, here that of a binary
  // clip.
  clip.Label = u"Mine";
  EXPECT_EQ(clip.GetCaption(), u"Mine");

  EXPECT_EQ(TClipFolder().GetCaption(), u"New folder");
  EXPECT_EQ(TClipFolder(u"Stuff").GetCaption(), u"Stuff");
  TClipFile file;
  EXPECT_EQ(file.GetCaption(), u"Untitled");
  EXPECT_EQ(file.Label, u"");
  EXPECT_EQ(file.Sort, TClipSort::None);
  // The caption comes from the file name without its directory, and only the last extension is
  // dropped, so ".omb" stays.
  file.FileName = u"/home/u/My clips.omb.xml";
  EXPECT_EQ(file.GetCaption(), u"My clips.omb");
}

TEST(Clip, IdsAndCopies) {
  TClipFolder folder(u"F");
  auto* a = AddClip(folder, u"a", At(2024, 1, 2));
  a->Guid = u"{G}";
  a->Label = u"L";
  EXPECT_GT(a->Id(), 255u);
  // Ids come from a running counter, so this holds only while no other item is created between the
  // two Add calls.
  EXPECT_EQ(folder.Add<TClip>()->Id(), a->Id() + 1);

  // The first argument is the item the copy is placed behind. The folder already holds a second
  // clip after a, so a->Next() being the copy shows that it is inserted rather than appended. With
  // nullptr, as below, the copy becomes the first item.
  auto* copy = static_cast<TClip*>(a->CreateCopy(a, folder));
  EXPECT_NE(copy->Id(), a->Id());
  // The Guid goes with the identity: a copy with a new Id loses it, while CreateCopySameId keeps
  // both.
  EXPECT_EQ(copy->Guid, u"");
  EXPECT_EQ(copy->Label, u"L");
  EXPECT_EQ(copy->Date(), a->Date());
  EXPECT_EQ(a->Next(), copy);
  auto* same = static_cast<TClip*>(a->CreateCopySameId(nullptr, folder));
  EXPECT_EQ(same->Id(), a->Id());
  EXPECT_EQ(same->Guid, u"{G}");
  EXPECT_EQ(folder.First(), same);

  TRecycledClip recycled;
  recycled.Guid = u"{R}";
  recycled.RecycledDate = 45000;
  // Clone(true) keeps the Id and Clone(false) gives a new one. Unlike CreateCopySameId,
  // Clone(true) still drops the Guid.
  auto recycledCopy = recycled.Clone(true);
  EXPECT_EQ(recycledCopy->Id(), recycled.Id());
  EXPECT_EQ(static_cast<TRecycledClip&>(*recycledCopy).RecycledDate, 45000);
  EXPECT_EQ(static_cast<TRecycledClip&>(*recycledCopy).Guid, u"");

  // A folder copy has a new Id; everything inside keeps its Id, in order.
  TClipFolder outer(u"Outer");
  // A derived folder class with a port other than 21 shows that copying keeps the class and its
  // own fields, not just what TClipFolder holds.
  auto* inner = outer.Add<TClipFeedWriter>(u"Feed");
  inner->FTPPort = 2121;
  AddClip(*inner, u"deep", At(2020, 5, 5));
  auto outerCopy = outer.Clone(false);
  EXPECT_NE(outerCopy->Id(), outer.Id());
  auto& c = static_cast<TClipFolder&>(*outerCopy);
  EXPECT_EQ(c.Label, u"Outer");
  // The class is asserted before the static_cast below relies on it.
  ASSERT_NE(dynamic_cast<TClipFeedWriter*>(c.First()), nullptr);
  EXPECT_EQ(c.First()->Id(), inner->Id());
  EXPECT_EQ(static_cast<TClipFeedWriter*>(c.First())->FTPPort, 2121);
  EXPECT_EQ(c.ClipCount(), 1);
  EXPECT_EQ(c.Oldest, At(2020, 5, 5));
}

// ---- Folder dates

TEST(Clip, FolderDates) {
  TClipFolder root(u"root");
  auto* sub = root.Add<TClipFolder>(u"sub");
  // Dates of 365 or less do not count.
  AddClip(*sub, u"old", 365);
  EXPECT_EQ(root.Oldest, 0);
  auto* a = AddClip(*sub, u"a", At(2024, 3, 1));
  auto* b = AddClip(root, u"b", At(2022, 1, 1));
  EXPECT_EQ(sub->Oldest, At(2024, 3, 1));
  EXPECT_EQ(root.Oldest, At(2022, 1, 1));
  EXPECT_EQ(root.Newest, At(2024, 3, 1));
  // Changing the date of a clip already in the tree must reach every folder above it, here from
  // sub up to root.
  a->SetDate(At(2025, 6, 1));
  EXPECT_EQ(root.Newest, At(2025, 6, 1));
  a->SetDate(365.5);  // just after midnight of 30 December 1900: counts
  EXPECT_EQ(sub->Oldest, 365.5);
  EXPECT_EQ(root.Oldest, 365.5);
  // The clip that was the newest has become the oldest, so Newest has to fall back from 2025 to
  // the 2022 of b. Only widening the range on each change would leave 2025 standing.
  EXPECT_EQ(root.Newest, At(2022, 1, 1));
  sub->Delete(a);
  // The clip dated 365 is still in sub but does not count, so the folder is back to having no
  // date.
  EXPECT_EQ(sub->Oldest, 0);
  EXPECT_EQ(root.Oldest, At(2022, 1, 1));
  root.Delete(b);
  EXPECT_EQ(root.Oldest, 0);
  EXPECT_EQ(root.Newest, 0);
  // ClipCount goes through subfolders and finds the clip left in sub; ItemCount counts direct
  // children and finds sub itself.
  EXPECT_EQ(root.ClipCount(), 1);
  EXPECT_EQ(root.ItemCount(), 1);
  root.Clear();
  EXPECT_EQ(root.ItemCount(), 0);
}

// ---- Comparison and sorting

TEST(Clip, Compare) {
  TClipFolder root(u"root");
  // The leading blanks must not take part in the comparison: a blank sorts before "A", which would
  // put this clip ahead of "Alpha" and turn the expected 1 for AZ into -1.
  auto* typed = AddClip(root, u"  beta", At(2024, 1, 1));
  typed->OmbType = u"Zed";
  auto* plain = AddClip(root, u"Alpha", At(2023, 1, 1));
  auto* folder = root.Add<TClipFolder>(u"gamma");
  AddClip(*folder, u"x", At(2025, 1, 1));
  AddClip(*folder, u"y", At(2020, 1, 1));
  // A negative result puts a first. By caption, "beta" against "Alpha" gives 1 for AZ and -1 for
  // ZA. The type methods place a folder before clips for AZOmbType and after them for ZAOmbType.
  // By date a folder counts with Newest for NewOld and Oldest for OldNew, so the folder holding
  // 2025 and 2020 comes before the other clip in both cases tested.
  const struct {
    const TClipItem* a;
    const TClipItem* b;
    TClipSort method;
    int expected;
  } cases[] = {
      {typed, plain, TClipSort::None, 0},        {typed, plain, TClipSort::Parent, 0},
      {typed, plain, TClipSort::AZ, 1},          {typed, plain, TClipSort::ZA, -1},
      {plain, folder, TClipSort::AZ, -1},        {plain, plain, TClipSort::AZ, 0},
      {typed, plain, TClipSort::AZOmbType, -1},  // a clip with a type first
      {plain, typed, TClipSort::ZAOmbType, 1},   {plain, folder, TClipSort::AZOmbType, 1},
      {folder, plain, TClipSort::AZOmbType, -1}, {plain, folder, TClipSort::ZAOmbType, -1},
      {folder, plain, TClipSort::ZAOmbType, 1},  {typed, plain, TClipSort::NewOld, -1},
      {typed, plain, TClipSort::OldNew, 1},      {folder, typed, TClipSort::NewOld, -1},  // Newest 2025
      {folder, plain, TClipSort::OldNew, -1},                                             // Oldest 2020
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a->Compare(*c.b, c.method), c.expected)
        << int(c.method) << " " << std::string(c.a->GetCaption().begin(), c.a->GetCaption().end());
  // Types compare before captions.
  TClip t1, t2;
  t1.OmbType = u"b";
  t1.Text = u"a";
  t2.OmbType = u"A";
  t2.Text = u"z";
  // The captions alone, "a" against "z", would give the opposite sign in both checks.
  EXPECT_EQ(t1.Compare(t2, TClipSort::AZOmbType), 1);
  EXPECT_EQ(t1.Compare(t2, TClipSort::ZAOmbType), -1);

  root.SortItems(TClipSort::AZ);
  EXPECT_EQ(root.First(), plain);
  EXPECT_EQ(root.Last(), folder);
  EXPECT_EQ(root.Last()->Prev(), typed);
  root.Sort = TClipSort::NewOld;
  // Parent means the method in force in the folder above. EffectiveSort resolves it to the NewOld
  // just set on root, so the clip of 2025 precedes that of 2020.
  folder->SortItems(TClipSort::Parent);
  EXPECT_EQ(static_cast<TClip*>(folder->First())->Text, u"x");
  EXPECT_EQ(folder->EffectiveSort(), TClipSort::NewOld);
}

// ---- XML documents

// A collection with every item class, written byte for byte and read back to the same bytes.
TEST(ClipXML, CollectionRoundTrip) {
  TClipFile file;
  auto* text = AddClip(file, u"a<b & \"c\"", At(2024, 5, 6, 7, 8, 9));
  text->Label = u"L";
  text->OmbType = u"T";
  text->Indent = true;
  text->Guid = u"{not written}";
  auto* folder = file.Add<TClipFolder>(u"F");
  auto* recycled = folder->Add<TRecycledClip>();
  recycled->Kind = TClipKind::Binary;
  // The assignment takes a C string and would stop at a zero byte, so the sample bytes are both
  // nonzero.
  recycled->Bytes = "\x01\xAB";
  // The recycling date is a whole number of days. The cast drops any time of day, and the
  // attribute is written as a date alone.
  recycled->RecycledDate = static_cast<int32_t>(At(2023, 1, 2));
  auto* web = folder->Add<TClip>();
  web->Kind = TClipKind::WebText;
  web->Text = u"page";
  web->URL = u"http://x/?a=1&b=2";
  // Sort is written for this folder because it is set; folder F leaves it alone and gets no such
  // attribute. The collection itself writes even "none".
  folder->Add<TClipFolder>(u"Empty")->Sort = TClipSort::ZAOmbType;
  auto* reader = file.Add<TClipFeedReader>(u"News");
  reader->URL = u"http://x/feed";
  reader->AutoRefresh = true;
  reader->UserTTL = 30;
  reader->PubDate = At(2024, 1, 1, 12);
  auto* writer = file.Add<TClipFeedWriter>(u"Out");
  writer->FTPPort = 2121;
  writer->FTPLogin = u"me";
  writer->FTPPassword = u"secret";
  writer->Copyright = u"  ";
  writer->WriteFTP = true;
  auto* pair = writer->Add<TClip>();
  pair->Kind = TClipKind::BeforeAfter;
  // After stays empty and is still written, as an empty element: both halves of the pair appear
  // whatever they hold.
  pair->Before = u"<i>";
  file.Parameters[u"Name"] = {u"a", u"b"};
  // A parameter without history is not written, which is why only one is left after reading back.
  file.Parameters[u"Empty"] = {};

  // In element text "&" and "<" are escaped, while ">" and the double quote are written as they
  // are.
  const std::string expected = Collection(
      R"(<collection sort="none">)"
      R"(<clip kind="text" label="L" ombtype="T" date="2024-05-06T07:08:09" indent="1"><text>a&lt;b &amp; "c"</text></clip>)"
      R"(<folder label="F">)"
      R"(<recycledclip recycleddate="2023-01-02" kind="binary"><bytes>01AB</bytes></recycledclip>)"
      R"(<clip kind="webtext"><text>page</text><url>http://x/?a=1&amp;b=2</url></clip>)"
      R"(<folder label="Empty" sort="z-a_ombtype"/>)"
      R"(</folder>)"
      R"(<rssreader label="News" url="http://x/feed" autorefresh="1" pubdate="2024-01-01T12:00:00" userttl="30"/>)"
      R"(<rsswriter label="Out" description="" url="" writeftp="1" ftpport="2121" ftplogin="me" ftppassword="secret">)"
      R"(<clip kind="beforeafter"><before>&lt;i></before><after/></clip>)"
      R"(</rsswriter>)"
      R"(<parameters><parameter name="Name"><history>a</history><history>b</history></parameter></parameters>)"
      R"(</collection>)");
  EXPECT_EQ(Saved(file), expected);

  // Saving the read collection again and comparing the bytes checks every written field at once;
  // the checks after it pin down what the bytes alone would not show.
  TClipFile back;
  Load(back, expected);
  EXPECT_EQ(Saved(back), expected);
  // The four are the text clip, the recycled and the web clip in F, and the pair inside the feed
  // writer.
  EXPECT_EQ(back.ClipCount(), 4);
  // Only the text clip has a date of its own. The recycling date of 2023 and the feed's earlier
  // publication date do not count towards Oldest.
  EXPECT_EQ(back.Oldest, At(2024, 5, 6, 7, 8, 9));
  // The path is the text clip, then folder F, then its recycled clip, then the web clip. The casts
  // are unchecked and depend on this order.
  const auto* web2 = static_cast<const TClip*>(static_cast<TClipFolder*>(back.First()->Next())->First()->Next());
  EXPECT_EQ(web2->Kind, TClipKind::WebText);
  EXPECT_EQ(web2->URL, u"http://x/?a=1&b=2");
  const auto* writer2 = dynamic_cast<const TClipFeedWriter*>(back.Last());
  ASSERT_NE(writer2, nullptr);
  EXPECT_EQ(writer2->FTPPassword, u"secret");
  EXPECT_EQ(back.Parameters.size(), 1u);

  // The indented form reads back to the same collection.
  TMemoryStream indented;
  // The collection is indented by one tab and its children by two, hence the search text. Reading
  // this form must not take the added white space for content.
  file.SaveToStream(indented, true, false);
  EXPECT_NE(indented.Bytes().find("\n\t\t<clip"), std::string::npos);
  TClipFile fromIndented;
  Load(fromIndented, indented.Bytes());
  EXPECT_EQ(Saved(fromIndented), expected);
}

TEST(ClipXML, FtpPortAndTextAttributesOfFeedWriters) {
  // Port 21 is implied by a missing attribute, and 0 is left out in the same way; any other port
  // has to be written.
  const struct {
    int32_t port;
    std::string attributes;
  } cases[] = {{21, ""}, {2121, R"( ftpport="2121")"}, {0, ""}};
  for (const auto& c : cases) {
    TClipFile file;
    file.Add<TClipFeedWriter>(u"W")->FTPPort = c.port;
    // The raw string ends with the quote that opens the empty url, and the next piece supplies the
    // closing one.
    EXPECT_EQ(Saved(file), Collection(R"(<collection sort="none"><rsswriter label="W" description="" url=")" +
                                      std::string("\"") + c.attributes + "/></collection>"));
  }
  // A port that is not a number reads as 21.
  TClipFile file;
  Load(file, Collection(R"(<collection><rsswriter ftpport="x"/></collection>)"));
  EXPECT_EQ(static_cast<TClipFeedWriter*>(file.First())->FTPPort, 21);
  // The same file is loaded a second time, so the reader is taken with Last(), which finds it
  // whether or not the earlier item is still there. A refresh time that is not a number reads as
  // 1440.
  Load(file, Collection(R"(<collection><rssreader userttl="soon"/></collection>)"));
  EXPECT_EQ(static_cast<TClipFeedReader*>(file.Last())->UserTTL, 1440);
}

TEST(ClipXML, ClipDocument) {
  TClip clip;
  clip.Kind = TClipKind::WebText;
  clip.Text = u"caf\u00e9";
  clip.URL = u"http://e/";
  const std::string saved = Saved(clip);
  // A single clip stands directly below the root, without a collection element. The accented
  // letter is one UTF-16 unit in memory and the two bytes C3 A9 in the file.
  EXPECT_EQ(saved,
            kDecl + kRoot + "<clip kind=\"webtext\"><text>caf\xc3\xa9</text><url>http://e/</url></clip>" + kRootEnd);
  TClip back;
  TMemoryStream in(saved);
  back.LoadFromStream(in, false, false);
  EXPECT_EQ(back.Kind, TClipKind::WebText);
  EXPECT_EQ(back.Text, u"caf\u00e9");
  EXPECT_EQ(back.URL, u"http://e/");
  // Without a declaration and without the binary form the clip stays empty.
  TClip empty;
  // A clip accepts such input silently; a collection refuses the same kind of input with an error,
  // as DocumentErrors checks.
  TMemoryStream junk(std::string("plain text"));
  empty.LoadFromStream(junk, false, false);
  EXPECT_EQ(empty.Text, u"");
  // A root without "version" is not ours.
  TClip refused;
  TMemoryStream noVersion(kDecl + R"(<omb:ombrel><clip kind="text"/></omb:ombrel>)");
  EXPECT_EQ(ErrorOf([&] { refused.LoadFromStream(noVersion, false, false); }),
            u"The file is not an Ombrel Collection file");
  // A valid collection document is not a clip document and is refused even in lenient reading.
  TMemoryStream collection(Collection("<collection/>"));
  EXPECT_EQ(ErrorOf([&] { refused.LoadFromStream(collection, false, false); }),
            u"The file is not an Ombrel Collection file");
}

TEST(ClipXML, DocumentErrors) {
  const std::u16string notOurs = u"The file is not an Ombrel Collection file";
  EXPECT_EQ(LoadError(kDecl + R"(<omb:ombrel xmlns:omb="x"><collection/></omb:ombrel>)"), notOurs);
  EXPECT_EQ(LoadError(kDecl + R"(<other version="2.0"><collection/></other>)"), notOurs);
  EXPECT_EQ(LoadError(kDecl + R"(<omb:ombrel version="2.0"></omb:ombrel>)"), notOurs);
  // With the binary form switched off too, nothing is left that the bytes could be.
  EXPECT_EQ(LoadError("no declaration", false, false), notOurs);
  EXPECT_EQ(LoadError(""), notOurs);
  // The encrypted collection is refused before its content is looked at (the content here is not even XML).
  EXPECT_EQ(LoadError(Collection("<encryptedcollection>&&&<<<</encryptedcollection>")),
            u"The Ombrel Collection you are trying to open is encrypted.  Encrypted collections can only be opened "
            u"by Ombrel itself.");
  // Another version: refused only when reading strictly.
  const std::string v3 = kDecl + R"(<omb:ombrel version="3.0"><collection><clip/></collection></omb:ombrel>)";
  EXPECT_EQ(LoadError(v3, true),
            u"The Ombrel Collection was created with a more recent version of Ombrel.  Please upgrade your copy of "
            u"Ombrel.");
  EXPECT_EQ(LoadError(v3), u"");
  // A collection element of another name gives an empty collection.
  TClipFile file;
  Load(file, Collection("<library><clip><text>x</text></clip></library>"));
  EXPECT_EQ(file.ItemCount(), 0);
}

TEST(ClipXML, ElementErrors) {
  // The rows marked false fail even in lenient reading: bad enumeration values, crossed tags, a
  // parameter without a name and duplicate names. The rows marked true concern names the reader
  // would otherwise skip, and an empty parameter name. Which children a clip accepts depends on
  // its kind, so url is unknown to a text clip. Parameter names compare without regard to case, so
  // "a" and "A" collide.
  const struct {
    std::string inner;
    bool strict;
    std::u16string message;
  } cases[] = {
      {R"(<collection sort="upwards"/>)", false, uR"("upwards" is not a valid value for type "SortMethod")"},
      {R"(<collection><clip kind="video"/></collection>)", false,
       uR"("video" is not a valid value for type "ClipKind")"},
      {R"(<collection colour="red"/>)", true, uR"("colour" is not a valid attribute for an element of type "Folder")"},
      {R"(<collection><clip size="1"/></collection>)", true,
       uR"("size" is not a valid attribute for an element of type "Clip")"},
      {R"(<collection><recycledclip size="1"/></collection>)", true,
       uR"("size" is not a valid attribute for an element of type "RecycledClip")"},
      {R"(<collection><note/></collection>)", true,
       uR"("note" is not a valid child element for an element of type "Folder")"},
      {R"(<collection><clip kind="text"><url>u</url></clip></collection>)", true,
       uR"("url" is not a valid child element for an element of type "Clip")"},
      {R"(<collection><folder><clip></folder></clip></collection>)", false,
       uR"(Opening tag "clip" does not correspond with closing tag "folder")"},
      {R"(<collection><parameters><parameter><history>h</history></parameter></parameters></collection>)", false,
       uR"(Missing required attribute name for an element of type "parameter")"},
      {R"(<collection><parameters><parameter name=""><history>h</history></parameter></parameters></collection>)", true,
       uR"(Missing required attribute name for an element of type "parameter")"},
      {R"(<collection><parameters><x/></parameters></collection>)", true,
       uR"("x" is not a valid child element for an element of type "parameters")"},
      {R"(<collection><parameters><parameter name="a"><h/></parameter></parameters></collection>)", true,
       uR"("h" is not a valid child element for an element of type "parameter")"},
      {R"(<collection><parameters><parameter name="a"><history>1</history></parameter>)"
       R"(<parameter name="A"><history>2</history></parameter></parameters></collection>)",
       false, u"String list does not allow duplicates"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(Collection(c.inner), c.strict), c.message) << c.inner;
}

// Without Strict, unknown attributes and children are skipped, as are the attributes of text children.
TEST(ClipXML, LenientReading) {
  TClipFile file;
  // The blanks around the kind are trimmed before it is looked up. The text child does not belong
  // to that kind and is skipped like an unknown one, and note is skipped together with what it
  // contains.
  Load(file, Collection(R"(<collection colour="red"><note><deep/></note><clip kind=" beforeafter " x="1">)"
                        R"(<text>ignored</text><before lang="en">B</before><after>A</after></clip>)"
                        R"(<parameters><parameter name="p" x="y"><history>  </history><history q="1">h</history>)"
                        R"(<other/></parameter><parameter name="none"/></parameters></collection>)"));
  ASSERT_EQ(file.ItemCount(), 1);
  const auto* clip = static_cast<const TClip*>(file.First());
  EXPECT_EQ(clip->Kind, TClipKind::BeforeAfter);
  EXPECT_EQ(clip->Text, u"");
  EXPECT_EQ(clip->Before, u"B");
  EXPECT_EQ(clip->After, u"A");
  // Only "p" remains, since a parameter without history is dropped. Of its entries the one of
  // blanks is kept, because history text is not trimmed.
  ASSERT_EQ(file.Parameters.size(), 1u);
  EXPECT_EQ(file.Parameters.begin()->second, (std::vector<std::u16string>{u"  ", u"h"}));
}

// ---- The binary form

class TBinaryBuilder {
 public:
  // The defaults form a header the reader accepts, so a test changes just the byte it is about.
  // The builder calls return the builder itself, so a document reads as one chain in file order.
  TBinaryBuilder& Header(uint8_t Version = 1, uint8_t Second = 1, uint8_t Sorted = 1) {
    bytes += kOmbrelBinarySignature;
    return Byte(Version).Byte(Second).Byte(Sorted);
  }
  TBinaryBuilder& Byte(uint8_t B) {
    bytes += static_cast<char>(B);
    return *this;
  }
  // Four bytes, lowest first: 45000 is 0xAFC8 and is written as C8 AF 00 00.
  TBinaryBuilder& Int(uint32_t V) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(V >> (8 * i));
    return *this;
  }
  // A string is its byte count followed by the bytes, with no terminator.
  TBinaryBuilder& Str(std::string_view S) {
    Int(static_cast<uint32_t>(S.size()));
    bytes += S;
    return *this;
  }
  // The order is the item type 1, label, type, kind, content and the indent flag. It fits kinds
  // with one content string; the before and after kind has two and is spelled out by hand where
  // needed.
  TBinaryBuilder& Clip(std::string_view Label, std::string_view Text, uint8_t Kind = 0) {
    return Byte(1).Str(Label).Str("").Byte(Kind).Str(Text).Byte(0);
  }
  std::string bytes;
};

TEST(ClipBinary, ReadsFoldersClipsAndRecycledClips) {
  TBinaryBuilder b;
  b.Header().Str("Root").Int(3);
  b.Clip("", "caf\xe9");
  // Item type 0 is a folder: label, item count, then the items. Its single item has type 2, a
  // recycled clip, laid out like a clip with the recycling date added at the end. Kind 3 brings
  // two strings, and the 1 after them is the indent flag.
  b.Byte(0).Str("Sub").Int(1).Byte(2).Str("R").Str("type").Byte(3).Str("<").Str(">").Byte(1).Int(45000);
  b.Clip("L", "");
  TClipFile file;
  // Strings in the binary form are single bytes in the default code page. It has to be set before
  // loading for the byte E9 to become the accented letter under 1252.
  InitDefaultDataFormats(1252);
  Load(file, b.bytes);
  // The sorted byte sets the method but reading does not reorder: "Sub" stays ahead of "L", as in
  // the file.
  EXPECT_EQ(file.Sort, TClipSort::AZ);
  EXPECT_EQ(file.Label, u"Root");
  ASSERT_EQ(file.ItemCount(), 3);
  EXPECT_EQ(static_cast<TClip*>(file.First())->Text, u"caf\u00e9");
  auto* sub = static_cast<TClipFolder*>(file.First()->Next());
  EXPECT_EQ(sub->Label, u"Sub");
  auto* recycled = dynamic_cast<TRecycledClip*>(sub->First());
  ASSERT_NE(recycled, nullptr);
  EXPECT_EQ(recycled->OmbType, u"type");
  EXPECT_EQ(recycled->Before, u"<");
  EXPECT_EQ(recycled->After, u">");
  EXPECT_TRUE(recycled->Indent);
  EXPECT_EQ(recycled->RecycledDate, 45000);
  EXPECT_EQ(file.Last()->GetCaption(), u"L");
}

TEST(ClipBinary, Errors) {
  const std::u16string notOurs = u"The file is not an Ombrel Collection file";
  const auto withHeader = [](const std::function<void(TBinaryBuilder&)>& Body) {
    TBinaryBuilder b;
    b.Header().Str("");
    Body(b);
    return b.bytes;
  };
  EXPECT_EQ(LoadError("OmbCol" + std::string("\x01\x01\x01", 3)), notOurs);
  // Here a newer version is refused although the reading is lenient, unlike version 3.0 of the XML
  // form.
  EXPECT_EQ(LoadError(TBinaryBuilder().Header(2).Str("").Int(0).bytes),
            u"The Ombrel Collection was created with a more recent version of Ombrel.  Please upgrade your copy of "
            u"Ombrel.");
  EXPECT_EQ(LoadError(TBinaryBuilder().Header(1, 2).Str("").Int(0).bytes), notOurs);
  // The sorted byte may be 0, while the byte before it has to be 1.
  EXPECT_EQ(LoadError(TBinaryBuilder().Header(1, 1, 0).Str("").Int(0).bytes), u"");
  // An unknown item type stops the reading instead of repeating the previous item.
  EXPECT_EQ(LoadError(withHeader([](TBinaryBuilder& b) { b.Int(2).Clip("", "a").Byte(7).Clip("", "b"); })), notOurs);
  // Counts beyond the bytes that are left are refused before anything is allocated.
  EXPECT_EQ(LoadError(withHeader([](TBinaryBuilder& b) { b.Int(0x7FFFFFFF); })), notOurs);
  // The large count is now the length of the clip's label, so the limit has to hold for strings as
  // well as for item counts.
  EXPECT_EQ(LoadError(withHeader([](TBinaryBuilder& b) { b.Int(1).Byte(1).Int(0x7FFFFFFF).Str("x"); })), notOurs);
  // A string count of 2^31 is negative as a signed count: an empty string.
  TClipFile file;
  // The fields after the label must still line up: an empty type, kind 0, the text and the indent
  // flag. Reading "text" proves that the negative count consumed no bytes.
  Load(file,
       withHeader([](TBinaryBuilder& b) { b.Int(1).Byte(1).Int(0x80000000u).Str("").Byte(0).Str("text").Byte(0); }));
  ASSERT_EQ(file.ItemCount(), 1);
  EXPECT_EQ(static_cast<TClip*>(file.First())->Label, u"");
  EXPECT_EQ(static_cast<TClip*>(file.First())->Text, u"text");
  // Cut short anywhere.
  const std::string whole = withHeader([](TBinaryBuilder& b) { b.Int(1).Clip("label", "text"); });
  // Every proper prefix fails, from no bytes at all to all but the last one, so no trailing field
  // is optional. The full document is read afterwards to show that the cuts alone cause the
  // errors.
  for (size_t n = 0; n < whole.size(); ++n) EXPECT_EQ(LoadError(whole.substr(0, n)), notOurs) << n;
  EXPECT_EQ(LoadError(whole), u"");
}

// ---- Hostile nesting

TEST(ClipHostile, DeepNestingIsRefusedWithoutRecursion) {
  // Far beyond the limit of 256, and deep enough that one call per level would endanger the stack
  // before the limit could be reported.
  constexpr int kDepth = 100000;
  std::string xml;
  for (int i = 0; i < kDepth; ++i) xml += "<folder>";
  xml += "<clip><text>x</text></clip>";
  for (int i = 0; i < kDepth; ++i) xml += "</folder>";
  const std::u16string tooDeep = u"Folders are nested deeper than 256 levels";
  EXPECT_EQ(LoadError(Collection("<collection>" + xml + "</collection>")), tooDeep);

  TBinaryBuilder b;
  b.Header().Str("").Int(1);
  // Each folder announces exactly one item, the next folder, so the counts are plausible and only
  // the depth can be the reason for the refusal.
  for (int i = 0; i < kDepth; ++i) b.Byte(0).Str("").Int(1);
  b.Clip("", "x");
  EXPECT_EQ(LoadError(b.bytes), tooDeep);

  // A lowered limit: three folders with content below the collection read, a fourth does not.
  const std::string three = "<folder><folder><folder><clip/></folder></folder></folder>";
  TClipFile shallow;
  shallow.MaxDepth = 3;
  Load(shallow, Collection("<collection>" + three + "</collection>"));
  EXPECT_EQ(shallow.ClipCount(), 1);
  TClipFile deeper;
  deeper.MaxDepth = 3;
  // One more folder around the same three is the fourth level, and the message names the lowered
  // limit instead of 256.
  EXPECT_EQ(ErrorOf([&] { Load(deeper, Collection("<collection><folder>" + three + "</folder></collection>")); }),
            u"Folders are nested deeper than 3 levels");
  TBinaryBuilder four;
  four.Header().Str("").Int(1);
  for (int i = 0; i < 4; ++i) four.Byte(0).Str("").Int(1);
  four.Clip("", "x");
  TClipFile binary;
  // The same bytes are read with limit 4 and refused with 3, so the limit itself is still an
  // allowed depth and both forms count alike.
  binary.MaxDepth = 4;
  Load(binary, four.bytes);
  EXPECT_EQ(binary.ClipCount(), 1);
  binary.MaxDepth = 3;
  EXPECT_EQ(ErrorOf([&] { Load(binary, four.bytes); }), u"Folders are nested deeper than 3 levels");
}

// A tree that deep built in memory is counted, copied, dated, written and freed without recursion.
TEST(ClipHostile, DeepTreeInMemory) {
  constexpr int kDepth = 100000;
  auto file = std::make_unique<TClipFile>();
  TClipFolder* f = file.get();
  // Each new folder becomes the parent of the next, which gives a single chain with one item per
  // level.
  for (int i = 0; i < kDepth; ++i) f = f->Add<TClipFolder>(u"d");
  // The date set at the bottom has to climb through all 100000 folders to reach the file.
  AddClip(*f, u"bottom", At(2024, 2, 2));
  EXPECT_EQ(file->ClipCount(), 1);
  EXPECT_EQ(file->Oldest, At(2024, 2, 2));
  auto copy = file->Clone(true);
  EXPECT_EQ(static_cast<TClipFolder&>(*copy).ClipCount(), 1);
  TMemoryStream out;
  file->SaveToStream(out, false, false);
  // The depth limit applies to reading only; writing goes through. An opening folder tag takes at
  // least 8 characters, so more than 800000 bytes show that the levels were written.
  EXPECT_GT(out.Size(), kDepth * 8);
  // The original is freed before the copy, so the copy must own its whole tree; each release takes
  // down the full chain.
  file.reset();
  copy.reset();
}

}  // namespace
