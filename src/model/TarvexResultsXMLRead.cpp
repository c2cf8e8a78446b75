// Reading the "results" element back into a results model (version 4 documents, and the parts of version 3
// documents that live outside the "section" elements).
#include "model/TarvexResultsXMLRead.h"

#include <algorithm>

#include "model/PathExtract.h"
#include "model/TarvexAction.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "platform/strings.h"

namespace {

// Rebuilds a results model from its element: ReadXML takes the attributes, then hands the children
// one by one to a TResultsReader, which creates the records and adds them to the model. Source
// files have to come before targets, and contexts before matches, because their numbers are turned
// into pointers as soon as they are read. Collected global entries and bookmarks are queued
// instead, and Finish resolves them once the last child is in. Grouped unique entries are derived
// from the matches where a file has details, so stale groupings are refreshed before a number is
// looked up in them.
constexpr std::u16string_view kFilesBeforeTargets =
    u"All <file> elements must appear before all <targetfile> elements in the Results type.";
constexpr std::u16string_view kContextOrder =
    u"Context references firstcontextextra, firstcontext, lastcontext, and lastcontextextra must increase in that "
    u"order in elements of type ResultsMatch.";

[[noreturn]] void Raise(std::u16string Message) { throw EVQXMLReader(std::move(Message)); }

// A number read from a document and used as an index into a list of Count entries.
size_t CheckedIndex(const TVQXMLReader& Reader, int64_t Value, size_t Count) {
  // With a Count of 3 the values 0 to 2 pass; with an empty list none does. The message quotes
  // Reader.Value, so the call has to come while that attribute is still the current one.
  if (Value < 0 || static_cast<uint64_t>(Value) >= Count) RaiseXMLInvalidValue(Reader.Value, u"index");
  return static_cast<size_t>(Value);
}

// Links a record with the item of its path: a file item, else an archive item; any other item (a plain
// folder, a folder inside an archive) cannot stand for a results file.
template <class TRecord>
void LinkItem(TRecord& Record, const TResultsItemLookup& Lookup) {
  // Without a lookup or a name the record simply stays unlinked, as it does when the lookup finds
  // no item.
  if (!Lookup || Record.FileName.empty()) return;
  TFSItem* item = Lookup(Record.FileName);
  if (!item) return;
  // The item points back at the record; a source also gives the item its matched state.
  const auto pointBack = [&Record](auto* Item) {
    // Matched comes from an attribute of the file element, and attributes are read before the file
    // name child, so its value is already set here.
    if constexpr (std::is_same_v<TRecord, TResultsFileSource>) {
      Item->SetSourceResults(&Record);
      Item->Matched = Record.Matched;
    } else {
      Item->SetTargetResults(&Record);
    }
  };
  if (auto* file = dynamic_cast<TFSFile*>(item)) {
    Record.FileItem = file;
    pointBack(file);
  } else if (auto* archive = dynamic_cast<TFSArchive*>(item)) {
    Record.ArchiveItem = archive;
    pointBack(archive);
  } else {
    Raise(u"\"" + Record.FileName + u"\" in the results is a folder, not a file or an archive");
  }
}

// One numbered reference of an element: its value, whether it was given, and its text for messages.
struct TReference {
  // Given tells a missing attribute from one that holds -1. Text keeps the wording for messages,
  // because the reader's own Value changes with the next attribute.
  int64_t Value = -1;
  bool Given = false;
  std::u16string Text;
};

// Reads an element whose only attributes are the references named A and B.
void ReadReferences(TTarvexXMLReader& Reader, std::u16string_view Type, std::u16string_view A, TReference& RefA,
                    std::u16string_view B, TReference& RefB) {
  ReadXMLAttributes(Reader, Type, [&](TVQXMLReader& R) {
    TReference* ref = R.Name == A ? &RefA : (R.Name == B ? &RefB : nullptr);
    if (!ref) return false;
    ref->Value = XMLValueAsInt64(R);
    ref->Text = R.Value;
    ref->Given = true;
    return true;
  });
}

// A collected reference to a global entry, waiting for Finish. Slot is the index of the null
// pointer that holds its place in Target->Collected, and Value is the original text for the error
// message.
struct TDeferredCollected {
  TResultsFileTarget* Target;
  size_t Slot;
  int64_t Unique;
  std::u16string Value;
};

// The numbers of one bookmark element as read, where -1 stands for an attribute that was not
// given. They are not checked until Finish.
struct TDeferredBookmark {
  int Slot;
  int64_t File = -1, FileTarget = -1, Match = -1, Context = -1, Unique = -1;
};

// Serves one results element: the Read methods run in document order, then Finish runs once. It
// keeps references to the model and the lookup, so both must outlive it.
class TResultsReader {
 public:
  TResultsReader(TTarvexResults& Results, const TResultsItemLookup& Lookup, bool V3)
      : r_(Results), lookup_(Lookup), v3_(V3) {}

