"""Reads the API description (.api files) into a model for one API level."""

import os
import re
from dataclasses import dataclass, field

LEVELS = ("2.251", "2.254")

CATEGORIES = {
    "required-text", "optional-text", "optional-flag", "optional-integer",
    "optional-time", "text-list", "raw-list", "required-integer",
    "optional-number", "required-time", "required-text-list", "raw-value",
    "optional-raw-value", "lenient-raw-list", "required-serial",
    "required-cert-time", "optional-scalar-integer",
}
MEMBER_FLAGS = {"secret"}
ARG_TYPES = {"text", "flag", "integer", "number", "time", "text-list",
             "raw-list", "raw-value", "serial", "clearable-integer"}
# Argument types only an optional argument may have.
OPTIONAL_ARG_TYPES = {"clearable-integer"}
SHAPES = {"entry", "list", "delete", "flag", "member", "condition", "bare", "empty", "other"}
# Types of `result SHAPE [ENTITY] value TYPE`.
VALUE_TYPES = {"raw-value", "raw-list", "integer", "serial"}
# Types of `out` lines (result members read by plain JSON rules).
OUT_TYPES = {"optional-text", "text", "flag", "integer", "raw-value", "raw-list",
             "plain-raw-list", "failed"}
# Words written in capitals inside CamelCase names.
CAPITAL_WORDS = {"uid": "UID", "id": "ID", "ip": "IP", "uri": "URI",
                 "dns": "DNS", "json": "JSON"}
RESERVED_MEMBERS = {"String", "UnmarshalJSON"}


class ApiError(Exception):
    pass


class UnknownWord(ApiError):
    """A category, type, flag or shape that this generator does not know."""


def camel(name):
    return "".join(CAPITAL_WORDS.get(w, w[:1].upper() + w[1:])
                   for w in name.split("_") if w)


@dataclass
class Member:
    key: str
    name: str
    category: str
    flags: set


@dataclass
class Record:
    name: str
    family: str
    members: list = field(default_factory=list)


@dataclass
class Arg:
    key: str
    name: str
    type: str
    secret: bool = False


@dataclass
class Positional:
    name: str
    # Sent in the keyword object under `name` instead of by position.
    keyword: bool = False


@dataclass
class Out:
    key: str
    name: str
    kind: str
    entity: str = None
    secret: bool = False


@dataclass
class Command:
    name: str
    method: str
    family: str
    positional: list = field(default_factory=list)
    shape: str = None
    entity: str = None
    value_type: str = None
    outs: list = field(default_factory=list)
    req: list = field(default_factory=list)
    opt: list = field(default_factory=list)

    def is_read(self):
        """Whether the command changes nothing on the server: FreeIPA names
        every retrieve `<object>_show` and every search `<object>_find`
        (commands such as automember_find_orphans, which may delete, end
        otherwise)."""
        return self.name.endswith("_show") or self.name.endswith("_find")

    def is_members(self):
        """Whether the command adds or removes members (FreeIPA's
        LDAPAddMember and LDAPRemoveMember, whose result is `member`): each
        of its list options names members."""
        return self.shape == "member"

    def result_members(self):
        """The result record's members, in order: the shape's own, then the
        `out` lines (which replace the own members of `other`)."""
        return self._shape_members() + self.outs

    def _shape_members(self):
        value = self.value_type
        summary = Out("summary", "Summary", "summary")
        raw_result = Out("result", "Result", "raw-value")
        s = self.shape
        if s == "entry":
            return [summary, Out("result", "Result", "entity", self.entity),
                    Out("value", "Value", value or "text")]
        if s == "list":
            return [summary, Out("result", "Result", "entity-list", self.entity),
                    Out("count", "Count", "integer"), Out("truncated", "Truncated", "flag")]
        if s == "delete":
            return [summary, raw_result, Out("value", "Value", value or "text-list")]
        if s == "flag":
            return [summary, Out("result", "Result", "flag"), Out("value", "Value", value or "text")]
        if s == "member":
            return [raw_result, Out("failed", "Failed", "failed"),
                    Out("completed", "Completed", "integer")]
        if s == "condition":
            return [summary, raw_result, Out("value", "Value", "text"),
                    Out("failed", "Failed", "failed"), Out("completed", "Completed", "integer")]
        if s == "bare":
            return [raw_result]
        if s == "empty":
            return []
        if self.outs:
            return []
        return [summary, raw_result, Out("value", "Value", value or "text")]


@dataclass
class Family:
    name: str
    records: list = field(default_factory=list)
    commands: list = field(default_factory=list)
    secret_keys: list = field(default_factory=list)


def _split_level(tokens, where):
    if tokens and tokens[-1].startswith("@"):
        level = tokens[-1][1:]
        if level not in LEVELS:
            raise ApiError(f"{where}: unknown API level {tokens[-1]}")
        return tokens[:-1], level
    return tokens, None


def parse_file(path, level, warnings):
    """Reads one file. A block with a word this generator does not know is
    left out with a warning, so that the rest still builds."""
    family = Family(os.path.splitext(os.path.basename(path))[0])
    block = None  # the Record or Command being filled, or False when skipped
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            where = f"{path}:{lineno}"
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            tokens, only = _split_level(line.split(), where)
            indented = line[0] in " \t"
            if not indented:
                if tokens[0] == "secret" and len(tokens) == 2:
                    if not only or only == level:
                        family.secret_keys.append(tokens[1])
                    block = False
                    continue
                try:
                    block = _start_block(family, tokens, where)
                except UnknownWord as e:
                    warnings.append(f"{e}; line left out")
                    block = False
                    continue
                if only and only != level:
                    block = False
                else:
                    (family.records if isinstance(block, Record) else family.commands).append(block)
                continue
            if block is None:
                raise ApiError(f"{where}: indented line outside a block")
            if block is False or (only and only != level):
                continue
            try:
                if isinstance(block, Record):
                    _record_line(block, tokens, where)
                else:
                    _command_line(block, tokens, where)
            except UnknownWord as e:
                warnings.append(f"{e}; {type(block).__name__.lower()} {block.name} left out")
                (family.records if isinstance(block, Record) else family.commands).remove(block)
                block = False
    return family


