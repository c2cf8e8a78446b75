// Most-recently-used lists: the list, its captions, its menu entries and its INI form (see HistoryMenus.h).
#include "editorservices/HistoryMenus.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <algorithm>

#include "editorservices/ServiceHelpers.h"
#include "platform/dirlist.h"
#include "text/AppLocation.h"
#include "text/VQCollate.h"
#include "text/VQStringTools.h"

namespace edsvc {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Negative MaxLength means no limit. The limit counts UTF-16 units of Text and leaves out the
// three dots: with MaxLength 3, "abcdef" becomes "abc...", or "...def" with TrimLeft. Shortening
// comes before the "&" doubling and the accelerator, so neither uses up the limit.
std::u16string MakeMenuCaption(std::u16string_view Text, int Index, int MaxLength, bool TrimLeft) {
  std::u16string s;
  if (MaxLength >= 0 && Text.size() > static_cast<size_t>(MaxLength)) {
    size_t keep = static_cast<size_t>(MaxLength);
    if (TrimLeft) {
      size_t from = Text.size() - keep;
      if (from < Text.size() && IsLowSurrogate(Text[from]) && from > 0) ++from;  // never half a pair
      s = u"..." + std::u16string(Text.substr(from));
    } else {
      if (keep > 0 && IsHighSurrogate(Text[keep - 1])) --keep;
      s = std::u16string(Text.substr(0, keep)) + u"...";
    }
  } else {
    s = Text;
  }
  std::u16string out;
  out.reserve(s.size() + 8);
  for (char16_t c : s) {
    // Tabs and line breaks are dropped here, not replaced by a space, so the words on either side
    // of them join.
    if (c < 0x1F) continue;
    if (c == u'&') out += u'&';
    out += c;
  }
  if (Index >= 0 && Index <= 9)
    out = std::u16string{u'&', static_cast<char16_t>(u'0' + Index), u' '} + out;
  else if (Index >= 10 && Index <= 35)
    out = std::u16string{u'&', static_cast<char16_t>(Index + 55), u' '} + out;
  // Index 3 gives "&3 ", index 10 gives 10 + 55 = 65, "A", and index 35 gives 90, "Z". From 36 on,
  // the caption has no accelerator.
  return out;
}

TCustomHistoryMenu::TCustomHistoryMenu(QObject* Parent) : QObject(Parent) {}

// Takes the entries out of a menu that outlives the list. A menu that was destroyed first has
// already set menu_ to null, and the call then returns at once.
TCustomHistoryMenu::~TCustomHistoryMenu() { SetPopupMenu(nullptr); }

bool TCustomHistoryMenu::SameText(const std::u16string& A, const std::u16string& B) const {
  return CaseSensitive ? A == B : LocaleCompareText(A, B, false) == 0;
}

int TCustomHistoryMenu::IndexOf(const std::u16string& Text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].Text, Text)) return static_cast<int>(i);
  return -1;
}

// Makes room for one more item, so it must run before the insertion: with MaxSavedCount 16 and 16
// items it drops index 15, and the insertion brings the list back to 16. A MaxSavedCount of 0 or
// less still keeps the new item.
void TCustomHistoryMenu::TrimForInsert() {
  int keep = std::max(MaxSavedCount, 1);
  while (Count() >= keep) items_.erase(items_.begin() + (keep - 1));
}

// A text already in the list moves to the top with its object and its stored spelling; the new
// spelling is not taken over.
void TCustomHistoryMenu::Add(const std::u16string& Text) {
  int i = IndexOf(Text);
  if (i == 0) return;
  if (i > 0) {
    MoveToTop(i);
    return;
  }
  TrimForInsert();
  items_.insert(items_.begin(), TItem{Text, nullptr});
}

// With OnCompare set, the objects alone decide whether two items are one, and the texts are not
// compared. On a match the old text stays and only the object is replaced.
void TCustomHistoryMenu::AddObject(const std::u16string& Text, std::unique_ptr<THistoryObject> Obj) {
  int found = -1;
  if (OnCompare) {
    for (int i = 0; i < Count() && found < 0; ++i)
      if (OnCompare(*this, Obj.get(), items_[i].Object.get())) found = i;
  } else {
    found = IndexOf(Text);
  }
  if (found >= 0) {
    // The match has to reach index 0 first, because the next line puts the new object there.
    if (found > 0) MoveToTop(found);
    if (items_[0].Object.get() != Obj.get()) items_[0].Object = std::move(Obj);
    return;
  }
  TrimForInsert();
  items_.insert(items_.begin(), TItem{Text, std::move(Obj)});
}

