// A bounds-checked msgpack reader: one item header at a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace tf {

// Reads msgpack items from a buffer. Arrays and maps yield their count and
// leave their elements to following calls. A count larger than the bytes
// left is malformed, so no caller ever sizes memory from a forged header.
class MsgpackReader {
 public:
  enum class Tag { kNil, kBool, kInt, kUint, kFloat32, kFloat64, kStr, kBin, kArray, kMap, kExt };

  struct Item {
    Tag tag = Tag::kNil;
    bool boolean = false;
    int64_t int_value = 0;    // kInt
    uint64_t uint_value = 0;  // kUint
    double float_value = 0;   // kFloat32, kFloat64
    std::string_view bytes;   // kStr, kBin, kExt payload
    uint32_t count = 0;       // kArray elements, kMap pairs
    int8_t ext_type = 0;      // kExt
  };

  explicit MsgpackReader(std::string_view buf) : buf_(buf) {}

  // False at the end of the buffer or on malformed input.
  bool Next(Item* item);
  // Skips one whole item, nested ones included.
  bool Skip(int depth_left = 64);
  bool at_end() const { return pos_ == buf_.size(); }
  size_t remaining() const { return buf_.size() - pos_; }

 private:
  bool Take(size_t n, std::string_view* out);
  bool ReadBE(size_t n, uint64_t* out);

  std::string_view buf_;
  size_t pos_ = 0;
};

}  // namespace tf
