// The program's version, its release date, the maker's addresses, and the help pages.
//
// Help is a set of short HTML pages installed with the program in "help/" beside it; each command of the help
// menu opens one page by its context number in the desktop's browser. Addresses are opened through one opener
// that takes http, https, mailto and local files only, so that a text from outside cannot start a program; tests
// put their own opener in its place and never reach the maker's site.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <string>

namespace tvhelp {

inline constexpr char16_t kVersion[] = u"4.2.1";
// The version without points, as the version check passes it.
inline constexpr char16_t kVersionNumber[] = u"421";
// The release date of this build.
inline constexpr int kReleaseYear = 2026, kReleaseMonth = 12, kReleaseDay = 14;
// "14 December 2026".
QString ReleaseDateText();

// The maker's addresses.
inline constexpr char kMakerWebSite[] = "https://www.velmora.com/tarvex/";
inline constexpr char kMakerVersionCheck[] = "https://www.velmora.com/tarvex/version.html";
inline constexpr char kMakerSupportMail[] = "mailto:support@velmora.com";
// The version-check page with "ver" set to the version number.
QUrl VersionCheckUrl();

// Context numbers of the help menu's pages.
inline constexpr int kHelpContents = 10, kHelpStart = 20, kHelpRegexQuick = 30, kHelpKeyboard = 10900,
                     kHelpExamples = 15000, kHelpCommandLine = 29400, kHelpRegex = 30000;
// The page of a context number ("start.html"); the contents page for a number without a page of its own.
QString HelpPageName(int Context);
// The installed page of a context number: the program's "help/" folder; the contents page when that page is
// missing; an empty URL when no help is installed at all.
QUrl HelpPageUrl(int Context);

// Opens Url with the desktop's opener (or the one a test set); false for a scheme other than http, https,
// mailto and file, or when the opener fails.
bool OpenUrl(const QUrl& Url);
bool OpenHelpContext(int Context);
// Puts Opener in place of the desktop's (null: back to the desktop's).
void SetUrlOpener(std::function<bool(const QUrl&)> Opener);

}  // namespace tvhelp
