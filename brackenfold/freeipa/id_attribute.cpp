/*
 * Builds the computed id in two forms; only the resource's has a plan modifier, without which each
 * update would show the id as unknown.
 */
#include "brackenfold/freeipa/id_attribute.h"

#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

fw::Attribute ResourceIdAttribute() {
  return fw::Attribute::String("id")
      .Computed()
      .MarkdownDescription("ID of the resource")
      .PlanModifiers({fw::UseStateForUnknown()});
}

fw::Attribute DataSourceIdAttribute() {
  return fw::Attribute::String("id").Computed().MarkdownDescription("ID of the resource in the terraform state");
}

}  // namespace brackenfold
