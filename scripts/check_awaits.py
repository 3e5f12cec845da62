#!/usr/bin/env python3
"""Refuses a co_await inside a condition or as an operand of &&, || or ?: in app/, runner/ and tests/.

    scripts/check_awaits.py [file ...]

GCC's coroutine lowering (the MinGW build's compiler) has miscompiled such awaits: a coroutine that
awaited inside an `if` condition, with another await in its branch, jumped into freed memory at start.
Awaiting each answer into a named value first is always sound:

    if (!co_await send(report)) co_return false;     // refused
    const bool sent = co_await send(report);         // accepted
    if (!sent) co_return false;

Refused: a co_await anywhere in the parentheses of if, while, for and switch (a condition declaration
and an init-statement included), and a co_await in an operand of &&, || or ?: anywhere. A co_await in
the body of such a statement, or compared outside a condition, is fine.

Without files it looks through every C++ source under app/, runner/ and tests/. It checks itself on a
few fixtures first, so a regression in the check fails too. Prints file:line for each finding; exits 1
when there are any.
"""

import os
import re
import sys

FOLDERS = ("app", "runner", "tests")
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
CONTROL = {"if", "while", "for", "switch"}
# Tokens that end an operand: the statement, a block, an argument, an assignment's left side.
SEPARATORS = {";", "{", "}", ",", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=",
              "return", "co_return", "co_yield", "else", "do"}
LOGICAL = {"&&", "||", "?", "and", "or"}

TOKEN = re.compile(
    r"""
    (?P<id>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<num>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)
  | (?P<op><<=|>>=|->\*|\.\.\.|::|->|\+\+|--|&&|\|\||[<>=!+\-*/%&|^]=|<<|>>|[][(){};,?:.<>=!~+\-*/%&|^#])
    """,
    re.VERBOSE,
)
# Comments, string and character literals (raw strings included) and preprocessor lines, leftmost first.
LEXEME = re.compile(
    r"""
    (?<![A-Za-z0-9_])(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"
  | //[^\n]*
  | /\*.*?(?:\*/|\Z)
  | "(?:[^"\\\n]|\\.)*"?
  | (?<![A-Za-z0-9_])'(?:[^'\\\n]|\\.)*'?
  | ^[ \t]*\#(?:[^\n\\]|\\.)*
    """,
    re.VERBOSE | re.DOTALL | re.MULTILINE,
)


def strip(text):
    """Blanks comments, string and character literals and preprocessor lines, keeping line breaks."""
    return LEXEME.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def tokens(text):
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        yield m.group(0), line


def bracket_maps(toks):
    """For each token, the index of the bracket that encloses it (-1: none); each opening bracket's
    closing one, and each closing bracket's opening one."""
    enclosing = [-1] * len(toks)
    closer = {}
    opener_of = {}
    stack = []
    for i, (t, _) in enumerate(toks):
        enclosing[i] = stack[-1] if stack else -1
        if t in "([{":
            stack.append(i)
        elif t in ")]}" and stack:
            closer[stack[-1]] = i
            opener_of[i] = stack.pop()
    return enclosing, closer, opener_of


def findings(text):
    """(line, why) for each refused co_await of a C++ source's text."""
    toks = list(tokens(strip(text)))
    enclosing, closer, opener_of = bracket_maps(toks)
    found = []
    for i, (t, line) in enumerate(toks):
        if t != "co_await":
            continue
        why = judge(toks, closer, opener_of, enclosing, i)
        if why:
            found.append((line, why))
    return found


def judge(toks, closer, opener_of, enclosing, start):
    # The operand holding the await grows outwards, one bracket level at a time, until a block. Nested
    # brackets at a level are stepped over: what they hold belongs to another operand.
    lo = hi = start
    while True:
        opener = enclosing[lo]
        end = closer.get(opener, len(toks)) if opener >= 0 else len(toks)
        left = lo - 1
        while left > opener and toks[left][0] not in SEPARATORS:
            if toks[left][0] in LOGICAL:
                return "co_await in an operand of " + toks[left][0]
            left = opener_of.get(left, left) - 1
        right = hi + 1
        while right < end and toks[right][0] not in SEPARATORS:
            if toks[right][0] in LOGICAL:
                return "co_await in an operand of " + toks[right][0]
            right = closer.get(right, right) + 1
        if opener < 0 or toks[opener][0] == "{":
            return None
        if toks[opener][0] == "(":
            before = toks[opener - 1][0] if opener > 0 else ""
            if before == "constexpr" and opener > 1:
                before = toks[opener - 2][0]
            if before in CONTROL:
                return "co_await in the parentheses of " + before
        lo, hi = opener, end


