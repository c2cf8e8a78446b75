// Any answer may come back from a manager: the clients decode what the undo manager posts and sends them (ready,
// unchanged, histories, error texts, notices) and what the conversion manager answers to their queries, with
// the cache slots those answers name. A stand-in manager on a thread of its own listens in a runtime folder of
// this process and plays the input to a real client over a real connection.
//
// Input: the first byte picks the client. For the undo client, a list of steps (post or send, a message, its
// parameter and bytes) follows, played once the client registered, and then the connection ends. For the
// conversion client, the bytes of the slot files the answers may name come first, then the answers to its
// queries in turn. Every path the clients touch lies in this process's folder.
//
// Decoding must end (never a crash, a hang or a leak): the undo client ends with the connection lost and no
// request left waiting for an answer that cannot come, and the conversion client's calls return or raise
// without writing or reporting on a slot that no answer of the protocol names.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ManagerFuzz.h"
#include "convert/TarvexConvertClient.h"
#include "convert/TarvexConvertPrefs.h"
#include "managers/UndoClient.h"
#include "managers/UndoManager.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"

namespace {

namespace fs = std::filesystem;
using managerfuzz::TReader;
using namespace std::chrono_literals;

constexpr size_t kMaxSteps = 32;
// Only ends a hang: each input plays out in milliseconds.
constexpr std::chrono::milliseconds kPatience = 5s;

struct TStep {
  bool Send = false;
  plat::TMessageId Msg = 0;
  int64_t WParam = 0;
  std::string Data;
};

const plat::TMessageId kUndoReplies[] = {WM_MANAGERREADY,   WM_UNDOUNCHANGED,   WM_PREFSCHANGED,    plat::WM_COPYDATA,
                                         plat::WM_COPYDATA, WM_MANAGERREGISTER, plat::WM_USER + 150};

// The stand-in manager: listens for both managers' clients; a client that registers is played the script.
class TStandIn {
 public:
  fs::path Root = fs::temp_directory_path() / ("tarvex-fuzz-replies-" + std::to_string(getpid()));
  std::u16string Runtime;

