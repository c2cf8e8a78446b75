// Running a compiled navigation scheme over a text: one scan that switches between the scheme's layouts as
// its elements say, builds the tree of navigation nodes with their ranges, settles the ranges that depend on
// later matches or on neighbouring nodes, and lists the foldable ranges.
//
// The scan always moves on: an empty match, or a return to a layout at a position where that layout already
// ran without the scan moving, advances one character; a group that did not take part stands for the match's
// start or end where a scan position comes from it. The stack of toggles is capped; running into the cap ends
// the scan as if the text ended there. A scheme holds the state of one scan (its named groups and the layouts'
// pending lists), so one scheme runs one scan at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorData.h"
#include "textbuffer/VQEditDataThread.h"

class TFileNavigatorParser;
class TPatternMatcher;
class TVQEditorData;

class TFileNavigatorParseRun {
 public:
  // The toggle stack's reserve, and its cap.
  static constexpr size_t kToggleReserve = 4096;
  static constexpr size_t kMaxToggles = 1 << 20;

  // FoldMode: 0 elements mark no fold ranges; 1 all but those that fold only in mode 2; 2 all.
  TFileNavigatorParseRun(TFileNavigatorParser& AScheme, TVQEditorData& ABuffer, uint8_t AFoldMode);
  ~TFileNavigatorParseRun();

  // The scan. Returns the tree, or null when it was stopped.
  std::unique_ptr<TFileNavigatorData> Run();
  // Ends a running scan (any thread): the search under way is aborted, and the scan ends at its next step.
  void RequestStop();
  bool StopRequested() const { return stop_.load(); }

  // The foldable ranges of the last finished scan, in the order of the range array: those starting at 0 or
  // later, except one covering the whole text.
  std::vector<TFileNavigatorFold> Folds;
  size_t MaxToggles = kMaxToggles;  // tests lower it
  bool ToggleCapReached = false;    // the last scan ended at the cap

 private:
  struct TToggle;
  class TScan;

  TFileNavigatorParser& scheme_;
  TVQEditorData& buffer_;
  uint8_t foldMode_;
  std::atomic<bool> stop_{false};
  std::atomic<TPatternMatcher*> searching_{nullptr};  // the matcher of the search under way
};

// The background parse: one scan of a buffer on a worker of that buffer. An edit's restart request aborts the
// search under way and ends the thread (a parse is never continued after an edit); a finished scan hands its
// result to the callback on the main thread through SafeSynchronize, unless the thread was cancelled or asked
// to restart meanwhile. Owned by its scheme (TFileNavigatorParser::StartParse).
class TFileNavigatorParserThread : public TThreadVQEditData {
 public:
  TFileNavigatorParserThread(TFileNavigatorParser& Scheme, TVQEditorData& Buffer, uint8_t FoldMode,
                             TFileNavigatorParser::TParsedCallback Callback, const void* Editor);
  ~TFileNavigatorParserThread() override;
  void DataChanged(int64_t /*Delta*/) override {}
  // Ends the scan and waits for the thread; nothing is handed over.
  void Cancel();
  // Execute has returned (handed over or not).
  bool Ended() const { return ended_.load(); }
  const void* Editor() const { return editor_; }

 protected:
  void Execute() override;
  void Restart(int64_t Offset) override;
  void DoTerminate() override;

 private:
  TFileNavigatorParser& scheme_;
  TFileNavigatorParseRun run_;
  TFileNavigatorParser::TParsedCallback callback_;
  const void* const editor_;
  std::atomic<bool> ended_{false};
};
