# Access for an operations group: an HBAC policy that lets it log in to
# every host over any service, and a sudo rule that lets it restart
# services with systemctl as any user on every host, with a look-up of the
# sudo rule. The provider takes its connection from FREEIPA_HOST,
# FREEIPA_USERNAME, FREEIPA_PASSWORD and FREEIPA_CA_CERT.
terraform {
  required_providers {
    freeipa = {
      source = "orlenbay/freeipa"
    }
  }
}

provider "freeipa" {}

resource "freeipa_group" "ops" {
  name        = "ops"
  description = "Operations team"
}

resource "freeipa_hbac_policy" "ops_login" {
  name            = "ops_login"
  description     = "Operations may log in everywhere"
  hostcategory    = "all"
  servicecategory = "all"
}

resource "freeipa_hbac_policy_user_membership" "ops_login" {
  name       = freeipa_hbac_policy.ops_login.name
  identifier = "ops"
  groups     = [freeipa_group.ops.name]
}

resource "freeipa_sudo_cmd" "systemctl" {
  name        = "/usr/bin/systemctl"
  description = "Start, stop and restart services"
}

resource "freeipa_sudo_rule" "ops_services" {
  name              = "ops_services"
  description       = "Operations may manage services"
  hostcategory      = "all"
  runasusercategory = "all"
  order             = 10
}

resource "freeipa_sudo_rule_allowcmd_membership" "systemctl" {
  name       = freeipa_sudo_rule.ops_services.name
  identifier = "systemctl"
  sudocmds   = [freeipa_sudo_cmd.systemctl.name]
}

resource "freeipa_sudo_rule_user_membership" "ops" {
  name       = freeipa_sudo_rule.ops_services.name
  identifier = "ops"
  groups     = [freeipa_group.ops.name]
}

data "freeipa_sudo_rule" "ops_services" {
  name = freeipa_sudo_rule.ops_services.name
  depends_on = [
    freeipa_sudo_rule_allowcmd_membership.systemctl,
    freeipa_sudo_rule_user_membership.ops,
  ]
}
