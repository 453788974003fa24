package main

import "strings"

// objtype describes how one kind of object is named, stored and shown.
type objtype struct {
	kind      string
	label     string // object name in NotFound and DuplicateEntry texts
	summary   string // object word in summaries
	single    string // find summary word for one match (default: summary)
	plural    string // find summary word for other counts
	pkey      string
	rdn       string
	container string
	// defaults are FreeIPA's default_attributes; membership names expand to
	// their computed keys.
	defaults []string
	// findAttrs are shown by find (nil: defaults).
	findAttrs []string
	// searchAttrs are matched by the positional find criteria.
	searchAttrs []string
	// readAllOnAdd: the add re-reads the entry with '*'.
	readAllOnAdd bool
	// dn names entries whose DN is not rdn=key under the container.
	dn func(e *entry) string
}

// uuidDN names an entry by its ipauniqueid, as FreeIPA does for sudo commands
// and access rules whose names may change or hold any character.
func uuidDN(container string) func(e *entry) string {
	return func(e *entry) string {
		return "ipauniqueid=" + e.first("ipauniqueid") + "," + container + "," + baseDN
	}
}

var objtypes = map[string]*objtype{
	"user": {
		kind: "user", label: "user", summary: "user", plural: "users", pkey: "uid", rdn: "uid",
		container: "cn=users,cn=accounts",
		// Without "all" no manager: baseuser.py's default_attributes lack it.
		defaults: []string{"uid", "givenname", "sn", "homedirectory", "loginshell", "uidnumber", "gidnumber",
			"mail", "ou", "telephonenumber", "title", "memberof", "nsaccountlock", "memberofindirect",
			"ipauserauthtype", "userclass", "ipatokenradiusconfiglink", "ipatokenradiususername",
			"krbprincipalexpiration", "usercertificate", "krbprincipalname", "krbcanonicalname",
			"ipasshpubkey", "ipaidpconfiglink", "ipaidpsub"},
		findAttrs: []string{"uid", "givenname", "sn", "homedirectory", "krbcanonicalname", "krbprincipalname",
			"loginshell", "mail", "telephonenumber", "title", "nsaccountlock", "uidnumber", "gidnumber"},
		searchAttrs:  []string{"uid", "givenname", "sn", "telephonenumber", "ou", "title"},
		readAllOnAdd: true,
	},
	"stageuser": {
		kind: "stageuser", label: "stage user", summary: "stage user", single: "user", plural: "users", pkey: "uid", rdn: "uid",
		container: "cn=staged users,cn=accounts,cn=provisioning",
		defaults: []string{"uid", "givenname", "sn", "homedirectory", "loginshell", "uidnumber", "gidnumber",
			"mail", "ou", "telephonenumber", "title", "memberof", "memberofindirect", "ipauserauthtype",
			"userclass", "krbprincipalexpiration", "usercertificate", "krbprincipalname", "krbcanonicalname",
			"ipasshpubkey"},
		findAttrs: []string{"uid", "givenname", "sn", "homedirectory", "krbcanonicalname", "krbprincipalname",
			"loginshell", "mail", "telephonenumber", "title", "uidnumber", "gidnumber"},
		searchAttrs:  []string{"uid", "givenname", "sn", "telephonenumber", "ou", "title"},
		readAllOnAdd: true,
	},
	"group": {
		kind: "group", label: "group", summary: "group", plural: "groups", pkey: "cn", rdn: "cn",
		container: "cn=groups,cn=accounts",
		defaults: []string{"cn", "description", "gidnumber", "member", "memberof", "memberindirect",
			"memberofindirect", "ipaexternalmember", "membermanager"},
		searchAttrs: []string{"cn", "description"},
	},
	"host": {
		kind: "host", label: "host", summary: "host", plural: "hosts", pkey: "fqdn", rdn: "fqdn",
		container: "cn=computers,cn=accounts",
		defaults: []string{"fqdn", "description", "l", "nshostlocation", "krbcanonicalname", "krbprincipalname",
			"nshardwareplatform", "nsosversion", "usercertificate", "memberof", "managedby", "memberofindirect",
			"macaddress", "userclass", "ipaallowedtoperform", "ipaassignedidview", "krbprincipalauthind",
			"memberprincipal", "ipasshpubkey"},
		searchAttrs: []string{"fqdn", "description", "l", "nshostlocation", "nshardwareplatform", "nsosversion"},
	},
	"hostgroup": {
		kind: "hostgroup", label: "host group", summary: "hostgroup", plural: "hostgroups", pkey: "cn", rdn: "cn",
		container: "cn=hostgroups,cn=accounts",
		defaults: []string{"cn", "description", "member", "memberof", "memberindirect", "memberofindirect",
			"membermanager"},
		searchAttrs:  []string{"cn", "description"},
		readAllOnAdd: true,
	},
	"service": {
		kind: "service", label: "service", summary: "service", plural: "services", pkey: "krbcanonicalname",
		rdn: "krbprincipalname", container: "cn=services,cn=accounts",
		defaults: []string{"krbcanonicalname", "krbprincipalname", "usercertificate", "managedby",
			"ipakrbauthzdata", "memberof", "ipaallowedtoperform", "krbprincipalauthind", "memberprincipal"},
		searchAttrs: []string{"krbprincipalname", "krbcanonicalname"},
	},
}

const preservedContainer = "cn=deleted users,cn=accounts,cn=provisioning"

func dnOf(kind, key string) string {
	t := objtypes[kind]
	if t == nil {
		return ""
	}
	return t.rdn + "=" + key + "," + t.container + "," + baseDN
}

func entryDN(e *entry) string {
	if t := objtypes[e.kind]; t != nil && t.dn != nil {
		return t.dn(e)
	}
	if e.preserved {
		return "uid=" + e.key + "," + preservedContainer + "," + baseDN
	}
	return dnOf(e.kind, e.key)
}

