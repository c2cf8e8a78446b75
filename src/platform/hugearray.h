// Large arrays of fresh memory on transparent huge pages.
//
// Memory that a process touches for the first time costs a page fault per page, and in virtual machines such a
// fault can cost more than filling the page. An array of many megabytes that is filled at once (a file read
// into it) takes a fault per 2 MiB instead of per 4 KiB when the system grants huge pages for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// An array of Size bytes (contents undefined): from Size = kHugeArrayFrom on mapped on 2 MiB boundaries with a
// request for transparent huge pages (a hint the system may refuse), smaller ones and any the system does not
// map from the heap. Under the sanitizers always from the heap, so their checks see it.
std::shared_ptr<uint8_t[]> MakeHugePageArray(size_t Size);

inline constexpr size_t kHugeArrayFrom = size_t{2} << 20;

}  // namespace plat
