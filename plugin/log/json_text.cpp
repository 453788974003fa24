/*
 * Checks and rewrites JSON text without building a tree: a recursive-descent scanner walks the
 * input once and copies each accepted piece to the output, so spacing, member order and number
 * spelling survive. Without an output it only validates; with keys it drops the values of matching
 * members and writes the replacement instead. A failure stops the walk and is passed up as false.
 * Writing a string literal is a separate job that shares the UTF-8 check.
 */
#include "plugin/log/json_text.h"

#include <cctype>
#include <cstdint>

namespace plugin::log {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when invalid.
size_t Utf8SequenceLength(std::string_view s) {
  // `s` must not be empty: the lead byte is read before the size is looked at.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t min;
  uint32_t code;
  // The lead byte's top bits give the length and its low bits start the code point: for C3 A9, 3
  // and then (3 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the last code point. C0 80 decodes to 0,
  // below the two-byte minimum of 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Good for one scan, since pos_ only moves forward; the viewed text, keys and replacement must
// outlive it. Each reader starts at pos_ and leaves it just past what it accepted. After false,
// pos_ stays where reading stopped, so a caller must fail too rather than try another reader.
class Scanner {
 public:
  Scanner(std::string_view text, std::span<const std::string_view> keys,
          std::string_view replacement, std::string* out)
      : text_(text), keys_(keys), replacement_(replacement), out_(out) {}

  bool Document() {
    SkipSpace();
    if (!Value(0)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  // Bounds the recursion. The outermost value has depth 0, so a value at depth 256 is still read
  // and one at 257 fails.
  static constexpr int kMaxDepth = 256;

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  void Emit(std::string_view piece) {
    if (out_ != nullptr && !muted_) out_->append(piece);
  }

  void SkipSpace() {
    size_t start = pos_;
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
    Emit(text_.substr(start, pos_ - start));
  }

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    Emit(word);
    pos_ += word.size();
    return true;
  }

  // Reads a string literal; its decoded text goes to `decoded` when given.
  bool String(std::string* decoded) {
    size_t start = pos_;
    if (AtEnd() || Peek() != '"') return false;
    ++pos_;
    while (true) {
      if (AtEnd()) return false;
      unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        if (AtEnd()) return false;
        char escape = Peek();
        ++pos_;
        if (escape == 'u') {
          if (text_.size() - pos_ < 4) return false;
          unsigned value = 0;
          for (int i = 0; i < 4; ++i) {
            char h = text_[pos_ + i];
            if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                           ? h - '0'
                                                           : (std::tolower(h) - 'a' + 10));
          }
          pos_ += 4;
          // Member names are compared in ASCII only; other escapes never match.
          if (decoded != nullptr) decoded->push_back(value < 0x80 ? static_cast<char>(value) : '\x80');
          continue;
        }
        static constexpr std::string_view kSimple = "\"\\/bfnrt";
        if (kSimple.find(escape) == std::string_view::npos) return false;
        if (decoded != nullptr) decoded->push_back(escape);
        continue;
      }
      size_t length = Utf8SequenceLength(text_.substr(pos_));
      if (length == 0) return false;
      if (decoded != nullptr) decoded->append(text_.substr(pos_, length));
      pos_ += length;
    }
    ++pos_;
    // The literal is copied as written, escapes included; the decoded text serves name matching
    // alone.
    Emit(text_.substr(start, pos_ - start));
    return true;
  }

  bool Number() {
    size_t start = pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
      return pos_ > from;
    };
    if (!AtEnd() && Peek() == '-') ++pos_;
    // A leading zero stands alone: in "01" the number ends after the 0, and the leftover 1 makes
    // the caller fail.
    if (!AtEnd() && Peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return false;
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!digits()) return false;
    }
    Emit(text_.substr(start, pos_ - start));
    return true;
  }

  bool Matches(std::string_view name) const {
    for (std::string_view key : keys_) {
      if (key.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < key.size() && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(key[i])) ==
               std::tolower(static_cast<unsigned char>(name[i]));
      }
      if (same) return true;
    }
    return false;
  }

  // One "{...}" or "[...]" at the opening bracket: `item` reads each
  // item, and commas separate them.
  template <class Item>
  bool Container(char close, Item item) {
    Emit(text_.substr(pos_, 1));
    ++pos_;
    SkipSpace();
    if (!AtEnd() && Peek() == close) {
      Emit(text_.substr(pos_, 1));
      ++pos_;
      return true;
    }
    while (true) {
      // The empty container has returned above, so an item must follow here and after each comma;
      // "[1,]" fails.
      if (!item()) return false;
      SkipSpace();
      if (AtEnd()) return false;
      if (Peek() == close) {
        Emit(text_.substr(pos_, 1));
        ++pos_;
        return true;
      }
      if (Peek() != ',') return false;
      Emit(",");
      ++pos_;
      SkipSpace();
    }
  }

  // A member's value is masked when its name is one of the keys and it is
  // not null.
  bool Member(int depth) {
    std::string name;
    if (!String(&name)) return false;
    SkipSpace();
    if (AtEnd() || Peek() != ':') return false;
    Emit(":");
    ++pos_;
    SkipSpace();
    if (!Matches(name) || text_.substr(pos_, 4) == "null") return Value(depth + 1);
    bool was_muted = muted_;
    // The value is still parsed, so malformed JSON inside it is found, but none of it is emitted.
    // Restoring the earlier setting keeps an outer mask in force: with the key "a", {"a":{"a":1}}
    // gets one replacement, written by the outer member.
    muted_ = true;
    bool ok = Value(depth + 1);
    muted_ = was_muted;
    if (!ok) return false;
    Emit(replacement_);
    return true;
  }

  bool Object(int depth) {
    return Container('}', [&] { return Member(depth); });
  }

  bool Array(int depth) {
    return Container(']', [&] { return Value(depth + 1); });
  }

  bool Value(int depth) {
    // The end check must come before Peek, which indexes the text directly.
    if (AtEnd() || depth > kMaxDepth) return false;
    switch (Peek()) {
      case '{': return Object(depth);
      case '[': return Array(depth);
      case '"': return String(nullptr);
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }

  std::string_view text_;
  std::span<const std::string_view> keys_;
  std::string_view replacement_;
  std::string* out_;
  bool muted_ = false;
  size_t pos_ = 0;
};

}  // namespace

// Valid multi-byte sequences are copied whole. Each invalid byte becomes its own U+FFFD, so FF FE
// gives two, and the literal is valid UTF-8 whatever `text` holds.
void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
    if (c >= 0x80) {
      size_t length = Utf8SequenceLength(text);
      if (length == 0) {
        out.append("\xEF\xBF\xBD");
        text.remove_prefix(1);
      } else {
        out.append(text.substr(0, length));
        text.remove_prefix(length);
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    text.remove_prefix(1);
  }
  out.push_back('"');
}

bool IsJson(std::string_view text) {
  return Scanner(text, {}, {}, nullptr).Document();
}

// Appends to `out` without clearing it. On false, `out` keeps the pieces emitted before the
// failure, so its content is a full document only on true. `replacement` is written verbatim and
// must itself be a JSON value, quotes included, for the result to be JSON.
bool RewriteJsonMembers(std::string_view text, std::span<const std::string_view> keys,
                        std::string_view replacement, std::string& out) {
  return Scanner(text, keys, replacement, &out).Document();
}

}  // namespace plugin::log
