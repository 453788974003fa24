// One membership resource serves every type that puts members into a parent
// it neither creates nor deletes: a type is a MembershipType row (its member
// kinds, its variation points, its texts and its three commands), not code.
//
// Forms: the single form names one member in a single-member attribute
// (deprecated, replaced on change); the list form names members in the
// list attributes with an "identifier", and changes in place.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "freeipa/client.h"
#include "freeipa/membership_id.h"
#include "freeipa/name_values.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

// The members of one command or one parent, by member kind (the rows of
// MembershipType::kinds, in order); nullopt where a kind is not sent or the
// parent lists none.
using MemberLists = std::vector<std::optional<Texts>>;

struct MemberCommandOutcome {
  int64_t completed = 0;
  freeipa::FailedOperations failed;
  freeipa::Json parent;  // the parent entry the command returned
  std::string text;      // for log lines
};

// The parent's add-member, remove-member and show commands.
struct MembershipCommands {
  using Change = std::function<freeipa::Result<MemberCommandOutcome>(const freeipa::Client&, const std::string& parent,
                                                                     const MemberLists&)>;
  Change add;
  Change remove;
  // By kind, what the parent lists of it: its members and, where the parent
  // keeps names of the kind it cannot find as external values (a sudo
  // rule's "externaluser"), those too; then, by kind again, the external
  // values alone (nullopt where the kind has none).
  std::function<freeipa::Result<MemberLists>(const freeipa::Client&, const std::string& parent)> show;
  // Whether some kind has external values.
  bool keeps_external = false;
  // By kind, the parent's attribute that keeps its external values
  // ("externaluser"); empty where the kind has none. Unknown users and
  // unknown groups of a sudo rule share one, so an external value is
  // claimed by its attribute.
  std::vector<std::string_view> external_attributes;
  // Takes host names the parent keeps as external hosts off it as stored,
  // where the remove command would look them up as other hosts (a short
  // name whose host was enrolled since); the names it still keeps. Unset
  // for parents that keep none.
  std::function<freeipa::Result<Texts>(const freeipa::Client&, const std::string& parent, const Texts& names)>
      remove_external_hosts;
  // Takes external values of `attribute` off the parent as stored, where no
  // remove reaches them (a run-as user's value beside the user of its name
  // that stays); the names it still keeps. Unset for parents that keep none.
  std::function<freeipa::Result<Texts>(const freeipa::Client&, const std::string& parent,
                                       std::string_view attribute, const Texts& names)>
      remove_external_values;
};

// One member kind: its single-member attribute and code, its list
// attribute, and how FreeIPA names it. Whether a member of it may hold "/"
// and how FreeIPA compares its names follow from `ipa_kind`.
struct MemberKind {
  std::string_view single;  // "user"; the deprecated single-member attribute
  std::string_view code;    // "u"; its code in identifiers
  std::string_view list;    // "users"
  std::string_view ipa_kind;  // "user"; the kind under which FreeIPA reports it refused
  std::string_view single_description;
  std::string_view list_description;
  std::string_view log_word;  // "member users", in read and update log lines
  // The parent itself may not be one of these members: refused before
  // anything is sent.
  bool not_the_parent = false;
  // FreeIPA may store a member of this kind under another text (a trusted
  // domain lower-cases it): such a member is taken off again and reported
  // with this text before its name.
  std::string_view exact_text_hint;
  // A read of the single form whose member is gone logs this; empty: none.
  std::string_view member_gone_log;
  // A read of the list form whose parent holds none of this kind keeps an
  // empty list rather than null.
  bool none_held_reads_empty = false;
};

// Which call of an update takes access away: the removal, from a list that
// grants, or the add, to one that denies. That call goes first, and the
// other only once it went through.
enum class Narrowing { kByRemoving, kByAdding };

// When a read of the list form drops the whole resource rather than
// filtering its lists; lists that name no member are never dropped.
enum class ListDropRule { kNever, kParentHoldsNone };
// Where a delete of the single form takes its member from.
enum class DeleteMemberSource { kIdentifier, kSingleAttribute };

// Each type's own texts. Prefixes are followed by ": " and the cause.
struct MembershipTexts {
  std::string_view resource_description;
  std::string_view name_description;
  std::string_view identifier_description;
  std::string_view id_what;      // "user membership": "unable to determine user membership ID ..."
  std::string_view parent_what;  // "group name", in the expected identifier form
  std::string_view create_error;  // "Error creating freeipa user group membership"
  std::string_view update_add_error;  // an update's add failure; empty: create_error
  std::string_view remove_error;  // "Error removing freeipa user group membership"
  std::string_view read_error;    // "Error reading information on freeipa user group"
  std::string_view delete_error;  // "Error remove user group membership"
  std::string_view parse_summary;  // summary of a read's parse failure
  std::string_view parse_error;    // its detail
  // A delete's parse failure; empty: "Error parsing ID of freeipa" and the suffix.
  std::string_view delete_parse_error;
  std::string_view log_noun;       // "user group membership", in log lines
  std::string_view parent_gone_log;  // a read that finds the parent gone
  // The parse, read and delete errors name the identifier (the parent, for
  // the read) before ": " and the cause.
  bool errors_name_the_id = false;
};

// The model has a slot per kind for this many.
inline constexpr size_t kMaxMemberKinds = 3;

