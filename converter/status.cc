#include "converter/status.h"

#include <cerrno>
#include <cstring>

namespace textreel {

Status Status::Failure(std::string_view action, std::string_view path,
                       int error_number) {
  Status status;
  status.action_ = action;
  status.path_ = path;
  // A failure always carries a reason, so that ok() stays false even when a
  // caller could not learn one from the system.
  status.error_number_ = error_number != 0 ? error_number : EIO;
  return status;
}

Status Status::Rejected(std::string_view action, std::string_view path,
                        std::string_view reason) {
  Status status = Failure(action, path, EINVAL);
  status.reason_ = reason;
  return status;
}

std::string Status::Reason() const {
  if (ok()) return "";
  if (!reason_.empty()) return reason_;
  return std::strerror(error_number_);
}

std::string Status::Message() const {
  if (ok()) return "ok";
  std::string message = action_;
  message += " \"";
  message += path_;
  message += "\": ";
  message += Reason();
  return message;
}

}  // namespace textreel
