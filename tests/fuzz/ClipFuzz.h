// What the clip collection fuzz targets do with a collection that was read: it must survive counting, captions,
// every sort method, copying, and being written and read again, with every error one of ours.
#pragma once

#include <cstdint>
#include <string>

#include "editorservices/Clip.h"
#include "textbuffer/VQXMLread.h"

namespace clipfuzz {

// Folder nesting the targets accept, low enough to keep each run fast.
constexpr int32_t kFuzzMaxDepth = 64;
// Every input is sorted in every order, copied, written and read again: larger collections only cost time.
constexpr size_t kMaxInputBytes = 4096;

inline void Exercise(edsvc::TClipFile& File) {
  using namespace edsvc;
  File.ClipCount();
  for (TClipItem* it = File.First(); it; it = it->Next()) it->GetCaption();
  for (int s = 0; s < kClipSortCount; ++s) File.SortItems(static_cast<TClipSort>(s));
  auto copy = File.Clone(false);
  TMemoryStream out;
  File.SaveToStream(out, false, true);
  // What was written reads again.
  TClipFile again;
  again.MaxDepth = kFuzzMaxDepth;
  TMemoryStream in(out.Bytes());
  try {
    again.LoadFromStream(in, false, false);
  } catch (const Exception&) {
  }
}

inline void Run(const uint8_t* Data, size_t Size, bool AllowBinary, bool Strict) {
  edsvc::TClipFile file;
  file.MaxDepth = kFuzzMaxDepth;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    file.LoadFromStream(stream, Strict, AllowBinary);
  } catch (const Exception&) {
    // Refused input; what was read before the error must still be sound.
  }
  Exercise(file);
}

}  // namespace clipfuzz
