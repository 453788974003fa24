/*
 * Converts between msgpack bytes and typed values. Decoder pulls items from one MsgpackReader in
 * the order of the type tree, so a call must consume exactly the items of its value or the next
 * one starts at the wrong place. Encoder walks value and type together and writes through a Packer
 * straight into the output string. Dynamic values travel as a pair of type JSON and value,
 * unknowns as extension items, and decimal numbers as strings. The first error ends the walk, and
 * EncodeMsgpack then discards what was written.
 */
#include "plugin/value/msgpack_codec.h"

#include <cstring>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "plugin/value/internal/collection_build.h"
#include "plugin/value/internal/lazy_path.h"
#include "plugin/value/internal/msgpack_reader.h"
#include "plugin/value/internal/nesting_limit.h"
#include "plugin/value/type_json.h"

namespace tf {

namespace {

using Tag = MsgpackReader::Tag;

constexpr int8_t kRefinedUnknownExt = 12;
constexpr size_t kMaxRefinementBytes = 1024;
constexpr size_t kMaxPrefixBytes = 256;

// Refinement map keys.
enum : int64_t {
  // These numbers go on the wire, so they must not be renumbered.
  kNullness = 1,
  kStringPrefix = 2,
  kNumberMin = 3,
  kNumberMax = 4,
  kLengthMin = 5,
  kLengthMax = 6,
};

std::string Itos(int64_t v) { return std::to_string(v); }

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : reader_(bytes) {}

  // One call must use up the buffer: bytes left after the value are an error rather than a second
  // value.
  Result<Value> DecodeTop(const Type& type) {
    auto v = Decode(type, LazyPath(), 0);
    if (v.ok() && !reader_.at_end()) return Error("unexpected data after the value");
    return v;
  }

 private:
  Error Malformed(const LazyPath& path) { return Error("malformed msgpack data", path); }

  Result<Value> Decode(const Type& type, const LazyPath& path, int depth) {
    // The outermost value is at depth 0 and a container adds 1, so 512 nested arrays around a
    // scalar pass and 513 fail. A dynamic wrapper costs a level as well.
    if (depth > kMaxNestingDepth) return Error("value nested too deeply", path);
    MsgpackReader::Item item;
    if (!reader_.Next(&item)) return Malformed(path);
    // An unknown is a bare extension item whatever the type, even a dynamic one, so this test
    // comes before DecodeDynamic, which accepts only nil or a two-element array.
    if (item.tag == Tag::kExt) return DecodeUnknown(item, type, path);
    if (type.is_dynamic()) return DecodeDynamic(item, path, depth);
    if (item.tag == Tag::kNil) return Value::Null(type);

    switch (type.kind()) {
      case Type::Kind::kBool:
        if (item.tag != Tag::kBool) return Error("bool is required", path);
        return Value::BoolVal(item.boolean);
      case Type::Kind::kNumber:
        return DecodeNumber(item, path);
      case Type::Kind::kString:
        if (item.tag != Tag::kStr && item.tag != Tag::kBin) {
          return Error("string is required", path);
        }
        return Value::StringVal(std::string(item.bytes));
      case Type::Kind::kList:
      case Type::Kind::kSet: {
        bool is_set = type.is_set();
        if (item.tag != Tag::kArray) {
          return Error(is_set ? "a set is required" : "a list is required", path);
        }
        std::vector<Value> elements;
        elements.reserve(item.count);
        for (uint32_t i = 0; i < item.count; ++i) {
          auto e = Decode(type.element_type(), path.Index(i), depth + 1);
          if (!e.ok()) return e.error();
          elements.push_back(std::move(*e));
        }
        return BuildSequence(type.kind(), type.element_type(), std::move(elements), path);
      }
      case Type::Kind::kMap: {
        if (item.tag != Tag::kMap) return Error("a map is required", path);
        std::map<std::string, Value> entries;
        for (uint32_t i = 0; i < item.count; ++i) {
          // The key string must stay in scope until the value is decoded, as path.Key refers to
          // its text; it is moved into the map only afterwards.
          auto key = DecodeKey(path);
          if (!key.ok()) return key.error();
          auto e = Decode(type.element_type(), path.Key(*key), depth + 1);
          if (!e.ok()) return e.error();
          entries.insert_or_assign(std::move(*key), std::move(*e));
        }
        return BuildMap(type.element_type(), std::move(entries), path);
      }
      case Type::Kind::kTuple: {
        const auto& types = type.tuple_element_types();
        if (item.tag != Tag::kArray) return Error("a tuple is required", path);
        if (item.count != types.size()) {
          return Error("a tuple of length " + Itos(types.size()) + " is required", path);
        }
        std::vector<Value> elements;
        for (size_t i = 0; i < types.size(); ++i) {
          auto e = Decode(types[i], path.Index(static_cast<int64_t>(i)), depth + 1);
          if (!e.ok()) return e.error();
          elements.push_back(std::move(*e));
        }
        return Value::TupleVal(std::move(elements));
      }
      case Type::Kind::kObject: {
        const auto& types = type.attribute_types();
        if (item.tag != Tag::kMap) return Error("an object is required", path);
        // Unlike the JSON decoder, this fills in no missing attributes: the count must match, and
        // with unknown and repeated names refused below, each attribute of the type appears once.
        if (item.count != types.size()) {
          return Error("an object with " + Itos(types.size()) + " attributes is required (" +
                           Itos(item.count) + " given)",
                       path);
        }
        std::map<std::string, Value> attrs;
        for (uint32_t i = 0; i < item.count; ++i) {
          auto key = DecodeKey(path);
          if (!key.ok()) return key.error();
          // attr_path views the text of key, so it must not be used once key has been moved below.
          LazyPath attr_path = path.Attribute(*key);
          auto it = types.find(*key);
          if (it == types.end()) return Error("unsupported attribute", attr_path);
          // With the count fixed, a repeated key would hide a missing one.
          if (attrs.count(*key)) return Error("duplicate attribute", attr_path);
          auto e = Decode(it->second, attr_path, depth + 1);
          if (!e.ok()) return e.error();
          attrs.emplace_hint(attrs.end(), std::move(*key), std::move(*e));
        }
        return Value::ObjectValOfType(type, std::move(attrs));
      }
      case Type::Kind::kDynamic:
        break;
    }
    return Error("unsupported type " + type.friendly_name(), path);
  }

