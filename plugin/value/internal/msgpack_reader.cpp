/*
 * Splits a msgpack buffer into items, with pos_ as the one cursor that all reads share. Next takes
 * the head byte, picks the format from it, then pulls lengths and payloads through ReadBE and
 * Take, where Take checks the bounds. Payloads are views into the buffer, so the buffer must
 * outlive the items. A failed Next may already have moved the cursor, so a caller should stop at
 * the first false.
 */
#include "plugin/value/internal/msgpack_reader.h"

#include <cstring>

namespace tf {

bool MsgpackReader::Take(size_t n, std::string_view* out) {
  // Compared with the bytes left rather than as pos_ + n, which could wrap for a huge length. On
  // failure the cursor stays put.
  if (n > remaining()) return false;
  *out = buf_.substr(pos_, n);
  pos_ += n;
  return true;
}

bool MsgpackReader::ReadBE(size_t n, uint64_t* out) {
  std::string_view b;
  if (!Take(n, &b)) return false;
  uint64_t v = 0;
  for (char c : b) v = (v << 8) | static_cast<unsigned char>(c);
  *out = v;
  return true;
}

bool MsgpackReader::Next(Item* item) {
  std::string_view head;
  if (!Take(1, &head)) return false;
  unsigned char c = static_cast<unsigned char>(head[0]);
  *item = Item();
  uint64_t n = 0;
  auto sized = [&](Tag tag, uint64_t len) {
    item->tag = tag;
    return Take(len, &item->bytes);
  };
  auto counted = [&](Tag tag, uint64_t count) {
    item->tag = tag;
    item->count = static_cast<uint32_t>(count);
    // Every element takes at least one byte, every pair two.
    return count * (tag == Tag::kMap ? 2 : 1) <= remaining();
  };
  // After the length comes one type byte that the length does not count, then the payload.
  auto ext = [&](uint64_t len) {
    std::string_view type;
    if (!Take(1, &type)) return false;
    item->ext_type = static_cast<int8_t>(type[0]);
    return sized(Tag::kExt, len);
  };
  // Unsigned formats give kUint and signed ones kInt whatever the sign, so callers that want an
  // integer must accept both tags.
  if (c <= 0x7f) {
    item->tag = Tag::kUint;
    item->uint_value = c;
    return true;
  }
  if (c >= 0xe0) {
    item->tag = Tag::kInt;
    item->int_value = static_cast<int8_t>(c);
    return true;
  }
  if (c >= 0x80 && c <= 0x8f) return counted(Tag::kMap, c & 0x0f);
  if (c >= 0x90 && c <= 0x9f) return counted(Tag::kArray, c & 0x0f);
  if (c >= 0xa0 && c <= 0xbf) return sized(Tag::kStr, c & 0x1f);
  switch (c) {
    case 0xc0:
      item->tag = Tag::kNil;
      return true;
    case 0xc2:
    case 0xc3:
      item->tag = Tag::kBool;
      item->boolean = c == 0xc3;
      return true;
    case 0xc4:
    case 0xc5:
    case 0xc6:
      // The offset from the first head byte picks the width of the length field: 0xc4, 0xc5 and
      // 0xc6 give 1, 2 and 4 bytes.
      return ReadBE(size_t{1} << (c - 0xc4), &n) && sized(Tag::kBin, n);
    case 0xc7:
    case 0xc8:
    case 0xc9:
      return ReadBE(size_t{1} << (c - 0xc7), &n) && ext(n);
    case 0xca: {
      if (!ReadBE(4, &n)) return false;
      uint32_t bits = static_cast<uint32_t>(n);
      float f;
      std::memcpy(&f, &bits, 4);
      item->tag = Tag::kFloat32;
      item->float_value = f;
      return true;
    }
    case 0xcb: {
      if (!ReadBE(8, &n)) return false;
      double d;
      std::memcpy(&d, &n, 8);
      item->tag = Tag::kFloat64;
      item->float_value = d;
      return true;
    }
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
      if (!ReadBE(size_t{1} << (c - 0xcc), &n)) return false;
      item->tag = Tag::kUint;
      item->uint_value = n;
      return true;
    case 0xd0:
    case 0xd1:
    case 0xd2:
    case 0xd3: {
      size_t width = size_t{1} << (c - 0xd0);
      if (!ReadBE(width, &n)) return false;
      // For 0xd0 0xff, n is 255 and shift is 56: the byte moves to the top and comes back down as
      // -1. A width of 8 gives shift 0.
      int shift = static_cast<int>(64 - 8 * width);
      item->tag = Tag::kInt;
      // Sign-extend from the item's width.
      item->int_value = static_cast<int64_t>(n << shift) >> shift;
      return true;
    }
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
      return ext(size_t{1} << (c - 0xd4));
    case 0xd9:
    case 0xda:
    case 0xdb:
      return ReadBE(size_t{1} << (c - 0xd9), &n) && sized(Tag::kStr, n);
    case 0xdc:
    case 0xdd:
      return ReadBE(c == 0xdc ? 2 : 4, &n) && counted(Tag::kArray, n);
    case 0xde:
    case 0xdf:
      return ReadBE(c == 0xde ? 2 : 4, &n) && counted(Tag::kMap, n);
    default:
      return false;  // 0xc1 is never used
  }
}

bool MsgpackReader::Skip(int depth_left) {
  Item item;
  if (depth_left <= 0 || !Next(&item)) return false;
  // A map entry is two items, so its count doubles. The level itself uses one of depth_left: a
  // scalar needs 1, an array holding a scalar needs 2.
  uint64_t children = item.tag == Tag::kArray ? item.count
                      : item.tag == Tag::kMap ? uint64_t{item.count} * 2
                                              : 0;
  for (uint64_t i = 0; i < children; ++i) {
    if (!Skip(depth_left - 1)) return false;
  }
  return true;
}

}  // namespace tf
