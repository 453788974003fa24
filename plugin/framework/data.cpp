/*
 * Keeps one Terraform object together with its schema type and its kind (configuration, plan or
 * state), and moves it to and from C++ models. A model is seen as slots, each a key with a pointer
 * to a typed field; ReadSlots fills the fields from the object and WriteSlots builds a new object
 * from them. The attribute functions work on a single path instead. Problems are handed back as
 * diagnostics, and both write functions replace the stored value only after their checks have
 * passed.
 */
#include "plugin/framework/data.h"

#include <map>
#include <set>

#include "plugin/value/path_access.h"

namespace fw {

namespace {

// Starts with a space and ends with a blank line because it is joined between a finished sentence
// and the cause.
constexpr const char* kReportToDeveloper =
    " This is always an error in the provider. Please report the following to the provider developer:\n\n";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i > 0 ? ", " : "") + names[i];
  return out;
}

// Which keys one side has and the other lacks, in the framework's words.
std::string Mismatch(const std::vector<std::string>& only_model,
                     const std::vector<std::string>& only_object) {
  std::string out = "mismatch between struct and object:";
  if (!only_model.empty())
    out += " Struct defines fields not found in object: " + JoinNames(only_model) + ".";
  if (!only_object.empty())
    out += " Object defines fields not found in struct: " + JoinNames(only_object) + ".";
  return out;
}

// Compares both directions and returns an empty string when the keys agree. Slots id and name
// against attributes id and tags report name as missing from the object and tags as missing from
// the struct. It is a template so that readable and const slots share it.
template <class Slots>
std::string KeyMismatch(const Slots& slots, const tf::Type& type) {
  std::set<std::string> keys;
  std::vector<std::string> only_model, only_object;
  for (const auto& s : slots) {
    keys.emplace(s.key);
    if (type.attribute_type(std::string(s.key)) == nullptr) only_model.emplace_back(s.key);
  }
  for (const auto& [name, t] : type.attribute_types()) {
    if (keys.count(name) == 0) only_object.push_back(name);
  }
  if (only_model.empty() && only_object.empty()) return {};
  return Mismatch(only_model, only_object);
}

// A path ties the error to one attribute; nullopt is for errors about the object as a whole.
void AddConversionError(tf::Diagnostics& diags, std::optional<tf::Path> path, const std::string& cause) {
  tf::Diagnostic d;
  d.summary = "Value Conversion Error";
  d.detail = std::string("An unexpected error was encountered trying to convert the Terraform value.") +
             kReportToDeveloper + cause;
  d.attribute = std::move(path);
  diags.add(std::move(d));
}

}  // namespace

std::string KindTitle(Data::Kind kind) {
  switch (kind) {
    case Data::Kind::kConfiguration:
      return "Configuration";
    case Data::Kind::kPlan:
      return "Plan";
    case Data::Kind::kState:
      return "State";
  }
  // Reached only by a value outside the enumerators. Having no default case lets compilers warn
  // when a new kind is not handled above.
  return "";
}

// Starts as a null object, which ReadSlots refuses until something is written. The type is copied
// into type_ and moved only into value_, so type_ has to stay declared before value_.
Data::Data(Kind kind, tf::Type type) : kind_(kind), type_(type), value_(tf::Value::Null(std::move(type))) {}

Data::Data(Kind kind, tf::Type type, tf::Value value)
    : kind_(kind), type_(std::move(type)), value_(std::move(value)) {}

// Fills the model field by field. A field that fails to convert keeps its old value while the
// others are still assigned, so after an error the model may be partly filled and must not be used
// without looking at the diagnostics.
tf::Diagnostics Data::ReadSlots(std::span<const Slot> slots) const {
  tf::Diagnostics diags;
  if (value_.is_null() || !value_.is_known()) {
    AddConversionError(diags, std::nullopt,
                       value_.is_null()
                           ? "Received null value, however the target type cannot handle null values."
                           : "Received unknown value, however the target type cannot handle unknown values.");
    return diags;
  }
  // Checked against the value's own type. Past this point each slot key names an attribute, which
  // the dereference in the loop below depends on.
  if (std::string m = KeyMismatch(slots, value_.type()); !m.empty()) {
    AddConversionError(diags, std::nullopt, m);
    return diags;
  }
  for (const auto& slot : slots) {
    tf::Value raw = *value_.attribute(std::string(slot.key));
    std::visit(
        [&](auto* target) {
          using V = std::remove_pointer_t<decltype(target)>;
          // The slot's pointer type selects the conversion. A failure is recorded and the loop
          // goes on, so one call reports all the fields that do not fit.
          auto v = V::FromTerraform(raw);
          if (v.ok()) {
            *target = std::move(*v);
          } else {
            AddConversionError(diags, tf::Path::Root(std::string(slot.key)), v.error().to_string());
          }
        },
        slot.ref);
  }
  return diags;
}

