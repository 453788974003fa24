/*
 * Keeps a cookie jar in a libcurl share, guarded by one mutex for each kind of shared data, and
 * copies a jar through a temporary easy handle.
 */
#include "cookie_store.h"

namespace freeipa::detail {

CookieStore::CookieStore(const CurlLibrary& curl) : curl_(curl), share_(curl.share_init()) {
  if (!share_) return;
  curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl.share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
  curl.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
  // libcurl passes this address back to Lock and Unlock, so the store must stay where it is while
  // the share exists.
  curl.share_setopt(share_, CURLSHOPT_USERDATA, this);
}

CookieStore::~CookieStore() {
  if (share_) curl_.share_cleanup(share_);
}

std::shared_ptr<CookieStore> CookieStore::CopyOf(const CurlLibrary& curl, const CookieStore& from) {
  auto to = std::make_shared<CookieStore>(curl);
  if (!to->share() || !from.share()) return nullptr;
  CURL* h = curl.easy_init();
  if (!h) return nullptr;
  // A handle reads and writes the jar of the share it is attached to.
  curl.easy_setopt(h, CURLOPT_SHARE, from.share());
  curl_slist* cookies = nullptr;
  // The list is a copy the caller must free, so it outlives the switch to the other share; an
  // empty jar gives null and the loop below adds nothing.
  curl.easy_getinfo(h, CURLINFO_COOKIELIST, &cookies);
  curl.easy_setopt(h, CURLOPT_SHARE, to->share());
  for (curl_slist* c = cookies; c; c = c->next) curl.easy_setopt(h, CURLOPT_COOKIELIST, c->data);
  curl.slist_free_all(cookies);
  curl.easy_setopt(h, CURLOPT_SHARE, nullptr);
  curl.easy_cleanup(h);
  return to;
}

void CookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieStore*>(self)->locks_[data].lock();
}

void CookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieStore*>(self)->locks_[data].unlock();
}

}  // namespace freeipa::detail
