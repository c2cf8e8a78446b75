// What the forum tests share: the text of the error an action raises.
#pragma once

#include <functional>
#include <string>

#include "platform/exceptions.h"

namespace forumtest {

// The message of the exception Action raises, or "(no error)".
inline std::u16string ErrorText(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

}  // namespace forumtest
