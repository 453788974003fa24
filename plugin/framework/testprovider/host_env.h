// A scratch directory in which tests drive the host harness (tfhost) against
// fw_testprovider: configuration, state file, object store, logs.
#pragma once

#include <string>
#include <vector>

namespace fwtest {

struct HostRun {
  int code = -1;
  std::string out;
  std::string err;
  std::string Text() const;  // for failure messages
};

// One RPC as the harness logged it.
struct RpcRecord {
  std::string walk, rpc, addr;
  std::string line;  // the whole JSON record
  // A field of the record as compact JSON ("null" when absent).
  std::string Field(const std::string& name) const;
};

class HostEnv {
 public:
  // protocol: 5 or 6, the only version the harness offers.
  explicit HostEnv(int protocol);
  ~HostEnv();
  HostEnv(const HostEnv&) = delete;
  HostEnv& operator=(const HostEnv&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void WriteConfig(const std::string& tf) const;
  void WriteFile(const std::string& name, const std::string& text) const;
  // tfhost with the standard options; `state` names the state file.
  HostRun Run(const std::vector<std::string>& args, const std::string& state = "state.json") const;

  // Compact JSON of an attribute of a resource in the state file, "null"
  // when absent; "<none>" when the resource is not in state.
  std::string Attr(const std::string& addr, const std::string& attribute,
                   const std::string& state = "state.json") const;
  bool InState(const std::string& addr, const std::string& state = "state.json") const;
  int SchemaVersion(const std::string& addr, const std::string& state = "state.json") const;

  std::vector<RpcRecord> Rpcs(const std::string& walk = "") const;
  void ResetRpcLog() const;

 private:
  std::string root_;
  int protocol_;
};

}  // namespace fwtest
