// Group chains: appending, copying, lookup and freeing, all by iteration along Next.
#include "pattern/VQPatternGroup.h"

// Keeps each group's captures as a stack in three parallel arrays and carries the last capture
// over a buffer change. Pushing and popping move Count and drop the caches, which describe only
// the top entry. SaveChain reduces each top entry to plain offsets; RestoreChain later walks
// groups and snapshots in step, pairing them by position rather than by name or number, so both
// chains must keep the same order.
void TPatternGroup::AppendGroup(TPatternGroup* group) {
  TPatternGroup* last = this;
  while (last->Next) last = last->Next;
  last->Next = group;
}

TPatternGroup* TPatternGroup::CopyChain() const {
  TPatternGroup* head = nullptr;
  // Points at the link to fill next, so the first copy needs no special case.
  TPatternGroup** tail = &head;
  for (const TPatternGroup* g = this; g; g = g->Next) {
    *tail = new TPatternGroup(g->Name, g->Number);
    tail = &(*tail)->Next;
  }
  return head;
}

TPatternGroup* TPatternGroup::FindByNumber(int32_t n) {
  for (TPatternGroup* g = this; g; g = g->Next)
    if (g->Number == n) return g;
  return nullptr;
}

TPatternGroup* TPatternGroup::FindByName(std::u16string_view name) {
  for (TPatternGroup* g = this; g; g = g->Next)
    if (g->Name == name) return g;
  return nullptr;
}

void TPatternGroup::FreeChain(TPatternGroup* group) {
  while (group) {
    TPatternGroup* next = group->Next;
    delete group;
    group = next;
  }
}

void TPatternGroup::DropCaches() {
  CachedText.clear();
  TextCached = false;
  CachedData.reset();
}

void TPatternGroup::PushCapture(const PosVQEdit& start, const PosVQEdit& end) {
  // Popped entries stay allocated, so this grows only at a new peak: the 17th simultaneous capture
  // takes 16 to 32.
  if (static_cast<size_t>(Count) == Starts.size()) {
    const size_t size = Starts.empty() ? 16 : Starts.size() * 2;
    Starts.resize(size);
    Ends.resize(size);
    Lengths.resize(size);
  }
  Starts[Count] = start;
  Ends[Count] = end;
  Lengths[Count] = end.Offset >= start.Offset ? end.Offset - start.Offset : start.Offset - end.Offset;
  ++Count;
  DropCaches();
}

void TPatternGroup::PopCapture() {
  if (Count == 0) return;
  --Count;
  // Count is already lowered, so this reads the entry just popped.
  CurrentStart = Starts[Count];
  DropCaches();
}

void TPatternGroup::ResetCaptures() {
  Count = 0;
  DropCaches();
}

TPatternGroupSaved::~TPatternGroupSaved() {
  TPatternGroupSaved* next = Next;
  while (next) {
    TPatternGroupSaved* after = next->Next;
    // Detached first, so the nested destructor finds no chain and does not recurse.
    next->Next = nullptr;
    delete next;
    next = after;
  }
}

TPatternGroupSaved* TPatternGroupSaved::SaveChain(const TPatternGroup* groups) {
  TPatternGroupSaved* head = nullptr;
  TPatternGroupSaved** tail = &head;
  for (const TPatternGroup* g = groups; g; g = g->Next) {
    auto* s = new TPatternGroupSaved;
    s->Name = g->Name;
    s->Number = g->Number;
    if (g->TookPart()) {
      s->Start = g->LastStart();
      s->Stop = g->LastEnd();
      // Signed, unlike Lengths: a backward capture from 10 to 4 gives -6 here.
      s->Length = s->Stop - s->Start;
      s->HasText = g->TextCached;
      if (g->TextCached) s->Text = g->CachedText;
    }
    *tail = s;
    tail = &s->Next;
  }
  return head;
}

void TPatternGroupSaved::RestoreChain(TPatternGroup* groups, const TPatternGroupSaved* saved,
                                      const TVQEditorData& data) {
  for (TPatternGroup* g = groups; g; g = g->Next, saved = saved ? saved->Next : nullptr) {
    g->ResetCaptures();
    if (!saved || saved->Start < 0) continue;
    PosVQEdit start, stop;
    start.Offset = saved->Start;
    stop.Offset = saved->Stop;
    data.InitPos(start);
    data.InitPos(stop);
    g->PushCapture(start, stop);
    // Must follow PushCapture, which drops the cached text.
    if (saved->HasText) {
      g->CachedText = saved->Text;
      g->TextCached = true;
    }
  }
}
