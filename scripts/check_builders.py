#!/usr/bin/env python3
"""Refuses a string builder that outlives its statement, in app/, runner/, devrunner/, bench/ and tests/.

    scripts/check_builders.py [file ...]

Qt's `%` on strings does not concatenate: it makes a QStringBuilder, a small object that refers to its
operands (and, in Qt 6.4, to its inner builders) and concatenates only when it becomes a QString. Held
past the end of its statement it reads objects that are gone: undefined behaviour that a -O0 build
mostly hides and an optimised build turns into garbled text. It outlives its statement only where its
type is deduced, so a `%` is refused at the top of

    return a % b;                      in a lambda without `-> Type` or a function declared `auto`
    auto text = a % b;                 any variable declared auto (const auto&, auto&& ...)
    [text = a % b] { ... }             a lambda's init-capture

Write the type instead: `[&]() -> QString { return a % b; }`, `const QString text = a % b;`. A `%`
inside a call's parentheses (`QString(a % b)`, `f(a % b)`) or a modulo of numbers written with their
type (`const int slot = i % n;`) is fine. The tree builds without QT_USE_QSTRINGBUILDER, so `+` always
makes a QString or a QByteArray; the definition is refused wherever it appears.

Without files it looks through every C++ source of the folders above and the CMake files of the tree.
It checks itself on a few fixtures first, so a regression in the check fails too. Prints file:line for
each finding; exits 1 when there are any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_awaits  # noqa: E402  (its tokenizer and literal patterns)

FOLDERS = ("app", "runner", "devrunner", "bench", "tests", "native", "watchdog", "display_rescue_plugin")
SUFFIXES = check_awaits.SUFFIXES
MACRO = "QT_USE_QSTRINGBUILDER"
SPECIFIERS = {"mutable", "constexpr", "consteval", "noexcept", "static", "const", "override", "final",
              "volatile", "&", "&&"}
COMPARISONS = {"==", "!=", "<=", ">=", "<=>", "&&", "||", "!"}
# Words after which a `[` opens a lambda rather than an index.
KEYWORDS = {"return", "co_return", "co_yield", "co_await", "case", "else", "do"}
# Tokens after which `auto` starts a declaration (of a variable or of a function).
DECL_START = {";", "{", "}", ":", ">", "(", ",", "static", "inline", "constexpr", "const", "friend",
              "virtual", "thread_local", "]", ")"}


def blank(text):
    """Comments and directives become blanks; each string or character literal becomes `S`, an operand."""

    def one(m):
        s = m.group(0)
        kept = re.sub(r"[^\n]", " ", s)
        if s.startswith(("//", "/*")) or s.lstrip().startswith("#"):
            return kept
        return "S" + kept[1:]

    return check_awaits.LEXEME.sub(one, text)


def without_comments(text, cmake):
    """The text with its comments blanked (a CMake file's `#` comments, or C++'s), directives kept."""
    if cmake:
        return re.sub(r"#[^\n]*", "", text)
    return check_awaits.LEXEME.sub(
        lambda m: re.sub(r"[^\n]", " ", m.group(0)) if m.group(0).startswith(("//", "/*")) else m.group(0), text)


def top_level_percent(toks, closer, start, stops):
    """Index of a `%` at the top of the expression from `start` to the first stop token, or None.
    A parenthesised group that no name, template or call precedes is the expression itself."""
    i = start
    percent = None
    compared = False  # `i % 2 == 1` is a bool; only what follows a `?` is the value then
    while i < len(toks) and toks[i][0] not in stops:
        t = toks[i][0]
        if t == "%" and percent is None:
            percent = i
        elif t in COMPARISONS:
            compared = True
        elif t == "?":
            percent, compared = None, False
        if t in "([{":
            prev = toks[i - 1][0] if i > 0 else ""
            bare = t == "(" and not (re.match(r"[A-Za-z_0-9]", prev) and prev not in ("return", "co_return")) \
                and prev not in (">", "]", ")")
            end = closer.get(i, len(toks))
            if bare and percent is None:
                found = top_level_percent(toks, closer, i + 1, {")"} | stops)
                if found is not None and found < end:
                    percent = found
            i = end + 1
            continue
        i += 1
    return None if compared else percent


def skip_specifiers(toks, closer, j):
    while j < len(toks):
        t = toks[j][0]
        if t in SPECIFIERS:
            j += 1
            if t == "noexcept" and j < len(toks) and toks[j][0] == "(":
                j = closer.get(j, j) + 1
        elif t == "[" and j + 1 < len(toks) and toks[j + 1][0] == "[":  # an attribute
            j = closer.get(j, j) + 1
        else:
            return j
    return j


def findings(text):
    toks = list(check_awaits.tokens(blank(text)))
    enclosing, closer, _ = check_awaits.bracket_maps(toks)
    deduced_body = {}  # index of a body's `{` -> True when its return type is deduced
    found = []

    def refuse(i, why):
        found.append((toks[i][1], why))

    for i, (t, _) in enumerate(toks):
        prev = toks[i - 1][0] if i > 0 else ""
        if t == "[" and i + 1 < len(toks) and toks[i + 1][0] != "[" and prev != "[" \
                and (not re.match(r"[A-Za-z_0-9]", prev) or prev in KEYWORDS) and prev not in (")", "]", ">"):
            # A lambda: its captures, then maybe parameters, specifiers, a return type, its body.
            end = closer.get(i)
            if end is None:
                continue
            j = i + 1
            while j < end:
                if toks[j][0] == "=" and j > i + 1 and re.match(r"[A-Za-z_]", toks[j - 1][0]):
                    p = top_level_percent(toks, closer, j + 1, {",", "]"})
                    if p is not None and p < end:
                        refuse(p, "a builder held by a lambda's capture")
                j = closer.get(j, j) + 1 if toks[j][0] in "([{" else j + 1
            j = end + 1
            if j < len(toks) and toks[j][0] == "<":  # template parameters
                depth = 0
                while j < len(toks):
                    depth += toks[j][0] == "<"
                    depth -= toks[j][0] == ">"
                    j += 1
                    if depth == 0:
                        break
            if j < len(toks) and toks[j][0] == "(":
                j = closer.get(j, j) + 1
            j = skip_specifiers(toks, closer, j)
            if j < len(toks) and toks[j][0] == "{":
                deduced_body[j] = True
            elif j < len(toks) and toks[j][0] == "->":
                k = j
                while k < len(toks) and toks[k][0] not in ("{", ";"):
                    k = closer.get(k, k) + 1 if toks[k][0] in "([" else k + 1
                if k < len(toks) and toks[k][0] == "{":
                    deduced_body[k] = False
        elif t == "auto" or (t == "decltype" and i + 3 < len(toks) and toks[i + 2][0] == "auto"):
            j = i + 1 if t == "auto" else i + 4
            if t == "auto" and prev and prev not in DECL_START and not re.match(r"[A-Za-z_]", prev):
                continue
            while j < len(toks) and toks[j][0] in ("&", "&&", "const", "*"):
                j += 1
            if j >= len(toks) or not re.match(r"[A-Za-z_]", toks[j][0]):
                continue  # a structured binding, a parameter, auto in a template's arguments
            name = j
            while j + 2 < len(toks) and toks[j + 1][0] == "::" and re.match(r"[A-Za-z_~]", toks[j + 2][0]):
                j += 2
            j += 1
            if j >= len(toks):
                continue
            nxt = toks[j][0]
            if nxt == "=":
                p = top_level_percent(toks, closer, j + 1, {";", ","})
                if p is not None:
                    refuse(p, "a builder kept in a variable declared auto")
            elif nxt == "{" and toks[name][0] != "operator":
                p = top_level_percent(toks, closer, j + 1, {"}"})
                if p is not None and p < closer.get(j, len(toks)):
                    refuse(p, "a builder kept in a variable declared auto")
            elif nxt == "(":
                end = closer.get(j, len(toks))
                k = skip_specifiers(toks, closer, end + 1)
                if k < len(toks) and toks[k][0] == "{":
                    deduced_body[k] = True  # a function declared auto, without a trailing type
                elif k < len(toks) and toks[k][0] == "->":
                    pass
                elif k < len(toks) and toks[k][0] in (";", ","):
                    # `auto x(a % b);`: a variable initialised in parentheses.
                    p = top_level_percent(toks, closer, j + 1, {")"})
                    if p is not None and p < end:
                        refuse(p, "a builder kept in a variable declared auto")
    for i, (t, _) in enumerate(toks):
        if t != "return":
            continue
        body = enclosing[i]
        while body >= 0 and not (toks[body][0] == "{" and body in deduced_body):
            body = enclosing[body]
        if body < 0 or not deduced_body[body]:
            continue
        p = top_level_percent(toks, closer, i + 1, {";"})
        if p is not None:
            refuse(p, "a builder returned with a deduced type")
    return sorted(found)


SELF_TEST_REFUSED = [
    'auto f = [](const QString& a) { return QStringLiteral("x") % a; };',
    'auto f = [a]() mutable noexcept { if (a) { return a % u"b"_s; } return a % b; };',
    "auto f = [&] { return (a % b); };",
    "auto join(const QString& a) { return a % QLatin1Char('/'); }",
    "decltype(auto) join(const QString& a) { return a % b; }",
    "const auto text = a % b % c;",
    "auto&& text = QStringLiteral(\"a\") % b;",
    "auto text{a % b};",
    "auto text(a % b);",
    "use([text = a % b] { show(text); });",
    "auto f = []<typename T>(T a) { return a % b; };",
    "QFunction make() { return [a] { return a % b; }; }",
    "auto f = [](bool x) { return x == y ? a % b : c; };",
]
SELF_TEST_ACCEPTED = [
    "auto f = [](const QString& a) -> QString { return QStringLiteral(\"x\") % a; };",
    "auto f = [](const QString& a) { return QString(a % b); };",
    "QString join(const QString& a) { return a % b; }",
    "auto join(const QString& a) -> QString { return a % b; }",
    "const QString text = a % b;",
    "auto n = count(a % b);",
    "const int slot = i % n;",
    "auto f = [] { return 1; }; QString g() { return a % b; }",
    "auto f = [](int a) -> QString { auto g = [] { return 1; }; return a % b; };",
    "int x = v[i % n]; auto y = v[i];",
    'const auto s = QString("%1 %").arg(n);  // a % b',
    "auto text = QStringLiteral(\"a\") + b;",
    "for (auto x : a % b) use(x);",
    "x %= 3; auto y = x;",
    "run([](int call) { return call % 2 == 1; });",
]


def self_test():
    return check_awaits.run_self_test(findings, SELF_TEST_REFUSED, SELF_TEST_ACCEPTED,
                                      "int a;\nauto f = [] {\n    return a %\n        b;\n};\n", 3)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if check_awaits.broken("check_builders", self_test()):
        return 1
    files = argv[1:]
    cmake_files = []
    if not files:
        files = check_awaits.sources(root, FOLDERS)
        for here, dirs, names in os.walk(root):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            cmake_files.extend(os.path.join(here, n) for n in sorted(names)
                               if n == "CMakeLists.txt" or n.endswith(".cmake"))
    count = 0
    for path in files + cmake_files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        rel = os.path.relpath(path, root)
        for number, line in enumerate(without_comments(text, path in cmake_files).splitlines(), 1):
            if MACRO in line:
                count += 1
                print("%s:%d: error: %s makes `+` a builder too; the tree builds without it" % (rel, number, MACRO),
                      file=sys.stderr)
        if path in cmake_files or "%" not in text:
            continue
        for line, why in findings(text):
            count += 1
            print("%s:%d: error: %s; write its type (-> QString, const QString name = ...)" % (rel, line, why),
                  file=sys.stderr)
    if count:
        print("check_builders: %d string builder(s) that can outlive their statement (docs/build.md)" % count,
              file=sys.stderr)
        return 1
    print("check_builders: %d files, no string builder outlives its statement" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