  void ReadSource(TTarvexXMLReader& Reader);
  void ReadTarget(TTarvexXMLReader& Reader);
  void ReadVersion3Target(TTarvexXMLReader& Reader);
  void ReadGlobal(TTarvexXMLReader& Reader);
  void ReadBookmark(TTarvexXMLReader& Reader);
  void Finish();

 private:
  void ReadContext(TTarvexXMLReader& Reader, TResultsFileSource& File);
  void ReadMatch(TTarvexXMLReader& Reader, TResultsFileSource& File);
  void ReadUnique(TTarvexXMLReader& Reader, TResultsUniqueMatch& U, bool Binary, std::u16string_view Type, bool Global);
  void ReadReplacement(TTarvexXMLReader& Reader, TResultsFileTarget& T, int32_t Number);
  void ReadCollected(TTarvexXMLReader& Reader, TResultsFileTarget& T, int32_t Number);
  TResultsFileSource& FileOf(const TVQXMLReader& Reader, int64_t Number) {
    return *r_.SourceFiles.GetItem(
        static_cast<int32_t>(CheckedIndex(Reader, Number, static_cast<size_t>(r_.SourceFiles.Count()))));
  }
  // Unique numbers count in the refreshed list, so this has to run before such a number is checked
  // or used; for a file read with details the list is empty until then.
  void BringFileUniquesUpToDate(TResultsFileSource& F) {
    if (F.GroupingStale || F.CountOrderStale) F.UpdateUniqueMatches(r_.CaseSensitive, r_.ActionType == atCollect);
  }

  TTarvexResults& r_;
  const TResultsItemLookup& lookup_;
  bool v3_;
  std::vector<TDeferredCollected> collected_;
  std::vector<TDeferredBookmark> bookmarks_;
  // Counts bookmark elements including those beyond the last slot, so that an element's place in
  // the document decides its slot.
  int bookmarkElements_ = 0;
};

// Setting HasDetails makes ReadSource drop stored unique entries in favour of those grouped from
// the matches.
void TResultsReader::ReadContext(TTarvexXMLReader& Reader, TResultsFileSource& File) {
  auto c = std::make_unique<TResultsContext>();
  c->Source = &File;
  ReadXMLAttributes(Reader, u"ResultsContext", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"filestart")
      c->FileStart = XMLValueAsInt64(R);
    else if (n == u"filestop")
      c->FileStop = XMLValueAsInt64(R);
    else if (n == u"targetstart")
      c->TargetStart = XMLValueAsInt64(R);
    else if (n == u"targetstop")
      c->TargetStop = XMLValueAsInt64(R);
    else if (n == u"contextnumber")
      c->ContextNumber = ResultsValueAsInt32(R);
    else if (n == u"sectionstep")
      c->SectionStep = ResultsValueAsInt32(R);
    else if (n == u"mainstep")
      c->MainStep = ResultsValueAsInt32(R);
    else
      return false;
    return true;
  });
  ReadXMLChildren(Reader, u"context", u"ResultsContext", [&](TTarvexXMLReader& R) {
    if (R.Name == u"text")
      R.ReadTextElement(u"text", c->Text);
    else if (R.Name == u"bytes")
      R.ReadHexElement(u"bytes", Into(c->Bytes));
    else
      return false;
    return true;
  });
  File.AdoptContext(std::move(c));
  File.HasDetails = true;
}

