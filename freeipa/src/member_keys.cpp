#include "freeipa/member_keys.h"

#include "freeipa/error_codes.h"
#include "freeipa/member_names.h"

namespace freeipa {

bool FoundNoSingleHost(const Status& status) {
  return IsNotFound(status) || HasErrorCode(status, kSingleMatchExpectedCode);
}

Result<std::string> MemberKeys::Found(const std::string& name) {
  if (auto it = found_.find(name); it != found_.end()) return it->second;
  auto found = lookup_(name);
  if (found.ok() || FoundNoSingleHost(found.status())) found_.emplace(name, found);
  return found;
}

Result<std::string> MemberKeys::Key(std::string_view kind, const std::string& name) {
  if (!IsShortHostName(kind, name)) return MemberNameKey(kind, name);
  auto found = Found(name);
  if (found.ok()) return MemberNameKey(kind, *found);
  if (FoundNoSingleHost(found.status())) return MemberNameKey(kind, name);
  return Status::Wrap("looking up host " + name, found.status());
}

Result<std::string> MemberKeys::HostKey(const std::string& name) {
  if (!IsShortHostName("host", name)) return HostNameKey(name);
  auto found = Found(name);
  if (!found.ok()) return Status::Wrap("looking up host " + name, found.status());
  return HostNameKey(*found);
}

}  // namespace freeipa
