/*
 * Runs the table walks over one small model whose rows cover the value kinds and the special
 * rules: case-insensitive names, clearing by setattr, kept passwords, filtered lists and a custom
 * reader. FillAdd and FillModify turn a plan into Args, RefreshFrom and FillFrom turn an Entity
 * into a model, and fw::Data stores and loads a model through the same rows. The tests share the
 * table, so changing a row's flags or rule can alter the expected results of several of them.
 */
#include "brackenfold/freeipa/attribute_binding.h"

#include <array>

#include <gtest/gtest.h>

#include "plugin/framework/data.h"
#include "plugin/framework/schema.h"

namespace brackenfold {
namespace {

// Records shaped like the generated ones, so the loops are tested without
// the client library.
struct Args {
  std::optional<std::string> Description{};
  std::optional<bool> Enabled{};
  std::optional<int64_t> Order{};
  std::optional<freeipa::ClearableInteger> NewOrder{};  // the modify's form
  std::optional<int64_t> Gid{};
  std::optional<Texts> Mail{};
  std::optional<Texts> Keys{};
  std::optional<freeipa::Time> Expires{};
  std::optional<std::string> Password{};
  // Receives "name=" entries for attributes that are cleared without an argument of their own.
  std::optional<Texts> Setattr{};
};

// Apart from Cn the members are optional, so a reply that lacks an attribute can be told from one
// that holds an empty value.
struct Entity {
  std::string Cn{};
  std::optional<std::string> Description{};
  std::optional<bool> Enabled{};
  std::optional<int64_t> Order{};
  std::optional<int64_t> Gid{};
  std::optional<Texts> Mail{};
  std::optional<Texts> Keys{};
  std::optional<freeipa::Time> Expires{};
  std::optional<std::string> Raw{};
  std::optional<Texts> MemberUser{};
};

// Stands in a row where an entity member pointer would otherwise go. It hands the text back
// unchanged; "bad" makes it fail with a diagnostic, while an absent Raw gives nullopt without one.
std::optional<std::string> RawUpper(const Entity& e, tf::Diagnostics& diags) {
  if (e.Raw == "bad") {
    diags.add_error("Client Error", "bad raw");
    return std::nullopt;
  }
  return e.Raw;
}

// Members start out null unless a test sets them, and several tests rely on that for the
// attributes they do not mention.
struct Model {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::Bool Enabled;
  fw::Int32 Order;
  fw::Int64 Gid;
  fw::List Mail;
  fw::List Keys;
  fw::String Expires;
  fw::String Password;
  fw::String Raw;

