// The host-facing structured logger: one JSON object per line on stderr, in
// the format the plug-in host parses (go-hclog's JSON lines).
#pragma once

#include <concepts>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/log/level.h"
#include "plugin/log/sink.h"

namespace plugin::log {

// A key and its value, already written as JSON.
class Field {
 public:
  Field(std::string_view key, std::string_view text);
  Field(std::string_view key, const char* text) : Field(key, std::string_view(text)) {}
  Field(std::string_view key, const std::string& text) : Field(key, std::string_view(text)) {}
  Field(std::string_view key, bool value);
  Field(std::string_view key, std::nullptr_t);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Field(std::string_view key, T value) : key_(key), json_(std::to_string(value)) {}
  template <std::floating_point T>
  Field(std::string_view key, T value) : key_(key), json_(DoubleJson(static_cast<double>(value))) {}

  // A value that is already JSON (a record, a list); text that is not JSON is
  // kept as a string so the line stays parseable.
  static Field Json(std::string_view key, std::string_view json);
  // A secret: only the mask is ever written.
  static Field Masked(std::string_view key);

  const std::string& key() const { return key_; }
  const std::string& json() const { return json_; }

 private:
  Field(std::string key, std::string json, int) : key_(std::move(key)), json_(std::move(json)) {}
  static std::string DoubleJson(double value);

  std::string key_;
  std::string json_;
};

// Immutable once made, so one logger (and every copy) may be used from any thread.
class Logger {
 public:
  // A logger that writes nothing.
  Logger();
  Logger(std::shared_ptr<LineSink> sink, Level level, std::string module = "provider");

  // Writes to stderr at the level the environment asks for (see LevelFromEnvironment).
  static Logger FromEnvironment(std::string_view provider_type, const EnvLookup& env);

  // A logger for a part of the program: "@module" becomes "<module>.<name>".
  Logger Named(std::string_view name) const;
  // A logger that adds `fields` to every line.
  Logger With(std::initializer_list<Field> fields) const;

  Level level() const { return level_; }
  bool Enabled(Level level) const { return sink_ != nullptr && level >= level_ && level != Level::kOff; }

  void Log(Level level, std::string_view message, std::initializer_list<Field> fields = {}) const;
  void Trace(std::string_view message, std::initializer_list<Field> fields = {}) const {
    Log(Level::kTrace, message, fields);
  }
  void Debug(std::string_view message, std::initializer_list<Field> fields = {}) const {
    Log(Level::kDebug, message, fields);
  }
  void Info(std::string_view message, std::initializer_list<Field> fields = {}) const {
    Log(Level::kInfo, message, fields);
  }
  void Warn(std::string_view message, std::initializer_list<Field> fields = {}) const {
    Log(Level::kWarn, message, fields);
  }
  void Error(std::string_view message, std::initializer_list<Field> fields = {}) const {
    Log(Level::kError, message, fields);
  }

  // The sink this logger writes to, for a text logger that shares the stream.
  const std::shared_ptr<LineSink>& sink() const { return sink_; }

 private:
  std::shared_ptr<LineSink> sink_;
  Level level_ = Level::kOff;
  std::string module_;
  std::vector<Field> fields_;
};

}  // namespace plugin::log
