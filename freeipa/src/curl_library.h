// libcurl, loaded at the first request rather than at process start: most
// provider processes (schema, validation) never call FreeIPA, and libcurl
// brings some thirty shared libraries with it.
#pragma once

#include <curl/curl.h>

#include "freeipa/status.h"

namespace freeipa::detail {

// The libcurl functions the runtime calls.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_share_init) share_init;
  decltype(&curl_share_setopt) share_setopt;
  decltype(&curl_share_cleanup) share_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// libcurl, loaded and initialised once per process; the error says why it
// cannot be used (not installed, too old).
Result<const CurlLibrary*> Curl();

// Loads the library named `soname` into `into` and initialises it.
Status LoadCurlLibrary(const char* soname, CurlLibrary& into);

}  // namespace freeipa::detail
