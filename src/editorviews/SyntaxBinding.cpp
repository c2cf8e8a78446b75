// The parser, data and background-parse bookkeeping shared by the coloured editors (see SyntaxBinding.h).
#include "editorviews/SyntaxBinding.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <climits>
#include <utility>

// The task is queued, so it runs later from the event loop even when the caller is already on the
// application's thread. With no application object the task is dropped.
void PostToWindowThread(std::function<void()> Task) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(Task), Qt::QueuedConnection);
}

// The link is on a parser's user list just as long as parser_ points to that parser. Setting the
// same parser again does nothing, so it is not registered twice.
void TSyntaxParserLink::Set(TSyntaxParser* Parser) {
  if (Parser == parser_) return;
  if (parser_ != nullptr) parser_->RemoveUser(this);
  parser_ = Parser;
  if (parser_ != nullptr) parser_->AddUser(this);
}

void TSyntaxParserLink::SyntaxParserFreed(TSyntaxParser* Parser) {
  if (Parser != parser_) return;
  parser_ = nullptr;  // the parser has already taken this link off its list
  // Called after parser_ is cleared, so a callback that sets another parser does not call
  // RemoveUser on the one being freed.
  if (onFreed_) onFreed_();
}

// Null when the alternate view has neither shared nor own data.
TSyntaxData* SyntaxDataOfView(const TSyntaxViewData& Data, bool Shared, TAlternateView View) {
  if (View == avMain || Shared) return Data[avMain].get();
  return Data[avAlternate].get();
}

bool ParserHoldsViewData(const TSyntaxParser* Parser, const TSyntaxViewData& Data) {
  return Parser != nullptr && (Parser->Data == Data[avMain].get() || Parser->Data == Data[avAlternate].get());
}

void DetachParserFromViewData(TSyntaxParser* Parser, const TSyntaxViewData& Data) {
  // Null parser data is ruled out first, because ParserHoldsViewData would find it equal to an
  // empty slot.
  if (Parser == nullptr || Parser->Data == nullptr || !ParserHoldsViewData(Parser, Data)) return;
  Parser->StopBackgroundParse();
  Parser->SetData(nullptr, nullptr);
}

void ReleaseSyntaxData(TSyntaxParser* Parser, std::unique_ptr<TSyntaxData>& D) {
  // The background parse must stop and the parser let go before the data is freed, or it would go
  // on using freed memory. A parser working on other data is left alone.
  if (D && Parser != nullptr && Parser->Data == D.get()) {
    Parser->StopBackgroundParse();
    Parser->SetData(nullptr, nullptr);
  }
  D.reset();
}

void FreeViewData(TSyntaxParser* Parser, TSyntaxViewData& Data, bool& Shared) {
  for (auto& d : Data) ReleaseSyntaxData(Parser, d);
  Shared = false;
}

// Leaves one of three states: no alternate data, a copy for the alternate view, or both views
// sharing the main data. A null parser leads to sharing. Data[avMain] must exist when a copy has
// to be made.
void ArrangeAlternateData(TSyntaxParser* Parser, TSyntaxViewData& Data, bool& Shared, bool HasAlternate,
                          bool PerViewArg, bool Reset, int32_t Scope) {
  if (!HasAlternate) {
    ReleaseSyntaxData(Parser, Data[avAlternate]);
    Shared = false;
    return;
  }
  if (Parser != nullptr && Parser->NeedsDataPerView(PerViewArg)) {
    if (!Data[avAlternate]) {
      // Held while cloning, so that the copy is not taken from data changing halfway.
      TSyntaxDataLock lock(*Data[avMain]);
      Data[avAlternate] = Data[avMain]->Clone();
    } else if (Reset) {
      // Only data that was there before is cleared; a fresh clone keeps what it copied.
      Data[avAlternate]->Clear(Scope);
    }
    Shared = false;
  } else {
    ReleaseSyntaxData(Parser, Data[avAlternate]);
    Shared = true;
  }
}

