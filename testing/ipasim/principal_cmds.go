package main

// keytabCommands are the allow/disallow pairs that grant users, groups, hosts
// and host groups rights on a host's or service's keys.
func keytabCommands(kind string, key func() *param) []*command {
	kinds := []string{"user", "group", "host", "hostgroup"}
	var cmds []*command
	for _, p := range []struct{ suffix, op string }{
		{"create_keytab", "write_keys"}, {"retrieve_keytab", "read_keys"}, {"add_delegation", "write_delegation"},
	} {
		spec := memberSpec{attr: "ipaallowedtoperform;" + p.op, report: "ipaallowedtoperform_" + p.op, kinds: kinds}
		cmds = append(cmds, memberCommands(kind, kind+"_allow_"+p.suffix, kind+"_disallow_"+p.suffix, spec, key, nil, nil)...)
	}
	return cmds
}

// certCommands add and remove certificates of an entry.
func certCommands(kind string, key func() *param) []*command {
	build := func(name string, add bool) *command {
		return &command{name: name, args: []*param{key()},
			options: join([]*param{certs("usercertificate").req()}, outputOpts()),
			run: func(c *call) (map[string]interface{}, *ipaError) {
				t := objtypes[kind]
				e := c.dir.get(kind, c.str(t.pkey))
				if e == nil || e.preserved {
					return nil, notFound(t, c.str(t.pkey))
				}
				if err := checkCertificates(c, "usercertificate"); err != nil {
					return nil, err
				}
				list := append([]string(nil), e.attrs["usercertificate"]...)
				for _, cert := range dirValues(c.vals["usercertificate"]) {
					i := indexOf(list, cert)
					switch {
					case add && i >= 0:
						return nil, errDuplicate("This entry already exists")
					case add:
						list = append(list, cert)
					case i < 0:
						return nil, errAttrValueNotFound("usercertificate", cert)
					default:
						list = append(list[:i], list[i+1:]...)
					}
				}
				e.set("usercertificate", list...)
				verb := "Added certificates to "
				if !add {
					verb = "Removed certificates from "
				}
				v := viewFrom(c, true)
				v.attrs = []string{t.pkey, "usercertificate", "krbprincipalname", "krbcanonicalname"}
				return entryOutput(verb+t.label+` "`+e.key+`"`, e.key, renderEntry(c.dir, e, v)), nil
			}}
	}
	return []*command{build(kind+"_add_cert", true), build(kind+"_remove_cert", false)}
}

// principalCommands add and remove Kerberos principal aliases.
func principalCommands(kind string, key func() *param) []*command {
	norm := normalizePrincipal
	if kind == "user" {
		norm = normalizeUserPrincipal
	}
	build := func(name string, add bool) *command {
		return &command{name: name, args: []*param{key(), strs("krbprincipalname").withCLI("principal").
			withNorm(norm).noAttr().req()},
			options: outputOpts(),
			run: func(c *call) (map[string]interface{}, *ipaError) {
				t := objtypes[kind]
				e := c.dir.get(kind, c.str(t.pkey))
				if e == nil || e.preserved {
					return nil, notFound(t, c.str(t.pkey))
				}
				list := append([]string(nil), e.attrs["krbprincipalname"]...)
				for _, p := range c.strs("krbprincipalname") {
					i := indexOf(list, p)
					switch {
					case add && (i >= 0 || principalInUse(c.dir, p)):
						return nil, errDuplicate(`Principal "` + p + `" already exists`)
					case add:
						list = append(list, p)
					case i < 0:
						return nil, errAttrValueNotFound("krbprincipalname", p)
					case p == e.first("krbcanonicalname"):
						return nil, errValidation("krbprincipalname", "canonical name cannot be removed")
					default:
						list = append(list[:i], list[i+1:]...)
					}
				}
				e.set("krbprincipalname", list...)
				summary := "Added new aliases to " + t.label + ` "` + e.key + `"`
				if !add {
					summary = "Removed aliases from " + t.label + ` "` + e.key + `"`
				}
				v := viewFrom(c, true)
				v.attrs = []string{t.pkey, "krbprincipalname", "krbcanonicalname"}
				return entryOutput(summary, e.key, renderEntry(c.dir, e, v)), nil
			}}
	}
	return []*command{build(kind+"_add_principal", true), build(kind+"_remove_principal", false)}
}

func principalInUse(d *directory, p string) bool {
	for _, kind := range []string{"user", "host", "service"} {
		for _, e := range d.entries[kind] {
			if containsFold(e.attrs["krbprincipalname"], p) {
				return true
			}
		}
	}
	return false
}
