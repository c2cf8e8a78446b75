// What a part editor needs from the panel that holds it: the layout measures, and the few calls through which an
// edit in one editor reaches the others (a new layout, the whole action shown again, recolouring, the switch of all
// editors between text and bytes).
//
// The action panel implements it; tests use a small host of their own.
#pragma once

class TTarvexPrefs;

namespace panels {

// Measures the panel takes once from its own controls; the editors lay themselves out with them.
struct TActionLayoutMetrics {
  int LabelOffset = 16;        // label top to the top of the control under it
  int ComboHeight = 24;        // a drop-down list
  int CheckBoxHeight = 20;     // a check box row
  int Spacing = 6;             // gap between rows, and the top margin
  int ListToolBarHeight = 26;  // the term list's tool bar
  int ColumnWidth = 160;       // one control column
  int ButtonWidth = 24;        // a small speed button
  int Margin = 8;              // left margin and the gap between columns
  int MinWidth = 360;          // narrowest content width
};

class TActionPartHost {
 public:
  virtual ~TActionPartHost() = default;
  // Lays the whole panel out again (a part changed which controls it shows).
  virtual void ArrangeControls() = 0;
  // Binds every editor to the action again and shows it (a stored part was assigned into one of its parts).
  virtual void RefreshFromAction() = 0;
  // Recolours every shown editor whose colouring asked about back-references.
  virtual void RefreshSyntaxColoring() = 0;
  // Switches the file filter, sectioning, main and extra editors to bytes (Hex) or text.
  virtual void SetHexMode(bool Hex) = 0;
  // The sectioning editor's invert-results box changed the part; the panel's own box shows it.
  virtual void SyncInvertResults() {}
  virtual const TActionLayoutMetrics& ActionLayoutMetrics() const = 0;
  // The preferences in force; null leaves the boxes with their default colours and settings.
  virtual TTarvexPrefs* Prefs() const { return nullptr; }
};

}  // namespace panels
