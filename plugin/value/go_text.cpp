/*
 * Turns byte strings into Go's quoted and JSON forms. Both writers walk the input by DecodeRune,
 * which moves forward at least one byte even on invalid UTF-8, so their loops end on any input.
 * GoQuote re-encodes each printable character through AppendUtf8, while AppendGoJsonString copies
 * untouched stretches of the input whole and breaks off only where an escape is needed.
 */
#include "plugin/value/go_text.h"

namespace tf {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Does not check `r`: the caller must pass a valid code point, as GoQuote does with what
// DecodeRune returned.
void AppendUtf8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// Controls, format characters, separators other than space, private use and
// noncharacters: what Go's unicode.IsPrint rejects among assigned code points.
bool IsPrint(char32_t r) {
  // ASCII is settled here, with space as printable and DEL not; the table starts at 0x80.
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  struct Range {
    char32_t lo, hi;
  };
  // Both ends are inclusive. 0xD800 to 0xF8FF covers the surrogates and the private use area right
  // behind them in one range.
  static constexpr Range kNotPrint[] = {
      {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
      {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // The mask drops the lowest bit and the plane number: 0x1FFFE and 0x1FFFF both give 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // noncharacters in every plane
  for (const auto& range : kNotPrint) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

}  // namespace

// `pos` must be less than s.size(), since the first byte is read unchecked. The rune is preset to
// U+FFFD, so each early `return 1` reports an invalid byte and lets the caller resume at the next
// one.
size_t DecodeRune(std::string_view s, size_t pos, char32_t* rune) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  size_t avail = s.size() - pos;
  *rune = 0xFFFD;
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  auto cont = [&](size_t i) { return (byte(pos + i) & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (avail < 2 || !cont(1)) return 1;
    *rune = (char32_t(b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (avail < 3 || !cont(1) || !cont(2)) return 1;
    char32_t r = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) |
                 (byte(pos + 2) & 0x3F);
    // Rejects overlong forms (E0 80 80 would give 0) and encoded surrogates.
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return 1;
    *rune = r;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (avail < 4 || !cont(1) || !cont(2) || !cont(3)) return 1;
    char32_t r = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(pos + 1) & 0x3F) << 12) |
                 (char32_t(byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
    // Rejects overlong forms and values past Unicode's end: F4 90 80 80 would give 0x110000.
    if (r < 0x10000 || r > 0x10FFFF) return 1;
    *rune = r;
    return 4;
  }
  return 1;
}

std::string GoQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t r;
    size_t width = DecodeRune(s, i, &r);
    // The width tells a bad byte from a real U+FFFD in the input, which is three bytes long and is
    // kept as a printable character.
    if (width == 1 && r == 0xFFFD) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      i += 1;
      continue;
    }
    i += width;
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (IsPrint(r)) {
      AppendUtf8(out, r);
      continue;
    }
    // `continue` inside this switch goes on with the enclosing loop; `break` falls through to the
    // numeric escapes.
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (r < ' ' || r == 0x7F) {
      out += "\\x";
      out += kHex[r >> 4];
      out += kHex[r & 0xF];
    } else if (r < 0x10000) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    } else {
      out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    }
  }
  out += '"';
  return out;
}

// s[start, i) is the pending stretch that needs no escape. Each escape first flushes it, then sets
// `start` behind the escaped bytes; leaving out either step would lose or repeat text.
void AppendGoJsonString(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      out.append(s, start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    char32_t r;
    size_t width = DecodeRune(s, i, &r);
    if (width == 1 && r == 0xFFFD) {
      out.append(s, start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // Both are valid characters three bytes long, so `width` must be skipped here, not one byte as
    // in the invalid case above.
    if (r == 0x2028 || r == 0x2029) {
      out.append(s, start, i - start);
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
      start = i += width;
      continue;
    }
    i += width;
  }
  // Flushes what follows the last escape, or the whole string if nothing was escaped.
  out.append(s, start, s.size() - start);
  out += '"';
}

}  // namespace tf
