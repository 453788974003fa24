/*
 * Makes a uniquely named directory for a test, writes files into it and removes the whole tree in
 * the destructor.
 */
#include "testing/kit/scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testkit {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) != nullptr) root_ = buf.data();
  EXPECT_FALSE(root_.empty()) << "mkdtemp failed";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // An empty root means creation failed and there is nothing to remove. The error code overload
  // keeps a failed removal from throwing out of the destructor.
  if (!root_.empty() && (!::testing::Test::HasFailure() || std::getenv("E2E_KEEP") == nullptr)) {
    fs::remove_all(root_, ec);
  }
}

void ScratchDir::WriteFile(const std::string& name, const std::string& text) const {
  std::ofstream out(Path(name), std::ios::trunc);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testkit
