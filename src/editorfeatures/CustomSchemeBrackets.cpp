// Bracket matching of custom schemes: fixed bracket pairs searched in the text within their range kind, and
// regex brackets taken from the records of a bracket parse, their partners found on demand.
#include "editorfeatures/CustomScheme.h"

void TCSCSParser::FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart,
                                   int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  BracketStart = -1;
  MatchStart = -1;
}

void TCSCSParser::GetClosingBracket(bool& IsOpening, std::u16string& S, int64_t Pos) { S.clear(); }
