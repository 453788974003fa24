/*
 * Builds attribute definitions and checks finished schemas before use. The Static functions pair a
 * value with its description text, and the chained setters fill in an attribute that starts with
 * only a name and a kind. Setters do no checking, so contradictory flags or an unsuitable default
 * are accepted until CheckSchema walks the attributes. It gathers problems as diagnostics instead
 * of stopping at the first. ObjectType and Find then serve lookups on the result.
 */
#include "plugin/framework/schema.h"

#include <map>
#include <set>

#include "plugin/framework/internal/schema_checks.h"
#include "plugin/value/go_text.h"
#include "plugin/value/integer_conversion.h"

namespace fw {

namespace {

// The two texts differ only in the backquotes around the value: StaticBool(false) gives "value
// defaults to false" in the plain one.
Default MakeDefault(tf::Value v, const std::string& text) {
  return Default{std::move(v), "value defaults to " + text, "value defaults to `" + text + "`"};
}

// Commas carry no space after them, and an empty list gives []. Items go through GoQuote, so a
// comma inside an item cannot be taken for a separator.
std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += tf::GoQuote(items[i]);
  }
  return out + "]";
}

// Compares against ASCII ranges, independent of locale. The empty test comes first because name[0]
// is read next. So _id and user_2 pass, while 2fa and Name fail.
bool ValidName(const std::string& name) {
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_')) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Data sources share the resource set. A resource may thus have an attribute called version but
// not count, and for a provider it is the reverse.
const std::set<std::string>& ReservedNames(SchemaOwner owner) {
  static const std::set<std::string> kProvider = {"alias", "version"};
  static const std::set<std::string> kResource = {"connection", "count",    "depends_on", "for_each",
                                                  "lifecycle",  "provider", "provisioner"};
  return owner == SchemaOwner::kProvider ? kProvider : kResource;
}

std::string KindName(AttributeKind kind) {
  switch (kind) {
    case AttributeKind::kString:
      return "string";
    case AttributeKind::kBool:
      return "bool";
    case AttributeKind::kInt32:
      return "32-bit integer";
    case AttributeKind::kInt64:
      return "64-bit integer";
    case AttributeKind::kNumber:
      return "number";
    case AttributeKind::kStringList:
      return "list of strings";
    case AttributeKind::kStringSet:
      return "set of strings";
  }
  // Reached only by a value outside the enumerators; leaving out a default label lets compilers
  // warn when a new kind is not handled above.
  return "value";
}

// Both integer kinds are numbers to Terraform: a default must also be a
// whole number the attribute's width can hold, or every plan would carry a
// value the resource cannot read.
bool DefaultFits(const Attribute& a) {
  const tf::Value& v = a.default_value->value;
  // Must stay ahead of the number conversions, which need a known value of number type.
  if (v.type() != a.type() || !v.is_wholly_known()) return false;
  // A null of the right type is accepted and has no number to convert, so it returns before
  // as_number.
  if (v.is_null()) return true;
  // The type test cannot tell the widths apart: StaticInt64(3000000000) on an Int32 attribute has
  // the right type but exceeds 2147483647, so this conversion rejects it.
  if (a.kind == AttributeKind::kInt32) return tf::NumberToInt32(v.as_number()).ok();
  if (a.kind == AttributeKind::kInt64) return tf::NumberToInt64(v.as_number()).ok();
  return true;
}

constexpr const char* kProviderIssue =
    " This is always an issue with the provider and should be reported to the provider developers.";

// The name, flag, default and modifier checks are independent, so one attribute can collect
// several errors in one pass.
void CheckAttribute(const Attribute& a, SchemaOwner owner, tf::Diagnostics& diags) {
  tf::Path at = tf::Path::Root(a.name);
  if (!ValidName(a.name)) {
    diags.add_attribute_error(
        at, "Invalid Attribute/Block Name",
        "When validating the schema, an implementation issue was found." + std::string(kProviderIssue) +
            "\n\n" + tf::GoQuote(a.name) +
            " is an invalid attribute/block name. Names must only contain lowercase "
            "alphanumeric characters (a-z, 0-9) and underscores (_), and must not start "
            "with a number.");
  }
  if (ReservedNames(owner).count(a.name) > 0) {
    diags.add_attribute_error(
        at, "Reserved Root Attribute/Block Name",
        "When validating the schema, an implementation issue was found." + std::string(kProviderIssue) +
            "\n\n" + tf::GoQuote(a.name) +
            " is a reserved root attribute/block name. This is to prevent practitioners "
            "from needing special Terraform configuration syntax.");
  }
  // Required must stand alone; otherwise at least one of Optional and Computed is needed. No flags
  // at all fails, as does Required with Optional, while Optional with Computed passes.
  bool flags_ok = (a.required && !a.optional && !a.computed) || (!a.required && (a.optional || a.computed));
  // Narrows the rule for providers, where even Optional with Computed is refused.
  if (owner == SchemaOwner::kProvider && a.computed) flags_ok = false;
  if (!flags_ok) {
    diags.add_attribute_error(
        at, "Invalid Attribute Definition",
        "Attribute " + tf::GoQuote(a.name) +
            " must set Required, Optional or Computed (Optional may be combined with Computed, and provider "
            "attributes cannot be Computed)." +
            kProviderIssue);
  }
  // At most one of these three errors is reported. The owner is tested first, so a default on a
  // provider attribute is not also blamed for lacking Computed.
  if (a.default_value) {
    if (owner != SchemaOwner::kResource) {
      diags.add_attribute_error(at, "Invalid Attribute Definition",
                                "Attribute " + tf::GoQuote(a.name) +
                                    " has a default, which only resource attributes can have." +
                                    kProviderIssue);
    } else if (!a.computed) {
      diags.add_attribute_error(
          at, "Schema Using Attribute Default For Non-Computed Attribute",
          "Attribute " + tf::GoQuote(a.name) +
              " must be computed when using default. This is an issue with the provider "
              "and should be reported to the provider developers.");
    } else if (!DefaultFits(a)) {
      diags.add_attribute_error(at, "Invalid Attribute Definition",
                                "Attribute " + tf::GoQuote(a.name) + " has the default " +
                                    a.default_value->value.to_string() + ", which is not a " +
                                    KindName(a.kind) + "." + kProviderIssue);
    }
  }
  if (!a.plan_modifiers.empty() && owner != SchemaOwner::kResource) {
    diags.add_attribute_error(at, "Invalid Attribute Definition",
                              "Attribute " + tf::GoQuote(a.name) +
                                  " has plan modifiers, which only resource attributes can have." +
                                  kProviderIssue);
  }
}

}  // namespace

