/*
 * Ties a layout menu and the direction toggle to one area's pair of layout indices in the
 * preferences, then calls Changed so that the panel applies them.
 */
#include "windowbase/TextLayoutCommands.h"

#include "editorservices/TextLayoutMenu.h"

namespace wb {

void ConnectTextLayoutMenu(edsvc::TTextLayoutMenu& Menu, const TTextLayoutArea& Area) {
  // The handlers hold their own copy of Area, so the caller's struct may go away, but what its
  // functions refer to must outlive the menu's use.
  Menu.OnSelect = [Area](edsvc::TTextLayoutMenu&, int Index) {
    TTarvexPrefs* prefs = Area.Prefs ? Area.Prefs() : nullptr;
    if (!prefs) return;
    prefs->TextLayouts.SelectLayout(Index, prefs->LayoutOf(Area.Pair), prefs->ToggleLayoutOf(Area.Pair));
    if (Area.Changed) Area.Changed();
  };
  Menu.OnConfig = [Area](edsvc::TTextLayoutMenu&) {
    TTarvexPrefs* prefs = Area.Prefs ? Area.Prefs() : nullptr;
    if (!prefs) return;
    // Changed runs only when EditTextLayouts returns true.
    if (prefs->EditTextLayouts(prefs->LayoutOf(Area.Pair), prefs->ToggleLayoutOf(Area.Pair), Area.DialogParent) &&
        Area.Changed)
      Area.Changed();
  };
}

void ToggleTextLayoutDirection(const TTextLayoutArea& Area) {
  TTarvexPrefs* prefs = Area.Prefs ? Area.Prefs() : nullptr;
  if (!prefs) return;
  prefs->ToggleLayoutDirection(Area.Pair);
  if (Area.Changed) Area.Changed();
}

}  // namespace wb
