// Filling attributes from a server reply. Resources follow the refresh rule
// (Refresh*): an attribute takes the server's value only when the reply
// holds it and the prior state's value is not null, so what the server
// fills in by itself never enters state unasked. Data sources and the first
// read after an import take the reply as it is (Take*).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "freeipa/time.h"
#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

void Take(fw::String& attr, const std::optional<std::string>& server);
void Take(fw::Bool& attr, const std::optional<bool>& server);
void Take(fw::Int64& attr, const std::optional<int64_t>& server);
void Take(fw::List& attr, const std::optional<std::vector<std::string>>& server);
void TakeTime(fw::String& attr, const std::optional<freeipa::Time>& server);
// Out of range: an attribute error, the attribute unchanged.
void TakeInt32(fw::Int32& attr, const std::optional<int64_t>& server, const std::string& attribute,
               tf::Diagnostics& diags);

template <class V, class S>
void Refresh(V& attr, const S& server) {
  if (!attr.IsNull()) Take(attr, server);
}
// The name of an object FreeIPA keeps in lower case: a name that differs
// from the server's only in case is kept, or every plan would replace the
// object; a null name (after an import) takes the server's.
void RefreshName(fw::String& attr, const std::string& server);
// Keeps the state's text while it names the server's instant (to the second).
void RefreshTime(fw::String& attr, const std::optional<freeipa::Time>& server);
void RefreshInt32(fw::Int32& attr, const std::optional<int64_t>& server, const std::string& attribute,
                  tf::Diagnostics& diags);

}  // namespace brackenfold
