/*
 * Finds the installed help page for a context number, hands addresses to the desktop, and builds
 * the release date text and the version-check address. OpenHelpContext runs the longest path:
 * HelpPageUrl gets a page name from HelpPageName and looks for the file on disk, then OpenUrl
 * tests the scheme before opening it. OpenUrl and SetUrlOpener share one opener for the whole
 * process.
 */
#include "mainwindow/Help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrlQuery>
#include <array>
#include <utility>

#include "text/AppLocation.h"

namespace tvhelp {

namespace {

// Starts out empty, which OpenUrl reads as the desktop's opener.
std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

struct TPage {
  int Context;
  const char* Name;
};
// The contents page has to stay first, because HelpPageName falls back to entry 0.
constexpr std::array<TPage, 7> kPages{{{kHelpContents, "index.html"},
                                       {kHelpStart, "start.html"},
                                       {kHelpRegexQuick, "regexquick.html"},
                                       {kHelpKeyboard, "keyboard.html"},
                                       {kHelpExamples, "examples.html"},
                                       {kHelpCommandLine, "commandline.html"},
                                       {kHelpRegex, "regex.html"}}};

// AppFolder is joined without a separator, so it must already end with one.
QString HelpFolder() { return QString::fromStdU16String(AppFolder) + QStringLiteral("help/"); }

}  // namespace

QString ReleaseDateText() {
  static constexpr std::array<const char*, 12> kMonths{"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
  // Months count from 1 but the table from 0: month 12 reads entry 11, "December".
  return QStringLiteral("%1 %2 %3").arg(kReleaseDay).arg(QLatin1String(kMonths[kReleaseMonth - 1])).arg(kReleaseYear);
}

QUrl VersionCheckUrl() {
  QUrl url(QString::fromLatin1(kMakerVersionCheck));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("ver"), QString::fromStdU16String(kVersionNumber));
  url.setQuery(query);
  return url;
}

QString HelpPageName(int Context) {
  for (const TPage& page : kPages)
    if (page.Context == Context) return QLatin1String(page.Name);
  return QLatin1String(kPages[0].Name);
}

QUrl HelpPageUrl(int Context) {
  const QString folder = HelpFolder();
  // For context 20 with start.html absent, the second round tries index.html.
  for (const QString& name : {HelpPageName(Context), HelpPageName(kHelpContents)})
    if (QFileInfo(folder + name).isFile()) return QUrl::fromLocalFile(folder + name);
  return {};
}

bool OpenUrl(const QUrl& Url) {
  const QString scheme = Url.scheme().toLower();
  if (!Url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"file"))
    return false;
  if (Opener()) return Opener()(Url);
  return QDesktopServices::openUrl(Url);
}

bool OpenHelpContext(int Context) {
  const QUrl url = HelpPageUrl(Context);
  return !url.isEmpty() && OpenUrl(url);
}

void SetUrlOpener(std::function<bool(const QUrl&)> Opener_) { Opener() = std::move(Opener_); }

}  // namespace tvhelp