  Result<std::string> DecodeKey(const LazyPath& path) {
    MsgpackReader::Item key;
    if (!reader_.Next(&key)) return Malformed(path);
    if (key.tag != Tag::kStr && key.tag != Tag::kBin) {
      return Error("all keys must be strings", path);
    }
    return std::string(key.bytes);
  }

  // Accepts integers, floats and numeric text, since EncodeNumber writes decimals as strings. Any
  // other item, or text that Parse refuses, leaves n empty and gives the error.
  Result<Value> DecodeNumber(const MsgpackReader::Item& item, const LazyPath& path) {
    std::optional<Number> n;
    switch (item.tag) {
      case Tag::kUint:
        n = Number::FromUint64(item.uint_value);
        break;
      case Tag::kInt:
        n = Number(item.int_value);
        break;
      case Tag::kFloat32:
      case Tag::kFloat64:
        n = Number::FromDouble(item.float_value);
        break;
      case Tag::kStr:
      case Tag::kBin:
        n = Number::Parse(item.bytes);
        break;
      default:
        break;
    }
    if (!n) return Error("number is required", path);
    return Value::NumberVal(std::move(*n));
  }

  // The array is 0x92, then the type JSON, then the value. The type has to be read first because
  // the value cannot be decoded without it.
  Result<Value> DecodeDynamic(const MsgpackReader::Item& item, const LazyPath& path, int depth) {
    if (item.tag == Tag::kNil) return Value::Null(Type::Dynamic());
    if (item.tag != Tag::kArray || item.count != 2) {
      return Error("dynamic value array must have exactly two elements", path);
    }
    MsgpackReader::Item type_item;
    if (!reader_.Next(&type_item)) return Malformed(path);
    if (type_item.tag != Tag::kBin && type_item.tag != Tag::kStr) {
      return Error("dynamic value type must be type JSON bytes", path);
    }
    auto type = ParseTypeJson(type_item.bytes);
    if (!type.ok()) return Error(type.error().message(), path);
    return Decode(*type, path, depth + 1);
  }

