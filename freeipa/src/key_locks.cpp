/*
 * Lock waits until a key leaves the held set, adds it and returns a KeyLock, which gives the key
 * back through Release when unlocked, overwritten or destroyed. Each handle shares ownership of
 * the table, so the table outlives the keys taken from it.
 */
#include "key_locks.h"

#include <utility>

namespace freeipa {

namespace detail {

Result<KeyLock> KeyLocks::Lock(const std::shared_ptr<KeyLocks>& locks, std::string_view key, std::stop_token stop) {
  std::unique_lock<std::mutex> guard(locks->mu_);
  const bool free = !stop.stop_requested() &&
                    locks->released_.wait(guard, stop, [&] { return !locks->held_.contains(key); });
  if (!free) {
    return Status::FromText("waiting for " + std::string(key) + ": request cancelled", Status::Kind::kCancelled,
                            Status::Delivery::kNotSent);
  }
  locks->held_.emplace(key);
  return KeyLock(locks, std::string(key));
}

void KeyLocks::Release(const std::string& key) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    held_.erase(key);
  }
  // Waiters for different keys share one condition variable, so all must wake and check their own
  // key; waking just one could pick a waiter whose key is still held.
  released_.notify_all();
}

}  // namespace detail

KeyLock::KeyLock(std::shared_ptr<detail::KeyLocks> locks, std::string key)
    : locks_(std::move(locks)), key_(std::move(key)) {}

KeyLock::KeyLock(KeyLock&& other) noexcept = default;

KeyLock& KeyLock::operator=(KeyLock&& other) noexcept {
  if (this != &other) {
    unlock();
    locks_ = std::move(other.locks_);
    key_ = std::move(other.key_);
  }
  return *this;
}

KeyLock::~KeyLock() { unlock(); }

void KeyLock::unlock() {
  // An unlocked or moved-from handle has a null locks_, so a key is not released twice.
  if (!locks_) return;
  locks_->Release(key_);
  locks_.reset();
}

}  // namespace freeipa
