// Imported file listings: text files that name paths (a directory listing, another tool's file list, a log),
// whose paths are added to a file selection and marked, marked with their subfolders, or unmarked.
//
// Paths are taken from a listing in one of seven ways (lines; comma, semicolon or tab separated; found
// anywhere by a built-in expression; matches of the user's expression; pieces between matches of it). A
// candidate counts only when it is a whole absolute path: on this system "/..." , and the forms of stored
// documents written elsewhere ("C:\...", "\\server\share\..."); paths are compared as file names are here, so
// two paths that differ only in letter case are two files. Relative candidates are resolved against
// RelativeBase when one is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexTypes.h"
#include "model/TarvexWords.h"

class TTarvexFileSelection;

inline constexpr char16_t kImportNoPathsMessage[] = u"No paths can be found in the file listings";

class TTarvexImportFileList {
 public:
  std::vector<std::u16string> Listings;
  TImportFileListSplit Split = ifsLine;
  std::u16string Regex;
  std::u16string RelativeBase;
  TImportFileListMark Mark = ifmMark;
  bool ClearMarked = false;
  bool ClearUnmarked = false;
  bool ClearGlobal = false;

  static std::unique_ptr<TTarvexImportFileList> CreateFromXML(TTarvexXMLReader& Reader);
  std::unique_ptr<TTarvexImportFileList> CreateCopy() const;
  void Assign(const TTarvexImportFileList& Source);
  void ClearListings() { Listings.clear(); }
  bool HasListings() const;

  // Runs the import into Selection. Every failure is raised as ETarvexOverallException with tveImportFileList;
  // nothing of the selection changes before all paths are found.
  void Import(TTarvexFileSelection& Selection);
  // Adds the valid paths found in Text (one listing) to Paths.
  void ExtractPaths(std::u16string_view Text, std::vector<std::u16string>& Paths);

  // The attributes and children of an "import" element (its start tag is written by the caller).
  void SaveToXML(TTarvexXMLWriter& Writer) const;
  // Reads the "import" element whose start tag was just read.
  void ReadXML(TTarvexXMLReader& Reader);
};

// Whether Text is a whole absolute path: "/..." here, or "X:\..." or "\\server\share\..." of documents written
// elsewhere.
bool IsValidImportPath(std::u16string_view Text);
