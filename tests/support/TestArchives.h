// Test helpers for archives: a zip written from names and contents, and the contents of an archive read back,
// both through the platform's archive code.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace testsupport {

// A zip archive holding the given names and contents; the entries are staged in Scratch (made when missing).
inline void MakeZip(const std::string& Zip, const std::vector<std::pair<std::string, std::string>>& Entries,
                    const std::string& Scratch) {
  std::filesystem::create_directories(Scratch);
  std::vector<plat::TArchiveWriteItem> Items;
  int I = 0;
  for (const auto& [Name, Data] : Entries) {
    const std::string File = Scratch + "/entry" + std::to_string(I++);
    WriteBytes(File, Data);
    plat::TArchiveWriteItem Item;
    Item.File = plat::FileNameToUnicode(File);
    Item.RawName = Name;
    Items.push_back(Item);
  }
  plat::WriteArchiveFile(plat::FileNameToUnicode(Zip), plat::TArchiveWriteFormat::Zip, u"", Items);
}

// Name and content of every entry of an archive, extracted into Scratch (made when missing).
inline std::map<std::string, std::string> ZipContents(const std::string& Zip, const std::string& Scratch) {
  std::filesystem::create_directories(Scratch);
  std::map<std::string, std::string> Out;
  const auto Entries = plat::ListArchiveFile(plat::FileNameToUnicode(Zip));
  for (size_t I = 0; I < Entries.size(); ++I) {
    const std::string File = Scratch + "/out" + std::to_string(I);
    WriteBytes(File, "");
    plat::ExtractArchiveEntries(plat::FileNameToUnicode(Zip), {{I, plat::FileNameToUnicode(File)}}, 1 << 30, 1 << 30);
    Out[plat::Utf16ToUtf8(Entries[I].Name)] = ReadBytes(File);
  }
  return Out;
}

}  // namespace testsupport
