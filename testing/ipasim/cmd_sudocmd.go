package main

import "strings"

func sudocmdKey() *param {
	return opt("sudocmd").withCLI("command").withCheck(func(s string) string {
		if strings.HasSuffix(s, ".") {
			return "must not contain trailing dot"
		}
		return ""
	})
}

func sudocmdgroupKey() *param { return opt("cn").withCLI("sudocmdgroup_name").lowered() }

func sudocmdCommands() []*command {
	cmd := &objectSpec{kind: "sudocmd", key: sudocmdKey, objectClasses: []string{"ipaobject", "ipasudocmd"},
		attrs:     []*param{str("description").withCLI("desc")},
		beforeDel: refuseUsedSudocmd}
	group := &objectSpec{kind: "sudocmdgroup", key: sudocmdgroupKey,
		objectClasses: []string{"ipaobject", "ipasudocmdgrp", "groupOfNames", "top"},
		attrs:         []*param{str("description").withCLI("desc")}}
	member := memberSpec{attr: "member", report: "member", kinds: []string{"sudocmd"}}
	key := func() *param { return sudocmdgroupKey().req() }
	cmds := append(cmd.commands(), group.commands()...)
	return append(cmds, memberCommands("sudocmdgroup", "sudocmdgroup_add_member", "sudocmdgroup_remove_member",
		member, key, nil, nil)...)
}

// refuseUsedSudocmd keeps a command that a sudo rule allows or denies.
func refuseUsedSudocmd(c *call, e *entry) *ipaError {
	for _, attr := range []string{"memberallowcmd", "memberdenycmd"} {
		if rules := c.dir.referrers(e.ref(), attr); len(rules) > 0 {
			return errDependent(e.key, "sudorule", rules[0].key)
		}
	}
	return nil
}
