// The checker's own tests: each kind of fault it must catch, and sound scripts it must let through.
//   VANTREL_PSCHECK_MODULES=<node_modules folder> node --test tools/pscheck/selftest.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { checkRecords, formatFailure, loadParser, VALUE_BEGIN, VALUE_END } from './check.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const parser = await loadParser(
  process.env.VANTREL_PSCHECK_MODULES ?? join(here, '..', '..', 'build', 'linux', 'pscheck', 'node_modules'));

const v = (value) => VALUE_BEGIN + value + VALUE_END;
const script = (text, origin = 'test_x Suite.Case') => ({ origin, via: '-EncodedCommand', program: 'powershell', script: text });
const file = (bytes, program = 'powershell') => ({
  origin: 'test_x Suite.File', via: '-File', program, path: 'C:\\t\\command.ps1', bytes: Buffer.from(bytes).toString('base64'),
});
const bom = (text) => Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from(text, 'utf8')]);
const problemsOf = (record) => {
  const { failures } = checkRecords(parser, [record]);
  return failures.length ? failures[0].problems : [];
};

const sound = [
  ['prefix and pipeline', "$ProgressPreference = 'SilentlyContinue'; Get-Process | Sort-Object WS -Descending | Select-Object -First 5"],
  ['try/catch with redirection', "try {\n  & { Get-Date } 2>&1 | Out-File -FilePath 'C:\\a b\\o.txt' -Encoding utf8\n  exit 0\n} catch {\n  'ERROR:' + $_.Exception.Message\n}\n"],
  ['doubled quotes of every kind', "Write-Output 'O''Brien L\u2019\u2019Aventure \u2018\u2018 \u201A\u201A \u201B\u201B'"],
  ['expandable string with escapes', 'Write-Output "a `$x ""q"" \u201C\u201C $($env:TEMP) `n"'],
  ['verbatim here-string', "$s = @'\nline ' with \" quotes\n'@\n$s"],
  ['value inside single quotes', `Get-Item -LiteralPath '${v("a''b \u2019\u2019 $(x) `n")}'`],
  ['value inside double quotes, escaped', `Write-Output "${v('a `$(x) ""q""')}"`],
];
for (const [name, text] of sound) {
  test(`sound: ${name}`, () => assert.deepEqual(problemsOf(script(text)), []));
}

test('known limit: bare words in a command argument list parse after the rewrite', () => {
  const text = '$sorted = @($entries | Sort-Object -Property Location, Name)\n' +
    'Get-NetAdapter | Sort-Object -Property @{ Expression = { $_.ifIndex } }, ifIndex | ForEach-Object { $_ }\n' +
    'Set-NetFirewallProfile -Profile Domain,Private,Public -Enabled True -ErrorAction SilentlyContinue';
  const { failures, tolerated } = checkRecords(parser, [script(text)]);
  assert.deepEqual(failures, []);
  assert.equal(tolerated.get('bare-words-in-argument-lists'), 1);
});

test('known limit: the rewrite forgives nothing else in the same script', () => {
  const problems = problemsOf(script('Sort-Object -Property Location, Name\nif ($x) {\n'));
  assert.ok(problems.some((p) => p.kind === 'syntax'), JSON.stringify(problems));
});

test('known limit: a bare word after a comma in an expression is no argument list', () => {
  assert.ok(problemsOf(script('$a = 1, b')).some((p) => p.kind === 'syntax'));
});

test('sound: a script file with a UTF-8 byte-order mark may hold any text', () => {
  assert.deepEqual(problemsOf(file(bom("Write-Output 'Erd\u0151s L\u2019\u2019\u00E9t\u00E9'\n"))), []);
});

test('sound: pwsh reads a file without a byte-order mark as UTF-8', () => {
  assert.deepEqual(problemsOf(file(Buffer.from("Write-Output '\u00E9t\u00E9'\n"), 'pwsh')), []);
});

const faulty = [
  ['missing brace', 'if ($x) {\n  Write-Output 1\n', 'syntax', 2],
  ['stray quote after an inserted value', "Get-Item -LiteralPath 'C:\\O'Brien'\nWrite-Output 2", 'syntax', 1],
  ['here-string closed on the wrong column', "$s = @'\ntext\n  '@\nWrite-Output $s", 'syntax', 1],
  ['value breaks out with an ASCII quote', `Get-Item '${v("x'; Write-Output pwned; '")}'`, 'value', 1],
  ['value left bare', `Get-Item ${v('x')}`, 'value', 1],
  ['value expanded inside double quotes', `Write-Output "${v('$(Write-Output pwned)')}"`, 'value', 1],
  ['variable inside a value', `Write-Output "${v('$env:USERNAME')}"`, 'value', 1],
  ['typographic single quote left single', `Get-Item '${v('L\u2019Aventure')}'`, 'quote', 1],
  ['typographic double quote left single', 'Write-Output "a\u201Db"', 'quote', 1],
  ['here-string ended by a typographic quote', "$s = @'\nabc\n\u2019@\nWrite-Output $s\n'@", 'quote', 3],
];
for (const [name, text, kind, line] of faulty) {
  test(`caught: ${name}`, () => {
    const problems = problemsOf(script(text));
    assert.ok(problems.some((p) => p.kind === kind && p.row + 1 === line),
      `wanted a ${kind} problem on line ${line}, got ${JSON.stringify(problems)}`);
  });
}

test('caught: a script file without a byte-order mark holding UTF-8 text', () => {
  // "ő" is C5 91 in UTF-8; 0x91 is a left single quote in windows-1252, which ends the string.
  const problems = problemsOf(file(Buffer.from("Write-Output 'Erd\u0151s'\n")));
  assert.deepEqual(problems.map((p) => p.kind).sort(), ['encoding', 'quote']);
  assert.equal(problems[0].row, 0);
});

test('the report names the test, the line and column, and shows the script', () => {
  const records = [script('$a = 1\nif ($a) {\n  Write-Output $a\n', 'test_boost Runner.Broken'),
    script('$a = 1\nif ($a) {\n  Write-Output $a\n', 'test_other Other.Same')];
  const { unique, failures } = checkRecords(parser, records);
  assert.equal(unique, 1);
  const text = formatFailure(failures[0].entry, failures[0].problems);
  assert.match(text, /from test_boost Runner\.Broken \(and 1 more\)/);
  assert.match(text, /line 3, column \d+: missing "}"/);
  assert.match(text, /the script begins:\n +1 \| \$a = 1\n +2 \| if \(\$a\) \{/);
});

test('a long line is shown around the fault, not from its start', () => {
  const text = "$x = '" + 'a'.repeat(400) + "'; if ($x) { Write-Output 1 ";
  const { failures } = checkRecords(parser, [script(text)]);
  const report = formatFailure(failures[0].entry, failures[0].problems).split('\n');
  const at = report.findIndex((l) => l.includes('Write-Output 1'));
  assert.ok(at > 0, report.join('\n'));
  assert.ok(report[at].length < 200 && report[at].includes('| …aaa'), report[at]);
  const caret = report[at + 1].indexOf('^');
  assert.ok(caret > report[at].indexOf('Write-Output'), `${report[at]}\n${report[at + 1]}`);
});