// summaryCount renders FreeIPA's "%(count)d thing(s) matched".
func summaryCount(t *objtype, n int) string {
	word := t.plural
	if n == 1 {
		word = t.summary
		if t.single != "" {
			word = t.single
		}
	}
	return formatInt(int64(n)) + " " + word + " matched"
}

func notFound(t *objtype, key string) *ipaError {
	return errNotFound(key + ": " + t.label + " not found")
}

func duplicate(t *objtype, key string) *ipaError {
	return errDuplicate(t.label + ` with name "` + key + `" already exists`)
}

// Directory attribute names as the server spells them in raw replies.
var rawNames = map[string]string{
	"objectclass": "objectClass", "givenname": "givenName", "homedirectory": "homeDirectory",
	"loginshell": "loginShell", "uidnumber": "uidNumber", "gidnumber": "gidNumber",
	"krbprincipalname": "krbPrincipalName", "krbcanonicalname": "krbCanonicalName",
	"ipauniqueid": "ipaUniqueID", "displayname": "displayName", "mepmanagedentry": "mepManagedEntry",
	"mepmanagedby": "mepManagedBy", "memberof": "memberOf", "managedby": "managedBy",
	"krbpasswordexpiration": "krbPasswordExpiration", "krblastpwdchange": "krbLastPwdChange",
	"krbprincipalexpiration": "krbPrincipalExpiration", "krbextradata": "krbExtraData",
	"telephonenumber": "telephoneNumber", "nsaccountlock": "nsAccountLock", "ipasshpubkey": "ipaSshPubKey",
	"usercertificate": "userCertificate", "krbticketflags": "krbTicketFlags", "macaddress": "macAddress",
	"nshostlocation": "nsHostLocation", "nshardwareplatform": "nsHardwarePlatform", "nsosversion": "nsOsVersion",
	"serverhostname": "serverHostname", "ipaexternalmember": "ipaExternalMember",
	"membermanager": "memberManager", "krbprincipalauthind": "krbPrincipalAuthInd",
	"ipakrbauthzdata": "ipaKrbAuthzData", "ipaassignedidview": "ipaAssignedIDView",
	"memberuser": "memberUser", "memberhost": "memberHost", "memberallowcmd": "memberAllowCmd",
	"memberdenycmd": "memberDenyCmd", "ipasudorunas": "ipaSudoRunAs", "ipasudorunasgroup": "ipaSudoRunAsGroup",
	"memberservice": "memberService", "sourcehost": "sourceHost", "ipaenabledflag": "ipaEnabledFlag",
	"sudocmd": "sudoCmd", "ipasudoopt": "ipaSudoOpt", "sudoorder": "sudoOrder", "externaluser": "externalUser",
	"externalhost": "externalHost", "hostmask": "hostMask", "accessruletype": "accessRuleType",
	"usercategory": "userCategory", "hostcategory": "hostCategory", "cmdcategory": "cmdCategory",
	"servicecategory": "serviceCategory", "sourcehostcategory": "sourceHostCategory",
	"ipasudorunasusercategory": "ipaSudoRunAsUserCategory", "ipasudorunasgroupcategory": "ipaSudoRunAsGroupCategory",
	"ipasudorunasextuser": "ipaSudoRunAsExtUser", "ipasudorunasextgroup": "ipaSudoRunAsExtGroup",
	"ipasudorunasextusergroup": "ipaSudoRunAsExtUserGroup",
	"automembertargetgroup":    "automemberTargetGroup", "automemberinclusiveregex": "automemberInclusiveRegex",
	"automemberexclusiveregex": "automemberExclusiveRegex", "automemberdefaultgroup": "automemberDefaultGroup",
	"idnsname": "idnsName", "idnszoneactive": "idnsZoneActive", "idnssoamname": "idnsSOAmName",
	"idnssoarname": "idnsSOArName", "idnssoaserial": "idnsSOAserial", "idnssoarefresh": "idnsSOArefresh",
	"idnssoaretry": "idnsSOAretry", "idnssoaexpire": "idnsSOAexpire", "idnssoaminimum": "idnsSOAminimum",
	"idnsupdatepolicy": "idnsUpdatePolicy", "idnsallowdynupdate": "idnsAllowDynUpdate",
	"idnsallowquery": "idnsAllowQuery", "idnsallowtransfer": "idnsAllowTransfer",
	"idnsallowsyncptr": "idnsAllowSyncPTR", "idnsforwarders": "idnsForwarders",
	"idnsforwardpolicy": "idnsForwardPolicy", "idnssecinlinesigning": "idnsSecInlineSigning",
	"dnsttl": "dNSTTL", "dnsdefaultttl": "dNSDefaultTTL", "dnsclass": "dNSClass",
	"nsec3paramrecord": "nsec3paramRecord", "arecord": "aRecord", "aaaarecord": "aAAARecord",
	"cnamerecord": "cNAMERecord", "mxrecord": "mXRecord", "nsrecord": "nSRecord", "ptrrecord": "pTRRecord",
	"srvrecord": "sRVRecord", "txtrecord": "tXTRecord", "sshfprecord": "sSHFPRecord",
	"employeenumber": "employeeNumber", "employeetype": "employeeType", "preferredlanguage": "preferredLanguage",
	"postalcode": "postalCode", "carlicense": "carLicense", "departmentnumber": "departmentNumber",
}

func rawName(attr string) string {
	if n, ok := rawNames[attr]; ok {
		return n
	}
	if i := strings.IndexByte(attr, ';'); i >= 0 {
		return rawName(attr[:i]) + attr[i:]
	}
	return attr
}
