// A small compound file writer for tests: storages and streams in, the bytes of a compound file out.
//
// It lays the file out plainly (large streams, mini-stream, mini-FAT, directory, FAT, DIFAT, in that order)
// and records where it put things, so that a test can damage one number on purpose (a FAT entry that points
// back, a directory link that makes a loop, a start sector past the end, a size larger than the file). Each
// storage's children form a balanced tree ordered as the format orders names (length, then upper case).
// Test-only code: it trusts its caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TCompoundFileWriter {
 public:
  static constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
  static constexpr uint32_t kNoStream = 0xFFFFFFFF;

  explicit TCompoundFileWriter(unsigned sectorShift = 9, bool useMiniStream = true)
      : shift_(sectorShift), useMini_(useMiniStream) {
    nodes_.push_back({u"Root Entry", 5, {}, {}});
  }

  // Returns the new element's directory index; parent 0 is the root storage.
  int AddStream(int parent, std::u16string name, std::string data) {
    nodes_.push_back({std::move(name), 2, std::move(data), {}});
    nodes_[static_cast<size_t>(parent)].children.push_back(static_cast<int>(nodes_.size() - 1));
    return static_cast<int>(nodes_.size() - 1);
  }
  int AddStorage(int parent, std::u16string name) {
    nodes_.push_back({std::move(name), 1, {}, {}});
    nodes_[static_cast<size_t>(parent)].children.push_back(static_cast<int>(nodes_.size() - 1));
    return static_cast<int>(nodes_.size() - 1);
  }

  std::string Build() {
    const uint32_t ss = 1u << shift_, per = ss / 4;
    std::vector<uint32_t> fat;
    std::string body;  // sectors after the header
    auto Place = [&](const std::string& data) -> uint32_t {
      if (data.empty()) return kEnd;
      uint32_t first = static_cast<uint32_t>(body.size() / ss);
      uint32_t count = static_cast<uint32_t>((data.size() + ss - 1) / ss);
      body += data;
      body.resize(static_cast<size_t>(first + count) * ss, '\0');
      for (uint32_t i = 0; i < count; ++i) fat.push_back(i + 1 < count ? first + i + 1 : kEnd);
      return first;
    };
    // Streams: large ones in sectors, small ones in the mini-stream.
    std::string mini;
    std::vector<uint32_t> miniFat;
    start_.assign(nodes_.size(), kEnd);
    for (size_t i = 1; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      if (n.type != 2 || n.data.empty()) continue;
      if (useMini_ && n.data.size() < 4096) {
        uint32_t first = static_cast<uint32_t>(mini.size() / 64);
        uint32_t count = static_cast<uint32_t>((n.data.size() + 63) / 64);
        mini += n.data;
        mini.resize(static_cast<size_t>(first + count) * 64, '\0');
        for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEnd);
        start_[i] = first;
      } else {
        start_[i] = Place(n.data);
      }
    }
    start_[0] = Place(mini);
    std::string miniFatBytes;
    for (uint32_t v : miniFat) Put32(miniFatBytes, v);
    uint32_t miniFatStart = Place(miniFatBytes);
    uint32_t miniFatSectors = static_cast<uint32_t>((miniFatBytes.size() + ss - 1) / ss);
    // Directory.
    std::vector<Entry> entries(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i) {
      std::vector<int> kids = nodes_[i].children;
      std::sort(kids.begin(), kids.end(), [&](int a, int b) { return Less(nodes_[a].name, nodes_[b].name); });
      entries[i].child = Balance(kids, 0, kids.size(), entries);
    }
    std::string dir;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      std::string e(128, '\0');
      const Node& n = nodes_[i];
      for (size_t c = 0; c < n.name.size() && c < 31; ++c) {
        e[2 * c] = static_cast<char>(n.name[c] & 0xFF);
        e[2 * c + 1] = static_cast<char>(n.name[c] >> 8);
      }
      Set16(e, 64, static_cast<uint16_t>((std::min<size_t>(n.name.size(), 31) + 1) * 2));
      e[66] = static_cast<char>(n.type);
      e[67] = 1;  // black
      Set32(e, 68, entries[i].left);
      Set32(e, 72, entries[i].right);
      Set32(e, 76, entries[i].child);
      Set32(e, 116, start_[i]);
      uint64_t size = i == 0 ? mini.size() : n.data.size();
      Set32(e, 120, static_cast<uint32_t>(size));
      Set32(e, 124, static_cast<uint32_t>(size >> 32));
      dir += e;
    }
    while (dir.size() % ss) dir += std::string(128, '\0');  // unused entries: type 0, links "no stream"
    for (size_t off = nodes_.size() * 128; off < dir.size(); off += 128) {
      Set32(dir, off + 68, kNoStream);
      Set32(dir, off + 72, kNoStream);
      Set32(dir, off + 76, kNoStream);
    }
    dirStart_ = Place(dir);
    // FAT and DIFAT sectors: enough to cover every sector, themselves included.
    uint32_t used = static_cast<uint32_t>(body.size() / ss);
    uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
      difatSectors = fatSectors > 109 ? (fatSectors - 109 + per - 2) / (per - 1) : 0;
      if (static_cast<uint64_t>(fatSectors) * per >= used + fatSectors + difatSectors) break;
      ++fatSectors;
    }
    uint32_t fatFirst = used, difatFirst = used + fatSectors;
    for (uint32_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSect);
    for (uint32_t i = 0; i < difatSectors; ++i) fat.push_back(kDifSect);
    fat.resize(static_cast<size_t>(fatSectors) * per, kFree);
    fatFirstSector_ = fatFirst;
    std::string fatBytes;
    for (uint32_t v : fat) Put32(fatBytes, v);
    body += fatBytes;
    for (uint32_t d = 0; d < difatSectors; ++d) {
      std::string sector;
      for (uint32_t k = 0; k + 1 < per; ++k) {
        uint32_t index = 109 + d * (per - 1) + k;
        Put32(sector, index < fatSectors ? fatFirst + index : kFree);
      }
      Put32(sector, d + 1 < difatSectors ? difatFirst + d + 1 : kEnd);
      body += sector;
    }
    // Header.
    std::string header(ss, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), sig, 8);
    Set16(header, 24, 0x3E);
    Set16(header, 26, shift_ == 12 ? 4 : 3);
    Set16(header, 28, 0xFFFE);
    Set16(header, 30, static_cast<uint16_t>(shift_));
    Set16(header, 32, 6);
    Set32(header, 40, shift_ == 12 ? static_cast<uint32_t>(dir.size() / ss) : 0);
    Set32(header, 44, fatSectors);
    Set32(header, 48, dirStart_);
    Set32(header, 56, useMini_ ? 4096 : 0);  // a cutoff of 0 keeps every stream in sectors
    Set32(header, 60, miniFatSectors ? miniFatStart : kEnd);
    Set32(header, 64, miniFatSectors);
    Set32(header, 68, difatSectors ? difatFirst : kEnd);
    Set32(header, 72, difatSectors);
    for (uint32_t i = 0; i < 109; ++i) Set32(header, 76 + 4 * i, i < fatSectors ? fatFirst + i : kFree);
    return header + body;
  }

  // Where Build put things (valid after Build).
  size_t SectorOffset(uint32_t sector) const { return (static_cast<size_t>(sector) + 1) << shift_; }
  size_t EntryOffset(int index) const {
    uint32_t perSector = (1u << shift_) / 128;
    return SectorOffset(dirStart_ + static_cast<uint32_t>(index) / perSector) + (index % perSector) * 128;
  }
  // The file offset of the FAT entry of sector (the FAT sectors are contiguous).
  size_t FatEntryOffset(uint32_t sector) const { return SectorOffset(fatFirstSector_) + 4 * size_t{sector}; }
  uint32_t StartSector(int index) const { return start_[static_cast<size_t>(index)]; }

  static void Set16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  }
  static void Set32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void Put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }

 private:
  struct Node {
    std::u16string name;
    int type;
    std::string data;
    std::vector<int> children;
  };
  struct Entry {
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  };

  static std::u16string Upper(std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
  }
  static bool Less(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return Upper(a) < Upper(b);
  }
  uint32_t Balance(const std::vector<int>& kids, size_t from, size_t to, std::vector<Entry>& entries) {
    if (from >= to) return kNoStream;
    size_t mid = (from + to) / 2;
    uint32_t node = static_cast<uint32_t>(kids[mid]);
    entries[node].left = Balance(kids, from, mid, entries);
    entries[node].right = Balance(kids, mid + 1, to, entries);
    return node;
  }

  unsigned shift_;
  bool useMini_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> start_;
  uint32_t dirStart_ = 0, fatFirstSector_ = 0;
};

}  // namespace testsupport
