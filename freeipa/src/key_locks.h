// Named locks: each key is held by one KeyLock at a time. A wait for a key
// ends early, as a failure, when a stop is requested.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "freeipa/key_lock.h"
#include "freeipa/status.h"

namespace freeipa::detail {

class KeyLocks {
 public:
  // Takes `key` once it is free. Fails with "request cancelled" when `stop`
  // is requested first, or was already.
  static Result<KeyLock> Lock(const std::shared_ptr<KeyLocks>& locks, std::string_view key, std::stop_token stop);

  void Release(const std::string& key);

 private:
  std::mutex mu_;
  std::condition_variable_any released_;
  std::set<std::string, std::less<>> held_;
};

}  // namespace freeipa::detail
