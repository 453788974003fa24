// What the two automember resources share: finding and reading the rule a record names.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/schema.h"
#include "plugin/value/diagnostics.h"

namespace quillmoss::legacyipa {

// The list when set and not empty: an empty list is never sent.
std::optional<std::vector<std::string>> NonEmptyList(const legacy::ResourceData& d, const char* key);

// Shows the rule named by the identifier, of the record's "type". After an
// import the record has neither "name" nor "type": both are filled from the
// server, the type by looking the name up as a group rule, then as a
// host-group rule; finding both or neither is an error that does not read
// as "NotFound".
::freeipa::Result<::freeipa::AutomemberShowResult> ShowAutomemberRule(const ::freeipa::Client& client,
                                                                     legacy::ResourceData& d);

// The read both resources do: shows the rule and drops the record (logging
// `not_found_log`) when the server no longer has it; otherwise `refresh`,
// when given, reads the rule into the record.
tf::Diagnostics ReadAutomemberRule(
    const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta, const std::string& not_found_log,
    const std::function<void(legacy::ResourceData&, const ::freeipa::Automember&)>& refresh = {});

}  // namespace quillmoss::legacyipa
