/*
 * Builds one JSON object per entry as text and hands it to the sink in a single call. Field values
 * are turned into JSON when a Field is made, so Log only has to join keys and finished values.
 * Named and With return changed copies that share the same sink and leave the original logger as
 * it was.
 */
#include "plugin/log/logger.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "plugin/log/json_text.h"
#include "plugin/log/mask.h"
#include "plugin/log/timestamp.h"

namespace plugin::log {
namespace {

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// A field may not replace the entry's own keys: the host reads those as
// strings, and a number there would crash its reader.
std::string FieldKey(std::string_view key) {
  // The match is exact, and a reserved key keeps its value under a new name: "@level" is written
  // as "_@level".
  if (key == "@level" || key == "@message" || key == "@timestamp" || key == "@module") {
    // Appended, not "_" + key: GCC 12 at -O3 warns falsely (-Wrestrict) of
    // the literal-first operator+.
    std::string out = "_";
    out += key;
    return out;
  }
  return std::string(key);
}

}  // namespace

Field::Field(std::string_view key, std::string_view text) : key_(key), json_(JsonString(text)) {}
Field::Field(std::string_view key, bool value) : key_(key), json_(value ? "true" : "false") {}
Field::Field(std::string_view key, std::nullptr_t) : key_(key), json_("null") {}

std::string Field::DoubleJson(double value) {
  // JSON has no literal for NaN or the infinities, so they are written as quoted strings.
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"+Inf\"" : "\"-Inf\"";
  char text[32];
  // to_chars writes the shortest text that reads back as the same double, whatever the locale. It
  // adds no terminating zero, so result.ptr marks the end.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

Field Field::Json(std::string_view key, std::string_view json) {
  // The extra 0 selects the private constructor, which stores the text as it is. Without it the
  // string overload would quote the JSON a second time.
  if (IsJson(json)) return Field(std::string(key), std::string(json), 0);
  return Field(key, json);
}

Field Field::Masked(std::string_view key) { return Field(key, kMask); }

Logger::Logger() = default;

Logger::Logger(std::shared_ptr<LineSink> sink, Level level, std::string module)
    : sink_(std::move(sink)), level_(level), module_(std::move(module)) {}

Logger Logger::FromEnvironment(std::string_view provider_type, const EnvLookup& env) {
  return Logger(std::make_shared<FdSink>(2), LevelFromEnvironment(provider_type, env));
}

Logger Logger::Named(std::string_view name) const {
  Logger named = *this;
  // "provider" named "sdk" gives "provider.sdk"; an empty module takes the name alone, with no
  // leading dot.
  named.module_ = module_.empty() ? std::string(name) : module_ + "." + std::string(name);
  return named;
}

Logger Logger::With(std::initializer_list<Field> fields) const {
  Logger with = *this;
  with.fields_.insert(with.fields_.end(), fields.begin(), fields.end());
  return with;
}

void Logger::Log(Level level, std::string_view message, std::initializer_list<Field> fields) const {
  // This must stay first: Enabled is false for a null sink, which is what allows the sink_
  // dereference at the end. It also spares dropped entries the cost of formatting.
  if (!Enabled(level)) return;
  std::string line;
  line.reserve(128 + message.size());
  line.append("{\"@level\":\"").append(LevelName(level)).append("\",\"@message\":");
  AppendJsonString(line, message);
  if (!module_.empty()) {
    line.append(",\"@module\":");
    AppendJsonString(line, module_);
  }
  line.append(",\"@timestamp\":\"")
      .append(FormatJsonTimestamp(std::chrono::system_clock::now()))
      .append("\"");
  auto append_field = [&](const Field& field) {
    line.push_back(',');
    AppendJsonString(line, FieldKey(field.key()));
    line.push_back(':');
    // Appended without escaping, since each Field constructor has already produced JSON.
    line.append(field.json());
  };
  // Fields from With come first, then those of this call.
  for (const Field& field : fields_) append_field(field);
  for (const Field& field : fields) append_field(field);
  // The newline is part of the same string, so the sink's lock covers the entry and its end
  // together.
  line.append("}\n");
  sink_->WriteLine(line);
}

}  // namespace plugin::log
