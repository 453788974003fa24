/*
 * Launches the simulator binary as a child process, reads its address and CA file from the one
 * line it prints, and talks to it over HTTPS. Start hands the child to a SimProcess, whose
 * destructor stops and reaps it. Post and Get share one helper, which checks the server against
 * the CA that was read at start, so they work only on an object that Start returned.
 */
#include "sim_process.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace freeipa::testing {
namespace {

size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

std::unique_ptr<SimProcess> SimProcess::Start(std::string* why) {
  if (access(IPASIM_PATH, X_OK) != 0) {
    *why = "simulator not built (" IPASIM_PATH ")";
    return nullptr;
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    *why = "pipe failed";
    return nullptr;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(IPASIM_PATH, IPASIM_PATH, "-listen", "127.0.0.1:0", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the parent's exit handlers and buffered output,
    // which the fork copied.
    _exit(127);
  }
  close(in[0]);
  // The parent must drop its copy of the write end, or the read loop below would never see end of
  // file if the child died before printing its line.
  close(out[1]);
  // Owned from here on, so the early return below still stops and reaps the child.
  std::unique_ptr<SimProcess> owned(new SimProcess());
  SimProcess& sim = *owned;
  sim.pid_ = pid;
  sim.stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // IPASIM addr=127.0.0.1:PORT ca=FILE
  std::istringstream words(line);
  std::string word, ca_file;
  while (words >> word) {
    if (word.rfind("addr=", 0) == 0) sim.host_ = word.substr(5);
    if (word.rfind("ca=", 0) == 0) ca_file = word.substr(3);
  }
  std::ifstream ca(ca_file);
  std::stringstream pem;
  pem << ca.rdbuf();
  sim.ca_pem_ = pem.str();
  if (sim.host_.empty() || sim.ca_pem_.empty()) {
    *why = "simulator did not announce itself: \"" + line + "\"";
    return nullptr;
  }
  return owned;
}

SimProcess::~SimProcess() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

static std::string Request(const SimProcess& sim, const std::string& path, const std::string* body) {
  CURL* h = curl_easy_init();
  std::string url = "https://" + sim.host() + path, out;
  curl_blob blob{const_cast<char*>(sim.ca_pem().data()), sim.ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Setting POSTFIELDS turns the request into a POST. curl keeps only the pointer, so the body
  // must outlive the perform call.
  if (body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->c_str());
  }
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return rc == CURLE_OK ? out : "";
}

std::string SimProcess::Post(const std::string& path, const std::string& body) const {
  return Request(*this, path, &body);
}

std::string SimProcess::Get(const std::string& path) const { return Request(*this, path, nullptr); }

}  // namespace freeipa::testing
