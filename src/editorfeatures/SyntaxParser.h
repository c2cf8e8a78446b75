// The colouring parsers: the base every parser derives from, the static parser whose owner fills the runs, and
// the threaded parser that colours large texts in a background thread while the editor keeps painting.
//
// A parser describes its palette (colour count, styles, names), creates the colouring data it fills, colours a
// range of a text buffer into that data, answers clicks and hints over coloured text, and, when it is aware of
// brackets, finds matching brackets. Parsers never own the data or the text they are given.
//
// Background parsing. A threaded parser colours texts above its threshold in chunks on one worker thread of the
// buffer (TThreadSyntaxParser). The editor asks for the visible range with WaitForPosition, which waits at most
// QuickWait when painting. The worker calls ContinueParse regularly: it ends the chunk when a waiter's position is
// reached (so the waiter gets its colours), stops when the buffer is about to change at or before the position
// reached, and pauses for a change after it. Commits call the data's OnParsed on the worker; the receiver records
// the range and posts a repaint (TSyntaxRepaintPoster), it never paints there. Flags and positions shared by the
// two threads are atomics; the manual-reset Event is the only wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxData.h"
#include "platform/events.h"
#include "textbuffer/VQEditDataThread.h"

class TVQEditorData;
class TVQLinearEditor;  // the editor control of the window layer; parsers only pass it on to their events
class TSyntaxParserOverlay;
class TSyntaxParser;

// Whoever keeps a parser it does not own (an editor colouring with it) registers here, so that a parser freed
// before its user leaves no dangling pointer behind. The parser tells its users from its own destructor, after
// the derived parts (a background thread) are gone: a user may only forget the parser there, never call it.
class TSyntaxParserUser {
 public:
  virtual void SyntaxParserFreed(TSyntaxParser* Parser) = 0;

 protected:
  ~TSyntaxParserUser() = default;
};

using TSyntaxParserPrepareEvent = std::function<void(TSyntaxData* Data, TVQEditorData* Text)>;
// A click or hint over coloured text: the editor and the text under the mouse.
using TSyntaxParserEvent = std::function<void(TVQLinearEditor* Editor, const std::u16string& S)>;

class TSyntaxParser {
 public:
  TSyntaxParser() = default;
  // Tells every registered user that the parser is gone.
  virtual ~TSyntaxParser();
  TSyntaxParser(const TSyntaxParser&) = delete;
  TSyntaxParser& operator=(const TSyntaxParser&) = delete;

  // Users keep the parser until they remove themselves or hear SyntaxParserFreed (window thread only).
  void AddUser(TSyntaxParserUser* User);
  void RemoveUser(TSyntaxParserUser* User);
  size_t UserCount() const { return users_.size(); }

  bool HasBrackets = false;          // implements FindBracketMatch and GetClosingBracket
  bool DataPerView = false;          // each editor view needs its own colouring data
  bool DataPerViewBrackets = false;  // the same when bracket highlighting is on
  TSyntaxParserPrepareEvent OnPrepare;
  TVQEditorData* Text = nullptr;  // not owned
  TSyntaxData* Data = nullptr;    // not owned

