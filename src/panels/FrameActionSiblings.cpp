// The action panel's sibling tool commands (see FrameActionSiblings.h).
#include "panels/FrameActionSiblings.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <exception>
#include <vector>

#include "editorservices/VQEditControl.h"
#include "model/TarvexActionPart.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionPart.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSearchList.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"

namespace panels {

using edsvc::TMireloAction;
using edsvc::TVariantNumbers;
using edsvc::VariantElement;
using edsvc::VariantToArray;
using edsvc::VariantToBoolean;
using edsvc::VariantToInteger;
using edsvc::VariantToText;

namespace {

constexpr char16_t kSiblingErrorTitle[] = u"Regular Expression Tool";

// An empty search delimiter stands for the default one. Requests, answers and the item search all
// go through here, so they split and join alike. It also keeps their loops moving: find with an
// empty string returns the place it started from.
std::u16string LineBreakOr(const std::u16string& Delimiter) {
  return Delimiter.empty() ? std::u16string(kDefaultSearchDelimiter) : Delimiter;
}

// The terms of a list or delimited part carry replacements of their own (not one common to all).
bool OwnReplacements(const TTarvexActionPart& Part) { return Part.HasReplacement() && !Part.UsesCommonReplacement(); }

// A delimited part's items have a replacement part: a replacement delimiter is set and the terms have their own.
bool DelimitedOwnReplacements(const TTarvexActionPart& Part) {
  // Requests, answers and MireloItemAt must agree on this test, or a text would be split by one
  // rule and put together by another.
  return !Part.ReplaceDelimiter.empty() && OwnReplacements(Part);
}

// The texts of the term a part editor's boxes show (the single term, or term Term of a list), as the boxes store
// them: a list's replacement goes to the common replacement or to the term's own.
void StoreBoxTexts(TTarvexActionPart& Part, int Term, const std::u16string& Search, const std::u16string& Replace) {
  if (IsListSearchType(Part.SearchType)) {
    // At gives null when Term isn't an index of the list, for example when no term is selected;
    // the text is then dropped.
    if (auto* t = At(Part.SearchTexts, Term)) *t = Search;
    if (Part.UsesCommonReplacement()) {
      Part.ReplaceText = Replace;
    } else if (Part.HasReplacement()) {
      // The replacements may be fewer than the terms. Bringing them to the same length gives the
      // term a slot to write to.
      Part.ReplaceTexts.resize(Part.SearchTexts.size());
      if (auto* t = At(Part.ReplaceTexts, Term)) *t = Replace;
    }
  } else {
    Part.SearchText = Search;
    if (Part.HasReplacement()) Part.ReplaceText = Replace;
  }
}

// Makes Part a single regular expression (free-spacing or not) with its replacement and options. A list's first
// term moves into the single form before the answer replaces it; a hexadecimal part's bytes stay as they are.
void SetSingleRegex(TTarvexActionPart& Part, bool FreeSpacing, const std::u16string& Regex,
                    const std::u16string& Replacement, bool DotAll, bool CaseInsensitive) {
  const TSearchType old = Part.SearchType;
  Part.SearchType = FreeSpacing ? stRegexFree : stRegex;
  // ConvertTerms gets the old type because the part already holds the new one. It has to run
  // before the texts are stored, or it would work on the answer instead of the old terms.
  if (old != Part.SearchType) Part.ConvertTerms(old);
  Part.SearchText = Regex;
  Part.ReplaceText = Replacement;
  Part.DotAll = DotAll;
  // The tools speak of ignoring case, the part of respecting it, so the flag is turned round here
  // and wherever it is sent.
  Part.CaseSensitive = !CaseInsensitive;
}

// A returned list item: the term, its replacement and its label.
struct TReturnedItem {
  std::u16string Term, Replacement, Label;
};

// Element 1 holds the number of items and the items follow from element 2, so a count of 2 means
// elements 2 and 3. Within an item the term is at 2, the replacement at 3 and the label at 12.
std::vector<TReturnedItem> ReadReturnedList(const QVariantList& Action) {
  const int count = VariantToInteger(VariantElement(Action, 1));
  // A negative count would otherwise read as an empty list, and the caller would then empty the
  // part's terms. The error reaches the user through RunSiblingGuarded.
  if (count < 0) throw edsvc::EVariantError(u"Variant array index out of bounds.");
  std::vector<TReturnedItem> items;
  // Reserves no more than the array could hold, so a count far too large doesn't ask for a huge
  // block of memory.
  items.reserve(std::min<size_t>(static_cast<size_t>(count), static_cast<size_t>(Action.size())));
  for (int k = 0; k < count; ++k) {
    const QVariantList& item = VariantToArray(VariantElement(Action, k + 2));
    items.push_back({VariantToText(VariantElement(item, 2)), VariantToText(VariantElement(item, 3)),
                     VariantToText(VariantElement(item, 12))});
  }
  return items;
}

}  // namespace

// ---- Requests.

bool MireloApplies(TSearchType Type) { return IsRegexSearchType(Type); }

// Of the multi-term types only the two regex lists qualify, because an answer is stored in one
// selected term. Literal and hexadecimal parts are accepted too and become a regex when the answer
// arrives.
bool SondrixApplies(TSearchType Type) {
  switch (Type) {
    case stLiteral:
    case stRegex:
    case stRegexFree:
    case stRegexList:
    case stRegexFreeList:
    case stHex: return true;
    default: return false;
  }
}

// Only the name after the last slash is shown: "/work/lists/names.act" gives "Tarvex -
// [names.act]". A name without a slash is used whole, and an unnamed action gives just the program
// name.
std::u16string SiblingCaption(const std::u16string& ActionFileName) {
  if (ActionFileName.empty()) return u"Tarvex";
  const size_t slash = ActionFileName.find_last_of(u'/');
  return u"Tarvex - [" + (slash == std::u16string::npos ? ActionFileName : ActionFileName.substr(slash + 1)) + u"]";
}

QVariantList MireloPermissions(TSearchType Type) {
  if (IsMultiTermSearchType(Type)) return {false, false, false, false, false, false};
  return {true, true, false, true, false, false};
}

// Regex lists and delimited parts become a list with one action for each term, and other types a
// single action. The two option flags belong to the part, so they are copied into every item
// through base.
QVariantList MireloRequest(const TTarvexActionPart& Part) {
  TMireloAction base;
  base.DotAll = Part.DotAll;
  base.CaseInsensitive = !Part.CaseSensitive;
  switch (Part.SearchType) {
    case stRegexList:
    case stRegexFreeList: {
      // A common replacement isn't sent with the items. ApplyMireloAnswer makes the same test and
      // so knows not to store the empty replacements that come back.
      const bool own = OwnReplacements(Part);
      std::vector<TMireloAction> actions;
      for (size_t k = 0; k < Part.SearchTexts.size(); ++k) {
        TMireloAction a = base;
        a.Regex = Part.SearchTexts[k];
        a.HasReplacement = own;
        // Replacements and labels may be shorter lists than the terms; a term beyond their end is
        // sent without one.
        if (own && k < Part.ReplaceTexts.size()) a.Replacement = Part.ReplaceTexts[k];
        a.FreeSpacing = Part.SearchType == stRegexFreeList;
        if (k < Part.TextLabels.size()) a.Label = Part.TextLabels[k];
        actions.push_back(std::move(a));
      }
      return edsvc::MireloActionList(actions);
    }
    case stRegexDelimited: {
      const bool own = DelimitedOwnReplacements(Part);
      const std::u16string delimiter = LineBreakOr(Part.SearchDelimiter);
      std::vector<TMireloAction> actions;
      const std::u16string& text = Part.SearchText;
      // With the delimiters "=", ";" and "->" the text "x=a->b;c" gives two items: label x, regex
      // a, replacement b, and then regex c alone. The first ends at 6, so the search goes on at 7.
      for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find(delimiter, pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string item = text.substr(pos, end - pos);
        pos = end == text.size() ? end : end + delimiter.size();
        // Two delimiters in a row, or one at the start, make no term. These gaps are gone once the
        // answer is written back.
        if (item.empty()) continue;
        TMireloAction a = base;
        a.HasReplacement = own;
        // The label is cut off first, so the replace delimiter is looked for only in what follows
        // it. An item without the prefix delimiter has no label.
        if (!Part.PrefixDelimiter.empty()) {
          if (const size_t at = item.find(Part.PrefixDelimiter); at != std::u16string::npos) {
            a.Label = item.substr(0, at);
            item.erase(0, at + Part.PrefixDelimiter.size());
          }
        }
        if (own) {
          // The first replace delimiter divides the item; later ones stay in the replacement.
          if (const size_t at = item.find(Part.ReplaceDelimiter); at != std::u16string::npos) {
            a.Replacement = item.substr(at + Part.ReplaceDelimiter.size());
            item.resize(at);
          }
        }
        a.Regex = std::move(item);
        actions.push_back(std::move(a));
      }
      return edsvc::MireloActionList(actions);
    }
    default: {
      TMireloAction a = base;
      a.Regex = Part.SearchText;
      a.Replacement = Part.ReplaceText;
      // The replacement text is copied in any case, and this flag tells whether the part uses it.
      a.HasReplacement = Part.HasReplacement();
      a.FreeSpacing = Part.SearchType == stRegexFree;
      return edsvc::MireloActionArray(3, a, TVariantNumbers::Byte);
    }
  }
}

// ---- Answers.

void ApplyMireloAnswer(TTarvexActionPart& Part, TSearchType SentType, const QVariantList& Action) {
  // Element 0 tells the form of the answer: 3 for a single expression, otherwise a list. In both
  // forms the elements are read before the part is changed, so an answer that can't be converted
  // leaves the part as it was.
  if (VariantToInteger(VariantElement(Action, 0)) == 3) {
    // A single expression, also for a part sent as a list: it becomes a single regex part.
    const std::u16string regex = VariantToText(VariantElement(Action, 2));
    const std::u16string replacement = VariantToText(VariantElement(Action, 3));
    const bool dotAll = VariantToBoolean(VariantElement(Action, 4));
    const bool insensitive = VariantToBoolean(VariantElement(Action, 5));
    const bool freeSpacing = VariantToBoolean(VariantElement(Action, 7));
    SetSingleRegex(Part, freeSpacing, regex, replacement, dotAll, insensitive);
    return;
  }
  const std::vector<TReturnedItem> items = ReadReturnedList(Action);
  // The type at sending decides how the list is stored, since the part's type may have changed
  // while the tool was open.
  if (IsListSearchType(SentType)) {
    const size_t count = items.size();
    const bool own = OwnReplacements(Part);
    // Terms are matched by position. If two terms were sent and three come back, the first two
    // keep their enabled state and formula, and the third starts enabled and with an empty
    // formula. Terms beyond the new count are dropped from all five lists.
    Part.TextEnabled.resize(count, true);
    Part.SearchTexts.resize(count);
    Part.ReplaceTexts.resize(count);
    Part.TextLabels.resize(count);
    Part.Formulas.resize(count);
    for (size_t k = 0; k < count; ++k) {
      Part.SearchTexts[k] = items[k].Term;
      // Replacements were sent only when the terms have their own: an empty answer for a common replacement
      // leaves the terms' stored ones alone.
      if (own) Part.ReplaceTexts[k] = items[k].Replacement;
      Part.TextLabels[k] = items[k].Label;
    }
    return;
  }
  // A delimited list is written out again with the part's delimiters.
  const std::u16string delimiter = LineBreakOr(Part.SearchDelimiter);
  // Tested before the text is rebuilt and used again after it, so that the common replacement is
  // cleared exactly when the items carry their own.
  const bool own = DelimitedOwnReplacements(Part);
  std::u16string text;
  for (const TReturnedItem& item : items) {
    if (!text.empty()) text += delimiter;
    // The prefix delimiter is written only with a label. An item without one goes out as the bare
    // term, which MireloRequest reads back as having no label.
    if (!Part.PrefixDelimiter.empty() && !item.Label.empty()) text += item.Label + Part.PrefixDelimiter;
    text += item.Term;
    // Written even when the replacement is empty, so the item still has an explicit, empty
    // replacement part.
    if (own) text += Part.ReplaceDelimiter + item.Replacement;
  }
  Part.SearchText = std::move(text);
  // The replacements now live in the items; a common replacement stays.
  if (own) Part.ReplaceText.clear();
}

// The answer's options are read by the same positions in ApplySondrixAnswer: 0 for dot all, 1 for
// ignoring case, 3 for free spacing. A regex list sends its own settings there as 2 or 0, since
// they hold for all its terms and one answer doesn't change them. Other parts send fixed values
// and take the options from the answer.
QVariantList SondrixPartOptions(const TTarvexActionPart& Part) {
  auto b = [](int Value) { return edsvc::VariantNumber(Value, TVariantNumbers::Byte); };
  if (Part.SearchType == stRegexList || Part.SearchType == stRegexFreeList)
    return {b(Part.DotAll ? 2 : 0), b(Part.CaseSensitive ? 0 : 2), b(2), b(Part.SearchType == stRegexFreeList ? 2 : 0)};
  return {b(1), b(1), b(2), b(1)};
}

// A list keeps a formula for each term, other parts a single one. A term with no stored formula
// gives an empty text, as the formulas may be fewer than the terms.
std::u16string SondrixFormula(const TTarvexActionPart& Part, int SelectedTerm) {
  if (Part.SearchType == stRegexList || Part.SearchType == stRegexFreeList) {
    if (SelectedTerm >= 0 && static_cast<size_t>(SelectedTerm) < Part.Formulas.size())
      return Part.Formulas[static_cast<size_t>(SelectedTerm)];
    return {};
  }
  return Part.Formula;
}

void ApplySondrixAnswer(TTarvexActionPart& Part, TSearchType SentType, int SelectedTerm, const std::u16string& Regex,
                        const std::u16string& Replacement, const QVariantList& Options, const std::u16string& Formula) {
  if (SentType == stRegexList || SentType == stRegexFreeList) {
    // The selected term may have been deleted while the tool was open. The answer is then dropped,
    // not stored with another term.
    if (SelectedTerm < 0 || static_cast<size_t>(SelectedTerm) >= Part.SearchTexts.size()) return;
    // Formulas may lag behind the terms, so the list is brought to their length before the term's
    // slot is written.
    Part.Formulas.resize(Part.SearchTexts.size());
    Part.Formulas[static_cast<size_t>(SelectedTerm)] = Formula;
    StoreBoxTexts(Part, SelectedTerm, Regex, Replacement);
    return;
  }
  // All three options are converted before the part is touched, so a bad value throws with the
  // part unchanged.
  const bool dotAll = VariantToBoolean(VariantElement(Options, 0));
  const bool insensitive = VariantToBoolean(VariantElement(Options, 1));
  const bool freeSpacing = VariantToBoolean(VariantElement(Options, 3));
  SetSingleRegex(Part, freeSpacing, Regex, Replacement, dotAll, insensitive);
  // The formula is stored last, after the part has been turned into a single regex, because this
  // is the field SondrixFormula reads for such a part.
  Part.Formula = Formula;
}

// ---- Version 1: one item of a delimited list.

TMireloItemRanges MireloItemAt(std::u16string& Text, size_t Caret, const TTarvexActionPart& Part) {
  // Text is taken by reference, since a missing replace delimiter may be inserted into it. The
  // ranges returned are for the changed text, so the caller must keep that text along with them.
  Caret = std::min(Caret, Text.size());
  const std::u16string delimiter = LineBreakOr(Part.SearchDelimiter);
  // The item runs from after the last delimiter that ends at or before the caret to the next delimiter.
  size_t start = 0;
  // In "a;b;c" a caret at 2 lies just after the first delimiter and picks b, from 2 to 3. A caret
  // at 1 stands before that delimiter and still picks a.
  for (size_t at = Text.find(delimiter); at != std::u16string::npos && at + delimiter.size() <= Caret;
       at = Text.find(delimiter, at + delimiter.size()))
    start = at + delimiter.size();
  size_t stop = Text.find(delimiter, start);
  if (stop == std::u16string::npos) stop = Text.size();

  TMireloItemRanges r;
  r.SearchStart = start;
  if (!Part.PrefixDelimiter.empty()) {
    const size_t at = Text.find(Part.PrefixDelimiter, start);
    // A prefix delimiter found beyond stop belongs to a later item, so this item has no label and
    // its search part begins at start.
    if (at != std::u16string::npos && at + Part.PrefixDelimiter.size() <= stop)
      r.SearchStart = at + Part.PrefixDelimiter.size();
  }
  // Without replacements in the items the search part runs to the item's end, and WithReplacement
  // stays unset, so that the replace range isn't used.
  if (!DelimitedOwnReplacements(Part)) {
    r.SearchStop = stop;
    return r;
  }
  r.WithReplacement = true;
  const std::u16string& rd = Part.ReplaceDelimiter;
  size_t at = Text.find(rd, r.SearchStart);
  if (at == std::u16string::npos || at + rd.size() > stop) {
    // Gives the item an empty replacement for the answer to fill. With "->" and the caret at 0,
    // "a;b" becomes "a->;b": the search part is 0 to 1 and the replacement starts and stops at 3.
    // Stop moves along because the insertion lies inside the item.
    Text.insert(stop, rd);
    at = stop;
    stop += rd.size();
  }
  r.SearchStop = at;
  r.ReplaceStart = at + rd.size();
  const size_t next = Text.find(rd, r.ReplaceStart);
  // A second replace delimiter within the item ends the replacement, and what follows it is left
  // untouched when the answer is stored.
  r.ReplaceStop = next != std::u16string::npos && next + rd.size() <= stop ? next : stop;
  return r;
}

std::u16string ApplyMireloItem(const std::u16string& Text, const TMireloItemRanges& Ranges, const std::u16string& Regex,
                               const std::u16string& Replacement) {
  std::u16string out = Text;
  auto replace = [&out](size_t Start, size_t Stop, const std::u16string& With) {
    // The ranges were taken at sending, and the text may have become shorter since. Start is
    // limited first because clamp needs its lower bound to be no greater than its upper one, and
    // replace throws for a start beyond the end.
    Start = std::min(Start, out.size());
    Stop = std::clamp(Stop, Start, out.size());
    out.replace(Start, Stop - Start, With);
  };
  // The replacement comes later in the text, so it is written first. In "a->b;c" it starts at 3;
  // putting "xyz" in place of a first would move it to 5 and make the stored range wrong.
  if (Ranges.WithReplacement) replace(Ranges.ReplaceStart, Ranges.ReplaceStop, Replacement);
  replace(Ranges.SearchStart, Ranges.SearchStop, Regex);
  return out;
}

// ---- The panel.

void TFrameAction::BuildSiblingCommands() {
  // Has to run before the other sibling methods, which use siblings_ without testing it.
  siblings_ = std::make_unique<TActionSiblings>();
  auto make = [this](const char* Name, const QString& Caption) {
    // The panel is the parent, so Qt deletes the action with it.
    auto* a = new QAction(Caption, this);
    a->setObjectName(Name);
    addAction(a);
    return a;
  };
  ActionMirelo = make("ActionMirelo", tr("Edit with Mirelo"));
  ActionMirelo->setToolTip(tr("Edit the regular expression of the focused part with Mirelo"));
  ActionSondrix = make("ActionSondrix", tr("Generate with Sondrix"));
  ActionSondrix->setToolTip(tr("Build the regular expression of the focused part with Sondrix"));
  connect(ActionMirelo, &QAction::triggered, this, [this] { ActionMireloExecute(); });
  connect(ActionSondrix, &QAction::triggered, this, [this] { ActionSondrixExecute(); });
}

// Call this when the focused part or its search type changes. The commands themselves don't test
// the type again, so the disabled action is what keeps unsuitable types out.
void TFrameAction::UpdateSiblingCommands() {
  const TTarvexActionPart* part = FocusedPart(true);
  ActionMirelo->setEnabled(part != nullptr && MireloApplies(part->SearchType));
  ActionSondrix->setEnabled(part != nullptr && SondrixApplies(part->SearchType));
}

void TFrameAction::SetSiblingTools(std::shared_ptr<edsvc::ISiblingTools> Tools) { siblings_->Tools = std::move(Tools); }

TActionSiblings& TFrameAction::Siblings() {
  // The platform's tools are made on first use unless SetSiblingTools has given others, so those
  // must be set before the first command to replace them from the start.
  if (!siblings_->Tools) siblings_->Tools = std::make_shared<edsvc::TPlatformSiblingTools>();
  return *siblings_;
}

// Commands and answers are run from Qt signals or from a tool's callback, where an exception must
// not travel on into the event loop. Errors are shown to the user instead and the handler is left
// where it failed.
void TFrameAction::RunSiblingGuarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const Exception& e) {
    host_.ShowAssistantError(kSiblingErrorTitle, e.Message());
  } catch (const std::exception& e) {
    host_.ShowAssistantError(kSiblingErrorTitle, plat::Utf8ToUtf16(e.what()));
  }
}

