// Writing into a file that is not replaced: a terminal, a pipe, a device, or a descriptor's name such as
// /dev/stdout. Such a file cannot take a temporary beside it nor seek, so the bytes go straight in, in order.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Opens FileName for writing (creating or truncating a regular file) and writes Bytes in order; raises
// EFCreateError when it cannot be opened and EWriteError when a write or the close fails, with the reason.
void WriteStraight(const std::u16string& FileName, std::string_view Bytes);

}  // namespace plat
