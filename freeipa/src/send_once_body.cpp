/*
 * Feeds a POST body to libcurl through callbacks that share one state: how far the body was read,
 * and whether all of it was handed over. Read advances the offset, and every new attempt, through
 * Seek or BeforeRequest, goes through Restart, which rewinds a partly read body and refuses a
 * fully read one. The object and the body it views must outlive the transfer.
 */
#include "send_once_body.h"

#include <cstdio>
#include <cstring>

namespace freeipa::detail {

void SendOnceBody::AttachTo(const CurlLibrary& curl, CURL* h) {
  curl.easy_setopt(h, CURLOPT_POST, 1L);
  // With no POSTFIELDS, libcurl asks the read callback for the body; the size below gives it the
  // length in advance.
  curl.easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  curl.easy_setopt(h, CURLOPT_READFUNCTION, &SendOnceBody::Read);
  curl.easy_setopt(h, CURLOPT_READDATA, this);
  curl.easy_setopt(h, CURLOPT_SEEKFUNCTION, &SendOnceBody::Seek);
  curl.easy_setopt(h, CURLOPT_SEEKDATA, this);
  curl.easy_setopt(h, CURLOPT_PREREQFUNCTION, &SendOnceBody::BeforeRequest);
  curl.easy_setopt(h, CURLOPT_PREREQDATA, this);
}

void SendOnceBody::DetachFrom(const CurlLibrary& curl, CURL* h) {
  curl.easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
  curl.easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl.easy_setopt(h, CURLOPT_SEEKFUNCTION, nullptr);
  curl.easy_setopt(h, CURLOPT_SEEKDATA, nullptr);
  curl.easy_setopt(h, CURLOPT_PREREQFUNCTION, nullptr);
  curl.easy_setopt(h, CURLOPT_PREREQDATA, nullptr);
}

size_t SendOnceBody::Read(char* buffer, size_t size, size_t count, void* self) {
  auto* b = static_cast<SendOnceBody*>(self);
  // Never more than what remains; once all is read this is 0, which libcurl takes as the end of
  // the body.
  size_t n = std::min(size * count, b->body_.size() - b->offset_);
  std::memcpy(buffer, b->body_.data() + b->offset_, n);
  b->offset_ += n;
  if (b->offset_ == b->body_.size()) b->left_whole_ = true;
  return n;
}

int SendOnceBody::Seek(void* self, curl_off_t offset, int origin) {
  // Only a rewind to the very start is supported, which is what repeating a request needs.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return static_cast<SendOnceBody*>(self)->Restart() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Called as every attempt starts, the first included; a retry need not
// rewind first when no body byte was counted as sent.
int SendOnceBody::BeforeRequest(void* self, char*, char*, int, int) {
  return static_cast<SendOnceBody*>(self)->Restart() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

bool SendOnceBody::Restart() {
  if (left_whole_) {
    // Decided at the first refusal only, since the refusal itself may put text into the error
    // buffer before a later call.
    if (!refused_resend_) resent_silently_ = errors_ == nullptr || errors_[0] == '\0';
    refused_resend_ = true;
    return false;
  }
  offset_ = 0;
  return true;
}

}  // namespace freeipa::detail
