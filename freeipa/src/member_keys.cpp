#include "freeipa/member_keys.h"

#include "freeipa/error_codes.h"
#include "freeipa/member_names.h"

namespace freeipa {

namespace {

// A lookup that found no host, or more than one.
bool FoundNoSingleHost(const Status& status) {
  return IsNotFound(status) || HasErrorCode(status, kSingleMatchExpectedCode);
}

}  // namespace

Result<std::string> MemberKeys::Key(std::string_view kind, const std::string& name) {
  if (!IsShortHostName(kind, name)) return MemberNameKey(kind, name);
  if (auto it = hosts_.find(name); it != hosts_.end()) return it->second;
  auto found = lookup_(name);
  if (!found.ok() && !FoundNoSingleHost(found.status())) {
    return Status::Wrap("looking up host " + name, found.status());
  }
  std::string key = MemberNameKey(kind, found.ok() ? *found : name);
  hosts_.emplace(name, key);
  return key;
}

}  // namespace freeipa