  Result<Value> DecodeUnknown(const MsgpackReader::Item& item, const Type& type,
                              const LazyPath& path) {
    // A payload of at most one byte carries no refinement, so it is a plain unknown whatever its
    // extension type. EncodeUnknown writes type 0 with one zero byte.
    if (item.bytes.size() <= 1) return Value::Unknown(type);
    if (item.ext_type != kRefinedUnknownExt) {
      return Error("unsupported msgpack extension type " + Itos(item.ext_type), path);
    }
    if (item.bytes.size() > kMaxRefinementBytes) {
      return Error("oversize unknown value refinement", path);
    }
    // The payload is msgpack of its own, so it gets a separate reader; reader_ has already moved
    // past the whole extension item and stays in step however much of the payload is read here.
    MsgpackReader r(item.bytes);
    MsgpackReader::Item head;
    if (!r.Next(&head) || head.tag != Tag::kMap) {
      return Error("invalid unknown value refinement", path);
    }
    Refinements ref;
    for (uint32_t i = 0; i < head.count; ++i) {
      MsgpackReader::Item key;
      if (!r.Next(&key) || (key.tag != Tag::kInt && key.tag != Tag::kUint)) {
        return Error("invalid unknown value refinement key", path);
      }
      // A small positive key may arrive in a signed or an unsigned format; both end up as the same
      // k.
      int64_t k = key.tag == Tag::kInt ? key.int_value : static_cast<int64_t>(key.uint_value);
      MsgpackReader::Item v;
      switch (k) {
        case kNullness:
          if (!r.Next(&v) || v.tag != Tag::kBool) {
            return Error("invalid nullness refinement", path);
          }
          // The entry states nullability: false means definitely not null.
          if (!v.boolean) ref.not_null = true;
          break;
        case kStringPrefix:
          if (!r.Next(&v) || v.tag != Tag::kStr) {
            return Error("invalid string prefix refinement", path);
          }
          ref.string_prefix = std::string(v.bytes);
          break;
        case kNumberMin:
        case kNumberMax: {
          MsgpackReader::Item num, inc;
          std::optional<Number> bound;
          // The bound is an array of number and inclusive flag. Any failed read or wrong tag
          // leaves bound empty, so the single test below covers the shape, the flag and the
          // number.
          if (r.Next(&v) && v.tag == Tag::kArray && v.count == 2 && r.Next(&num) &&
              r.Next(&inc) && inc.tag == Tag::kBool) {
            if (num.tag == Tag::kUint) bound = Number::FromUint64(num.uint_value);
            if (num.tag == Tag::kInt) bound = Number(num.int_value);
            if (num.tag == Tag::kFloat32 || num.tag == Tag::kFloat64) {
              bound = Number::FromDouble(num.float_value);
            }
            if (num.tag == Tag::kStr) bound = Number::Parse(num.bytes);
          }
          if (!bound) return Error("invalid numeric bound refinement", path);
          if (k == kNumberMin) {
            ref.number_lower.emplace(NumberBound{std::move(*bound), inc.boolean});
          } else {
            ref.number_upper.emplace(NumberBound{std::move(*bound), inc.boolean});
          }
          break;
        }
        case kLengthMin:
        case kLengthMax: {
          if (!r.Next(&v) || (v.tag != Tag::kUint && v.tag != Tag::kInt)) {
            return Error("invalid length bound refinement", path);
          }
          int64_t len = v.tag == Tag::kUint ? static_cast<int64_t>(v.uint_value) : v.int_value;
          (k == kLengthMin ? ref.length_lower : ref.length_upper) = len;
          break;
        }
        default:
          // An unlisted key is tolerated, but its value must be skipped too, or that item would be
          // read as the next key.
          if (!r.Skip()) return Error("invalid unknown value refinement", path);
          break;
      }
    }
    // Refinements that do not fit the type say nothing about its values.
    if (type.is_dynamic()) return Value::Unknown(type);
    if (type.kind() != Type::Kind::kString) ref.string_prefix.clear();
    if (type.kind() != Type::Kind::kNumber) {
      ref.number_lower.reset();
      ref.number_upper.reset();
    }
    if (!type.is_collection()) {
      ref.length_lower.reset();
      ref.length_upper.reset();
    }
    return Value::Unknown(type, std::move(ref));
  }

  MsgpackReader reader_;
};

// The sink that msgpack::packer writes to. It appends at once and does not own the string.
struct StringStream {
  std::string* out;
  void write(const char* data, size_t n) { out->append(data, n); }
};

using Packer = msgpack::packer<StringStream>;

// Keeps whole UTF-8 sequences; a shorter prefix still holds.
std::string TruncatedPrefix(const std::string& prefix) {
  if (prefix.size() <= kMaxPrefixBytes) return prefix;
  // The search starts at byte 255 and steps back over continuation bytes; the byte it stops on is
  // cut off with the rest. Of 300 ASCII bytes, 255 remain. If byte 255 continues a character begun
  // at 254, only 254 remain.
  size_t end = kMaxPrefixBytes - 1;
  while (end > 0 && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80) --end;
  return prefix.substr(0, end);
}

class Encoder {
 public:
  explicit Encoder(std::string* out) : stream_{out}, pk_(stream_) {}

