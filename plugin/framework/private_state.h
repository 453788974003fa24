// Private state: bytes Terraform keeps beside a resource's state and hands
// back at its next call, never shown in a plan. Resources keep keyed JSON
// values in it; keys that start with "." are the framework's own.
//
//   resp.private_state.SetKey("added", R"(["^a"])");
//   auto added = req.private_state.GetKey("added");  // std::nullopt when absent
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/value/diagnostics.h"

namespace fw {

class PrivateState {
 public:
  // What Terraform sent: a JSON object whose values are base64 of JSON
  // documents (the Go framework's form); empty bytes are an empty state.
  static PrivateState Decode(std::string_view bytes, tf::Diagnostics& diags);
  // Empty when no key is set, as Terraform expects.
  std::string Encode() const;

  // The JSON value kept under a resource's key.
  std::optional<std::string> GetKey(std::string_view key) const;
  // Keeps a JSON value under `key`; an empty value removes the key. A key
  // starting with "." or a value that is not JSON is refused.
  tf::Diagnostics SetKey(std::string_view key, std::string_view json_value);

  // The framework's own keys (the server's business).
  bool HasFrameworkKey(std::string_view key) const { return framework_.count(std::string(key)) > 0; }
  void SetFrameworkKey(std::string key, std::string json_value) { framework_[std::move(key)] = std::move(json_value); }
  void RemoveFrameworkKey(std::string_view key) { framework_.erase(std::string(key)); }
  std::optional<std::string> GetFrameworkKey(std::string_view key) const {
    auto it = framework_.find(std::string(key));
    return it == framework_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

  bool operator==(const PrivateState&) const = default;

 private:
  std::map<std::string, std::string> provider_;
  std::map<std::string, std::string> framework_;
};

// Whether the resource was imported and the first apply run after the
// import has not ended: a read can then take the server's values into the
// empty state. Terraform's flows (a plan-only run, an import block whose
// plan is empty, an apply without a refresh) can keep the mark longer or
// end it sooner, so nothing may rest on its lifetime alone: a plan or an
// update may leave out a configured value only where a show made in that
// same call (or kept from the read) finds the server holding it. Its stages: ImportResourceState sets it;
// the read that follows in the import walk keeps it; the next read (the
// refresh of the first run after the import, whose plan and apply still see
// it) marks that run; a read that finds that run's mark removes it before
// the resource reads, and an apply that succeeds removes it. A plan-only
// run's refresh is not kept by Terraform, so the mark waits for the run
// that applies.
bool IsImported(const PrivateState& state);
inline constexpr const char* kImportMarkKey = ".imported";

// The mark's steps, taken by the server (and by fw::testing's driver as the
// server would): at an import, at each ReadResource before the resource
// reads, and after an apply that succeeded.
void MarkImport(PrivateState& state);
void StepImportMarkForRead(PrivateState& state);
void EndImportMark(PrivateState& state);

}  // namespace fw
