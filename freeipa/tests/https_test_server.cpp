/*
 * Runs a small TLS server on a loopback port for the life of the object. The constructor makes a
 * key and a self-signed certificate, opens the listening socket and starts the accept thread,
 * which gives each connection a thread of its own. That thread reads requests, logs them, asks the
 * handler for a response and writes it, until either side ends the connection. The mutex guards
 * the log, the client sockets and the thread list, and the destructor joins every thread before
 * freeing the TLS context they share.
 */
#include "https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace freeipa::testing {
namespace {

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here.
void AddExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// The lookup is exact, so the name must be given in lower case, as Serve stores it. A missing
// header and an empty one both give "".
std::string HttpsTestServer::Request::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

HttpsTestServer::HttpsTestServer(Handler handler) : handler_(std::move(handler)) {
  // A client that gives up mid-handshake must not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("test server"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  AddExt(cert, NID_basic_constraints, "critical,CA:TRUE");
  // Clients connect to the address host() returns, so the IP entry is what their host name check
  // matches.
  AddExt(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The signature covers the extensions and names, so signing comes after all of them are set.
  X509_sign(cert, key, EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data;
  long len = BIO_get_mem_data(bio, &data);
  // The bytes belong to the BIO, so they are copied before it is freed.
  cert_pem_.assign(data, len);
  BIO_free(bio);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  ctx_ = ctx;
  // The context holds its own references to the certificate and key.
  X509_free(cert);
  EVP_PKEY_free(key);

  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, which lets the system pick a free one; getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("test server cannot listen");
  }
  socklen_t alen = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &alen);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpsTestServer::~HttpsTestServer() {
  stopping_ = true;
  shutdown(listen_fd_, SHUT_RDWR);
  close(listen_fd_);
  // Once the acceptor has ended, no thread or socket can be added to the lists used below.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : client_fds_) shutdown(fd, SHUT_RDWR);
  }
  // Joined without the lock, because Serve takes it to log a request and would otherwise block
  // forever.
  for (std::thread& t : threads_) t.join();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsTestServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

void HttpsTestServer::AcceptLoop() {
  while (!stopping_) {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      close(fd);
      return;
    }
    ++connections_;
    client_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpsTestServer::Serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  std::string buf;
  char chunk[16384];
  auto fill = [&]() {
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, n);
    return true;
  };
  if (SSL_accept(ssl) == 1) {
    while (true) {
      size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) goto done;
      }
      Request req;
      std::string head = buf.substr(0, end);
      // Bytes after the blank line stay in the buffer as the start of the body or of the next
      // request.
      buf.erase(0, end + 4);
      size_t line_end = head.find("\r\n");
      std::string first = head.substr(0, line_end);
      // For "POST /ipa/session/json HTTP/1.1" the first and last spaces enclose the path.
      size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
      req.method = first.substr(0, sp1);
      req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          req.headers.emplace(Lower(line.substr(0, colon)), value);
        }
        pos = e + 2;
      }
      size_t length = std::stoul(req.Header("content-length").empty() ? "0" : req.Header("content-length"));
      while (buf.size() < length) {
        if (!fill()) goto done;
      }
      req.body = buf.substr(0, length);
      buf.erase(0, length);
      {
        // The lock ends before the handler runs, so a handler may call requests(). Handlers for
        // different connections can run at the same time.
        std::lock_guard<std::mutex> lock(mu_);
        log_.push_back(req);
      }
      Response res = handler_(req);
      if (res.reset) {
        // Lingering with a zero timeout makes close() send a reset instead of an orderly end.
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      if (res.close) break;
      std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
      for (const auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
      if (res.status != 204) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
      out += "\r\n";
      if (res.status != 204) out += res.body;
      if (SSL_write(ssl, out.data(), static_cast<int>(out.size())) <= 0) break;
    }
  }
done:
  SSL_free(ssl);
  close(fd);
}

}  // namespace freeipa::testing
