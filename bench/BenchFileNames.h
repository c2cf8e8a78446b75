// File names for the benchmarks of the questions asked for every listed file: distinct names built from a
// counter, with extensions and folders taken in turn from the caller's lists.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct BenchFileName {
  std::u16string path, name;
};

// Count names "file_<letters><extension>" in the folders, spread over both lists.
inline std::vector<BenchFileName> MakeBenchFileNames(size_t count, std::initializer_list<const char16_t*> folders,
                                                     std::initializer_list<const char16_t*> extensions) {
  const std::vector<const char16_t*> folderList(folders), extensionList(extensions);
  std::vector<BenchFileName> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::u16string name = u"file_";
    for (size_t v = i; v; v /= 26) name += static_cast<char16_t>(u'a' + v % 26);
    name += extensionList[(i * 7) % extensionList.size()];
    out.push_back({std::u16string(folderList[i % folderList.size()]) + u"/" + name, name});
  }
  return out;
}
