// The one walker over pattern graphs: every pass that visits the tokens of a graph (the optimiser, the
// copy, the freeing, the file-mask compilers, the line-break and branch-end questions) goes through it.
//
// Graphs come from user input, so the walker never recurses: it keeps an explicit work list, whose size is
// bounded by the number of tokens. Two kinds of walk exist:
//   - WalkReachable: every token reachable from the heads, each once (a shared continuation too);
//   - WalkOwned: every token along the owning links (Child, Next unless SharedNext, Alternative). The owned
//     graph is a tree, so each token is met once without a set of seen tokens.
// The caller names the links to follow in the order their subgraphs are walked (the first named first:
// depth first along it). After a token is visited its links are read afresh, so a visitor may rewrite the
// token it is given and the walk goes on along what the token holds afterwards.
//
// A visitor takes the token, and optionally how it was reached (TReached). It returns nothing (follow every
// named link), or a TFollow mask: the named links to follow out of this token, or kStopWalk to end the
// walk at once. A walk answers whether a visitor stopped it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternToken.h"

namespace patternwalk {

// How one token leads to another; Head for the tokens the walk starts from.
enum class TLink : uint8_t { Head, Child, Next, Alternative };

// The links a walk follows, in the order their subgraphs are walked.
struct TLinkOrder {
  std::array<TLink, 3> links{};
  uint8_t count = 0;
  constexpr TLinkOrder(std::initializer_list<TLink> order) {
    for (TLink l : order) links[count++] = l;
  }
};

// The orders the walks use.
constexpr TLinkOrder kChildFirst{TLink::Child, TLink::Next, TLink::Alternative};
constexpr TLinkOrder kAlternativeFirst{TLink::Alternative, TLink::Next, TLink::Child};

// A visitor's answer: which named links to follow out of the token it saw, or kStopWalk.
enum TFollow : uint8_t {
  kFollowNone = 0,
  kFollowChild = 1,
  kFollowNext = 2,
  kFollowAlternative = 4,
  kFollowAll = 7,
  kStopWalk = 8,
};

// How the walk reached a token: along which link and from which token (nullptr for a head), or as which of
// the heads (their index in the list given to the walk).
template <class Token>
struct TReached {
  TLink via = TLink::Head;
  Token* from = nullptr;
  int head = 0;
};

// Called when the whole body of a group (its Child subgraph) has been walked; the default does nothing.
struct TNoBodyEnd {
  template <class Token>
  void operator()(Token&) const {}
};

namespace detail {

template <class Token, class Visit>
uint8_t CallVisit(Visit& visit, Token& t, const TReached<Token>& reached) {
  if constexpr (std::is_invocable_v<Visit&, Token&, const TReached<Token>&>) {
    if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Token&, const TReached<Token>&>>) {
      visit(t, reached);
      return kFollowAll;
    } else {
      return static_cast<uint8_t>(visit(t, reached));
    }
  } else if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Token&>>) {
    visit(t);
    return kFollowAll;
  } else {
    return static_cast<uint8_t>(visit(t));
  }
}

template <bool Owned, class Token, class Visit, class BodyEnd>
bool Walk(std::initializer_list<Token*> heads, TLinkOrder order, Visit& visit, BodyEnd& bodyEnd) {
  struct Item {
    Token* token;
    TReached<Token> reached;
    bool bodyEnd;  // the marker after a group's body: bodyEnd is called for token
  };
  std::vector<Item> work;
  std::unordered_set<const Token*> seen;
  const int headCount = static_cast<int>(heads.size());
  for (int i = headCount - 1; i >= 0; --i)
    if (Token* h = heads.begin()[i]) work.push_back({h, {TLink::Head, nullptr, i}, false});
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    Token* t = item.token;
    if (item.bodyEnd) {
      bodyEnd(*t);
      continue;
    }
    if constexpr (!Owned) {
      if (!seen.insert(t).second) continue;
    }
    const uint8_t follow = CallVisit(visit, *t, item.reached);
    if (follow & kStopWalk) return true;
    // Pushed last named first, so that the first named is walked first.
    for (int i = order.count - 1; i >= 0; --i) {
      const TLink link = order.links[i];
      Token* to = nullptr;
      switch (link) {
        case TLink::Child: to = (follow & kFollowChild) ? t->Child : nullptr; break;
        case TLink::Next: to = (follow & kFollowNext) && !(Owned && t->SharedNext) ? t->Next : nullptr; break;
        case TLink::Alternative: to = (follow & kFollowAlternative) ? t->Alternative : nullptr; break;
        case TLink::Head: break;
      }
      if (!to) continue;
      if constexpr (!std::is_same_v<BodyEnd, TNoBodyEnd>) {
        if (link == TLink::Child) work.push_back({t, {}, true});
      }
      work.push_back({to, {link, t, item.reached.head}, false});
    }
  }
  return false;
}

}  // namespace detail

// Walks every token reachable from the heads once. Returns true when the visitor stopped the walk.
template <class Token, class Visit, class BodyEnd = TNoBodyEnd>
bool WalkReachable(std::initializer_list<Token*> heads, TLinkOrder order, Visit&& visit, BodyEnd&& bodyEnd = {}) {
  return detail::Walk<false>(heads, order, visit, bodyEnd);
}

template <class Token, class Visit, class BodyEnd = TNoBodyEnd>
bool WalkReachable(Token* head, TLinkOrder order, Visit&& visit, BodyEnd&& bodyEnd = {}) {
  return detail::Walk<false>({head}, order, visit, bodyEnd);
}

// Walks every token owned by the heads once, along the owning links. Returns true when the visitor stopped
// the walk.
template <class Token, class Visit>
bool WalkOwned(std::initializer_list<Token*> heads, TLinkOrder order, Visit&& visit) {
  TNoBodyEnd none;
  return detail::Walk<true>(heads, order, visit, none);
}

template <class Token, class Visit>
bool WalkOwned(Token* head, TLinkOrder order, Visit&& visit) {
  TNoBodyEnd none;
  return detail::Walk<true>({head}, order, visit, none);
}

}  // namespace patternwalk
