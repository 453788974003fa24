package main

import "time"

// setUserPassword applies userpassword or random, after the call's other
// changes, as the directory's password plug-in does (ipa-pwd-extop
// ipapwd_post_op): the expiration it writes replaces any the same add or
// modify sent. The generated password is returned.
func setUserPassword(c *call, e *entry, self bool) string {
	pw := c.str("userpassword")
	random := ""
	// An explicit password wins over random.
	if c.flag("random") && pw == "" {
		random = generatePassword(c.sim.random)
		pw = random
	}
	if pw == "" {
		return ""
	}
	storePassword(c, e, pw, self)
	return random
}

// storePassword writes a password and its expiration as the plug-in's
// policy check decides it (ipapwd_common.c ipapwd_CheckPolicy): a password
// someone else set (IPA_CHANGETYPE_ADMIN) expires now, so it must be changed
// at the next login; the account's own lasts the policy's maximum life.
// Directory Manager and the password-sync managers, which leave the
// expiration alone, never reach this server through JSON-RPC.
func storePassword(c *call, e *entry, pw string, self bool) {
	e.set("userpassword", pw)
	e.set("krbprincipalkey", "present")
	expiry := c.now
	if self {
		expiry = c.now.Add(90 * 24 * time.Hour)
	}
	e.set("krblastpwdchange", c.now.Format(generalizedTime))
	e.set("krbpasswordexpiration", expiry.Format(generalizedTime))
	e.set("krbextradata", "AALMYV5sa2FkbWluZEBFWEFNUExFLlRFU1QA")
}

func generatePassword(random func([]byte)) string {
	const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%&()*+,-./:;<=>?@[]^_{|}~"
	b := make([]byte, 22)
	random(b)
	for i := range b {
		b[i] = alphabet[int(b[i])%len(alphabet)]
	}
	return string(b)
}

func passwd(c *call) (map[string]interface{}, *ipaError) {
	principal := c.str("principal")
	var e *entry
	for _, u := range c.dir.all("user") {
		if !u.preserved && containsFold(u.attrs["krbprincipalname"], principal) {
			e = u
			break
		}
	}
	if e == nil {
		return nil, errNotFound(principal + ": user not found")
	}
	self := fold(e.key) == fold(c.caller)
	if self && (!c.set("current_password") || c.str("current_password") != e.first("userpassword")) {
		return nil, errACI("Invalid credentials")
	}
	storePassword(c, e, c.str("password"), self)
	return flagOutput(`Changed password for "`+principal+`"`, principal), nil
}
