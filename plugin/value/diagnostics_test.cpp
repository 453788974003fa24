/*
 * Checks that a diagnostic is dropped only when severity, texts and path all match an earlier one,
 * and that has_error ignores warnings.
 */
#include "plugin/value/diagnostics.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(Diagnostics, IdenticalDiagnosticsCollapse) {
  Diagnostics d;
  d.add_error("Client Error", "boom");
  d.add_error("Client Error", "boom");
  d.add_warning("Client Error", "boom");                           // other severity
  d.add_attribute_error(Path::Root("a"), "Client Error", "boom");  // bound to a path
  d.add_attribute_error(Path::Root("b"), "Client Error", "boom");
  d.add_attribute_error(Path::Root("b"), "Client Error", "boom");
  // Six adds leave four: the second plain error and the second error at "b" are dropped.
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d.error_count(), 3u);
  EXPECT_EQ(d.warning_count(), 1u);

  Diagnostics more;
  more.add_error("Client Error", "boom");
  more.add_error("Other", "x");
  d.append(more);
  // The repeated "Client Error" is dropped on append, so "Other" lands right behind the first
  // four, at index 4.
  EXPECT_EQ(d.size(), 5u);
  EXPECT_EQ(d[4].summary, "Other");
}

TEST(Diagnostics, WarningsAloneAreNoError) {
  Diagnostics d;
  EXPECT_FALSE(d.has_error());
  d.add_attribute_warning(Path::Root("old"), "Attribute Deprecated", "use new");
  EXPECT_FALSE(d.has_error());
  ASSERT_TRUE(d[0].attribute.has_value());
  EXPECT_EQ(d[0].attribute->to_string(), "old");
  d.add_error("Missing Attribute Configuration", "x");
  EXPECT_TRUE(d.has_error());
}

}  // namespace
}  // namespace tf