  TStandIn() {
    fs::create_directories(Root / "runtime");
    fs::create_directories(Root / "programs");  // empty: no manager program is ever started
    fs::create_directories(Root / "cache");
    fs::permissions(Root, fs::perms::owner_all);
    fs::permissions(Root / "runtime", fs::perms::owner_all);
    fs::permissions(Root / "cache", fs::perms::owner_all);
    setenv("HOME", Root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root / "runtime").c_str(), 1);
    signal(SIGPIPE, SIG_IGN);
    Runtime = plat::FileNameToUnicode((Root / "runtime").string());
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return listening_; });
  }
  ~TStandIn() {
    {
      std::lock_guard hold(lock_);
      stop_ = true;
    }
    if (loop_) loop_->Quit();
    thread_.join();
    std::error_code ec;
    fs::remove_all(Root, ec);
  }

  // The next registration is played Steps, after which the stand-in ends the connection when CloseAfter;
  // answers to queries are taken from Answers in turn.
  void Script(std::vector<TStep> Steps, std::deque<int64_t> Answers, bool CloseAfter) {
    std::lock_guard hold(lock_);
    steps_ = std::move(Steps);
    answers_ = std::move(Answers);
    closeAfter_ = CloseAfter;
    played_ = false;
    reported_.clear();
  }
  // The answers the outcomes reported since the script was set are about. A client's unregistration comes
  // after its reports, so once it left they are all here.
  std::vector<int32_t> Reported() {
    std::lock_guard hold(lock_);
    return reported_;
  }
  bool Played() {
    std::lock_guard hold(lock_);
    return played_;
  }

 private:
  void Serve() {
    plat::TEventLoop loop;
    std::vector<std::shared_ptr<plat::TMessageLink>> links;
    auto accept = [&](std::unique_ptr<plat::TMessageLink> Link) {
      std::shared_ptr<plat::TMessageLink> shared = std::move(Link);
      links.push_back(shared);
      std::weak_ptr<plat::TMessageLink> weak = shared;
      shared->Attach(
          loop,
          [this, weak, &loop](const plat::TSocketRequest& R) -> plat::TSocketAnswer {
            auto link = weak.lock();
            return link ? Handle(loop, link, R) : plat::TSocketAnswer{};
          },
          [] {});
    };
    plat::TLinkListener undo(loop, ManagerSocketPath(kUndoManagerName, Runtime), accept);
    plat::TLinkListener conversion(loop, ManagerSocketPath(kConversionManagerName, Runtime), accept);
    // Links of earlier inputs go once they are closed.
    loop.AddTimer(
        50ms,
        [&] {
          std::erase_if(links, [](const auto& L) { return L->Closed(); });
          std::lock_guard hold(lock_);
          if (stop_) loop.Quit();
        },
        true);
    {
      std::lock_guard hold(lock_);
      loop_ = &loop;
      listening_ = true;
    }
    changed_.notify_all();
    loop.Run();
    std::lock_guard hold(lock_);
    loop_ = nullptr;
  }

  plat::TSocketAnswer Handle(plat::TEventLoop& Loop, const std::shared_ptr<plat::TMessageLink>& Link,
                             const plat::TSocketRequest& R) {
    TLinkMessage m;
    if (!DecodeLinkMessage(R, m)) return {};
    if (m.Msg == WM_MANAGERREGISTER) {
      PostLinkMessage(*Link, WM_MANAGERREADY, 0);
      Loop.Post([this, Link] { Play(*Link); });
      return {1, {}};
    }
    if (m.Msg == WM_MANAGERUNREGISTER) return {1, {}};
    if (m.Msg == WM_CONVERTED || m.Msg == WM_CONVERTEDIFILTER) {
      std::lock_guard hold(lock_);
      reported_.push_back(OutcomeAnswerOf(m.WParam));
      return {};
    }
    if (m.Msg != plat::WM_COPYDATA) return {};
    if (m.WParam == cdQueryConvert || m.WParam == cdQueryIFilter || m.WParam == cdFailureConvert ||
        m.WParam == cdFailureIFilter) {
      std::lock_guard hold(lock_);
      // Once the answers are spent every query is told the file gave no text, which ends a client's attempt.
      if (answers_.empty()) return {QueryAnswerToWire(csNoText), {}};
      const int64_t a = answers_.front();
      answers_.pop_front();
      return {a, {}};
    }
    return {1, {}};
  }

  void Play(plat::TMessageLink& Link) {
    std::vector<TStep> steps;
    bool closeAfter = false;
    {
      std::lock_guard hold(lock_);
      steps.swap(steps_);
      closeAfter = closeAfter_;
    }
    for (const TStep& s : steps) {
      if (Link.Closed()) break;
      const std::string bytes = EncodeLinkMessage(s.WParam, s.Data);
      if (s.Send)
        (void)Link.Send(s.Msg, bytes, 500ms);
      else
        (void)Link.Post(s.Msg, bytes);
    }
    if (closeAfter) Link.Close();
    {
      std::lock_guard hold(lock_);
      played_ = true;
    }
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
  plat::TEventLoop* loop_ = nullptr;
  bool listening_ = false;
  bool stop_ = false;
  bool played_ = false;
  bool closeAfter_ = false;
  std::vector<TStep> steps_;
  std::deque<int64_t> answers_;
  std::vector<int32_t> reported_;
};

TStandIn& StandIn() {
  static TStandIn s;
  return s;
}

TManagerStartOptions Start() {
  TManagerStartOptions o;
  o.ProgramFolder = plat::FileNameToUnicode((StandIn().Root / "programs").string());
  o.RuntimeFolder = StandIn().Runtime;
  o.Timeout = 2s;
  return o;
}

