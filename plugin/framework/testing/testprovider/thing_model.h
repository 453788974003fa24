// The fwtest_thing model, shared by the resource and the data source.
#pragma once

#include <array>

#include "plugin/framework/model.h"

namespace fwtest {

// One thing with the full attribute set of the resource schema, used for plan, state and stored
// JSON alike. A new attribute needs a member, an entry in Fields and a line in the resource's
// Schema, under the same name.
struct ThingModel {
  fw::String id;
  fw::String name;
  fw::String description;
  fw::String note;
  fw::Int32 size;
  fw::Int64 weight;
  fw::Bool enabled;
  fw::Set tags;
  fw::List labels;
  fw::Int64 revision;
  fw::String display;

  static constexpr auto Fields() {
    using F = fw::Field<ThingModel>;
    return std::array{F{"id", &ThingModel::id},
                      F{"name", &ThingModel::name},
                      F{"description", &ThingModel::description},
                      F{"note", &ThingModel::note},
                      F{"size", &ThingModel::size},
                      F{"weight", &ThingModel::weight},
                      F{"enabled", &ThingModel::enabled},
                      F{"tags", &ThingModel::tags},
                      F{"labels", &ThingModel::labels},
                      F{"revision", &ThingModel::revision},
                      F{"display", &ThingModel::display}};
  }
};

// Becomes the subdirectory name in the store, so resource and data source must share it to find
// the same objects.
inline constexpr const char* kThingKind = "thing";

}  // namespace fwtest
