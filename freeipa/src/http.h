// One HTTPS POST over a pooled libcurl handle of the caller's transport.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

#include "freeipa/status.h"
#include "freeipa/transport.h"

namespace freeipa::detail {

struct HttpRequest {
  const std::string& url;
  std::string_view body;
  curl_slist* headers;  // the headers of our own, each with one value
  CURLSH* cookies;      // the client's cookie store
  bool keep_body;       // false: the reply body is dropped unread
  // Changes nothing on the server: sent once more when the connection
  // breaks after it went out, and its failures never say the server may
  // have acted on it. Any other request is sent once.
  bool read = false;
  // A login: a lost reply leaves its own outcome unknown, and no command ran.
  bool login = false;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // First X-Ipa-Rejection-Reason value, if the header came.
  std::optional<std::string> rejection_reason;
};

Result<HttpResponse> HttpPost(const Transport& transport, const HttpRequest& request);

}  // namespace freeipa::detail
