// The standard text logger: plain lines on stderr. The host gives a line the
// level of its prefix ("[DEBUG] ", "[INFO] ", ...) and DEBUG to anything else,
// so a prefix only counts when it starts the line.
#pragma once

#include <memory>
#include <string_view>

#include "plugin/log/sink.h"

namespace plugin::log {

class TextLogger {
 public:
  enum class Prefix { kNone, kDateTime };

  // kDateTime starts each line with "2006/01/02 15:04:05 ", as a program's
  // standard logger does; kNone keeps a level prefix at the start of the line.
  explicit TextLogger(std::shared_ptr<LineSink> sink, Prefix prefix = Prefix::kNone)
      : sink_(std::move(sink)), prefix_(prefix) {}

  // Writes `text` with a newline added when it has none.
  void Print(std::string_view text) const;

 private:
  std::shared_ptr<LineSink> sink_;
  Prefix prefix_;
};

}  // namespace plugin::log