// Context references are indexes into File.Contexts, so the contexts must already have been read.
// They are collected as numbers first and turned into pointers only after their order has been
// checked.
void TResultsReader::ReadMatch(TTarvexXMLReader& Reader, TResultsFileSource& File) {
  auto m = std::make_unique<TResultsMatch>();
  m->Source = &File;
  int64_t first = -1, last = -1, firstExtra = -1, lastExtra = -1;
  const auto contextRef = [&](TVQXMLReader& R) -> int64_t {
    int64_t v = -1;
    // A value that is no number becomes -1 and so gets the same message about context indexes as
    // one that is out of range.
    try {
      v = XMLValueAsInt64(R);
    } catch (const EVQXMLReader&) {
      v = -1;
    }
    if (v < 0 || static_cast<uint64_t>(v) >= File.Contexts.size())
      Raise(u"Value \"" + R.Value + u"\" for attribute \"" + R.Name +
            u"\" is not a valid index to a <context> element in the ResultsFile type.  All <context> elements must "
            u"appear before all <match> elements in elements of type ResultsFile.");
    return v;
  };
  ReadXMLAttributes(Reader, u"ResultsMatch", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"searchterm")
      m->SearchTerm = ResultsValueAsInt32(R);
    else if (n == u"filestart")
      m->FileStart = XMLValueAsInt64(R);
    else if (n == u"filestop")
      m->FileStop = XMLValueAsInt64(R);
    else if (n == u"targetstart")
      m->TargetStart = XMLValueAsInt64(R);
    else if (n == u"targetstop")
      m->TargetStop = XMLValueAsInt64(R);
    else if (n == u"contextstart")
      m->ContextStart = ResultsValueAsInt32(R);
    else if (n == u"contextstop")
      m->ContextStop = ResultsValueAsInt32(R);
    else if (n == u"firstcontext") {
      first = contextRef(R);
      // A single reference stands for both ends: firstcontext 2 alone gives 2 to 2. If lastcontext
      // 4 follows, only the end changes, giving 2 to 4; the mirrored line below makes the
      // attribute order irrelevant.
      if (last < 0) last = first;
    } else if (n == u"lastcontext") {
      last = contextRef(R);
      if (first < 0) first = last;
    } else if (n == u"firstcontextextra")
      firstExtra = contextRef(R);
    else if (n == u"lastcontextextra")
      lastExtra = contextRef(R);
    else if (n == u"contextnumber")
      m->ContextNumber = ResultsValueAsInt32(R);
    else if (n == u"sectionstep")
      m->SectionStep = ResultsValueAsInt32(R);
    else if (n == u"mainstep")
      m->MainStep = ResultsValueAsInt32(R);
    else if (n == u"sourcereplaced")
      m->SourceReplaced = R.ValueAsBoolean();
    else if (n == u"targetreplaced")
      m->TargetReplaced = R.ValueAsBoolean();
    else
      return false;
    return true;
  });
  ReadXMLChildren(Reader, u"match", u"ResultsMatch", [&](TTarvexXMLReader& R) {
    if (R.Name == u"text")
      R.ReadTextElement(u"text", m->Text);
    else if (R.Name == u"bytes")
      R.ReadHexElement(u"bytes", Into(m->Bytes));
    else if (R.Name == u"replacement")
      R.ReadTextElement(u"replacement", Into(m->Replacement));
    else if (R.Name == u"replacebytes")
      R.ReadHexElement(u"replacebytes", Into(m->ReplaceBytes));
    else
      return false;
    return true;
  });
  // Indexes are compared, not positions. First 2, last 4 with extras 1 and 5 passes; a first extra
  // of 2 is refused because it must be lower than first. An extra without a main reference is
  // refused as well.
  const bool ordered = (first < 0 || last >= first) && (firstExtra < 0 || (first >= 0 && firstExtra < first)) &&
                       (lastExtra < 0 || (last >= 0 && last < lastExtra));
  if (!ordered) Raise(std::u16string(kContextOrder));
  // An absent reference becomes a null pointer.
  const auto at = [&](int64_t i) { return i < 0 ? nullptr : File.Contexts[static_cast<size_t>(i)].get(); };
  m->FirstContext = at(first);
  m->LastContext = at(last);
  m->FirstContextExtra = at(firstExtra);
  m->LastContextExtra = at(lastExtra);
  File.AdoptMatch(std::move(m));
  File.HasDetails = true;
}

// Fills one unique entry from its attributes and its element text. Global must be true only if U
// really is a TResultsUniqueGlobalMatch, because the filecount attribute is stored through an
// unchecked cast.
void TResultsReader::ReadUnique(TTarvexXMLReader& Reader, TResultsUniqueMatch& U, bool Binary, std::u16string_view Type,
                                bool Global) {
  // Reading attributes changes Reader.Name, so the element name needed for the content is saved
  // first.
  const std::u16string name = Reader.Name;
  ReadXMLAttributes(Reader, Type, [&](TVQXMLReader& R) {
    if (R.Name == u"matchcount")
      U.MatchCount = XMLValueAsInt64(R);
    else if (R.Name == u"collectstart")
      U.CollectStart = XMLValueAsInt64(R);
    else if (R.Name == u"collectstop")
      U.CollectStop = XMLValueAsInt64(R);
    else if (Global && R.Name == u"filecount")
      static_cast<TResultsUniqueGlobalMatch&>(U).FileCount = XMLValueAsInt64(R);
    else
      return false;
    return true;
  });
  // Binary entries are hex in version 4 documents, but plain text in version 3, where the text is
  // converted to bytes.
  if (Binary && !v3_) {
    Reader.ReadHexElement(name, U.Bytes);
  } else if (Binary) {
    std::u16string text;
    Reader.ReadTextElement(name, text);
    U.Bytes = TextToAnsi(text);
  } else {
    Reader.ReadTextElement(name, U.Text);
  }
}

