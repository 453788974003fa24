# quillmoss: two users, a group, a host whose one-time password the server
# generates, and an address record for it. quillmoss does not serve DNS
# zones yet, so the zone comes from brackenfold. Both providers take their
# connection from FREEIPA_HOST, FREEIPA_USERNAME and FREEIPA_PASSWORD;
# quillmoss has no CA setting, so it skips verifying the simulator's
# certificate.
terraform {
  required_providers {
    freeipa = {
      source = "tarnwick/freeipa"
    }
    zones = {
      source = "orlenbay/freeipa"
    }
  }
}

provider "freeipa" {
  insecure = true
}

provider "zones" {}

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

resource "freeipa_group" "operators" {
  cn          = "operators"
  description = "Operations team"
}

resource "freeipa_host" "web" {
  fqdn        = "web.demo.test"
  description = "Web server"
  random      = true
  force       = true
}

resource "freeipa_dns_zone" "demo" {
  provider  = zones
  zone_name = "demo.test"
}

resource "freeipa_dns_record" "web" {
  idnsname        = "web"
  dnszoneidnsname = freeipa_dns_zone.demo.computed_zone_name
  type            = "A"
  records         = ["192.0.2.80"]
  dnsttl          = 600
}