  virtual int32_t GetColorCount() const = 0;
  // The style of colour Index, owned by the parser.
  virtual const TSyntaxColor* GetColor(int32_t Index) const = 0;
  // A style that colours the whole line of text of that colour; none here.
  virtual const TSyntaxColor* GetLineColor(int32_t /*Index*/) const { return nullptr; }
  virtual std::u16string GetColorName(int32_t Index) const = 0;
  // Stores both, then fires OnPrepare.
  virtual void SetData(TSyntaxData* AData, TVQEditorData* AText);
  // Colours [From, To) into Data (after Data->AdjustParseRange); on return From and To are the range actually
  // coloured, for EndParse. RangeFrom .. RangeTo bound the whole job; Quick asks not to block for long.
  virtual bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) = 0;
  virtual bool DoAction(TVQLinearEditor* /*Editor*/, int64_t /*Pos*/) { return false; }
  virtual bool DoHint(TVQLinearEditor* /*Editor*/, int64_t /*Pos*/) { return false; }
  // True: the editor must not fold the current buffer change into the data's pending edit.
  virtual bool SkipsEditTracking() { return false; }
  virtual void StartBackgroundParse(bool /*Brackets*/, int64_t /*From*/, int64_t /*To*/, int64_t /*RangeFrom*/,
                                    int64_t /*RangeTo*/) {}
  virtual void StopBackgroundParse() {}
  virtual bool IsBackgroundParsing() { return false; }
  virtual bool WantsBackgroundParse(bool /*Brackets*/, int64_t /*From*/, int64_t /*To*/, int64_t /*RangeFrom*/,
                                    int64_t /*RangeTo*/) {
    return false;
  }
  virtual bool WaitForPosition(bool /*Quick*/, int64_t /*From*/, int64_t /*To*/) { return true; }
  virtual bool HasReachedPosition(int64_t /*From*/, int64_t /*To*/) { return true; }
  virtual bool NeedsDataPerView(bool Brackets) const;
  virtual std::unique_ptr<TSyntaxData> CreateData() { return std::make_unique<TSyntaxData>(); }
  virtual void GetScopeTexts(std::u16string& S1, std::u16string& S2, int64_t /*Pos*/) {
    S1.clear();
    S2.clear();
  }
  // Bracket and match ranges in current positions (-1: none); State 0 matched, 1 incorrectly nested, 2 unmatched.
  virtual void FindBracketMatch(bool /*AtCaret*/, bool /*Enclosing*/, bool /*ForInsert*/, int64_t& BracketStart,
                                int64_t& /*BracketEnd*/, int64_t& MatchStart, int64_t& /*MatchEnd*/,
                                uint8_t& /*State*/) {
    BracketStart = -1;
    MatchStart = -1;
  }
  virtual void GetClosingBracket(bool& /*IsOpening*/, std::u16string& S, int64_t /*Pos*/) { S.clear(); }
  // SetColors with a new default palette.
  virtual void ResetColors();
  // The data of this parser found in OldData, which OldParser made (an overlay holding this parser as a layer,
  // or a host parser hosting it), detached from OldData. OldData is freed (reset) when FreeOld is set or a result
  // was taken; otherwise it stays with the caller.
  virtual std::unique_ptr<TSyntaxData> TakeOverData(std::unique_ptr<TSyntaxData>& OldData, TSyntaxParser* OldParser,
                                                    bool FreeOld);
  // Copies the styles the parser needs out of the palette.
  virtual void SetColors(const TSyntaxColors& Colors) = 0;

  // Host parsers colour stretches of their text with another parser, whose data travels in a TSyntaxDataPlugIn.
  // The parser this one hosts, or null.
  virtual TSyntaxParser* HostedParser() const { return nullptr; }
  virtual TSyntaxParserOverlay* AsOverlay() { return nullptr; }

  // The styles of a coloured copy: entry 0 plain with colour 0's font style; the others with their colours as
  // red, green and blue, or clDefault where they equal plain text's or are not set.
  std::vector<TSyntaxColor> CreateExportColors() const;

 private:
  std::vector<TSyntaxParserUser*> users_;
};

// A parser whose owner fills the runs itself (TSyntaxDataStatic); a parse only marks the range as parsed.
class TSyntaxParserStatic : public TSyntaxParser {
 public:
  bool NeedsDataPerView(bool /*Brackets*/) const override { return false; }
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataStatic>(); }
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
};

class TSyntaxParserThreaded;

// The background thread of a threaded parser, a worker of the parser's text buffer.
class TThreadSyntaxParser : public TThreadVQEditData {
 public:
  TThreadSyntaxParser(TSyntaxParserThreaded& AParser, int64_t AFrom, int64_t ATo, int64_t ARangeFrom, int64_t ARangeTo,
                      bool ABrackets);
  ~TThreadSyntaxParser() override;

  void Restart(int64_t Offset) override;
  void DataChanged(int64_t Delta) override;
  // Acknowledges a restart request and waits until the edit is over; false when woken to end.
  bool PauseForEdit() { return PauseForRestart(); }

  std::atomic<bool> Done{false};           // Execute has ended
  std::atomic<bool> StopRequested{false};  // stop after the current chunk
  std::atomic<bool> WaitReached{false};    // the chunk was cut short for a waiter
  std::atomic<bool> Waiting{false};        // someone waits for WaitPosition
  std::atomic<int64_t> WaitPosition{0};
  std::atomic<int64_t> From{0};  // the chunk being parsed; everything before From has been committed
  std::atomic<int64_t> To{0};
  std::atomic<int64_t> RangeFrom{0};  // the whole range to colour
  std::atomic<int64_t> RangeTo{0};
  const bool Brackets;