// Reads a file element in either version. Its details, meaning contexts, matches or version 3
// sections, take precedence over stored unique entries, whichever come first in the document.
void TResultsReader::ReadSource(TTarvexXMLReader& Reader) {
  auto f = std::make_unique<TResultsFileSource>();
  TResultsFileSource& F = *f;
  ReadXMLAttributes(Reader, u"ResultsFileSource", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"binary")
      F.Binary = R.ValueAsBoolean();
    else if (n == u"skippedbinary")
      F.SkippedBinary = R.ValueAsBoolean();
    else if (n == u"skippedproprietary")
      F.SkippedProprietary = R.ValueAsBoolean();
    else if (n == u"filtered")
      F.Filtered = R.ValueAsBoolean();
    else if (n == u"filefindermatch")
      F.Matched = R.ValueAsBoolean();
    else if (n == u"matchcount")
      F.MatchCountValue = XMLValueAsInt64(R);
    else if (n == u"uniquematchcount")
      F.UniqueMatchCount = XMLValueAsInt64(R);
    else
      return false;
    return true;
  });
  // The record joins the model at once, so that the item it links with never points at a freed record.
  r_.SourceFiles.Add(f.release());
  int64_t uniquesRead = 0;
  const std::u16string_view type = v3_ ? u"ResultsFile" : u"ResultsFileSource";
  ReadXMLChildren(Reader, u"file", type, [&](TTarvexXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"error") {
      ReadErrorElement(R, F.ErrorType, F.ErrorText);
    } else if (n == u"filename") {
      R.ReadTextElement(u"filename", F.FileName);
      LinkItem(F, lookup_);
    } else if (n == u"match" && v3_) {
      // In version 3 a match directly under a file is a unique entry. It is read in full even when
      // it is then dropped, which moves the reader past the element.
      auto u = std::make_unique<TResultsUniqueFileMatch>();
      ReadUnique(R, *u, F.Binary, u"ResultsUniqueFileMatch", false);
      if (!F.HasDetails) {
        u->Source = &F;
        F.UniqueMatches.push_back(std::move(u));
        ++uniquesRead;
      }
    } else if (v3_) {
      if (n == u"targetfile") throw Exception(u"Reading v3 targetfile not yet implemented");
      if (n == u"backupfile") throw Exception(u"Reading v3 backupfile not yet implemented");
      if (n == u"step") {
        R.SkipElement(u"step");
      } else if (n == u"section") {
        ReadVersion3Section(R, F);
        F.HasDetails = true;
      } else {
        return false;
      }
    } else if (n == u"context") {
      ReadContext(R, F);
    } else if (n == u"match") {
      ReadMatch(R, F);
    } else if (n == u"unique") {
      // Once details exist, the unique entries will be grouped from the matches, so stored ones
      // are passed over. Any that came before the first detail are cleared after the loop.
      if (F.HasDetails) {
        R.SkipElement(u"unique");
      } else {
        auto u = std::make_unique<TResultsUniqueFileMatch>();
        ReadUnique(R, *u, F.Binary, u"ResultsUniqueFileMatch", false);
        u->Source = &F;
        F.UniqueMatches.push_back(std::move(u));
        ++uniquesRead;
      }
    } else {
      return false;
    }
    return true;
  });
  // With details, both stale flags make the next refresh build the unique list, and the count
  // stays 0 until then.
  if (F.HasDetails) {
    F.UniqueMatches.clear();
    F.GroupingStale = F.CountOrderStale = true;
    F.UniqueMatchCount = 0;
  } else {
    // Without details there are no matches to group, so the entries read are kept as the grouping
    // and only their order is marked stale.
    F.GroupingStale = false;
    F.CountOrderStale = true;
    // The entries read outweigh the attribute: uniquematchcount 12 with 5 entries gives 5, while
    // with no entries the 12 remains.
    if (uniquesRead > 0) F.UniqueMatchCount = uniquesRead;
  }
  // Measured only now, when the contexts, matches and unique entries are in place.
  r_.NoteMemory(F.MemoryUsage());
  if (v3_) r_.StoredMatchCount += static_cast<int64_t>(F.Matches.size());
  // Finish looks at this flag to decide whether the stored global counts are kept and whether the
  // global list is refreshed for bookmarks.
  if (F.HasDetails || !F.UniqueMatches.empty()) r_.HasFileUniques = true;
}

