// Installing schemes from the maker's scheme server: the model behind the two download dialogs (colouring
// schemes and navigation schemes), free of any window.
//
// The server answers a list request with "LIST", k lines to skip, the count c and c records of 11 lines (number,
// name, second column, author, author's web site, author's e-mail, file type web site, file name, fourth and
// fifth column, description with "§§§" for a line break); "ERROR" or "666" with a message; an install or update
// request with the scheme file itself or "ERROR" and a message.
//
// What comes from the server is not trusted: a record's file name must be a bare name with the scheme extension
// (records with any other name are left out), the target must lie inside the user scheme folder (also before
// deleting), the counts must fit the lines received, and a downloaded scheme must load and compile before it is
// written (through the safe writer). Uninstalls wait until the dialog hides; a file that cannot be removed then
// is named in the returned message.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editorfeatures/CustomSchemeList.h"
#include "platform/http.h"

class TFileNavigatorList;
enum class TSchemeKind { Coloring, Navigation };

// What the model needs of the installed scheme list (TCSCSList or TFileNavigatorList).
struct TSchemeListAccess {
  std::function<int32_t(const std::u16string& FileName)> IndexOfFile;
  std::function<bool(int32_t Index)> IsUserScheme;
  std::function<void()> Rescan;
  std::function<std::u16string()> UserFolder;  // with a trailing "/"
};

TSchemeListAccess SchemeListAccessOf(TCSCSList& List);
TSchemeListAccess SchemeListAccessOf(TFileNavigatorList& List);

// One answer of the server: Ok and the body, or the reason the request failed.
struct TSchemeFetchResult {
  bool Ok = false;
  std::string Body;
  std::u16string Error;
};
using TSchemeFetch = std::function<TSchemeFetchResult(const std::string& Url)>;
// A fetch through the platform's HTTP client with the scheme user agent, a capped answer and a time limit.
TSchemeFetch SchemeHttpFetch(size_t MaxBytes = 4 * 1024 * 1024,
                             std::chrono::milliseconds Timeout = std::chrono::minutes(1));
// The same with options set by Apply before each request (the proxy the settings choose at that moment).
using THttpOptionsHook = std::function<void(plat::THttpOptions& Options)>;
TSchemeFetch SchemeHttpFetch(THttpOptionsHook Apply, size_t MaxBytes = 4 * 1024 * 1024,
                             std::chrono::milliseconds Timeout = std::chrono::minutes(1));

struct TSchemeRecord {
  int32_t Number = 0;
  std::u16string Caption, Column2, Author, AuthorWeb, AuthorEmail, FileTypeWeb, FileName, Column4, Column5;
  std::u16string Description;  // the text of the description box
};

enum class TSchemeStatus { Installed, NotInstalled, Updated };

// The button states and description of the selected item (no selection: all off, empty text).
struct TSchemeSelection {
  bool Install = false, Update = false, Uninstall = false;
  std::u16string Description;
};

// The result of an action: a message for the user (empty when there is nothing to say). ConnectionFailed marks a
// list request that did not reach the server (the dialog then puts the focus on Settings).
struct TSchemeOutcome {
  std::u16string Message;
  bool ConnectionFailed = false;
};

// A bare scheme file name: not empty, at most 255 bytes, no "/", "\", ":" or control character, not beginning
// with ".", no "..", ending in the kind's extension (ASCII case ignored).
bool IsSafeSchemeFileName(std::u16string_view Name, TSchemeKind Kind);
// The server's bytes as text: by their byte-order mark, else UTF-8 when valid, else Windows-1252.
std::u16string DecodeServerAnswer(std::string_view Bytes);
// "Tarvex 4.2.1", and the two numbers that begin every query.
extern const char* const kSchemeUserAgent;
inline constexpr int32_t kSchemeQueryNumber1 = 1421, kSchemeQueryNumber2 = 999;

class TSchemeDownload {
 public:
  // BaseUrl: the address of the server's script, without query.
  TSchemeDownload(TSchemeKind Kind, TSchemeListAccess List, std::string BaseUrl, TSchemeFetch Fetch);

  TSchemeKind Kind() const { return kind_; }
  std::string ListUrl() const;
  std::string InstallUrl(int32_t Number) const;
  std::string UpdateUrl(int32_t Number) const;

  // Starting a showing: clears the flags and the list.
  void Show();
  // Asks for the list and fills Records and statuses.
  TSchemeOutcome LoadList();
  // Also the parsing alone (used by LoadList).
  TSchemeOutcome ParseList(std::string_view Body);

  TSchemeSelection Select(int32_t Index) const;  // -1: none
  TSchemeOutcome Install(int32_t Index);
  TSchemeOutcome Update(int32_t Index);
  void Uninstall(int32_t Index);
  // Hiding the dialog: removes the pending files and rescans the list when anything changed. The message names
  // the files that could not be removed.
  TSchemeOutcome Hide();

  const std::vector<TSchemeRecord>& Records() const { return records_; }
  TSchemeStatus Status(int32_t Index) const { return status_[static_cast<size_t>(Index)]; }
  static std::u16string StatusText(TSchemeStatus Status);
  const std::vector<std::u16string>& PendingUninstalls() const { return pending_; }
  bool AnyChange() const { return installed_ || updated_ || uninstalled_; }
  // Records the server listed with a file name that is not a bare scheme name (left out of the list).
  int32_t RejectedRecords() const { return rejected_; }

  // The messages of the kind.
  std::u16string ConnectionMessage() const;
  std::u16string NoAnswerMessage() const;
  std::u16string UnexpectedAnswerMessage() const;

 private:
  TSchemeOutcome Download(int32_t Index, bool Update);
  // The path of a file name in the user folder, or empty when it would not lie inside it.
  std::u16string TargetOf(const std::u16string& FileName, bool ForWriting) const;
  bool IsPending(const std::u16string& FileName) const;
  std::u16string Unexpected(std::u16string_view Text) const;

  TSchemeKind kind_;
  TSchemeListAccess list_;
  std::string base_;
  TSchemeFetch fetch_;
  std::vector<TSchemeRecord> records_;
  std::vector<TSchemeStatus> status_;
  std::vector<std::u16string> pending_;
  bool installed_ = false, updated_ = false, uninstalled_ = false;
  int32_t rejected_ = 0;
};
