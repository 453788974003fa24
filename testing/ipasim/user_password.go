package main

import "time"

// setUserPassword applies userpassword or random. A password set by someone
// else is expired at once, as FreeIPA does; the generated one is returned.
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
