// The result that the converter's fallible operations return.
//
// A Status says whether an operation went through and, if not, what it was
// doing, on which file, and the system's reason (an errno value). Nothing in
// the converter throws; callers decide how to show a failure.

#ifndef TEXTREEL_CONVERTER_STATUS_H_
#define TEXTREEL_CONVERTER_STATUS_H_

#include <string>
#include <string_view>

namespace textreel {

class [[nodiscard]] Status {
 public:
  // A successful result. Holds no text, so it costs no allocation.
  Status() = default;

  // A failure: `action` says what failed ("cannot read frame file"),
  // `path` which file, `error_number` the system's errno for it.
  static Status Failure(std::string_view action, std::string_view path,
                        int error_number);
  // A failure that is no system call's: `reason` says what is wrong with
  // the file ("its frames are 60 lines tall..."); error_number() is EINVAL.
  static Status Rejected(std::string_view action, std::string_view path,
                         std::string_view reason);

  bool ok() const { return error_number_ == 0; }
  std::string_view action() const { return action_; }
  std::string_view path() const { return path_; }
  int error_number() const { return error_number_; }

  // The system's text for error_number(), as strerror gives it, or the
  // reason a rejection gave.
  std::string Reason() const;

  // One line for people: `cannot read frame file "x.txt": Is a directory`.
  std::string Message() const;

 private:
  std::string action_;
  std::string path_;
  std::string reason_;
  int error_number_ = 0;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_STATUS_H_
