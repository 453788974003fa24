/*
 * Keeps errors and warnings in the order they were first added. The helpers only fill in severity
 * and path; they and append all go through add, so the duplicate check sits in one place. Counts
 * are worked out from the list at each call, with no counter to keep in step.
 */
#include "plugin/value/diagnostics.h"

#include <algorithm>

namespace tf {

void Diagnostics::add(Diagnostic d) {
  // A linear scan comparing whole diagnostics; the earlier copy keeps its position.
  if (std::find(list_.begin(), list_.end(), d) != list_.end()) return;
  list_.push_back(std::move(d));
}

void Diagnostics::add_error(std::string summary, std::string detail) {
  add(Diagnostic{Severity::kError, std::move(summary), std::move(detail), std::nullopt});
}

void Diagnostics::add_warning(std::string summary, std::string detail) {
  add(Diagnostic{Severity::kWarning, std::move(summary), std::move(detail), std::nullopt});
}

void Diagnostics::add_attribute_error(Path path, std::string summary, std::string detail) {
  add(Diagnostic{Severity::kError, std::move(summary), std::move(detail), std::move(path)});
}

void Diagnostics::add_attribute_warning(Path path, std::string summary, std::string detail) {
  add(Diagnostic{Severity::kWarning, std::move(summary), std::move(detail), std::move(path)});
}

void Diagnostics::append(const Diagnostics& other) {
  for (const auto& d : other.list_) add(d);
}

bool Diagnostics::has_error() const { return error_count() > 0; }

size_t Diagnostics::error_count() const {
  return std::count_if(list_.begin(), list_.end(),
                       [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

// Relies on Severity having just two values: a third would be counted as a warning.
size_t Diagnostics::warning_count() const { return list_.size() - error_count(); }

}  // namespace tf
