/*
 * Copies values read from the server into attributes. The Take functions overwrite the attribute
 * whenever the server has a value and otherwise leave it alone. The Refresh functions first look
 * at what is held, so that an equivalent spelling or a null does not turn into a planned change.
 */
#include "brackenfold/freeipa/refresh.h"

#include <algorithm>
#include <cctype>

#include "brackenfold/freeipa/convert.h"

namespace brackenfold {

void Take(fw::String& attr, const std::optional<std::string>& server) {
  if (server) attr = fw::String::Known(*server);
}

void Take(fw::Bool& attr, const std::optional<bool>& server) {
  if (server) attr = fw::Bool::Known(*server);
}

void Take(fw::Int64& attr, const std::optional<int64_t>& server) {
  if (server) attr = fw::Int64::Known(*server);
}

void Take(fw::List& attr, const std::optional<std::vector<std::string>>& server) {
  if (server) attr = ListValue(*server);
}

void TakeTime(fw::String& attr, const std::optional<freeipa::Time>& server) {
  if (server) attr = TimeValue(*server);
}

void TakeInt32(fw::Int32& attr, const std::optional<int64_t>& server, const std::string& attribute,
               tf::Diagnostics& diags) {
  if (!server) return;
  // When NarrowInt32 gives no value, the attribute keeps what it had.
  if (auto v = NarrowInt32(*server, attribute, diags)) attr = fw::Int32::Known(*v);
}

void RefreshName(fw::String& attr, const std::string& server) {
  // unsigned char, because std::tolower is undefined for negative values. A held "Web01" thus
  // survives a server's "web01".
  auto same = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
  const std::string held = attr.ValueString();
  if (attr.IsKnown() && std::equal(held.begin(), held.end(), server.begin(), server.end(), same)) return;
  attr = fw::String::Known(server);
}

void RefreshTime(fw::String& attr, const std::optional<freeipa::Time>& server) {
  if (attr.IsNull() || !server) return;
  // The same instant written with another offset is no change: taking the
  // server's UTC form would plan an update after every apply.
  auto held = freeipa::Time::ParseRFC3339(attr.ValueString());
  // 02:00:00+02:00 and 00:00:00Z on the same day are equal here. Held text that does not parse is
  // replaced.
  if (held.ok() && held->Unix() == server->Unix()) return;
  TakeTime(attr, server);
}

void RefreshInt32(fw::Int32& attr, const std::optional<int64_t>& server, const std::string& attribute,
                  tf::Diagnostics& diags) {
  // A null attribute skips the narrowing too, so it yields no diagnostic.
  if (!attr.IsNull()) TakeInt32(attr, server, attribute, diags);
}

}  // namespace brackenfold
