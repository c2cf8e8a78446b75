// The messages of a run as single lines of text: why a file was not searched or written, what went wrong with
// the run as a whole, and that the results stopped keeping matches. The windowless run prints them on standard
// error and writes them into text saves; each is one line (line breaks of the texts become blanks), so that a
// reader of either can take one message per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "model/TarvexWords.h"

class TResultsFileSource;
class TTarvexResults;

// Fills a message pattern: "%s" and "%d" take the next argument, "%N:s" and "%N:d" argument N, "%.0n" and
// "%0.n" the next argument as a whole number with thousands separators (Numbers, in order). Unknown forms stay.
std::u16string FormatResultMessage(std::u16string_view Pattern, std::initializer_list<std::u16string_view> Texts,
                                   std::initializer_list<int64_t> Numbers = {});
// A whole number with a thousands separator every three digits ("1,234,567").
std::u16string ThousandsText(int64_t Number);

// The sentence of a file's error kind, naming the file (or, for the kinds that name a built path, holding the
// record's own text: HoldsErrorText); empty for kinds without a sentence of their own.
struct TFileErrorSentence {
  std::u16string Text;
  bool HoldsErrorText = false;
};
TFileErrorSentence FileErrorSentence(const TResultsFileSource& File, TTargetType TargetType);
// The sentence that says what happened to the matches that were not kept (a pattern of two numbers: all
// matches, kept matches); empty when the action type and grouping call for none.
std::u16string_view TooManyMatchesSentence(const TTarvexResults& Results);

// Why a file's record carries an error: the results' sentence for its kind (naming the file), followed by the
// record's own text when the sentence does not already hold it; without a sentence the record's text, else
// the kind's word. Empty for a record without error.
std::u16string FileErrorMessage(const TResultsFileSource& File, TActionType ActionType, TTargetType TargetType);
// An error of the run as a whole (Kind and the error's text, often a path) as its results' line.
std::u16string RunErrorMessage(TTarvexErrorType Kind, std::u16string_view Text);
// The results' statement that they stopped keeping matches, with the exact counts; empty when they kept all.
std::u16string TooManyMatchesMessage(const TTarvexResults& Results);
// Text made one line: CR LF, CR and LF become one blank each run; trailing blanks go.
std::u16string OneLine(std::u16string_view Text);
