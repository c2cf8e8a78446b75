// The main window: the docking frame that holds every panel, its toolbars and commands, and its state.
#pragma once

#include <QMainWindow>

class TFormTarvex : public QMainWindow {
 public:
  explicit TFormTarvex(QWidget* Parent = nullptr);
  ~TFormTarvex() override;
  TFormTarvex(const TFormTarvex&) = delete;
  TFormTarvex& operator=(const TFormTarvex&) = delete;

  // True while a run is active: closing the window, logging out and "/uninstall" are refused meanwhile.
  bool IsRunActive() const;

  // Ends the program on a termination request: aborts a run, saves the window state and closes the window.
  void AbortRunAndClose();
};
