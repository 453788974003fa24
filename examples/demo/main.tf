# The demo: two users, a group with both as members, and a look-up of the
# group. The provider takes its connection from FREEIPA_HOST,
# FREEIPA_USERNAME, FREEIPA_PASSWORD and FREEIPA_CA_CERT.
terraform {
  required_providers {
    freeipa = {
      source = "orlenbay/freeipa"
    }
  }
}

provider "freeipa" {}

resource "freeipa_user" "alice" {
  first_name        = "Alice"
  last_name         = "Martin"
  name              = "amartin"
  email_address     = ["alice.martin@example.test"]
  telephone_numbers = ["+33 1 23 45 67 89"]
  job_title         = "Engineer"
  login_shell       = "/bin/bash"
}

resource "freeipa_user" "bob" {
  first_name              = "Bob"
  last_name               = "Keller"
  name                    = "bkeller"
  random_password         = true
  krb_password_expiration = "2030-01-01T00:00:00Z"
}

resource "freeipa_group" "engineers" {
  name        = "engineers"
  description = "Engineering team"
}

resource "freeipa_user_group_membership" "engineers" {
  name       = freeipa_group.engineers.name
  identifier = "demo"
  users      = [freeipa_user.alice.name, freeipa_user.bob.name]
}

data "freeipa_group" "engineers" {
  name       = freeipa_group.engineers.name
  depends_on = [freeipa_user_group_membership.engineers]
}