// A type's member kinds, in order. Rows are written as constants, so a row
// with more kinds than the model has slots does not compile.
class MemberKinds {
 public:
  consteval MemberKinds(std::initializer_list<MemberKind> kinds) : size_(kinds.size()) {
    if (kinds.size() == 0 || kinds.size() > kMaxMemberKinds) throw "a membership type has one to three kinds";
    std::copy(kinds.begin(), kinds.end(), kinds_.begin());
  }
  size_t size() const { return size_; }
  const MemberKind& operator[](size_t i) const { return kinds_[i]; }
  const MemberKind* begin() const { return kinds_.data(); }
  const MemberKind* end() const { return kinds_.data() + size_; }
  const MemberKind& front() const { return kinds_[0]; }

 private:
  std::array<MemberKind, kMaxMemberKinds> kinds_{};
  size_t size_;
};

struct MembershipType {
  std::string_view suffix;     // "_user_group_membership"
  std::string_view list_code;  // "m"
  MemberKinds kinds;
  ListDropRule list_drop = ListDropRule::kNever;
  DeleteMemberSource delete_source = DeleteMemberSource::kIdentifier;
  MembershipTexts texts;
  MembershipCommands commands;
  Narrowing narrowing = Narrowing::kByRemoving;
  // Where the parent's place decides it (a command group's commands deny
  // where a rule denies the group and grant where one allows it): asked in
  // place of `narrowing` before an update that both adds and removes. A
  // failure fails the update before anything is sent.
  std::function<freeipa::Result<Narrowing>(const freeipa::Client&, const std::string& parent)> narrowing_of;
};

// Kind i's list, as the decision of what a name stands for takes it
// (freeipa::NameValues).
inline freeipa::NameList NameListOf(const MembershipType& type, size_t i) {
  const auto& attributes = type.commands.external_attributes;
  return {type.kinds[i].ipa_kind, i < attributes.size() ? attributes[i] : std::string_view()};
}

std::unique_ptr<fw::Resource> NewMembershipResource(MembershipType type);

// Binds a parent's typed commands to MembershipCommands. Each kind names
// its key in the add and remove options and its list in the parent, and
// the parent's list of external members where the parent keeps names of
// this kind it does not know (a sudo rule's "externaluser").
template <class AddOpt, class RemoveOpt, class Entity>
struct KindBinding {
  std::optional<Texts> AddOpt::*add;
  std::optional<Texts> RemoveOpt::*remove;
  freeipa::OptionalTexts Entity::*server;
  freeipa::OptionalTexts Entity::*external = nullptr;
  std::string_view external_attribute = {};  // the attribute `external` reads
};

template <class AA, class AO, class AR, class RA, class RO, class RR, class SA, class SO, class SR, class E>
MembershipCommands BindMemberCommands(freeipa::Result<AR> (freeipa::Client::*add)(const AA*, const AO*) const,
                                      freeipa::Result<RR> (freeipa::Client::*remove)(const RA*, const RO*) const,
                                      freeipa::Result<SR> (freeipa::Client::*show)(const SA*, const SO*) const,
                                      std::vector<KindBinding<AO, RO, E>> kinds) {
  auto change = [kinds]<class A, class O, class R>(freeipa::Result<R> (freeipa::Client::*call)(const A*, const O*)
                                                       const,
                                                   std::optional<Texts> O::*KindBinding<AO, RO, E>::*slot) {
    return [kinds, call, slot](const freeipa::Client& client, const std::string& parent,
                               const MemberLists& members) -> freeipa::Result<MemberCommandOutcome> {
      A args;
      args.Cn = parent;
      O opt;
      for (size_t i = 0; i < kinds.size() && i < members.size(); ++i) {
        if (members[i]) opt.*(kinds[i].*slot) = *members[i];
      }
      auto res = (client.*call)(&args, &opt);
      if (!res.ok()) return res.status();
      return MemberCommandOutcome{res->Completed, res->Failed, res->Result, res->String()};
    };
  };
  MembershipCommands out;
  out.keeps_external = std::any_of(kinds.begin(), kinds.end(), [](const auto& k) { return k.external != nullptr; });
  for (const auto& k : kinds) out.external_attributes.push_back(k.external_attribute);
  out.add = change(add, &KindBinding<AO, RO, E>::add);
  out.remove = change(remove, &KindBinding<AO, RO, E>::remove);
  out.show = [kinds, show](const freeipa::Client& client, const std::string& parent) -> freeipa::Result<MemberLists> {
    SA args;
    args.Cn = parent;
    SO opt;
    opt.All = true;
    auto res = (client.*show)(&args, &opt);
    if (!res.ok()) return res.status();
    MemberLists lists, external;
    for (const auto& k : kinds) {
      std::optional<Texts> held = res->Result.*(k.server);
      std::optional<Texts> values;
      if (k.external && res->Result.*(k.external)) {
        freeipa::TextsView view = *(res->Result.*(k.external));
        values.emplace(view.begin(), view.end());
        if (!held) held.emplace();
        held->insert(held->end(), values->begin(), values->end());
      }
      lists.push_back(std::move(held));
      external.push_back(std::move(values));
    }
    lists.insert(lists.end(), external.begin(), external.end());
    return lists;
  };
  return out;
}

}  // namespace brackenfold
