// Schemas as they travel on the wire: what Terraform sees of a provider,
// resource or data source, and nothing of how a provider plans. Two schemas
// compare equal exactly when Terraform would be told the same thing, which
// is what a multiplexer needs to check its providers agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/value/type.h"

namespace plugin::server {

enum class DescriptionKind { kPlain, kMarkdown };

struct Attribute {
  std::string name;
  tf::Type type;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  std::string description;
  DescriptionKind description_kind = DescriptionKind::kPlain;
  bool deprecated = false;
  std::string deprecation_message;

  friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Block {
  // Kept sorted by name (SortedByName) so that equal blocks compare equal.
  std::vector<Attribute> attributes;
  std::string description;
  DescriptionKind description_kind = DescriptionKind::kPlain;
  bool deprecated = false;
  std::string deprecation_message;

  friend bool operator==(const Block&, const Block&) = default;
};

struct Schema {
  int64_t version = 0;
  Block block;

  // The object type of a whole configuration, plan or state.
  tf::Type ObjectType() const;
  const Attribute* Find(const std::string& name) const;
  // The same schema with its attributes ordered by name.
  Schema SortedByName() const;

  friend bool operator==(const Schema&, const Schema&) = default;
};

// One line per difference between two schemas ("attribute \"password\":
// sensitive false, true"), empty when they are equal: the text a
// multiplexer shows when its providers disagree.
std::string SchemaDifference(const Schema& a, const Schema& b);

}  // namespace plugin::server
