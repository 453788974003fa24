// A small provider built on the framework, for end-to-end tests through the
// host harness. Its objects live in a Store directory (the "store"
// attribute, else FWTEST_STORE).
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/framework/testing/testprovider/store.h"

namespace fwtest {

std::shared_ptr<fw::Provider> NewProvider();

std::unique_ptr<fw::Resource> NewThingResource();
std::unique_ptr<fw::Resource> NewMemberResource();
std::unique_ptr<fw::DataSource> NewThingDataSource();

// Configure of every resource and data source: keeps the store the
// provider handed over; absent data is no error (validation runs before
// the provider is configured).
void ConfigureStore(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp,
                    std::shared_ptr<Store>* store);
// For operations that need the store: false, with an error, when absent.
bool HaveStore(const std::shared_ptr<Store>& store, tf::Diagnostics& diags);

}  // namespace fwtest
