// A stand-in for the action panel: one action, the five part editors on one window, and the panel's callbacks
// counted or carried out as the panel does them.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "panels/ActionPartHost.h"
#include "panels/FrameActionParts.h"
#include "platform/strings.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

namespace aptest {

using namespace panels;

// Preferences over empty scheme folders of their own.
struct TTestPrefs {
  TTestPrefs()
      : cscs(Folder("user"), Folder("program")), fns(Folder("nuser"), Folder("nprogram")), Prefs(cscs, fns, proxy) {
    Prefs.SetDefaults();
  }
  std::u16string Folder(const char* Name) {
    const QString p = dir.filePath(Name);
    QDir().mkpath(p);
    return p.toStdU16String();
  }
  QTemporaryDir dir;
  TCSCSList cscs;
  TFileNavigatorList fns;
  TProxySettings proxy{TDetectedProxy{}};
  TTarvexPrefs Prefs;
};

class TFakePanel : public TActionPartHost {
 public:
  TFakePanel() {
    Action.Reset();
    Window.resize(900, 1200);
    Filter = new TFrameActionPartFilterFile(*this, &Window);
    Section = new TFrameActionPartSection(*this, &Window);
    Main = new TFrameActionPartMain(*this, &Window);
    Extra = new TFrameActionPartExtra(*this, &Window);
    Context = new TFrameActionPartContext(*this, &Window);
    Editors = {Filter, Section, Main, Extra, Context};
  }

  // Binds and shows every editor, lays them out and shows the window.
  void Show() {
    for (TFrameActionPart* e : Editors) e->SetAction(&Action);
    for (TFrameActionPart* e : Editors) e->ShowPart();
    Layout();
    Window.show();
    QApplication::processEvents();
  }
  void Layout() {
    int height = 0, boxes = 0;
    for (TFrameActionPart* e : Editors) e->MeasureHeight(height, boxes);
    const int editor = boxes > 0 ? std::max(40, (Window.height() - height) / boxes) : 0;
    int top = 0;
    for (TFrameActionPart* e : Editors) {
      e->ArrangeVertically(top, editor);
      e->ArrangeHorizontally(Window.width(), 0);
    }
  }

  void ArrangeControls() override {
    ++Arranges;
    Layout();
  }
  void RefreshFromAction() override {
    ++Refreshes;
    for (TFrameActionPart* e : Editors) e->SetAction(&Action);
    for (TFrameActionPart* e : Editors) e->ShowPart();
    Layout();
  }
  void RefreshSyntaxColoring() override {
    ++Recolours;
    for (TFrameActionPart* e : Editors) e->RecolourIfBackRefsQueried();
  }
  void SetHexMode(bool Hex) override {
    for (size_t i = 0; i < 4; ++i) Editors[i]->SetHexMode(Hex);
  }
  void SyncInvertResults() override { ++Syncs; }
  const TActionLayoutMetrics& ActionLayoutMetrics() const override { return Metrics; }
  TTarvexPrefs* Prefs() const override { return PrefsInUse; }

  TTarvexAction Action;
  TActionLayoutMetrics Metrics;
  TTarvexPrefs* PrefsInUse = nullptr;
  int Arranges = 0, Refreshes = 0, Recolours = 0, Syncs = 0;
  QWidget Window;
  TFrameActionPartFilterFile* Filter;
  TFrameActionPartSection* Section;
  TFrameActionPartMain* Main;
  TFrameActionPartExtra* Extra;
  TFrameActionPartContext* Context;
  std::vector<TFrameActionPart*> Editors;
};

// Picks item Index of a drop-down list with the keyboard, as a user does.
inline void Choose(QComboBox* Combo, int Index) {
  Combo->setFocus();
  while (Combo->currentIndex() < Index) QTest::keyClick(Combo, Qt::Key_Down);
  while (Combo->currentIndex() > Index) QTest::keyClick(Combo, Qt::Key_Up);
}

// Replaces the text of an editable drop-down by typing.
inline void TypeInto(QComboBox* Combo, const QString& Text) {
  Combo->setFocus();
  Combo->lineEdit()->selectAll();
  QTest::keyClick(Combo->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(Combo->lineEdit(), Text);
}

// Types Text into a box at its end.
inline void TypeInto(TVQCustomEditorControl* Box, const QString& Text) {
  Box->setFocus();
  QTest::keyClick(Box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(Box, Text);
}

inline std::u16string BoxText(const TVQCustomEditorControl* Box) {
  std::u16string s;
  Box->GetData()->GetText(s);
  return s;
}

inline std::u16string U(const char* S) { return plat::Utf8ToUtf16(S); }

}  // namespace aptest
