#include "quillmoss/internal/provider/registration.h"

#include "quillmoss/internal/resources/resources.h"

namespace quillmoss {

std::vector<ResourceConstructor> registeredResources() {
  return {
      NewCertificate,
      // TODO(merge): NewDnsRecord comes with the DNS record resource.
      NewGroup,
      // TODO(merge): NewHost comes with the host resource.
      NewService,
  };
}

std::vector<DataSourceConstructor> registeredDataSources() { return {}; }

}  // namespace quillmoss