void TCustomHistoryMenu::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  items_.erase(items_.begin() + Index);
}

void TCustomHistoryMenu::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TCustomHistoryMenu::MoveToTop(int Index) {
  if (Index <= 0 || Index >= Count()) return;
  // Rotating keeps the order of the other items: Index 2 in a, b, c, d gives c, a, b, d.
  std::rotate(items_.begin(), items_.begin() + Index, items_.begin() + Index + 1);
}

void TCustomHistoryMenu::CopyToStrings(QStringList& Strings) const {
  Strings.clear();
  for (const TItem& item : items_) Strings.append(ToQ(item.Text));
}

// Only the matched start is exchanged: with Old "/a" and New "/b", "/a/x" becomes "/b/x". An empty
// Old would match every item, hence the early return.
void TCustomHistoryMenu::ReplacePrefix(const std::u16string& Old, const std::u16string& New) {
  if (Old.empty()) return;
  for (TItem& item : items_)
    if (item.Text.size() >= Old.size() && UnicodeSameText(std::u16string_view(item.Text).substr(0, Old.size()), Old))
      item.Text = New + item.Text.substr(Old.size());
}

void TCustomHistoryMenu::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  Clear();
  // The stored count is cut to what the list may hold: a count of 50 with MaxSavedCount 16 reads
  // the 16 newest items.
  int n = std::clamp(Ini.ReadInteger(Section, u"Count", 0), 0, std::min(MaxSavedCount, kMaxHistoryLoadCount));
  for (int i = 0; i < n; ++i) {
    std::u16string text = Ini.ReadString(Section, Numbered(u"Item", i), u"");
    if (text.empty()) continue;
    std::unique_ptr<THistoryObject> obj;
    // The handler gets the stored index i. After a skipped empty entry this is higher than the
    // item's index in the list.
    if (OnLoadObjectFromIni) obj = OnLoadObjectFromIni(Ini, Section, i);
    items_.push_back(TItem{std::move(text), std::move(obj)});
  }
  AfterLoad();
}

void TCustomHistoryMenu::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  // The former count must be read before the next line overwrites it, or the loop at the end could
  // not tell which keys are left over. With 5 items stored and 3 now, Item3 and Item4 go.
  int old = std::clamp(Ini.ReadInteger(Section, u"Count", 0), 0, kMaxHistoryLoadCount);
  Ini.WriteInteger(Section, u"Count", Count());
  for (int i = 0; i < Count(); ++i) {
    if (OnSaveObjectToIni) OnSaveObjectToIni(Ini, Section, i, items_[i].Object.get());
    Ini.WriteString(Section, Numbered(u"Item", i), items_[i].Text);
  }
  for (int i = Count(); i < old; ++i) {
    if (OnEraseObjectFromIni) OnEraseObjectFromIni(Ini, Section, i);
    Ini.DeleteKey(Section, Numbered(u"Item", i));
  }
}

void TCustomHistoryMenu::EraseFromIni(TMemIniFile& Ini, const std::u16string& Section) const {
  if (OnEraseObjectFromIni) {
    // The count is read, and the objects' own keys are erased, while the section still exists.
    int stored = std::clamp(Ini.ReadInteger(Section, u"Count", 0), 0, kMaxHistoryLoadCount);
    for (int i = 0; i <= stored; ++i) OnEraseObjectFromIni(Ini, Section, i);
  }
  Ini.EraseSection(Section);
}

void TCustomHistoryMenu::RenameItem(int Index, const std::u16string& Text) { items_.at(Index).Text = Text; }

void TCustomHistoryMenu::Open(int Index) {
  if (!OnHistory) return;
  // The handler may delete items itself. Comparing the counts keeps a second deletion from taking
  // the neighbour that has moved up to Index.
  int before = Count();
  OnHistory(*this, Index);
  if (DeleteAfterOpen && Count() == before) Delete(Index);
}

void TCustomHistoryMenu::Freshen() {
  if (OnFreshen) OnFreshen(*this);
}