void UndoClient(TReader& In) {
  uint8_t options = 0;
  In.Byte(options);
  std::vector<TStep> steps;
  for (uint8_t kind = 0; steps.size() < kMaxSteps && In.Byte(kind);) {
    TStep s;
    s.Send = (kind & 1) != 0;
    s.Msg = kUndoReplies[(kind >> 1) % std::size(kUndoReplies)];
    s.WParam = In.Param();
    s.Data = std::string(In.Bytes());
    steps.push_back(std::move(s));
  }
  StandIn().Script(std::move(steps), {}, true);
  plat::TEventLoop loop;
  TUndoManagerClient::TOptions o;
  o.Start = Start();
  o.WaitTimeout = 500ms;
  o.PrefsRetries = 2;
  o.PrefsRetryDelay = 1ms;
  const std::u16string history = plat::FileNameToUnicode((StandIn().Root / "h.tvu").string());
  TUndoManagerClient client(loop, history, o);
  int errors = 0;
  // The client's owner answers an error by giving up the request, keeping it (asked again, at most a few
  // times) or asking for another file.
  client.OnError = [&](const std::u16string&, std::u16string& Pending) {
    ++errors;
    if ((options & 3) == 0 || errors > 3) Pending.clear();
    if ((options & 3) == 2) Pending = history + u"2";
  };
  client.OnPrefsChanged = [&] {
    if (options & 4) throw Exception(u"The settings cannot be read.");
  };
  if (!client.Start()) std::abort();  // the stand-in always listens and answers
  // The client's loop runs while the stand-in plays: its sends are answered as they come.
  if (!loop.RunUntil([] { return StandIn().Played(); }, kPatience)) std::abort();
  if (options & 8) client.Poll();
  if (!loop.RunUntil([&] { return client.Lost(); }, kPatience)) std::abort();
}

void ConversionClient(TReader& In) {
  const fs::path cache = StandIn().Root / "cache";
  static TTarvexConvertPrefs prefs;
  prefs.ConvertCacheFolder = plat::FileNameToUnicode(cache.string()) + u"/";
  prefs.ConvertCacheSizeMBRunning = 1;
  prefs.ConvertCacheSizeMBPersist = 1;
  static const bool installed = (SetSearchPrefs(&prefs), true);
  (void)installed;
  // The slot the answers most likely name: its header file and its text.
  const fs::path header = plat::UnicodeToFileName(prefs.CacheHeaderFileName(kFirstCacheSlotId));
  fs::create_directories(header.parent_path());
  std::ofstream(header, std::ios::binary) << In.Bytes();
  std::ofstream(plat::UnicodeToFileName(prefs.CacheTextFileName(kFirstCacheSlotId)), std::ios::binary) << In.Bytes();
  const fs::path document = StandIn().Root / "a.wk1";
  std::ofstream(document, std::ios::binary) << In.Bytes();
  std::deque<int64_t> answers;
  while (In.Left && answers.size() < kMaxSteps) answers.push_back(In.Param());
  StandIn().Script({}, std::move(answers), false);
  {
    TConvertClientBudgets budgets;
    budgets.ReadyTimeout = 2s;
    budgets.BusyRetry = 0ms;
    budgets.BusyTimeout = 5ms;
    budgets.SendTimeout = 1s;
    TTarvexConvertClient client({}, Start(), budgets);
    const std::u16string key = plat::FileNameToUnicode(document.string());
    TVQEditorColumnHeaderList headers;
    for (int round = 0; round < 3; ++round) {
      try {
        (void)client.ConvertFile(key, key, &headers, cffLotus123);
      } catch (const Exception&) {
      }
    }
    try {
      (void)client.QueryCache(key, true);
    } catch (const Exception&) {
    }
  }
  // Slots are handed out from kFirstCacheSlotId up: whatever the answers said, no other slot was written or
  // reported on.
  for (int32_t a : StandIn().Reported())
    if (a == INT32_MIN || (a > -kFirstCacheSlotId && a < kFirstCacheSlotId)) std::abort();
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(cache, ec))
    if (e.is_regular_file() && std::stoul(e.path().stem().string(), nullptr, 16) < kFirstCacheSlotId) std::abort();
  for (const auto& e : fs::directory_iterator(cache, ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 64 * 1024) return 0;
  TReader in{Data + 1, Size - 1};
  if ((Data[0] & 1) == 0)
    UndoClient(in);
  else
    ConversionClient(in);
  return 0;
}
