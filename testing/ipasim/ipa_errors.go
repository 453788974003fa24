package main

import (
	"fmt"
	"sort"
	"strings"
)

// ipaError is a FreeIPA public error as it travels in the reply envelope.
type ipaError struct {
	Code    int
	Name    string
	Message string
	Data    map[string]interface{}
}

func (e *ipaError) Error() string { return fmt.Sprintf("%s (%d): %s", e.Name, e.Code, e.Message) }

func (e *ipaError) envelope() map[string]interface{} {
	data := e.Data
	if data == nil {
		data = map[string]interface{}{}
	}
	return map[string]interface{}{"code": e.Code, "name": e.Name, "message": e.Message, "data": data}
}

func newErr(code int, name, msg string, data map[string]interface{}) *ipaError {
	return &ipaError{Code: code, Name: name, Message: msg, Data: data}
}

func errVersion(cver, sver, server string) *ipaError {
	return newErr(901, "VersionError",
		fmt.Sprintf("%s client incompatible with %s server at '%s'", cver, sver, server),
		map[string]interface{}{"cver": cver, "sver": sver, "server": server})
}

func errCommand(name string) *ipaError {
	return newErr(905, "CommandError", fmt.Sprintf("unknown command '%s'", name),
		map[string]interface{}{"name": name})
}

func errJSON(text string) *ipaError {
	return newErr(909, "JSONError", "Invalid JSON-RPC request: "+text, map[string]interface{}{"error": text})
}

func errACI(info string) *ipaError {
	return newErr(2100, "ACIError", "Insufficient access: "+info, map[string]interface{}{"info": info})
}

func errMaxArgs(cmd string, count int) *ipaError {
	word := "arguments"
	if count == 1 {
		word = "argument"
	}
	return newErr(3004, "MaxArgumentError", fmt.Sprintf("command '%s' takes at most %d %s", cmd, count, word),
		map[string]interface{}{"name": cmd, "count": count})
}

func errOption(option string) *ipaError {
	return newErr(3005, "OptionError", "Unknown option: "+option, map[string]interface{}{"option": option})
}

func errRequirement(name string) *ipaError {
	return newErr(3007, "RequirementError", fmt.Sprintf("'%s' is required", name), map[string]interface{}{"name": name})
}

func errConversion(name, text string) *ipaError {
	return newErr(3008, "ConversionError", fmt.Sprintf("invalid '%s': %s", name, text),
		map[string]interface{}{"name": name, "error": text})
}

func errValidation(name, text string) *ipaError {
	return newErr(3009, "ValidationError", fmt.Sprintf("invalid '%s': %s", name, text),
		map[string]interface{}{"name": name, "error": text})
}

func errDeprecation(name string) *ipaError {
	return newErr(3015, "DeprecationError", fmt.Sprintf("Command '%s' has been deprecated", name),
		map[string]interface{}{"name": name})
}

// errOverlap names, sorted, the arguments given both by position and by name;
// the message prints them as a Python list.
func errOverlap(names []string) *ipaError {
	sort.Strings(names)
	return newErr(3006, "OverlapError", "overlapping arguments and options: ['"+strings.Join(names, "', '")+"']",
		map[string]interface{}{"names": names})
}

func errNotFound(reason string) *ipaError {
	return newErr(4001, "NotFound", reason, map[string]interface{}{"reason": reason})
}

func errSingleMatch(found int) *ipaError {
	return newErr(4027, "SingleMatchExpected",
		fmt.Sprintf("The search criteria was not specific enough. Expected 1 and found %d.", found),
		map[string]interface{}{"found": found})
}

func errDuplicate(msg string) *ipaError { return newErr(4002, "DuplicateEntry", msg, nil) }

func errHostService() *ipaError {
	return newErr(4003, "HostService", "You must enroll a host in order to create a host service", nil)
}

func errAlreadyPosix() *ipaError {
	return newErr(4007, "AlreadyPosixGroup", "This is already a posix group", nil)
}

func errAlreadyActive() *ipaError {
	return newErr(4009, "AlreadyActive", "This entry is already enabled", nil)
}

func errAlreadyInactive() *ipaError {
	return newErr(4010, "AlreadyInactive", "This entry is already disabled", nil)
}

func errDefaultGroup() *ipaError {
	return newErr(4018, "DefaultGroupError", "The default users group cannot be removed", nil)
}

func errDNSNotARecord(host string) *ipaError {
	return newErr(4019, "DNSNotARecordError",
		fmt.Sprintf("Host '%s' does not have corresponding DNS A/AAAA record", host),
		map[string]interface{}{"hostname": host})
}

func errManagedGroup() *ipaError {
	return newErr(4020, "ManagedGroupError",
		"Deleting a managed group is not allowed. It must be detached first.", nil)
}

func errManagedGroupExists(group string) *ipaError {
	return newErr(4024, "ManagedGroupExistsError",
		fmt.Sprintf("Unable to create private group. A group '%s' already exists.", group),
		map[string]interface{}{"group": group})
}

func errOnlyOneValueAllowed(attr string) *ipaError {
	return newErr(4207, "OnlyOneValueAllowed", fmt.Sprintf("%s: Only one value allowed.", attr),
		map[string]interface{}{"attr": attr})
}

func errAttrValueNotFound(attr, value string) *ipaError {
	return newErr(4026, "AttrValueNotFound", fmt.Sprintf("%s does not contain '%s'", attr, value),
		map[string]interface{}{"attr": attr, "value": value})
}

func errPosixViolation() *ipaError {
	return newErr(4030, "PosixGroupViolation",
		"This is already a posix group and cannot be converted to external one", nil)
}

func errEmptyModlist() *ipaError {
	return newErr(4202, "EmptyModlist", "no modifications to be performed", nil)
}

func errObjectclassViolation(info string) *ipaError {
	return newErr(4205, "ObjectclassViolation", info, map[string]interface{}{"info": info})
}

func errAlreadyExternal() *ipaError {
	return newErr(4028, "AlreadyExternalGroup", "This group already allows external members", nil)
}

func errExternalViolation() *ipaError {
	return newErr(4029, "ExternalGroupViolation", "This group cannot be posix because it is external", nil)
}

func errMutuallyExclusive(reason string) *ipaError {
	return newErr(4303, "MutuallyExclusiveError", reason, map[string]interface{}{"reason": reason})
}

func errDependent(key, label, dependent string) *ipaError {
	return newErr(4307, "DependentEntry",
		fmt.Sprintf("%s cannot be deleted because %s %s requires it", key, label, dependent),
		map[string]interface{}{"key": key, "label": label, "dependent": dependent})
}

func errLastMember(key, label, container string) *ipaError {
	return newErr(4308, "LastMemberError",
		fmt.Sprintf("%s cannot be deleted or disabled because it is the last member of %s %s", key, label, container),
		map[string]interface{}{"key": key, "label": label, "container": container})
}

func errProtected(label, key, reason string) *ipaError {
	return newErr(4309, "ProtectedEntryError",
		fmt.Sprintf("%s %s cannot be deleted/modified: %s", label, key, reason),
		map[string]interface{}{"label": label, "key": key, "reason": reason})
}

// Texts used in failed-member reports.
const (
	reasonNoSuchEntry   = "no such entry"
	reasonAlreadyMember = "This entry is already a member"
	reasonNotMember     = "This entry is not a member"
	reasonSameGroup     = "A group may not be added as a member of itself"
)

// errInternal is what FreeIPA answers for an exception that is not one of
// its public errors.
func errInternal() *ipaError {
	return newErr(903, "InternalError", "an internal error has occurred", nil)
}
