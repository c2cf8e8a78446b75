// Macro recording hooks of the editor commands.
//
// A view may carry a macro client linked to a recorder (TMacroCollection). While the recorder records and its
// nesting depth is 0, every editor command appends itself (its name and its parameter lines "Name=Value") to the
// macro being recorded before it runs. A command that calls further commands records with nesting: the depth
// is raised for its run, so the commands it calls are not recorded, and lowered when it is done.
//
// The program attaches no client to any view, so nothing is recorded there; the hooks exist so that the
// commands take the recording branch into account, and tests attach a client to check what they record.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TVQMacroClient;

// One recorded command.
struct TMacroCommand {
  TVQMacroClient* Client = nullptr;  // the client that recorded it (not owned)
  QString Name;                      // the command's name ("CaretDown")
  QStringList Params;                // parameter lines "Name=Value"; empty when the command has none
};

// The recorder: the macro being recorded and the nesting depth.
class TMacroCollection {
 public:
  bool Recording = false;
  int NestingDepth = 0;
  std::vector<TMacroCommand> Macro;  // the macro being recorded, oldest command first

  bool CanRecord() const { return Recording && NestingDepth == 0; }
};

// The link of a view to a recorder, and the state of a command being played back.
class TVQMacroClient {
 public:
  explicit TVQMacroClient(TMacroCollection* Recorder = nullptr) : Recorder(Recorder) {}

  TMacroCollection* Recorder;  // not owned
  bool PlayingBack = false;
  QStringList PlaybackParams;   // parameters of the command being played back
  bool AwaitingParams = false;  // the last recorded command waits for its parameters
  bool CommandDropped = false;

  bool CanRecord() const { return Recorder && Recorder->CanRecord(); }
  // Clears the playing-back flag and hands over the parameters of the command being played back.
  QStringList TakePlaybackParams();
  // Attaches the parameter lines, or one line "Name=Value", to the last recorded command.
  void SetLastCommandParams(QStringList Params);
  void AddLastCommandParam(const QString& Name, const QString& Value);
  // Removes the last recorded command and lowers the nesting depth.
  void DropLastCommand();
  // Appends a command to the macro being recorded.
  void Record(const QString& Name, QStringList Params);
};
