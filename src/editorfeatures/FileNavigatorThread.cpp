// The background navigation parse and the scheme's side of it (start, cancel, whether one runs).
#include <utility>

#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"

TFileNavigatorParserThread::TFileNavigatorParserThread(TFileNavigatorParser& Scheme, TVQEditorData& Buffer,
                                                       uint8_t FoldMode, TFileNavigatorParser::TParsedCallback Callback,
                                                       const void* Editor)
    : TThreadVQEditData(Buffer),
      scheme_(Scheme),
      run_(Scheme, Buffer, FoldMode),
      callback_(std::move(Callback)),
      editor_(Editor) {}

TFileNavigatorParserThread::~TFileNavigatorParserThread() { Cancel(); }

void TFileNavigatorParserThread::Cancel() {
  // Terminated first: a hand-over waiting for the main thread (which serves it while it waits here) sees it and
  // hands nothing over.
  Terminate();
  run_.RequestStop();
  Shutdown();
}

void TFileNavigatorParserThread::Restart(int64_t Offset) {
  TThreadVQEditData::Restart(Offset);
  // The edit waits for the answer: the search under way is aborted rather than finished.
  run_.RequestStop();
}

void TFileNavigatorParserThread::Execute() {
  std::unique_ptr<TFileNavigatorData> data = run_.Run();
  if (RestartPending.load()) {
    StopForRestart();
    return;
  }
  if (!data || Terminated()) return;
  // An edit on the main thread may still come before the call is served (it spares a synchronizing worker): the
  // receiver maps the result through the edits made since the parse began.
  SafeSynchronize([&] {
    if (Terminated()) return;
    scheme_.FoldingRanges = run_.Folds;
    callback_(std::move(data), run_.Folds);
  });
}

void TFileNavigatorParserThread::DoTerminate() {
  ended_.store(true);
  TThreadVQEditData::DoTerminate();
}

// ---- The scheme's side ----

void TFileNavigatorParser::StartParse(TVQEditorData& Buffer, uint8_t FoldMode, TParsedCallback Callback,
                                      const void* Editor) {
  CancelParse();
  Compile();
  parse_ = std::make_unique<TFileNavigatorParserThread>(*this, Buffer, FoldMode, std::move(Callback), Editor);
  parse_->Start();
}

bool TFileNavigatorParser::IsParsing() const { return parse_ && !parse_->Ended(); }

const void* TFileNavigatorParser::ParsingFor() const { return IsParsing() ? parse_->Editor() : nullptr; }

void TFileNavigatorParser::CancelParse() { parse_.reset(); }
