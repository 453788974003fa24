/*
 * Reads a file of PEM text and returns its certificates alone, each written out anew. The file is
 * read whole, then its blocks are taken one at a time and those that parse are appended to the
 * result. Failing to open or read the file is an error, but a file without a usable certificate
 * gives an empty string, which callers must be ready for.
 */
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "freeipa/transport.h"

namespace freeipa {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
// The buffers PEM_read_bio hands out come from OpenSSL's allocator and must go back to it, not to
// delete.
struct OpenSslFree {
  void operator()(void* p) const { OPENSSL_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
template <class T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

// Closes the descriptor on every way out of ReadWholeFile. Copying is deleted because two owners
// would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<std::string> ReadWholeFile(const std::string& path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Status::FromText("open " + path + ": " + std::strerror(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    // A signal that interrupts the read is no failure: nothing was read, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromText("read " + path + ": " + std::strerror(errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// One certificate, re-encoded as PEM.
void AppendPem(X509* cert, std::string& out) {
  BioPtr mem(BIO_new(BIO_s_mem()));
  if (!mem || PEM_write_bio_X509(mem.get(), cert) != 1) return;
  char* text = nullptr;
  // text points into memory the BIO owns, so it is copied before mem goes out of scope.
  long n = BIO_get_mem_data(mem.get(), &text);
  if (n > 0) out.append(text, static_cast<size_t>(n));
}

// The PEM text's X.509 certificates, each re-encoded on its own; other
// blocks and certificates that do not parse are skipped.
std::string TrustedRootsOf(std::string_view pem) {
  std::string out;
  BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!in) return out;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(in.get(), &name, &header, &data, &len) != 1) break;
    // Ownership is taken before the label is looked at, so skipping a block frees its buffers too.
    OpenSslPtr<char> owned_name(name);
    OpenSslPtr<char> owned_header(header);
    OpenSslPtr<unsigned char> owned_data(data);
    if (std::string_view(name) != PEM_STRING_X509) continue;
    // d2i_X509 moves the pointer it is given; owned_data still frees from the start.
    const unsigned char* p = data;
    if (X509Ptr cert{d2i_X509(nullptr, &p, len)}) AppendPem(cert.get(), out);
  }
  // The end of the text leaves an error on the thread's queue.
  ERR_clear_error();
  return out;
}

}  // namespace

Result<std::string> ReadTrustedRoots(const std::string& path) {
  auto pem = ReadWholeFile(path);
  if (!pem.ok()) return pem.status();
  return TrustedRootsOf(*pem);
}

}  // namespace freeipa