def _start_block(family, tokens, where):
    if tokens[0] == "record" and len(tokens) == 2:
        return Record(tokens[1], family.name)
    if tokens[0] == "command" and len(tokens) == 3:
        return Command(tokens[1], tokens[2], family.name)
    raise UnknownWord(f"{where}: expected 'record NAME' or 'command NAME METHOD'")


def _record_line(rec, tokens, where):
    if len(tokens) < 3:
        raise ApiError(f"{where}: expected 'KEY MEMBER CATEGORY [FLAGS]'")
    key, name, category, *flags = tokens
    if category not in CATEGORIES:
        raise UnknownWord(f"{where}: unknown category {category!r}")
    bad = set(flags) - MEMBER_FLAGS
    if bad:
        raise UnknownWord(f"{where}: unknown flag(s) {sorted(bad)}")
    if name in RESERVED_MEMBERS:
        raise ApiError(f"{where}: member name {name} is reserved")
    rec.members.append(Member(key, name, category, set(flags)))


def _command_line(cmd, tokens, where):
    word = tokens[0]
    if word == "positional" and len(tokens) == 2:
        cmd.positional.append(Positional(tokens[1]))
    elif word == "positional" and len(tokens) == 3 and tokens[2] == "keyword":
        cmd.positional.append(Positional(tokens[1], keyword=True))
    elif word == "result":
        _result_line(cmd, tokens, where)
    elif word in ("req", "opt", "out"):
        # `secret` is always the flag, never a member name.
        secret = tokens[-1] == "secret"
        if secret:
            tokens = tokens[:-1]
        if len(tokens) not in (3, 4):
            raise ApiError(f"{where}: expected '{word} KEY TYPE [Member] [secret]'")
        key, typ = tokens[1], tokens[2]
        name = tokens[3] if len(tokens) == 4 else camel(key)
        if word == "out":
            if typ not in OUT_TYPES:
                raise UnknownWord(f"{where}: unknown result member type {typ!r}")
            kind = {"optional-text": "summary", "raw-list": "optional-raw-list",
                    "plain-raw-list": "raw-list"}.get(typ, typ)
            cmd.outs.append(Out(key, name, kind, secret=secret))
        else:
            if typ not in ARG_TYPES:
                raise UnknownWord(f"{where}: unknown argument type {typ!r}")
            if word == "req" and typ in OPTIONAL_ARG_TYPES:
                raise ApiError(f"{where}: a {typ} argument is optional")
            (cmd.req if word == "req" else cmd.opt).append(Arg(key, name, typ, secret))
    else:
        raise UnknownWord(f"{where}: cannot read {' '.join(tokens)!r}")


def _result_line(cmd, tokens, where):
    if cmd.shape is not None:
        raise ApiError(f"{where}: command {cmd.name} has a result line already at this level")
    args = tokens[1:]
    if not args or args[0] not in SHAPES:
        raise UnknownWord(f"{where}: unknown result shape {' '.join(args)!r}")
    cmd.shape = args.pop(0)
    if cmd.shape in ("entry", "list"):
        if not args:
            raise ApiError(f"{where}: result {cmd.shape} needs an entity record")
        cmd.entity = args.pop(0)
    if (args[:1] == ["value"] and len(args) == 2 and args[1] in VALUE_TYPES
            and cmd.shape in ("entry", "flag", "delete", "other")):
        cmd.value_type = args[1]
        args = []
    if args:
        raise UnknownWord(f"{where}: cannot read {' '.join(args)!r} after the result shape")


def load(paths, level, warnings):
    families = [parse_file(p, level, warnings) for p in sorted(paths)]
    _drop_dangling(families, warnings)
    _check(families)
    return families


def _drop_dangling(families, warnings):
    """Leaves out commands whose entity record was left out or is unknown."""
    records = {r.name for f in families for r in f.records}
    for fam in families:
        for c in list(fam.commands):
            missing = [o.entity for o in c.result_members() if o.entity and o.entity not in records]
            if missing:
                warnings.append(f"{fam.name}.api: command {c.name} left out: no record {missing[0]}")
                fam.commands.remove(c)


def _check(families):
    records = {}
    methods = set()
    names = set()
    for fam in families:
        for r in fam.records:
            if r.name in records:
                raise ApiError(f"record {r.name} defined twice")
            records[r.name] = r
            keys = [m.key for m in r.members]
            if len(set(keys)) != len(keys):
                raise ApiError(f"record {r.name}: a key occurs twice")
    for fam in families:
        for c in fam.commands:
            if c.name in names or c.method in methods:
                raise ApiError(f"command {c.name} ({c.method}) defined twice")
            names.add(c.name)
            methods.add(c.method)
            if c.shape is None:
                raise ApiError(f"command {c.name}: no result line")
            outs = [o.key for o in c.result_members()]
            if len(set(outs)) != len(outs):
                raise ApiError(f"command {c.name}: a result key occurs twice")
            keys = [a.key for a in c.req + c.opt] + [p.name for p in c.positional if p.keyword]
            if len(set(keys)) != len(keys) or "version" in keys:
                raise ApiError(f"command {c.name}: a key occurs twice or is 'version'")
            if len(c.positional) > 2:
                raise ApiError(f"command {c.name}: at most two positional texts")
    return records
