// tvstore: makes the stored documents observable from outside the code.
//
//   tvstore FILE              reads the stored document FILE and writes it back, in the current version (4.2),
//                             on standard output
//   tvstore --as KIND FILE    reads FILE through the loader of KIND whatever it holds (to show that loader's
//                             refusals and hints, or what it takes from another kind) and writes that back
//   tvstore --list FILE       scans what the document selects and prints the included files in run order, one
//                             path per line ("outer::inner" inside archives; an archive that is not searched
//                             inside is one line)
//   tvstore --describe FILE   prints the title and the description of an action or a sequence
//   tvstore --validate FILE   checks that the document is well-formed as any XML 1.0 parser reads it (what our
//                             lenient reader still takes from earlier versions is refused here), then checks
//                             its action; when a rule fails prints its title and message (as plain text)
//
// KIND is one of fileselection, action, results, sequence, undo, library. Without --as the kind comes from the
// file element (a file of the older binary form is read as an action). Each kind is one row of kKinds: its
// name, its file element, how it is read (through the loader of that kind where there is one) and how it is
// written back. Sequences are read and written with their step results when the file name ends in ".tvsr".
// Archive formats come from the default preferences.
//
// Exit status: 0 on success; 2 when the file cannot be read, holds no known document or not what the option
// needs (the reader's message on standard error, exactly), or for a bad command line; 3 when --validate finds a
// rule that fails.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "convert/TarvexConvertPrefs.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexDescriptions.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexLibrary.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexTypes.h"
#include "model/TarvexUndo.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQXMLcheck.h"

