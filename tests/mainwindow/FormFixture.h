// What the main window's tests share: monitors of their own, panels that record the window's calls, and a
// settings folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QRect>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/FormTarvex.h"
#include "mainwindow/Help.h"
#include "support/TestFolders.h"
#include "windowbase/PanelHost.h"

namespace form_fixture {

class TFakeScreens : public IScreens {
 public:
  std::vector<QRect> Monitors{QRect(0, 0, 1920, 1080)};
  int DotsPerInch = 96;
  int Count() const override { return static_cast<int>(Monitors.size()); }
  QRect Bounds(int Index) const override {
    return Index >= 0 && Index < Count() ? Monitors[static_cast<size_t>(Index)] : QRect();
  }
  int IndexAt(const QPoint& Point) const override {
    for (int i = 0; i < Count(); ++i)
      if (Monitors[static_cast<size_t>(i)].contains(Point)) return i;
    return 0;
  }
  int Dpi() const override { return DotsPerInch; }
};

// A panel that writes every call of the window into a shared log ("Action.Load", ...), with a focusable "Tree".
class TRecordingPanel : public wb::IPanel {
 public:
  TRecordingPanel(std::string Name, std::vector<std::string>& Log) : name_(std::move(Name)), log_(Log) {
    frame_ = new QWidget;
    auto* layout = new QVBoxLayout(frame_);
    auto* inner = new QWidget(frame_);
    layout->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    Tree = new QTreeView(inner);
    Tree->setObjectName(QStringLiteral("Tree"));
    innerLayout->addWidget(Tree);
  }
  // A frame no window took (the panels made for a next window the test never opens) is the panel's own; one a
  // window took went with the window.
  ~TRecordingPanel() override {
    if (frame_ && !frame_->parent()) delete frame_.data();
  }
  QWidget* Frame() override { return frame_; }
  void LoadState(TMemIniFile&) override { log_.push_back(name_ + ".Load"); }
  void SaveState(TMemIniFile&) override { log_.push_back(name_ + ".Save"); }
  void ApplyPrefs(TTarvexPrefs&) override { log_.push_back(name_ + ".Prefs"); }
  void CloseFile() override { log_.push_back(name_ + ".Close"); }
  void Freshen(bool WasHidden) override { log_.push_back(name_ + (WasHidden ? ".FreshenHidden" : ".Freshen")); }
  std::u16string OpenFile() const override { return File; }
  std::u16string File;
  QTreeView* Tree = nullptr;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  QPointer<QWidget> frame_;
};

inline constexpr const char* kPanelNames[wb::kPanelCount] = {
    "FileSelector", "Assistant", "Action", "Sequence", "Library", "Results", "Editor", "Undo", "Forum"};

// A settings folder of the test's own, recording panels, and the URLs the window tried to open.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvhelp::SetUrlOpener([this](const QUrl& Url) {
      Opened.push_back(Url);
      return true;
    });
    for (int i = 0; i < wb::kPanelCount; ++i)
      if (i != static_cast<int>(wb::TPanelId::Assistant))
        Panels[static_cast<size_t>(i)] = std::make_unique<TRecordingPanel>(kPanelNames[i], Log);
  }
  void TearDown() override { tvhelp::SetUrlOpener(nullptr); }

  std::unique_ptr<TFormTarvex> MakeWindow() {
    TFormTarvexSetup setup;
    setup.Screens = Screens;
    for (size_t i = 0; i < Panels.size(); ++i) setup.Panels[i] = Panels[i].get();
    auto window = std::make_unique<TFormTarvex>(setup);
    // The panels' frames now belong to the window; new panels for the next window.
    for (auto& panel : Panels)
      if (panel) released_.push_back(std::move(panel));
    SetUp2();
    return window;
  }
  TRecordingPanel& PanelOf(TFormTarvex& W, wb::TPanelId Id) { return static_cast<TRecordingPanel&>(W.PanelCalls(Id)); }
  std::filesystem::path SettingsFolder() const { return Sandbox.Home() / ".config/Velmora/Tarvex 4"; }
  void WriteFile(const std::filesystem::path& P, const std::string& Bytes) {
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Bytes;
  }
  // The entries of the log that end in Suffix, in order, without it.
  std::vector<std::string> Calls(const std::string& Suffix) const {
    std::vector<std::string> out;
    for (const std::string& entry : Log)
      if (entry.size() > Suffix.size() && entry.compare(entry.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
        out.push_back(entry.substr(0, entry.size() - Suffix.size()));
    return out;
  }

  testsupport::TUserSandbox Sandbox;
  std::shared_ptr<TFakeScreens> Screens = std::make_shared<TFakeScreens>();
  std::array<std::unique_ptr<TRecordingPanel>, wb::kPanelCount> Panels;
  std::vector<std::string> Log;
  std::vector<QUrl> Opened;

 private:
  void SetUp2() {
    for (int i = 0; i < wb::kPanelCount; ++i)
      if (i != static_cast<int>(wb::TPanelId::Assistant))
        Panels[static_cast<size_t>(i)] = std::make_unique<TRecordingPanel>(kPanelNames[i], Log);
  }
  std::vector<std::unique_ptr<TRecordingPanel>> released_;
};

}  // namespace form_fixture
