// Feeds arbitrary bytes to the entity decoders and the reply reader, and
// writes the text form of whatever decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "envelope.h"
#include "freeipa/client.h"

namespace {

using namespace freeipa;

// An unknown name traps: the names come from the switch below and not from the fuzzed bytes, so a
// miss means the two disagree.
const detail::ResultInfo& ResultOf(std::string_view command) {
  for (const detail::CommandInfo* c : Commands()) {
    if (command == c->name) return *c->result;
  }
  __builtin_trap();
}

template <class Entity>
void DecodeEntity(std::string_view json) {
  Entity e;
  if (e.UnmarshalJSON(json).ok()) (void)e.String();
}

// The command name and Result must belong together, since the name picks the description by which
// r is filled. Failed replies are used too, through the error's text and lookup.
template <class Result>
void DecodeReply(std::string_view command, std::string_view body) {
  Result r;
  Status s = detail::DecodeReply(ResultOf(command), body, false, &r);
  if (s.ok()) {
    (void)r.String();
  } else {
    (void)s.ToString();
    (void)s.FindError();
  }
}

}  // namespace

// The first byte picks the decoder and the rest is its input: 31 % 12 = 7 selects
// group_add_member. A single byte gives empty text. The modulus must match the number of cases,
// and reordering them changes what saved inputs exercise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view json(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 12) {
    case 0: DecodeEntity<User>(json); break;
    case 1: DecodeEntity<Group>(json); break;
    case 2: DecodeEntity<Host>(json); break;
    case 3: DecodeEntity<Hostgroup>(json); break;
    case 4: DecodeEntity<Service>(json); break;
    case 5: DecodeEntity<Stageuser>(json); break;
    case 6: DecodeReply<UserFindResult>("user_find", json); break;
    case 7: DecodeReply<GroupAddMemberResult>("group_add_member", json); break;
    case 8: DecodeReply<UserDelResult>("user_del", json); break;
    case 9: DecodeReply<HostAddCertResult>("host_add_cert", json); break;
    case 10: DecodeReply<UserStatusResult>("user_status", json); break;
    case 11: DecodeReply<UserEnableResult>("user_enable", json); break;
  }
  return 0;
}
