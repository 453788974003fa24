// Where log lines go: whole lines, never interleaved between threads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plugin::log {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // `line` ends with a newline; it is written in one piece.
  virtual void WriteLine(std::string_view line) = 0;
};

// Writes to a file descriptor, normally 2: the host reads the plug-in's stderr.
class FdSink : public LineSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void WriteLine(std::string_view line) override;

 private:
  int fd_;
  std::mutex mutex_;
};

// Keeps the lines, for tests.
class MemorySink : public LineSink {
 public:
  void WriteLine(std::string_view line) override;
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace plugin::log
