/*
 * Puts together an optional local date and time, the text and a closing newline, then passes them
 * to the sink as one line.
 */
#include "plugin/log/text_logger.h"

#include <chrono>
#include <string>

#include "plugin/log/timestamp.h"

namespace plugin::log {

void TextLogger::Print(std::string_view text) const {
  if (sink_ == nullptr) return;
  std::string line;
  if (prefix_ == Prefix::kDateTime) line = FormatTextTimestamp(std::chrono::system_clock::now());
  line.append(text);
  // The empty check comes first because back() on an empty string is undefined; empty text without
  // a prefix ends up as a bare newline.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  sink_->WriteLine(line);
}

}  // namespace plugin::log
