/*
 * Builds the message for a reply value that does not fit its member. Refuse joins three parts: the
 * field name, what arrived as worded by Describe, and what would have been accepted, taken from
 * the member's category or from the count rule that was broken. The wording names kinds and counts
 * and leaves out the value's content. KindOf has one overload for simdjson elements and one for
 * Json, and both use the same phrases and the same list of tagged objects.
 */
#include "refusal.h"

#include <string>
#include <string_view>

#include "freeipa/json.h"
#include "json_reader.h"

namespace freeipa::detail {
namespace {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;

// FreeIPA's typed values travel as one-key objects; naming the key says
// what the server sent without showing it.
const char* TaggedKind(std::string_view key) {
  // Any other key gives null, and the callers then fall back to "an object".
  if (key == "__base64__") return "a __base64__ object (bytes)";
  if (key == "__datetime__") return "a __datetime__ object (a time)";
  if (key == "__dns_name__") return "a __dns_name__ object (a DNS name)";
  return nullptr;
}

const char* TaggedKind(element e) {
  auto object = ObjectOf(e);
  // The size is checked before begin() is dereferenced, which an empty object would not allow. An
  // object with a second key beside "__base64__" is a plain object.
  return object.size() == 1 ? TaggedKind((*object.begin()).key) : nullptr;
}

// What each category takes, for the type refusal.
const char* Expected(Category c) {
  using C = Category;
  // There is no default case, so a compiler that checks switches can point out a category added
  // without its wording; the return below covers values outside the enum.
  switch (c) {
    case C::kRequiredText: return "a string, or an array of one string";
    case C::kOptionalText: return "a string, or an array of at most one string";
    case C::kOptionalFlag: return "a boolean, or an array of at most one boolean or boolean word";
    case C::kOptionalInteger: return "an array of at most one decimal string";
    case C::kRequiredInteger: return "an array of one decimal string";
    case C::kOptionalTime: return "an array of at most one __datetime__ object";
    case C::kRequiredTime: return "an array of one __datetime__ object";
    case C::kTextList:
    case C::kRequiredTextList: return "a string, or an array of strings";
    case C::kRawList: return "a value, or an array without null";
    case C::kOptionalNumber: return "a number, or an array of at most one number";
    case C::kRawValue:
    case C::kOptionalRawValue:
    case C::kLenientRawList: return "a value";
    case C::kRequiredSerial: return "a serial number (a whole number or a string of digits), or an array of one";
    case C::kRequiredCertTime:
      return "a certificate date string or a __datetime__ object, or an array of one";
    case C::kOptionalScalarInteger: return "a 64-bit whole number or a decimal string, or an array of at most one";
  }
  return "a value";
}

std::string Describe(const Received& got) {
  if (!got.value) return "no value";
  std::string out;
  // The offending element is more telling than the array's length, so it comes first: for ["a", 5]
  // with the element set to 5 this gives "an array holding a number".
  if (got.element) {
    out = "an array holding " + KindOf(*got.element);
  } else if (got.value->type() == ET::ARRAY) {
    const size_t n = ArrayOf(*got.value).size();
    // One element reads "an array of 1 element", three read "an array of 3 elements".
    out = n == 0 ? "an empty array" : "an array of " + std::to_string(n) + (n == 1 ? " element" : " elements");
  } else {
    out = KindOf(*got.value);
  }
  // The flaw continues the phrase: "a string" with "is not a decimal integer" becomes "a string
  // that is not a decimal integer".
  if (got.flaw) out += std::string(" that ") + got.flaw;
  return out;
}

}  // namespace

std::string KindOf(element e) {
  // The three number types share one wording, as the difference between them is simdjson's and not
  // JSON's.
  switch (e.type()) {
    case ET::STRING: return "a string";
    case ET::INT64:
    case ET::UINT64:
    case ET::DOUBLE: return "a number";
    case ET::BOOL: return "a boolean";
    case ET::NULL_VALUE: return "null";
    case ET::ARRAY: return ArrayOf(e).size() == 0 ? "an empty array" : "an array";
    case ET::OBJECT: {
      const char* tagged = TaggedKind(e);
      return tagged ? tagged : "an object";
    }
  }
  return "a value";
}

Status Refuse(const MemberInfo& member, const Received& got, Refusal refusal) {
  std::string msg = "unexpected value for field ";
  msg += member.name;
  msg += ": got ";
  msg += Describe(got);
  msg += "; expected ";
  // Only a type refusal looks at the category. Three elements under kAtMostOne end as "got an
  // array of 3 elements; expected at most one element", whatever the category is.
  switch (refusal) {
    case Refusal::kType: msg += Expected(member.category); break;
    case Refusal::kExactlyOne: msg += "exactly one element"; break;
    case Refusal::kAtMostOne: msg += "at most one element"; break;
    case Refusal::kAtLeastOne: msg += "at least one element"; break;
  }
  return Status::FromText(std::move(msg));
}

}  // namespace freeipa::detail

namespace freeipa {

std::string KindOf(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::kString: return "a string";
    case Json::Kind::kNumber: return "a number";
    case Json::Kind::kBool: return "a boolean";
    case Json::Kind::kNull: return "null";
    case Json::Kind::kArray: return v.as_array().empty() ? "an empty array" : "an array";
    case Json::Kind::kObject: {
      const auto& object = v.as_object();
      // The key lookup takes a string_view, so the same tagged names apply here as to simdjson
      // elements.
      const char* tagged = object.size() == 1 ? detail::TaggedKind(object.begin()->first) : nullptr;
      return tagged ? tagged : "an object";
    }
  }
  return "a value";
}

}  // namespace freeipa
