// The sibling tools as seen on this system: never installed (see siblingtools.h).
#include "platform/siblingtools.h"

#include <string>

#include "platform/strings.h"

namespace plat {

std::u16string SiblingToolName(TSiblingTool Tool) { return Tool == TSiblingTool::RegexEditor ? u"Mirelo" : u"Sondrix"; }

bool SiblingToolInstalled(TSiblingTool) { return false; }

bool LaunchPortableSiblingTool(TSiblingTool) { return false; }

void ConnectSiblingTool(TSiblingTool Tool, int InterfaceVersion) {
  throw ESiblingToolUnavailable(SiblingToolName(Tool) + u" (automation interface version " +
                                Utf8ToUtf16(std::to_string(InterfaceVersion)) +
                                u") is not installed on this computer.");
}

}  // namespace plat