// Links a match of a source file to target T. Number is the zero-based place of the element in the
// target and serves only the error message.
void TResultsReader::ReadReplacement(TTarvexXMLReader& Reader, TResultsFileTarget& T, int32_t Number) {
  TReference file, match;
  ReadReferences(Reader, u"ResultsReplacement", u"file", file, u"match", match);
  if (!match.Given) RaiseXMLMissingAttribute(u"match", u"ResultsReplacement");
  // The target's single source wins, and a file attribute is then ignored. Without one, as in a
  // combined target, the file attribute is required.
  TResultsFileSource* source = T.SourceFile;
  if (!source) {
    if (!file.Given) RaiseXMLMissingAttribute(u"file", u"ResultsReplacement");
    if (file.Value < 0 || file.Value >= r_.SourceFiles.Count()) RaiseXMLInvalidValue(file.Text, u"index");
    source = r_.SourceFiles.GetItem(static_cast<int32_t>(file.Value));
  }
  if (match.Value < 0 || static_cast<uint64_t>(match.Value) >= source->Matches.size())
    RaiseXMLInvalidValue(match.Text, u"index");
  TResultsMatch* m = source->Matches[static_cast<size_t>(match.Value)].get();
  // A match has one Target pointer, so it can belong to one target only; a second reference is an
  // error.
  if (m->Target)
    Raise(u"The match indicated by <replacement> element " + plat::Utf8ToUtf16(std::to_string(Number)) +
          u" for target file " + T.FileName + u" was already referenced by another <replacement> element");
  m->Target = &T;
  // Appended in document order rather than sorted in, so the element order decides the place in
  // the list.
  T.Replacements.push_back(m);
  if (Reader.HasContent) Reader.SkipElement(u"replacement");
}

// Links a unique entry to target T. The entry comes from the target's single source, else from the
// file given; with neither, the number refers to the global list and is deferred.
void TResultsReader::ReadCollected(TTarvexXMLReader& Reader, TResultsFileTarget& T, int32_t Number) {
  TReference file, unique;
  ReadReferences(Reader, u"ResultsCollected", u"file", file, u"unique", unique);
  if (!unique.Given) RaiseXMLMissingAttribute(u"unique", u"ResultsCollected");
  if (Reader.HasContent) Reader.SkipElement(u"collected");
  TResultsFileSource* source = T.SourceFile;
  if (!source && file.Given) {
    if (file.Value < 0 || file.Value >= r_.SourceFiles.Count()) RaiseXMLInvalidValue(file.Text, u"index");
    source = r_.SourceFiles.GetItem(static_cast<int32_t>(file.Value));
  }
  if (!source) {
    // A global entry: those are read after the targets.
    collected_.push_back({&T, T.Collected.size(), unique.Value, unique.Text});
    // The null keeps later entries at their places: if the third collected element is global, it
    // gets slot 2, and Finish puts the pointer there.
    T.Collected.push_back(nullptr);
    return;
  }
  // Matches may have been read without being grouped yet, and then the size check below would test
  // an empty list.
  BringFileUniquesUpToDate(*source);
  if (unique.Value < 0 || static_cast<uint64_t>(unique.Value) >= source->UniqueMatches.size())
    RaiseXMLInvalidValue(unique.Text, u"index");
  TResultsUniqueMatch* u = source->UniqueMatches[static_cast<size_t>(unique.Value)].get();
  if (u->Target)
    Raise(u"The match indicated by <collected> element " + plat::Utf8ToUtf16(std::to_string(Number)) +
          u" for target file " + T.FileName + u" was already referenced by another <collected> element");
  u->Target = &T;
  T.Collected.push_back(u);
}

// Reads a target and ties it to its sources, which must all be in the model by now.
void TResultsReader::ReadTarget(TTarvexXMLReader& Reader) {
  auto t = std::make_unique<TResultsFileTarget>();
  TResultsFileTarget& T = *t;
  ReadXMLAttributes(Reader, u"ResultsFileTarget", [&](TVQXMLReader& R) {
    if (R.Name == u"binary") {
      T.Binary = R.ValueAsBoolean();
    } else if (R.Name == u"sourcefile") {
      // Sets the link in both directions, and a number outside the source list raises an error
      // before either side is changed.
      TResultsFileSource& s = FileOf(R, XMLValueAsInt64(R));
      T.SourceFile = &s;
      s.TargetFile = &T;
    } else {
      return false;
    }
    return true;
  });
  // The model owns the target from here on, while T stays usable for reading the children.
  r_.TargetFiles.Add(t.release());
  bool haveCombined = false;
  int32_t replacements = 0, collected = 0;
  ReadXMLChildren(Reader, u"filetarget", u"ResultsFileTarget", [&](TTarvexXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"filename") {
      R.ReadTextElement(u"filename", T.FileName);
      LinkItem(T, lookup_);
    } else if (n == u"backupfile") {
      R.ReadTextElement(u"backupfile", T.BackupFileName);
    } else if (n == u"combinedfiles") {
      if (haveCombined) RaiseXMLDuplicateChild(u"combinedfiles", u"ResultsFileTarget");
      haveCombined = true;
      std::u16string text;
      R.ReadTextElement(u"combinedfiles", text);
      ForEachNumberInText(text, [&](int32_t i) {
        if (i < 0 || i >= r_.SourceFiles.Count()) return;  // out of range: ignored
        TResultsFileSource* s = r_.SourceFiles.GetItem(i);
        T.AddCombinedSource(s);
        // Only a merge makes the sources point to the combined target; for other actions their
        // TargetFile is left as it was.
        if (r_.ActionType == atMerge) s->TargetFile = &T;
      });
    } else if (n == u"replacement") {
      ReadReplacement(R, T, replacements++);
    } else if (n == u"collected") {
      ReadCollected(R, T, collected++);
    } else {
      return false;
    }
    return true;
  });
  // A target with a single source and no entries of its own stands for everything in that source.
  // A null placeholder for a deferred global entry counts as an entry, so such a target is not
  // filled here.
  if (T.SourceFile && T.Replacements.empty() && T.Collected.empty()) {
    TResultsFileSource& s = *T.SourceFile;
    // GroupMatches decides whether the target receives unique entries or single matches. Both are
    // inserted by position, not in list order.
    if (r_.GroupMatches) {
      BringFileUniquesUpToDate(s);
      for (auto& u : s.UniqueMatches) {
        u->Target = &T;
        T.AddUniqueMatch(u.get());
      }
    } else {
      for (auto& m : s.Matches) {
        m->Target = &T;
        T.AddReplacement(m.get());
      }
    }
  }
  r_.NoteMemory(T.MemoryUsage());
}

