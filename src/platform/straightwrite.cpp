// Straight writes (see straightwrite.h).
#include "platform/straightwrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/strings.h"

namespace plat {

void WriteStraight(const std::u16string& FileName, std::string_view Bytes) {
  const std::string Name = UnicodeToFileName(FileName);
  const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) throw EFCreateError(u"Cannot open " + FileName + u" for writing: " + Utf8ToUtf16(std::strerror(errno)));
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const int Error = errno;
      ::close(Fd);
      throw EWriteError(u"Cannot write file " + FileName + u": " + Utf8ToUtf16(std::strerror(Error)));
    }
    Done += static_cast<size_t>(N);
  }
  if (::close(Fd) != 0) throw EWriteError(u"Cannot write file " + FileName + u": " + Utf8ToUtf16(std::strerror(errno)));
}

}  // namespace plat
