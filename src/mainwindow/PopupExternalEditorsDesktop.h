// What the desktop offers for a file: the default application of its MIME type (and that application's "edit"
// action when it names one), the file manager that shows a folder or selects a file, and the desktop's opener.
//
// The default application is looked up as the freedesktop.org MIME applications convention says: the
// "[Default Applications]" of every mimeapps.list in the XDG configuration and data folders in their order of
// precedence (desktop-specific lists first), then the "[Added Associations]", then the mimeinfo.cache of the
// applications folders. A file whose own type has no application falls back to the types it derives from
// (a C source is also plain text). Every answer is read from the files at the time of the call, so tests point
// the XDG variables at a folder of their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TDesktopApp {
  std::u16string Id;        // the desktop file's name ("org.example.Pad.desktop")
  std::u16string Name;      // what the user knows it by
  std::u16string Icon;      // a theme icon name or an absolute path; may be empty
  std::u16string Exec;      // the Exec value, field codes unexpanded
  std::u16string EditExec;  // the Exec of its "edit" action; empty when it offers none
  bool Valid() const { return !Exec.empty(); }
};

// The application described by a desktop file's text (UTF-8); invalid when it has no Exec, is hidden or is no
// application.
TDesktopApp ReadDesktopApp(std::string_view FileText, std::u16string_view Id);
// The installed desktop file with this id, read; invalid when none is found.
TDesktopApp FindDesktopApp(std::u16string_view Id);
// The default application of one MIME type, without falling back to the types it derives from.
TDesktopApp DefaultApplicationForType(std::u16string_view MimeType);
// The default application of a file: its MIME type (from its content when it exists, else from its name), then
// the types that type derives from.
TDesktopApp DefaultApplicationForFile(const std::u16string& Path);
// The arguments that start Exec (or an action's Exec) on one file.
std::vector<std::u16string> DesktopAppArguments(std::u16string_view Exec, const std::u16string& Path);

// Asks the session's file manager (the org.freedesktop.FileManager1 D-Bus interface) to show a folder or to
// select a file in its folder. False when no file manager is registered or can be activated; when one is but
// the call fails later, Failed is called on the window thread.
bool ShowInFileManager(const std::u16string& Path, bool IsFolder, std::function<void()> Failed);
// Opens a file or folder with the desktop's opener (the user's choice of application for it).
void OpenWithDesktopOpener(const std::u16string& Path);
