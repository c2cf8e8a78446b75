// The list of installed navigation schemes.
#include "editorfeatures/FileNavigatorList.h"

#include <algorithm>

#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"

namespace {
constexpr char16_t kNavigatorExtension[] = u".vqfns";
}  // namespace

TFileNavigatorList::TFileNavigatorList(const std::u16string& UserFolder, const std::u16string& ProgramFolder) {
  if (UserFolder.empty()) {
    userFolder_ = SchemeFolderWithDelimiter(ProgramFolder);
  } else {
    userFolder_ = SchemeFolderWithDelimiter(UserFolder);
    programFolder_ = SchemeFolderWithDelimiter(ProgramFolder);
  }
  Rescan();
}

TFileNavigatorList::~TFileNavigatorList() = default;

std::unique_ptr<TFileNavigatorList> TFileNavigatorList::CreateDefault(bool Portable) {
  if (Portable) return std::make_unique<TFileNavigatorList>(std::u16string(), AppFolder);
  return std::make_unique<TFileNavigatorList>(plat::XdgCacheHome() + u"/Velmora/Tarvex 4/", AppFolder);
}

void TFileNavigatorList::Rescan() {
  paths_.clear();
  names_.clear();
  masks_.clear();
  parsers_.clear();
  for (const std::u16string& name : ListSchemeFolder(userFolder_, kNavigatorExtension)) AddFile(userFolder_ + name);
  for (const std::u16string& name : ListSchemeFolder(programFolder_, kNavigatorExtension)) {
    const std::u16string inUser = userFolder_ + name;
    if (std::find(paths_.begin(), paths_.end(), inUser) == paths_.end()) AddFile(programFolder_ + name);
  }
}

bool TFileNavigatorList::AddFile(const std::u16string& Path) {
  try {
    const std::vector<std::u16string> lines = ReadSchemeFileLines(Path);
    if (lines.empty() || lines[0] != u"VQFNS") throw Exception("VQFNS header missing");
    int32_t version = 0;
    if (lines.size() < 2 || !TryReadSchemeInteger(lines[1], version) || version < 1 ||
        version > TFileNavigatorParser::kMaxVersion)
      throw Exception("Unsupported VQFNS version");
    if (lines.size() < 5) throw Exception("VQFNS header missing");
    std::u16string masks = lines[4];
    if (!masks.empty() && masks.back() != u';') masks += u';';
    const std::u16string& name = lines[3];
    const auto i = static_cast<std::ptrdiff_t>(SchemeNameInsertIndex(names_, name));
    names_.insert(names_.begin() + i, name);
    paths_.insert(paths_.begin() + i, Path);
    masks_.insert(masks_.begin() + i, masks);
    parsers_.insert(parsers_.begin() + i, nullptr);
    return true;
  } catch (const std::exception&) {
    return false;  // not a scheme this program reads: left out of the list
  }
}

std::u16string TFileNavigatorList::GetFileName(int32_t Index) const { return plat::ExtractFileName(GetPath(Index)); }

TFileNavigatorParser* TFileNavigatorList::GetParser(int32_t Index) {
  std::unique_ptr<TFileNavigatorParser>& slot = parsers_[static_cast<size_t>(Index)];
  if (!slot) {
    auto parser = std::make_unique<TFileNavigatorParser>(GetPath(Index));
    try {
      parser->Compile();
    } catch (const std::exception&) {
      return nullptr;
    }
    slot = std::move(parser);
  }
  return slot.get();
}

int32_t TFileNavigatorList::IndexOfFile(const std::u16string& Name) const {
  std::vector<std::u16string> candidates{Name};
  if (!programFolder_.empty()) candidates.push_back(programFolder_ + Name);
  candidates.push_back(userFolder_ + Name);
  for (const std::u16string& c : candidates)
    for (size_t i = 0; i < paths_.size(); ++i)
      if (paths_[i] == c) return static_cast<int32_t>(i);
  return -1;
}

bool TFileNavigatorList::IsUserScheme(int32_t Index) const {
  return programFolder_.empty() || GetPath(Index).compare(0, programFolder_.size(), programFolder_) != 0;
}
