// What a drag of an editor's selection offers: the types in their order, the collection, clip, editor data and
// text they carry, the column block of a column selection, the web address of a one-line address text, and the
// reading of clips and collections that other programs drop (clip texts in order, damaged and hostile input).
#include <gtest/gtest.h>

#include <QMimeData>
#include <string>

#include "dropeditor_fixture.h"
#include "editorservices/ClipboardExt.h"
#include "editorservices/ClipboardFormats.h"
#include "platform/stream.h"

namespace {

using namespace droptest;
using namespace edsvc;

QString Mime(TClipFormat F) { return QString::fromLatin1(MimeOf(F)); }

std::string Bytes(const QByteArray& B) { return std::string(B.constData(), static_cast<size_t>(B.size())); }

// The mime data a drag of the whole text (one selection from 0 to its end) offers.
std::unique_ptr<QMimeData> DragOfAll(TDropFixture& F) {
  F.E->SelectOffsets(false, 0, F.Buffer->Size);
  return F.Drop->PrepareDrag();
}

TEST(DropEditorSource, OneLineAddressesAreOfferedAsURLs) {
  struct TCase {
    const char* Text;
    const char* URL;  // null: none offered
  };
  const TCase cases[] = {
      {"www.example.com/a?b=1", "http://www.example.com/a?b=1"},
      {"'https://example.com/a b'", "'https://example.com/a b'"},  // offered with its quotes
      {"\"www.example.com\"", "http://www.example.com"},           // the quotes go with "www."
      {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
      {"ftp:files.example.com", "ftp:files.example.com"},
      {"file:///etc/hosts", "file:///etc/hosts"},
      {"https://a.example\nwww.b.example", nullptr},  // two lines
      {"www.example.com\n", nullptr},                 // a line break at the end is a second line
      {"'https://example.com\"", nullptr},            // quotes that do not match
      {"see www.example.com", nullptr},
      {"file:/etc/hosts", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TDropFixture f(c.Text);
    const std::unique_ptr<QMimeData> mime = DragOfAll(f);
    ASSERT_TRUE(mime);
    const QString uriList = QString::fromLatin1(kURLMime);
    if (c.URL == nullptr) {
      EXPECT_FALSE(mime->hasFormat(uriList));
      continue;
    }
    ASSERT_TRUE(mime->hasFormat(uriList));
    EXPECT_EQ(Bytes(mime->data(uriList)), std::string(c.URL) + "\r\n");
  }
}

TEST(DropEditorSource, ADragOffersTheTextInEveryFormat) {
  TDropFixture f("first line\nsecond line\nthird");
  f.E->SelectOffsets(false, 6, 18);  // "line\nsecond "
  const std::unique_ptr<QMimeData> mime = f.Drop->PrepareDrag();
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->formats(), QStringList({Mime(TClipFormat::Collection), Mime(TClipFormat::Clip),
                                          Mime(TClipFormat::EditorData), QStringLiteral("text/plain")}));
  EXPECT_EQ(mime->text(), QStringLiteral("line\nsecond "));

  // The editor data keeps the bytes and their format.
  const TVQEditorDataPtr data = DroppedEditorData(mime->data(Mime(TClipFormat::EditorData)));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->DataFormat, dfUtf8);
  EXPECT_EQ(edtext::BufferBytes(*data), "line\nsecond ");

  // The collection holds one text clip; the clip document is that clip.
  TClipFile file;
  TMemoryStream in(Bytes(mime->data(Mime(TClipFormat::Collection))));
  file.LoadFromStream(in, true, false);
  ASSERT_EQ(file.ItemCount(), 1);
  const auto* clip = dynamic_cast<const TClip*>(file.First());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Kind, TClipKind::Text);
  EXPECT_EQ(clip->Text, u"line\nsecond ");
  const std::optional<TEditorClip> single = ReadClipDocument(Bytes(mime->data(Mime(TClipFormat::Clip))));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->Text, u"line\nsecond ");

  // Nothing to drag without a selection.
  f.E->ClearSelection();
  EXPECT_FALSE(f.Drop->PrepareDrag());
}

