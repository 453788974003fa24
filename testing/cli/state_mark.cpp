/*
 * Replaces the import mark in the private state of a resource's instances and writes the Terraform
 * state file back. WriteImportMark finds the instances, decodes the base64 "private" text of each,
 * has Marked swap the mark, and encodes the result again. The edits are made on the parsed state
 * in memory, and the file is opened for writing only after the whole state has been dumped to
 * text. A failure before that leaves the file as it was.
 */
#include "testing/cli/state_mark.h"

#include <openssl/evp.h>

#include <fstream>

#include "freeipa/json.h"
#include "testing/kit/scratch_dir.h"

namespace cli {

namespace {

using freeipa::Json;

std::string Base64(const std::string& bytes) {
  // Each started group of 3 bytes becomes 4 characters: 5 bytes give 4 * (7 / 3) = 8. The NUL that
  // EVP_EncodeBlock adds after them falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Returns "" for text that is empty, not a multiple of 4 long or not base64. Marked takes that as
// private state with no entries yet.
std::string FromBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return "";
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  // EVP_DecodeBlock counts padding as zero bytes, which must be cut off. "aGk=" decodes to n = 3
  // with one '=', so 2 bytes remain: "hi".
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(n) - std::min(padding, static_cast<size_t>(n)));
  return out;
}

std::string Text(const Json::Object& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->second.kind() == Json::Kind::kString ? it->second.as_string() : std::string();
}

// Every key any release used for the mark.
constexpr const char* kMarkKeys[] = {".import_before_read", ".imported", "imported", "import_first_run"};

// The private bytes with `mark` in place of any mark they held.
std::string Marked(const std::string& bytes, const ImportMark& mark, std::string* why) {
  Json::Object entries;
  if (!bytes.empty()) {
    auto parsed = Json::Parse(bytes);
    if (parsed.ok() && parsed->kind() == Json::Kind::kObject) entries = parsed->as_object();
  }
  // The old marks go before the new one is set, since the new key may be one of these. Entries
  // under other keys stay.
  for (const char* key : kMarkKeys) entries.erase(key);
  if (mark.framework) {
    entries[mark.key] = Base64(mark.value);
  } else {
    // The value is parsed so that it nests as JSON in the object and is not stored as a quoted
    // string.
    auto value = Json::Parse(mark.value);
    if (!value.ok()) {
      *why = "the mark's value is not JSON";
      return "";
    }
    entries[mark.key] = *value;
  }
  auto text = Json(std::move(entries)).Dump();
  if (!text.ok()) *why = "the private state does not write";
  return text.ok() ? *text : "";
}

}  // namespace

bool WriteImportMark(const std::string& path, const std::string& addr, const ImportMark& mark, std::string* why) {
  auto state = Json::Parse(testkit::ReadFile(path));
  if (!state.ok() || state->kind() != Json::Kind::kObject) {
    *why = "the state file does not read";
    return false;
  }
  auto& object = state->as_object();
  bool found = false;
  if (auto rs = object.find("resources"); rs != object.end() && rs->second.kind() == Json::Kind::kArray) {
    for (auto& resource : rs->second.as_array()) {
      if (resource.kind() != Json::Kind::kObject) continue;
      auto& r = resource.as_object();
      // Requiring "managed" keeps out a data source of the same type and name.
      if (Text(r, "mode") != "managed" || Text(r, "type") + "." + Text(r, "name") != addr) continue;
      auto instances = r.find("instances");
      if (instances == r.end() || instances->second.kind() != Json::Kind::kArray) continue;
      // A resource with several instances gets the mark in each of them.
      for (auto& instance : instances->second.as_array()) {
        if (instance.kind() != Json::Kind::kObject) continue;
        auto& i = instance.as_object();
        const std::string bytes = Marked(FromBase64(Text(i, "private")), mark, why);
        // Marked has already set `why`. An empty result can only be a failure, since even an
        // object without entries dumps as "{}".
        if (bytes.empty()) return false;
        i["private"] = Base64(bytes);
        found = true;
      }
    }
  }
  if (!found) {
    *why = addr + " is not in the state";
    return false;
  }
  // Terraform counts every write of a state.
  if (auto serial = object.find("serial"); serial != object.end() && serial->second.kind() == Json::Kind::kNumber) {
    serial->second = Json(static_cast<long long>(serial->second.as_number()) + 1);
  }
  auto text = state->Dump();
  if (!text.ok()) {
    *why = "the state does not write: " + text.status().ToString();
    return false;
  }
  std::ofstream(path, std::ios::trunc) << *text;
  return true;
}

}  // namespace cli