  static auto Fields() {
    using B = Binding<Model, Args, Args, Entity>;
    using M = Model;
    // The order row is the one whose add and modify arguments differ: a plain integer cannot
    // express "cleared", so modify uses NewOrder. The name and raw rows have no arguments at all
    // and take part in reads only.
    return std::array{
        B::Plain("id", &M::Id),
        B::Text("name", &M::Name, nullptr, nullptr, &Entity::Cn).Refreshed(RefreshRule::kUnlessSameIgnoringCase),
        B::Text("description", &M::Description, &Args::Description, &Args::Description, &Entity::Description),
        B::Bool("enabled", &M::Enabled, &Args::Enabled, &Args::Enabled, &Entity::Enabled),
        B::ClearableInt32("order", &M::Order, &Args::Order, &Args::NewOrder, &Entity::Order),
        B::Int64("gid", &M::Gid, &Args::Gid, &Args::Gid, &Entity::Gid),
        B::List("mail", &M::Mail, &Args::Mail, &Args::Mail, &Entity::Mail),
        B::List("keys", &M::Keys, &Args::Keys, &Args::Keys, &Entity::Keys).With(kSendEmptyList | kKeepPresent),
        B::Time("expires", &M::Expires, &Args::Expires, &Args::Expires, &Entity::Expires)
            .ClearedBySetattr("krbexpires"),
        B::Text("password", &M::Password, &Args::Password, &Args::Password, nullptr).With(kKeepWhenRemoved),
        B::Text("raw", &M::Raw, nullptr, nullptr, RawUpper).Refreshed(RefreshRule::kWhenNull),
    };
  }
};

// Extends the resource model, so the base rows can be reused and just the extra member needs a
// row.
struct DataModel : Model {
  fw::List MemberUser;
};

// Leaves out the password row, which a data source has no use for, and appends one whose add and
// modify records are NoRecord because nothing is ever sent from it.
auto DataRows() {
  auto rows = ReadOnlyRows<DataModel>(Model::Fields(), {"password"});
  rows.push_back(Binding<DataModel, NoRecord, NoRecord, Entity>::List("member_user", &DataModel::MemberUser,
                                                                       &Entity::MemberUser));
  return rows;
}

// The instant that the tests also write as 14:00 at offset +02:00, which is 12:00 UTC.
const freeipa::Time kNoon = freeipa::Time::Date(2031, 6, 1, 12, 0, 0);

// Known values go out even when they equal a clearing value, as Enabled false does; null and
// unknown ones do not. An empty list is sent just for the row that carries kSendEmptyList.
TEST(AttributeBinding, AddSendsKnownValuesAndListsWithElements) {
  Model plan;
  plan.Description = fw::String::Known("d");
  plan.Enabled = fw::Bool::Known(false);
  plan.Order = fw::Int32::Known(7);
  plan.Mail = fw::List::Known({});  // configured empty: not sent
  plan.Keys = fw::List::Known({});  // configured empty, kSendEmptyList: sent
  plan.Expires = fw::String::Known("2031-06-01T14:00:00+02:00");
  plan.Gid = fw::Int64::Unknown();
  Args args;
  tf::Diagnostics diags;
  FillAdd(Model::Fields(), plan, args, diags);
  EXPECT_FALSE(diags.has_error());
  EXPECT_EQ(args.Description, "d");
  EXPECT_EQ(args.Enabled, false);
  EXPECT_EQ(args.Order, 7);
  EXPECT_FALSE(args.Gid);
  EXPECT_FALSE(args.Mail);
  EXPECT_EQ(args.Keys, Texts{});
  ASSERT_TRUE(args.Expires);
  // Compared as Unix seconds, since the plan's text carries another offset than kNoon.
  EXPECT_EQ(args.Expires->Unix(), kNoon.Unix());
  EXPECT_FALSE(args.Password);
}

TEST(AttributeBinding, AddReportsATimeThatDoesNotParse) {
  Model plan;
  plan.Expires = fw::String::Known("tomorrow");
  Args args;
  tf::Diagnostics diags;
  FillAdd(Model::Fields(), plan, args, diags);
  EXPECT_TRUE(diags.has_error());
  EXPECT_FALSE(args.Expires);
}

// Every attribute set in the state except Keys is nulled in the plan, so each row shows how it
// clears: by an empty value, by setattr, or not at all.
TEST(AttributeBinding, ModifySendsChangesAndClearsWhatWasRemoved) {
  Model state;
  state.Description = fw::String::Known("old");
  state.Enabled = fw::Bool::Known(true);
  state.Order = fw::Int32::Known(3);
  state.Gid = fw::Int64::Known(500);
  state.Mail = fw::List::FromStrings({"a@x"});
  state.Expires = fw::String::Known("2031-06-01T12:00:00Z");
  state.Password = fw::String::Known("secret");
  state.Keys = fw::List::FromStrings({"k"});

  Model plan = state;
  plan.Description = fw::String::Null();
  plan.Enabled = fw::Bool::Null();
  plan.Order = fw::Int32::Null();
  plan.Gid = fw::Int64::Null();
  plan.Mail = fw::List::Null();
  plan.Expires = fw::String::Null();
  plan.Password = fw::String::Null();

  Args args;
  tf::Diagnostics diags;
  EXPECT_TRUE(FillModify(Model::Fields(), plan, state, args, diags));
  EXPECT_EQ(args.Description, "");
  EXPECT_EQ(args.Enabled, false);
  EXPECT_EQ(args.Mail, Texts{});
  // Zero would be an ordinary order, so clearing needs the distinct Empty value.
  EXPECT_EQ(args.NewOrder, freeipa::ClearableInteger::Empty());
  // No clearing argument: by setattr where the row names the attribute,
  // left alone where it does not.
  EXPECT_FALSE(args.Gid);
  EXPECT_FALSE(args.Expires);
  EXPECT_EQ(args.Setattr, (Texts{"krbexpires="}));
  // kKeepWhenRemoved: dropping the password from the configuration sends nothing, not an empty
  // password.
  EXPECT_FALSE(args.Password);
  // Unchanged rows send nothing.
  EXPECT_FALSE(args.Keys);
}

TEST(AttributeBinding, ModifySendsOnlyWhatDiffers) {
  Model state;
  state.Description = fw::String::Known("same");
  state.Mail = fw::List::FromStrings({"a@x"});
  Model plan = state;
  Args args;
  tf::Diagnostics diags;
  // The false result means there is nothing to send, which lets a caller skip the modify command.
  EXPECT_FALSE(FillModify(Model::Fields(), plan, state, args, diags));

  plan.Mail = fw::List::FromStrings({"b@x", "a@x"});
  plan.Order = fw::Int32::Known(9);
  EXPECT_TRUE(FillModify(Model::Fields(), plan, state, args, diags));
  EXPECT_FALSE(args.Description);
  // A changed list is sent whole, in the plan's order, not as the difference from the state.
  EXPECT_EQ(args.Mail, (Texts{"b@x", "a@x"}));
  EXPECT_EQ(args.NewOrder, freeipa::ClearableInteger(9));
  EXPECT_FALSE(args.Setattr);
}

// Covers the default rule, where a known value follows the server and a null one stays null, along
// with the rows that depart from it.
TEST(AttributeBinding, RefreshFollowsEachRowsRule) {
  Entity e{.Cn = "web",
           .Description = "server",
           .Enabled = false,
           .Order = 4,
           .Gid = 700,
           .Mail = Texts{"m@x"},
           .Keys = Texts{"k2", "k1"},
           .Expires = kNoon,
           .Raw = "r"};
  Model state;
  state.Name = fw::String::Known("WEB");  // differs only in case: kept
  state.Description = fw::String::Known("old");
  state.Enabled = fw::Bool::Known(true);
  state.Keys = fw::List::FromStrings({"k1", "k3"});
  state.Expires = fw::String::Known("2031-06-01T14:00:00+02:00");  // the same instant: kept
  // Null in state: Order, Gid, Mail stay null whatever the server holds.
  tf::Diagnostics diags;
  RefreshFrom(Model::Fields(), e, state, diags);
  EXPECT_FALSE(diags.has_error());
  EXPECT_EQ(state.Name, fw::String::Known("WEB"));
  EXPECT_EQ(state.Description, fw::String::Known("server"));
  EXPECT_EQ(state.Enabled, fw::Bool::Known(false));
  EXPECT_TRUE(state.Order.IsNull());
  EXPECT_TRUE(state.Gid.IsNull());
  EXPECT_TRUE(state.Mail.IsNull());
  // The state held {k1, k3} and the server has {k2, k1}: k3 is gone, and k2 is not adopted because
  // the row has kKeepPresent.
  EXPECT_EQ(state.Keys, fw::List::FromStrings({"k1"}));
  EXPECT_EQ(state.Expires, fw::String::Known("2031-06-01T14:00:00+02:00"));
  EXPECT_EQ(state.Raw, fw::String::Known("r"));  // null: filled once

  // Second pass: "db" and "web" differ by more than case, so the server's name wins, while Raw is
  // no longer null and therefore keeps its text.
  state.Name = fw::String::Known("db");
  state.Raw = fw::String::Known("kept");
  RefreshFrom(Model::Fields(), e, state, diags);
  EXPECT_EQ(state.Name, fw::String::Known("web"));
  EXPECT_EQ(state.Raw, fw::String::Known("kept"));
}

// A show that holds every attribute of the entry and lacks one: cleared
// outside Terraform, so null (the next plan restores it), but FreeIPA's
// clearing value means the same. Other replies keep the state's value.
TEST(AttributeBinding, RefreshNullsWhatTheReplyLacks) {
  Entity e;
  e.Cn = "web";
  Model state;
  state.Description = fw::String::Known("server");
  state.Order = fw::Int32::Known(0);
  state.Gid = fw::Int64::Known(700);
  state.Mail = fw::List::FromStrings({"m@x"});
  state.Keys = fw::List::Known({});
  state.Enabled = fw::Bool::Known(false);
  state.Expires = fw::String::Known("2031-06-01T12:00:00Z");
  tf::Diagnostics diags;
  // The copy is refreshed without Absent::kCleared, to show that a missing attribute alone does
  // not erase the state.
  Model kept = state;
  RefreshFrom(Model::Fields(), e, kept, diags);
  EXPECT_EQ(kept.Description, fw::String::Known("server"));
  EXPECT_EQ(kept.Order, fw::Int32::Known(0));

  RefreshFrom(Model::Fields(), e, state, diags, Absent::kCleared);
  EXPECT_FALSE(diags.has_error());
  EXPECT_TRUE(state.Description.IsNull());
  // Zero does not count as cleared for an integer, so Order becomes null, unlike the empty Keys
  // and the false Enabled below.
  EXPECT_TRUE(state.Order.IsNull());
  EXPECT_TRUE(state.Gid.IsNull());
  EXPECT_TRUE(state.Mail.IsNull());
  EXPECT_TRUE(state.Expires.IsNull());
  EXPECT_EQ(state.Keys, fw::List::Known({}));
  EXPECT_EQ(state.Enabled, fw::Bool::Known(false));
  // Name was null in the state, and its refresh rule still fills it from the entity.
  EXPECT_EQ(state.Name, fw::String::Known("web"));

  state.Description = fw::String::Known("");
  RefreshFrom(Model::Fields(), e, state, diags, Absent::kCleared);
  EXPECT_EQ(state.Description, fw::String::Known(""));
}

// An order of 2^40 exceeds the 32-bit maximum of 2147483647, and "bad" makes RawUpper fail.
TEST(AttributeBinding, RefreshReportsValuesItCannotTake) {
  Entity e{.Cn = "web", .Order = int64_t{1} << 40, .Raw = "bad"};
  Model state;
  state.Order = fw::Int32::Known(1);
  tf::Diagnostics diags;
  RefreshFrom(Model::Fields(), e, state, diags);
  EXPECT_TRUE(diags.has_error());
  // One diagnostic per failing row: the walk goes on after the first error, and both attributes
  // keep what they held.
  EXPECT_EQ(diags.size(), 2u);
  EXPECT_EQ(state.Order, fw::Int32::Known(1));
  EXPECT_TRUE(state.Raw.IsNull());
}

// Unlike a refresh, FillFrom fills attributes that are null in the model. Name takes the server's
// spelling even though just the case differs, whereas Raw keeps its configured text.
TEST(AttributeBinding, DataSourceTakesEverythingButTheConfiguredName) {
  Entity e{.Cn = "web",
           .Description = "server",
           .Order = 4,
           .Keys = Texts{"k2", "k1"},
           .Expires = kNoon,
           .Raw = "r",
           .MemberUser = Texts{"u1"}};
  DataModel m;
  m.Name = fw::String::Known("WEB");
  m.Raw = fw::String::Known("configured");
  tf::Diagnostics diags;
  FillFrom(DataRows(), e, m, diags);
  EXPECT_FALSE(diags.has_error());
  EXPECT_EQ(m.Name, fw::String::Known("web"));
  EXPECT_EQ(m.Raw, fw::String::Known("configured"));
  EXPECT_EQ(m.Description, fw::String::Known("server"));
  EXPECT_EQ(m.Order, fw::Int32::Known(4));
  // The whole server list arrives in server order; the filtering that kKeepPresent does in a
  // refresh does not apply here.
  EXPECT_EQ(m.Keys, fw::List::FromStrings({"k2", "k1"}));
  // With no earlier text to preserve, the time is written in its UTC form.
  EXPECT_EQ(m.Expires, fw::String::Known("2031-06-01T12:00:00Z"));
  EXPECT_EQ(m.MemberUser, fw::List::FromStrings({"u1"}));
  EXPECT_TRUE(m.Enabled.IsNull());  // absent from the reply
}

// Stores a model and loads it back through the same rows, which shows that the binding table also
// serves as the field table of fw::Data.
TEST(AttributeBinding, TablesAreTheModelsFieldTables) {
  // There is no password here, matching the row DataRows leaves out; keep the two lists in step
  // when adding an attribute.
  const std::vector<fw::Attribute> attrs = {
      fw::Attribute::String("id").Computed(),          fw::Attribute::String("name").Required(),
      fw::Attribute::String("description").Optional(), fw::Attribute::Bool("enabled").Optional(),
      fw::Attribute::Int32("order").Optional(),        fw::Attribute::Int64("gid").Optional(),
      fw::Attribute::StringList("mail").Optional(),    fw::Attribute::StringList("keys").Optional(),
      fw::Attribute::String("expires").Optional(),     fw::Attribute::String("raw").Optional(),
      fw::Attribute::StringList("member_user").Computed(),
  };
  fw::Schema schema;
  schema.attributes = attrs;
  fw::Data data(fw::Data::Kind::kState, schema.ObjectType());
  DataModel in;
  in.Name = fw::String::Known("web");
  in.MemberUser = fw::List::FromStrings({"u1"});
  const auto rows = DataRows();
  // ASSERT stops the test here, so a failed Set is not followed by a misleading Get.
  ASSERT_FALSE(data.Set(rows, in).has_error());
  DataModel out;
  ASSERT_FALSE(data.Get(rows, &out).has_error());
  EXPECT_EQ(out.Name, in.Name);
  EXPECT_EQ(out.MemberUser, in.MemberUser);
}

}  // namespace
}  // namespace brackenfold
