#include "freeipa/add_if_absent.h"

#include <string>

#include "freeipa/error_codes.h"

namespace freeipa {

Status AbsentBeforeAdd(const Status& shown, const AddedObject& object) {
  if (IsNotFound(shown)) return Status();
  const std::string named = std::string(object.kind) + " with name \"" + std::string(object.key) + "\"";
  if (shown.ok()) {
    return Status::FromError(
        Error{.Message = named + " already exists", .Code = kDuplicateEntryCode, .Name = "DuplicateEntry"});
  }
  // FreeIPA's refusal of the show (an invalid type, say) is what it would
  // answer the add, and is told as such.
  if (shown.kind() == Status::Kind::kServerError) return shown;
  // The add never left: its failure must not read as one that may have run,
  // whatever became of the show.
  const Status::Kind kind =
      shown.kind() == Status::Kind::kUnreadableReply ? Status::Kind::kNoAnswer : shown.kind();
  return Status::Wrap("looking for the " + named + " before adding it, so nothing was created", shown)
      .As(kind, Status::Delivery::kNotSent);
}

}  // namespace freeipa
