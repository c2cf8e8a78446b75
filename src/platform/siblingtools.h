// The maker's two sibling programs that the search panels hand a search to: the regular-expression editing
// tool and the regular-expression generator.
//
// Both are reached through an automation bridge: a connection to an installed copy, or a portable copy started
// from beside the program. This system has no such bridge, so the layer answers for both tools as a machine
// without them would: not installed, no portable copy, and every connection attempt fails with
// ESiblingToolUnavailable. Callers then show the tool's information dialog instead of failing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exceptions.h"

namespace plat {

enum class TSiblingTool : uint8_t {
  RegexEditor,     // edits and tests a regular expression
  RegexGenerator,  // builds a regular expression from a formula
};

// A sibling tool that cannot be reached.
class ESiblingToolUnavailable : public Exception {
 public:
  using Exception::Exception;
};

// The tool's name as the user knows it.
std::u16string SiblingToolName(TSiblingTool Tool);
// True when the tool can be reached on this machine.
bool SiblingToolInstalled(TSiblingTool Tool);
// Starts a portable copy of the tool that lies beside the program; true when it runs and can be driven.
bool LaunchPortableSiblingTool(TSiblingTool Tool);
// Connects to the installed tool through its automation interface of the given version; raises
// ESiblingToolUnavailable when the tool cannot be reached.
void ConnectSiblingTool(TSiblingTool Tool, int InterfaceVersion);

}  // namespace plat
