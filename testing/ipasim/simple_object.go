package main

// objectSpec describes an object family whose add, show, mod, del and find
// follow FreeIPA's generic LDAP commands with a few hooks.
type objectSpec struct {
	kind          string
	key           func() *param // primary key param; "rename" reuses its rules
	objectClasses []string
	// attrs are the attribute options add and mod share; find takes them too.
	attrs     []*param
	addOnly   []*param // extra add options
	modOnly   []*param // extra mod options
	findOnly  []*param // extra find options
	rename    bool
	protected map[string]bool // keys that refuse delete

	// Hooks run with the directory locked; an error ends the command.
	beforeAdd func(c *call, e *entry) *ipaError
	beforeMod func(c *call, e *entry, ch changes) *ipaError
	beforeDel func(c *call, e *entry) *ipaError
	keep      func(c *call, e *entry) bool
}

func (s *objectSpec) t() *objtype { return objtypes[s.kind] }

func (s *objectSpec) commands() []*command {
	prefix := s.kind + "_"
	keyArg := func() *param { return s.key().withCheck(nil).req() }
	addKey := s.key().req()
	modOpts := join(s.attrs, s.modOnly, attrOpts(), []*param{strs("delattr").noAttr(), flagOpt("rights")}, outputOpts())
	if s.rename {
		r := s.key()
		r.name, r.cli, r.attr, r.required = "rename", "rename", "", false
		modOpts = append(modOpts, r)
	}
	var findAttrs []*param
	for _, p := range append(append([]*param{s.key().noAttr()}, s.attrs...), s.findOnly...) {
		q := *p
		if q.name == s.t().pkey {
			q.attr = q.name
		}
		q.check, q.required = nil, false
		findAttrs = append(findAttrs, &q)
	}
	return []*command{
		{name: prefix + "add", args: []*param{addKey},
			options: join(s.attrs, s.addOnly, attrOpts(), outputOpts()), run: s.add},
		{name: prefix + "show", args: []*param{keyArg()}, options: showOpts(), run: s.show},
		{name: prefix + "mod", args: []*param{keyArg()}, options: modOpts, run: s.mod},
		{name: prefix + "del", args: []*param{keyArg().many()}, options: []*param{flagOpt("continue")}, run: s.del},
		{name: prefix + "find", args: []*param{criteriaArg()}, options: join(findAttrs, findOpts()), run: s.find},
	}
}

func (s *objectSpec) existing(c *call) (*entry, *ipaError) { return existingEntry(c, s.kind) }

// existingEntry finds the object the call names by its kind's primary key,
// or answers NotFound as FreeIPA does.
func existingEntry(c *call, kind string) (*entry, *ipaError) {
	t := objtypes[kind]
	name := c.str(t.pkey)
	e := c.dir.get(kind, name)
	if e == nil {
		return nil, notFound(t, name)
	}
	return e, nil
}

func (s *objectSpec) add(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := s.t()
	name := c.str(t.pkey)
	if d.get(s.kind, name) != nil {
		return nil, duplicate(t, name)
	}
	e := newEntry(s.kind, name)
	e.set("objectclass", s.objectClasses...)
	e.set(t.pkey, name)
	if containsFold(s.objectClasses, "ipaobject") || t.dn != nil {
		e.set("ipauniqueid", newUUID(c.sim.random))
	}
	ch := attrChanges(c)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	if s.beforeAdd != nil {
		if err := s.beforeAdd(c, e); err != nil {
			return nil, err
		}
	}
	d.put(e)
	// The add reply shows every attribute it wrote.
	v := viewFrom(c, true)
	for a := range e.attrs {
		v.extra = append(v.extra, a)
	}
	return entryOutput(summaryFor("Added", t, e.key), e.key, renderEntry(d, e, v)), nil
}

func (s *objectSpec) show(c *call) (map[string]interface{}, *ipaError) {
	e, err := s.existing(c)
	if err != nil {
		return nil, err
	}
	return entryOutput(nil, e.key, renderEntry(c.dir, e, viewFrom(c, true))), nil
}

func (s *objectSpec) mod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := s.t()
	e, err := s.existing(c)
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c)
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	if s.beforeMod != nil {
		if err := s.beforeMod(c, e, ch); err != nil {
			return nil, err
		}
	}
	real := realChanges(e, ch)
	newName := c.str("rename")
	if newName != "" {
		if newName == e.key {
			return nil, errValidation("rename", "New name must be different from the old one")
		}
		if other := d.get(s.kind, newName); other != nil && other != e {
			return nil, duplicate(t, newName)
		}
	}
	if len(real) == 0 && newName == "" {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	if newName != "" {
		d.rename(e, newName)
		e.set(t.pkey, newName)
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	return entryOutput(summaryFor("Modified", t, e.key), e.key, renderEntry(d, e, v)), nil
}

func (s *objectSpec) del(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := s.t()
	return deleteKeys(c, t, c.strs(t.pkey), "Deleted", func(name string) (string, *ipaError) {
		e := d.get(s.kind, name)
		if e == nil {
			return "", notFound(t, name)
		}
		if s.beforeDel != nil {
			if err := s.beforeDel(c, e); err != nil {
				return "", err
			}
		}
		d.remove(e)
		return e.key, nil
	})
}

func (s *objectSpec) find(c *call) (map[string]interface{}, *ipaError) {
	spec := findSpec{kind: s.kind}
	if s.keep != nil {
		spec.keep = func(e *entry) bool { return s.keep(c, e) }
	}
	return runFind(c, spec), nil
}