// Int32, Int64 and Number collapse into one type, so the kind cannot be recovered from the type;
// width checks have to look at the kind.
tf::Type TypeOf(AttributeKind kind) {
  switch (kind) {
    case AttributeKind::kString:
      return tf::Type::String();
    case AttributeKind::kBool:
      return tf::Type::Bool();
    case AttributeKind::kInt32:
    case AttributeKind::kInt64:
    case AttributeKind::kNumber:
      return tf::Type::Number();
    case AttributeKind::kStringList:
      return tf::Type::List(tf::Type::String());
    case AttributeKind::kStringSet:
      return tf::Type::Set(tf::Type::String());
  }
  return tf::Type::Dynamic();
}

Default StaticString(std::string v) {
  // Copied before the call because v is moved inside it, and the order in which arguments are
  // evaluated is unspecified.
  std::string text = v;
  return MakeDefault(tf::Value::StringVal(std::move(v)), text);
}

Default StaticBool(bool v) { return MakeDefault(tf::Value::BoolVal(v), v ? "true" : "false"); }

Default StaticInt32(int32_t v) {
  // Widened to 64 bits explicitly, so both integer defaults build their Number from the same type.
  return MakeDefault(tf::Value::NumberVal(tf::Number(static_cast<int64_t>(v))), std::to_string(v));
}

Default StaticInt64(int64_t v) { return MakeDefault(tf::Value::NumberVal(tf::Number(v)), std::to_string(v)); }

Default StaticStringList(std::vector<std::string> v) {
  // Here v is passed without a move, so both arguments can read it in either order.
  return MakeDefault(tf::Value::StringList(v), ListText(v));
}

Default StaticStringSet(std::vector<std::string> v) {
  return MakeDefault(tf::Value::StringSet(v), ListText(v));
}

// The setters are callable only on temporaries, as in Attribute::String("id").Computed(). Each
// changes the object and moves it into the returned one, so a named attribute needs std::move and
// should be reassigned from the result.
Attribute Attribute::Required() && {
  required = true;
  return std::move(*this);
}

Attribute Attribute::Optional() && {
  optional = true;
  return std::move(*this);
}

Attribute Attribute::Computed() && {
  computed = true;
  return std::move(*this);
}

Attribute Attribute::Sensitive() && {
  sensitive = true;
  return std::move(*this);
}

Attribute Attribute::Description(std::string text) && {
  description = std::move(text);
  return std::move(*this);
}

Attribute Attribute::MarkdownDescription(std::string text) && {
  markdown_description = std::move(text);
  return std::move(*this);
}

Attribute Attribute::DeprecationMessage(std::string text) && {
  deprecation_message = std::move(text);
  return std::move(*this);
}

// The parameter is spelled fw::Default because, within Attribute, the plain name finds this method
// instead of the struct.
Attribute Attribute::Default(fw::Default d) && {
  default_value = std::move(d);
  return std::move(*this);
}

Attribute Attribute::PlanModifiers(std::vector<PlanModifierPtr> m) && {
  // Replaces the whole list, so a second call drops the modifiers given by the first.
  plan_modifiers = std::move(m);
  return std::move(*this);
}

tf::Type Schema::ObjectType() const {
  std::map<std::string, tf::Type> types;
  // On a repeated name emplace keeps the first type; CheckSchema reports such duplicates as
  // errors.
  for (const auto& a : attributes) types.emplace(a.name, a.type());
  return tf::Type::Object(std::move(types));
}

// Linear search giving the first match, or null when there is none. The pointer refers into the
// attributes vector, so changing that vector or destroying the schema invalidates it.
const Attribute* Schema::Find(const std::string& name) const {
  for (const auto& a : attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// An empty result means no problem was found. The owner selects the reserved names and decides
// whether computed attributes, defaults and plan modifiers are allowed.
tf::Diagnostics CheckSchema(const Schema& schema, SchemaOwner owner) {
  tf::Diagnostics diags;
  std::set<std::string> seen;
  for (const auto& a : schema.attributes) {
    // insert reports false from the second occurrence on, so a name used three times gives two
    // errors. Repeated attributes still go through the full check below.
    if (!seen.insert(a.name).second) {
      diags.add_attribute_error(
          tf::Path::Root(a.name), "Invalid Attribute Definition",
          "Attribute " + tf::GoQuote(a.name) + " is defined more than once." + kProviderIssue);
    }
    CheckAttribute(a, owner, diags);
  }
  // Tested once per schema and for each kind of owner; the initial version 0 passes.
  if (schema.version < 0) {
    diags.add_error("Invalid Schema Version",
                    "The schema version must not be negative." + std::string(kProviderIssue));
  }
  return diags;
}

}  // namespace fw