// Version 3 gives only the file name here. A backup name comes as a separate element, which
// ReadXML assigns to the target added last.
void TResultsReader::ReadVersion3Target(TTarvexXMLReader& Reader) {
  auto t = std::make_unique<TResultsFileTarget>();
  while (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, u"Results");
  Reader.ReadTextElement(u"targetfile", t->FileName);
  LinkItem(*t, lookup_);
  r_.TargetFiles.Add(t.release());
}

void TResultsReader::ReadGlobal(TTarvexXMLReader& Reader) {
  auto g = std::make_unique<TResultsUniqueGlobalMatch>();
  // Whether the text is binary is decided by the model as a whole, since a global entry has no
  // file of its own to ask.
  ReadUnique(Reader, *g, r_.Binary, u"ResultsUniqueGlobalMatch", true);
  r_.UniqueMatches.push_back(std::move(g));
}

void TResultsReader::ReadBookmark(TTarvexXMLReader& Reader) {
  TDeferredBookmark b;
  // An element without usable numbers still takes up a slot, so the bookmarks after it keep their
  // places.
  b.Slot = bookmarkElements_++;
  ReadXMLAttributes(Reader, u"Results", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"file")
      b.File = XMLValueAsInt64(R);
    else if (n == u"filetarget")
      b.FileTarget = XMLValueAsInt64(R);
    else if (n == u"match")
      b.Match = XMLValueAsInt64(R);
    else if (n == u"context")
      b.Context = XMLValueAsInt64(R);
    else if (n == u"unique")
      b.Unique = XMLValueAsInt64(R);
    else
      return false;
    return true;
  });
  if (Reader.HasContent) Reader.SkipElement(u"bookmark");
  // Elements beyond the last slot are read to the end but not stored, which keeps the index into
  // Bookmarks in range later on.
  if (b.Slot < kResultsBookmarkCount) bookmarks_.push_back(b);
}

