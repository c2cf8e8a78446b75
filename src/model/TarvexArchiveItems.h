// Archives, zipped documents and help files as folders of the item tree.
//
// TFSArchive is the archive file itself, a child of its folder's Folders (its path ends in "::" when a separator
// is asked for, so the items inside read "/data/a.zip::docs/b.txt"); TFSArchiveFolder is a folder inside an
// archive. Their contents come from the archive's listing through ArchiveList, never from the disk. An archive
// is "searched" when the selection searches archives, or always when it is a zipped document or a help file;
// an archive that is not searched counts as one file (its totals stay 0, HasIncluded tells whether it is
// included). The files of a zipped document or help file follow the document as a whole (IncludedDocument).
// An archive that is there but cannot be listed (damaged, not really an archive) stays as an empty Unlisted
// item that a run gets as one unit, so that the worker reports it instead of the archive vanishing.
#pragma once

#include <string>
#include <vector>

#include "model/TarvexFSItems.h"

class TListedArchive;

class TFSArchiveFolder : public TFSFolder {
 public:
  explicit TFSArchiveFolder(TFSFolder* Parent);
  TFSArchive* Archive = nullptr;  // the archive this folder lies in

  TFSArchive* ArchiveOfFolder() const override { return Archive; }
  std::unique_ptr<TFSFolder> MakeChildFolder() override;
  std::unique_ptr<TFSFolder> CreateCopy(TFSFolder* NewParent) const override;
  TMarkStep MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const override;
  std::u16string_view TypeName() const override { return u"FSArchiveFolder"; }
  bool ReadOwnAttribute(TVQXMLReader& Reader) override;
  int32_t StoredIncludedFiles = 0;  // as read from a document
  int64_t StoredIncludedSize = 0;

 protected:
  // Contents come from the archive's listing: a folder inside an archive is never read from disk.
  bool ScanFolder(bool Recurse, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& Error) override;
};

class TFSArchive : public TFSArchiveFolder {
 public:
  TFSArchive(TFSFolder* Parent, TArchiveFormat Format);
  // Results entries that stand for this archive forget it: an entry may outlive the tree.
  ~TFSArchive() override;
  TArchiveFormat Format = afNone;
  TDateTime ArchiveDate = 0;
  int64_t ArchiveSize = 0;
  bool IncludedDocument = false;
  bool Matched = false;
  // The archive is on disk (or in its outer archive's listing) but its own listing failed: damaged, not really an
  // archive, or unreadable. It stays an existing, empty item that goes into a run as one unit, so that the worker
  // that reads it reports why it cannot be opened. Not stored; the next listing sets it afresh.
  bool Unlisted = false;
  // The entries of the archive as one unit; in a copied tree they may be shared with the archive copied from.
  TResultsLink<TResultsFileSource> SourceResults;
  TResultsLink<TResultsFileTarget> TargetResults;
  // The setters a file item has too, for code that links either kind.
  void SetSourceResults(TResultsFileSource* Entry) { SourceResults = Entry; }
  void SetTargetResults(TResultsFileTarget* Entry) { TargetResults = Entry; }

  TArchiveKind GetKind() const { return ArchiveKindOf(Format); }
  bool IsDocument() const { return GetKind() == akZipDocument || GetKind() == akHelpFile; }
  bool IsArchive() const override { return true; }
  // Sets ArchiveDate and ArchiveSize, and gives every file inside the archive the archive's date.
  void SetFileInfo(TDateTime Date, int64_t Size);
  // Whether the document as a whole is included (zipped documents and help files only), from the marks as
  // they stand.
  bool ComputeIncludedDocument() const;
  // Whether an Unlisted archive (not a document) is included as one unit: it exists, is not unmarked, and its
  // contents would be searched (a marked ancestor reaches into it).
  bool ComputeUnlistedInclusion();

  std::u16string_view LevelEnd() const override { return u"::"; }
  std::unique_ptr<TFSFolder> CreateCopy(TFSFolder* NewParent) const override;
  TMarkStep MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const override;
  void SumTotals() override;
  void ClearIncluded() override;
  // Besides the folder's state: matched, the document's inclusion and the results entries by the mode; in the
  // modes of matched, unmatched and target files the archive as a whole is marked (with subfolders) exactly
  // when it matched, did not match, or has a target entry.
  void CopyMarksFrom(TFSFolder& Source, TFSCopyMode Mode) override;
  bool QualifiesForCopy(TFSCopyMode Mode) const override;
  // Whether the archive went into the run as one unit (not opened, or a document) and did not match.
  bool IsUnmatchedUnit() const;
  std::string_view ElementName() const override { return "archive"; }
  std::u16string_view ElementName16() const override { return u"archive"; }
  std::u16string_view TypeName() const override { return u"FSArchive"; }
  void WriteLeadingAttributes(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const override;
  bool ReadOwnAttribute(TVQXMLReader& Reader) override;
  void FinishRead() override;
  // Reads the "archive" element whose start tag was just read.
  void ReadXML(TTarvexXMLReader& Reader);

 protected:
  // Lists the archive through ArchiveList (see the notes in the source). An archive that exists but cannot be
  // listed is left existing, empty and Unlisted, and counts as listed (its error belongs to the run that reads it);
  // one that is gone is left missing and returns false.
  bool ScanFolder(bool Recurse, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& Error) override;

 private:
  bool formatRead_ = false;
};

// The archive named Name among Parent's folders, made when missing (a plain folder of that name is replaced).
TFSArchive* AddArchive(TFSFolder* Parent, std::u16string_view Name, TArchiveFormat Format);
// Whether a file of the format becomes an archive item: a kind opened as a folder, not read as a document, and a
// format the archive library reads (help files, disk images of the wim kind and arj archives are searched as
// plain files).
bool IsListedAsArchive(TArchiveFormat Format, bool AsDocument);
// Whether the contents of Archive are searched in its selection.
bool IsArchiveSearched(const TFSSelectionBase* Selection, const TFSArchive* Archive);
// Adds to List the path inside Archive ("/" separators) of every included file and of every nested archive
// with included files, depth first: the entries a worker extracts from the archive in one pass.
void ListIncludedPaths(TFSArchive* Archive, std::vector<std::u16string>& List);
