/*
 * Writes FreeIPA's JSON request bodies and decodes its replies, driven by tables instead of code
 * for each command. The tables give a member's key, type and byte offset, and MemberAt uses them
 * to reach into records passed as void pointers, so a table must match the record it is used with.
 * WriteRequest passes the records to WriteArgs, which picks the required or the optional rules.
 * DecodeReply parses a body and hands it to ReadReply, which sends the error to ReadError and the
 * result through ReadResult to ReadOut. Failures come back as a Status, the first one ending the
 * work.
 */
#include "envelope.h"

#include <optional>
#include <vector>

#include "decode.h"
#include "decode_values.h"
#include "failed_responses.h"
#include "freeipa/clearable_integer.h"
#include "freeipa/detail/runtime.h"
#include "freeipa/failed_operations.h"
#include "freeipa/json.h"
#include "freeipa/time.h"
#include "json_reader.h"
#include "json_writer.h"
#include "member_access.h"
#include "refusal.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;
using Texts = std::vector<std::string>;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A serial goes out as a JSON integer of any length, written from its digits.
Status WriteSerial(JsonWriter& w, const ArgInfo& a, std::string_view digits) {
  // Checked before the key is written, so a refused serial adds nothing to the body.
  if (!AllDigits(digits)) {
    std::string msg(a.key);
    msg += ": ";
    AppendJsonString(msg, digits);
    msg += " is not a decimal serial number";
    return Status::FromText(std::move(msg));
  }
  // JSON numbers may not start with extra zeros: "007" goes out as 7, and text of zeros only as a
  // single 0.
  size_t i = digits.find_first_not_of('0');
  w.Key(a.key);
  w.Digits(i == std::string_view::npos ? std::string_view("0") : digits.substr(i));
  return Status();
}

// FreeIPA's date parameters take only UTC in whole seconds with a literal "Z";
// an offset or a fraction is refused.
Time OnTheWire(const Time& t) { return Time::FromUnix(t.Unix()); }

void WriteClearable(JsonWriter& w, const ClearableInteger& v) {
  if (v.value) {
    w.Int(*v.value);
  } else {
    // A ClearableInteger without a value is still sent, as an empty string, which sets it apart
    // from an argument that is left out.
    w.String("");
  }
}

// Required members go out only when they hold a non-empty value; a member
// command's list only when it names a member.
Status WriteRequired(JsonWriter& w, const ArgInfo& a, const void* rec, bool members) {
  const uint32_t off = a.offset;
  switch (a.type) {
    case ArgType::kSerial: {
      const auto& v = MemberAt<std::string>(rec, off);
      // Zero is left out, as an integer 0 is.
      if (v.empty() || v.find_first_not_of('0') == std::string::npos) return Status();
      return WriteSerial(w, a, v);
    }
    case ArgType::kText:
      // The comma operator puts both writes under the one if, so the key never goes out without
      // its value.
      if (const auto& v = MemberAt<std::string>(rec, off); !v.empty()) w.Key(a.key), w.String(v);
      return Status();
    case ArgType::kFlag:
      // False is the same as not set here and is left out; a false that must reach the server
      // needs an optional member.
      if (MemberAt<bool>(rec, off)) w.Key(a.key), w.Bool(true);
      return Status();
    case ArgType::kInteger:
      if (auto v = MemberAt<int64_t>(rec, off); v != 0) w.Key(a.key), w.Int(v);
      return Status();
    case ArgType::kNumber:
      if (auto v = MemberAt<double>(rec, off); v != 0) w.Key(a.key), w.Number(v);
      return Status();
    case ArgType::kTime:
      if (const auto& v = MemberAt<Time>(rec, off); !v.IsZero()) w.Key(a.key), w.Time(OnTheWire(v));
      return Status();
    case ArgType::kTextList:
      // An empty list is left out for any command; one that names no member is left out only for a
      // member command.
      if (const auto& v = MemberAt<Texts>(rec, off); !v.empty() && !(members && NamesNoMember(v))) {
        w.Key(a.key);
        w.BeginArray();
        for (const auto& s : v) w.String(s);
        w.EndArray();
      }
      return Status();
    case ArgType::kRawList:
      if (const auto& v = MemberAt<std::vector<Json>>(rec, off); !v.empty()) {
        w.Key(a.key);
        w.BeginArray();
        for (const auto& x : v) w.Value(x);
        w.EndArray();
      }
      return Status();
    case ArgType::kRawValue:
      if (const auto& v = MemberAt<Json>(rec, off); !v.is_null()) w.Key(a.key), w.Value(v);
      return Status();    case ArgType::kClearableInteger:  // the generator allows it only as an optional argument
      w.Key(a.key);
      WriteClearable(w, MemberAt<ClearableInteger>(rec, off));
      return Status();
  }
  return Status();
}

