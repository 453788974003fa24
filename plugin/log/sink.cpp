/*
 * Both sinks hold their mutex for the whole of a WriteLine, so threads that share one sink take
 * turns line by line.
 */
#include "plugin/log/sink.h"

#include <cerrno>
#include <unistd.h>

namespace plugin::log {

void FdSink::WriteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  while (!line.empty()) {
    ssize_t written = ::write(fd_, line.data(), line.size());
    if (written < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log stream
    }
    // write may take only part of the line; the loop sends the rest under the same lock.
    line.remove_prefix(static_cast<size_t>(written));
  }
}

void MemorySink::WriteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> MemorySink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace plugin::log
