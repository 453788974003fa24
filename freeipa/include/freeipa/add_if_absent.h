// An add whose answer never came may have made its object, so the resource
// keeps the object (tainted) and the next apply deletes it. That is sound
// only for an object that was absent before the add: one that existed (an
// administrator's, or one whose DuplicateEntry answer was lost) would be
// deleted with all its members and data. So the object's show goes first,
// and an object found there is refused as FreeIPA's own add would refuse it.
#pragma once

#include <string_view>

#include "freeipa/status.h"

namespace freeipa {

// The object an add makes: its kind as FreeIPA's messages name it ("host
// group", "sudo rule") and its key as sent.
struct AddedObject {
  std::string_view kind;
  std::string_view key;
};

// From the status of the object's show sent before its add: ok when FreeIPA
// found no such object; FreeIPA's DuplicateEntry ("<kind> with name "<key>"
// already exists") when it found one; FreeIPA's refusal of the show as it
// is; otherwise the show's failure, saying that nothing was created and
// marked as one whose add was never sent (so MayHaveRun is false for it).
Status AbsentBeforeAdd(const Status& shown, const AddedObject& object);

// Sends `show`, then `add` only when the show found nothing; the add's
// result, or the refusal AbsentBeforeAdd gives. Only the add's own failure
// can be one that may have run.
template <class Show, class Add>
auto AddIfAbsent(const AddedObject& object, Show&& show, Add&& add) -> decltype(add()) {
  if (Status absent = AbsentBeforeAdd(show().status(), object); !absent.ok()) return absent;
  return add();
}

// As AddIfAbsent, for objects whose show finds them under other names too
// (a host by its short name): what the show found counts only when
// `found_as_given` says it is the object under the name given; otherwise
// that object is absent, and the add goes for FreeIPA to answer.
template <class Show, class FoundAsGiven, class Add>
auto AddIfAbsent(const AddedObject& object, Show&& show, FoundAsGiven&& found_as_given, Add&& add)
    -> decltype(add()) {
  auto shown = show();
  if (shown.ok() && !found_as_given(*shown)) return add();
  if (Status absent = AbsentBeforeAdd(shown.status(), object); !absent.ok()) return absent;
  return add();
}

}  // namespace freeipa
