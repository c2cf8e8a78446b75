// The worker's placeholder refreshes: the values of the file, section, match-number and match placeholders are
// set when they change (a new file, a new section, before each search, for each match), and the matchers that may
// hold them rebuild their terms and replacements. Regular expressions read the new values at once; literal terms
// and replacements are rebuilt from their pieces.
//
// Every refresh first asks whether the action uses a placeholder of its kind, so an action without them pays one
// test per call. The byte form of each value is set for hexadecimal searches.
//
// Also here: the named groups of the file filter and of the sections, kept with their text and bytes so that the
// main part can refer to them after its own searches moved on.
#include <algorithm>
#include <numeric>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexThread.h"
#include "model/TarvexPlaceholders.h"
#include "model/TarvexResults.h"
#include "textbuffer/VQEditData.h"

namespace {

constexpr TPlaceholderListSet ListBit(TPlaceholderList L) { return TPlaceholderListSet(1) << L; }

void CopyCounts(const std::vector<int64_t>& From, std::vector<int32_t>& To) {
  To.resize(From.size());
  for (size_t i = 0; i < From.size(); ++i) To[i] = StoredCount(From[i]);
}

}  // namespace

void TTarvexThread::RefreshFilePlaceholders() {
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (P.Empty(plFile) || !Source) return;
  TDateTime date = 0;
  Shared([&] { date = Source->FileDate(); });
  if (IsBinarySearchType(Action->SearchType))
    P.UpdateFileInfoAnsi(date, ItemSize);
  else
    P.UpdateFileInfo(date, ItemSize);
  // Path placeholders share the list bit of file placeholders: both change with the file.
  for (auto& M : Clones->Matchers)
    if (M) M->RefreshPlaceholderTexts(false, ListBit(plFile));
}

void TTarvexThread::RefreshSectionNumber(int64_t Number) {
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (P.Empty(plSectioning)) return;
  if (IsBinarySearchType(Action->SearchType))
    P.UpdateSectionNumberAnsi(Number);
  else
    P.UpdateSectionNumber(Number);
  for (TTarvexMatcher* M : {SectionMatcher(), MainMatcher(), ExtraMatcher(), ContextMatcher()})
    if (M) M->RefreshPlaceholderTexts(false, ListBit(plSectioning));
}

void TTarvexThread::RefreshSectionPlaceholders(int64_t Start, int64_t Stop, int64_t Number) {
  SectionStart = Start;
  SectionStop = Stop;
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (P.Empty(plSection)) return;
  if (IsBinarySearchType(Action->SearchType))
    P.UpdateSectionAnsi(Start, Stop, Number, *Data);
  else
    P.UpdateSection(Start, Stop, Number, *Data);
  for (TTarvexMatcher* M : {MainMatcher(), ExtraMatcher()})
    if (M) M->RefreshPlaceholderTexts(false, ListBit(plSection));
}

void TTarvexThread::RefreshMatchNumbers() {
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (P.Empty(plMatchNumber)) return;
  // The running number over the run: what the results hold so far, this file's matches, and the one to come.
  int64_t before = 0;
  Shared([&] {
    before = Results->MatchCount;
    if (SingleThreaded) CopyCounts(Core.TermTotals, RunTermCounts32);
  });
  const int64_t file = Source ? Source->MatchCountValue : 0;
  const int64_t section = std::accumulate(SectionTermCounts.begin(), SectionTermCounts.end(), int64_t{0});
  CopyCounts(TermCounts, FileTermCounts32);
  CopyCounts(SectionTermCounts, SectionTermCounts32);
  // Without a single worker the run's counts per term are not kept; the file's stand in.
  const std::vector<int32_t>& run = SingleThreaded ? RunTermCounts32 : FileTermCounts32;
  if (IsBinarySearchType(Action->SearchType))
    P.UpdateMatchNumbersAnsi(before + file + 1, file + 1, section + 1, run, FileTermCounts32, SectionTermCounts32);
  else
    P.UpdateMatchNumbers(before + file + 1, file + 1, section + 1, run, FileTermCounts32, SectionTermCounts32);
  for (TTarvexMatcher* M : {MainMatcher(), ExtraMatcher()})
    if (M) M->RefreshPlaceholderTexts(false, ListBit(plMatchNumber));
}

void TTarvexThread::RefreshMatchPlaceholders() {
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (P.Empty(plMatch) || !Data) return;
  if (SingleThreaded) Shared([&] { CopyCounts(Core.TermTotals, RunTermCounts32); });
  CopyCounts(TermCounts, FileTermCounts32);
  CopyCounts(SectionTermCounts, SectionTermCounts32);
  const std::vector<int32_t>& run = SingleThreaded ? RunTermCounts32 : FileTermCounts32;
  const int64_t start = SectionStop >= 0 ? SectionStart : 0;
  const int64_t stop = SectionStop >= 0 ? SectionStop : Data->Size;
  if (IsBinarySearchType(Action->SearchType))
    P.UpdateMatchAnsi(start, stop, MatchStart, MatchStop, Data.get(), *Data, run, FileTermCounts32, SectionTermCounts32,
                      MatchTerm);
  else
    P.UpdateMatch(start, stop, MatchStart, MatchStop, Data.get(), *Data, run, FileTermCounts32, SectionTermCounts32,
                  MatchTerm);
  // The main part's terms are being searched: only its replacements change.
  if (TTarvexMatcher* M = MainMatcher()) M->RefreshPlaceholderTexts(true, ListBit(plMatch));
  if (TTarvexMatcher* X = ExtraMatcher()) X->RefreshPlaceholderTexts(false, ListBit(plMatch));
}

void TTarvexThread::SaveNamedGroups(TTarvexMatcher* M) {
  if (!M || !M->IsRegex()) return;
  for (const auto& X : M->Regexes) {
    if (!X || !X->Matcher) continue;
    X->Matcher->SaveNamedGroupText();
    X->Matcher->SaveNamedGroupData();
  }
}
