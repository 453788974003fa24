# quillmoss: two users and a group, a host whose one-time password the
# server generates, its DNS zone and address record, a sudo rule that lets
# the operators restart services through a command group, and an HBAC
# policy that lets them log in to the host. The provider takes its
# connection from FREEIPA_HOST, FREEIPA_USERNAME and FREEIPA_PASSWORD; it
# has no CA setting, so it skips verifying the simulator's certificate.
terraform {
  required_providers {
    freeipa = {
      source = "tarnwick/freeipa"
    }
  }
}

provider "freeipa" {
  insecure = true
}

resource "freeipa_user" "carol" {
  first_name    = "Carol"
  last_name     = "Nguyen"
  name          = "cnguyen"
  email_address = ["carol.nguyen@example.test"]
  job_title     = "Operator"
  login_shell   = "/bin/bash"
}

resource "freeipa_user" "dan" {
  first_name = "Dan"
  last_name  = "Okafor"
  name       = "dokafor"
}

# Left out, the number is FreeIPA's to choose; set, it is kept as given.
resource "freeipa_group" "operators" {
  cn          = "operators"
  description = "Operations team"
  gidnumber   = 80100
}

resource "freeipa_user_group_membership" "carol" {
  name = freeipa_group.operators.cn
  user = freeipa_user.carol.name
}

resource "freeipa_host" "web" {
  fqdn        = "web.demo.test"
  description = "Web server"
  random      = true
  force       = true
}

resource "freeipa_dns_zone" "demo" {
  zone_name = "demo.test."
}

resource "freeipa_dns_record" "web" {
  idnsname        = "web"
  dnszoneidnsname = freeipa_dns_zone.demo.zone_name
  type            = "A"
  records         = ["192.0.2.80"]
  dnsttl          = 600
}

resource "freeipa_sudo_cmd" "systemctl" {
  name        = "/usr/bin/systemctl"
  description = "Start, stop and restart services"
}

resource "freeipa_sudo_cmdgroup" "services" {
  name        = "services"
  description = "Service management"
}

resource "freeipa_sudo_cmdgroup_membership" "systemctl" {
  name    = freeipa_sudo_cmdgroup.services.name
  sudocmd = freeipa_sudo_cmd.systemctl.name
}

resource "freeipa_sudo_rule" "ops_services" {
  name              = "ops_services"
  description       = "Operators may manage services"
  hostcategory      = "all"
  runasusercategory = "all"
  order             = 10
}

resource "freeipa_sudo_rule_allowcmd_membership" "services" {
  name          = freeipa_sudo_rule.ops_services.name
  sudocmd_group = freeipa_sudo_cmdgroup.services.name
}

resource "freeipa_sudo_rule_user_membership" "operators" {
  name  = freeipa_sudo_rule.ops_services.name
  group = freeipa_group.operators.cn
}

resource "freeipa_sudo_rule_user_membership" "dan" {
  name = freeipa_sudo_rule.ops_services.name
  user = freeipa_user.dan.name
}

resource "freeipa_hbac_policy" "web_login" {
  name            = "web_login"
  description     = "Operators may log in to the web server"
  servicecategory = "all"
}

resource "freeipa_hbac_policy_user_membership" "operators" {
  name  = freeipa_hbac_policy.web_login.name
  group = freeipa_group.operators.cn
}

resource "freeipa_hbac_policy_host_membership" "web" {
  name = freeipa_hbac_policy.web_login.name
  host = freeipa_host.web.fqdn
}
