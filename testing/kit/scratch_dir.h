// A scratch directory for one test, removed when the object goes (kept after
// a failed test when E2E_KEEP is set, to look at).
#pragma once

#include <string>

namespace testkit {

class ScratchDir {
 public:
  // `prefix` names the directory under $TMPDIR (or /tmp).
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& text) const;

 private:
  std::string root_;
};

// A file's whole text; "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace testkit
