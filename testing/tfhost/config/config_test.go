package config

import (
	"os"
	"path/filepath"
	"strings"
	"testing"

	"github.com/hashicorp/hcl/v2/hcldec"
	"github.com/zclconf/go-cty/cty"
)

func load(t *testing.T, src string) (*Config, string) {
	t.Helper()
	dir := t.TempDir()
	if err := os.WriteFile(filepath.Join(dir, "main.tf"), []byte(src), 0o644); err != nil {
		t.Fatal(err)
	}
	cfg, diags := Load(dir)
	var msgs []string
	for _, d := range diags {
		msgs = append(msgs, d.Summary+": "+d.Detail)
	}
	return cfg, strings.Join(msgs, "\n")
}

func TestLoad(t *testing.T) {
	cfg, errs := load(t, `
terraform {
  required_providers {
    ipa = { source = "example/freeipa" }
  }
}
provider "ipa" {}
resource "freeipa_group" "g" {
  name = "admins"
}
resource "freeipa_user" "u" {
  provider   = ipa
  name       = "jdoe"
  groups     = [freeipa_group.g.name]
  depends_on = [data.freeipa_host.h]
  lifecycle {
    create_before_destroy = true
    ignore_changes        = [description, groups]
  }
}
data "freeipa_host" "h" {
  fqdn = "h.example"
}
`)
	if errs != "" {
		t.Fatal(errs)
	}
	if cfg.RequiredProviders["ipa"] != "example/freeipa" || cfg.Providers["ipa"].HasConfig {
		t.Errorf("providers %v %+v", cfg.RequiredProviders, cfg.Providers["ipa"])
	}
	u := cfg.Resource("freeipa_user.u")
	if u == nil || u.ProviderLocal != "ipa" || !u.Lifecycle.CreateBeforeDestroy || len(u.Lifecycle.IgnoreChanges) != 2 {
		t.Fatalf("user %+v", u)
	}
	if len(u.DependsOn) != 1 || u.DependsOn[0] != "data.freeipa_host.h" {
		t.Errorf("depends_on %v", u.DependsOn)
	}
	if g := cfg.Resource("freeipa_group.g"); g.ProviderLocal != "freeipa" {
		t.Errorf("implied provider %q", g.ProviderLocal)
	}
	spec := hcldec.ObjectSpec{
		"name":   &hcldec.AttrSpec{Name: "name", Type: cty.String},
		"groups": &hcldec.AttrSpec{Name: "groups", Type: cty.List(cty.String)},
	}
	refs, diags := cfg.References(u.Body, spec)
	if diags.HasErrors() || len(refs) != 1 || refs[0].Addr != "freeipa_group.g" || refs[0].Attr != "name" {
		t.Errorf("refs %+v %v", refs, diags)
	}
}

func TestLoadErrors(t *testing.T) {
	cases := []struct{ name, src, want string }{
		{"count", `resource "a_b" "x" {
  count = 2
}`, `The "count" meta-argument is not supported`},
		{"duplicate", `resource "a_b" "x" {}
resource "a_b" "x" {}`, "Duplicate resource configuration"},
		{"variables", `resource "a_b" "x" {
  depends_on = [var.x]
}`, "Unsupported reference"},
		{"unknown block", `locals {
  a = 1
}`, "Unsupported block type"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			_, errs := load(t, tc.src)
			if !strings.Contains(errs, tc.want) {
				t.Errorf("errors %q, want %q", errs, tc.want)
			}
		})
	}
	cfg, _ := load(t, `resource "a_b" "x" {
  v = a_b.missing.id
}`)
	_, diags := cfg.References(cfg.Resource("a_b.x").Body, hcldec.ObjectSpec{"v": &hcldec.AttrSpec{Name: "v", Type: cty.String}})
	if !diags.HasErrors() || diags[0].Summary != "Reference to undeclared resource" {
		t.Errorf("diags %v", diags)
	}
}
