// From a text position or a results record to the pieces of the results text, and the recolouring of matches
// replaced or reverted from the results view.
#include <algorithm>

#include "mainwindow/TarvexData.h"

namespace {

// Finds pieces by comparing the record pointers stored beside them, without reading the text
// itself. Searches that know the file narrow the range with BlockOf first and scan it from the
// front; a file with no recorded position widens the scan to the whole text. An index of -1, a
// null file or an empty item means nothing was found. The refresh functions walk the same ranges
// and change only run colours, so piece numbers stay valid.
bool IsMatchKind(TTarvexItemKind K) { return K == tikMatch || K == tikFileUnique || K == tikGlobalUnique; }

// Whether item I is Object or a match, context or unique match of the file Object.
bool BelongsTo(const TTarvexItem& I, const void* Object) {
  if (I.Object == Object) return true;
  switch (I.Kind) {
    case tikMatch: {
      const auto* m = static_cast<const TResultsMatch*>(I.Object);
      return m->Source == Object || m->Target == Object;
    }
    case tikContext: return static_cast<const TResultsContext*>(I.Object)->Source == Object;
    case tikFileUnique: {
      const auto* u = static_cast<const TResultsUniqueFileMatch*>(I.Object);
      return u->Source == Object || u->Target == Object;
    }
    default: return false;
  }
}

}  // namespace

// The range is half-open and ends at the next entry's FirstItem, so the last entry only closes the
// one before it. With FirstItem values 0, 40 and 95 the second file gets 40 to 94. A null or
// unlisted file gets the whole text.
void TTarvexData::BlockOf(const void* File, int32_t& First, int32_t& Stop) const {
  First = 0;
  Stop = Count();
  if (!File || FilePositions.size() < 2) return;
  for (size_t j = 0; j + 1 < FilePositions.size(); ++j) {
    if (FilePositions[j].File != File) continue;
    First = FilePositions[j].FirstItem;
    Stop = FilePositions[j + 1].FirstItem;
    return;
  }
}

TTarvexItem TTarvexData::ItemAtPosition(int64_t Offset, bool PreferMatch) const {
  const int32_t i = PieceAt(Offset);
  if (i < 0) return {};
  // On a border the later piece normally wins. For a match over bytes 100 to 120, offset 120 with
  // PreferMatch gives the match instead of the piece after it.
  if (PreferMatch && i > 0 && StartOf(i) == Offset && IsMatchKind(ItemAt(i - 1).Kind)) return ItemAt(i - 1);
  return ItemAt(i);
}

const TResultsFile* TTarvexData::ResultsFileOfItem(int32_t Index, bool Strict) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  // Steps back from pieces without a record to the nearest earlier one that has one; the category
  // below is then read from that piece.
  if (!Strict)
    while (Index > 0 && ItemAt(Index).IsNone()) --Index;
  const TTarvexItem& item = ItemAt(Index);
  const bool targetPiece = CategoryOf(Index) == kCatReplacement;
  switch (item.Kind) {
    case tikSourceFile:
    case tikTargetFile: return static_cast<const TResultsFile*>(item.Object);
    case tikMatch: {
      const auto* m = static_cast<const TResultsMatch*>(item.Object);
      if (targetPiece && m->Target) return m->Target;
      return m->Source;
    }
    case tikContext: return static_cast<const TResultsContext*>(item.Object)->Source;
    case tikFileUnique: {
      const auto* u = static_cast<const TResultsUniqueFileMatch*>(item.Object);
      if (targetPiece && u->Target) return u->Target;
      return u->Source;
    }
    default: return nullptr;
  }
}

int32_t TTarvexData::IndexOfItem(const void* Object) const {
  if (!Object) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (ItemAt(i).Object == Object) return i;
  return -1;
}

int32_t TTarvexData::FirstItemOf(const void* Object) const {
  if (!Object) return -1;
  int32_t first = 0, stop = 0;
  BlockOf(Object, first, stop);
  for (int32_t i = first; i < stop; ++i)
    if (BelongsTo(ItemAt(i), Object)) return i;
  return -1;
}

int32_t TTarvexData::IndexOfMatch(const TResultsMatch* Match) const {
  if (!Match) return -1;
  int32_t first = 0, stop = 0;
  BlockOf(Match->Source, first, stop);
  const void* unique = Match->UniqueMatch;
  for (int32_t i = first; i < stop; ++i) {
    const TTarvexItem& item = ItemAt(i);
    // Pieces without a record hold a null Object, so a null unique must not be compared with them.
    if (item.Object == Match || (unique && item.Object == unique)) return i;
  }
  return -1;
}

int32_t TTarvexData::NearestMatch(int32_t Index) const {
  if (Count() == 0) return -1;
  Index = std::clamp(Index, 0, Count() - 1);
  // Backwards the search stops at a file header, forwards it crosses them. With a header at 10 and
  // a match at 14, Index 12 gives 14.
  for (int32_t i = Index; i >= 0; --i) {
    const TTarvexItemKind k = ItemAt(i).Kind;
    if (k == tikMatch) return i;
    if (k == tikSourceFile || k == tikTargetFile) break;
  }
  for (int32_t i = Index + 1; i < Count(); ++i)
    if (ItemAt(i).Kind == tikMatch) return i;
  return -1;
}

int32_t TTarvexData::RefreshMatchState(const TResultsMatch* Match) {
  if (!Match) return -1;
  int32_t first = 0, stop = 0, last = -1;
  BlockOf(Match->Source, first, stop);
  const int32_t color = Match->SourceReplaced || Match->TargetReplaced ? kCatReplaced : kCatMatch;
  for (int32_t i = first; i < stop; ++i) {
    if (ItemAt(i).Object != Match) continue;
    const int32_t now = CategoryOf(i);
    // Pieces of the match in other categories keep their colour. Only real changes set last, so a
    // repeated call returns -1.
    if ((now == kCatMatch || now == kCatReplaced) && now != color) {
      Runs().SetColor(i, color);
      last = i;
    }
  }
  return last;
}

int32_t TTarvexData::RefreshMatchStates(const TResultsFileSource* File) {
  if (!File) return -1;
  int32_t last = -1;
  for (const auto& m : File->Matches) last = std::max(last, RefreshMatchState(m.get()));
  return last;
}

int32_t TTarvexData::RefreshMatchStates(const std::vector<TResultsMatch*>& List) {
  int32_t last = -1;
  for (const TResultsMatch* m : List) last = std::max(last, RefreshMatchState(m));
  return last;
}
