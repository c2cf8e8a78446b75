// The byte-buffer base: switching the data format, the byte-search range wrapper, the read-only base's refusals.
#include "textbuffer/VQEditDataBinary.h"

#include <algorithm>

#include "textbuffer/VQEditDataBuffered.h"

TVQEditorDataPtr TVQEditorDataBinary::NewFromText(std::u16string_view S) const {
  return TVQEditorDataBuffered::CreateFromText(S, DataFormat);
}

void TVQEditorDataBinary::SetFormat(TVQEditDataFormat Format) {
  // An unchanged format skips the reset pair, so the observer hears nothing; a MinCharWidth of 0
  // means the widths still have to be derived.
  if (Format == DataFormat) {
    if (MinCharWidth == 0) ApplyFormat();
    return;
  }
  // BeginReset comes before any member changes, so the observer is called while the old format and
  // size still stand.
  if (Observer) Observer->BeginReset();
  DataFormat = Format;
  ApplyFormat();
  // Runs after ApplyFormat because it needs the new width: 7 bytes read at width 2 become 6.
  if (FixedCharWidth > 1) TruncateToWholeChars();
  if (Observer) Observer->EndReset();
}

bool TVQEditorDataBinary::FindBytesRangeIgnoreCase(std::string_view Bytes, int64_t Start, int64_t Limit,
                                                   int64_t& NearEnd, int64_t& FarEnd) const {
  return SearchRange(
      Start, [&](PosVQEdit& p) { return FindBytesIgnoreCase(Bytes, p, Limit); }, NearEnd, FarEnd);
}

int64_t TVQEditorDataBinary::FindBytesEither(std::string_view One, std::string_view Other, PosVQEdit& Pos,
                                             int64_t Limit) const {
  AbortRequested.store(false, std::memory_order_relaxed);
  const int64_t m = static_cast<int64_t>(One.size());
  // An empty pattern matches where Pos stands and leaves it there.
  if (m == 0) return Pos.Offset;
  Limit = std::clamp<int64_t>(Limit, 0, Size);
  const bool Forward = Pos.Offset < Limit;
  // Pos equal to Limit counts as backward over an empty range, which finds nothing.
  const int64_t Lo = Forward ? Pos.Offset : Limit, Hi = Forward ? Limit : Pos.Offset;
  ByteString Bytes;
  PosVQEdit P;
  P.Offset = Lo;
  InitPos(P);
  // The whole range is copied, so memory grows with the distance to Limit.
  GetRangeBytes(P, Bytes, Hi);
  // Each position is tested independently: One "ab" with Other "AB" also accepts "aB".
  const auto At = [&](int64_t i) {
    for (int64_t j = 0; j < m; ++j) {
      const char b = Bytes[static_cast<size_t>(i + j)];
      if (b != One[static_cast<size_t>(j)] && b != Other[static_cast<size_t>(j)]) return false;
    }
    return true;
  };
  const int64_t n = static_cast<int64_t>(Bytes.size());
  if (Forward) {
    // From 10 toward 20 with m = 3, a hit at i = 4 returns 14 and leaves Pos at 17.
    for (int64_t i = 0; i + m <= n; ++i)
      if (At(i)) {
        Pos.Offset = Lo + i + m;
        return Lo + i;
      }
  } else {
    // Starts at the last place the pattern fits, so the hit nearest the starting position wins.
    // From 20 toward 10 with m = 3, i begins at 7; a hit at 4 returns 17 and leaves Pos at 14.
    for (int64_t i = n - m; i >= 0; --i)
      if (At(i)) {
        Pos.Offset = Lo + i;
        return Lo + i + m;
      }
  }
  // A failed search leaves Pos at the clamped Limit.
  Pos.Offset = Limit;
  InitPos(Pos);
  return -1;
}

namespace {
[[noreturn]] void RaiseReadOnly(const char* Operation) {
  throw EAbstractError(std::string("Abstract method called: ") + Operation + " of a read-only text buffer");
}
}  // namespace

// Data is a reference left untouched, so the caller still holds it when the exception arrives.
void TVQEditorDataBinaryReadOnly::ReplaceWithData(PosVQEdit& /*Pos*/, TVQEditorDataPtr& /*Data*/, int64_t /*Stop*/) {
  RaiseReadOnly("ReplaceWithData");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithDataCopy(PosVQEdit& /*Pos*/, const TVQEditorData& /*Data*/,
                                                      int64_t /*Stop*/) {
  RaiseReadOnly("ReplaceWithDataCopy");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithDataAndFree(PosVQEdit& /*Pos*/, TVQEditorDataPtr /*Data*/,
                                                         int64_t /*Stop*/) {
  RaiseReadOnly("ReplaceWithDataAndFree");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithText(PosVQEdit& /*Pos*/, std::u16string_view /*S*/, int64_t /*Stop*/) {
  RaiseReadOnly("ReplaceWithText");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithBytes(PosVQEdit& /*Pos*/, std::string_view /*Bytes*/, int64_t /*Stop*/) {
  RaiseReadOnly("ReplaceWithBytes");
}
