// How long the forum panel keeps the window thread from its events while the server is slow: tvforumd in drip
// mode sends every reply one byte at a time, and a probe timer on the window thread notes the longest gap between
// its ticks while the panel signs in, lists a forum of 60 conversations and 300 messages, downloads a conversation,
// posts a reply with an attachment and downloads an attachment. The goal is a longest stall below 50 ms: the panel
// never waits on the network. Reported: longest_stall_ms (the longest gap beyond the probe's own interval, the
// scheduler of a loaded machine included), longest_busy_ms (the most processor time the window thread used
// between two ticks: the panel's own work, without the time a loaded machine gave to others), mean_gap_ms, and the
// time the whole round took. With BENCH_FORUM_WHERE set, each new longest gap is printed with the phase it fell in
// and the processor time used in it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "forum/FrameForum.h"
#include "platform/qtdispatcher.h"

namespace bench_forum_panel {

using namespace forum;

constexpr int kProbeMs = 2;
constexpr int kConversations = 60;
constexpr int kMessagesEach = 5;
constexpr int kBoundMs = 120000;

// A forum with kConversations conversations of kMessagesEach messages, and one attachment.
std::string WriteSeed(const QString& Folder) {
  const std::string path = (Folder + "/bench.seed").toStdString();
  std::ofstream out(path);
  out << "user\tann\tsecret\tj\t1\nuser\tbob\thunter2\tu\t2\nforum\t1\tp\tGeneral\n";
  int message = 100;
  for (int c = 10; c < 10 + kConversations; ++c) {
    out << "conversation\t" << c << "\t1\tbob\tTopic " << c << "\t\n";
    for (int m = 0; m < kMessagesEach; ++m)
      out << "message\t" << message++ << "\t" << c << "\t" << (m % 2 ? "ann" : "bob") << "\tSummary " << m
          << "\tA body line\\nand another one, number " << m << "\n";
  }
  out << "attachment\t5000\t100\tnotes.txt\t1\t" << std::string(20000, 'n') << "\n";
  return path;
}

// The processor time the calling thread has used.
qint64 ThreadCpuNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool Until(const std::function<bool()>& Done) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > kBoundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_PanelStallWithADrippingServer(benchmark::State& St) {
  QTemporaryDir dir;
  const std::string seed = WriteSeed(dir.path());
  for (auto _ : St) {
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + "/tvforumd",
                 {"--mode", "drip", "--seed", QString::fromStdString(seed), "--time-limit", "300"});
    if (!server.waitForStarted() || !server.waitForReadyRead()) {
      St.SkipWithError("tvforumd did not start");
      return;
    }
    const QString port = QString::fromUtf8(server.readLine()).trimmed().mid(5);
    TFrameForumDXUni panel;
    panel.SetStoreFileName((dir.path() + "/forum.store").toStdU16String());
    panel.State.OpenFolder = dir.path().toStdU16String();
    panel.MsgError = [](const std::u16string&) {};
    panel.OpenFile = [](const std::u16string&) {};
    const std::u16string url = ("http://127.0.0.1:" + port + kForumServerPath).toStdU16String();
    panel.DialogSignIn = [&](const TForumSignInData&) {
      return std::optional<TForumSignInData>(TForumSignInData{url, u"ann", u"secret", false});
    };
    panel.resize(1000, 700);
    panel.show();

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0, ticks = 0, lastCpu = 0, longestBusy = 0;
    const char* phase = "start";
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed(), cpu = ThreadCpuNs();
      if (last > 0 && now - last > longest) {
        longest = now - last;
        if (std::getenv("BENCH_FORUM_WHERE"))
          std::fprintf(stderr, "gap %.1f ms (%.1f ms of work) at %s\n", longest / 1e6, (cpu - lastCpu) / 1e6, phase);
      }
      if (last > 0) longestBusy = std::max(longestBusy, cpu - lastCpu);
      last = now;
      lastCpu = cpu;
      ++ticks;
    });
    probe.start(kProbeMs);
    const auto idle = [&] {
      std::lock_guard hold(panel.State.SlotLock);
      for (const auto& t : panel.State.Slots)
        if (t && t->Status() != TForumStatus::Idle) return false;
      return true;
    };
    // The conversations list, found by its object name.
    auto* conversations = panel.findChild<QTreeWidget*>("ListConversations");
    bool ok = conversations != nullptr;
    phase = "sign-in and listing";
    panel.Login();
    ok =
        ok && Until([&] { return panel.SignedIn() && conversations->topLevelItemCount() == kConversations && idle(); });
    phase = "conversation download";
    // The oldest conversation holds the attachment.
    ok = ok && Until([&] {
           for (int i = 0; i < conversations->topLevelItemCount(); ++i)
             if (conversations->topLevelItem(i)->text(0) == "Topic 10")
               conversations->setCurrentItem(conversations->topLevelItem(i));
           return panel.State.CurrentConversation &&
                  panel.State.CurrentConversation->Messages.Count() == kMessagesEach &&
                  panel.State.CurrentConversation->UpToDate();
         });
    phase = "posting";
    if (ok) {
      // Each command is an event of its own, as the user's clicks are: the window handles its other events
      // between them.
      phase = "posting: reply";
      panel.ReplyConversation();
      QCoreApplication::processEvents();
      phase = "posting: caption";
      panel.EndCaptionEdit();
      panel.State.DataLock.BeginWrite();
      panel.State.CurrentMessage->Summary = u"A reply";
      panel.State.CurrentMessage->Body = u"posted while the server drips\r\n";
      panel.State.DataLock.EndWrite();
      QCoreApplication::processEvents();
      phase = "posting: attach";
      panel.AttachStream(std::make_unique<TMemoryStream>(std::string(30000, 'a')), u"data.bin", u"", 2);
      QCoreApplication::processEvents();
      phase = "posting: send";
      panel.SendMessage();
      ok = Until([&] { return !panel.State.CurrentConversation->HasPending() && idle(); });
    }
    phase = "attachment download";
    ok = ok && Until([&] {
           TForumClientMessage* first = panel.State.CurrentConversation->FindMessage(100);
           if (!first) return false;
           if (panel.State.CurrentMessage != first) {
             panel.State.CurrentMessage = first;
             panel.FillMessages(false);
           }
           return panel.State.CurrentAttachment != nullptr;
         });
    if (ok) {
      panel.DialogDownloadAttachment = [&](const std::u16string&, const std::u16string&) {
        return (dir.path() + "/notes.txt").toStdU16String();
      };
      panel.DownloadAttachment();
      ok = Until([&] { return QFile::exists(dir.path() + "/notes.txt") && idle(); });
    }
    probe.stop();
    panel.Close();
    server.kill();
    server.waitForFinished();
    if (!ok) {
      St.SkipWithError("the round did not finish");
      return;
    }
    St.counters["longest_stall_ms"] = static_cast<double>(longest) / 1e6 - kProbeMs;
    St.counters["longest_busy_ms"] = static_cast<double>(longestBusy) / 1e6;
    St.counters["mean_gap_ms"] =
        ticks > 1 ? static_cast<double>(clock.nsecsElapsed()) / 1e6 / static_cast<double>(ticks) : 0;
    St.counters["round_s"] = static_cast<double>(clock.elapsed()) / 1000.0;
  }
}
BENCHMARK(BM_PanelStallWithADrippingServer)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace bench_forum_panel

int main(int argc, char** argv) {
  using namespace bench_forum_panel;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::SetMainThreadDispatcher(nullptr);
  return 0;
}