// All or nothing: the new object is put together on the side, and one mismatch leaves the stored
// value as it was.
tf::Diagnostics Data::WriteSlots(std::span<const ConstSlot> slots) {
  tf::Diagnostics diags;
  if (std::string m = KeyMismatch(slots, type_); !m.empty()) {
    AddConversionError(diags, std::nullopt, m);
    return diags;
  }
  std::map<std::string, tf::Value> attributes;
  for (const auto& slot : slots) {
    tf::Value v = std::visit([](const auto* source) { return source->ToTerraform(); }, slot.ref);
    const tf::Type& want = *type_.attribute_type(std::string(slot.key));
    // Types must be equal, with no conversion: a model field holding a string for a number
    // attribute is an error. The loop continues, so further mismatches are reported in the same
    // call.
    if (v.type() != want) {
      AddConversionError(diags, tf::Path::Root(std::string(slot.key)),
                         "the model holds a " + v.type().friendly_name() + " where the schema has a " +
                             want.friendly_name());
      continue;
    }
    attributes.emplace(std::string(slot.key), std::move(v));
  }
  if (!diags.has_error()) value_ = tf::Value::ObjectValOfType(type_, std::move(attributes));
  return diags;
}

// On failure the result is a default-constructed value, which does not by itself say that the read
// failed; callers have to look at diags, as Lookup in the configuration validators does.
tf::Value Data::GetAttributeValue(const tf::Path& path, tf::Diagnostics& diags) const {
  auto v = tf::GetAtPath(value_, path);
  if (!v.ok()) {
    diags.add_attribute_error(path, KindTitle(kind_) + " Read Error",
                              "An unexpected error was encountered trying to read an attribute from the " +
                                  Lower(KindTitle(kind_)) + "." + kReportToDeveloper + v.error().to_string());
    return tf::Value();
  }
  return *v;
}

// For a value that was found but could not be converted, unlike the error in GetAttributeValue,
// where the lookup itself failed.
void Data::AddReadError(const tf::Path& path, const tf::Error& error, tf::Diagnostics& diags) const {
  diags.add_attribute_error(
      path, KindTitle(kind_) + " Read Error",
      "An unexpected error was encountered trying to convert an attribute value from the " +
          Lower(KindTitle(kind_)) + "." + kReportToDeveloper + "Error: " + error.to_string());
}

tf::Diagnostics Data::SetAttributeValue(const tf::Path& path, tf::Value v) {
  tf::Diagnostics diags;
  std::string title = KindTitle(kind_) + " Write Error";
  std::string intro = "An unexpected error was encountered trying to write an attribute to the " +
                      Lower(KindTitle(kind_)) + "." + kReportToDeveloper;
  // The current value tells the type the schema wants at this path.
  auto current = tf::GetAtPath(tf::Value::Null(type_), path);
  // The lookup runs on a null of the schema type and not on value_, so the expected type does not
  // depend on what is stored at the moment.
  if (!current.ok()) {
    diags.add_attribute_error(path, title, intro + current.error().to_string());
    return diags;
  }
  if (current->type() != v.type()) {
    diags.add_attribute_error(
        path, title,
        intro + "expected " + current->type().friendly_name() + ", got " + v.type().friendly_name());
    return diags;
  }
  // The constructor taking a value does not compare it with the type. If the two differ, the write
  // starts from a null object of the schema type, and the earlier content is not carried over.
  tf::Value base = value_.type() == type_ ? value_ : tf::Value::Null(type_);
  auto updated = tf::SetAtPath(base, path, std::move(v));
  if (!updated.ok()) {
    diags.add_attribute_error(path, title, intro + updated.error().to_string());
    return diags;
  }
  value_ = std::move(*updated);
  return diags;
}

}  // namespace fw
