"""Tests of the .api reader and the generator's naming and slot tables."""

import os
import tempfile
import unittest

import api_model
import emit_cpp

SAMPLE = """\
# comment
record Thing
  cn      Cn      required-text
  newer   Newer   text-list   @2.254
  older   Older   optional-flag @2.251
  pw      Pw      optional-text secret

record Odd
  x  X  invented-category

command thing_add ThingAdd
  result entry Thing
  req cn text
  opt ip_address text
  opt password text secret
  opt no_members flag

command thing_new ThingNew @2.254
  result other
  out summary optional-text
  out value   raw-list

command odd_show OddShow
  result entry Odd

command thing_weird ThingWeird
  result sideways

secret session_key
"""


class ApiModelTest(unittest.TestCase):
    def load(self, text, level):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "thing.api")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            warnings = []
            families = api_model.load([path], level, warnings)
            return families, warnings

    def test_naming_rule(self):
        cases = {"user_add": "UserAdd", "dns_is_enabled": "DNSIsEnabled",
                 "json_metadata": "JSONMetadata", "i18n_messages": "I18nMessages",
                 "ip_address": "IPAddress", "no_members": "NoMembers", "uid": "UID",
                 "givenname": "Givenname", "ipauniqueid": "Ipauniqueid"}
        for key, want in cases.items():
            self.assertEqual(api_model.camel(key), want, key)

    def test_levels(self):
        fams, _ = self.load(SAMPLE, "2.254")
        thing = fams[0].records[0]
        self.assertEqual([m.key for m in thing.members], ["cn", "newer", "pw"])
        self.assertIn("ThingNew", [c.method for c in fams[0].commands])
        fams, _ = self.load(SAMPLE, "2.251")
        self.assertEqual([m.key for m in fams[0].records[0].members], ["cn", "older", "pw"])
        self.assertNotIn("ThingNew", [c.method for c in fams[0].commands])

    def test_arguments_and_results(self):
        fams, _ = self.load(SAMPLE, "2.254")
        add = next(c for c in fams[0].commands if c.name == "thing_add")
        self.assertEqual([(a.key, a.name, a.secret) for a in add.opt],
                         [("ip_address", "IPAddress", False), ("password", "Password", True),
                          ("no_members", "NoMembers", False)])
        self.assertEqual([o.key for o in add.result_members()], ["summary", "result", "value"])
        new = next(c for c in fams[0].commands if c.name == "thing_new")
        self.assertEqual([(o.key, o.kind) for o in new.result_members()],
                         [("summary", "summary"), ("value", "optional-raw-list")])
        self.assertEqual(fams[0].secret_keys, ["session_key"])
        self.assertIn("secret", fams[0].records[0].members[-1].flags)

    def test_positional_texts_by_position_or_by_keyword(self):
        text = ("command child_find ChildFind\n  positional criteria keyword\n  result flag\n"
                "  req parent text\n\n"
                "command pair Pair\n  positional first\n  positional second\n  result flag\n\n"
                "command odd Odd\n  positional criteria sideways\n  result flag\n")
        fams, warnings = self.load(text, "2.254")
        cmds = {c.name: c for c in fams[0].commands}
        self.assertEqual([(p.name, p.keyword) for p in cmds["child_find"].positional], [("criteria", True)])
        self.assertEqual([(p.name, p.keyword) for p in cmds["pair"].positional],
                         [("first", False), ("second", False)])
        self.assertNotIn("odd", cmds)
        self.assertEqual(len(warnings), 1, warnings)

    def test_unknown_words_leave_blocks_out(self):
        fams, warnings = self.load(SAMPLE, "2.254")
        self.assertEqual([r.name for r in fams[0].records], ["Thing"])
        methods = [c.method for c in fams[0].commands]
        self.assertNotIn("OddShow", methods)  # its record was left out
        self.assertNotIn("ThingWeird", methods)
        self.assertEqual(len(warnings), 3, warnings)
        self.assertTrue(any("invented-category" in w for w in warnings))

    def test_mistakes_are_errors(self):
        with self.assertRaises(api_model.ApiError):
            self.load("record A\n  k K required-text\n  k K2 optional-text\n", "2.254")
        with self.assertRaises(api_model.ApiError):
            self.load("command a_b AB\n  result flag\n  req version text\n", "2.254")
        with self.assertRaises(api_model.ApiError):
            self.load("  indented first\n", "2.254")
        # The text would go out twice under one key.
        with self.assertRaises(api_model.ApiError):
            self.load("command a_find AFind\n  positional criteria keyword\n  result flag\n"
                      "  opt criteria text\n", "2.254")

    def test_key_slots_are_distinct(self):
        keys = [f"member_{i}" for i in range(150)] + ["uid", "sn", "cn"]
        slots, seed = emit_cpp.key_slots(keys)
        self.assertEqual(sorted(i for i in slots if i >= 0), list(range(len(keys))))
        for i, k in enumerate(keys):
            self.assertEqual(slots[emit_cpp.key_hash(k, seed) & (len(slots) - 1)], i)

    def test_keys_the_hash_cannot_tell_apart_are_refused(self):
        # 25 bytes: the hash reads bytes 0-7, 8-15 and 17-24, never byte 16.
        a, b = "a" * 16 + "x" + "a" * 8, "a" * 16 + "y" + "a" * 8
        with self.assertRaises(ValueError):
            emit_cpp.key_slots([a, b])
        # The same keys one byte shorter differ where the hash looks.
        emit_cpp.key_slots([a[1:], b[1:]])


if __name__ == "__main__":
    unittest.main()
