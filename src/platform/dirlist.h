// Reading one folder's entries for the file tree's scans, and the file-name order the tree sorts by.
//
// A listing never follows a link to a folder (a link loop or a link to "/" inside a marked folder would
// otherwise make a scan walk the whole disk or for ever) and never opens an entry: FIFOs, sockets and device
// nodes are reported as "other" so that nobody reads them (reading a FIFO blocks for ever). A link to a file
// is reported as a file with its target's date and size. Names come through the lossless file-name mapping.
//
// File names here are case-sensitive: "a.txt" and "A.txt" are two files. Lists of names are kept in the
// order of CompareFileNames, which puts names that differ only in letter case next to each other (as a user
// expects to see them) and still tells them apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"

namespace plat {

enum class TDirEntryKind : uint8_t {
  File,        // a regular file, or a link to one
  Folder,      // a real folder (never a link)
  FolderLink,  // a link to a folder: listed, never descended
  Other        // FIFO, socket, device node, dangling link: never opened
};

struct TDirEntry {
  std::u16string Name;
  TDirEntryKind Kind = TDirEntryKind::Other;
  bool IsLink = false;
  bool Hidden = false;      // the name starts with a dot
  bool ReadOnly = false;    // the owner may not write it
  bool Stated = true;       // ReadOnly, Size and LastWrite are filled (see TListDetail)
  int64_t Size = 0;         // files only
  TDateTime LastWrite = 0;  // local time; files only
};

// How much a listing reads of each entry. Full: a status of every entry. KindOnly: the kind the folder itself
// records, so plain files and real folders cost no status of their own and come with Stated false (their size,
// date and read-only flag are read later by FillEntryDetails, for the entries that need them); links, special
// files and entries of a file system that records no kind are read in full as before.
enum class TListDetail : uint8_t { Full, KindOnly };

// Lists the entries of Folder (without "." and ".."); with IncludeHidden false dot files are left out. False
// with errno's text in Error when the folder cannot be opened; entries that vanish while listed are skipped.
bool ListFolder(const std::u16string& Folder, bool IncludeHidden, std::vector<TDirEntry>& Entries,
                std::u16string& Error, TListDetail Detail = TListDetail::Full);

// Reads what a KindOnly listing left out of Entry, found at Path; Entry's kind is taken anew. False when
// nothing is there any more. An entry that is Stated already is left as it is.
bool FillEntryDetails(const std::u16string& Path, TDirEntry& Entry);

// What a name is on disk without following a link at its end: kind as above; false when nothing is there.
bool GetEntryKind(const std::u16string& Path, TDirEntry& Entry);

// The order of file names: letter case ignored first, then code units decide; 0 only for equal names.
int CompareFileNames(std::u16string_view A, std::u16string_view B);
// The same ignoring letter case only (for masks and the names that the system itself treats alike).
int CompareFileNamesIgnoringCase(std::u16string_view A, std::u16string_view B);
// CompareFileNames of two names whose first Alike units (or all of the shorter name's, when it is shorter) are
// known to be ASCII and alike but for letter case: the folded comparison starts after them.
int CompareFileNamesAfter(std::u16string_view A, std::u16string_view B, size_t Alike);

// The first eight units of Name folded to lower case, one byte each, the first in the highest byte and zeros
// after a shorter name; false when one of them is beyond ASCII. Two names with such keys that differ are in the
// order of their keys under CompareFileNames (and under CompareFileNamesIgnoringCase): only equal keys and names
// beyond ASCII need the full comparison.
bool FileNameSortKey(std::u16string_view Name, uint64_t& Key);

// Sorts Items into the order of CompareFileNames applied to NameOf(item), exactly as a sort with that comparison
// would. Most comparisons of a listing are answered by the names' keys, made once a name, instead of folding both
// names again in each of the n log n comparisons.
template <class T, class TNameOf>
void SortByFileName(std::vector<T>& Items, TNameOf NameOf) {
  struct TKeyed {
    uint64_t Key;
    bool HasKey;
    T* Item;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(Items.size());
  for (T& item : Items) {
    TKeyed k{0, false, &item};
    k.HasKey = FileNameSortKey(NameOf(item), k.Key);
    keyed.push_back(k);
  }
  std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (!a.HasKey || !b.HasKey) return CompareFileNames(NameOf(*a.Item), NameOf(*b.Item)) < 0;
    if (a.Key != b.Key) return a.Key < b.Key;
    // Equal keys: the first eight units fold alike, and the names of a folder often share more.
    return CompareFileNamesAfter(NameOf(*a.Item), NameOf(*b.Item), 8) < 0;
  });
  std::vector<T> sorted;
  sorted.reserve(Items.size());
  for (const TKeyed& k : keyed) sorted.push_back(std::move(*k.Item));
  Items = std::move(sorted);
}

// Whether two names name one entry of a folder: here, exactly when they are equal.
inline bool SameFileName(std::u16string_view A, std::u16string_view B) { return A == B; }

}  // namespace plat
