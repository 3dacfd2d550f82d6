// What an operation of the drive gives back: a value or why it failed,
// in MS-DOS's terms and the host's.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace wordkit {

// MS-DOS error numbers that callers tell apart.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosGeneralFailure = 31;

// Why an operation failed: the MS-DOS number for the program's own
// decisions, and the host's errno for a run-time error report (never 0
// after a failure).
struct FileError {
  int dosError = 0;
  int hostError = 0;
};

// What an operation of the drive gives back: its value, or why it failed.
// FileResult<> is one that gives nothing but success.
template <typename T = std::monostate>
class FileResult {
 public:
  // Success with nothing to give.
  FileResult() requires std::is_same_v<T, std::monostate>
  = default;
  FileResult(T value) : result_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  FileResult(const FileError& error) : result_(error) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return result_.index() == 0; }
  T& operator*() & { return std::get<0>(result_); }
  const T& operator*() const& { return std::get<0>(result_); }
  T&& operator*() && { return std::get<0>(std::move(result_)); }
  T* operator->() { return &std::get<0>(result_); }
  const T* operator->() const { return &std::get<0>(result_); }
  // The value, or `fallback` after a failure.
  T ValueOr(T fallback) const& { return *this ? std::get<0>(result_) : std::move(fallback); }
  T ValueOr(T fallback) && { return *this ? std::get<0>(std::move(result_)) : std::move(fallback); }
  // Why it failed; only after a failure.
  const FileError& Error() const { return std::get<1>(result_); }

 private:
  std::variant<T, FileError> result_;
};

// The failure that goes with a host errno: its MS-DOS number beside it.
FileError HostFailure(int hostError);

}  // namespace wordkit
