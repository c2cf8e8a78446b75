// The pattern optimiser: the two relations between single tokens and the passes that TPattern::Finish
// runs, each callable on its own.
//
// Every pass keeps the set of matches of the pattern, their priority and their captures; it only changes
// how much work the matcher does. The passes run in this order in Finish (the comments of the entry points
// below give their numbers):
//   1 factor equal leading tokens of alternatives          6 anchor on \A and \G
//   2 fold one-token groups, dissolve plain groups          7 make repetitions possessive
//   3 move leading lookbehinds to the start checks          8 compute the first characters
//   4 merge leading characters into one text                9 normalise zero-width repetitions
//   5 anchor on a leading any-character run
// The wildcard compiler runs passes 1, 4 and 7 by themselves.
//
// Graphs come from user input, so no pass recurses: every walk keeps its own work list. Where a rewrite
// would be sound only for tokens without hooks (the self-hosted parsers observe every token their hooks sit
// on), a token with hooks is left as it is.
#pragma once

#include "pattern/VQPattern.h"

// Budgets of the walks whose length a hostile pattern could make quadratic: the disjoint alternatives one
// alternative may step over in pass 1, and the tokens pass 7 looks at after one repetition. A walk that
// runs out leaves the pattern as it is (slower, never wrong).
constexpr int kOptimizeFactorSteps = 1000;
constexpr int kOptimizePossessiveWalk = 1000;

// True when the two tokens match the same things in the same ways: kind fields, counts and modes, capture
// group, hooks (code and object) and Tag, and, for groups, equal bodies (compared token by token with their
// alternatives and nested bodies). Links to the rest of the graph (Next, Alternative, Parent) are not
// compared, except inside the bodies.
bool TokensEqual(const TPatternToken* a, const TPatternToken* b);

// True only when the two tokens can never match the same character at the same position: single-character
// kinds, texts, classes, categories, scripts and blocks, read in the same direction. A text counts by its
// character at the position (its first one, or its last when read backward), two texts by the characters
// they have in common: "ab" and "abc" are not disjoint. With skipTexts a text is disjoint from nothing.
// False means "may overlap" or "not known" (bytes, placeholders, groups, anchors and the rest).
bool TokensDisjoint(const TPatternToken* a, const TPatternToken* b, bool skipTexts);

// Pass 1: on every chain of alternatives (into bodies and continuations), a later alternative whose first
// token equals an earlier one's is merged into it: the token is kept once and the continuations become
// alternatives after it ("abc|abd" gives a, b, then c or d). An alternative whose first token is disjoint
// from the earlier one is stepped over; any other ends the search, since moving past it would change which
// alternative wins. Only tokens that match in a single way are merged.
void OptimizeFactorAlternatives(TPattern& pattern);

// Pass 2 on the graph from head (Root or StartChecks): a group whose body is one token takes that token
// over, its counts multiplied where that keeps the order of attempts ("(?:a){2}" gives a{2}); a plain group
// of one iteration without capture is replaced by its body.
void OptimizeDissolveGroups(TPatternToken* head);

// Pass 3: leading lookbehinds without alternatives (and a leading word or term boundary before a literal)
// move from Root to StartChecks, so the first token of Root can be scanned for.
void OptimizeMoveStartChecks(TPattern& pattern);

// Pass 4: leading character tokens of Root with fixed counts become one text token ("hello").
void OptimizeMergeLeadingChars(TPattern& pattern);

// Pass 5: a pattern that starts with an unbounded any-character run is anchored.
void OptimizeAnchorAnyRun(TPattern& pattern);

// Pass 6: a pattern whose alternatives all start with \A or \G is anchored; a leading \G then goes.
void OptimizeDetectAnchoring(TPattern& pattern);

// Pass 7 on the graph from head: a greedy repetition becomes possessive when nothing that can follow it
// can start with what it matches ("\d+x"), so the matcher never gives characters back to no purpose.
void OptimizeMakePossessive(TPatternToken* head);

// Pass 8: the characters that can start a match, when they are known, in FirstChars.
void OptimizeFirstChars(TPattern& pattern);

// Pass 9 on the graph from head: a repeated position test (lookaround, boundary, anchor) without captures
// is tested once; an optional one (of either sign) always holds and becomes an empty token.
void OptimizeZeroWidthRepeats(TPatternToken* head);