void TrackViewDataEdit(TSyntaxViewData& Data, int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength,
                       int64_t Size) {
  for (auto& owned : Data) {
    TSyntaxData* d = owned.get();
    if (d == nullptr) continue;
    // 0 is an insertion, 1 a deletion, anything else a replacement, which also gets the change in
    // length: 5 units replaced by 8 pass 3.
    if (Kind == 0)
      d->Inserted(Pos, NewLength, Size);
    else if (Kind == 1)
      d->Deleted(Pos, OldLength, Size);
    else
      d->Replaced(Pos, OldLength, NewLength, NewLength - OldLength, Size);
  }
}

TSyntaxParsedEvent SyntaxParseReportHandler(std::shared_ptr<TSyntaxParseFlags> Flags, TSyntaxParsedEvent Post,
                                            std::shared_ptr<std::atomic<bool>> Dirty) {
  // The report only records and posts; the window thread repaints.
  return [Flags = std::move(Flags), Post = std::move(Post), Dirty = std::move(Dirty)](
             int32_t Tag, bool Terminated, int64_t ChangedFrom, int64_t ChangedTo) {
    // A terminated parse leaves Waiting set, as it did not finish.
    if (!Terminated) Flags->Waiting = false;
    if (Dirty) *Dirty = true;
    // Someone painted before the parse was done, so one repaint of everything replaces the changed
    // range. A terminated parse posts nothing here.
    if (Flags->RepaintWhenParsed.load()) {
      if (!Terminated) Post(Tag, false, 0, INT64_MAX);
    } else if (ChangedFrom < ChangedTo) {
      Post(Tag, Terminated, ChangedFrom, ChangedTo);
    }
  };
}

bool SettleBackgroundParse(TSyntaxParseFlags& Flags, bool StillRunning) {
  if (StillRunning) {
    Flags.RepaintWhenParsed = true;
    return false;
  }
  // True only if this call is the one that clears Waiting and a repaint was due. If the report
  // cleared Waiting first, the second exchange is not reached and RepaintWhenParsed keeps its
  // value.
  return Flags.Waiting.exchange(false) && Flags.RepaintWhenParsed.exchange(false);
}

TBackgroundColoring ColorInBackground(TSyntaxParser& Parser, TSyntaxData& D, TSyntaxParseFlags& Flags,
                                      const std::function<TSyntaxParsedEvent()>& MakeHandler, bool Brackets, bool Quick,
                                      int64_t From, int64_t To, int64_t Length) {
  if (!Parser.WantsBackgroundParse(Brackets, From, To, 0, Length)) return TBackgroundColoring::NotWanted;
  // A parse still running also gives Settled, with RepaintWhenParsed set so that its report asks
  // for the repaint.
  auto settled = [&Flags](bool StillRunning) {
    return SettleBackgroundParse(Flags, StillRunning) ? TBackgroundColoring::RepaintAll : TBackgroundColoring::Settled;
  };
  if (Parser.IsBackgroundParsing()) {
    bool reached = false;
    // Only the first call for a running parse waits for the position; while Waiting is set, later
    // calls merely ask whether it has been reached.
    if (Flags.Waiting.load()) {
      reached = Parser.HasReachedPosition(From, To);
    } else {
      Flags.Waiting = true;
      reached = Parser.WaitForPosition(Quick, From, To);
    }
    return settled(!reached);
  }
  if (D.IsParsed(From, To)) return settled(false);
  // Waiting and the handler must be in place before the parse starts: its report may come at once,
  // and setting the flag afterwards would undo the report's reset.
  Flags.Waiting = true;
  D.BeginParse(0, Length, MakeHandler());
  Parser.StartBackgroundParse(Brackets, From, To, 0, Length);
  // If the range is ready in time the caller can colour it now, and no full repaint is requested.
  if (Parser.WaitForPosition(Quick, From, To)) {
    Flags.Waiting = false;
    return TBackgroundColoring::Settled;
  }
  Flags.RepaintWhenParsed = true;
  return TBackgroundColoring::Pending;
}
