// The secret store over libsecret, loaded at run time. The session bus and a running secret service are checked
// before libsecret is asked anything, because libsecret would otherwise start a bus or wait for a service to be
// activated; each call runs under a deadline after which it is cancelled.
#include "platform/secretstore.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifdef TARVEX_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "platform/dynload.h"
#include "platform/lazylibrary.h"
#endif

namespace plat {

namespace {

#ifdef TARVEX_HAVE_LIBSECRET

// The functions taken from libsecret and the GLib libraries it brings along.
struct TSecretApi {
  decltype(&g_bus_get_sync) BusGet = nullptr;
  decltype(&g_dbus_connection_call_sync) Call = nullptr;
  decltype(&g_variant_new) VariantNew = nullptr;
  decltype(&g_variant_get) VariantGet = nullptr;
  decltype(&g_variant_unref) VariantUnref = nullptr;
  decltype(&g_object_unref) ObjectUnref = nullptr;
  decltype(&g_error_free) ErrorFree = nullptr;
  decltype(&g_cancellable_new) CancellableNew = nullptr;
  decltype(&g_cancellable_cancel) CancellableCancel = nullptr;
  decltype(&secret_password_store_sync) StorePassword = nullptr;
  decltype(&secret_password_lookup_sync) LookupPassword = nullptr;
  decltype(&secret_password_clear_sync) ClearPassword = nullptr;
  decltype(&secret_password_free) FreePassword = nullptr;
  bool Loaded = false;
};

TSecretApi SecretApi;

bool TakeSecret(void* h, const char*& Missing) {
  TSecretApi& a = SecretApi;
  const auto take = [h, &Missing](auto& Fn, const char* Name) { return TakeSymbol(h, Fn, Name, Missing); };
  a.Loaded = take(a.BusGet, "g_bus_get_sync") && take(a.Call, "g_dbus_connection_call_sync") &&
             take(a.VariantNew, "g_variant_new") && take(a.VariantGet, "g_variant_get") &&
             take(a.VariantUnref, "g_variant_unref") && take(a.ObjectUnref, "g_object_unref") &&
             take(a.ErrorFree, "g_error_free") && take(a.CancellableNew, "g_cancellable_new") &&
             take(a.CancellableCancel, "g_cancellable_cancel") && take(a.StorePassword, "secret_password_store_sync") &&
             take(a.LookupPassword, "secret_password_lookup_sync") &&
             take(a.ClearPassword, "secret_password_clear_sync") && take(a.FreePassword, "secret_password_free");
  return a.Loaded;
}

// Loaded once, at the first use; Loaded stays false when it cannot be.
const TSecretApi& Api() {
  static TLazyLibrary Library("libsecret-1.so.0", TakeSecret);
  Library.Load();
  return SecretApi;
}

const SecretSchema& Schema() {
  static const SecretSchema schema = {"org.velmora.Tarvex4.Secret",
                                      SECRET_SCHEMA_NONE,
                                      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

// Whether a session bus can be reached without starting one: an address in the environment, or the bus socket in
// the runtime folder (GLib would otherwise try to launch a bus of its own).
bool SessionBusNamed() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || !*run) return false;
  struct stat st {};
  return ::stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Runs Call(cancellable) and cancels it when it outlasts the deadline.
template <class F>
auto WithDeadline(F Call) {
  const TSecretApi& a = Api();
  GCancellable* c = a.CancellableNew();
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, kSecretStoreDeadline, [&] { return done; })) a.CancellableCancel(c);
  });
  auto result = Call(c);
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
  a.ObjectUnref(c);
  return result;
}

// A secret service runs on the session bus now.
bool ServiceRunning() {
  const TSecretApi& a = Api();
  if (!a.Loaded || !SessionBusNamed()) return false;
  return WithDeadline([&](GCancellable* c) {
    GError* error = nullptr;
    GDBusConnection* bus = a.BusGet(G_BUS_TYPE_SESSION, c, &error);
    if (!bus) {
      if (error) a.ErrorFree(error);
      return false;
    }
    constexpr int kBusCallMs = 2000;
    GVariant* reply =
        a.Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
               a.VariantNew("(s)", "org.freedesktop.secrets"), reinterpret_cast<const GVariantType*>("(b)"),
               G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallMs, c, &error);
    gboolean owned = FALSE;
    if (reply) {
      a.VariantGet(reply, "(b)", &owned);
      a.VariantUnref(reply);
    }
    if (error) a.ErrorFree(error);
    a.ObjectUnref(bus);
    return owned == TRUE;
  });
}

class TDesktopSecretStore final : public TSecretStore {
 public:
  bool Available() override { return ServiceRunning(); }

  std::optional<std::string> Lookup(const std::string& Key) override {
    if (!ServiceRunning()) return std::nullopt;
    const TSecretApi& a = Api();
    return WithDeadline([&](GCancellable* c) -> std::optional<std::string> {
      GError* error = nullptr;
      gchar* secret = a.LookupPassword(&Schema(), c, &error, "key", Key.c_str(), nullptr);
      if (error) a.ErrorFree(error);
      if (!secret) return std::nullopt;
      std::string s(secret);
      a.FreePassword(secret);
      return s;
    });
  }

  bool Store(const std::string& Key, const std::string& Label, const std::string& Secret) override {
    if (!ServiceRunning()) return false;
    const TSecretApi& a = Api();
    return WithDeadline([&](GCancellable* c) {
      GError* error = nullptr;
      const gboolean ok = a.StorePassword(&Schema(), SECRET_COLLECTION_DEFAULT, Label.c_str(), Secret.c_str(), c,
                                          &error, "key", Key.c_str(), nullptr);
      if (error) a.ErrorFree(error);
      return ok == TRUE;
    });
  }

  bool Remove(const std::string& Key) override {
    if (!ServiceRunning()) return false;
    const TSecretApi& a = Api();
    return WithDeadline([&](GCancellable* c) {
      GError* error = nullptr;
      a.ClearPassword(&Schema(), c, &error, "key", Key.c_str(), nullptr);
      const bool ok = error == nullptr;
      if (error) a.ErrorFree(error);
      return ok;
    });
  }
};

#else

// Built without libsecret: there is never a store.
class TDesktopSecretStore final : public TSecretStore {
 public:
  bool Available() override { return false; }
  std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
  bool Store(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&) override { return false; }
};

#endif

std::atomic<TSecretStore*> gStore{nullptr};

}  // namespace

TSecretStore& DesktopSecretStore() {
  static TDesktopSecretStore store;
  return store;
}

TSecretStore& SecretStore() {
  TSecretStore* s = gStore.load(std::memory_order_acquire);
  return s ? *s : DesktopSecretStore();
}

TSecretStore* SetSecretStore(TSecretStore* Store) { return gStore.exchange(Store, std::memory_order_acq_rel); }

}  // namespace plat