  // Returns nullopt on success. On an error the output already holds the items written so far and
  // is no longer usable.
  std::optional<Error> Encode(const Value& v, const Type& type, const LazyPath& path) {
    // Wraps before the unknown and null tests, so a null or unknown string in a dynamic place
    // still travels with its type: 0x92, the type JSON, then nil or the extension. The nested call
    // uses the value's own type and so does not wrap again.
    if (type.is_dynamic() && !v.type().is_dynamic()) {
      std::string type_json = v.type().to_json();
      pk_.pack_array(2);
      pk_.pack_bin(static_cast<uint32_t>(type_json.size()));
      pk_.pack_bin_body(type_json.data(), static_cast<uint32_t>(type_json.size()));
      return Encode(v, v.type(), path);
    }
    // Unknowns and nulls are written before the kinds are compared, so they encode against any
    // type.
    if (!v.is_known()) {
      EncodeUnknown(v.refinements(), type);
      return std::nullopt;
    }
    if (v.is_null()) {
      pk_.pack_nil();
      return std::nullopt;
    }
    if (v.type().kind() != type.kind()) {
      return Error(type.friendly_name() + " is required, not " + v.type().friendly_name(), path);
    }
    switch (type.kind()) {
      case Type::Kind::kString:
        pk_.pack_str(static_cast<uint32_t>(v.as_string().size()));
        pk_.pack_str_body(v.as_string().data(), static_cast<uint32_t>(v.as_string().size()));
        return std::nullopt;
      case Type::Kind::kNumber:
        EncodeNumber(v.as_number());
        return std::nullopt;
      case Type::Kind::kBool:
        v.as_bool() ? pk_.pack_true() : pk_.pack_false();
        return std::nullopt;
      case Type::Kind::kList:
      case Type::Kind::kSet: {
        // msgpack gives the count ahead of the elements and has no closing mark, so the count must
        // equal the number of values packed below.
        pk_.pack_array(static_cast<uint32_t>(v.elements().size()));
        int64_t i = 0;
        for (const auto& e : v.elements()) {
          if (auto err = Encode(e, type.element_type(), path.Index(i++))) return err;
        }
        return std::nullopt;
      }
      case Type::Kind::kMap:
        pk_.pack_map(static_cast<uint32_t>(v.entries().size()));
        for (const auto& [k, e] : v.entries()) {
          pk_.pack_str(static_cast<uint32_t>(k.size()));
          pk_.pack_str_body(k.data(), static_cast<uint32_t>(k.size()));
          if (auto err = Encode(e, type.element_type(), path.Key(k))) return err;
        }
        return std::nullopt;
      case Type::Kind::kTuple: {
        const auto& types = type.tuple_element_types();
        if (v.elements().size() != types.size()) {
          return Error("a tuple of length " + Itos(types.size()) + " is required", path);
        }
        pk_.pack_array(static_cast<uint32_t>(types.size()));
        for (size_t i = 0; i < types.size(); ++i) {
          if (auto err = Encode(v.elements()[i], types[i], path.Index(static_cast<int64_t>(i)))) {
            return err;
          }
        }
        return std::nullopt;
      }
      case Type::Kind::kObject: {
        const auto& types = type.attribute_types();
        // Extra names are refused before the header goes out. Since a missing name fails in the
        // loop, a finished map has as many entries as its header announces.
        for (const auto& [k, e] : v.entries()) {
          if (!types.count(k)) return Error("unsupported attribute", path.Attribute(k));
        }
        pk_.pack_map(static_cast<uint32_t>(types.size()));
        for (const auto& [k, t] : types) {
          auto it = v.entries().find(k);
          if (it == v.entries().end()) return Error("attribute is missing", path.Attribute(k));
          pk_.pack_str(static_cast<uint32_t>(k.size()));
          pk_.pack_str_body(k.data(), static_cast<uint32_t>(k.size()));
          if (auto err = Encode(it->second, t, path.Attribute(k))) return err;
        }
        return std::nullopt;
      }
      case Type::Kind::kDynamic:
        break;
    }
    return Error("cannot encode a value of type " + v.type().friendly_name(), path);
  }