// Optional members go out whenever they are present, empty or not, except
// a member command's list that names no member.
Status WriteOptional(JsonWriter& w, const ArgInfo& a, const void* rec, bool members) {
  const uint32_t off = a.offset;
  // Writes the key and value together or neither, so an absent optional leaves no key behind. A
  // present one goes out even if it is "", false or 0.
  auto emit = [&](const auto& opt, auto&& write) {
    if (opt) {
      w.Key(a.key);
      write(*opt);
    }
  };
  switch (a.type) {
    case ArgType::kSerial: {
      const auto& v = MemberAt<std::optional<std::string>>(rec, off);
      // Unlike a required serial, a zero is sent here, and present but empty text is refused by
      // WriteSerial.
      return v ? WriteSerial(w, a, *v) : Status();
    }
    case ArgType::kText:
      emit(MemberAt<std::optional<std::string>>(rec, off), [&](const auto& v) { w.String(v); });
      return Status();
    case ArgType::kFlag:
      emit(MemberAt<std::optional<bool>>(rec, off), [&](bool v) { w.Bool(v); });
      return Status();
    case ArgType::kInteger:
      emit(MemberAt<std::optional<int64_t>>(rec, off), [&](int64_t v) { w.Int(v); });
      return Status();
    case ArgType::kNumber:
      emit(MemberAt<std::optional<double>>(rec, off), [&](double v) { w.Number(v); });
      return Status();
    case ArgType::kTime:
      emit(MemberAt<std::optional<Time>>(rec, off), [&](const Time& v) { w.Time(OnTheWire(v)); });
      return Status();
    case ArgType::kTextList: {
      const auto& list = MemberAt<std::optional<Texts>>(rec, off);
      // Has to come before emit, which would send the list just because it is present.
      if (members && list && NamesNoMember(*list)) return Status();
      emit(list, [&](const Texts& v) {
        w.BeginArray();
        for (const auto& s : v) w.String(s);
        w.EndArray();
      });
      return Status();
    }
    case ArgType::kRawList:
      emit(MemberAt<std::optional<std::vector<Json>>>(rec, off), [&](const auto& v) {
        w.BeginArray();
        for (const auto& x : v) w.Value(x);
        w.EndArray();
      });
      return Status();
    case ArgType::kRawValue:
      emit(MemberAt<std::optional<Json>>(rec, off), [&](const Json& v) { w.Value(v); });
      return Status();    case ArgType::kClearableInteger:
      emit(MemberAt<std::optional<ClearableInteger>>(rec, off), [&](const ClearableInteger& v) {
        WriteClearable(w, v);
      });
      return Status();
  }
  return Status();
}

// The whole record follows one rule, required or optional. On a failure the body is left half
// written, so the caller must drop it.
Status WriteArgs(JsonWriter& w, const ArgsInfo& info, const void* rec, bool members) {
  for (uint16_t i = 0; i < info.count; ++i) {
    Status s = info.optional ? WriteOptional(w, info.members[i], rec, members)
                             : WriteRequired(w, info.members[i], rec, members);
    if (!s.ok()) return s;
  }
  return Status();
}

const char* KindWord(element e) {
  switch (e.type()) {
    case ET::ARRAY: return "array";
    case ET::OBJECT: return "object";
    case ET::STRING: return "string";
    case ET::BOOL: return "bool";
    case ET::NULL_VALUE: return "null";
    // Integers and floating-point values share one word, as JSON itself has only numbers.
    default: return "number";
  }
}