// Collected references go first, because bookmarks look into the Collected lists and must not meet
// a placeholder there.
void TResultsReader::Finish() {
  for (const TDeferredCollected& d : collected_) {
    if (d.Unique < 0 || static_cast<uint64_t>(d.Unique) >= r_.UniqueMatches.size())
      RaiseXMLInvalidValue(d.Value, u"index");
    TResultsUniqueGlobalMatch* g = r_.UniqueMatches[static_cast<size_t>(d.Unique)].get();
    // A global entry can be collected by one target only, as with matches and file entries.
    if (g->Target)
      Raise(u"The match indicated by <collected> element " + plat::Utf8ToUtf16(std::to_string(d.Slot)) +
            u" for target file " + d.Target->FileName + u" was already referenced by another <collected> element");
    g->Target = d.Target;
    d.Target->Collected[d.Slot] = g;
  }
  // Stored counts of global entries are kept only when no file has unique entries of its own or
  // details to group them from.
  if (r_.HasFileUniques)
    for (auto& g : r_.UniqueMatches) g->MatchCount = g->FileCount = 0;
  r_.UniqueOrderStale = true;
  // Entries that were read set the count; with an empty list the value of the attribute remains.
  if (!r_.UniqueMatches.empty()) r_.UniqueMatchCount = static_cast<int64_t>(r_.UniqueMatches.size());

  // The items of the selection now have results: their folders say so, and count their matched files.
  std::vector<TFSFolder*> drives;
  // Marks the folders above an item and remembers the topmost one once, so that each tree is
  // counted a single time however many results it holds. Unlinked records have no item and are
  // passed over.
  const auto noteItem = [&](const TFSItem* item) {
    if (!item) return;
    for (TFSFolder* f = item->Parent; f; f = f->Parent) f->HasResults = true;
    TFSFolder* top = item->Parent;
    while (top && top->Parent) top = top->Parent;
    if (top && std::find(drives.begin(), drives.end(), top) == drives.end()) drives.push_back(top);
  };
  for (const TResultsFileSource* f : r_.SourceFiles) noteItem(f->FSItem());
  for (const TResultsFileTarget* t : r_.TargetFiles) noteItem(t->FSItem());
  for (TFSFolder* d : drives) d->CountMatched(true);

  // A bookmark that points nowhere leaves its slot empty instead of failing the load, unlike the
  // other indexes.
  const auto in = [](int64_t i, size_t n) { return i >= 0 && static_cast<uint64_t>(i) < n; };
  for (const TDeferredBookmark& b : bookmarks_) {
    TResultsBookmark& slot = r_.Bookmarks[static_cast<size_t>(b.Slot)];
    slot = TResultsBookmark{};
    if (in(b.File, static_cast<size_t>(r_.SourceFiles.Count()))) {
      TResultsFileSource* f = r_.SourceFiles.GetItem(static_cast<int32_t>(b.File));
      // The most specific number decides: match, then context, then unique, and the file itself
      // only if none is given. With 5 matches, match 9 leaves the slot empty rather than falling
      // back to the file.
      if (b.Match >= 0) {
        if (in(b.Match, f->Matches.size())) slot = {rbkMatch, f->Matches[static_cast<size_t>(b.Match)].get()};
      } else if (b.Context >= 0) {
        if (in(b.Context, f->Contexts.size())) slot = {rbkContext, f->Contexts[static_cast<size_t>(b.Context)].get()};
      } else if (b.Unique >= 0) {
        BringFileUniquesUpToDate(*f);
        if (in(b.Unique, f->UniqueMatches.size()))
          slot = {rbkFileUnique, f->UniqueMatches[static_cast<size_t>(b.Unique)].get()};
      } else {
        slot = {rbkSourceFile, f};
      }
    } else if (in(b.FileTarget, static_cast<size_t>(r_.TargetFiles.Count()))) {
      TResultsFileTarget* t = r_.TargetFiles.GetItem(static_cast<int32_t>(b.FileTarget));
      if (b.Match >= 0) {
        if (in(b.Match, t->Replacements.size())) slot = {rbkMatch, t->Replacements[static_cast<size_t>(b.Match)]};
      } else if (b.Unique >= 0) {
        if (in(b.Unique, t->Collected.size())) {
          TResultsUniqueMatch* u = t->Collected[static_cast<size_t>(b.Unique)];
          // A Collected list may mix global and file entries, so the kind is taken from the object
          // itself.
          slot = {dynamic_cast<TResultsUniqueGlobalMatch*>(u) ? rbkGlobalUnique : rbkFileUnique, u};
        }
      } else {
        slot = {rbkTargetFile, t};
      }
    } else if (b.Match >= 0 && b.File < 0 && b.FileTarget < 0) {
      // The match number counts in the global list, which has to be refreshed first if files
      // contribute to it.
      if (r_.HasFileUniques) r_.UpdateUniqueMatches(r_.CaseSensitive, r_.ActionType == atCollect);
      if (in(b.Match, r_.UniqueMatches.size()))
        slot = {rbkGlobalUnique, r_.UniqueMatches[static_cast<size_t>(b.Match)].get()};
    }
  }
}

}  // namespace

int32_t ResultsValueAsInt32(const TVQXMLReader& Reader) {
  const int64_t v = XMLValueAsInt64(Reader);
  // Refuses a number that does not fit instead of cutting it off: 2147483647 passes, 2147483648
  // raises an error.
  if (v < INT32_MIN || v > INT32_MAX) RaiseXMLInvalidValue(Reader.Value, u"xsd:int");
  return static_cast<int32_t>(v);
}

std::unique_ptr<TTarvexResults> TTarvexResults::CreateFromXML(TTarvexXMLReader& Reader, TResultsOptions& Options,
                                                              const TTarvexAction* Action,
                                                              const TResultsItemLookup& Lookup) {
  auto results = std::make_unique<TTarvexResults>();
  // Has to come before ReadXML, which relies on ActionType, GroupMatches, CaseSensitive and Binary
  // but takes none of them from the document. With a null Action the new object's own values stay.
  if (Action) results->SetupForAction(*Action);
  results->ReadXML(Reader, Options, Lookup);
  return results;
}

