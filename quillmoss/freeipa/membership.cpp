/*
 * Turns one row describing a kind of membership into a complete resource: schema, callbacks and
 * importer. The row moves into a shared constant object that the closures hold, so it lives as
 * long as they do. The composite identifier links the parts: the importer checks it, and the
 * same_object checks parse it again to tell a respelling from a different parent or member.
 */
#include "quillmoss/freeipa/membership.h"

#include <memory>

#include "freeipa/member_names.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa {

namespace {

using TypePtr = std::shared_ptr<const MembershipType>;

// Adapts an operation that takes the row as its first argument to the callback signature. The
// operation is fixed at compile time, and the captured pointer keeps the row alive after
// MembershipResource has returned.
template <auto Operation>
legacy::Callback Bound(const TypePtr& type) {
  return [type](const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    return Operation(*type, ctx, d, meta);
  };
}

}  // namespace

::freeipa::Result<::freeipa::MembershipIdParts> ParseMembershipId(const MembershipType& type, std::string_view id) {
  std::vector<::freeipa::MemberCode> codes;
  // The parser gets the codes this row allows, each marked for whether its member names may hold a
  // slash.
  for (const auto& k : type.kinds)
    codes.push_back({k.code, ::freeipa::MemberNameMayHoldSlash(membership_detail::IpaKindOf(k))});
  return ::freeipa::ParseMembershipID(id, {type.texts.parse_error, "name", codes, "member"});
}

legacy::Resource MembershipResource(MembershipType row) {
  auto type = std::make_shared<const MembershipType>(std::move(row));
  legacy::Resource r;
  // A parent or member respelled as FreeIPA would find the same object
  // ("Editors" for editors) changes in place, without a request.
  r.schema["name"] = {.type = legacy::ValueType::kString,
                      .required = true,
                      .force_new = true,
                      .description = std::string(type->texts.name_description),
                      .same_object = [type](const legacy::ResourceData& d) {
                        // The new name is compared with the parent in the identifier. An
                        // identifier that does not parse gives false, and the change then replaces
                        // the resource as force_new asks.
                        auto id = ParseMembershipId(*type, d.Id());
                        return id.ok() && ::freeipa::SameIgnoringCase(d.Get("name").as_string(), id->parent);
                      }};
  for (const auto& k : type->kinds) {
    legacy::Attribute a{.type = legacy::ValueType::kString,
                        .optional = true,
                        .force_new = true,
                        .description = std::string(k.description),
                        .same_object = [type, attribute = k.attribute, code = k.code,
                                        ipa_kind = membership_detail::IpaKindOf(k)](const legacy::ResourceData& d) {
                          auto id = ParseMembershipId(*type, d.Id());
                          auto set = d.GetOkExists(std::string(attribute));
                          // A member moved to another attribute, such as from a user to a group,
                          // no longer matches the identifier's code and is not a respelling.
                          if (!id.ok() || !set.ok || id->kind != code) return false;
                          // The identifier may name a short host name's host.
                          const std::string prior = d.GetChange(std::string(attribute)).first.as_string();
                          // A state a failed destroy left without its
                          // member (ReleaseMember) holds none to respell.
                          if (prior.empty()) return false;
                          // Either spelling counts as the same member. With "web.example.test" in
                          // the identifier and "web" in the prior state, a configuration naming
                          // the one or the other keeps the resource in place.
                          return ::freeipa::SameMemberName(ipa_kind, set.value.as_string(), id->member) ||
                                 ::freeipa::SameMemberName(ipa_kind, set.value.as_string(), prior);
                        }};
    // Whether a short host name and a full one mean the same host cannot be told from the text, so
    // hosts get a further check that may ask the server.
    if (membership_detail::IpaKindOf(k) == "host") {
      a.same_on_server = [type, kind = k](const legacy::Context& ctx, const legacy::ResourceData& d,
                                          const std::any& meta, tf::Diagnostics& diags) {
        return membership_detail::ShortNameOnServer(*type, kind, ctx, d, meta, diags);
      };
    }
    // The two lists together demand exactly one member. With kinds user and group, user conflicts
    // with {group} and needs at least one of {user, group}; the attribute belongs in its own
    // second list, or setting it alone would not satisfy the rule.
    for (const auto& other : type->kinds) {
      if (other.attribute != k.attribute) a.conflicts_with.emplace_back(other.attribute);
      a.at_least_one_of.emplace_back(other.attribute);
    }
    // Caught at validation: an empty name would reach the create as no
    // member at all.
    a.validate = [attribute = std::string(k.attribute),
                  ipa_kind = membership_detail::IpaKindOf(k)](const tf::Value& v) -> std::vector<std::string> {
      if (v.as_string().empty()) return {"\"" + attribute + "\" must name a member: it is empty"};
      // The refusal text depends on the kind, since a name fit for one kind may not suit another.
      if (auto why = ::freeipa::MemberNameRefusal(ipa_kind, v.as_string()); !why.empty()) return {why};
      return {};
    };
    r.schema[std::string(k.attribute)] = std::move(a);
  }
  r.create = Bound<membership_detail::Create>(type);
  r.read = Bound<membership_detail::Read>(type);
  r.destroy = Bound<membership_detail::Delete>(type);
  // Where a respelled host can leave an external value of the old spelling,
  // and a name can be held in a form besides what it stands for.
  if (type->commands.keeps_external) {
    r.schema[membership_detail::kLeftoverFormsKey] = {
        .type = legacy::ValueType::kStringList,
        .computed = true,
        .cleared_at_plan = true,
        .description =
            "What a refresh found the rule holding under the member's name besides what it stands for now "
            "(\"externaluser carl\": the name stored as an external value before the directory gained its object, "
            "or a form a cut removal left). The next apply settles it: it puts what the name stands for on the "
            "rule and takes off what this membership stored before; a destroy takes every form. Null when nothing "
            "is left."};
    // Bound under the same condition as the leftover attribute, so a type that keeps no external
    // values gets neither.
    r.change_in_place = Bound<membership_detail::ChangeInPlace>(type);
  }
  r.importer = legacy::PassthroughImporter([type](const std::string& id) -> std::optional<std::string> {
    // The same parser serves the same_object checks, so an identifier accepted here also parses
    // there. A refusal carries the parser's own text.
    auto parsed = ParseMembershipId(*type, id);
    if (parsed.ok()) return std::nullopt;
    return parsed.status().ToString();
  });
  return r;
}

}  // namespace quillmoss::legacyipa