namespace {

constexpr int kExitOk = 0, kExitError = 2, kExitInvalid = 3;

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

// Text for a terminal: CR LF pairs become line feeds.
void PrintText(std::u16string_view Text) {
  std::u16string plain;
  for (size_t i = 0; i < Text.size(); ++i)
    if (!(Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')) plain += Text[i];
  const std::string bytes = plat::Utf16ToUtf8(plain);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
}

// The HTML message of a validation rule as plain text: tags dropped, the escapes of EscapeHTMLText undone.
std::u16string StripHTML(std::u16string_view Html) {
  static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}, {u"&amp;", u'&'}};
  std::u16string text;
  for (size_t i = 0; i < Html.size();) {
    if (Html[i] == u'<') {
      const size_t end = Html.find(u'>', i);
      if (end == std::u16string_view::npos) break;
      i = end + 1;
      continue;
    }
    bool entity = false;
    for (const auto& [name, c] : kEntities)
      if (Html.substr(i, name.size()) == name) {
        text += c, i += name.size(), entity = true;
        break;
      }
    if (!entity) text += Html[i++];
  }
  return text;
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

// Whatever a kind's reader gave; the members the kind does not fill stay empty.
struct TDocument {
  std::unique_ptr<TTarvexFileSelection> Selection;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexResults> Results;
  TResultsOptions Options;
  std::unique_ptr<TTarvexSequence> Sequence;
  bool WithResults = false;
  std::unique_ptr<TTarvexUndo> Undo;
  std::unique_ptr<TTarvexLibrary> Library;
};

void WriteSelectionElement(TTarvexXMLWriter& Writer, TTarvexFileSelection& Selection, TFSSaveScope Scope) {
  Writer.WriteOpeningTag("fileselection");
  Selection.SaveToXML(Writer, Scope);
  Writer.WriteClosingTag("fileselection");
}

// Whether the file name ends in Tail (lower-case ASCII), in any case.
bool EndsWith(std::u16string_view Text, std::u16string_view Tail) {
  if (Text.size() < Tail.size()) return false;
  for (size_t i = 0; i < Tail.size(); ++i) {
    char16_t c = Text[Text.size() - Tail.size() + i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != Tail[i]) return false;
  }
  return true;
}

struct TDocumentKind {
  std::string_view Name;        // for --as
  std::u16string_view Element;  // its file element
  std::function<void(const std::u16string& FileName, TDocument& Doc)> Read;
  std::function<void(TDocument& Doc, TStream& Out)> Write;
};

const TDocumentKind kKinds[] = {
    {"fileselection", u"fileselectionfile",
     [](const std::u16string& FileName, TDocument& Doc) { LoadFileSelectionFile(FileName, nullptr, Doc.Selection); },
     [](TDocument& Doc, TStream& Out) {
       TTarvexXMLWriter writer(Out, true);
       WriteXMLFileStart(writer, "fileselectionfile");
       Doc.Selection->SaveToXML(writer, fssMarks);
       WriteXMLFileEnd(writer, "fileselectionfile");
     }},
    {"action", u"actionfile",
     [](const std::u16string& FileName, TDocument& Doc) {
       LoadActionFile(FileName, nullptr, Doc.Selection, Doc.Action);
     },
     // The form the action loader reads: an optional selection, then the action.
     [](TDocument& Doc, TStream& Out) {
       TTarvexXMLWriter writer(Out, true);
       WriteXMLFileStart(writer, "actionfile");
       if (Doc.Selection) WriteSelectionElement(writer, *Doc.Selection, fssMarks);
       writer.WriteOpeningTag("action");
       Doc.Action->SaveToXML(writer, "action");
       WriteXMLFileEnd(writer, "actionfile");
     }},
    {"results", u"resultsfile",
     [](const std::u16string& FileName, TDocument& Doc) {
       LoadResultsFile(FileName, nullptr, Doc.Selection, Doc.Options, Doc.Results, Doc.Action);
     },
     [](TDocument& Doc, TStream& Out) {
       TResultsSelectionHooks hooks;
       hooks.Write = [&Doc](TTarvexXMLWriter& Writer) { WriteSelectionElement(Writer, *Doc.Selection, fssResults); };
       SaveResultsDocument(Out, *Doc.Results, Doc.Options, *Doc.Action, &hooks);
     }},
    {"sequence", u"sequencefile",
     [](const std::u16string& FileName, TDocument& Doc) {
       Doc.WithResults = EndsWith(FileName, u".tvsr");
       LoadSequenceFile(FileName, nullptr, Doc.Sequence, Doc.WithResults);
     },
     [](TDocument& Doc, TStream& Out) { Doc.Sequence->SaveToStream(Out, Doc.WithResults); }},
    {"undo", u"undofile",
     [](const std::u16string& FileName, TDocument& Doc) { Doc.Undo = TTarvexUndo::CreateFromFile(FileName); },
     [](TDocument& Doc, TStream& Out) { Doc.Undo->SaveToStream(Out); }},
    {"library", u"libraryfile",
     [](const std::u16string& FileName, TDocument& Doc) {
       TFileStream stream(FileName, TFileStream::fmOpenRead);
       Doc.Library = TTarvexLibrary::LoadFromStream(stream, FileName);
     },
     [](TDocument& Doc, TStream& Out) { Doc.Library->SaveToStream(Out); }},
};

const TDocumentKind* KindNamed(std::string_view Name) {
  for (const TDocumentKind& kind : kKinds)
    if (kind.Name == Name) return &kind;
  return nullptr;
}

// The kind a file holds by its file element; null for none tvstore knows. Raises the reader's exceptions.
const TDocumentKind* KindOfFile(const std::u16string& FileName) {
  TFileStream stream(FileName, TFileStream::fmOpenRead);
  if (IsOldBinaryFile(stream)) return KindNamed("action");
  TTarvexXMLReader reader(stream);
  ReadXMLFileStart(reader, FileName);
  for (const TDocumentKind& kind : kKinds)
    if (reader.Name == kind.Element) return &kind;
  return nullptr;
}

int Fail(const std::u16string& Message) {
  std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(Message).c_str());
  return kExitError;
}

enum class TMode { Write, List, Describe, Validate };

int Run(TMode Mode, const TDocumentKind& Kind, const std::u16string& Name) {
  TDocument doc;
  Kind.Read(Name, doc);
  switch (Mode) {
    case TMode::Write: {
      TStdoutStream out;
      Kind.Write(doc, out);
      return kExitOk;
    }
    case TMode::List:
      if (!doc.Selection) return Fail(u"The file holds no file selection to list: " + Name);
      ListSelection(*doc.Selection);
      return kExitOk;
    case TMode::Describe:
      if (doc.Sequence) {
        PrintText(doc.Sequence->GetTitle());
        PrintText(doc.Sequence->GetDescription());
      } else if (doc.Action) {
        PrintText(GetTitle(*doc.Action));
        PrintText(GetDescription(*doc.Action));
      } else {
        return Fail(u"The file holds no action or sequence to describe: " + Name);
      }
      return kExitOk;
    case TMode::Validate: {
      if (!doc.Action) return Fail(u"The file holds no action to validate: " + Name);
      std::u16string title, message;
      int32_t term = -1;
      if (doc.Action->CheckValid(title, message, &term)) return kExitOk;
      PrintText(title);
      PrintText(StripHTML(message));
      return kExitInvalid;
    }
  }
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  TMode mode = TMode::Write;
  const TDocumentKind* as = nullptr;
  std::string file;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const std::string a = argv[i];
    if (a == "--list")
      mode = TMode::List;
    else if (a == "--describe")
      mode = TMode::Describe;
    else if (a == "--validate")
      mode = TMode::Validate;
    else if (a == "--as" && i + 1 < argc)
      bad = !(as = KindNamed(argv[++i]));
    else if (file.empty() && !a.empty() && a[0] != '-')
      file = a;
    else
      bad = true;
  }
  if (bad || file.empty()) {
    std::fputs(
        "usage: tvstore [--list | --describe | --validate] [--as KIND] FILE\n"
        "  KIND: fileselection, action, results, sequence, undo, library\n",
        stderr);
    return kExitError;
  }
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  const std::u16string name = plat::FileNameToUnicode(file);
  try {
    if (mode == TMode::Validate) {
      TFileStream stream(name, TFileStream::fmOpenRead);
      if (!IsOldBinaryFile(stream)) {
        stream.SetPosition(0);
        const std::string fault = CheckXMLWellFormed(stream);
        if (!fault.empty()) return Fail(u"The file is not well-formed XML: " + plat::Utf8ToUtf16(fault));
      }
    }
    const TDocumentKind* kind = as ? as : KindOfFile(name);
    if (!kind) return Fail(u"The file does not hold a document tvstore knows: " + name);
    const int status = Run(mode, *kind, name);
    std::fflush(stdout);
    return status;
  } catch (const Exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
}
