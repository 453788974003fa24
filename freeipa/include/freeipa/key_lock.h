// One key of a client's named locks (ClientCore::LockKey), held until
// unlocked or destroyed.
#pragma once

#include <memory>
#include <string>

namespace freeipa {

namespace detail {
class KeyLocks;
}  // namespace detail

class KeyLock {
 public:
  KeyLock(std::shared_ptr<detail::KeyLocks> locks, std::string key);
  KeyLock(KeyLock&& other) noexcept;
  KeyLock& operator=(KeyLock&& other) noexcept;
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;
  ~KeyLock();

  // Releases the key early; later calls do nothing.
  void unlock();

 private:
  std::shared_ptr<detail::KeyLocks> locks_;
  std::string key_;
};

}  // namespace freeipa
