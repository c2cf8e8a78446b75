// The paragraph table kept by a text's writer: scanning appended units, and taking over another table's entries
// for a stretch of its text.
#include "editor/VQEditorLineBreaks.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr char16_t kCR = u'\r';

char16_t UnitAt(const uint8_t* Bytes, size_t I) {
  return static_cast<char16_t>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
}

}  // namespace

void TVQEditorLineStarts::ScanUnits(const uint8_t* Bytes, size_t First, size_t Stop, int64_t Base) {
  if (Stop <= First) return;
  const uint8_t* from = Bytes + 2 * First;
  const int64_t base = Base + 2 * static_cast<int64_t>(First);
  scan_.Scan(
      Stop - First, [from](size_t I) { return UnitAt(from, I); },
      [base](size_t I) { return base + 2 * static_cast<int64_t>(I + 1); },
      [this](int64_t Start, int Kind) { Add(Start, Kind); });
}

void TVQEditorLineStarts::Append(const uint8_t* Bytes, size_t Count) {
  assert(Count % 2 == 0);
  made_.reset();
  ScanUnits(Bytes, 0, Count / 2, size_);
  size_ += static_cast<int64_t>(Count);
}

void TVQEditorLineStarts::AppendFrom(const TVQEditorLineStarts& Source, int64_t SourceAt, const uint8_t* Bytes,
                                     size_t Count) {
  assert(Count % 2 == 0 && SourceAt >= 0 && SourceAt + static_cast<int64_t>(Count) <= Source.size_);
  made_.reset();
  const size_t n = Count / 2;
  // The head is read up to a unit that is not a CR: after it neither scan has a CR waiting, so from there on both
  // find the same breaks. The tail is read from the first of the CRs that end the stretch, whose breaks depend
  // on what follows them. Source's entries between head and tail are this text's, shifted.
  size_t head = 1;
  while (head < n && UnitAt(Bytes, head - 1) == kCR) ++head;
  size_t tail = n;
  while (tail > head && UnitAt(Bytes, tail - 1) == kCR) --tail;
  const int64_t base = size_;
  ScanUnits(Bytes, 0, std::min(head, n), base);
  if (tail > head) {
    assert(!scan_.PendingCR);
    const int64_t from = SourceAt + 2 * static_cast<int64_t>(head), to = SourceAt + 2 * static_cast<int64_t>(tail);
    const auto before = [](const TVQEditorLineBreak& E, int64_t At) { return E.Start <= At; };
    const auto first = std::partition_point(Source.entries_.begin(), Source.entries_.end(),
                                            [&](const TVQEditorLineBreak& E) { return before(E, from); });
    const auto stop =
        std::partition_point(first, Source.entries_.end(), [&](const TVQEditorLineBreak& E) { return before(E, to); });
    const int64_t shift = base - SourceAt;
    entries_.reserve(entries_.size() + static_cast<size_t>(stop - first));
    for (auto it = first; it != stop; ++it) Add(it->Start + shift, static_cast<int>(it->Kind));
  }
  ScanUnits(Bytes, std::max(head, tail), n, base);
  size_ += static_cast<int64_t>(Count);
}

void TVQEditorLineStarts::TableInto(TVQEditorLineBreak* Out) const {
  Out = std::copy(entries_.begin(), entries_.end(), Out);
  if (scan_.PendingCR) *Out++ = {scan_.CREnd, 3};
  *Out = {size_, 0};
}

void TVQEditorLineStarts::MakeTable(size_t Spare) {
  const size_t n = TableSize();
  auto table = std::make_shared<TVQEditorLineBreakArray>();
  table->reserve(n + Spare);
  table->resize(n);
  TableInto(table->data());
  table->resize(n + Spare, TVQEditorLineBreak{0, 0});
  made_ = std::move(table);
}

std::array<int64_t, 4> TVQEditorLineStarts::Counts() const {
  std::array<int64_t, 4> r = counts_;
  if (scan_.PendingCR) ++r[3];
  return r;
}
