// The conversion manager: the manager frame serving the conversion cache to every client of this user. Queries
// (copy data), outcome reports, clearing and preference notices go to the cache one at a time on the loop's
// thread. The index is read when this process becomes the manager and written, through the safe writer, when
// it quits: after its last client left, on SIGTERM, or when nobody came. A client that leaves abandons the
// conversions it had not reported.
//
// A preferences notice compares the settings the cache follows with those just read. When following them
// raises, the frame tries again later; the settings before the first failed try are kept for the next one, so
// a cache folder that could not be made yet is still moved from where the slot files actually lie.
#pragma once

#include <memory>

#include "convert/TarvexConvertPrefs.h"
#include "managers/ConversionCache.h"
#include "managers/ManagerFrame.h"

// The boxes of a start by hand and of a manager that does not answer.
const TManagerTexts& ConversionManagerTexts();

class TConversionManager : public TManagerFrame {
 public:
  // Prefs is the process-wide preference set (reloaded on a notice); it must outlive the manager.
  TConversionManager(plat::TEventLoop& Loop, TManagerOptions Options, TTarvexConvertPrefs& Prefs);
  ~TConversionManager() override;

  // Start, then the index read and Run; the exit status (as TManagerFrame::Main).
  int Main();
  TConversionCache& Cache() { return *cache_; }

 protected:
  int64_t HandleClientMessage(TManagerClient& Client, const TLinkMessage& Message) override;
  void ReloadPreferences() override;
  void ClientLeaving(TManagerClient& Client, bool Last) override;
  void Quitting() override;
  // Reads the settings file into the preference set (the program: ReloadConvertPrefs); tests replace it.
  virtual void ReadPreferences();

 private:
  TTarvexConvertPrefs& prefs_;
  std::unique_ptr<TConversionCache> cache_;
  // The settings the cache follows while a change could not be followed yet.
  std::unique_ptr<TTarvexConvertPrefs> pendingOld_;
};
