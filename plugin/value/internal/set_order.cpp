/*
 * Puts a set's elements into one canonical order and removes duplicates, in place. Primitive
 * elements are sorted directly with Less; structured ones by a text key that AppendKey builds
 * recursively and that is computed once per element for the sort. Both ways place known values
 * first, then unknowns, then nulls. A last pass relies on that order to look for duplicates within
 * a run of equivalent elements.
 */
#include <algorithm>

#include "plugin/value/go_text.h"
#include "plugin/value/internal/value_rep.h"

namespace tf {

namespace {

// cty's structural set key: distinct for distinct values apart from
// unknowns and numbers that agree in their first ten digits.
void AppendKey(const Value& v, std::string& out) {
  if (!v.is_known()) {
    out += '?';
    return;
  }
  if (v.is_null()) {
    out += '~';
    return;
  }
  const Type& t = v.type();
  switch (t.kind()) {
    case Type::Kind::kNumber:
      out += v.as_number().to_go_string();
      return;
    case Type::Kind::kBool:
      out += v.as_bool() ? 'T' : 'F';
      return;
    case Type::Kind::kString:
      // Quoting keeps a delimiter inside the text from passing for the key's own structure.
      out += GoQuote(v.as_string());
      return;
    case Type::Kind::kMap:
      out += '{';
      // A map holding a = true becomes {"a":T;}. The semicolon marks where a nested key ends.
      for (const auto& [k, e] : v.entries()) {
        out += GoQuote(k);
        out += ':';
        AppendKey(e, out);
        out += ';';
      }
      out += '}';
      return;
    case Type::Kind::kList:
    case Type::Kind::kSet:
      out += '[';
      for (const auto& e : v.elements()) {
        AppendKey(e, out);
        out += ';';
      }
      out += ']';
      return;
    case Type::Kind::kObject:
      out += '<';
      // Names are left out, so objects compare by their values in entry order.
      for (const auto& [k, e] : v.entries()) {
        AppendKey(e, out);
        out += ';';
      }
      out += '>';
      return;
    case Type::Kind::kTuple:
      out += '<';
      for (const auto& e : v.elements()) {
        AppendKey(e, out);
        out += ';';
      }
      out += '>';
      return;
    case Type::Kind::kDynamic:
      return;
  }
}

std::string Key(const Value& v) {
  std::string out;
  AppendKey(v, out);
  return out;
}

// cty's setRules.Less.
bool Less(const Type& element, const Value& a, const Value& b) {
  if (a.is_known() && b.is_known() && a == b) return false;
  if (b.is_null() && !a.is_null()) return true;
  if (a.is_null()) return false;
  if (a.is_known() && !b.is_known()) return true;
  if (!a.is_known()) return false;
  switch (element.kind()) {
    case Type::Kind::kString:
      return a.as_string() < b.as_string();
    case Type::Kind::kBool:
      // Equal values returned above, so a and b differ here and this is true just when a is false.
      return b.as_bool() || !a.as_bool();
    case Type::Kind::kNumber:
      return a.as_number() < b.as_number();
    default:
      return Key(a) < Key(b);
  }
}

}  // namespace

void CanonicalizeSet(const Type& element, std::vector<Value>& elements) {
  if (elements.size() < 2) return;
  if (element.is_primitive()) {
    std::stable_sort(elements.begin(), elements.end(),
                     [&](const Value& a, const Value& b) { return Less(element, a, b); });
  } else {
    // Sort by precomputed keys; the structural key is expensive to rebuild.
    std::vector<std::pair<std::string, Value>> keyed;
    keyed.reserve(elements.size());
    // Nulls and unknowns get an empty key that the comparator never reads: it compares keys for
    // rank 0 alone.
    for (auto& e : elements) keyed.emplace_back(e.is_known() && !e.is_null() ? Key(e) : "", e);
    auto rank = [](const Value& v) { return v.is_null() ? 2 : (v.is_known() ? 0 : 1); };
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      int ra = rank(a.second), rb = rank(b.second);
      if (ra != rb) return ra < rb;
      return ra == 0 && a.first < b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i) elements[i] = std::move(keyed[i].second);
  }
  // Equal elements now sit in runs of equivalent order; keep the first of
  // each, unless unknowns inside make equality undecidable.
  std::vector<Value> out;
  out.reserve(elements.size());
  size_t run_start = 0;
  for (auto& e : elements) {
    // Neither being less means e is equivalent to the last kept element and belongs to its run.
    if (!out.empty() && (Less(element, out.back(), e) || Less(element, e, out.back()))) {
      run_start = out.size();
    }
    bool dup = false;
    if (e.is_wholly_known()) {
      // Equivalent is not the same as equal: two objects can share a key while their numbers
      // differ past the tenth digit. With x, y, x in one run, the second x has to be checked
      // against the whole run, not just against y.
      for (size_t i = run_start; i < out.size() && !dup; ++i) {
        dup = out[i].is_wholly_known() && out[i] == e;
      }
    }
    if (!dup) out.push_back(std::move(e));
  }
  elements = std::move(out);
}

}  // namespace tf
