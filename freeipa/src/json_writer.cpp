/*
 * Writes JSON text straight into the caller's string. Value walks a Json tree and calls the other
 * methods, which Separate links through one flag: it is set after a value and cleared after an
 * opening bracket or a key, so commas fall between items only. A failure doesn't stop the writing;
 * the first one is kept in status_, so callers check status() at the end.
 */
#include "json_writer.h"

#include <cmath>

#include "go_format.h"

namespace freeipa::detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
size_t Utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop reads on, since a text may end inside a sequence.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range: ED A0 80 decodes to
  // 0xD800 and gives 0.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  // The bytes from `start` up to `i` need no change; they are copied in one piece when an escape
  // comes up or the text ends.
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out.append(s, start, i - start);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
      }
      start = ++i;
      continue;
    }
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      out.append(s, start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 break JavaScript string literals.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      out.append(s, start, i - start);
      out += (s[i + 2] & 1) ? "\\u2029" : "\\u2028";
      i += 3;
      start = i;
      continue;
    }
    i += n;
  }
  out.append(s, start, s.size() - start);
  out.push_back('"');
}

void JsonWriter::Separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

void JsonWriter::BeginObject() {
  Separate();
  out_.push_back('{');
  need_comma_ = false;
}

void JsonWriter::EndObject() {
  out_.push_back('}');
  // The closed object is itself an item of whatever encloses it, so a comma is due before the next
  // one.
  need_comma_ = true;
}

void JsonWriter::BeginArray() {
  Separate();
  out_.push_back('[');
  need_comma_ = false;
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  need_comma_ = true;
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(out_, key);
  out_.push_back(':');
  // No comma may come between a key and its value.
  need_comma_ = false;
}

void JsonWriter::String(std::string_view s) {
  Separate();
  AppendJsonString(out_, s);
}

void JsonWriter::Bool(bool b) {
  Separate();
  out_ += b ? "true" : "false";
}

void JsonWriter::Int(int64_t n) {
  Separate();
  out_ += std::to_string(n);
}

void JsonWriter::Number(double n) {
  Separate();
  if (!std::isfinite(n)) {
    std::string text;
    AppendFloatG(text, n);
    if (status_.ok()) status_ = Status::FromText("json: unsupported value: " + text);
    out_ += "null";
    return;
  }
  AppendFloatJSON(out_, n);
}

void JsonWriter::Digits(std::string_view digits) {
  Separate();
  out_ += digits;
}

void JsonWriter::Null() {
  Separate();
  out_ += "null";
}

// Separate is left to Null and String; calling it here too would add a second comma.
void JsonWriter::Time(const freeipa::Time& t) {
  Result<std::string> text = t.FormatRFC3339();
  if (!text.ok()) {
    if (status_.ok()) status_ = text.status();
    Null();
    return;
  }
  String(*text);
}

void JsonWriter::Value(const Json& v, const char* const* secret_keys) {
  switch (v.kind()) {
    case Json::Kind::kNull: Null(); return;
    case Json::Kind::kBool: Bool(v.as_bool()); return;
    case Json::Kind::kNumber:
      // Kept digits take precedence, because the double beside them may be rounded.
      v.integer_digits().empty() ? Number(v.as_number()) : Digits(v.integer_digits());
      return;
    case Json::Kind::kString: String(v.as_string()); return;
    case Json::Kind::kArray:
      BeginArray();
      for (const Json& e : v.as_array()) Value(e, secret_keys);
      EndArray();
      return;
    case Json::Kind::kObject:
      BeginObject();
      for (const auto& [k, e] : v.as_object()) {
        Key(k);
        // A secret member's whole value is replaced, whatever its kind, without being walked. The
        // list is also passed down, so names in nested objects are masked too.
        if (IsSecretKey(secret_keys, k)) {
          String(kMask);
        } else {
          Value(e, secret_keys);
        }
      }
      EndObject();
      return;
  }
}

}  // namespace freeipa::detail
