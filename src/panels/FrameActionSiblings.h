// The action panel's two sibling tool commands: the regular-expression editing tool (Mirelo) edits the focused
// part's expression, or all the expressions of a list, and the generator (Sondrix) builds one from the formula
// kept with the term. The panel sends a request, remembers which part editor it was for, and takes the tool's
// answer back into that part when it arrives (later, through the tool's finish event).
//
// What is sent and how an answer changes a part are pure functions over the part, so that tests can compare the
// arrays element by element (types included) and check the parts without a tool. Every applier reads the whole
// answer before it changes anything: a missing or mistyped element raises EVariantError and leaves the part as it
// was.
#pragma once

#include <QPointer>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <string>

#include "editorservices/DMSearchHandoff.h"
#include "model/TarvexWords.h"

class TTarvexActionPart;

namespace panels {

class TFrameActionPart;

// Whether the commands apply to a part of this search type.
bool MireloApplies(TSearchType Type);
bool SondrixApplies(TSearchType Type);

// The caption the tools show for the program: "Tarvex - [name]" with the action file's name, or "Tarvex".
std::u16string SiblingCaption(const std::u16string& ActionFileName);

// Which of the editing tool's options the user may change for a part of this type (six Booleans).
QVariantList MireloPermissions(TSearchType Type);
// The version-3 request for a part: one action for a single expression, the list form for a list (one action
// per term) or a delimited list (one action per non-empty item).
QVariantList MireloRequest(const TTarvexActionPart& Part);
// Takes a version-3 answer into Part, whose search type was SentType when it was sent.
void ApplyMireloAnswer(TTarvexActionPart& Part, TSearchType SentType, const QVariantList& Action);

// The generator's options for a part (four bytes) and the formula sent for it; SelectedTerm is the current term
// of a list.
QVariantList SondrixPartOptions(const TTarvexActionPart& Part);
std::u16string SondrixFormula(const TTarvexActionPart& Part, int SelectedTerm);
// Takes the generator's answer into Part (sent with SentType); a list keeps it in term SelectedTerm.
void ApplySondrixAnswer(TTarvexActionPart& Part, TSearchType SentType, int SelectedTerm, const std::u16string& Regex,
                        const std::u16string& Replacement, const QVariantList& Options, const std::u16string& Formula);

// The version-1 tool edits one expression at a time: in a delimited list, the item under the caret. Character
// ranges of the search text (and of the replacement, when the items carry their own) in the text sent.
struct TMireloItemRanges {
  size_t SearchStart = 0, SearchStop = 0;
  bool WithReplacement = false;
  size_t ReplaceStart = 0, ReplaceStop = 0;
};
// The item of a delimited Text (the part's search box) at character Caret. An item with its own replacement but
// without a replacement delimiter gets one inserted into Text at the item's end (with an empty replacement).
TMireloItemRanges MireloItemAt(std::u16string& Text, size_t Caret, const TTarvexActionPart& Part);
// The version-1 answer applied to the remembered ranges of Text: the replacement first, then the expression.
std::u16string ApplyMireloItem(const std::u16string& Text, const TMireloItemRanges& Ranges, const std::u16string& Regex,
                               const std::u16string& Replacement);

// The panel's state for the two tools.
struct TActionSiblings {
  std::shared_ptr<edsvc::ISiblingTools> Tools;
  edsvc::TMireloConnection Mirelo;
  edsvc::TSondrixConnection Sondrix;
  // The part editor a request was sent for, until the answer; the type of its part at sending.
  QPointer<TFrameActionPart> MireloPending, SondrixPending;
  TSearchType MireloType = stRegex, SondrixType = stRegex;
  // Version 1: the box sent, and the ranges in it (whole texts unless a delimited item was sent).
  bool MireloItem = false;
  TMireloItemRanges MireloRanges;
};

}  // namespace panels
