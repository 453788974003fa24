// ResourceData: the record a callback reads and writes its resource
// through. Reads merge four levels (state, configuration, diff, values Set
// in the callback); the last level that has an attribute gives its whole
// value. Not shared between calls: one record per callback.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/legacy/diff.h"
#include "plugin/legacy/schema.h"
#include "plugin/log/text_logger.h"

namespace legacy {

class ResourceData {
 public:
  // The configuration level, used when configuring a provider: configured
  // or defaulted values; an unknown one reads as zero and as not set.
  struct ConfigEntry {
    FieldValue value;
    bool unknown = false;
  };
  struct Levels {
    AttributeValues state;  // non-null attributes of the prior or current state
    std::string state_id;
    std::map<std::string, ConfigEntry> config;
    ResourceDiff diff;
    // The import mark Terraform keeps in the private state (see Imported).
    bool imported = false;
    bool first_read_after_import = false;
    // For a read: attributes whose value it takes from the server
    // (ReadsServerValue) besides those of the read after an import.
    AttributeNames from_server;
    // The object's record Terraform keeps in the private state (Record).
    std::string record;
  };

  ResourceData(const AttributeMap& schema, Levels levels, const plugin::log::TextLogger* log = nullptr);

  struct Lookup {
    FieldValue value;
    bool ok = false;
  };

  // The merged value; an attribute that is nowhere reads as its zero value
  // (an empty list, never null). A key outside the map reads as nil.
  FieldValue Get(std::string_view key) const;
  // Set, known and not its type's zero value.
  Lookup GetOk(std::string_view key) const;
  // Set and known; a zero value counts as set.
  Lookup GetOkExists(std::string_view key) const;
  // Whether the configuration holds a value not known yet (a provider's
  // configuration taken from another resource, during plan).
  bool IsUnknown(std::string_view key) const;
  // Prior state against state, configuration and diff, both zero-filled;
  // values Set in the callback do not count. On update, a value the prior
  // state lacks and the plan sets counts, a 0 or false included, and so
  // does a removal (Removed).
  bool HasChange(std::string_view key) const;
  bool HasChanges(std::initializer_list<std::string_view> keys) const;
  std::pair<FieldValue, FieldValue> GetChange(std::string_view key) const;
  // The plan takes out of the configuration a value the prior state held,
  // which GetOkExists reports as a set zero. A prior zero counts only when
  // the configuration had set it (configured_zeros.h), and a list is
  // planned as [], which does not count.
  bool Removed(std::string_view key) const;

  // Replaces the whole value; nil stores the type's zero value. An error
  // is also logged as "[ERROR] setting state: ...".
  std::optional<tf::Error> Set(std::string_view key, FieldValue value);

  // The identifier given to SetId, else the state's.
  const std::string& Id() const { return id_ ? *id_ : levels_.state_id; }
  // The empty text drops the object from state when the callback returns.
  void SetId(std::string id) { id_ = std::move(id); }
  bool IsNewResource() const { return levels_.state_id.empty(); }
  // From an import through the first apply run after it, or until a create
  // or update succeeds sooner: the object was found on the server, not made
  // by this configuration, so a value written but never read back (a
  // password) is there already.
  bool Imported() const { return levels_.imported; }
  // The read that follows an import: the state holds only the identifier,
  // and the read takes the server's values so the plan shows what the
  // apply would change.
  bool FirstReadAfterImport() const { return levels_.first_read_after_import; }
  // Whether the read takes this attribute's value from the server: every
  // attribute in the read that follows an import; after an update that may
  // have changed the object without the apply learning how (a lost reply),
  // each attribute it changed. Other reads keep what the configuration said.
  bool ReadsServerValue(std::string_view key) const {
    return levels_.first_read_after_import || levels_.from_server.contains(std::string(key));
  }

  // For an update that fails after a request of it may have changed the
  // object (one whose reply was lost, or one that went through before a
  // later one failed): the toolkit then settles each attribute the update
  // changed from one read of the object, and where that read fails too,
  // leaves it for the next refresh or apply to settle (unsettled.h).
  void SettleAfterFailure() { settle_ = true; }
  bool SettleRequested() const { return settle_; }

  // The text kept for this object in the private state, empty when none:
  // what an earlier call stored, or what SetRecord gave since. It lasts as
  // long as the object (private_record.h); the empty text takes it out.
  const std::string& Record() const { return record_ ? *record_ : levels_.record; }
  void SetRecord(std::string text) { record_ = std::move(text); }

  // For the toolkit: the attribute's final value, null when it is nowhere.
  tf::Value FinalValue(const std::string& name) const;
  // For the toolkit: whether the callback Set the attribute.
  bool SetByCallback(const std::string& name) const { return set_.contains(name); }

 private:
  struct Reading {
    FieldValue value;
    bool exists = false;
    bool computed = false;
  };
  Reading Read(const std::string& name, const Attribute& a, bool with_set) const;
  const Attribute* Find(std::string_view key) const;

  const AttributeMap& schema_;
  Levels levels_;
  const plugin::log::TextLogger* log_;
  std::map<std::string, FieldValue> set_;
  std::optional<std::string> id_;
  std::optional<std::string> record_;
  bool settle_ = false;
};

}  // namespace legacy
