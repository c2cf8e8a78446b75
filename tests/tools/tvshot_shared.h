// tvshot's scenes of the shared dialogs and controls (tvshot_shared.cpp), each described by a section of the INI
// file given:
//   message               [Message] Caption, Text (lines split at "|"), Picture (none, confirmation, error,
//                         information, warning), Buttons (kinds split at ",": OK, Cancel, Yes, No, Close, Abort,
//                         Retry, Ignore, All, Help), Choices (split at "|") with ChoiceIndex, Edit (the edit line's
//                         text; the line shows when the key is there), Gauge (its progress; likewise),
//                         DontShowAgain (the box's caption; likewise) with Checked
//   progress              [Progress] Min, Max, Progress, Speed, SecondsDone, SecondsLeft, Caption, Paused
//   pathplaceholders      [Placeholders] Example (the example path), Select (the selected placeholder)
//   locationplaceholders  [Placeholders] Example, Select and Location (the location edited)
// Each prints what it shows on standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

QPixmap MessageShot(TMemIniFile& Ini, QSize Size, const QFont* Font);
QPixmap ProgressShot(TMemIniFile& Ini, QSize Size, const QFont* Font);
QPixmap PlaceholdersShot(TMemIniFile& Ini, QSize Size, const QFont* Font, bool Location);
