// A scripted HTTPS server for tests: a fresh self-signed certificate for
// 127.0.0.1, HTTP/1.1 with keep-alive, every request logged.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace freeipa::testing {

class HttpsTestServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& lower_name) const;
    bool HasHeader(const std::string& lower_name) const { return headers.count(lower_name) != 0; }
  };
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Instead of answering, drop the connection with a TCP reset.
    bool reset = false;
    // Instead of answering, close the connection (as a server closes one it
    // kept open too long).
    bool close = false;
  };
  using Handler = std::function<Response(const Request&)>;

  explicit HttpsTestServer(Handler handler);
  ~HttpsTestServer();

  std::string host() const;  // "127.0.0.1:PORT"
  const std::string& ca_pem() const { return cert_pem_; }
  std::vector<Request> requests() const;
  int connections() const { return connections_; }

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  std::string cert_pem_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<Request> log_;
  std::vector<int> client_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace freeipa::testing
