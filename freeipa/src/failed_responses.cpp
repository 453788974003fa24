/*
 * Decodes the "failed" report of a member command into nested maps, attribute to kind to a list of
 * name and reason, and then works on those maps. The decoders stop at the first error. The queries
 * below separate true refusals from members that were already there, either by the reason text or,
 * when the reason is empty, by looking the name up in the entry returned with the report. Two
 * forms of text output exist: a nested one that shows empty lists and a flat one that drops them.
 */
#include "failed_responses.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/json.h"
#include "freeipa/member_names.h"
#include "freeipa/refused_members.h"
#include "json_reader.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;

// Builds the type error for the decoders. The signed, unsigned and floating point element types
// share the default name "number".
Status NotA(const char* what, element e) {
  const char* got = "number";
  switch (e.type()) {
    case ET::ARRAY: got = "array"; break;
    case ET::OBJECT: got = "object"; break;
    case ET::STRING: got = "string"; break;
    case ET::BOOL: got = "boolean"; break;
    case ET::NULL_VALUE: got = "null"; break;
    default: break;
  }
  return Status::FromText(std::string("cannot read failed report: expected ") + what + ", got " + got);
}

}  // namespace

// Works in two passes, types first and contents second, because filling starts with a clear. Null
// stands for an empty list and succeeds.
Status DecodeFailedList(element value, failedOperations& out) {
  if (value.type() == ET::NULL_VALUE) {
    out.clear();
    return Status();
  }
  if (value.type() != ET::ARRAY) return NotA("a list", value);
  // Check the shape first so that a refused list is left untouched. A bare
  // text is a failed entry whose reason FreeIPA dropped (rules that keep
  // unknown names as external members rewrite the list that way).
  for (element entry : ArrayOf(value)) {
    // A null entry passes here but yields no texts below, so the element count refuses it as
    // "failed entry []".
    if (entry.type() == ET::NULL_VALUE || entry.type() == ET::STRING) continue;
    if (entry.type() != ET::ARRAY) return NotA("a list", entry);
    for (element s : ArrayOf(entry)) {
      if (s.type() != ET::STRING && s.type() != ET::NULL_VALUE) return NotA("a string", s);
    }
  }
  out.clear();
  for (element entry : ArrayOf(value)) {
    if (entry.type() == ET::STRING) {
      // The empty reason marks a bare name; AlreadyThere relies on it to choose the lookup in the
      // entry.
      out.push_back({std::string(entry.get_string().value_unsafe()), ""});
      continue;
    }
    std::vector<std::string> texts;
    if (entry.type() == ET::ARRAY) {
      for (element s : ArrayOf(entry)) {
        // A null element becomes empty text and still counts, so [null,"why"] is a valid pair with
        // an empty name.
        texts.emplace_back(s.type() == ET::STRING ? s.get_string().value_unsafe() : "");
      }
    }
    if (texts.size() != 2) {
      std::string shown = "[";
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i) shown += ' ';
        shown += texts[i];
      }
      shown += ']';
      return Status::FromText("failed entry " + shown + " does not have two elements");
    }
    out.push_back({std::move(texts[0]), std::move(texts[1])});
  }
  return Status();
}

// Adds to `out` without clearing it, and after an error the attributes and kinds read so far
// remain. If a kind occurs twice under one attribute, the later list replaces the earlier one,
// since DecodeFailedList clears its target.
Status DecodeFailedOperations(element value, FailedOperations& out) {
  if (value.type() == ET::NULL_VALUE) return Status();
  if (value.type() != ET::OBJECT) return NotA("an object", value);
  for (auto attr : ObjectOf(value)) {
    // A null attribute gets no key at all, whereas a null kind further down gets a key with an
    // empty list.
    if (attr.value.type() == ET::NULL_VALUE) continue;
    if (attr.value.type() != ET::OBJECT) return NotA("an object", attr.value);
    auto& kinds = out[std::string(attr.key)];
    for (auto kind : ObjectOf(attr.value)) {
      Status s = DecodeFailedList(kind.value, kinds[std::string(kind.key)]);
      if (!s.ok()) return s;
    }
  }
  return Status();
}

}  // namespace freeipa::detail

