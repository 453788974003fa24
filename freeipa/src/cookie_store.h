// A cookie jar: libcurl's own cookie engine in a share that every handle
// posting with it uses; libcurl serialises access through the jar's locks.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "curl_library.h"

namespace freeipa::detail {

class CookieStore {
 public:
  explicit CookieStore(const CurlLibrary& curl);
  ~CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // A new jar holding the cookies `from` holds now; null when libcurl
  // cannot make one.
  static std::shared_ptr<CookieStore> CopyOf(const CurlLibrary& curl, const CookieStore& from);

  // Null when libcurl could not make the share.
  CURLSH* share() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  const CurlLibrary& curl_;
  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace freeipa::detail
