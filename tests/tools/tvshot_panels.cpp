/*
 * Shows a library or a sequence panel by itself, loaded from one file, and prints its contents
 * after the picture is taken. PanelsShotMain parses the arguments for both scenes, then builds the
 * panel inside the callback given to RenderAndSave. The panel works against TShotPanelsWindow in
 * place of the main window, and that object has to outlive it.
 */
#include "tvshot_panels.h"

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

#include "../panels/panel_exchange_host.h"
#include "../support/WidgetParts.h"
#include "panels/FrameLibrary.h"
#include "panels/FrameSequence.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

using testsupport::Part;

namespace {

int PanelsUsage() {
  std::fprintf(
      stderr,
      "usage: tvshot library FILE.tvl [--search TEXT] [--size WxH] [--font FAMILY:PT] -o OUT.png\n"
      "       tvshot sequence FILE.tvsa|FILE.tvsr [--select STEP] [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// Errors go to standard error: nobody clicks a box here.
class TShotPanelsWindow : public pxtest::TExchangeWindow {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    std::fprintf(stderr, "tvshot: %s: %s\n", plat::Utf16ToUtf8(Title).c_str(), plat::Utf16ToUtf8(Text).c_str());
  }
};

// Prints one line per top-level row with the columns joined by " | ".
void PrintRows(const QTreeWidget& List) {
  for (int r = 0; r < List.topLevelItemCount(); ++r) {
    const QTreeWidgetItem* row = List.topLevelItem(r);
    for (int c = 0; c < List.columnCount(); ++c)
      std::printf("%s%s", c ? " | " : "", row->text(c).toStdString().c_str());
    std::printf("\n");
  }
}

}  // namespace

int PanelsShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  const std::string Scene = Args.empty() ? std::string() : Args[0];
  std::string File, Search, Font, Out;
  // A width of 0 stands for no size given and later selects 560 x 420. Select counts from 1.
  int Width = 0, Height = 0, Select = 1;
  for (size_t I = 1; I < Args.size(); ++I) {
    // The continue moves on to the next argument, while the break leaves only the switch and lets
    // the scene's own options be tried.
    switch (tvshot::ParseSharedArg(Args, I, Width, Height, Font, Out)) {
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return PanelsUsage();
      case tvshot::TSharedArg::NotShared: break;
    }
    // An option is accepted only in its own scene. Given in the other one, or as the last word
    // without a value, it falls through to the check below and ends in the usage text.
    if (Scene == "library" && Args[I] == "--search" && I + 1 < Args.size()) {
      Search = Args[++I];
      continue;
    }
    if (Scene == "sequence" && Args[I] == "--select" && I + 1 < Args.size()) {
      Select = std::atoi(Args[++I].c_str());
      continue;
    }
    // A second file name is refused, and so is anything longer than one character that starts with
    // a dash. A lone "-" passes as a file name.
    if (!File.empty() || (Args[I].size() > 1 && Args[I][0] == '-')) return PanelsUsage();
    File = Args[I];
  }
  if (Out.empty() || File.empty()) return PanelsUsage();
  const QSize Size = Width > 0 ? QSize(Width, Height) : QSize(560, 420);
  return tvshot::RenderAndSave(argc, argv, Out, [&](QPixmap& Shot) {
    TShotPanelsWindow Window;
    const std::u16string Name = plat::FileNameToUnicode(File);
    if (Scene == "library") {
      panels::TFrameLibrary Panel(Window);
      if (!Font.empty()) Panel.setFont(tvshot::ShotFont(Font));
      Panel.resize(Size);
      // A file that is no library leaves the panel empty: the error is printed and the panel shown as it is.
      Panel.LoadLibraryFile(Name, false);
      Panel.show();
      if (!Search.empty()) {
        Panel.SetSearchText(plat::Utf8ToUtf16(Search));
        // The selection is cleared first, so that a row selected earlier doesn't decide where the
        // search begins.
        Panel.SelectRow(-1);
        Panel.SearchForward();
      }
      QApplication::processEvents();
      Shot = GrabShot(Panel);
      std::printf("items: %d\nselected: %d\n", Panel.RowCount(), Panel.SelectedRow());
      return true;
    }
    // Reached for every scene name other than "library".
    panels::TFrameSequence Panel(Window);
    if (!Font.empty()) Panel.setFont(tvshot::ShotFont(Font));
    Panel.resize(Size);
    Panel.ReadSequenceFile(Name, nullptr);
    // Steps are numbered from 0 in the panel, so --select 3 selects index 2.
    Panel.SelectStep(Select - 1);
    Panel.show();
    QApplication::processEvents();
    Shot = GrabShot(Panel);
    std::printf("steps: %d\n", Panel.Sequence().StepCount());
    PrintRows(*Part<QTreeWidget>(Panel, "List"));
    return true;
  });
}
