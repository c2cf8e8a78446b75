// The exception base of the whole system.
//
// Failures are raised as exceptions that carry a message text (UTF-16, shown to the user as it stands).
// Subsystems derive their own classes (EVQXMLReader, ERegexParser, ...) from Exception; stream failures
// use the classes below so that callers can tell a read from a write failure.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/strings.h"

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message) : message_(std::move(message)), utf8_(plat::Utf16ToUtf8(message_)) {}
  explicit Exception(std::string_view asciiOrUtf8) : Exception(plat::Utf8ToUtf16(asciiOrUtf8)) {}
  explicit Exception(const char* utf8) : Exception(std::string_view(utf8)) {}

  const std::u16string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};

// Stream failures: a file that cannot be opened or created, a read that delivers fewer bytes than asked,
// a write that takes fewer bytes than given (a full disk is never reported as success).
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// An input/output failure that is not a stream's own (a file attribute that cannot be changed).
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};