// Names the key and the JSON kind but not the value, so the reply's contents stay out of the error
// text.
Status WrongKind(std::string_view key, std::string_view want, element e) {
  return Status::FromText("cannot read \"" + std::string(key) + "\": JSON " + KindWord(e) +
                          " is not " + std::string(want));
}

// Takes whole numbers that fit int64_t; 5.0 is refused because it parses as a double. The type is
// checked first because value_unsafe does no checking of its own.
Status ReadInteger(std::string_view key, element e, int64_t& out) {
  if (e.type() == ET::INT64) {
    out = e.get_int64().value_unsafe();
    return Status();
  }
  if (e.type() == ET::UINT64 && e.get_uint64().value_unsafe() <= uint64_t{INT64_MAX}) {
    out = static_cast<int64_t>(e.get_uint64().value_unsafe());
    return Status();
  }
  return WrongKind(key, "an integer", e);
}

Status ReadTexts(std::string_view key, element e, Texts& out) {
  if (e.type() != ET::ARRAY) return WrongKind(key, "a list", e);
  Texts list;
  for (element x : ArrayOf(e)) {
    // A null keeps its place as an empty string, so later elements do not shift.
    if (x.type() == ET::NULL_VALUE) {
      list.emplace_back();
    } else if (x.type() == ET::STRING) {
      list.emplace_back(x.get_string().value_unsafe());
    } else {
      return WrongKind(key, "a list of strings", e);
    }
  }
  // The list is built aside and moved in at the end, so a bad element leaves `out` as it was.
  out = std::move(list);
  return Status();
}

// Named by its kind, as the entity decoders name a refused value: the
// server's value may be anything, a whole certificate included.
Status ReadSerial(element e, const NumberTexts& numbers, std::string& out) {
  bool text;
  std::string digits = SerialOf(e, numbers, &text);
  // An empty result means that no serial could be read. `out` is set only after this check and
  // keeps its old value on failure.
  if (digits.empty()) {
    std::string kind = KindOf(e);
    // For a number the kind alone would not explain the refusal, so the message adds that the
    // content is at fault.
    if (text || IsNumber(e)) kind += " that is not a serial number";
    return Status::FromText("unexpected value for field Value: got " + kind +
                            "; expected a serial number (a whole number or a string of digits)");
  }
  out = std::move(digits);
  return Status();
}