TFrameActionPart* TFrameAction::SiblingEditor() {
  TTarvexActionPart* part = FocusedPart(true);
  for (TFrameActionPart* e : Editors())
    if (e->Part == part) return e;
  // When no editor holds the focused part, the main editor is used.
  return FrameMain;
}

void TFrameAction::ActionMireloExecute() {
  RunSiblingGuarded([this] {
    TActionSiblings& s = Siblings();
    if (!s.Mirelo.Connect(*s.Tools,
                          [this](const QVariantList& Action) { RunSiblingGuarded([&] { MireloFinished(Action); }); }))
      return;
    edsvc::TMireloConnection::TRequest request;
    request.Caption = SiblingCaption(fileName_);
    request.Window = window()->effectiveWinId();
    if (s.Mirelo.Version() == 3) {
      TFrameActionPart* editor = SiblingEditor();
      TTarvexActionPart& part = *editor->Part;
      // The editor and the type are kept before Send, so that MireloFinished finds them however
      // soon the answer comes.
      s.MireloPending = editor;
      s.MireloType = part.SearchType;
      request.Options = MireloPermissions(part.SearchType);
      request.Action = MireloRequest(part);
      s.Mirelo.Send(*s.Tools, request);
      return;
    }
    // Version 1: the box with the focus says what is sent.
    QWidget* focus = QApplication::focusWidget();
    TFrameActionPart* editor = nullptr;
    // Looks for the editor whose search box, replace box or term list has the focus. With the
    // focus anywhere else nothing is sent.
    for (TFrameActionPart* e : Editors())
      if (e->Part != nullptr && focus != nullptr &&
          (focus == e->EditSearchText || focus == e->EditReplaceText || e->ListSearch->isAncestorOf(focus)))
        editor = e;
    if (editor == nullptr) return;
    TTarvexActionPart& part = *editor->Part;
    const int term = editor->ListSearch->Current();
    TMireloAction action;
    action.DotAll = part.DotAll;
    action.CaseInsensitive = !part.CaseSensitive;
    // Only the search box of a delimited part sends a single item. Kept for the answer, which must
    // go back into the same ranges.
    s.MireloItem = focus == editor->EditSearchText && IsDelimitedSearchType(part.SearchType);
    if (s.MireloItem) {
      // The text before the caret gives the caret's place in characters.
      std::u16string before;
      TVQEditorData& data = *editor->EditSearchText->GetData();
      PosVQEdit p;
      p.Offset = 0;
      data.InitPos(p);
      // This takes the editor's text and part.SearchText to be the same, because the length found
      // here is used as a place in the latter.
      data.GetRangeText(p, before, editor->EditSearchText->LinearEditor()->GetCaretOffset());
      std::u16string text = part.SearchText;
      s.MireloRanges = MireloItemAt(text, before.size(), part);
      // MireloItemAt has added a replace delimiter. The part and the editor take the new text now,
      // as the ranges kept for the answer count in it.
      if (text != part.SearchText) {
        part.SearchText = text;
        editor->LoadEditors();
      }
      const TMireloItemRanges& r = s.MireloRanges;
      action.Regex = text.substr(r.SearchStart, r.SearchStop - r.SearchStart);
      action.HasReplacement = r.WithReplacement;
      if (r.WithReplacement) action.Replacement = text.substr(r.ReplaceStart, r.ReplaceStop - r.ReplaceStart);
    } else if (IsListSearchType(part.SearchType)) {
      if (auto* t = At(part.SearchTexts, term)) action.Regex = *t;
      action.HasReplacement = part.HasReplacement();
      if (part.UsesCommonReplacement())
        action.Replacement = part.ReplaceText;
      else if (auto* t = At(part.ReplaceTexts, term); t && action.HasReplacement)
        action.Replacement = *t;
    } else {
      action.Regex = part.SearchText;
      action.HasReplacement = part.HasReplacement();
      if (action.HasReplacement) action.Replacement = part.ReplaceText;
    }
    s.MireloPending = editor;
    s.MireloType = part.SearchType;
    request.Action = edsvc::MireloActionArray(1, action, TVariantNumbers::Byte);
    s.Mirelo.Send(*s.Tools, request);
  });
}

