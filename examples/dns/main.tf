# A forward zone with a web server's address and a TXT record, a reverse
# zone for its network, and a look-up of the zone. The provider takes its
# connection from FREEIPA_HOST, FREEIPA_USERNAME, FREEIPA_PASSWORD and
# FREEIPA_CA_CERT.
terraform {
  required_providers {
    freeipa = {
      source = "orlenbay/freeipa"
    }
  }
}

provider "freeipa" {}

resource "freeipa_dns_zone" "example" {
  zone_name       = "example.test"
  default_ttl     = 3600
  zone_forwarders = ["192.0.2.53"]
}

resource "freeipa_dns_zone" "reverse" {
  zone_name       = "192.0.2.0/24"
  is_reverse_zone = true
}

resource "freeipa_dns_record" "www" {
  zone_name = freeipa_dns_zone.example.computed_zone_name
  name      = "www"
  type      = "A"
  records   = ["192.0.2.10"]
  ttl       = 300
}

resource "freeipa_dns_record" "spf" {
  zone_name = freeipa_dns_zone.example.computed_zone_name
  name      = "@"
  type      = "TXT"
  records   = ["v=spf1 mx -all"]
}

data "freeipa_dns_zone" "example" {
  zone_name = freeipa_dns_zone.example.computed_zone_name
}
