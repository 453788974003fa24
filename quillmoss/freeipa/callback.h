// What every legacy callback does the same way: getting the shared client,
// reporting a failure as one error with a summary only, and telling
// FreeIPA's "not found" and "nothing to change" answers apart.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/schema.h"
#include "plugin/value/diagnostics.h"

namespace quillmoss::legacyipa {

// One error diagnostic whose summary is the whole message.
tf::Diagnostics Failure(std::string message);
// "<context>: <cause>".
tf::Diagnostics Failure(const std::string& context, const ::freeipa::Status& cause);

// A create's failure "<context>: <cause>". When FreeIPA may have run the add
// with no answer read (the connection broke after the request went out, a
// request cancelled after it was sent), the object is kept under `id` with
// the error: Terraform keeps it tainted, so the next apply deletes what the
// add may have made (a read that finds nothing drops it first) and creates
// it again, instead of failing on an object it does not know. Sound because
// every add sends only what a show just found absent: an object
// (freeipa::AddIfAbsent), or the values their parent lacks.
tf::Diagnostics CreateFailure(legacy::ResourceData& d, const std::string& id, const std::string& context,
                              const ::freeipa::Status& cause);

// An update's failure "<context>: <cause>". Where a request of the update
// may have changed the object (`cause` may have run, or `wrote`: an
// earlier request went through), the toolkit takes what the server holds
// of each attribute the update changed from a read, and where that read
// fails too leaves them for the next refresh or plan to settle
// (legacy::ResourceData::SettleAfterFailure): a roll-back of the
// configuration then sends the values it holds.
tf::Diagnostics UpdateFailure(legacy::ResourceData& d, const std::string& context, const ::freeipa::Status& cause,
                              bool wrote = false);

// The closing read of an update that sent something: where it fails, the
// update's changes are settled as after a lost reply.
tf::Diagnostics ClosingRead(legacy::ResourceData& d, bool wrote, tf::Diagnostics read);

// The client of the configured provider, or null with the failure in `diags`
// ("Error creating freeipa identity client: ...").
std::shared_ptr<::freeipa::Client> ClientFor(const legacy::Context& ctx, const std::any& meta, tf::Diagnostics& diags);

// FreeIPA's codes and the questions asked of a failure are the library's.
using ::freeipa::IsAttrValueNotFound;
using ::freeipa::IsEmptyModlist;
using ::freeipa::IsNotFound;

// The pass-through importer of a type whose identifier is `expected` (such
// as "the host group's name"): an empty identifier is refused with that
// text before anything is sent.
legacy::Importer ImporterExpecting(std::string expected);

// The `same_object` of a "name" FreeIPA stores lower-cased (users, host
// groups, command groups): a new spelling that differs from the prior name
// only in case names the same object, which keeps it in place.
bool SameNameIgnoringCase(const legacy::ResourceData& d);

}  // namespace quillmoss::legacyipa
