// The desktop's secret store: passwords kept by the session's keyring instead of in a settings file.
//
// The store is the freedesktop secret service, reached through libsecret, which is loaded only when first needed
// (a machine without it simply has no store). Every question first checks that the session bus is there and that
// a secret service is running on it, and each call into the service has a deadline, so a machine or a test
// without a keyring answers "no store" at once and nothing ever waits for long.
//
// Tests and tools put their own store in place with SetSecretStore.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace plat {

// How long one call into the secret service may take before it counts as "no store" (an unlock prompt that the
// user leaves open ends there too).
inline constexpr std::chrono::milliseconds kSecretStoreDeadline{8000};

class TSecretStore {
 public:
  virtual ~TSecretStore() = default;
  // Whether a store answers now.
  virtual bool Available() = 0;
  // The secret kept under Key; nullopt when there is none or no store answers.
  virtual std::optional<std::string> Lookup(const std::string& Key) = 0;
  // Keeps Secret under Key with a label the keyring shows; false when no store took it.
  virtual bool Store(const std::string& Key, const std::string& Label, const std::string& Secret) = 0;
  // Forgets Key; false when no store answered (a missing key is no failure).
  virtual bool Remove(const std::string& Key) = 0;
};

// The store in use: the desktop's unless another was set.
TSecretStore& SecretStore();
// Puts Store in place (not owned; nullptr restores the desktop's) and returns the previous one.
TSecretStore* SetSecretStore(TSecretStore* Store);
// The desktop's store itself.
TSecretStore& DesktopSecretStore();

}  // namespace plat