TEST(DropEditorSource, AColumnSelectionCarriesItsBytesInTheColumnType) {
  TDropFixture f("abcd\nefgh\nijkl");
  f.E->SelectOffsets(true, 1, 8);  // columns 1 to 3 of the first two lines
  const std::unique_ptr<QMimeData> mime = f.Drop->PrepareDrag();
  ASSERT_TRUE(mime);
  ASSERT_TRUE(mime->hasFormat(Mime(TClipFormat::ColumnSelection)));
  const TVQEditorDataPtr block = DroppedEditorData(mime->data(Mime(TClipFormat::ColumnSelection)));
  ASSERT_TRUE(block);
  std::u16string text;
  block->GetText(text);
  EXPECT_EQ(text.substr(0, 2), u"bc");
  EXPECT_NE(text.find(u"fg"), std::u16string::npos);
  // A second drag of a stream selection no longer offers the column type.
  f.E->SelectOffsets(false, 1, 3);
  EXPECT_FALSE(f.Drop->PrepareDrag()->hasFormat(Mime(TClipFormat::ColumnSelection)));
}

// ---- Reading what other programs drop

const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
const std::string kRoot = R"(<omb:ombrel xmlns:omb="urn:velmora:ombrel:2.0" version="2.0">)";
const std::string kRootEnd = "</omb:ombrel>";

QByteArray Document(const std::string& Body) { return QByteArray::fromStdString(kDecl + kRoot + Body + kRootEnd); }

TEST(DropEditorFormats, ClipTextsWalkTheCollectionInOrder) {
  QMimeData mime;
  mime.setData(Mime(TClipFormat::Collection),
               Document("<collection><folder><clip><text>a</text></clip>"
                        "<clip kind=\"beforeafter\"><before>&lt;</before><after>&gt;</after></clip></folder>"
                        "<clip><text>b</text></clip>"
                        "<clip kind=\"beforeafter\"><before>[</before><after>]</after></clip></collection>"));
  mime.setText(QStringLiteral("ignored"));
  TClipFileDataFormat format;
  ASSERT_TRUE(format.ReadFrom(mime));
  std::u16string before, after;
  format.GetClipTexts(before, after);
  EXPECT_EQ(before, u"a\r\n<\r\nb\r\n[");
  EXPECT_EQ(after, u"]\r\n>");
  // Without data of its own the format's data is the clip texts.
  std::u16string text;
  format.GetData()->GetText(text);
  EXPECT_EQ(text, u"a\r\n<\r\nb\r\n[]\r\n>");
}

TEST(DropEditorFormats, DamagedOrHostileInputFallsBackToTheNextType) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<folder>";
  deep += "<clip><text>x</text></clip>";
  for (int i = 0; i < 1000; ++i) deep += "</folder>";
  struct TCase {
    const char* Name;
    TClipFormat Format;
    QByteArray Bytes;
    std::u16string Expected;  // the texts read (Before)
  };
  const TCase cases[] = {
      {"nesting beyond the limit", TClipFormat::Collection, Document("<collection>" + deep + "</collection>"),
       u"fallback"},
      {"a collection cut short keeps what was read", TClipFormat::Collection,
       QByteArray::fromStdString(kDecl + kRoot + "<collection><clip><text>kept</text></clip><clip><text>lo"), u"kept"},
      {"a clip that does not parse", TClipFormat::Clip, Document("<clip><text>x</tex></clip>"), u"fallback"},
      {"a clip stream that is not XML", TClipFormat::Clip, QByteArray("\x01\x02garbage"), u"fallback"},
      {"an editor data block cut short", TClipFormat::EditorData, QByteArray("\x03\x06", 2), u"fallback"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QMimeData mime;
    mime.setData(Mime(c.Format), c.Bytes);
    mime.setText(QStringLiteral("fallback"));
    TClipFileDataFormat format;
    ASSERT_TRUE(format.ReadFrom(mime));
    std::u16string before, after;
    format.GetClipTexts(before, after);
    if (before.empty()) format.GetData()->GetText(before);
    EXPECT_EQ(before, c.Expected);
  }
}

}  // namespace
