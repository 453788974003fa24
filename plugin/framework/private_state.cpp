/*
 * Converts private state between Terraform's bytes and two in-memory key maps, and moves the
 * import mark through its stages. Values are held as plain JSON text and become base64 only in
 * Encode, which Decode reverses. Keys starting with a period go to the framework's map, which
 * SetKey and GetKey never touch, so a resource can neither forge nor read the import mark. The
 * mark itself is ordinary framework keys, so it survives between calls only through the encoded
 * bytes.
 */
#include "plugin/framework/private_state.h"

#include <openssl/evp.h>

#include "plugin/value/json_codec.h"

namespace fw {

namespace {

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding as bytes.
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  // For "dHJ1ZQ==" the decoder reports 6 bytes, and two padding signs leave the 4 of "true". The
  // min keeps the unsigned subtraction from wrapping when there are more padding signs than bytes.
  out.resize(static_cast<size_t>(n) - std::min<size_t>(padding, static_cast<size_t>(n)));
  return out;
}

bool IsJson(std::string_view text) { return tf::ImpliedJsonType(text).ok(); }

}  // namespace

PrivateState PrivateState::Decode(std::string_view bytes, tf::Diagnostics& diags) {
  PrivateState state;
  if (bytes.empty()) return state;
  auto parsed = tf::DecodeJsonImplied(bytes);
  if (!parsed.ok()) {
    diags.add_error("Error Decoding Private State",
                    "An error was encountered when decoding private state: " + parsed.error().to_string() +
                        ".\n\nThis is always a problem with Terraform or terraform-plugin-framework. Please "
                        "report this to the provider developer.");
    return state;
  }
  // Private state of another shape (another toolkit's) is not ours to read.
  if (parsed->is_null() || !parsed->type().is_object()) return state;
  // Filled apart from `state`, so one entry that does not fit discards them all: the caller gets
  // an empty state without a diagnostic, never half of the keys.
  PrivateState read;
  for (const auto& [key, value] : parsed->entries()) {
    if (value.is_null() || !value.type().is_primitive() || value.type() != tf::Type::String()) return state;
    auto json = FromBase64(value.as_string());
    if (!json || !IsJson(*json)) return state;
    (key.starts_with(".") ? read.framework_ : read.provider_)[key] = std::move(*json);
  }
  return read;
}

std::string PrivateState::Encode() const {
  if (provider_.empty() && framework_.empty()) return {};
  std::map<std::string, tf::Value> entries;
  // The framework's map goes first, and emplace keeps the first entry should both maps hold the
  // same key.
  for (const auto* keys : {&framework_, &provider_}) {
    for (const auto& [key, json] : *keys) entries.emplace(key, tf::Value::StringVal(Base64(json)));
  }
  tf::Value object = tf::Value::ObjectVal(std::move(entries));
  auto encoded = tf::EncodeJson(object, object.type());
  return encoded.ok() ? *encoded : std::string();
}

std::optional<std::string> PrivateState::GetKey(std::string_view key) const {
  auto it = provider_.find(std::string(key));
  if (it == provider_.end()) return std::nullopt;
  return it->second;
}

tf::Diagnostics PrivateState::SetKey(std::string_view key, std::string_view json_value) {
  tf::Diagnostics diags;
  if (key.starts_with(".")) {
    diags.add_error("Restricted Resource Private State Namespace",
                    "Using a period ('.') as a prefix for a key used in private state is not allowed.\n\n"
                    "The key \"" + std::string(key) +
                        "\" is invalid. Please check the key you are supplying does not use a a period ('.') "
                        "as a prefix.");
    return diags;
  }
  // Tested before the JSON check, which would refuse empty text. Removing a key that is not there
  // is no error.
  if (json_value.empty()) {
    provider_.erase(std::string(key));
    return diags;
  }
  if (!IsJson(json_value)) {
    diags.add_error("JSON Invalid",
                    "Values stored in private state must be valid JSON.\n\nThe value being supplied for key \"" +
                        std::string(key) + "\" is invalid. Please verify that the value is valid JSON.");
    return diags;
  }
  provider_[std::string(key)] = std::string(json_value);
  return diags;
}

namespace {

// What an import leaves for the read that follows it (the Go framework's key).
constexpr const char* kImportBeforeRead = ".import_before_read";
// The mark's value from the import to the first run's refresh, and in that run.
constexpr const char* kImportedStage = R"("imported")";
constexpr const char* kFirstRunStage = R"("first_run")";

}  // namespace

bool IsImported(const PrivateState& state) { return state.HasFrameworkKey(kImportMarkKey); }

// Sets two keys: the first is used up by the read that belongs to the import, so that this read
// does not advance the stage held in the second.
void MarkImport(PrivateState& state) {
  state.SetFrameworkKey(kImportBeforeRead, "true");
  state.SetFrameworkKey(kImportMarkKey, kImportedStage);
}

// From an import, the first read drops only the before-read key, the second turns "imported" into
// "first_run", and the third removes the mark. If Terraform discards the second read's result, the
// next read starts from "imported" again and repeats that step.
void StepImportMarkForRead(PrivateState& state) {
  if (state.HasFrameworkKey(kImportBeforeRead)) {
    state.RemoveFrameworkKey(kImportBeforeRead);
    return;
  }
  auto stage = state.GetFrameworkKey(kImportMarkKey);
  if (!stage) return;
  if (*stage == kFirstRunStage) {
    state.RemoveFrameworkKey(kImportMarkKey);
  } else {
    // Marks kept by earlier versions ("true") count as not yet refreshed.
    state.SetFrameworkKey(kImportMarkKey, kFirstRunStage);
  }
}

void EndImportMark(PrivateState& state) { state.RemoveFrameworkKey(kImportMarkKey); }

}  // namespace fw
