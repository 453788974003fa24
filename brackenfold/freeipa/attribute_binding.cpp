/*
 * Works out which list values to add or delete on the server, and converts attributes both ways:
 * ToArg from model value to command argument, Take from server value back into the model.
 * Comparisons with server text go through Same, planned or held text first, so the caller's rule
 * decides whether two spellings match. Failed time or integer conversions leave the target
 * untouched.
 */
#include "brackenfold/freeipa/attribute_binding.h"

#include <algorithm>
#include <cctype>

namespace brackenfold {

namespace {

bool Same(SameFn same, std::string_view held, std::string_view server) {
  return same ? same(held, server) : held == server;
}

bool AnySame(SameFn same, const Texts& held, std::string_view server) {
  return std::any_of(held.begin(), held.end(), [&](const std::string& h) { return Same(same, h, server); });
}

bool Contains(const Texts& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// With a comparison that ignores case, planned {a, b}, held {b, c} and server {B, C, d} give added
// {a} and deleted {C}; d was never held, so it is left alone.
ListEdits EditsBetween(const Texts& planned, const Texts& held, const Texts& server, SameFn same) {
  ListEdits edits;
  for (const auto& p : planned) {
    // A value the state already holds is not added again, even if the server has lost it.
    if (Contains(held, p) || Contains(edits.added, p)) continue;
    if (std::none_of(server.begin(), server.end(), [&](const std::string& s) { return Same(same, p, s); })) {
      edits.added.push_back(p);
    }
  }
  for (const auto& h : held) {
    if (Contains(planned, h)) continue;
    // The deletion names the server's spelling, not the held one.
    for (const auto& s : server) {
      // A value the plan still names in another form stays.
      if (Same(same, h, s) && !AnySame(same, planned, s) && !Contains(edits.deleted, s)) edits.deleted.push_back(s);
    }
  }
  return edits;
}

}  // namespace brackenfold

namespace brackenfold::binding_detail {

// These set the argument unconditionally, so the caller must first decide that the value is to be
// sent.
void ToArg(const fw::String& v, std::optional<std::string>& arg) { arg = v.ValueString(); }
void ToArg(const fw::Bool& v, std::optional<bool>& arg) { arg = v.ValueBool(); }
void ToArg(const fw::Int64& v, std::optional<int64_t>& arg) { arg = v.ValueInt64(); }
void ToArg(const fw::Int32& v, std::optional<int64_t>& arg) { arg = v.ValueInt32(); }
void ToArg(const fw::Int32& v, std::optional<freeipa::ClearableInteger>& arg) { arg = v.ValueInt32(); }
void ToArg(const fw::Int64& v, std::optional<freeipa::ClearableInteger>& arg) { arg = v.ValueInt64(); }
void ToArg(const fw::List& v, std::optional<Texts>& arg) { arg = v.ValueStrings(); }

void ToArg(const fw::String& v, std::optional<freeipa::Time>& arg, std::string_view key, tf::Diagnostics& diags) {
  if (auto t = ParseTimeAttribute(v, std::string(key), diags)) arg = *t;
}

bool IsClearingValue(const fw::String& v) { return v.IsKnown() && v.ValueString().empty(); }
bool IsClearingValue(const fw::List& v) { return v.IsKnown() && v.Elements().empty(); }
bool IsClearingValue(const fw::Bool& v) { return v.IsKnown() && !v.ValueBool(); }

void Take(fw::String& attr, const std::string& v) { attr = fw::String::Known(v); }
void Take(fw::Bool& attr, bool v) { attr = fw::Bool::Known(v); }
void Take(fw::Int64& attr, int64_t v) { attr = fw::Int64::Known(v); }

void Take(fw::Int32& attr, int64_t v, std::string_view key, tf::Diagnostics& diags) {
  if (auto narrow = NarrowInt32(v, std::string(key), diags)) attr = fw::Int32::Known(*narrow);
}

// With keep_present, held {k1, k3} against server {k2, k1} leaves {k1}: state order, nothing new,
// and null when no value survives.
void Take(fw::List& attr, const Texts& v, bool keep_present, SameFn same) {
  const Texts held = attr.ValueStrings();
  Texts out;
  if (keep_present) {
    for (const auto& h : held) {
      if (std::any_of(v.begin(), v.end(), [&](const std::string& s) { return Same(same, h, s); })) out.push_back(h);
    }
    attr = out.empty() ? fw::List::Null() : ListValue(out);
    return;
  }
  // The server's list, in its order, each value in the state's text when
  // the state names it.
  std::vector<bool> used(held.size(), false);
  for (const auto& s : v) {
    std::string text = s;
    for (size_t i = 0; i < held.size(); ++i) {
      // Each held text is used up by one match, so two matching server values cannot both take it.
      if (!used[i] && Same(same, held[i], s)) {
        used[i] = true;
        text = held[i];
        break;
      }
    }
    out.push_back(std::move(text));
  }
  attr = ListValue(out);
}

void Take(fw::String& attr, const freeipa::Time& v, bool refresh) {
  if (refresh && attr.IsKnown()) {
    // The same instant written with another offset is no change: taking the
    // server's UTC form would plan an update after every apply.
    auto held = freeipa::Time::ParseRFC3339(attr.ValueString());
    // Held text that does not parse falls through and is replaced.
    if (held.ok() && held->Unix() == v.Unix()) return;
  }
  attr = TimeValue(v);
}

std::string WithoutSurroundingBlanks(std::string_view text) {
  // The unsigned char parameter matters: std::isspace is undefined for negative char values.
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace brackenfold::binding_detail
