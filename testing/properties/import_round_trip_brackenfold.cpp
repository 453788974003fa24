// brackenfold's rows of the import round trip.
#include "testing/properties/import_round_trip.h"
#include "testing/properties/programs.h"

namespace properties {

std::vector<ImportRow> BrackenfoldImportRows() { return {}; }

}  // namespace properties
