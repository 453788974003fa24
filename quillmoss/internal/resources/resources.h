// The framework half's resource types, each built around the one provider
// record of the process.
#pragma once

#include <memory>

#include "plugin/framework/resource.h"

namespace quillmoss {

class Provider;

std::unique_ptr<fw::Resource> NewCertificate(Provider& provider);
std::unique_ptr<fw::Resource> NewDnsRecord(Provider& provider);
std::unique_ptr<fw::Resource> NewGroup(Provider& provider);
std::unique_ptr<fw::Resource> NewHost(Provider& provider);
std::unique_ptr<fw::Resource> NewService(Provider& provider);

}  // namespace quillmoss
