// Compact JSON writer that writes what Go's encoding/json writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "freeipa/json.h"
#include "freeipa/status.h"
#include "freeipa/time.h"

namespace freeipa::detail {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view s);
  void Bool(bool b);
  void Int(int64_t n);
  void Number(double n);  // non-finite numbers fail the writer
  // A whole number as its decimal digits; the caller has checked them.
  void Digits(std::string_view digits);
  void Null();
  void Time(const freeipa::Time& t);  // years outside 0..9999 fail the writer
  // Object keys in sorted order; members named in `secret_keys` masked.
  void Value(const Json& v, const char* const* secret_keys = nullptr);

  // The first failure, if any; later output is meaningless after one.
  const Status& status() const { return status_; }

 private:
  void Separate();
  std::string& out_;
  bool need_comma_ = false;
  Status status_;
};

// Appends s as a quoted JSON string: <, >, & and U+2028/9 escaped, invalid
// UTF-8 bytes replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace freeipa::detail