// Stores one result member at its offset in `res`. Entities and raw values are handled before the
// null check: DecodeEntity is given the null itself, and a raw member is set from it by ToJson.
// For the other kinds null is not an error.
Status ReadOut(const OutInfo& o, element e, void* res, const NumberTexts& numbers,
               SecretKeys secret_keys) {
  const uint32_t off = o.offset;
  if (o.kind == OutKind::kEntity) {
    return DecodeEntity(*o.entity, e, static_cast<char*>(res) + off, numbers);
  }
  if (o.kind == OutKind::kRaw) {
    MemberAt<Json>(res, off) = ToJson(e, numbers);
    return Status();
  }
  if (e.type() == ET::NULL_VALUE) {
    // Null leaves a member as it was, except that it clears an optional.
    if (o.kind == OutKind::kSummary) MemberAt<std::optional<std::string>>(res, off).reset();
    if (o.kind == OutKind::kOptRawList) MemberAt<std::optional<std::vector<Json>>>(res, off).reset();
    return Status();
  }
  switch (o.kind) {
    case OutKind::kSummary:
      if (e.type() != ET::STRING) return WrongKind(o.key, "a string", e);
      MemberAt<std::optional<std::string>>(res, off) = std::string(e.get_string().value_unsafe());
      return Status();
    case OutKind::kText:
      if (e.type() != ET::STRING) return WrongKind(o.key, "a string", e);
      MemberAt<std::string>(res, off) = std::string(e.get_string().value_unsafe());
      return Status();
    case OutKind::kInteger: return ReadInteger(o.key, e, MemberAt<int64_t>(res, off));
    case OutKind::kFlag:
      if (e.type() != ET::BOOL) return WrongKind(o.key, "a bool", e);
      MemberAt<bool>(res, off) = e.get_bool().value_unsafe();
      return Status();
    case OutKind::kTextList: return ReadTexts(o.key, e, MemberAt<Texts>(res, off));
    case OutKind::kRawList:
    case OutKind::kOptRawList: {
      // The elements are collected in a local list that replaces the member's old contents, unlike
      // the entity list below, which adds to them.
      if (e.type() != ET::ARRAY) return WrongKind(o.key, "a list", e);
      std::vector<Json> list;
      for (element x : ArrayOf(e)) list.push_back(ToJson(x, numbers));
      if (o.kind == OutKind::kRawList) {
        MemberAt<std::vector<Json>>(res, off) = std::move(list);
      } else {
        MemberAt<std::optional<std::vector<Json>>>(res, off) = std::move(list);
      }
      return Status();
    }
    case OutKind::kEntityList: {
      if (e.type() != ET::ARRAY) return WrongKind(o.key, "a list", e);
      void* vec = static_cast<char*>(res) + off;
      // The element type is known only to the table, so the vector is handled through its
      // VectorOps, which must belong to the vector found at this offset.
      const VectorOps& ops = *o.entity->vector_ops;
      simdjson::dom::array list = ArrayOf(e);
      // Makes room for the elements already there and the new ones, since the loop appends and
      // does not clear.
      ops.reserve(vec, ops.size(vec) + list.size());
      // One arena for the texts of the whole list.
      TextArena* arena = TextArena::New(list.size() * 256);
      KeyOrder order;
      Status s;
      for (element x : list) {
        s = DecodeEntity(*o.entity, x, ops.emplace_back(vec), numbers, *arena, order);
        // Leaves the loop rather than the function, so that the arena is released on failure too.
        // The elements decoded so far, and the one that failed, stay in the vector.
        if (!s.ok()) break;
      }
      arena->Release();
      return s;
    }
    case OutKind::kFailed:
      return DecodeFailedOperations(e, MemberAt<FailedOperations>(res, off));
    case OutKind::kSerial:
      return ReadSerial(e, numbers, MemberAt<std::string>(res, off));
    default:
      return Status();
  }
}

// Walks the keys of the reply and looks each up in the table. Keys the table does not list are
// skipped, and members the reply does not mention keep what they held, so the caller should pass a
// fresh record.
Status ReadResult(const ResultInfo& info, element e, void* res, const NumberTexts& numbers) {
  if (e.type() != ET::OBJECT) return WrongKind("result", "an object", e);
  for (auto kv : ObjectOf(e)) {
    for (uint16_t i = 0; i < info.count; ++i) {
      if (kv.key == info.members[i].key) {
        if (Status s = ReadOut(info.members[i], kv.value, res, numbers, info.secret_keys); !s.ok()) {
          return s;
        }
        break;
      }
    }
  }
  return Status();
}

// Reads code, name and message; other keys and nulls are skipped, so a partial error object is
// still accepted with the missing fields left at their defaults.
Status ReadError(element e, Error& out) {
  if (e.type() != ET::OBJECT) return WrongKind("error", "an object", e);
  for (auto kv : ObjectOf(e)) {
    if (kv.value.type() == ET::NULL_VALUE) continue;
    if (kv.key == "code") {
      if (Status s = ReadInteger("code", kv.value, out.Code); !s.ok()) return s;
    } else if (kv.key == "message" || kv.key == "name") {
      if (kv.value.type() != ET::STRING) return WrongKind(kv.key, "a string", kv.value);
      (kv.key == "name" ? out.Name : out.Message) = std::string(kv.value.get_string().value_unsafe());
    }
  }
  return Status();
}

