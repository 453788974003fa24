// Reads the first JSON value of a text with simdjson's DOM parser.
#pragma once

#include <simdjson.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <string_view>

#include "freeipa/json.h"
#include "freeipa/status.h"

namespace freeipa::detail {

// The texts of the numbers that a read replaced by markers; empty when the
// text held no integer of 20 digits or more. Every double element of such a
// read is a marker, so pass this along with its elements.
struct NumberTexts {
  std::vector<std::string> texts;
};

class JsonReader {
 public:
  // Reads the first JSON value of `text`; whatever follows it is not
  // examined. With `padded`, `text` must stay readable for
  // simdjson::SIMDJSON_PADDING bytes past its end. The element lives as long
  // as this reader and until the next Read.
  Result<simdjson::dom::element> Read(std::string_view text, bool padded = false);
  // The number texts of the last Read.
  const NumberTexts& numbers() const { return numbers_; }

 private:
  NumberTexts numbers_;
  simdjson::dom::parser parser_;
  simdjson::padded_string copy_;
};

// Readers kept for reuse, so that a parser's buffers outlive one call.
class ReaderPool {
 public:
  std::unique_ptr<JsonReader> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.empty()) return std::make_unique<JsonReader>();
    std::unique_ptr<JsonReader> r = std::move(idle_.back());
    idle_.pop_back();
    return r;
  }
  void Give(std::unique_ptr<JsonReader> r) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(std::move(r));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<JsonReader>> idle_;
};

// Length of the first JSON value in `text` including leading blanks, or 0
// when the text holds no complete value.
size_t FirstValueLength(std::string_view text);

// A number element's value (exact texts rounded once).
double DoubleOf(simdjson::dom::element e, const NumberTexts& numbers);
// The text of an integer of 20 digits or more ("-" and digits), or empty.
std::string_view BigIntegerOf(simdjson::dom::element e, const NumberTexts& numbers);
Json ToJson(simdjson::dom::element element, const NumberTexts& numbers);

// By-value views of an element already known to be of that type (a
// reference into simdjson's temporary result would dangle).
inline simdjson::dom::array ArrayOf(simdjson::dom::element e) {
  simdjson::dom::array a;
  if (e.get_array().get(a)) return simdjson::dom::array();
  return a;
}
inline simdjson::dom::object ObjectOf(simdjson::dom::element e) {
  simdjson::dom::object o;
  if (e.get_object().get(o)) return simdjson::dom::object();
  return o;
}
inline std::string_view StringOf(simdjson::dom::element e) {
  std::string_view s;
  if (e.get_string().get(s)) return {};
  return s;
}

}  // namespace freeipa::detail
