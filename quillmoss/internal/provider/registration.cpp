/*
 * Builds both constructor lists anew on each call, naming functions that make a resource only once
 * given a Provider.
 */
#include "quillmoss/internal/provider/registration.h"

#include "quillmoss/internal/resources/resources.h"

namespace quillmoss {

std::vector<ResourceConstructor> registeredResources() {
  return {
      NewCertificate,
      NewDnsRecord,
      NewGroup,
      NewHost,
      NewService,
  };
}

std::vector<DataSourceConstructor> registeredDataSources() { return {}; }

}  // namespace quillmoss
