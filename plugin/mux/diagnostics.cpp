/*
 * Builds the error diagnostics for servers that clash and for types that no server declares. Each
 * public function puts together a general sentence, the shared kReport text and a last line naming
 * the type or the difference, and passes the result to Error, which sets the severity. The
 * multiplexer's tests compare these texts in full, so a change of wording or spacing here must be
 * made there too.
 */
#include "plugin/mux/diagnostics.h"

namespace mux {
namespace {

constexpr const char* kCombination = "Invalid Provider Server Combination";
// The blank line at the end sets the specific part, such as "Duplicate resource type: ...", apart
// as a paragraph of its own.
constexpr const char* kReport =
    "This is always an issue in the provider implementation and should be reported to the provider "
    "developers.\n\n";

std::string KindName(TypeKind kind) { return kind == TypeKind::kResource ? "resource" : "data source"; }

tf::Diagnostic Error(std::string summary, std::string detail) {
  return tf::Diagnostic{.severity = tf::Severity::kError, .summary = std::move(summary), .detail = std::move(detail)};
}

}  // namespace

tf::Diagnostic DuplicateType(TypeKind kind, const std::string& type_name) {
  const std::string name = KindName(kind);
  std::string capitalised = name;
  // Relies on KindName starting with a lower-case ASCII letter: 'd' is 100, and 100 - 97 + 65 is
  // 68, 'D', so "data source" becomes "Data source".
  capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
  return Error(kCombination, "The combined provider has multiple implementations of the same " + name +
                                 " type across underlying providers. " + capitalised +
                                 " types must be implemented by only one underlying provider. " + kReport +
                                 "Duplicate " + name + " type: " + type_name);
}

tf::Diagnostic MissingType(TypeKind kind, const std::string& type_name) {
  const std::string name = KindName(kind);
  const char* summary = kind == TypeKind::kResource ? "Resource Not Implemented" : "Data Source Not Implemented";
  return Error(summary, "The combined provider does not implement the requested " + name + " type. " + kReport +
                            "Missing " + name + " type: " + type_name);
}

tf::Diagnostic DifferingProviderSchema(const std::string& difference) {
  return Error(kCombination,
               std::string("The combined provider has differing provider schema implementations across "
                           "providers. Provider schemas must be identical across providers. ") +
                   kReport + "Provider schema difference: " + difference);
}

tf::Diagnostic DifferingProviderMetaSchema(const std::string& difference) {
  return Error(kCombination,
               std::string("The combined provider has differing provider meta schema implementations across "
                           "providers. Provider meta schemas must be identical across providers. ") +
                   kReport + "Provider meta schema difference: " + difference);
}

}  // namespace mux