// Looks only at text lists and asks whether one of them names a member. A null record names none,
// which lets a call without options pass null.
bool ListsNameAMember(const ArgsInfo& info, const void* rec) {
  for (uint16_t i = 0; rec && i < info.count; ++i) {
    const ArgInfo& a = info.members[i];
    if (a.type != ArgType::kTextList) continue;
    if (!info.optional) {
      if (!NamesNoMember(MemberAt<Texts>(rec, a.offset))) return true;
    } else if (const auto& v = MemberAt<std::optional<Texts>>(rec, a.offset); v && !NamesNoMember(*v)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// True only for a member command where neither the required nor the optional record names a
// member. It uses the same NamesNoMember test as the writers, so it must be kept in step with what
// they leave out. For other commands it is false without looking at the records.
bool CallNamesNoMember(const CommandInfo& cmd, const void* req, const void* opt) {
  return cmd.members && !ListsNameAMember(*cmd.req, req) && !ListsNameAMember(*cmd.opt, opt);
}

// The body has the form {"method": name, "params": [[positional...], {named..., "version": v}]}.
// `positional` must hold cmd.positional entries. `opt` may be null, but `req` is not checked here
// and is read for each member its table lists.
Result<std::string> WriteRequest(const CommandInfo& cmd, const std::string_view* positional,
                                 const void* req, const void* opt) {
  std::string body;
  body.reserve(256);
  JsonWriter w(body);
  w.BeginObject();
  w.Key("method");
  w.String(cmd.name);
  w.Key("params");
  w.BeginArray();
  w.BeginArray();
  // The positional arguments are gone through twice: those without a by_name key go into the array
  // here, and the others into the object below under that key. An argument thus goes out exactly
  // once.
  for (uint8_t i = 0; i < cmd.positional; ++i) {
    if (!cmd.by_name[i]) w.String(positional[i]);
  }
  w.EndArray();
  w.BeginObject();
  for (uint8_t i = 0; i < cmd.positional; ++i) {
    if (cmd.by_name[i]) w.Key(cmd.by_name[i]), w.String(positional[i]);
  }
  if (Status s = WriteArgs(w, *cmd.req, req, cmd.members); !s.ok()) return s;
  if (opt) {
    if (Status s = WriteArgs(w, *cmd.opt, opt, cmd.members); !s.ok()) return s;
  }
  w.Key("version");
  w.String(cmd.version);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  // The writes above return nothing to check, so a failure inside the writer shows only here,
  // before the body is handed out.
  if (!w.status().ok()) return w.status();
  return body;
}

// Turns a parsed reply into a Status and fills `result`. The keys are gathered first, so it does
// not matter whether "error" or "result" comes first in the reply.
Status ReadReply(const ResultInfo& info, element root, void* result, const NumberTexts& numbers) {
  if (root.type() == ET::NULL_VALUE) return Status::FromText("missing result in response");
  if (root.type() != ET::OBJECT) return WrongKind("reply", "an object", root);
  std::optional<element> error, res;
  for (auto kv : ObjectOf(root)) {
    if (kv.key == "error") error = kv.value;
    if (kv.key == "result") res = kv.value;
  }
  std::optional<Error> err;
  if (error && error->type() != ET::NULL_VALUE) {
    err.emplace();
    if (Status s = ReadError(*error, *err); !s.ok()) return s;
  }
  bool have_result = res && res->type() != ET::NULL_VALUE;
  // The result is decoded even when the reply carries an error, so `result` may be filled although
  // the Status is a failure. A result that cannot be decoded is reported in place of the server's
  // error.
  if (have_result) {
    if (Status s = ReadResult(info, *res, result, numbers); !s.ok()) return s;
  }
  if (err) return Status::FromError(std::move(*err));
  // A reply with neither an error nor a result is a failure, not an empty success.
  if (!have_result) return Status::FromText("missing result in response");
  return Status();
}

// Uses a reader that lives for this call only; the overload below takes one from the caller, who
// can then use it for several replies.
Status DecodeReply(const ResultInfo& info, std::string_view body, bool padded, void* result) {
  JsonReader reader;
  return DecodeReply(info, body, padded, result, reader);
}

Status DecodeReply(const ResultInfo& info, std::string_view body, bool padded, void* result,
                   JsonReader& reader) {
  Result<element> root = reader.Read(body, padded);
  if (!root.ok()) return root.status();
  // The root and the number texts come from the reader, so ReadReply has to finish with them
  // before the reader is used for another body.
  return ReadReply(info, *root, result, reader.numbers());
}

}  // namespace freeipa::detail
