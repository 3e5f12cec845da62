// The checker's own tests: each kind of fault it must catch, and sound scripts it must let through.
//   VANTREL_PSCHECK_MODULES=<node_modules folder> node --test tools/pscheck/selftest.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { checkRecords, formatFailure, loadExceptions, loadParser, VALUE_BEGIN, VALUE_END } from './check.mjs';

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

// --- the fault rules -----------------------------------------------------------------------------------

const wrapped = (body) => `$ErrorActionPreference = 'SilentlyContinue'\ntry {\n${body}\n} finally { 'VANTREL-RAN:0123' }`;
const findings = (text, exceptions = []) => {
  const { failures } = checkRecords(parser, [script(text)], exceptions);
  return failures.length ? failures[0].problems.filter((p) => p.kind === 'rule') : [];
};

// [name, script body, rule, line of the finding inside the body]
const faults = [
  ['empty catch', "try { Remove-Item -LiteralPath 'C:\\x' -ErrorAction Stop } catch { }\n'DONE'", 'empty-catch', 1],
  ['catch holding only a comment', "try { Stop-Service -Name 'x' -ErrorAction Stop } catch {\n  # never mind\n}", 'empty-catch', 1],
  ['silenced reading assigned', "$svc = Get-Service -Name 'x' -ErrorAction SilentlyContinue\nif ($svc) { 'FOUND' } else { 'NONE' }", 'silenced-result', 1],
  ['silenced reading tested', "if (-not (Get-ItemProperty -LiteralPath 'HKCU:\\x' -Name v -EA 0)) { 'NONE' }", 'silenced-result', 1],
  ['silenced reading piped on', "Get-ChildItem -LiteralPath $p -Recurse -ErrorAction:Ignore | Measure-Object Length -Sum", 'silenced-result', 1],
  ['silenced reading printed', "$x = 1\n(Get-ChildItem -LiteralPath $p 2>$null).Count", 'silenced-result', 2],
  ['silenced native printed', 'powercfg /getactivescheme 2> $null', 'silenced-result', 1],
  ['silenced reading in a ForEach-Object block that is printed', "$names | ForEach-Object { Get-Service -Name $_ -ErrorAction SilentlyContinue }", 'silenced-result', 1],
  ['silenced reading returned', "function Read-It { return (Get-Item -LiteralPath 'x' -ErrorAction SilentlyContinue) }\nRead-It", 'silenced-result', 1],
  ['Out-Null value assigned', "$made = New-Item -Path 'HKCU:\\x' -Force | Out-Null\nif ($made) { 'MADE' }", 'silenced-result', 1],
  ['success word after an unchecked write', "Set-ItemProperty -LiteralPath 'HKCU:\\x' -Name v -Value 1\n'OK'", 'bare-verdict', 2],
  ['success word after an unchecked program', "reg add 'HKCU\\x' /v v /d 1 /f | Out-Null\nWrite-Output 'Done'", 'bare-verdict', 2],
  ['success word after a stopped step and an unchecked one', "Remove-Item -LiteralPath 'a' -ErrorAction Stop\nRemove-Item -LiteralPath 'b'\n'Success'", 'bare-verdict', 3],
  ['success word after a check and a later step', "sc.exe stop x\nif ($LASTEXITCODE -ne 0) { exit 1 }\nsc.exe config x start= disabled\n'OK'", 'bare-verdict', 4],
  ['success word in a try after a silenced step', "try {\n  Stop-Service -Name 'x' -ErrorAction SilentlyContinue\n  'OK'\n} catch { 'ERROR:' + $_ }", 'bare-verdict', 3],
];
for (const [name, body, rule, line] of faults) {
  test(`rule caught: ${name}`, () => {
    const problems = findings(wrapped(body));
    assert.ok(problems.some((p) => p.rule === rule && p.row - 1 === line),
      `wanted ${rule} on body line ${line}, got ${JSON.stringify(problems)}`);
  });
}

