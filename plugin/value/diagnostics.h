// Diagnostics: the errors and warnings a provider returns to Terraform.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/value/path.h"

namespace tf {

enum class Severity { kError, kWarning };

struct Diagnostic {
  Severity severity = Severity::kError;
  std::string summary;
  std::string detail;
  std::optional<Path> attribute;  // unset: not bound to an attribute

  friend bool operator==(const Diagnostic& a, const Diagnostic& b) {
    return a.severity == b.severity && a.summary == b.summary && a.detail == b.detail &&
           a.attribute == b.attribute;
  }
};

// An ordered list of diagnostics. Adding one equal to a diagnostic already
// present (same severity, summary, detail and path) does nothing, so two
// identical failures reach the user once.
class Diagnostics {
 public:
  void add(Diagnostic d);
  void add_error(std::string summary, std::string detail);
  void add_warning(std::string summary, std::string detail);
  void add_attribute_error(Path path, std::string summary, std::string detail);
  void add_attribute_warning(Path path, std::string summary, std::string detail);
  void append(const Diagnostics& other);

  bool has_error() const;
  size_t error_count() const;
  size_t warning_count() const;
  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  const Diagnostic& operator[](size_t i) const { return list_[i]; }
  std::vector<Diagnostic>::const_iterator begin() const { return list_.begin(); }
  std::vector<Diagnostic>::const_iterator end() const { return list_.end(); }

 private:
  std::vector<Diagnostic> list_;
};

}  // namespace tf
