// Record values as FreeIPA stores them: it keeps a name's values in an
// order of its own and rewrites some into its normalized form (dns.py,
// `_normalize_parts`), so values are compared by what they mean, never by
// position or spelling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa {

// The text FreeIPA stores for `value`, a value of the record type `type`
// ("MX", "SRV"): its parts joined by one blank, each number as Python's
// int() of ipalib reads it (a leading zero means octal: "010" is 8; "0x"
// hexadecimal), each name's labels of other than ASCII in punycode. A value
// FreeIPA cannot take apart, or a part it cannot read, stays as written;
// A, AAAA and TXT values always do.
std::string NormalizedRecordValue(std::string_view type, std::string_view value);

// Whether two values of the record type `type` are the same record: equal
// once normalized, the case of ASCII letters aside (the directory compares
// record values without it), or for A and AAAA the same address. TXT
// values and types outside the table compare as written.
bool SameRecordValue(std::string_view type, const std::string& a, const std::string& b);

// The values of `values` that have no equal in `others`, in their order
// and spelling.
std::vector<std::string> ValuesNotIn(std::string_view type, const std::vector<std::string>& values,
                                     const std::vector<std::string>& others);

// The values of `values` that have an equal in `others`, in their order
// and spelling.
std::vector<std::string> ValuesIn(std::string_view type, const std::vector<std::string>& values,
                                  const std::vector<std::string>& others);

// `values` with each record once: a value written twice is one value to
// FreeIPA, and a repeat in a delete is refused. The first spelling stays.
std::vector<std::string> DistinctValues(std::string_view type, const std::vector<std::string>& values);

// For each of `values`, the spelling `held` has of it (the value itself
// where `held` has none): a delete must name a value as it is stored.
std::vector<std::string> HeldSpellings(std::string_view type, const std::vector<std::string>& values,
                                       const std::vector<std::string>& held);

// FreeIPA keeps one TTL for every record of a name. The warning a record's
// refresh gives when it finds the name's TTL (`held`) other than the one it
// stored (`stored`) while other records share the name: another resource of
// the name may set another TTL, and the two would set it in turn.
// `attribute` is the resource's TTL attribute.
inline constexpr const char* kSharedTtlSummary = "Shared TTL";
std::string SharedTtlDetail(std::string_view name, std::string_view attribute, int64_t held, int64_t stored);

}  // namespace freeipa
