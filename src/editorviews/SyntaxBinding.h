// What the coloured editors (text and hex) share in binding a colouring parser to their views: the data of the
// two views (shared or one each), letting a parser go of data before it is freed, the flags a background parse's
// reports share with the window thread, the report handler, the start of or the wait for a background parse, and
// the data following an edit. Positions are whatever the editor's buffer counts (characters or bytes); what to
// repaint for a range stays with each editor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "editor/VQEditView.h"
#include "editorfeatures/SyntaxParser.h"

// Queues Task on the window thread; any thread may call it (the poster of parse-report repaints).
void PostToWindowThread(std::function<void()> Task);

// An editor's parser, registered with the parser while held: a parser freed before the editor drops out of
// it (the link reads null from then on) and OnFreed runs, which must not reach the freed parser.
class TSyntaxParserLink final : private TSyntaxParserUser {
 public:
  explicit TSyntaxParserLink(std::function<void()> OnFreed) : onFreed_(std::move(OnFreed)) {}
  ~TSyntaxParserLink() { Set(nullptr); }
  TSyntaxParserLink(const TSyntaxParserLink&) = delete;
  TSyntaxParserLink& operator=(const TSyntaxParserLink&) = delete;
  TSyntaxParserLink& operator=(TSyntaxParser* Parser) {
    Set(Parser);
    return *this;
  }

  TSyntaxParser* get() const { return parser_; }
  operator TSyntaxParser*() const { return parser_; }  // NOLINT: reads as the pointer it holds
  TSyntaxParser* operator->() const { return parser_; }
  TSyntaxParser& operator*() const { return *parser_; }

 private:
  void Set(TSyntaxParser* Parser);
  void SyntaxParserFreed(TSyntaxParser* Parser) override;

  TSyntaxParser* parser_ = nullptr;
  std::function<void()> onFreed_;
};

// The colouring data of an editor's views: [avAlternate] is null while both views share [avMain].
using TSyntaxViewData = std::array<std::unique_ptr<TSyntaxData>, kViewCount>;

// Flags a background parse's reports share with the window thread.
struct TSyntaxParseFlags {
  std::atomic<bool> Waiting{false};            // a background parse was started or waited for, not yet reported
  std::atomic<bool> RepaintWhenParsed{false};  // repaint every view at its next report
};

// The data View is coloured with (null without one).
TSyntaxData* SyntaxDataOfView(const TSyntaxViewData& Data, bool Shared, TAlternateView View);
// Parser is bound to one of the data objects, or to none while a view has none: a reset stops its background
// parse either way (a null parser never holds any).
bool ParserHoldsViewData(const TSyntaxParser* Parser, const TSyntaxViewData& Data);
// Stops Parser's background parse and unbinds it when it is bound to one of the data objects; a null parser, or
// one bound to no data, is left alone.
void DetachParserFromViewData(TSyntaxParser* Parser, const TSyntaxViewData& Data);
// Frees D; Parser stops and lets go of it first when it is bound to it.
void ReleaseSyntaxData(TSyntaxParser* Parser, std::unique_ptr<TSyntaxData>& D);
// Frees the data of both views; nothing is shared afterwards.
void FreeViewData(TSyntaxParser* Parser, TSyntaxViewData& Data, bool& Shared);
// Gives the alternate view its data once the main view has data: none without an alternate view, a clone of the
// main view's when the parser wants data per view (PerViewArg is what it is asked with; Reset clears a kept clone
// in Scope), else the main view's shared.
void ArrangeAlternateData(TSyntaxParser* Parser, TSyntaxViewData& Data, bool& Shared, bool HasAlternate,
                          bool PerViewArg, bool Reset, int32_t Scope);
// Moves the runs of every data object along an edit (Kind 0 insertion, 1 deletion, 2 replacement) of a buffer
// now Size long.
void TrackViewDataEdit(TSyntaxViewData& Data, int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength,
                       int64_t Size);

// The handler BeginParse gets for a background parse (runs on the parser's thread): it clears Waiting when the
// parse ends, sets Dirty (when given) at every report, and posts through Post either one repaint of everything
// (RepaintWhenParsed) or the changed range.
TSyntaxParsedEvent SyntaxParseReportHandler(std::shared_ptr<TSyntaxParseFlags> Flags, TSyntaxParsedEvent Post,
                                            std::shared_ptr<std::atomic<bool>> Dirty = nullptr);

// How a range was coloured in the background.
enum class TBackgroundColoring {
  NotWanted,   // the parser colours the range synchronously: the caller parses it
  Settled,     // coloured, or still awaited (its report repaints)
  RepaintAll,  // an awaited parse has reached the range: every view repaints
  Pending,     // a parse was started and has not reached the range in time: the caller repaints it when it can
};
// Colours [From, To) of D (bound to Parser already) in the background when the parser wants that: waits for a
// running parse (briefly when Quick) or starts one with the handler MakeHandler gives.
TBackgroundColoring ColorInBackground(TSyntaxParser& Parser, TSyntaxData& D, TSyntaxParseFlags& Flags,
                                      const std::function<TSyntaxParsedEvent()>& MakeHandler, bool Brackets, bool Quick,
                                      int64_t From, int64_t To, int64_t Length);
// Records how a wait for a background parse ended; true when the views repaint now (the awaited parse has reached
// the range and a repaint of everything was asked for meanwhile).
bool SettleBackgroundParse(TSyntaxParseFlags& Flags, bool StillRunning);
