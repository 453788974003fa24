#include "json_reader.h"

#include <cmath>
#include <cstdlib>

namespace freeipa::detail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

// End of a string token that starts at s[i] == '"', or npos.
size_t StringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t NumberEnd(std::string_view s, size_t i) {
  auto digits = [&](size_t k) {
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return k;
  };
  if (i < s.size() && s[i] == '-') ++i;
  i = digits(i);
  if (i < s.size() && s[i] == '.') i = digits(i + 1);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    i = digits(i);
  }
  return i;
}

// Integers of 20 digits or more do not fit simdjson's 64-bit integers. When
// the text holds one, every number that simdjson would read as a double is
// replaced by the marker "k.0" and its text kept as numbers[k], so that each
// double of the copy names its exact text. Gives false when there is none.
bool MarkBigIntegers(std::string_view s, std::string& out, std::vector<std::string>& numbers) {
  bool big = false;
  out.clear();
  numbers.clear();
  out.reserve(s.size() + 16);
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      size_t e = StringEnd(s, i);
      if (e == std::string_view::npos) e = s.size();
      out.append(s, i, e - i);
      i = e;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t e = NumberEnd(s, i);
      std::string_view num = s.substr(i, e - i);
      size_t digits = num.size() - (num[0] == '-');
      bool whole = num.find_first_of(".eE") == std::string_view::npos;
      if (whole && digits < 20) {
        out += num;
      } else {
        big |= whole;
        // The blanks keep a marker from joining the tokens around it: text
        // that is not JSON ("1-<big>", "1.5ee88") must not turn into a
        // number ("10.0", "0.0e88") that names no kept text.
        out += ' ';
        out += std::to_string(numbers.size());
        out += ".0 ";
        numbers.emplace_back(num);
      }
      i = e > i ? e : i + 1;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  if (!big) numbers.clear();
  return big;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) ||
      (c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) > 0x8F)) {
    return 0;
  }
  return n;
}

// Replaces every byte that is not part of valid UTF-8 with U+FFFD, as a
// lenient reader reads such text. Gives false when the text was valid.
bool ReplaceInvalidUtf8(std::string_view s, std::string& out) {
  bool replaced = false;
  out.clear();
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      replaced = true;
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return replaced;
}

Status ReaderError(simdjson::error_code code) {
  if (code == simdjson::EMPTY) return Status::FromText("unexpected end of JSON input");
  return Status::FromText(std::string("invalid JSON: ") + simdjson::error_message(code));
}

}  // namespace

size_t FirstValueLength(std::string_view s) {
  size_t i = SkipBlanks(s, 0);
  if (i >= s.size()) return 0;
  char c = s[i];
  if (c == '"') {
    size_t e = StringEnd(s, i);
    return e == std::string_view::npos ? 0 : e;
  }
  if (c == '{' || c == '[') {
    int depth = 0;
    for (; i < s.size(); ++i) {
      char k = s[i];
      if (k == '"') {
        size_t e = StringEnd(s, i);
        if (e == std::string_view::npos) return 0;
        i = e - 1;
      } else if (k == '{' || k == '[') {
        ++depth;
      } else if (k == '}' || k == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return 0;
  }
  for (std::string_view lit : {"true", "false", "null"}) {
    if (s.substr(i, lit.size()) == lit) return i + lit.size();
  }
  if (c == '-' || (c >= '0' && c <= '9')) return NumberEnd(s, i);
  return 0;
}

Result<simdjson::dom::element> JsonReader::Read(std::string_view text, bool padded) {
  numbers_.texts.clear();
  simdjson::dom::element root;
  auto err = padded ? parser_.parse(text.data(), text.size(), false).get(root)
                    : parser_.parse(text.data(), text.size(), true).get(root);
  if (!err) return root;
  // Read the first value alone, as a streaming reader would, leaving the
  // rest unexamined, and with big integers marked.
  size_t n = FirstValueLength(text);
  if (n == 0) return ReaderError(err);
  std::string_view first = text.substr(0, n);
  std::string valid, widened;
  bool fixed = ReplaceInvalidUtf8(first, valid);
  if (fixed) first = valid;
  bool big = MarkBigIntegers(first, widened, numbers_.texts);
  for (const std::string& n : numbers_.texts) {
    if (!std::isfinite(std::strtod(n.c_str(), nullptr))) return ReaderError(simdjson::NUMBER_ERROR);
  }
  if (big) first = widened;
  if (!fixed && !big && SkipBlanks(text, n) == text.size()) return ReaderError(err);
  copy_ = simdjson::padded_string(first);
  if (auto e2 = parser_.parse(copy_).get(root)) return ReaderError(e2);
  return root;
}

double DoubleOf(simdjson::dom::element e, const NumberTexts& numbers) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::INT64: return static_cast<double>(e.get_int64().value_unsafe());
    case T::UINT64: return static_cast<double>(e.get_uint64().value_unsafe());
    default: break;
  }
  double d = e.get_double().value_unsafe();
  if (numbers.texts.empty()) return d;
  return std::strtod(numbers.texts[static_cast<size_t>(d)].c_str(), nullptr);
}

std::string_view BigIntegerOf(simdjson::dom::element e, const NumberTexts& numbers) {
  if (numbers.texts.empty() || e.type() != simdjson::dom::element_type::DOUBLE) return {};
  const std::string& text = numbers.texts[static_cast<size_t>(e.get_double().value_unsafe())];
  if (text.find_first_of(".eE") != std::string::npos) return {};
  return text;
}

Json ToJson(simdjson::dom::element e, const NumberTexts& numbers) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::NULL_VALUE: return Json();
    case T::BOOL: return Json(bool(e.get_bool().value_unsafe()));
    case T::INT64: return Json(static_cast<long long>(e.get_int64().value_unsafe()));
    case T::UINT64: return Json(static_cast<unsigned long>(e.get_uint64().value_unsafe()));
    case T::DOUBLE: {
      std::string_view big = BigIntegerOf(e, numbers);
      if (!big.empty()) return Json::Integer(std::string(big));
      return Json(DoubleOf(e, numbers));
    }
    case T::STRING: return Json(std::string(e.get_string().value_unsafe()));
    case T::ARRAY: {
      Json::Array a;
      for (simdjson::dom::element x : ArrayOf(e)) a.push_back(ToJson(x, numbers));
      return Json(std::move(a));
    }
    case T::OBJECT: {
      Json::Object o;
      for (simdjson::dom::key_value_pair kv : ObjectOf(e)) {
        o.insert_or_assign(std::string(kv.key), ToJson(kv.value, numbers));
      }
      return Json(std::move(o));
    }
  }
  return Json();
}

}  // namespace freeipa::detail
