// Looking at the simulator's directory as an administrator, by command name,
// so that a table row can say what it seeds and what it expects on the
// server as data: one JSON-RPC call per probe, outside any provider.
#pragma once

#include <string>

#include "freeipa/json.h"
#include "testing/e2e/e2e_kit.h"

namespace properties {

// One FreeIPA command: its positional arguments and options, as JSON text.
struct IpaCall {
  std::string method{};
  std::string args = "[]";
  std::string options = "{}";
};

// The command's "result" member; null when FreeIPA answered with an error or
// the call failed. `error` gets the reason.
freeipa::Json CallIpa(const e2e::Sim& sim, const IpaCall& call, std::string* error = nullptr);

// A show whose result holds `value` under `attribute` (a find: one of its
// entries does), or, when `attribute` is empty, a show that finds its entry
// at all. A flag holds "true" or "false", bytes their base64 text. With
// `lacks`, a show that finds its entry without that value (a find: none of
// its entries holds it).
struct IpaProbe {
  IpaCall show{};
  std::string attribute{};
  std::string value{};
  bool lacks = false;
};

bool Holds(const e2e::Sim& sim, const IpaProbe& probe);

}  // namespace properties
