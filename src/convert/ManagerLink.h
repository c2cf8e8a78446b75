// What every manager program and its clients share: the frame's message numbers and data codes, where a manager
// listens, and the client's way in (connect, or start the manager when nobody listens and connect once it does).
//
// A manager runs once per user. It listens on "<Name>.sock" in the runtime folder and holds "<Name>.lock" there.
// A client connects, sends WM_MANAGERREGISTER and waits for the manager's WM_MANAGERREADY; its connection is
// its identity for the manager. The program is started with an argument vector from the program folder, never
// through a shell.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/socketmsg.h"

// Messages of the frame (both managers).
inline constexpr plat::TMessageId WM_SENDPENDING = plat::WM_USER + 1;
inline constexpr plat::TMessageId WM_MANAGERREADY = plat::WM_USER + 100;
inline constexpr plat::TMessageId WM_MANAGERREGISTER = plat::WM_USER + 101;
inline constexpr plat::TMessageId WM_MANAGERUNREGISTER = plat::WM_USER + 102;
inline constexpr plat::TMessageId WM_PREFSCHANGED = plat::WM_USER + 103;
// The data code of an error text from a manager to a client.
inline constexpr uint32_t cdErrorText = 1;

// The first word of a manager's command line.
inline constexpr char kManagerCaller[] = "Tarvex4";
// How long a client waits for the manager to listen and say it is ready.
inline constexpr std::chrono::milliseconds kManagerReadyTimeout(10000);
// How often a client tries to connect while a manager it started gets going.
inline constexpr std::chrono::milliseconds kManagerConnectRetry(20);

// "<Folder>/<Name>.sock"; Folder empty: the runtime folder.
std::u16string ManagerSocketPath(const std::u16string& Name, const std::u16string& Folder = {});

struct TManagerStartOptions {
  // Where the manager program lies; empty: beside this program.
  std::u16string ProgramFolder;
  // The integers after "Tarvex4" on the manager's command line (the manager checks them and names nobody).
  std::vector<std::u16string> Arguments;
  // The runtime folder to use; empty: the real one.
  std::u16string RuntimeFolder;
  std::chrono::milliseconds Timeout = kManagerReadyTimeout;
  // Longest message the client accepts from the manager.
  size_t MaxPayload = plat::kMaxMessagePayload;
};

// A link to the manager Name: connects when it listens; otherwise starts the program Name from the program
// folder and connects as soon as it listens; a started manager that handed over to another one (exit status 0)
// while nobody listens any more is started again. Null when that does not happen within Options.Timeout (the
// program is missing, or it found another user's manager); a listener of another user is never connected to.
std::unique_ptr<plat::TMessageLink> ConnectManager(const std::u16string& Name, const TManagerStartOptions& Options);

// Reads the process-wide conversion preferences again (a notice that another program changed them): errors of
// reading the settings are swallowed; CloseIni closes the settings file afterwards. Then the temporary folder
// is set up again. Anything raised beyond that reaches the caller, who tries again.
void ReloadConvertPrefs(bool CloseIni);
