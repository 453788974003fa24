package main

// The removals measure (-removals N): the wall time of an apply that takes N
// members off one group, one membership resource each, when every FreeIPA
// request takes a round trip of -rtt. Removals from one parent should run
// side by side as far as -parallelism allows; N user deletes at the same
// round trip, in the same run, are the reference.

import (
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"time"
)

// The parent's block and a membership's, per program: formats of the index.
var removalBodies = map[string]struct{ group, membership string }{
	"brackenfold": {
		group:      "name = \"benchteam\"",
		membership: "name       = freeipa_group.team.name\n  identifier = \"m%[1]d\"\n  users      = [freeipa_user.u%[1]d.name]",
	},
	"quillmoss": {
		group:      "cn        = \"benchteam\"\n  gidnumber = 700000",
		membership: "name = freeipa_group.team.cn\n  user = freeipa_user.u%[1]d.name",
	},
}

// removalsConfig is n users and the group, with a membership per user when
// `members`, and without the users when not `users`.
func removalsConfig(p *program, n int, users, members bool) string {
	var b strings.Builder
	fmt.Fprintf(&b, "terraform {\n  required_providers {\n    freeipa = { source = %q }\n  }\n}\n\nprovider \"freeipa\" {}\n", p.addr)
	fmt.Fprintf(&b, "\nresource \"freeipa_group\" \"team\" {\n  %s\n}\n", removalBodies[p.name].group)
	for i := 0; users && i < n; i++ {
		fmt.Fprintf(&b, "\nresource \"freeipa_user\" \"u%d\" {\n  %s\n}\n", i, fmt.Sprintf(p.userBody, i))
		if members {
			fmt.Fprintf(&b, "\nresource \"freeipa_user_group_membership\" \"m%d\" {\n  %s\n}\n", i,
				fmt.Sprintf(removalBodies[p.name].membership, i))
		}
	}
	return b.String()
}

// measureRemovals times, for one program, the removals apply and the user
// deletes apply, each without a refresh and with every request delayed.
func measureRemovals(o *options, sim *simulator, p *program, dir string) error {
	if err := os.MkdirAll(dir, 0o755); err != nil {
		return err
	}
	if err := sim.post("/_sim/reset"); err != nil {
		return err
	}
	state := filepath.Join(dir, "terraform.tfstate")
	_ = os.Remove(state)
	step := func(users, members, delayed bool) (time.Duration, error) {
		if err := os.WriteFile(filepath.Join(dir, "main.tf"), []byte(removalsConfig(p, o.removals, users, members)), 0o644); err != nil {
			return 0, err
		}
		if delayed {
			body := fmt.Sprintf(`{"kind": "delay", "delay_ms": %d, "count": %d}`, o.rtt.Milliseconds(), 20*o.removals)
			if err := sim.postJSON("/_sim/fault", body); err != nil {
				return 0, err
			}
		}
		s, err := harness(o, sim, p, dir, state, o.bins[p.name], "apply", "-refresh=false")
		return s.wall, err
	}
	if _, err := step(true, true, false); err != nil {
		return fmt.Errorf("%s, setting up %d memberships: %w", p.name, o.removals, err)
	}
	removals, err := step(true, false, true)
	if err != nil {
		return fmt.Errorf("%s, removing %d members: %w", p.name, o.removals, err)
	}
	deletes, err := step(false, false, true)
	if err != nil {
		return fmt.Errorf("%s, deleting %d users: %w", p.name, o.removals, err)
	}
	ideal := time.Duration((o.removals+o.parallelism-1)/o.parallelism) * o.rtt
	fmt.Printf("%s: %d removals from one group %.2f s, %d user deletes %.2f s (round trip %v, parallelism %d: %d requests in turn take %.2f s, side by side %.2f s)\n",
		p.name, o.removals, removals.Seconds(), o.removals, deletes.Seconds(), o.rtt, o.parallelism, o.removals,
		(time.Duration(o.removals) * o.rtt).Seconds(), ideal.Seconds())
	return nil
}