namespace freeipa {

namespace {

// `key` is the key of the name sent; what the entry lists keys as stored.
bool Lists(const Json& value, const std::string& kind, const std::string& key) {
  // A single string is compared like a list of one. Stored values are keyed with MemberNameKey, so
  // `key` has to be in that same form to match.
  if (value.kind() == Json::Kind::kString) return MemberNameKey(kind, value.as_string()) == key;
  if (value.kind() != Json::Kind::kArray) return false;
  const auto& list = value.as_array();
  return std::any_of(list.begin(), list.end(), [&](const Json& v) {
    return v.kind() == Json::Kind::kString && MemberNameKey(kind, v.as_string()) == key;
  });
}

// Bare names are lower-cased by FreeIPA, the entry's own lists are not. A
// name the parent keeps as an external member is held as well.
bool ListedIn(const Json* result, const std::string& attr, const std::string& kind, const std::string& name,
              const SentMemberKey& sent_key) {
  if (result == nullptr || result->kind() != Json::Kind::kObject) return false;
  const auto& entry = result->as_object();
  // Only the sent name goes through the caller's function; stored values do not. An empty function
  // falls back to MemberNameKey, which treats both sides alike.
  const std::string name_key = sent_key ? sent_key(kind, name) : MemberNameKey(kind, name);
  auto held = [&](const std::string& key) {
    auto it = entry.find(key);
    return it != entry.end() && Lists(it->second, kind, name_key);
  };
  const std::string_view external = ExternalMemberAttribute(attr, kind);
  // For attribute "memberuser" and kind "user" this looks under "memberuser_user" first, then
  // under the external attribute if that relation has one.
  return held(attr + "_" + kind) || (!external.empty() && held(std::string(external)));
}

// Decides by the reason when there is one and consults the entry only for bare names. With no
// entry, a bare name therefore counts as refused.
bool AlreadyThere(const failedOperation& op, const Json* result, const std::string& attr, const std::string& kind,
                  const SentMemberKey& sent_key = nullptr) {
  if (op.Reason.empty()) return ListedIn(result, attr, kind, op.Name, sent_key);
  return op.Reason.find("already a member") != std::string::npos;
}

std::vector<RefusedMember> Refused(const FailedOperations& failed, const Json* result,
                                   const SentMemberKey& sent_key = nullptr) {
  std::vector<RefusedMember> out;
  for (const auto& [attr, kinds] : failed) {
    for (const auto& [kind, list] : kinds) {
      for (const failedOperation& op : list) {
        if (!AlreadyThere(op, result, attr, kind, sent_key)) out.push_back({attr, kind, op.Name, op.Reason});
      }
    }
  }
  return out;
}

// Filters like Refused but keeps the nested shape. The list is created before its entries are
// tested, so a kind whose failures are all dropped still appears, empty.
FailedOperations Only(const FailedOperations& failed, const Json* result) {
  FailedOperations out;
  for (const auto& [attr, kinds] : failed) {
    for (const auto& [kind, list] : kinds) {
      auto& kept = out[attr][kind];
      for (const failedOperation& op : list) {
        if (!AlreadyThere(op, result, attr, kind)) kept.push_back(op);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed) { return Refused(failed, nullptr); }

// Looks at the reason text alone, so a bare name, whose reason is empty, gives false.
bool NotAMember(const RefusedMember& member) { return member.Reason.find("not a member") != std::string::npos; }

std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed, const Json& result) {
  return Refused(failed, &result);
}

std::vector<RefusedMember> RefusedMembers(const FailedOperations& failed, const Json& result,
                                          const SentMemberKey& sent_key) {
  return Refused(failed, &result, sent_key);
}

FailedOperations OnlyRefused(const FailedOperations& failed) { return Only(failed, nullptr); }

// Asks about the entry, not about the failures: the report only supplies the attributes to search.
// An attribute counts as soon as it has the kind as a key, even with an empty list.
bool StillListed(const FailedOperations& failed, const Json& result, const std::string& kind,
                 const std::string& name, const SentMemberKey& sent_key) {
  return std::any_of(failed.begin(), failed.end(), [&](const auto& attr_kinds) {
    return attr_kinds.second.count(kind) > 0 && ListedIn(&result, attr_kinds.first, kind, name, sent_key);
  });
}

FailedOperations OnlyRefused(const FailedOperations& failed, const Json& result) { return Only(failed, &result); }

// Joins the two outer keys, so member and user become "member/user". Skipping empty lists means
// that an empty result stands for no failures.
fromRootFailedOperations FailedOperations::GetFailures() const {
  fromRootFailedOperations flat;
  for (const auto& [attr, kinds] : *this) {
    for (const auto& [kind, list] : kinds) {
      if (list.empty()) continue;
      failedOperations& dst = flat[attr + "/" + kind];
      dst.insert(dst.end(), list.begin(), list.end());
    }
  }
  return flat;
}

std::string fromRootFailedOperations::String() const {
  std::map<std::string, std::string> byMember;
  for (const auto& [key, list] : *this) {
    // Assignment lets the last reason win when a name occurs twice under one key. The map also
    // sorts the output by the full "attribute/kind/name" text.
    for (const failedOperation& op : list) byMember[key + "/" + op.Name] = op.Reason;
  }
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : byMember) {
    if (!first) out += ' ';
    first = false;
    out += k + ":" + v;
  }
  return out + "]";
}

std::string FailedOperations::Format() const {
  std::string out = "map[";
  bool firstAttr = true;
  for (const auto& [attr, kinds] : *this) {
    if (!firstAttr) out += ' ';
    firstAttr = false;
    out += attr + ":map[";
    bool firstKind = true;
    for (const auto& [kind, list] : kinds) {
      if (!firstKind) out += ' ';
      firstKind = false;
      out += kind + ":[";
      for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ' ';
        // The blank is written even when the reason is empty, so the bare name jdoe prints as
        // "{jdoe }".
        out += "{" + list[i].Name + " " + list[i].Reason + "}";
      }
      out += "]";
    }
    out += "]";
  }
  return out + "]";
}

}  // namespace freeipa