void TFrameAction::MireloFinished(const QVariantList& Action) {
  TActionSiblings& s = *siblings_;
  TFrameActionPart* editor = s.MireloPending;
  // No request is waiting, for example because its answer has already been taken, or the editor
  // has lost its part. The answer is ignored.
  if (editor == nullptr || editor->Part == nullptr) return;
  TTarvexActionPart& part = *editor->Part;
  if (s.Mirelo.Version() == 3) {
    ApplyMireloAnswer(part, s.MireloType, Action);
    s.MireloPending = nullptr;
    // The answer may have turned a list into a single regex, which changes the layout, so
    // everything is loaded again and not only this editor.
    RefreshFromAction();
    return;
  }
  // Everything is converted before the part is written to, so a faulty answer changes nothing.
  // Free spacing isn't read here, since this version leaves the search type alone.
  const std::u16string regex = VariantToText(VariantElement(Action, 2));
  const std::u16string replacement = VariantToText(VariantElement(Action, 3));
  const bool dotAll = VariantToBoolean(VariantElement(Action, 4));
  const bool insensitive = VariantToBoolean(VariantElement(Action, 5));
  part.DotAll = dotAll;
  part.CaseSensitive = !insensitive;
  // The ranges only make sense in a delimited text. If the type was changed in the meantime, the
  // answer goes in as the box's whole text.
  if (s.MireloItem && IsDelimitedSearchType(part.SearchType))
    part.SearchText = ApplyMireloItem(part.SearchText, s.MireloRanges, regex, replacement);
  else
    StoreBoxTexts(part, editor->ListSearch->Current(), regex, part.HasReplacement() ? replacement : std::u16string());
  s.MireloPending = nullptr;
  editor->ShowPart();
  editor->EditSearchText->setFocus(Qt::OtherFocusReason);
}

