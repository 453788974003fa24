// What the simulator holds and was sent of a user's or host's secret,
// read from its request log and its login, never from Terraform's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/kit/sim_process.h"

namespace cli {

// Whether `user` logs in with `password`. FreeIPA expires a password an
// administrator set, so that refusal means the password is the one held.
bool LoginAccepts(const testkit::SimProcess& sim, const std::string& user, const std::string& password);

// A request that succeeded in setting the secret of one entry: an add or
// modify carrying "userpassword" or "random".
struct SecretWrite {
  std::string method;
  std::optional<std::string> password;  // the "userpassword" it sent
  bool random = false;
  int64_t started_us = 0;
};

// The secret writes to the entry `name` of `family` ("user" or "host"),
// in the order the simulator received them.
std::vector<SecretWrite> SecretWrites(const testkit::SimProcess& sim, const std::string& family,
                                      const std::string& name);

// When each request to that entry carrying "userpassword" or "random" at
// all started: an empty password, a flag turned off and one FreeIPA
// refused or found nothing to do for included.
std::vector<int64_t> SecretKeysSent(const testkit::SimProcess& sim, const std::string& family,
                                    const std::string& name);

// Every request naming that entry, one line each ("method options ->
// error code"), for failure messages.
std::string RequestsNaming(const testkit::SimProcess& sim, const std::string& family, const std::string& name);

// Microseconds since the Unix epoch, as the log's "started_us".
int64_t NowMicros();

}  // namespace cli