 protected:
  void Execute() override;

 private:
  TSyntaxParserThreaded& parser_;
};

class TSyntaxParserThreaded : public TSyntaxParser {
 public:
  // How long WaitForPosition waits for the thread when painting.
  static constexpr std::chrono::milliseconds kQuickWait{50};

  TSyntaxParserThreaded() = default;
  // Stops the thread.
  ~TSyntaxParserThreaded() override;

  plat::TManualResetEvent Event;  // a waited-for position was reached, or the thread ended
  std::atomic<bool> Committed{false};
  std::unique_ptr<TThreadSyntaxParser> Thread;
  int64_t Threshold = 0;
  int64_t ThresholdBrackets = 0;
  std::atomic<bool> TextChanged{false};  // the buffer changed during a background parse
  std::atomic<int64_t> ChangeOffset{0};
  std::atomic<int64_t> ChangeDelta{0};
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Busy{false};  // the thread is inside Parse and paused for a buffer change
  std::chrono::milliseconds QuickWait = kQuickWait;

  void SetData(TSyntaxData* AData, TVQEditorData* AText) override;
  bool SkipsEditTracking() override { return Busy.load(); }
  void StartBackgroundParse(bool Brackets, int64_t From, int64_t To, int64_t RangeFrom, int64_t RangeTo) override;
  void StopBackgroundParse() override;
  bool IsBackgroundParsing() override;
  bool WantsBackgroundParse(bool Brackets, int64_t From, int64_t To, int64_t RangeFrom, int64_t RangeTo) override;
  bool WaitForPosition(bool Quick, int64_t From, int64_t To) override;
  bool HasReachedPosition(int64_t From, int64_t To) override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataThreaded>(); }
  // The thread is about to be stopped or the buffer to change: drop cached state.
  virtual void Restarting() {}

  // Called regularly by a derived Parse with the position reached; false means stop now. On the main thread (a
  // synchronous parse) it is true unless a stop is in progress.
  bool ContinueParse(bool CheckWait, int64_t Pos);
  // True on the parser's own thread.
  bool OnParserThread() const { return Thread && Thread->IsCurrentThread(); }

 private:
  // No thread, a finished one (cleaned up here), or one that has committed up to To: no wait is needed.
  bool ReachedWithoutWaiting(int64_t To);
};

// What the editors publish to parsers and panels.
class IVQEditorSyntax {
 public:
  virtual TSyntaxParser* GetSyntaxParser() = 0;
  // Switches parsers, keeping colouring data where possible.
  virtual void SetSyntaxParser(TSyntaxParser* Parser) = 0;
  // Makes sure the data exists; with Reset clears it (Scope as in TSyntaxData::Clear).
  virtual void RefreshSyntax(bool Reset, int32_t Scope) = 0;
  // Installs data filled by the caller.
  virtual void SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> Data) = 0;
  // Colours the whole text of the active view and returns its data.
  virtual TSyntaxData* ParseAll() = 0;
  // Invalidates both views.
  virtual void Repaint() = 0;

 protected:
  ~IVQEditorSyntax() = default;
};

// The receiving end of OnParsed for an editor: the worker only unites the changed ranges and posts one call to
// the main thread, which hands the united range to Repaint. The call is dropped once the poster is destroyed
// (the editor went away while a post was queued).
class TSyntaxRepaintPoster {
 public:
  using TRepaint = std::function<void(int64_t ChangedFrom, int64_t ChangedTo)>;
  // Posts through Post (the main-thread dispatcher's Post when none is given).
  explicit TSyntaxRepaintPoster(TRepaint Repaint, std::function<void(std::function<void()>)> Post = nullptr);
  ~TSyntaxRepaintPoster();
  TSyntaxRepaintPoster(const TSyntaxRepaintPoster&) = delete;
  TSyntaxRepaintPoster& operator=(const TSyntaxRepaintPoster&) = delete;

  // The handler to give BeginParse.
  TSyntaxParsedEvent Handler();

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};
