#include "brackenfold/freeipa/dns_record_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace brackenfold {

namespace {

bool IsRecordBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::vector<std::string> RecordFields(const std::string& value) {
  std::vector<std::string> out;
  for (size_t i = 0; i < value.size();) {
    if (IsRecordBlank(value[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < value.size() && !IsRecordBlank(value[end])) ++end;
    out.push_back(value.substr(i, end - i));
    i = end;
  }
  return out;
}

bool IsRecordNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A field as FreeIPA writes it back: a number without leading zeros, a
// name in lower case for the comparison.
std::string CanonicalField(const std::string& field) {
  if (IsRecordNumber(field)) {
    size_t first = field.find_first_not_of('0');
    return first == std::string::npos ? "0" : field.substr(first);
  }
  std::string out = field;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool SameAddressValue(int family, const std::string& a, const std::string& b) {
  unsigned char x[16], y[16];
  if (inet_pton(family, a.c_str(), x) != 1 || inet_pton(family, b.c_str(), y) != 1) return a == b;
  return std::memcmp(x, y, family == AF_INET ? 4 : 16) == 0;
}

// The types whose values FreeIPA's normalizer rewrites field by field.
bool HasNormalizedFields(std::string_view type) {
  return type == "MX" || type == "SRV" || type == "CNAME" || type == "PTR" || type == "NS";
}

}  // namespace

bool SameRecordValue(std::string_view type, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (type == "A") return SameAddressValue(AF_INET, a, b);
  if (type == "AAAA") return SameAddressValue(AF_INET6, a, b);
  if (!HasNormalizedFields(type)) return false;
  auto x = RecordFields(a), y = RecordFields(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (CanonicalField(x[i]) != CanonicalField(y[i])) return false;
  }
  return true;
}

namespace {

bool HasSameRecordValue(std::string_view type, const std::string& value, const std::vector<std::string>& others) {
  return std::any_of(others.begin(), others.end(),
                     [&](const std::string& other) { return SameRecordValue(type, value, other); });
}

}  // namespace

std::vector<std::string> ValuesNotIn(std::string_view type, const std::vector<std::string>& values,
                                     const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (!HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

std::vector<std::string> ValuesIn(std::string_view type, const std::vector<std::string>& values,
                                  const std::vector<std::string>& others) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (HasSameRecordValue(type, v, others)) out.push_back(v);
  }
  return out;
}

}  // namespace brackenfold