 private:
  void EncodeNumber(const Number& n) {
    switch (n.kind()) {
      case Number::Kind::kInt:
        // pack_int64 picks the shortest format that holds the value: 5 takes one byte, 300 takes
        // three.
        pk_.pack_int64(n.int64_value());
        return;
      case Number::Kind::kDouble: {
        // Always float64: msgpack-cxx would shorten integral doubles to ints,
        // which Terraform never writes for these.
        double d = n.to_double();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // The head byte 0xcb, then the bits from the most significant byte down: i = 0 shifts by
        // 56, i = 7 by 0. The value 1.5 gives cb 3f f8 and six zero bytes.
        char buf[9] = {static_cast<char>(0xcb)};
        for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
        stream_.write(buf, sizeof buf);
        return;
      }
      case Number::Kind::kDecimal: {
        // Text keeps digits that a double would lose; DecodeNumber parses it back.
        std::string text = n.to_string();
        pk_.pack_str(static_cast<uint32_t>(text.size()));
        pk_.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
        return;
      }
    }
  }

  // The refinement entries go into a separate buffer first, because the map header needs their
  // count and the extension header their total size, both known only at the end. An unknown string
  // that is not null gives body 01 c2 and head 81, so the item is c7 03 0c 81 01 c2.
  void EncodeUnknown(const Refinements& ref, const Type& type) {
    std::string body;
    StringStream body_stream{&body};
    Packer pk(body_stream);
    uint32_t entries = 0;
    if (!type.is_dynamic()) {
      if (ref.not_null) {
        pk.pack_int64(kNullness);
        pk.pack_false();
        ++entries;
      }
      if (type.kind() == Type::Kind::kString && !ref.string_prefix.empty()) {
        std::string prefix = TruncatedPrefix(ref.string_prefix);
        pk.pack_int64(kStringPrefix);
        pk.pack_str(static_cast<uint32_t>(prefix.size()));
        pk.pack_str_body(prefix.data(), static_cast<uint32_t>(prefix.size()));
        ++entries;
      }
      if (type.kind() == Type::Kind::kNumber) {
        auto bound = [&](int64_t key, const std::optional<NumberBound>& b, int infinite_sign) {
          // A lower bound of minus infinity or an upper bound of plus infinity excludes nothing
          // and is left out. infinite_sign is the sign that makes it so: -1 for the lower bound, 1
          // for the upper.
          if (!b || (b->value.is_infinity() && b->value.sign() == infinite_sign)) return;
          pk.pack_int64(key);
          pk.pack_array(2);
          // A second Encoder over the same buffer gives the bound the same number format as a
          // plain value. Mixing it with pk works because both append directly and hold nothing
          // back.
          Encoder inner(&body);
          inner.EncodeNumber(b->value);
          b->inclusive ? pk.pack_true() : pk.pack_false();
          ++entries;
        };
        bound(kNumberMin, ref.number_lower, -1);
        bound(kNumberMax, ref.number_upper, 1);
      }
      if (type.is_collection()) {
        // A length is at least 0 anyway, so that lower bound says nothing. An upper bound of 0
        // does, and is kept.
        if (ref.length_lower && *ref.length_lower != 0) {
          pk.pack_int64(kLengthMin);
          pk.pack_int64(*ref.length_lower);
          ++entries;
        }
        if (ref.length_upper) {
          pk.pack_int64(kLengthMax);
          pk.pack_int64(*ref.length_upper);
          ++entries;
        }
      }
    }
    if (entries == 0) {
      // The plain unknown: fixext1 of type 0 with a zero byte.
      pk_.pack_ext(1, 0);
      pk_.pack_ext_body("\0", 1);
      return;
    }
    std::string head;
    StringStream head_stream{&head};
    Packer(head_stream).pack_map(entries);
    pk_.pack_ext(head.size() + body.size(), kRefinedUnknownExt);
    pk_.pack_ext_body(head.data(), static_cast<uint32_t>(head.size()));
    pk_.pack_ext_body(body.data(), static_cast<uint32_t>(body.size()));
  }

  // pk_ keeps a reference to stream_, so stream_ has to be declared, and thus built, first.
  StringStream stream_;
  Packer pk_;
};

}  // namespace

Result<Value> DecodeMsgpack(std::string_view bytes, const Type& type) {
  return Decoder(bytes).DecodeTop(type);
}

Result<std::string> EncodeMsgpack(const Value& value, const Type& type) {
  std::string out;
  // An exception from packing, such as a failed allocation, becomes an Error in the returned
  // Result.
  try {
    Encoder enc(&out);
    if (auto err = enc.Encode(value, type, LazyPath())) return *err;
  } catch (const std::exception& e) {
    return Error(std::string("cannot encode value: ") + e.what());
  }
  return out;
}

}  // namespace tf
