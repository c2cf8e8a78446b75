// tvshot's action panel scene (see tvshot_action.h).
#include "tvshot_action.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"

namespace {

using namespace panels;

// A window that has nothing to say: errors are printed, everything else is dropped.
class TShotActionWindow : public TActionPanelHost {
 public:
  // Besides printing, it sets Failed, so ActionPanelShot can turn a reported error into an
  // exception even when OpenActionFile returns true.
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    std::fprintf(stderr, "%s: %s\n", plat::Utf16ToUtf8(Title).c_str(), plat::Utf16ToUtf8(Text).c_str());
    Failed = true;
  }
  void ClearAssistantError() override {}
  void UpdateCaption() override {}
  void ShowActionPanel() override {}
  bool MayTakeFocus() override { return false; }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  TTarvexPrefs* Prefs() override { return nullptr; }
  wb::IRunHost* Runs() override { return nullptr; }
  bool Failed = false;
};

const char* YesNo(bool Shown) { return Shown ? "shown" : "hidden"; }

}  // namespace

// The panel is filled first, then shown, and only then queried and grabbed, so the printed report
// and the picture describe the same state.
QPixmap ActionPanelShot(const TMemIniFile& Ini, QSize Size, const QFont* Font) {
  const std::u16string name = Ini.FileName();
  TShotActionWindow host;
  TFrameAction panel(host);
  if (Font) panel.setFont(*Font);
  // A default-constructed QSize is -1 by -1 and so not valid, which selects 900x1000.
  panel.resize(Size.isValid() ? Size : QSize(900, 1000));
  // The length test demands something before the extension: "a.tva" is opened, while a bare ".tva"
  // takes the new action branch. The comparison is case-sensitive, so "a.TVA" does too.
  if (name.size() > 4 && name.ends_with(u".tva")) {
    if (!panel.OpenActionFile(name, nullptr) || host.Failed)
      throw std::runtime_error("cannot open " + plat::Utf16ToUtf8(name));
  } else {
    panel.RefreshFromAction();
  }
  panel.show();
  // Runs the events that show() has queued, so layout is up to date before the visibility queries
  // below.
  QApplication::processEvents();
  const char* parts[] = {"file filter", "sectioning", "main", "extra", "context"};
  std::printf("action type: %s\n", panel.ComboActionType->currentText().toStdString().c_str());
  std::printf("target: %s\n", panel.ComboTargetType->isVisibleTo(&panel)
                                  ? panel.ComboTargetType->currentText().toStdString().c_str()
                                  : "none");
  std::printf("execute: %s\nquick execute: %s\n", panel.ActionExecute->text().toStdString().c_str(),
              panel.ActionQuickExecute->text().toStdString().c_str());
  // The names in parts are matched to the editors by index alone, so the array must keep the order
  // of Editors() and be at least as long.
  const auto editors = panel.Editors();
  for (size_t i = 0; i < editors.size(); ++i) std::printf("%s: %s\n", parts[i], YesNo(editors[i]->isVisibleTo(&panel)));
  std::printf("collect texts: %s\nbackup: %s\n", YesNo(panel.ComboCollectBetweenType->isVisibleTo(&panel)),
              YesNo(panel.ComboBackupType->isVisibleTo(&panel)));
  // Unlike isVisibleTo, isVisible also requires every ancestor to be shown, so this answer is
  // meaningful only after panel.show().
  std::printf("scrolls: %s\n", panel.Scroll->verticalScrollBar()->isVisible() ? "yes" : "no");
  return GrabShot(panel);
}
