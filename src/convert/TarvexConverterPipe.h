// The conversion client's side of one converter program: TTarvexConverterPipe.
//
// One object belongs to one search worker (or the editor) and is used by that thread only. The first request
// starts the converter program of its kind from the program folder, with a new instance number and a message
// channel (TarvexConvertPipeCommon.h); later requests reuse that process. A request waits for the reply in
// steps of PollInterval, asking the abort callback after each step, for at most TimeoutSeconds steps.
//
//   reply "OK" -> true; "PLAIN" -> false; "PWD" -> EConvertPassword; "CRASH" -> "Converter process crashed."
//   (the converter ends by itself); an empty or unreadable reply, or end-of-file -> the process is killed,
//   "Converter process crashed."; any other reply -> an exception with that text.
//
// A new converter has Budgets.ReadyWait to say it is ready, not counting the time it waits for a processor: on a
// busy machine a healthy converter may get no processor for seconds after it was started, and giving up on it
// would fail every document of its kind for the rest of the search. The abort callback is asked meanwhile.
//
// A time-out, a start that failed and a request that could not be sent raise EConverterUnavailable. After a
// crash, a time-out or an abort the next request starts a new process with a new number. A start that
// fails leaves the object failing with "Cannot start the converter process %s." until it is destroyed, so a
// missing program is not started again for every file. Every process we start is reaped: a converter that was
// let go (destroyed object, "CRASH") gets kReapGrace to end by itself and is then killed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/TarvexConverterSeam.h"  // EAbort, EConvertPassword
#include "platform/exceptions.h"
#include "platform/process.h"

// The converter could not do its work for a reason that says nothing about the document: its program did not
// start, could not be sent the request, or did not answer in time (a busy machine). A conversion cache keeps no
// verdict on the file for it; the next attempt tries again.
class EConverterUnavailable : public Exception {
 public:
  using Exception::Exception;
};

// Time budgets of the converter protocol; tests lower them.
struct TConverterBudgets {
  // How long a new converter has to send its ready message, the time it waited for a processor not counted.
  std::chrono::milliseconds ReadyWait{3000};
  // The wait for the ready message in all, however busy the machine: the last resort against a converter that
  // is kept waiting for good.
  std::chrono::milliseconds ReadyWaitLimit{60000};
  // One wait step for a reply; the abort callback is asked after each.
  std::chrono::milliseconds PollInterval{1000};
  // How long a converter that was let go has to end before it is killed.
  std::chrono::milliseconds ReapGrace{1000};
  // Longest message either way, in bytes.
  size_t MessageLimit = 0;  // 0: kConverterMessageLimit
};

// Steps of PollInterval a reply may take, by kind.
inline constexpr int32_t kConverterTimeoutXLS = 10;
inline constexpr int32_t kConverterTimeoutPDF = 60;

class TTarvexConverterPipe {
 public:
  using TAbortCallback = std::function<bool()>;

  // Kind is kConverterKindXLS or kConverterKindPDF. TimeoutSeconds 0: the kind's own limit. Nothing starts here.
  TTarvexConverterPipe(std::u16string Kind, TAbortCallback AbortCallback = {}, int32_t TimeoutSeconds = 0);
  // Closes our end; the converter sees end-of-file and ends itself (and is reaped, see above).
  ~TTarvexConverterPipe();
  TTarvexConverterPipe(const TTarvexConverterPipe&) = delete;
  TTarvexConverterPipe& operator=(const TTarvexConverterPipe&) = delete;

  // Converts InputPath into OutputPath (and HeaderPath for spreadsheets): true when converted, false when the
  // file is not of this converter's kind. Raises as the table above says.
  bool Convert(const std::u16string& InputPath, const std::u16string& OutputPath, const std::u16string& HeaderPath);

  // Closes the channel and lets the converter end by itself.
  void CloseHandles();
  // Closes the channel and ends the converter at once.
  void Kill();

  const std::u16string& Kind() const { return kind_; }
  const std::u16string& ProgramName() const { return programName_; }
  // The current process's instance number (0 before the first start).
  int32_t Number() const { return number_; }
  // The current converter process; 0 when none runs.
  pid_t ProcessId() const { return process_; }

  // Where the converter programs lie, with or without a trailing "/"; empty: the running program's folder.
  std::u16string ProgramFolder;
  TConverterBudgets Budgets;

 private:
  void Start();
  // Waits for the ready message of the converter started at Spawned (see ReadyWait); true when it came. Kills
  // the converter and raises EAbort when the abort callback says so.
  bool WaitReady(std::chrono::steady_clock::time_point Spawned);
  void LetGo();
  size_t MessageLimit() const;

  std::u16string kind_;
  std::u16string programName_;
  int32_t number_ = 0;
  int32_t timeoutSeconds_;
  int channel_ = -1;
  pid_t process_ = 0;
  bool startFailed_ = false;
  TAbortCallback abortCallback_;
};

// The next instance number of this process (1 for the first converter started, shared by both kinds).
int32_t NextConverterNumber();
