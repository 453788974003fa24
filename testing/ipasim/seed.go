package main

import "time"

var groupObjectClasses = []string{"top", "groupofnames", "nestedgroup", "ipausergroup", "ipaobject"}

// seedDirectory fills a fresh directory as a new FreeIPA install has it: the
// administrator and the default groups.
func seedDirectory(s *simulator) {
	d := s.dir
	now := time.Now().UTC()
	id := formatInt(d.allocID())
	admin := newEntry("user", s.adminUser)
	admin.set("objectclass", "top", "person", "posixaccount", "krbprincipalaux", "krbticketpolicyaux", "inetuser",
		"ipaobject", "ipasshuser", "ipaSshGroupOfPubKeys", "ipantuserattrs")
	admin.set("uid", s.adminUser)
	admin.set("sn", "Administrator")
	admin.set("cn", "Administrator")
	admin.set("gecos", "Administrator")
	admin.set("homedirectory", "/home/"+s.adminUser)
	admin.set("loginshell", "/bin/bash")
	admin.set("uidnumber", id)
	admin.set("gidnumber", id)
	admin.set("krbprincipalname", s.adminUser+"@"+realm)
	admin.set("krbcanonicalname", s.adminUser+"@"+realm)
	admin.set("ipauniqueid", newUUID(s.random))
	admin.set("userpassword", s.adminPassword)
	admin.set("krbprincipalkey", "present")
	admin.set("krblastpwdchange", now.Format(generalizedTime))
	admin.set("krbpasswordexpiration", now.Add(90*24*time.Hour).Format(generalizedTime))
	d.put(admin)

	addGroup := func(name, description, gid string, members ...*entry) {
		g := newEntry("group", name)
		g.set("objectclass", groupObjectClasses...)
		if gid != "" {
			g.attrs["objectclass"] = append(g.attrs["objectclass"], "posixgroup")
			g.set("gidnumber", gid)
		}
		g.set("cn", name)
		g.set("description", description)
		g.set("ipauniqueid", newUUID(s.random))
		for _, m := range members {
			g.links["member"] = append(g.links["member"], m.ref())
		}
		d.put(g)
	}
	addGroup(adminsGroup, "Account administrators group", id, admin)
	addGroup("editors", "Limited admins who can edit other users", formatInt(d.allocID()))
	addGroup(defaultUserGroup, "Default group for all users", "")
	addGroup("trust admins", "Trusts administrators group", "", admin)
	seedPolicy(s)
}
