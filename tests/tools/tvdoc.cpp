// tvdoc: the text of a Word 97-2003 document, as the Word conversion route appends it, in UTF-8 on stdout.
//
//   tvdoc FILE                 the text (exit 2 when FILE is no compound file, 3 when password-protected)
//   tvdoc --lines FILE         every output line of the reader, each as "[n] text" with CR and LF shown
//   tvdoc --summary FILE       the summary information that the reader found
//   tvdoc --list FILE          the compound file's directory, storage by storage, with stream sizes
//   tvdoc --write-sample FILE  writes a small document made by the tests' compound file writer
// Errors print their message on stderr and exit 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/WordFileBuilder.h"
#include "convert/CompoundFile.h"
#include "convert/MSWord.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"

namespace {

void Print(const std::u16string& s) {
  std::string u = plat::Utf16ToUtf8(s);
  std::fwrite(u.data(), 1, u.size(), stdout);
}

std::u16string Shown(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'\r')
      out += u"\\r";
    else if (c == u'\n')
      out += u"\\n";
    else
      out.push_back(c);
  }
  return out;
}

void List(const TCompoundFile& f) {
  std::vector<std::pair<uint32_t, std::u16string>> work{{TCompoundFile::kRootEntry, u""}};
  while (!work.empty()) {
    auto [storage, path] = work.back();
    work.pop_back();
    for (uint32_t e : f.Elements(storage)) {
      const TCompoundEntry& entry = f.Entry(e);
      std::u16string name = path + u"/" + Shown(entry.Name);
      for (char16_t& c : name)
        if (c < 32) c = u'?';
      Print(name);
      if (entry.IsStorage()) {
        std::printf("/\n");
        work.push_back({e, name});
      } else {
        std::printf(" %llu\n", static_cast<unsigned long long>(entry.Size));
      }
    }
  }
}

std::string SampleDocument() {
  testsupport::TWordDocSpec spec;
  spec.Pieces = {{u"Sample text.\r", true, {}},
                 {u"Greek \u03b1\u03b2\u03b3, Cyrillic \u0436, CJK \u4e2d\u6587, emoji \U0001F600.\r", false, {}},
                 {u"a\x07"
                  u"b\x07\x07",
                  false,
                  {}},
                 {u"\x13 HYPERLINK \"http://example.invalid\" \x14site\x15 page \x13 PAGE \x14"
                  u"3\x15\r",
                  false,
                  {}}};
  spec.SummaryInformation = testsupport::BuildPropertySet(
      {{4, 30, std::string("\x06\0\0\0Smith\0", 10)}, {2, 30, std::string("\x05\0\0\0Note\0", 9)}});
  return testsupport::BuildWordFile(spec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 ||
        (argc == 3 && (mode == "--lines" || mode == "--summary" || mode == "--list" || mode == "--write-sample")))) {
    std::fprintf(stderr, "usage: tvdoc [--lines|--summary|--list|--write-sample] FILE\n");
    return 64;
  }
  std::u16string file = plat::FileNameToUnicode(argv[argc - 1]);
  try {
    if (mode == "--write-sample") {
      std::string bytes = SampleDocument();
      TFileStream out(file, TFileStream::fmCreate);
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      return 0;
    }
    if (mode == "--list") {
      TCompoundFile f(file);
      List(f);
      return 0;
    }
    if (mode.empty()) {
      std::u16string text;
      if (!ReadWordDocumentText(file, text)) return 2;
      Print(text);
      return 0;
    }
    TMSWordDocument doc;
    doc.LoadFromFile(file);
    if (mode == "--lines") {
      std::printf("version %d%s\n", doc.DocVersion(), doc.IsPasswordProtected() ? " password-protected" : "");
      for (int i = 0; i < doc.Lines().Count(); ++i) {
        std::printf("[%d] ", i);
        Print(Shown(doc.Lines().Get(i)));
        std::printf("\n");
      }
    } else {
      const TWordSummaryInformation& s = doc.SummaryInformation;
      const std::pair<const char*, const std::u16string*> texts[] = {
          {"Title", &s.Title},       {"Subject", &s.Subject},   {"Author", &s.Author},
          {"Keywords", &s.Keywords}, {"Comments", &s.Comments}, {"LastAuthor", &s.LastAuthor},
          {"AppName", &s.AppName},   {"Company", &s.Company},   {"Manager", &s.Manager}};
      for (const auto& [name, value] : texts) {
        if (value->empty()) continue;
        std::printf("%s: ", name);
        Print(*value);
        std::printf("\n");
      }
      std::printf("Pages: %d Words: %d Chars: %d EditTime: %d\n", s.PageCount, s.WordCount, s.CharCount, s.EditTime);
    }
    return 0;
  } catch (const EConvertPassword& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
