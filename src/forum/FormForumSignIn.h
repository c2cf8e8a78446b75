// The forum sign-in dialog: the server address, the user name, the password and whether to remember it (in the
// desktop's secret store, never in a settings file).
#pragma once

#include <optional>

#include "forum/FrameForum.h"

class QWidget;

namespace forum {

// Shows the dialog filled with Known; nullopt when it was cancelled.
std::optional<TForumSignInData> ShowForumSignIn(QWidget* Parent, const TForumSignInData& Known);

}  // namespace forum