// Fills this model from the current element. Options is changed only for the attributes present,
// so the caller's other values survive.
void TTarvexResults::ReadXML(TTarvexXMLReader& Reader, TResultsOptions& Options, const TResultsItemLookup& Lookup) {
  const bool v3 = Reader.IsVersion3();
  bool tooMany = false;
  ReadXMLAttributes(Reader, u"Results", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"mode") {
      std::u16string token;
      R.ValueAsToken(token);
      Mode = StrToExecutionMode(token);
    } else if (n == u"filteredfilecount")
      FilteredFileCount = XMLValueAsInt64(R);
    else if (n == u"matchedfilecount")
      MatchedFileCount = XMLValueAsInt64(R);
    else if (n == u"matchcount")
      MatchCount = XMLValueAsInt64(R);
    else if (n == u"uniquematchcount")
      UniqueMatchCount = XMLValueAsInt64(R);
    else if (n == u"storedmatchcount")
      StoredMatchCount = XMLValueAsInt64(R);
    else if (n == u"deletedmatchcount")
      DeletedMatchCount = XMLValueAsInt64(R);
    else if (n == u"deleteduniquematchcount")
      DeletedUniqueMatchCount = XMLValueAsInt64(R);
    else if (n == u"toomanymatches")
      tooMany = R.ValueAsBoolean();
    else
      return false;
    return true;
  });
  TooManyMatches = tooMany;
  // Tested after the attribute loop because it needs both the mode and the match count, which may
  // come in either order. A version 3 document over the limit counts as having too many matches
  // even if its own flag says otherwise.
  if (v3 && MatchCount > kResultsVersion3MatchLimit && Mode != emQuick && !GroupMatches) TooManyMatches = true;

  TResultsReader reader(*this, Lookup, v3);
  ReadXMLChildren(Reader, u"results", u"Results", [&](TTarvexXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"options") {
      ReadXMLAttributes(R, u"ResultsOptions", [&](TVQXMLReader& A) {
        std::u16string token;
        A.ValueAsToken(token);
        if (A.Name == u"display")
          Options.Display = StrToResultsDisplayOption(token);
        else if (A.Name == u"group")
          Options.Group = StrToResultsGroupOption(token);
        else if (A.Name == u"totals")
          Options.Totals = StrToResultsTotalsOption(token);
        else if (A.Name == u"sortfiles")
          Options.SortFiles = StrToResultsSortFilesOption(token);
        else if (A.Name == u"sortmatches")
          Options.SortMatches = StrToResultsSortMatchesOption(token);
        else if (A.Name == u"replace")
          Options.Replace = StrToResultsReplaceOption(token);
        else
          return false;
        return true;
      });
      // The element may be written with separate opening and closing tags, but the next tag must
      // then be its own closing tag.
      if (R.HasContent) {
        if (R.ReadTag()) RaiseXMLMustBeEmpty(u"ResultsOptions");
        if (R.Name != u"options") RaiseXMLTagMismatch(u"options", R.Name);
      }
    } else if (n == u"error") {
      TTarvexErrorType type = tveNone;
      std::u16string text;
      ReadErrorElement(R, type, text);
      // The two error lists run in parallel, so an entry must be added to both for the indexes to
      // match.
      ErrorTypes.push_back(type);
      ErrorTexts.push_back(std::move(text));
    } else if (n == u"file") {
      // A file added after a target would come too late for the source numbers that target has
      // already resolved.
      if (TargetFiles.Count() > 0) throw EVQXMLReader(std::u16string(kFilesBeforeTargets));
      reader.ReadSource(R);
    } else if (n == u"filetarget") {
      // A target before the first file is refused with the same message, also when the document
      // has no files at all.
      if (SourceFiles.Count() == 0) throw EVQXMLReader(std::u16string(kFilesBeforeTargets));
      reader.ReadTarget(R);
    } else if (n == u"match") {
      reader.ReadGlobal(R);
    } else if (n == u"bookmark") {
      reader.ReadBookmark(R);
    } else if (v3 && n == u"targetfile") {
      reader.ReadVersion3Target(R);
    } else if (v3 && n == u"backupfile") {
      while (R.ReadAttribute()) RaiseXMLInvalidAttribute(R.Name, u"Results");
      std::u16string text;
      R.ReadTextElement(u"backupfile", text);
      // Belongs to the target read last; if there is none yet, the name is read and dropped.
      if (TargetFiles.Count() > 0) TargetFiles.GetItem(TargetFiles.Count() - 1)->BackupFileName = std::move(text);
    } else {
      return false;
    }
    return true;
  });
  // Runs only after a complete read; an exception in a child leaves the deferred references
  // unresolved.
  reader.Finish();
}
