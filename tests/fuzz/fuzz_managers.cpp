// Any sequence of client messages may reach the undo manager and the conversion manager once the frame has
// taken them from a registered connection. Each input is a list of messages from three clients to one of the
// two managers; each is handed to the manager's own dispatch, exactly as the frame hands it over.
//
// The managers save, export, undo and delete at paths their clients name. Here every path stays inside one
// folder of this process: a full path in a history request is moved below it, "/FUZZ/" in any payload stands
// for it (so seeds can name files that exist), and an undo or a deletion of backups is delivered only when
// every path of the action lies below it. Clients are connections whose peer has gone, so replies are dropped.
//
// The dispatch must end in an answer (never a crash, a hang or a leak), every history the undo manager would
// send must be readable by its clients, and every query answer must be one the protocol knows.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ManagerFuzz.h"
#include "convert/TarvexConvertClient.h"
#include "managers/ConversionManager.h"
#include "managers/UndoManager.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"

namespace {

namespace fs = std::filesystem;
using managerfuzz::TReader;

constexpr size_t kMaxMessages = 48;
constexpr size_t kClients = 3;
constexpr std::string_view kToken = "/FUZZ/";
constexpr time_t kSeedTime = 1797242400;

// One folder per process, removed when the process ends. Its "work" folder is what the managers may change;
// it is emptied after every input.
struct TSandbox {
  fs::path Root = fs::temp_directory_path() / ("tarvex-fuzz-managers-" + std::to_string(getpid()));
  fs::path Work = Root / "work";
  std::string WorkPrefix = Work.string() + "/";
  TSandbox() {
    fs::create_directories(Work);
    fs::permissions(Root, fs::perms::owner_all);
    // A file's trash lies in its own home: nothing undone leaves the folder.
    setenv("HOME", Root.c_str(), 1);
    setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root / "runtime").c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    signal(SIGPIPE, SIG_IGN);
  }
  ~TSandbox() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  // Files the seeds name, made again for every input: documents to query, and a replaced file with its
  // backup as a run left them (both written at 2026-12-14 10:00:00 UTC, as the seeds' action records).
  void Prepare() const {
    fs::create_directories(Work / "src");
    fs::create_directories(Work / "cache");
    std::ofstream(Work / "src" / "a.doc") << "doc";
    std::ofstream(Work / "src" / "b.xls") << "xls";
    std::ofstream(Work / "src" / "a.txt") << "new";
    std::ofstream(Work / "src" / "a.txt.bak") << "old";
    const timespec times[2] = {{kSeedTime, 0}, {kSeedTime, 0}};
    for (const char* leaf : {"a.txt", "a.txt.bak"}) utimensat(AT_FDCWD, (Work / "src" / leaf).c_str(), times, 0);
  }
  void Empty() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Work, ec)) fs::remove_all(e.path(), ec);
  }
};

const TSandbox& Sandbox() {
  static const TSandbox s;
  return s;
}

// Every "/FUZZ/" of Bytes replaced by the work folder.
std::string Confined(std::string_view Bytes) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t next = Bytes.find(kToken, at);
    if (next == std::string_view::npos) {
      out.append(Bytes.substr(at));
      return out;
    }
    out.append(Bytes.substr(at, next - at));
    out.append(Sandbox().WorkPrefix);
    at = next + kToken.size();
  }
}

// A full path moved below the work folder: its components without "", "." and "..", at most four.
std::u16string ConfinedPath(const std::u16string& Path) {
  std::u16string out = plat::FileNameToUnicode(Sandbox().Work.string());
  size_t parts = 0;
  for (size_t at = 0; at <= Path.size() && parts < 4;) {
    size_t end = Path.find(u'/', at);
    if (end == std::u16string::npos) end = Path.size();
    const std::u16string part = Path.substr(at, end - at);
    if (!part.empty() && part != u"." && part != u"..") {
      out += u'/' + part;
      ++parts;
    }
    at = end + 1;
  }
  return out;
}

// True when Path is empty or lies below the work folder by its letters alone (no "." or ".." component, the
// parts of an archive path included).
bool InsideWork(const std::u16string& Path) {
  if (Path.empty()) return true;
  const std::u16string prefix = plat::FileNameToUnicode(Sandbox().WorkPrefix);
  if (Path.compare(0, prefix.size(), prefix) != 0) return false;
  std::u16string rest = Path.substr(prefix.size());
  for (size_t at = 0; (at = rest.find(u"::", at)) != std::u16string::npos;) rest.replace(at, 2, u"/");
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find(u'/', at);
    if (end == std::u16string::npos) end = rest.size();
    const std::u16string part = rest.substr(at, end - at);
    if (part == u"." || part == u"..") return false;
    at = end + 1;
  }
  return true;
}

