// Straight writes (see straightwrite.h).
#include "platform/straightwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SafeFileWriter.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace plat {

namespace {

// Decides whether a name must be written in place, and writes it so. WritesStraightTo judges by
// name first, then by the type of what the links lead to. TStraightWriter owns one descriptor: a
// duplicate when DescriptorNamed knows the name, a fresh open otherwise. Failures to open raise
// EFCreateError; later ones come through WriteFailed.
[[noreturn]] void WriteFailed(const std::u16string& FileName, int Error) {
  throw EWriteError(u"Cannot write file " + FileName + u": " + Utf8ToUtf16(std::strerror(Error)));
}

// The number that is all of Text, or -1.
int NumberOf(std::u16string_view Text) {
  // Nine digits at most keep N within an int: 999999999 fits, while ten digits could overflow.
  if (Text.empty() || Text.size() > 9) return -1;
  int N = 0;
  for (char16_t C : Text) {
    if (C < u'0' || C > u'9') return -1;
    N = N * 10 + (C - u'0');
  }
  return N;
}

}  // namespace

bool WritesStraightTo(const std::u16string& FileName) {
  if (FileName.starts_with(u"/dev/") || FileName.starts_with(u"/proc/")) return true;
  std::string end;
  try {
    end = ResolveOwnLinkChain(UnicodeToFileName(FileName));
  } catch (const Exception&) {
    return false;  // the writer refuses a loop of links with its reason
  }
  struct stat st;
  // A missing file fails lstat and gives false; a link still standing at the end of the chain does
  // too.
  return ::lstat(end.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

int DescriptorNamed(const std::u16string& FileName) {
  if (FileName == u"/dev/stdout") return 1;
  if (FileName == u"/dev/stderr") return 2;
  std::u16string_view Name = FileName;
  for (const std::u16string& Prefix : {std::u16string(u"/dev/fd/"), std::u16string(u"/proc/self/fd/"),
                                       u"/proc/" + Utf8ToUtf16(std::to_string(::getpid())) + u"/fd/"})
    if (Name.starts_with(Prefix)) return NumberOf(Name.substr(Prefix.size()));
  return -1;
}

TStraightWriter::TStraightWriter(const std::u16string& FileName) : fileName_(FileName) {
  if (const int Fd = DescriptorNamed(FileName); Fd >= 0) {
    // The duplicate shares the original's offset and append flag, and closing it leaves the
    // original open.
    fd_ = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw EFCreateError(u"Cannot write to " + FileName + u": " + Utf8ToUtf16(std::strerror(errno)));
    return;
  }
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
  // Cleared before the close, so that neither a second Close nor the destructor closes the number
  // again after a raise.
  fd_ = -1;
  if (Fd >= 0 && ::close(Fd) != 0) WriteFailed(fileName_, errno);
}

void WriteStraight(const std::u16string& FileName, std::string_view Bytes) {
  TStraightWriter Out(FileName);
  Out.Write(Bytes);
  // Closed explicitly, because the destructor would drop a delayed write error.
  Out.Close();
}

}  // namespace plat
