package main

import "strings"

// idrangeCommands: idrange_find over the one local range every server has,
// the one user_add and group_add take a new POSIX id from.
func idrangeCommands() []*command {
	return []*command{
		{name: "idrange_find", args: []*param{opt("criteria")},
			options: []*param{opt("cn"), opt("iparangetype"), flagOpt("all").noAttr(), flagOpt("raw").noAttr(),
				flagOpt("pkey_only").noAttr(), intOpt("sizelimit"), intOpt("timelimit")},
			run: idrangeFind},
	}
}

// idRangeSize is the size FreeIPA's installer gives the local range.
const idRangeSize = 200000

func idrangeFind(c *call) (map[string]interface{}, *ipaError) {
	name := realm + "_id_range"
	matches := (!c.set("cn") || c.str("cn") == name) && (!c.set("iparangetype") || c.str("iparangetype") == "ipa-local")
	if crit := c.str("criteria"); crit != "" && !strings.Contains(strings.ToLower(name), strings.ToLower(crit)) {
		matches = false
	}
	results := []interface{}{}
	if matches {
		rangeType := "local domain range"
		if c.flag("raw") {
			rangeType = "ipa-local"
		}
		results = append(results, map[string]interface{}{
			"cn":             []interface{}{name},
			"ipabaseid":      []interface{}{formatInt(idRangeBase)},
			"ipaidrangesize": []interface{}{formatInt(idRangeSize)},
			"iparangetype":   []interface{}{rangeType},
		})
	}
	summary := formatInt(int64(len(results))) + " range matched"
	if len(results) != 1 {
		summary = formatInt(int64(len(results))) + " ranges matched"
	}
	return map[string]interface{}{"result": results, "count": len(results), "truncated": false, "summary": summary}, nil
}
