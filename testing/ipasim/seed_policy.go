package main

// seedPolicy adds the HBAC services, service groups and rules that a new
// FreeIPA install has.
func seedPolicy(s *simulator) {
	d := s.dir
	services := []struct{ name, description string }{
		{"sshd", "sshd"}, {"ftp", "ftp"}, {"su", "su"}, {"login", "login"}, {"su-l", "su with login shell"},
		{"sudo", "sudo"}, {"sudo-i", "sudo-i"}, {"gdm", "gdm"}, {"gdm-password", "gdm-password"}, {"kdm", "kdm"},
		{"vsftpd", "vsftpd"}, {"proftpd", "proftpd"}, {"pure-ftpd", "pure-ftpd"}, {"crond", "crond"},
		{"gssftp", "gssftp"}, {"systemd-user", "pam_systemd and systemd user@.service"},
	}
	for _, svc := range services {
		e := newEntry("hbacsvc", svc.name)
		e.set("objectclass", "ipaobject", "ipahbacservice")
		e.set("cn", svc.name)
		e.set("description", svc.description)
		e.set("ipauniqueid", newUUID(s.random))
		d.put(e)
	}
	groups := []struct {
		name, description string
		members           []string
	}{
		{"Sudo", "Default group of Sudo related services", []string{"sudo", "sudo-i"}},
		{"ftp", "Default group of ftp related services", []string{"ftp", "proftpd", "pure-ftpd", "vsftpd", "gssftp"}},
	}
	for _, g := range groups {
		e := newEntry("hbacsvcgroup", g.name)
		e.set("objectclass", "ipaobject", "ipahbacservicegroup", "nestedGroup", "groupOfNames", "top")
		e.set("cn", g.name)
		e.set("description", g.description)
		e.set("ipauniqueid", newUUID(s.random))
		for _, m := range g.members {
			e.links["member"] = append(e.links["member"], d.get("hbacsvc", m).ref())
		}
		d.put(e)
	}
	rule := func(name, description string, categories []string, services ...string) {
		e := newEntry("hbacrule", name)
		e.set("objectclass", "ipaassociation", "ipahbacrule")
		e.set("cn", name)
		e.set("accessruletype", "allow")
		e.set("description", description)
		e.set("ipaenabledflag", "TRUE")
		e.set("ipauniqueid", newUUID(s.random))
		for _, c := range categories {
			e.set(c, "all")
		}
		for _, svc := range services {
			e.links["memberservice"] = append(e.links["memberservice"], d.get("hbacsvc", svc).ref())
		}
		d.put(e)
	}
	rule("allow_all", "Allow all users to access any host from any host",
		[]string{"usercategory", "hostcategory", "servicecategory"})
	rule("allow_systemd-user", "Allow pam_systemd to run systemd-user manager instance",
		[]string{"usercategory", "hostcategory"}, "systemd-user")
}
