// Helpers the search module's source files share.
#pragma once

// The module's members of these types are made and freed where this header is included.
#include "editorservices/DMSearchAbort.h"
#include "pattern/VQRegexReplaceParser.h"

namespace edsvc {

// Sets a flag for the lifetime of the guard and puts its old value back.
class TFlagScope {
 public:
  TFlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~TFlagScope() { flag_ = old_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace edsvc
