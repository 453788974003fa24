/*
 * Takes the text of a DNS name out of JSON shaped as {"__dns_name__": "..."} or as a list of such
 * objects, of which only the first is read; an empty list or another shape gives an error.
 */
#include "freeipa/dns_name.h"

namespace freeipa {

namespace {

Status NotADnsName(const Json& value) {
  return Status::FromText("not a DNS name: " + value.Format());
}

}  // namespace

Result<std::string> DnsNameText(const Json& value) {
  const Json* object = &value;
  if (value.kind() == Json::Kind::kArray) {
    if (value.as_array().empty()) return NotADnsName(value);
    object = &value.as_array().front();
  }
  if (object->kind() != Json::Kind::kObject) return NotADnsName(value);
  auto it = object->as_object().find("__dns_name__");
  if (it == object->as_object().end() || it->second.kind() != Json::Kind::kString) {
    return NotADnsName(value);
  }
  return it->second.as_string();
}

}  // namespace freeipa
