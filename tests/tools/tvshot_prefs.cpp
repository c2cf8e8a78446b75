// tvshot's preferences dialog scene (see tvshot_prefs.h).
#include "tvshot_prefs.h"

#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "../support/WidgetParts.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "text/AppLocation.h"
#include "tvshot_display.h"
#include "windowbase/TarvexPrefs.h"

using testsupport::Part;

namespace {

struct TPrefsShotOptions {
  int Page = 0;
  std::string Settings;
};
TPrefsShotOptions& Options() {
  static TPrefsShotOptions options;
  return options;
}

// A settings folder of the scene's own under the system's temporary folder, removed at the end.
class TScratchSettings {
 public:
  TScratchSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvshot-prefs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a settings folder");
    root_ = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      std::filesystem::create_directories(root_ / name);
      ::setenv(name, (root_ / name).c_str(), 1);
    }
  }
  ~TScratchSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void CopySettings(const std::string& File) {
    const auto folder = root_ / "XDG_CONFIG_HOME" / "Velmora" / "Tarvex 4";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(File, folder / "Tarvex4.ini", std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

void SetPrefsShotPage(const std::string& Page) {
  if (Page.empty()) return;
  // A number names the page; anything else is the settings file, as the other scenes take their INI file there.
  if (Page.find_first_not_of("0123456789") != std::string::npos) {
    Options().Settings = Page;
    return;
  }
  const long page = std::strtol(Page.c_str(), nullptr, 10);
  Options().Page = Page.size() <= 2 && page < TFormTarvexPrefs::kPageCount ? static_cast<int>(page) : -1;
}

bool ParsePrefsShotOption(const std::string& Name, const std::string& Value) {
  if (Name != "--settings" || Value.empty()) return false;
  Options().Settings = Value;
  return true;
}

QPixmap PrefsDialogShot(QSize Size, const QFont* Font) {
  const TPrefsShotOptions& o = Options();
  if (o.Page < 0) throw std::runtime_error("the page is a number from 0 to 11");
  TScratchSettings scratch;
  if (!o.Settings.empty() && std::filesystem::exists(o.Settings)) scratch.CopySettings(o.Settings);
  // Never the user's desktop: the scene shows the dialog and closes it without OK.
  TTarvexPrefs prefs;
  prefs.LoadDefaults();
  prefs.Load();
  prefs.CloseIniFile(false);
  TFormTarvexPrefs form(prefs);
  if (Font) form.setFont(*Font);
  // Without a size the dialog opens at the size it takes for itself.
  if (Size.isValid()) form.resize(Size);
  form.Fill();
  form.SelectPage(o.Page);
  form.show();
  const QPixmap shot = GrabShot(form);
  std::printf("page %d: %s\nsize: %dx%d\n", form.CurrentPage(),
              Part<QTreeWidget>(form, "TreeArea")->currentItem()->text(0).toStdString().c_str(), form.width(),
              form.height());
  // A few values, so that a test sees which settings the dialog shows.
  std::printf("results tab size: %d, context limit: %d, encodings: %d\n",
              Part<QSpinBox>(form, "UpDownResultsTabSize")->value(),
              Part<QSpinBox>(form, "UpDownContextLimit")->value(), Part<QListWidget>(form, "ListDataFormats")->count());
  form.close();
  return shot;
}
