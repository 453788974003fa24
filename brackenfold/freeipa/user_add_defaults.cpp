#include "brackenfold/freeipa/user_add_defaults.h"

#include "brackenfold/freeipa/normal_forms.h"
#include "freeipa/user_initials.h"

namespace brackenfold {

namespace {

void NullWhenFilled(fw::String& v, const std::string& filled) {
  if (v.IsKnown() && v.ValueString() == filled) v = fw::String::Null();
}

void TakeUnlessFilled(fw::String& v, const freeipa::OptionalText& server, const std::string& filled) {
  if (!v.IsNull() || !server.has_value()) return;
  std::string value = server.value_or("");
  if (value != filled) v = fw::String::Known(value);
}

}  // namespace

void KeepOnlyChosenValues(const freeipa::User& user, const freeipa::Config& config, UserModel& state) {
  const std::string given = user.Givenname.value_or("");
  const std::string sn = user.Sn;
  const std::string uid = user.UID;
  const std::string names = given + " " + sn;
  NullWhenFilled(state.DisplayName, names);
  NullWhenFilled(state.Gecos, names);
  if (!given.empty() && !sn.empty()) NullWhenFilled(state.Initials, freeipa::DefaultInitials(given, sn));
  NullWhenFilled(state.LoginShell, config.Ipadefaultloginshell);
  TakeUnlessFilled(state.FullName, user.Cn, names);
  TakeUnlessFilled(state.HomeDirectory, user.Homedirectory, config.Ipahomesrootdir + "/" + uid);
  // With a default e-mail domain set, the add gives the login at it. A
  // user without any reads as null: an add given an empty list and an
  // address cleared later leave the same entry.
  if (config.Ipadefaultemaildomain.has_value() && state.EmailAddress.IsKnown()) {
    auto mails = state.EmailAddress.ValueStrings();
    if (mails.size() == 1 && SameMail(uid + "@" + config.Ipadefaultemaildomain.value_or(""), mails[0])) {
      state.EmailAddress = fw::List::Null();
    }
  }
}

}  // namespace brackenfold
