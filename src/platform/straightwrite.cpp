// Straight writes (see straightwrite.h).
#include "platform/straightwrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/strings.h"

namespace plat {

namespace {

[[noreturn]] void WriteFailed(const std::u16string& FileName, int Error) {
  throw EWriteError(u"Cannot write file " + FileName + u": " + Utf8ToUtf16(std::strerror(Error)));
}

}  // namespace

TStraightWriter::TStraightWriter(const std::u16string& FileName) : fileName_(FileName) {
  fd_ = ::open(UnicodeToFileName(FileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw EFCreateError(u"Cannot open " + FileName + u" for writing: " + Utf8ToUtf16(std::strerror(errno)));
}

TStraightWriter::~TStraightWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void TStraightWriter::Write(std::string_view Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(fd_, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) WriteFailed(fileName_, errno);
    Done += static_cast<size_t>(N);
  }
}

void TStraightWriter::Close() {
  const int Fd = fd_;
  fd_ = -1;
  if (Fd >= 0 && ::close(Fd) != 0) WriteFailed(fileName_, errno);
}

void WriteStraight(const std::u16string& FileName, std::string_view Bytes) {
  TStraightWriter Out(FileName);
  Out.Write(Bytes);
  Out.Close();
}

}  // namespace plat
