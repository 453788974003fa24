// Proleptic Gregorian calendar arithmetic.
#pragma once

#include <cstdint>

namespace freeipa::detail {

int64_t DaysFromCivil(int64_t y, int m, int d);
void CivilFromDays(int64_t days, int64_t& y, int& m, int& d);
bool IsLeapYear(int64_t y);
int DaysInMonth(int64_t y, int m);

}  // namespace freeipa::detail
