// The program's three search modules and their lookup by name (see DMSearchModules.h).
#include "editorservices/DMSearchModules.h"

#include <QPointer>
#include <array>

#include "text/VQStringTools.h"

namespace edsvc {

namespace {

// Built on the first call with three null entries. A QPointer does not own its module and turns
// null when the module is destroyed.
std::array<QPointer<TDMSearch>, 3>& Modules() {
  static std::array<QPointer<TDMSearch>, 3> modules;
  return modules;
}

}  // namespace

TDMSearchEditor::TDMSearchEditor(QObject* Parent) : TDMSearch(Parent) {
  // The inherited IncrementalFind reads these fields when it flashes, so setting them is enough;
  // no method is overridden.
  NotFoundImage = kNotFoundImage;
  WrappedImage = kWrappedImage;
}

TDMSearchResults::TDMSearchResults(QObject* Parent) : TDMSearch(Parent) {
  NotFoundImage = kNotFoundImage;
  WrappedImage = kWrappedImage;
}

void CreateSearchModules(QObject* Parent) {
  auto& m = Modules();
  // Overwriting an entry deletes nothing: after a second call the earlier modules can no longer be
  // found by name.
  m[0] = new TDMSearch(Parent);
  m[0]->setObjectName(QStringLiteral("DMSearch"));
  m[1] = new TDMSearchResults(Parent);
  m[1]->setObjectName(QStringLiteral("DMSearchResults"));
  m[2] = new TDMSearchEditor(Parent);
  m[2]->setObjectName(QStringLiteral("DMSearchEditor"));
}

TDMSearch* FindSearchModule(std::u16string_view Name) {
  // The null test must come first, because objectName() is read through the pointer.
  for (const QPointer<TDMSearch>& m : Modules())
    if (m && UnicodeSameText(m->objectName().toStdU16String(), Name)) return m.data();
  return nullptr;
}

}  // namespace edsvc
