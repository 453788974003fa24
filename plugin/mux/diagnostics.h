// What the multiplexer tells Terraform when its servers do not fit together
// or a request names a type none of them serves.
#pragma once

#include <string>

#include "plugin/value/diagnostics.h"

namespace mux {

enum class TypeKind { kResource, kDataSource };

tf::Diagnostic DuplicateType(TypeKind kind, const std::string& type_name);
tf::Diagnostic MissingType(TypeKind kind, const std::string& type_name);
// `difference` is the text of plugin::server::SchemaDifference.
tf::Diagnostic DifferingProviderSchema(const std::string& difference);
tf::Diagnostic DifferingProviderMetaSchema(const std::string& difference);

}  // namespace mux