SELF_TEST_REFUSED = [
    "if (co_await a()) x();",
    "if (!co_await a()) co_return false;",
    "while (co_await more()) {}",
    "if (const auto v = co_await read()) use(*v);",
    "if (auto v = co_await read(); v) use(*v);",
    "for (auto x : co_await list()) use(x);",
    "switch (co_await kind()) { case 1: break; }",
    "if constexpr (flag) if (co_await a() == 1) {}",
    "ok = ready && co_await a();",
    "co_return ready && !co_await a();",
    "ok = co_await a() || fallback;",
    "const int v = ready ? co_await a() : 0;",
    "const int v = (co_await a()) ? 1 : 0;",
    "use(first, ready && f(co_await a()));",
    "if (x) {} else if (\n    count(\n        co_await a()) > 2) {}",
    "if (std::optional<int> n =\n        co_await read())\n    use(*n);",
]
SELF_TEST_ACCEPTED = [
    "const bool ok = co_await a();\nif (!ok) co_return false;",
    "if (ready) co_await a();",
    "while (state() == Starting) co_await next();",
    "if (x) co_return co_await a();",
    "co_return co_await readNumber(script) == 1LL;",
    "auto&& v = co_await a();",
    "run([&]() -> Task<> { co_await a(); }, ready && other);",
    "if (check([]() -> Task<bool> { const bool ok = co_await a(); co_return ok; })) {}",
    '// if (co_await a())\nconst char* s = "if (co_await a())";',
    "/* ready && co_await a() */ co_await b();",
    "const auto r = co_await run(std::move(script), {.elevated = x && y});",
    '#define WAIT(x) if (co_await x) {}\nco_await a();',
    "const QString s = R\"(if (co_await a()) )\"; co_await b(x, y);",
    "const char c = '?'; co_await a(c);",
    "int n = 1'000; co_await a(n);",
    "const bool ok = co_await f(x && y, z ? 1 : 2);",
    "co_await run(ready || (a && b));",
    "switch (k) { case 1: co_await a(); break; }",
]


def run_self_test(find, refused, accepted, line_case, line):
    """What a check's findings get wrong on its own cases: each refused case found, each accepted one not,
    and line_case reported at line."""
    failures = []
    for source in refused:
        if not find(source):
            failures.append("not refused: " + source)
    for source in accepted:
        got = find(source)
        if got:
            failures.append("refused (%s): %s" % (got[0][1], source))
    got = find(line_case)
    if [number for number, _ in got] != [line]:
        failures.append("wrong line: %r" % (got,))
    return failures


def broken(name, failures):
    """Says that a check failed its own cases; true when it did."""
    if failures:
        print("%s: the check itself is broken:" % name, file=sys.stderr)
        for f in failures:
            print("  " + f, file=sys.stderr)
    return bool(failures)


def sources(root, folders):
    """The C++ files under the given folders of the tree, in a stable order."""
    files = []
    for folder in folders:
        for here, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            files.extend(os.path.join(here, name) for name in sorted(names) if name.endswith(SUFFIXES))
    return files


def self_test():
    # The line reported is the await's own.
    return run_self_test(findings, SELF_TEST_REFUSED, SELF_TEST_ACCEPTED,
                         "int a;\nif (ready &&\n    co_await b()) {}\n", 3)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if broken("check_awaits", self_test()):
        return 1
    files = argv[1:] or sources(root, FOLDERS)
    count = 0
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "co_await" not in text:
            continue
        for line, why in findings(text):
            count += 1
            print("%s:%d: error: %s; await into a named value first, then test it "
                  "(const bool ok = co_await f(); if (!ok) ...)" % (os.path.relpath(path, root), line, why),
                  file=sys.stderr)
    if count:
        print("check_awaits: %d await(s) inside a condition or a logical operand; the MinGW build's "
              "compiler has miscompiled them (docs/build.md)" % count, file=sys.stderr)
        return 1
    print("check_awaits: %d files, no await inside a condition or a logical operand" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
