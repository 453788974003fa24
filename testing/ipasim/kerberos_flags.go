package main

import "strconv"

// Ticket-flag booleans and their bits in krbticketflags.
var ticketFlags = []struct {
	name string
	bit  int64
}{
	{"ipakrbrequirespreauth", 0x00000080},
	{"ipakrbokasdelegate", 0x00100000},
	{"ipakrboktoauthasdelegate", 0x00200000},
}

// Entries without krbticketflags behave as if only pre-authentication is required.
const defaultTicketFlags = 0x00000080

func ticketFlagParams() []*param {
	return []*param{
		boolAttr("ipakrbrequirespreauth").noAttr().withCLI("requires_pre_auth"),
		boolAttr("ipakrbokasdelegate").noAttr().withCLI("ok_as_delegate"),
		boolAttr("ipakrboktoauthasdelegate").noAttr().withCLI("ok_to_auth_as_delegate"),
	}
}

func currentTicketFlags(e *entry) int64 {
	if v, err := strconv.ParseInt(e.first("krbticketflags"), 10, 64); err == nil {
		return v
	}
	return defaultTicketFlags
}

// ticketFlagChange folds the flag options into a krbticketflags change.
func ticketFlagChange(c *call, e *entry, ch changes) {
	flags := defaultTicketFlags
	if e != nil {
		flags = int(currentTicketFlags(e))
	}
	changed := false
	for _, f := range ticketFlags {
		b, ok := c.vals[f.name].(bool)
		if !ok {
			continue
		}
		changed = true
		if b {
			flags |= int(f.bit)
		} else {
			flags &^= int(f.bit)
		}
	}
	if changed {
		ch["krbticketflags"] = []string{strconv.Itoa(flags)}
	}
}

// addTicketFlags shows the booleans that were sent, or all of them with "all".
func addTicketFlags(c *call, e *entry, out map[string]interface{}) {
	flags := currentTicketFlags(e)
	for _, f := range ticketFlags {
		if c.has(f.name) || c.flag("all") {
			out[f.name] = flags&f.bit != 0
		}
	}
}
