/*
 * Checks that span several root attributes of one configuration: not more than one set, or at
 * least one set. Both validators read their attributes by name through Lookup, which reports a
 * failed read itself and returns nothing, so a validator has only to decide what a missing result
 * means for its rule. They differ on unknown values: the first does not count them as set, the
 * second accepts them as possibly set.
 */
#include "plugin/framework/config_validators.h"

#include <cctype>
#include <optional>

namespace fw {

namespace {

// Names a and b give "[a,b]"; an empty list gives "[]".
std::string ExpressionList(const std::vector<std::string>& attributes) {
  std::string out = "[";
  for (size_t i = 0; i < attributes.size(); ++i) out += (i > 0 ? "," : "") + attributes[i];
  return out + "]";
}

// Lets a description that starts in lower case open a diagnostic. The cast to unsigned char is
// needed because toupper is undefined for negative char values.
std::string Capitalized(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The attribute's configured value, or nullopt (with a diagnostic) when the
// schema has no such attribute.
std::optional<tf::Value> Lookup(const Data& config, const std::string& name, tf::Diagnostics& diags) {
  // Tested before the read so that a misspelt name gets this message and not the general read
  // error of GetAttributeValue.
  if (config.type().attribute_type(name) == nullptr) {
    diags.add_error(
        "Invalid Path Expression for Schema",
        "The Terraform Provider unexpectedly provided a path expression that does not match the "
        "current schema. This can happen if the path expression does not correctly follow the schema "
        "in structure or types. Please report this to the provider developers.\n\nPath Expression: " +
            name);
    return std::nullopt;
  }
  // Collected apart from diags, which may already hold errors from earlier names; has_error must
  // speak for this read alone.
  tf::Diagnostics read;
  tf::Value v = config.GetAttributeValue(tf::Path::Root(name), read);
  diags.append(read);
  if (read.has_error()) return std::nullopt;
  return v;
}

class ConflictingValidator final : public ConfigValidator {
 public:
  explicit ConflictingValidator(std::vector<std::string> attributes) : attributes_(std::move(attributes)) {}

  std::string Description() const override {
    return "these attributes cannot be configured together: " + ExpressionList(attributes_);
  }
  std::string MarkdownDescription() const override { return Description(); }

  void Validate(const Data& config, tf::Diagnostics& diags) const override {
    std::vector<std::string> configured;
    for (const auto& name : attributes_) {
      auto v = Lookup(config, name, diags);
      // An unknown value may still turn out null, so it does not count yet. With a = "x" and b
      // unknown nothing is reported; with a = "x" and b = "y" the error is bound to a, the first
      // in declaration order.
      if (v && v->is_known() && !v->is_null()) configured.push_back(name);
    }
    if (configured.size() > 1) {
      diags.add_attribute_error(tf::Path::Root(configured.front()), "Invalid Attribute Combination",
                                Capitalized(Description()));
    }
  }

 private:
  std::vector<std::string> attributes_;
};

class AtLeastOneOfValidator final : public ConfigValidator {
 public:
  explicit AtLeastOneOfValidator(std::vector<std::string> attributes) : attributes_(std::move(attributes)) {}

  std::string Description() const override {
    return "At least one of these attributes must be configured: " + ExpressionList(attributes_);
  }
  std::string MarkdownDescription() const override { return Description(); }

  void Validate(const Data& config, tf::Diagnostics& diags) const override {
    bool any_invalid = false;
    for (const auto& name : attributes_) {
      auto v = Lookup(config, name, diags);
      if (!v) {
        any_invalid = true;
        continue;
      }
      // One set or unknown value settles it; later names are not read.
      if (!v->is_known() || !v->is_null()) return;
    }
    // A name that could not be read has already been reported, and whether it was set cannot be
    // told, so the missing-attribute error is held back. It carries no path, as there is no set
    // attribute to point at. An empty name list also ends here with the error.
    if (!any_invalid) diags.add_error("Missing Attribute Configuration", Description());
  }

 private:
  std::vector<std::string> attributes_;
};

}  // namespace

ConfigValidatorPtr Conflicting(std::vector<std::string> attributes) {
  return std::make_shared<ConflictingValidator>(std::move(attributes));
}

ConfigValidatorPtr AtLeastOneOf(std::vector<std::string> attributes) {
  return std::make_shared<AtLeastOneOfValidator>(std::move(attributes));
}

}  // namespace fw