std::string TextPayload(const std::u16string& Text) {
  std::string out;
  for (char16_t c : Text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

// A connection whose peer is gone: posts and replies fail at once and are dropped.
std::unique_ptr<plat::TMessageLink> DeadLink() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  ::close(fds[1]);
  return std::make_unique<plat::TMessageLink>(fds[0], plat::kMaxMessagePayload);
}

plat::TEventLoop& Loop() {
  static plat::TEventLoop loop;
  return loop;
}

TManagerOptions Options() {
  TManagerOptions o;
  o.RuntimeFolder = plat::FileNameToUnicode((Sandbox().Root / "runtime").string());
  o.ReplyTimeout = std::chrono::milliseconds(1);
  return o;
}

TManagedUndoDrives::TOptions Drives() {
  TManagedUndoDrives::TOptions o;
  o.ReadMountTable = [] {
    plat::TMountEntry e;
    e.MountPoint = "/";
    e.FsType = "ext4";
    return std::vector<plat::TMountEntry>{e};
  };
  o.MediaFolders = {};
  o.UserName = "";
  o.Watch = false;
  o.MountTableMaxAgeMs = 0;
  return o;
}

// The managers with their dispatch and clients within reach.
template <class TManager>
class TDriven : public TManager {
 public:
  using TManager::TManager;
  TManagerClient& Client(size_t I) {
    while (this->Clients.size() <= I) {
      auto c = this->CreateClient(static_cast<intptr_t>(this->Clients.size() + 1), DeadLink());
      c->Registered = true;
      std::lock_guard hold(this->ClientListLock);
      this->Clients.push_back(std::move(c));
    }
    return *this->Clients[I];
  }
  int64_t Dispatch(TManagerClient& C, const TLinkMessage& M) {
    const int64_t answer = this->HandleClientMessage(C, M);
    // The frame sends a queued reply after the handler; the peer is gone, so it is dropped.
    if (C.Sender.Pending()) C.Sender.Send();
    return answer;
  }
};

using TDrivenUndo = TDriven<TUndoManager>;
using TDrivenConversion = TDriven<TConversionManager>;

const plat::TMessageId kUndoMessages[] = {
    plat::WM_COPYDATA,    WM_UNDOPOLL,        WM_UNDOPURGE,       WM_UNDOFORGET,
    WM_UNDODELETEBACKUPS, WM_UNDOACTION,      WM_UNDOFORGETQUIET, WM_UNDODELETEBACKUPSQUIET,
    WM_UNDOACTIONQUIET,   plat::WM_USER + 150};
const plat::TMessageId kConversionMessages[] = {plat::WM_COPYDATA, WM_CONVERTED, WM_CONVERTEDIFILTER,
                                                WM_CLEARCONVERSIONCACHE, plat::WM_USER + 150};

// Whether an undo or a deletion of backups of action Id may act: every path it names lies in the work folder.
bool MayAct(TUndoInstance& Record, int32_t Id) {
  if (!Record.History) return true;  // nothing to act on
  std::lock_guard hold(Record.History->Lock);
  TUndoAction* action = TUndoManager::FindAction(*Record.History, Id);
  if (!action) return true;
  for (const auto& f : action->Files)
    if (!InsideWork(f->SourceFile) || !InsideWork(f->TargetFile) || !InsideWork(f->BackupFile)) return false;
  return true;
}

// The history as the manager sends it must read back in a client.
void CheckHistoryReadable(TUndoInstance& Record) {
  if (!Record.History) return;
  TMemoryStream bytes;
  {
    std::lock_guard hold(Record.History->Lock);
    Record.History->SaveToStream(bytes);
  }
  bytes.Seek(0, TSeekOrigin::soBeginning);
  try {
    (void)TTarvexUndo::CreateFromStream(u"check.tvu", bytes);
  } catch (const Exception&) {
    std::abort();
  }
}

bool ValidQueryAnswer(int32_t A) {
  if (A == INT32_MIN) return false;
  if (A >= 0) return true;  // busy, a status, or a slot to read
  return -A >= kFirstCacheSlotId;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 256 * 1024) return 0;
  const TSandbox& box = Sandbox();
  box.Prepare();
  static TTarvexConvertPrefs prefs;
  prefs.ConvertCacheFolder = plat::FileNameToUnicode((box.Work / "cache").string()) + u"/";
  prefs.ConvertCacheSizeMBRunning = 1;
  prefs.ConvertCacheSizeMBPersist = 1;
  static const bool installed = (SetSearchPrefs(&prefs), true);
  (void)installed;
  {
    TDrivenUndo undo(Loop(), Options(), TUndoStatusBudgets{}, Drives());
    TDrivenConversion conversion(Loop(), Options(), prefs);
    TReader in{Data, Size};
    for (size_t n = 0; n < kMaxMessages; ++n) {
      uint8_t which = 0, client = 0;
      if (!in.Byte(which) || !in.Byte(client)) break;
      const bool toUndo = (which & 1) == 0;
      TLinkMessage m;
      m.WParam = in.Param();
      const std::string payload = Confined(in.Bytes());
      m.Data = payload;
      if (toUndo) {
        m.Msg = kUndoMessages[(which >> 1) % std::size(kUndoMessages)];
        auto& record = static_cast<TUndoInstance&>(undo.Client(client % kClients));
        std::string moved;
        if (m.Msg == plat::WM_COPYDATA &&
            (m.WParam == cdOpenHistory || m.WParam == cdSaveHistoryAs || m.WParam == cdExportHistory)) {
          const std::u16string path = CopyDataText(payload);
          if (!path.empty() && path[0] == u'/') {
            moved = TextPayload(ConfinedPath(path));
            m.Data = moved;
          }
        }
        const bool acts = m.Msg == WM_UNDOACTION || m.Msg == WM_UNDOACTIONQUIET || m.Msg == WM_UNDODELETEBACKUPS ||
                          m.Msg == WM_UNDODELETEBACKUPSQUIET;
        if (acts && !MayAct(record, static_cast<int32_t>(m.WParam))) continue;
        undo.Dispatch(record, m);
        CheckHistoryReadable(record);
      } else {
        m.Msg = kConversionMessages[(which >> 1) % std::size(kConversionMessages)];
        const int64_t answer = conversion.Dispatch(conversion.Client(client % kClients), m);
        if (m.Msg == plat::WM_COPYDATA && !ValidQueryAnswer(QueryAnswerFromWire(answer))) std::abort();
      }
    }
  }
  box.Empty();
  return 0;
}
