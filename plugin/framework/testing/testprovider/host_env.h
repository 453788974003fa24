// A scratch directory in which tests drive the host harness (tfhost) against
// fw_testprovider: configuration, state file, object store, logs.
#pragma once

#include <string>
#include <vector>

#include "testing/kit/harness_run.h"
#include "testing/kit/scratch_dir.h"

namespace fwtest {

using testkit::HostRun;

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
  HostEnv(const HostEnv&) = delete;
  HostEnv& operator=(const HostEnv&) = delete;

  const std::string& root() const { return dir_.root(); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }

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
  testkit::ScratchDir dir_{"fwtest"};
  int protocol_;
};

}  // namespace fwtest