const sound_steps = [
  ['catch that prints a failure record', "try { Remove-Item -LiteralPath 'x' -ErrorAction Stop; 'OK' } catch { 'ERROR:' + $_.Exception.Message }"],
  ['silenced step whose result goes nowhere', "Remove-Item -LiteralPath 'x' -Force -ErrorAction SilentlyContinue\nNew-Item -Path 'x' -Force 2>$null | Out-Null\n$null = Get-Item 'x' -EA 0"],
  ['silenced step that keeps its error', "$v = Get-Service -Name 'x' -ErrorAction SilentlyContinue -ErrorVariable failed\nif ($failed) { 'ERROR:' + $failed[0] } elseif ($v) { 'FOUND' } else { 'NONE' }"],
  ['program piped into Out-Null and its code checked', "netsh winsock reset 2>&1 | Out-Null\nif ($LASTEXITCODE -ne 0) { 'ERROR:' + $LASTEXITCODE; exit 1 }\n'OK'"],
  ['success word after steps told Stop', "Set-ItemProperty -LiteralPath 'HKCU:\\x' -Name v -Value 1 -ErrorAction Stop\nNew-Item -Path 'HKCU:\\y' -Force -ErrorAction Stop | Out-Null\n'OK'"],
  ['success word under the Stop preference', "$ErrorActionPreference = 'Stop'\nRemove-Item -LiteralPath 'x'\n'OK'"],
  ['success word only when the read-back matches', "Set-ItemProperty -LiteralPath 'HKCU:\\x' -Name v -Value 1\nif ((Get-ItemProperty -LiteralPath 'HKCU:\\x' -Name v -ErrorAction Stop).v -eq 1) { 'OK' } else { 'MISMATCH' }"],
  ['success word after readings only', "$n = (Get-ChildItem -LiteralPath 'x' -ErrorAction Stop).Count\n'OK'"],
  ['success word inside a function', "function Done-It { Remove-Item 'x'; 'OK' }"],
  ['success word inside a loop', "foreach ($k in $keys) { Remove-Item $k; 'OK' }"],
  ['a word that is no success', "Remove-Item 'x'\n'COUNT|||1'"],
  ['a program looked up silently', "$cmd = Get-Command winget.exe -ErrorAction SilentlyContinue\nif ($cmd) { 'YES' } else { 'NO' }"],
  ['a program silenced whose exit code is read next', "$plans = @(powercfg /list 2>$null)\nif ($LASTEXITCODE -ne 0) { exit 1 }\n$plans"],
  ['Out-Null inside a block whose output is captured', "$out = & {\n  netsh winsock reset 2>&1 | Out-Null\n  if ($LASTEXITCODE -eq 0) { 'RESET' }\n}\n$out"],
];
for (const [name, body] of sound_steps) {
  test(`rule sound: ${name}`, () => assert.deepEqual(findings(wrapped(body)), []));
}

test('the rules apply to the runner\'s own wrap too: a finally that prints its record is no verdict', () => {
  assert.deepEqual(findings(wrapped("'READY'")), []);
});

test('an exception may name a bare verdict by its unchecked step, and an empty catch by its try', () => {
  const text = wrapped("try { Remove-Item 'a' -ErrorAction Stop } catch { }\nSet-Content -LiteralPath 'x' -Value 1\n'OK'");
  const base = { composer: 'x.cpp', reason: 'r', userSees: 'u' };
  assert.deepEqual(findings(text, [{ ...base, rule: 'empty-catch', line: "Remove-Item 'a'" },
    { ...base, rule: 'bare-verdict', line: "Set-Content -LiteralPath 'x'" }]), []);
});

test('an exception excuses its line and rule only, and counts what it excused', () => {
  const text = wrapped("try { Remove-Item 'a' -ErrorAction Stop } catch { }\ntry { Remove-Item 'b' -ErrorAction Stop } catch { }");
  const entry = { rule: 'empty-catch', line: "Remove-Item 'a'", composer: 'x.cpp', reason: 'r', userSees: 'u' };
  const used = [];
  const { failures } = checkRecords(parser, [script(text)], [entry], used);
  const left = failures[0].problems.filter((p) => p.kind === 'rule');
  assert.deepEqual(left.map((p) => [p.rule, p.row]), [['empty-catch', 3]]);
  assert.deepEqual(used, [1]);
  const other = { ...entry, rule: 'bare-verdict' };
  assert.equal(findings(text, [other]).length, 2);
});

