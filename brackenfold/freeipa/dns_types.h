// The DNS resources and data sources.
#pragma once

#include <memory>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

std::unique_ptr<fw::Resource> NewDNSZoneResource();
std::unique_ptr<fw::Resource> NewDNSRecordResource();
std::unique_ptr<fw::DataSource> NewDnsZoneDataSource();
std::unique_ptr<fw::DataSource> NewDnsRecordDataSource();

}  // namespace brackenfold
