package main

import (
	"regexp"
	"strings"
)

var (
	loginPattern = regexp.MustCompile(`^[a-zA-Z0-9_.][a-zA-Z0-9_.-]*[a-zA-Z0-9_.$-]?$`)
	allDigits    = regexp.MustCompile(`^[0-9]+$`)
	mailPattern  = regexp.MustCompile(`^[a-zA-Z0-9!#$%&'*+/=?^_` + "`" + `{|}~.-]+@[a-zA-Z0-9.-]+$`)
	authTypes    = []string{"password", "radius", "otp", "pkinit", "hardened", "idp", "passkey"}
)

const maxLoginLength = 32

func checkLogin(s string) string {
	if !loginPattern.MatchString(s) || allDigits.MatchString(s) {
		return "may only include letters, numbers, _, -, . and $, refer to 'ipa help user' for complete format description"
	}
	return ""
}

// normalizeMail appends the default e-mail domain to a bare name.
func normalizeMail(s string) string {
	if s != "" && !strings.Contains(s, "@") {
		return s + "@" + domain
	}
	return s
}

func checkMail(s string) string {
	if !mailPattern.MatchString(s) {
		return "invalid e-mail format: " + s
	}
	return ""
}

// normalizePrincipal appends the realm to a principal without one.
func normalizePrincipal(s string) string {
	if s != "" && !strings.Contains(s, "@") {
		return s + "@" + realm
	}
	return s
}

// normalizeUserPrincipal appends the realm to a principal without one and
// lower-cases its first component, the user name.
func normalizeUserPrincipal(s string) string {
	if s == "" {
		return s
	}
	name, principalRealm := s, realm
	if i := strings.LastIndex(s, "@"); i >= 0 {
		name, principalRealm = s[:i], s[i+1:]
	}
	first, rest := name, ""
	if j := strings.Index(name, "/"); j >= 0 {
		first, rest = name[:j], name[j:]
	}
	return strings.ToLower(first) + rest + "@" + principalRealm
}

func checkAuthType(s string) string {
	for _, t := range authTypes {
		if s == t {
			return ""
		}
	}
	return "must be one of 'password', 'radius', 'otp', 'pkinit', 'hardened', 'idp', 'passkey'"
}

// userParam builds the param FreeIPA's user plugin declares under name.
func userParam(name string) *param {
	switch name {
	case "givenname":
		return str(name).withCLI("first").keep()
	case "sn":
		return str(name).withCLI("last").keep()
	case "cn":
		return str(name).keep()
	case "displayname", "initials", "gecos", "street", "postalcode", "title", "employeenumber",
		"employeetype", "preferredlanguage", "ipatokenradiususername", "ipaidpsub", "ipantlogonscript",
		"ipantprofilepath", "ipanthomedirectory", "ipanthomedirectorydrive":
		return str(name)
	case "homedirectory":
		return str(name).withCLI("homedir")
	case "loginshell":
		return str(name).withCLI("shell")
	case "l":
		return str(name).withCLI("city")
	case "st":
		return str(name).withCLI("state")
	case "ou":
		return str(name).withCLI("orgunit")
	case "ipatokenradiusconfiglink":
		return str(name).withCLI("radius")
	case "ipaidpconfiglink":
		return str(name).withCLI("idp")
	case "manager":
		return opt(name).withCLI("manager")
	case "krbprincipalname":
		return strs(name).withCLI("principal").withNorm(normalizeUserPrincipal)
	case "krbprincipalexpiration":
		return dateAttr(name).withCLI("principal_expiration")
	case "krbpasswordexpiration":
		return dateAttr(name).withCLI("password_expiration")
	case "mail":
		return strs(name).withCLI("email").withNorm(normalizeMail).withCheck(checkMail)
	case "userpassword":
		return password(name).withCLI("password")
	case "random":
		return flagOpt(name)
	case "uidnumber":
		return intAttr(name).withCLI("uid").min1()
	case "gidnumber":
		return intAttr(name).min1()
	case "telephonenumber":
		return strs(name).withCLI("phone")
	case "mobile", "pager", "carlicense", "departmentnumber":
		return strs(name)
	case "facsimiletelephonenumber":
		return strs(name).withCLI("fax")
	case "ipasshpubkey":
		return strs(name).withCLI("sshpubkey").withNorm(normalizeSSHKey).withCheck(checkSSHKey)
	case "ipauserauthtype":
		return strs(name).withCLI("user_auth_type").withCheck(checkAuthType)
	case "userclass":
		return strs(name).withCLI("class")
	case "usercertificate":
		return certs(name)
	case "nsaccountlock":
		return boolAttr(name).withCLI("disabled")
	}
	panic("unknown user param " + name)
}

func userParams(names ...string) []*param {
	out := make([]*param, 0, len(names))
	for _, n := range names {
		out = append(out, userParam(n))
	}
	return out
}

// The user attributes each command takes, in FreeIPA's order.
var (
	userAddAttrs = []string{"cn", "displayname", "initials", "homedirectory", "gecos", "loginshell",
		"krbprincipalname", "krbprincipalexpiration", "krbpasswordexpiration", "mail", "userpassword", "random",
		"uidnumber", "gidnumber", "street", "l", "st", "postalcode", "telephonenumber", "mobile", "pager",
		"facsimiletelephonenumber", "ou", "title", "manager", "carlicense", "ipasshpubkey", "ipauserauthtype",
		"userclass", "ipatokenradiusconfiglink", "ipatokenradiususername", "ipaidpconfiglink", "ipaidpsub",
		"departmentnumber", "employeenumber", "employeetype", "preferredlanguage", "usercertificate"}
	userNTAttrs  = []string{"ipantlogonscript", "ipantprofilepath", "ipanthomedirectory", "ipanthomedirectorydrive"}
	userModAttrs = append(append(append([]string{"givenname", "sn"}, userAddAttrs...), userNTAttrs...), "nsaccountlock")
)

func userFindAttrs() []*param {
	var out []*param
	for _, n := range userModAttrs {
		if n == "random" || n == "ipasshpubkey" {
			continue
		}
		out = append(out, userParam(n))
	}
	return out
}
