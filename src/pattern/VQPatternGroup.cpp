// Group chains: appending, copying, lookup and freeing, all by iteration along Next.
#include "pattern/VQPatternGroup.h"

void TPatternGroup::AppendGroup(TPatternGroup* group) {
  TPatternGroup* last = this;
  while (last->Next) last = last->Next;
  last->Next = group;
}

TPatternGroup* TPatternGroup::CopyChain() const {
  TPatternGroup* head = nullptr;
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
