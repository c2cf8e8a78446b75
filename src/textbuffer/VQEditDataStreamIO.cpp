// Reading byte ranges from the stream behind a text buffer, with short reads reported as errors.
#include "textbuffer/VQEditDataStreamIO.h"

int64_t ReadAvailable(TStream& Stream, void* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = Stream.Read(static_cast<char*>(Buffer) + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

void ReadExactlyAt(TStream& Stream, int64_t Position, void* Buffer, int64_t Count) {
  Stream.SetPosition(Position);
  if (ReadAvailable(Stream, Buffer, Count) != Count) RaiseContentShortened();
}

void RaiseContentShortened() {
  throw EReadError(
      "The file ended before the bytes the text buffer expected: it was shortened or changed by another program "
      "while it was read");
}
