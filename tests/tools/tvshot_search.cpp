// The quick search scene of tvshot (see tvshot_search.h).
#include "tvshot_search.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "editorservices/DMSearchModules.h"
#include "editorservices/SearchControlLink.h"
#include "editorservices/VQEditControl.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

using namespace edsvc;

// HasFind tells an empty search text that was given from a missing --find, which Find alone could
// not show.
struct TSearchShotOptions {
  std::string File, Out, Find, Replace, Font, Command = "next";
  bool Regex = false, HasFind = false;
  int Width = 640, Height = 360;
};

int SearchUsage() {
  std::fprintf(
      stderr,
      "usage: tvshot search FILE --find TEXT [--regex] [--replace TEXT] [--command next|count|fold|replaceall]\n"
      "                     [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// Starts at 1 because Args[0] is the scene's name. The shared options are tried first, and
// ParseSharedArg moves i on to the value it takes, so the loop goes on behind it. An option that
// lacks its value matches no branch and ends in the refusal at the bottom, as does a second file
// name, since File is filled by then.
bool SearchParse(const std::vector<std::string>& Args, TSearchShotOptions& O) {
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    const auto shared = tvshot::ParseSharedArg(Args, i, O.Width, O.Height, O.Font, O.Out);
    if (shared == tvshot::TSharedArg::Bad) return false;
    if (shared == tvshot::TSharedArg::Taken) continue;
    if (a == "--regex") {
      O.Regex = true;
    } else if (a == "--find" && hasValue) {
      O.Find = Args[++i];
      O.HasFind = true;
    } else if (a == "--replace" && hasValue) {
      O.Replace = Args[++i];
    } else if (a == "--command" && hasValue) {
      O.Command = Args[++i];
      if (O.Command != "next" && O.Command != "count" && O.Command != "fold" && O.Command != "replaceall") return false;
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Out.empty() && O.HasFind;
}

// Prints the count message instead of showing it.
class TPrintingMessenger : public IMessenger {
 public:
  // Keeps the Prefix pointer and not a copy of the text, so the string must outlive the messenger;
  // the callers pass literals.
  explicit TPrintingMessenger(const char* Prefix, std::FILE* To) : prefix_(Prefix), to_(To) {}
  void SetMessageText(const std::u16string& Text) override { message_ = Text; }
  // Counts each message in Shown, which is how SearchRender learns that the command reported an
  // error, and returns at once without waiting for a user.
  int Execute() override {
    std::fprintf(to_, "%s%s\n", prefix_, QString::fromStdU16String(message_).toUtf8().constData());
    ++Shown;
    return 1;
  }
  std::u16string GetText() const override { return {}; }
  void SetText(const std::u16string&) override {}
  int Shown = 0;

 private:
  const char* prefix_;
  std::FILE* to_;
  std::u16string message_;
};

// Runs the command and renders the panel; false after an error of the command.
bool SearchRender(const TSearchShotOptions& O, QPixmap& Shot) {
  // The owner of the search modules is declared before the panel, so the panel and the control in
  // it are destroyed while the modules still exist.
  QObject modules;
  CreateSearchModules(&modules);
  TDMSearch* m = FindSearchModule(u"DMSearchEditor");
  auto count = std::make_unique<TPrintingMessenger>("message: ", stdout);
  m->MsgCount = std::move(count);

  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* find = new QComboBox(&panel);
  auto* replace = new QComboBox(&panel);
  auto* control = new TVQCodeEditorControl(&panel);
  layout->addWidget(find);
  layout->addWidget(replace);
  layout->addWidget(control, 1);
  control->setFont(tvshot::ShotFont(O.Font));
  control->LoadFromFile(plat::FileNameToUnicode(O.File));
  auto* link = new TSearchControlLink(u"DMSearchEditor", *control);
  auto errors = std::make_unique<TPrintingMessenger>("tvshot: ", stderr);
  // The link takes over the messenger below, so this plain pointer is kept to read its count after
  // the command has run.
  TPrintingMessenger* errorsShown = errors.get();
  link->MsgError = std::move(errors);
  panel.resize(O.Width, O.Height);
  panel.show();
  control->setFocus();
  QApplication::processEvents();

  // trigger() runs the action as a click does, with its signals, where setting a flag would not.
  // The option and both texts are in place before the boxes are bound and the command is run.
  if (O.Regex) m->ActionOptionRegex->trigger();
  m->SetSearchText(QString::fromStdString(O.Find).toStdU16String());
  m->SetReplacementText(QString::fromStdString(O.Replace).toStdU16String());
  link->BindSearchCombo(find);
  link->BindReplaceCombo(replace);

  // SearchParse has refused unknown names, so the last branch stands for "next" alone.
  QAction* action = O.Command == "count"        ? m->ActionCount
                    : O.Command == "fold"       ? m->ActionFold
                    : O.Command == "replaceall" ? m->ActionReplaceAll
                                                : m->ActionFindNext;
  // The command's action as a user would run it: only when it is available.
  if (!action->isEnabled()) {
    std::fprintf(stderr, "tvshot: the command is not available here\n");
    return false;
  }
  action->trigger();
  QApplication::processEvents();
  // An error was already printed by the messenger, so false is enough here: RenderAndSave then
  // returns status 1 and writes no picture.
  if (errorsShown->Shown > 0) return false;

  // The module has no result value that is read here; a miss is recognised by the image of the
  // action it flashes, and no flashing action counts as no miss.
  const bool notFound = m->FlashAction != nullptr && TDMSearch::ImageIndex(m->FlashAction) == kNotFoundImage;
  TVQLinearEditor* e = control->LinearEditor();
  // Tested before notFound, so the size is printed even when nothing was there to replace. For
  // "count" no branch but the miss applies, because its messenger has already printed the result.
  if (O.Command == "replaceall") {
    std::printf("size: %lld\n", static_cast<long long>(control->GetData()->Size));
  } else if (notFound) {
    std::printf("match: none\n");
  } else if (O.Command == "next") {
    int64_t a = e->GetSelectionStartOffset(), b = e->GetSelectionEndOffset();
    // The start offset can lie behind the end offset, so the two are put in order: a start of 12
    // and an end of 7 print as "match: 7-12".
    if (a > b) std::swap(a, b);
    std::printf("match: %lld-%lld\n", static_cast<long long>(a), static_cast<long long>(b));
  } else if (O.Command == "fold") {
    std::string blocks;
    // Goes through all blocks of the editor and marks the folded ones with "+". A folded block 3
    // to 8 and an open one 10 to 12 give "blocks: 3-8+ 10-12".
    for (const auto& b : control->CodeEditor()->Blocks())
      blocks += " " + std::to_string(b.First) + "-" + std::to_string(b.Last) + (b.Folded ? "+" : "");
    std::printf("blocks:%s\n", blocks.c_str());
  }
  Shot = GrabShot(panel);
  return true;
}

}  // namespace

int SearchShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TSearchShotOptions o;
  if (!SearchParse(Args, o)) return SearchUsage();
  return tvshot::RenderAndSave(argc, argv, o.Out, [&o](QPixmap& Shot) { return SearchRender(o, Shot); });
}