void TCustomHistoryMenu::FreshenPaths(bool Folders) {
  if (items_.empty()) return;
  TWaitCursor wait;
  std::vector<TExistenceQuery> queries;
  for (const TItem& item : items_) queries.push_back({item.Text, Folders});
  std::vector<bool> exists = CheckExistence(queries, FreshenOptions);
  // Goes from the last item to the first, so that a deletion does not shift the items still to be
  // checked against their results.
  for (int i = Count() - 1; i >= 0; --i)
    if (!exists[i]) Delete(i);
}

// Ownership goes by position: whatever stands at MinMenuCount or later is removed, whoever added
// it. The loop runs over a copy of the action list, so removals do not shift its indices. Actions
// with another parent are only taken out, not deleted.
void TCustomHistoryMenu::RemoveOwnEntries(QMenu* Menu) {
  QList<QAction*> actions = Menu->actions();
  for (int i = std::max(MinMenuCount, 0); i < actions.size(); ++i) {
    Menu->removeAction(actions[i]);
    if (actions[i]->parent() == Menu) delete actions[i];
  }
}

// MinMenuCount must be right before a menu is attached, since entries beyond it are removed at
// once and not only when the menu is about to show.
void TCustomHistoryMenu::SetPopupMenu(QMenu* Menu) {
  if (menu_ == Menu) return;
  if (menu_) {
    RemoveOwnEntries(menu_);
    disconnect(popupConnection_);
  }
  menu_ = Menu;
  if (menu_) {
    RemoveOwnEntries(menu_);
    popupConnection_ = connect(menu_, &QMenu::aboutToShow, this, [this] { BuildMenu(); });
  }
}

void TCustomHistoryMenu::BuildMenu() {
  QMenu* menu = menu_;
  if (!menu) return;
  RemoveOwnEntries(menu);
  auto addCommand = [&](const std::u16string& caption, const std::u16string& hint, bool group, auto handler) {
    if (group) menu->addSeparator();
    QAction* a = menu->addAction(ToQ(caption));
    a->setStatusTip(ToQ(hint));
    a->setToolTip(ToQ(hint));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  if (!items_.empty()) {
    int shown = std::min(Count(), MaxMenuCount);
    for (int i = 0; i < shown; ++i) {
      // The handler keeps the index, not the text. That works because the entries are built anew
      // each time the menu is about to show.
      QAction* a = addCommand(MakeMenuCaption(items_[i].Text, i, MaxCaptionLength, TrimLeft), SItemHint,
                              i == 0 && MinMenuCount > 0, [this, i] { Open(i); });
      a->setData(i);
      int image = OnGetImageIndex ? OnGetImageIndex(*this, i) : -1;
      if (Images && image >= 0 && image < static_cast<int>(Images->size())) a->setIcon((*Images)[image]);
    }
    // The first command present opens the group, so one separator stands before the commands
    // whichever captions are empty.
    bool maintain = !SMaintain.empty(), freshen = !SFreshen.empty();
    if (maintain)
      addCommand(SMaintain, SMaintainHint, true, [this] {
        if (OnMaintain) OnMaintain(*this);
      });
    if (freshen) addCommand(SFreshen, SFreshenHint, !maintain, [this] { Freshen(); });
    if (!SClear.empty()) addCommand(SClear, SClearHint, !maintain && !freshen, [this] { Clear(); });
  } else if (!SEmpty.empty()) {
    if (MinMenuCount > 0) menu->addSeparator();
    menu->addAction(ToQ(SEmpty))->setEnabled(false);
  }
}

TFileHistoryMenu::TFileHistoryMenu(QObject* Parent) : TCustomHistoryMenu(Parent) { TrimLeft = true; }

bool TFileHistoryMenu::SameText(const std::u16string& A, const std::u16string& B) const {
  return plat::SameFileName(A, B);
}

// Runs at the end of LoadFromIni and changes the texts in place, so the order and the objects stay
// as loaded.
void TFileHistoryMenu::AfterLoad() {
  if (RememberedDrive.empty()) return;
  for (int i = 0; i < Count(); ++i) {
    std::u16string moved = RelocatePath(GetItem(i));
    if (moved != GetItem(i)) RenameItem(i, moved);
  }
}

void TFileHistoryMenu::Freshen() { FreshenPaths(false); }

void TFolderHistoryMenu::Freshen() { FreshenPaths(true); }

}  // namespace edsvc
