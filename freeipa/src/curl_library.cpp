/*
 * Loads libcurl at run time and fills a table of function pointers through which it is called.
 * LoadCurlLibrary opens the library, resolves each name and then initialises libcurl, in that
 * order because the initialiser is itself one of the resolved pointers. Curl does this once and
 * gives every caller the same table or the same error.
 */
#include "curl_library.h"

#include <dlfcn.h>

#include <string>

namespace freeipa::detail {
namespace {

template <typename Fn>
bool Resolve(void* handle, const char* soname, const char* name, Fn& fn, Status& error) {
  // The cast checks nothing: the type of the field, from which Fn is deduced, must match the real
  // function's signature.
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) {
    error = Status::FromText("loading libcurl: " + std::string(soname) + " lacks " + name +
                             " (libcurl 7.66 or later is needed)");
  }
  return fn != nullptr;
}

}  // namespace

Status LoadCurlLibrary(const char* soname, CurlLibrary& c) {
  // Never closed: handles and connections live until the process ends.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, so the library name then stands in for the reason.
    const char* why = dlerror();
    return Status::FromText("loading libcurl: " + std::string(why ? why : soname));
  }
  Status e;
  auto resolve = [&](const char* name, auto& fn) { return Resolve(handle, soname, name, fn, e); };
  // The chain stops at the first name that fails to resolve, so the error tells of that one.
  bool ok = resolve("curl_global_init", c.global_init) && resolve("curl_easy_init", c.easy_init) &&
            resolve("curl_easy_setopt", c.easy_setopt) && resolve("curl_easy_getinfo", c.easy_getinfo) &&
            resolve("curl_easy_cleanup", c.easy_cleanup) && resolve("curl_easy_strerror", c.easy_strerror) &&
            resolve("curl_multi_init", c.multi_init) && resolve("curl_multi_add_handle", c.multi_add_handle) &&
            resolve("curl_multi_perform", c.multi_perform) && resolve("curl_multi_poll", c.multi_poll) &&
            resolve("curl_multi_info_read", c.multi_info_read) &&
            resolve("curl_multi_remove_handle", c.multi_remove_handle) &&
            resolve("curl_multi_cleanup", c.multi_cleanup) && resolve("curl_multi_strerror", c.multi_strerror) &&
            resolve("curl_share_init", c.share_init) && resolve("curl_share_setopt", c.share_setopt) &&
            resolve("curl_share_cleanup", c.share_cleanup) && resolve("curl_slist_append", c.slist_append) &&
            resolve("curl_slist_free_all", c.slist_free_all);
  if (!ok) return e;
  if (CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Status::FromText("initialising libcurl: " + std::string(c.easy_strerror(code)));
  }
  return Status();
}

Result<const CurlLibrary*> Curl() {
  struct Loaded {
    CurlLibrary library{};
    Status error;
  };
  // Initialisation of a local static runs once even when threads race here, and a failure is kept
  // too: later calls return it without trying again.
  static const Loaded loaded = [] {
    Loaded l;
    l.error = LoadCurlLibrary("libcurl.so.4", l.library);
    return l;
  }();
  if (!loaded.error.ok()) return loaded.error;
  return &loaded.library;
}

}  // namespace freeipa::detail
