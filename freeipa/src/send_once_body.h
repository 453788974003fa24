// A request body that libcurl may send once only. libcurl repeats a request
// on a fresh connection when a reused one breaks before any reply, and with
// a body given as POSTFIELDS it does so silently even after the whole body
// went out, so a command could run twice. Handing the body over through
// callbacks lets us refuse that second attempt; a body that never left
// whole cannot have been acted on and may still be sent again.
#pragma once

#include "curl_library.h"

#include <string_view>

namespace freeipa::detail {

class SendOnceBody {
 public:
  // `errors` is the handle's error buffer: whether it held a failure when
  // the second attempt was refused tells how the first one ended.
  SendOnceBody(std::string_view body, const char* errors) : body_(body), errors_(errors) {}

  // Sets the handle's POST body and its read, seek and pre-request callbacks.
  void AttachTo(const CurlLibrary& curl, CURL* handle);
  // Clears what AttachTo set, before the handle goes back to the pool.
  static void DetachFrom(const CurlLibrary& curl, CURL* handle);

  // True when libcurl wanted to send the whole body a second time.
  bool refused_resend() const { return refused_resend_; }
  // True when it did so with no failure recorded: the first attempt found
  // its connection (kept from an earlier request) closed before any reply.
  bool resent_silently() const { return resent_silently_; }
  // True once libcurl took the whole body to send (an empty one at once):
  // from then on the server may have acted on the request.
  bool left_whole() const { return left_whole_ || body_.empty(); }

 private:
  static size_t Read(char* buffer, size_t size, size_t count, void* self);
  static int Seek(void* self, curl_off_t offset, int origin);
  static int BeforeRequest(void* self, char*, char*, int, int);
  // Whether a new attempt may start; rewinds when it may.
  bool Restart();

  std::string_view body_;
  size_t offset_ = 0;
  bool left_whole_ = false;
  bool refused_resend_ = false;
  const char* errors_;
  bool resent_silently_ = false;
};

}  // namespace freeipa::detail
