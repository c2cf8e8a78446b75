// tvstore: makes the stored documents observable from outside the code.
//
//   tvstore FILE          reads the stored document FILE and writes it back, in the current version (4.2), on
//                         standard output
//   tvstore --list FILE   scans what the document selects and prints the included files in run order, one path
//                         per line ("outer::inner" inside archives; an archive that is not searched inside is
//                         one line)
//
// The kind of document comes from its file element; each kind is one row of kKinds (its element, how it is
// read, written back and listed), so later kinds are one row each. Known now: file selections
// ("fileselectionfile"). Archive formats come from the default preferences.
//
// Exit status: 0 on success; 2 when the file cannot be read or holds no known document (the reader's message on
// standard error, exactly), or for a bad command line.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "convert/TarvexConvertPrefs.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexTypes.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace {

constexpr int kExitOk = 0, kExitError = 2;

// Standard output as a stream for the XML writer.
class TStdoutStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), stdout));
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  int64_t Size() override { return 0; }
  void SetSize(int64_t) override {}
};

void PrintLine(const std::u16string& Text) {
  const std::string bytes = plat::UnicodeToFileName(Text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
}

// Globs every drive of a selection and prints its included files in run order.
void ListSelection(TTarvexFileSelection& Selection) {
  if (Selection.ImportList->HasListings()) Selection.ImportList->Import(Selection);
  for (int d = 0; d < Selection.GetDriveCount(); ++d) {
    TFSDrive* drive = Selection.GetDrive(d);
    if (!drive->Exists || !drive->HasMarks) continue;
    TFSGlobCallbacks callbacks;
    callbacks.OnError = [](const std::u16string& Path, const std::u16string& Message) {
      std::fprintf(stderr, "%s: %s\n", plat::UnicodeToFileName(Path).c_str(), plat::Utf16ToUtf8(Message).c_str());
    };
    drive->Glob(true, false, callbacks);
    // Files first in each folder, then archives and folders in name order; an archive that is not searched
    // inside counts as one file.
    std::vector<TFSFolder*> stack{drive};
    while (!stack.empty()) {
      TFSFolder* f = stack.back();
      stack.pop_back();
      if (f->IsArchive() && !IsArchiveSearched(&Selection, static_cast<TFSArchive*>(f))) {
        if (f->HasIncluded) PrintLine(f->GetPath(false));
        continue;
      }
      for (auto& file : f->Files)
        if (file->Included) PrintLine(file->GetPath(false));
      // Archives before folders: the stack takes the folders first.
      for (bool archives : {false, true})
        for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it)
          if ((*it)->HasIncluded && (*it)->IsArchive() == archives) stack.push_back(it->get());
    }
  }
}

struct TDocumentKind {
  std::u16string_view Element;
  // Reads the document whose file element was just read; writes it back; lists what it selects.
  std::function<void(TTarvexXMLReader& Reader, bool List)> Handle;
};

const TDocumentKind kKinds[] = {
    {u"fileselectionfile",
     [](TTarvexXMLReader& Reader, bool List) {
       std::unique_ptr<TTarvexFileSelection> selection = TTarvexFileSelection::CreateFromXML(Reader);
       if (List) {
         ListSelection(*selection);
         return;
       }
       TStdoutStream out;
       TTarvexXMLWriter writer(out, true);
       WriteXMLFileStart(writer, "fileselectionfile");
       selection->SaveToXML(writer, fssMarks);
       WriteXMLFileEnd(writer, "fileselectionfile");
     }},
};

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list")
      list = true;
    else if (file.empty() && !a.empty() && a[0] != '-')
      file = a;
    else
      file.clear(), i = argc;
  }
  if (file.empty()) {
    std::fputs("usage: tvstore [--list] FILE\n", stderr);
    return kExitError;
  }
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  const std::u16string name = plat::FileNameToUnicode(file);
  try {
    TFileStream stream(name, TFileStream::fmOpenRead);
    TTarvexXMLReader reader(stream);
    ReadXMLFileStart(reader, name);
    for (const TDocumentKind& kind : kKinds) {
      if (reader.Name != kind.Element) continue;
      kind.Handle(reader, list);
      std::fflush(stdout);
      return kExitOk;
    }
    std::fprintf(stderr, "%s\n",
                 plat::Utf16ToUtf8(u"The file does not hold a document tvstore knows: " + name).c_str());
    return kExitError;
  } catch (const Exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
}
