// The search panel module's memory: its settings sections, the three history lists with their handlers and the
// favourite searches.
//
// Sections for a module saved under S: S holds the current search and "Incremental"; S + "History" the captions
// of the stored searches, whose searches live in S + "History" + N (N = 0 for the newest); S + "HistorySearch"
// and S + "HistoryReplace" the typed texts; S + "Favorites" the favourites tree.
#include <QPointer>

#include "editorservices/DMSearch.h"
#include "editorservices/FavoritesForm.h"
#include "editorservices/ServiceHelpers.h"
#include "text/MemIniFile.h"

namespace edsvc {

namespace {

// Null both for a null object and for one of another type, so callers test the result before using
// it.
const TSearchHistoryItem* StoredSearch(const THistoryObject* Obj) {
  return dynamic_cast<const TSearchHistoryItem*>(Obj);
}

// The organise dialog of the favourite searches, one for every module.
QPointer<TFormFavoritesSearch>& SharedFavoritesForm() {
  static QPointer<TFormFavoritesSearch> form;
  return form;
}

}  // namespace

// Gives the history menus and the favourites their behaviour for this module. The load, save and
// erase handlers deal with the stored searches' own sections, so they have to be in place before
// LoadFromIni or SaveToIni runs.
void TDMSearch::ConnectHistory() {
  History->OnCompare = [](TCustomHistoryMenu&, const THistoryObject* A, const THistoryObject* B) {
    const TSearchHistoryItem* a = StoredSearch(A);
    const TSearchHistoryItem* b = StoredSearch(B);
    // An entry without a stored search equals nothing, not even another such entry.
    return a && b && a->SameAs(*b);
  };
  History->OnHistory = [this](TCustomHistoryMenu& Sender, int Index) {
    // The temporary clone lives until the call has finished, so applying it doesn't depend on the
    // entry staying in the list.
    if (const TSearchHistoryItem* item = StoredSearch(Sender.GetObject(Index))) ApplyHistoryItem(*item->Clone());
    Sender.MoveToTop(Index);
    UpdateActions();
  };
  History->OnLoadObjectFromIni = [](TMemIniFile& Ini, const std::u16string& Section,
                                    int Index) -> std::unique_ptr<THistoryObject> {
    return TSearchHistoryItem::CreateFromIni(Ini, Numbered(Section, Index));
  };
  History->OnSaveObjectToIni = [](TMemIniFile& Ini, const std::u16string& Section, int Index,
                                  const THistoryObject* Obj) {
    if (const TSearchHistoryItem* item = StoredSearch(Obj)) item->SaveToIni(Ini, Numbered(Section, Index));
  };
  History->OnEraseObjectFromIni = [](TMemIniFile& Ini, const std::u16string& Section, int Index) {
    Ini.EraseSection(Numbered(Section, Index));
  };
  HistorySearch->OnHistory = [this](TCustomHistoryMenu& Sender, int Index) {
    // The text is copied first and looked up again after it was set, so neither step relies on
    // Index still being right if setting the text changes the list.
    const std::u16string text = Sender.GetItem(Index);
    SetSearchText(text);
    Sender.MoveToTop(Sender.IndexOf(text));
  };
  HistoryReplace->OnHistory = [this](TCustomHistoryMenu& Sender, int Index) {
    const std::u16string text = Sender.GetItem(Index);
    SetReplacementText(text);
    Sender.MoveToTop(Sender.IndexOf(text));
  };

  Favorites->OnCanAddItem = [this](TCustomFavorites&) { return !SearchText.empty(); };
  Favorites->OnGetItemToAdd = [this](TCustomFavorites&) -> std::unique_ptr<TFavoritesData> {
    // Same condition as OnCanAddItem, tested again for a call that did not ask it first.
    if (SearchText.empty()) return nullptr;
    MsgNewFavorite->SetText(u"");
    // Any result other than 1 counts as cancelled, and null means that nothing is added.
    if (MsgNewFavorite->Execute() != 1) return nullptr;
    return std::make_unique<TSearchFavoritesItem>(MsgNewFavorite->GetText(), CurrentAsHistoryItem());
  };
  Favorites->OnSelectItem = [this](TCustomFavorites&, const TFavoritesEntry& Item) {
    if (const auto* entry = dynamic_cast<const TSearchFavoritesItem*>(&Item)) ApplyHistoryItem(*entry->Search->Clone());
  };
  Favorites->OnMaintainFavorites = [this](TCustomFavorites&) { FavoritesMaintainFavorites(); };
}

// The dialog is shared by the modules, so its OnOpen is set anew on each call; otherwise an opened
// entry would go to the module that used the dialog last. The QPointer turns null when the form is
// destroyed, and a new one is made then.
void TDMSearch::FavoritesMaintainFavorites() {
  QPointer<TFormFavoritesSearch>& form = SharedFavoritesForm();
  if (!form) form = new TFormFavoritesSearch();
  form->OnOpen = [this](TFormFavorites&, const TFavoritesEntry& Entry) {
    // Goes through the favourites' own handler, so opening an entry in the dialog applies it just
    // as selecting it does.
    if (Favorites->OnSelectItem) Favorites->OnSelectItem(*Favorites, Entry);
  };
  form->Execute(*Favorites);
}

// A copy by value that later edits don't touch. ApplyHistoryItem is its counterpart: a field added
// to one must be added to the other, or it gets lost on the way through history, favourites and
// settings.
std::unique_ptr<TSearchHistoryItem> TDMSearch::CurrentAsHistoryItem() const {
  auto item = std::make_unique<TSearchHistoryItem>();
  item->Options = Opt;
  item->SearchText = SearchText;
  item->ReplacementText = ReplacementText;
  item->SearchAnsi = SearchAnsi;
  item->ReplaceAnsi = ReplaceAnsi;
  return item;
}

// Sets the fields directly and refreshes once at the end, so no refresh sees a mix of old and new
// values.
void TDMSearch::ApplyHistoryItem(const TSearchHistoryItem& Item) {
  Opt = Item.Options;
  SearchText = Item.SearchText;
  ReplacementText = Item.ReplacementText;
  SearchAnsi = Item.SearchAnsi;
  ReplaceAnsi = Item.ReplaceAnsi;
  RefreshSearch();
}

void TDMSearch::AddToHistory(bool AddSearchText, bool AddReplacementText) {
  std::unique_ptr<TSearchHistoryItem> item = CurrentAsHistoryItem();
  // Taken before the call below, because the item is moved away there and must not be read in the
  // same argument list.
  const std::u16string caption = item->DisplayText();
  History->AddObject(caption, std::move(item));
  if (AddSearchText) HistorySearch->Add(SearchText);
  // An empty replacement is not remembered, even when asked for.
  if (AddReplacementText && !ReplacementText.empty()) HistoryReplace->Add(ReplacementText);
}

// Steps to the search before the current one. The current search is stored first, so it is at 0
// and the earlier one at 1. With B current and A before it, A is applied and moved to the top, so
// the next call returns to B.
void TDMSearch::SearchHistoryBack() {
  AddToHistory(false, false);
  // Only the current search is stored, so there is nothing to go back to.
  if (History->Count() <= 1) return;
  // Applying may refresh and touch the list: work on a copy of the stored search.
  if (const TSearchHistoryItem* item = StoredSearch(History->GetObject(1))) ApplyHistoryItem(*item->Clone());
  History->MoveToTop(1);
}

void TDMSearch::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  // The current search is read from the module's own section, without a number, in the same format
  // as a stored one.
  ApplyHistoryItem(*TSearchHistoryItem::CreateFromIni(Ini, Section));
  History->LoadFromIni(Ini, Section + u"History");
  HistorySearch->LoadFromIni(Ini, Section + u"HistorySearch");
  HistoryReplace->LoadFromIni(Ini, Section + u"HistoryReplace");
  Favorites->LoadFromIni(Ini, Section + u"Favorites");
  Incremental = Ini.ReadBool(Section, u"Incremental", false);
  UpdateActions();
}

// Without KeepHistory the three lists are erased from the settings, and the current search and
// "Incremental" are not written, so what the section already holds for them stays. Favourites are
// saved in both cases, as they are no part of the history.
void TDMSearch::SaveToIni(TMemIniFile& Ini, const std::u16string& Section, bool KeepHistory) {
  if (KeepHistory) {
    CurrentAsHistoryItem()->SaveToIni(Ini, Section);
    Ini.WriteBool(Section, u"Incremental", Incremental);
    History->SaveToIni(Ini, Section + u"History");
    HistorySearch->SaveToIni(Ini, Section + u"HistorySearch");
    HistoryReplace->SaveToIni(Ini, Section + u"HistoryReplace");
  } else {
    History->EraseFromIni(Ini, Section + u"History");
    HistorySearch->EraseFromIni(Ini, Section + u"HistorySearch");
    HistoryReplace->EraseFromIni(Ini, Section + u"HistoryReplace");
  }
  Favorites->SaveToIni(Ini, Section + u"Favorites");
}

}  // namespace edsvc