void TFrameAction::ActionSondrixExecute() {
  RunSiblingGuarded([this] {
    TActionSiblings& s = Siblings();
    if (!s.Sondrix.Connect(*s.Tools, [this](const std::u16string& Regex, const std::u16string& Replacement,
                                            const QVariantList& Options, const std::u16string& Formula) {
          // As with Mirelo, the answer arrives outside this command's guard and gets one of its
          // own.
          RunSiblingGuarded([&] { SondrixFinished(Regex, Replacement, Options, Formula); });
        }))
      return;
    TFrameActionPart* editor = SiblingEditor();
    const TTarvexActionPart& part = *editor->Part;
    // Kept before Send for SondrixFinished, which goes by the type as it was sent.
    s.SondrixPending = editor;
    s.SondrixType = part.SearchType;
    s.Sondrix.Send(*s.Tools, SiblingCaption(fileName_), window()->effectiveWinId(), SondrixPartOptions(part),
                   SondrixFormula(part, editor->ListSearch->Current()));
  });
}

void TFrameAction::SondrixFinished(const std::u16string& Regex, const std::u16string& Replacement,
                                   const QVariantList& Options, const std::u16string& Formula) {
  TActionSiblings& s = *siblings_;
  TFrameActionPart* editor = s.SondrixPending;
  if (editor == nullptr || editor->Part == nullptr) return;
  // Read before anything is reloaded, so that the term written and the list line renewed are the
  // same.
  const int term = editor->ListSearch->Current();
  ApplySondrixAnswer(*editor->Part, s.SondrixType, term, Regex, Replacement, Options, Formula);
  s.SondrixPending = nullptr;
  // A list answer changes only one term's texts, so loading the boxes and redrawing its line is
  // enough. Any other answer may change the search type and options, which calls for the full
  // refresh.
  if (IsListSearchType(s.SondrixType)) {
    editor->LoadEditors();
    editor->ListSearch->UpdateLine(term);
  } else {
    RefreshFromAction();
  }
}

}  // namespace panels