test('the exception list: every field is needed, and an entry its composer no longer writes is stale', async () => {
  const { mkdtempSync, writeFileSync, mkdirSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const root = mkdtempSync(join(tmpdir(), 'pscheck-'));
  mkdirSync(join(root, 'app'));
  writeFileSync(join(root, 'app', 'c.cpp'), 'const char k[] = "try { Remove-Item \\"a\\" -Path \'C:\\\\x\' } catch { }";\n');
  const list = join(root, 'exceptions.json');
  const base = { rule: 'empty-catch', composer: 'app/c.cpp', reason: 'r', userSees: 'u' };
  writeFileSync(list, JSON.stringify([
    { ...base, line: 'Remove-Item "a" -Path \'C:\\x\'' },
    { ...base, line: 'Remove-Item "gone"' },
    { ...base, line: 'Remove-Item', reason: ' ' },
    { ...base, line: 'Remove-Item', rule: 'no-such-rule' },
    { ...base, line: 'Remove-Item', composer: 'app/missing.cpp' },
    // A known fault not mended yet names the fault instead of a reason and what the user sees.
    { rule: 'empty-catch', composer: 'app/c.cpp', line: 'Remove-Item "a"', fault: 'f' },
    { rule: 'empty-catch', composer: 'app/c.cpp', line: 'Remove-Item "a"', fault: '' },
  ]));
  const { entries, problems } = loadExceptions(list, root);
  assert.equal(entries.length, 7);
  assert.equal(problems.length, 5, problems.join('\n'));
  assert.match(problems[4], /exception 7 .*no "fault"/);
  assert.match(problems[0], /exception 2 .*no longer writes this line/);
  assert.match(problems[1], /exception 3 .*no "reason"/);
  assert.match(problems[2], /exception 4 .*no rule "no-such-rule"/);
  assert.match(problems[3], /exception 5 .*does not exist/);
});

test('an exception excuses the line of its own composer only, not the same line another one writes', async () => {
  const { mkdtempSync, writeFileSync, mkdirSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const root = mkdtempSync(join(tmpdir(), 'pscheck-'));
  mkdirSync(join(root, 'app'));
  const caught = "try { $sm.AddService2('x', 7, '') } catch {}";
  writeFileSync(join(root, 'app', 'scanner.cpp'), `"$sm = New-Object -ComObject Microsoft.Update.ServiceManager\\n"\n"${caught}\\n"\n"'SCANNED'\\n"\n`);
  writeFileSync(join(root, 'app', 'installer.cpp'), `"$sm = New-Object -ComObject Microsoft.Update.ServiceManager\\n"\n"${caught}\\n"\n"'INSTALLED'\\n"\n`);
  // Only the scanner's catch is excused; the installer writes the same line and has no entry.
  const list = join(root, 'exceptions.json');
  writeFileSync(list, JSON.stringify([{ rule: 'empty-catch', line: "$sm.AddService2('x', 7, '') } catch {}",
    composer: 'app/scanner.cpp', reason: 'r', userSees: 'u' }]));
  const { entries, problems } = loadExceptions(list, root);
  assert.deepEqual(problems, []);
  const scriptOf = (verdict) => wrapped(`$sm = New-Object -ComObject Microsoft.Update.ServiceManager\n${caught}\n'${verdict}'`);
  const used = [];
  const scanner = checkRecords(parser, [script(scriptOf('SCANNED'))], entries, used);
  assert.deepEqual(scanner.failures, []);
  assert.deepEqual(used, [1]);
  const installer = checkRecords(parser, [script(scriptOf('INSTALLED'))], entries, []);
  assert.deepEqual(installer.failures.flatMap((f) => f.problems.map((p) => p.rule)), ['empty-catch']);
});

test('the repository\'s exception list is sound: every entry complete and still written by its composer', () => {
  const { problems } = loadExceptions(join(here, 'exceptions.json'), join(here, '..', '..'));
  assert.deepEqual(problems, []);
});
