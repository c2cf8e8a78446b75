// The text layout commands of one text area (the search boxes, the editor, the results): the sub-menu that
// chooses among the preferences' text layouts, with its entry that opens the layout configuration, and the
// right-to-left toggle. Each area keeps its pair of layout indices in the preferences (TLayoutPair); after every
// change the panel that shows the area applies the preferences again.
#pragma once

#include <functional>

#include "windowbase/TarvexPrefs.h"

class QWidget;
namespace edsvc {
class TTextLayoutMenu;
}  // namespace edsvc

namespace wb {

// What the commands of one area need: the preferences (null: none yet, the commands do nothing), the area's pair,
// the parent of the configuration dialog and the panel's re-application of the preferences.
struct TTextLayoutArea {
  std::function<TTarvexPrefs*()> Prefs;
  TLayoutPair Pair = TLayoutPair::Regex;
  QWidget* DialogParent = nullptr;
  std::function<void()> Changed;
};

// A chosen layout becomes the area's (the other direction's layout kept for the toggle); the configuration entry
// edits the layouts and applies what it confirms.
void ConnectTextLayoutMenu(edsvc::TTextLayoutMenu& Menu, const TTextLayoutArea& Area);
// The toggle's command: the area's layout and the one of the other direction change places, then Changed.
void ToggleTextLayoutDirection(const TTextLayoutArea& Area);

}  // namespace wb
