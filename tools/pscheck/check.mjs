#!/usr/bin/env node
// Parses every PowerShell script the tests handed to a fake launcher (or recorded themselves) with the
// tree-sitter PowerShell grammar, and fails with each broken script's origin, the line and column of each
// problem and the first lines of the script.
//
//   node tools/pscheck/check.mjs [--modules <node_modules folder>] <script log folder>
//
// The log folder holds JSON-lines files, one record a line:
//   {"origin": "<test program> <Suite.Test>", "via": "-EncodedCommand" | "-Command" | "-File" | "composed",
//    "program": "powershell", "script": "<text>"}            (text as PowerShell receives it)
//   {..., "via": "-File", "path": "<file>", "bytes": "<base64>"}  (a script file, decoded here)
//
// Beyond "it parses", three checks stand in for what the grammar does not see (KNOWN_LIMITS below), a
// value placed between VALUE_BEGIN and VALUE_END must stay inside one string literal, and the fault rules
// of rules.mjs (an empty catch, a silenced step whose result is used, a bare success word as verdict) hold
// unless tools/pscheck/exceptions.json excuses the line (see loadExceptions).
//
//   --exceptions <file>   the exception list (default: exceptions.json beside this file)
//   --require-used        also fail on an entry that excused no collected script (a complete run:
//                         scripts/test.sh sets VANTREL_PSCHECK_COMPLETE=1 for the same effect)

import { readFileSync, readdirSync, existsSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';

import { RULES, ruleProblems } from './rules.mjs';

const RULE_IDS = RULES.map((r) => r.id);

export { RULES, RULE_LIMITS, SUCCESS_WORDS } from './rules.mjs';

// The grammar is one large WebAssembly module: V8's optimising tier spends ten seconds and more on it,
// far longer than the baseline compiler's code needs to parse every script the tests collect.
v8.setFlagsFromString('--liftoff-only');

// Tests put these around a value they insert into a script; see tests/support/script_log.h.
export const VALUE_BEGIN = 'VANTRELVALUEBEGIN';
export const VALUE_END = 'VANTRELVALUEEND';

// Where the grammar and PowerShell differ, and what this checker does about each. Nothing is silenced:
// each limit is either checked here by other means or named with the reason it cannot matter.
export const KNOWN_LIMITS = [
  {
    id: 'typographic-single-quotes',
    limit: 'The grammar ends a single-quoted string only at an ASCII \' and reads U+2018..U+201B as text; ' +
      'PowerShell treats all five as the same quote (one ends the string, two in a row are one literal quote).',
    handling: 'checked here: inside every single-quoted string, each of these quotes must come in a pair.',
  },
  {
    id: 'typographic-double-quotes',
    limit: 'The grammar ends a double-quoted string only at an ASCII " ; PowerShell also ends it at ' +
      'U+201C..U+201E.',
    handling: 'checked here: inside every double-quoted string, outside $( ) and after no backtick, each ' +
      'of these quotes must come in a pair.',
  },
  {
    id: 'here-string-terminators',
    limit: 'The grammar closes a here-string only at a line starting with \'@ or "@ in ASCII; PowerShell ' +
      'also accepts the typographic quotes there.',
    handling: 'checked here: no line inside a here-string may start with a typographic quote followed by @.',
  },
  {
    id: 'ansi-script-files',
    limit: 'A grammar reads text, not bytes: Windows PowerShell 5.1 reads a script file without a ' +
      'byte-order mark in the ANSI code page (windows-1252 on a French or English Windows), where UTF-8 ' +
      'bytes of accented letters turn into other characters, some of them quotes (0x91..0x94).',
    handling: 'checked here: a -File script is decoded as PowerShell would (BOM first, else windows-1252 ' +
      'for powershell.exe, UTF-8 for pwsh) and one without a BOM must be plain ASCII.',
  },
  {
    id: 'typographic-string-delimiters',
    limit: 'PowerShell also opens a string with a typographic quote; the grammar does not parse such a string.',
    handling: 'left failing on purpose: composed code opens its strings with ASCII quotes, and a script that ' +
      'does not is reported as a syntax error.',
  },
  {
    id: 'typographic-dashes',
    limit: 'PowerShell reads U+2013..U+2015 as "-" before a parameter or an operator; the grammar does not.',
    handling: 'not checked: a dash inside a string is text to both, and composed code uses ASCII dashes.',
  },
];

// Grammar errors on code that PowerShell accepts. Each entry rewrites the constructs the grammar misses
// into an equivalent form it parses; the syntax errors of a script are forgiven only when the rewritten
// script parses without any, so an error elsewhere in the same script still fails it.
export const TOLERATED = [
  {
    id: 'bare-words-in-argument-lists',
    reason: 'The grammar parses no bare word inside a comma-separated command argument ' +
      '(Sort-Object -Property Location, Name; -Profile Domain,Private,Public); PowerShell reads each word as a ' +
      'string. On lines that pass a parameter, such words are put in quotes.',
    rewrite: (text) => text.split('\n').map((line) => {
      const param = line.search(/\s-[A-Za-z]\w*\s/);
      if (param < 0) return line;
      return line.slice(0, param) + line.slice(param)
        .replace(/(\s-[A-Za-z]\w*\s+)([A-Za-z_][\w.]*)(?=\s*,)/g, "$1'$2'")
        .replace(/(,\s*)([A-Za-z_][\w.]*)(?=\s*(?:[|;)},]|-[A-Za-z]|$))/g, "$1'$2'");
    }).join('\n'),
  },
];

const SINGLE_QUOTES = new Set(["'", '\u2018', '\u2019', '\u201A', '\u201B']);
const DOUBLE_QUOTES = new Set(['"', '\u201C', '\u201D', '\u201E']);
const STRING_NODES = new Set([
  'verbatim_string_characters', 'verbatim_here_string_characters',
  'expandable_string_literal', 'expandable_here_string_literal',
]);
const WINDOWS_1252_HIGH = [
  0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,
  0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
  0x0153, 0x9D, 0x017E, 0x0178,
];

const hex = (c) => 'U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');

function decodeWindows1252(bytes) {
  let out = '';
  for (const b of bytes) out += String.fromCharCode(b >= 0x80 && b < 0xA0 ? WINDOWS_1252_HIGH[b - 0x80] : b);
  return out;
}

function positionOf(text, index) {
  let row = 0;
  let lineStart = 0;
  for (let i = 0; i < index; ++i) {
    if (text[i] === '\n') { ++row; lineStart = i + 1; }
  }
  return { row, column: index - lineStart };
}

// The text PowerShell runs for one record, and what went wrong before parsing.
export function scriptOf(record) {
  if (record.via !== '-File' || typeof record.bytes !== 'string') {
    return { text: String(record.script ?? ''), problems: [] };
  }
  const bytes = Buffer.from(record.bytes, 'base64');
  if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) {
    return { text: bytes.subarray(3).toString('utf8'), problems: [] };
  }
  if (bytes[0] === 0xFF && bytes[1] === 0xFE) return { text: bytes.subarray(2).toString('utf16le'), problems: [] };
  if (bytes[0] === 0xFE && bytes[1] === 0xFF) {
    const swapped = Buffer.from(bytes.subarray(2));
    swapped.swap16();
    return { text: swapped.toString('utf16le'), problems: [] };
  }
  const program = String(record.program ?? 'powershell').toLowerCase();
  if (/(^|[\\/])pwsh(\.exe)?$/.test(program)) return { text: bytes.toString('utf8'), problems: [] };

  const text = decodeWindows1252(bytes);
  const firstHigh = bytes.findIndex((b) => b >= 0x80);
  if (firstHigh < 0) return { text, problems: [] };
  const meant = bytes.toString('utf8');
  const asciiPrefix = firstHigh;  // bytes before it are ASCII: same index in both decodings
  const wanted = [...meant.slice(asciiPrefix)][0] ?? '';
  const read = text.slice(asciiPrefix, asciiPrefix + Buffer.byteLength(wanted));
  return {
    text,
    problems: [{
      ...positionOf(text, asciiPrefix),
      kind: 'encoding',
      message: `no byte-order mark: Windows PowerShell reads this file in the ANSI code page, so the ` +
        `UTF-8 text here reads "${read}" instead of "${wanted}" (${hex(wanted || ' ')}); write the file ` +
        `with a UTF-8 byte-order mark`,
    }],
  };
}

function syntaxProblems(text, root) {
  const problems = [];
  const visit = (node) => {
    if (node.isMissing) {
      problems.push({ ...node.startPosition, kind: 'syntax', message: `missing "${node.type}"` });
      return;
    }
    if (node.isError || node.type === 'ERROR') {
      const near = node.text.split('\n')[0].slice(0, 40);
      problems.push({ ...node.startPosition, kind: 'syntax', message: `cannot parse from here: "${near}"` });
      return;  // nested errors repeat the outer one
    }
    if (!node.hasError && !node.isMissing) return;
    for (const child of node.children) visit(child);
  };
  if (root.hasError) visit(root);
  return problems;
}

// Positions of quote characters that PowerShell reads as a closing quote but the grammar reads as text.
function unpairedQuotes(body, quotes, { backtick = false, skip = [] } = {}) {
  const found = [];
  for (let i = 0; i < body.length; ++i) {
    if (skip.some(([from, to]) => i >= from && i < to)) continue;
    const c = body[i];
    if (backtick && c === '`') { ++i; continue; }
    if (!quotes.has(c)) continue;
    if (i + 1 < body.length && quotes.has(body[i + 1])) { ++i; continue; }
    found.push(i);
  }
  return found;
}

function quoteProblems(text, root) {
  const problems = [];
  const report = (index, c, where) => problems.push({
    ...positionOf(text, index),
    kind: 'quote',
    message: `the typographic quote ${hex(c)} ends or extends this ${where} in PowerShell, while the grammar ` +
      `reads it as text: double it`,
  });
  const visit = (node) => {
    const t = node.type;
    if (t === 'verbatim_string_characters') {
      const body = node.text.slice(1, -1);
      for (const i of unpairedQuotes(body, SINGLE_QUOTES)) report(node.startIndex + 1 + i, body[i], 'single-quoted string');
    } else if (t === 'expandable_string_literal') {
      const open = node.text.indexOf('"') + 1;
      const body = node.text.slice(open, node.text.length - 1);
      const base = node.startIndex + open;
      const skip = node.namedChildren.map((c) => [c.startIndex - base, c.endIndex - base]);
      for (const i of unpairedQuotes(body, DOUBLE_QUOTES, { backtick: true, skip })) {
        report(base + i, body[i], 'double-quoted string');
      }
    } else if (t === 'verbatim_here_string_characters' || t === 'expandable_here_string_literal') {
      const quotes = t.startsWith('verbatim') ? SINGLE_QUOTES : DOUBLE_QUOTES;
      const lines = node.text.split('\n');
      let offset = lines[0].length + 1;
      for (let k = 1; k < lines.length - 1; ++k) {
        const line = lines[k];
        if (line.length >= 2 && quotes.has(line[0]) && line[1] === '@' && line[0] !== "'" && line[0] !== '"') {
          report(node.startIndex + offset, line[0], 'here-string (a quote then @ at the start of a line closes it)');
        }
        offset += line.length + 1;
      }
    }
    for (const child of node.namedChildren) visit(child);
  };
  visit(root);
  return problems;
}

function stringAncestor(node) {
  for (let n = node; n; n = n.parent) if (STRING_NODES.has(n.type)) return n;
  return null;
}

function valueProblems(text, root) {
  const problems = [];
  let from = 0;
  for (;;) {
    const begin = text.indexOf(VALUE_BEGIN, from);
    if (begin < 0) break;
    const end = text.indexOf(VALUE_END, begin + VALUE_BEGIN.length);
    const where = positionOf(text, begin);
    if (end < 0) {
      problems.push({ ...where, kind: 'value', message: 'an inserted value has lost its end marker' });
      break;
    }
    from = end + VALUE_END.length;
    const first = stringAncestor(root.descendantForIndex(begin, begin + VALUE_BEGIN.length));
    const last = stringAncestor(root.descendantForIndex(end, end + VALUE_END.length));
    if (!first || !last || first.startIndex !== last.startIndex || first.endIndex !== last.endIndex) {
      const outside = !first ? begin : end;
      problems.push({
        ...positionOf(text, outside),
        kind: 'value',
        message: 'an inserted value leaves its string literal (its ' + (!first ? 'start' : 'end') +
          ' marker is ' + (!first || !last ? 'outside any string' : 'in another string') + ')',
      });
      continue;
    }
    const expanded = first.namedChildren.find((c) => c.startIndex < end && c.endIndex > begin);
    if (expanded) {
      problems.push({
        ...expanded.startPosition,
        kind: 'value',
        message: `PowerShell expands part of an inserted value: "${expanded.text.slice(0, 40)}" (${expanded.type})`,
      });
    }
  }
  return problems;
}

function parsesCleanly(parser, text) {
  const tree = parser.parse(text);
  try {
    return !tree.rootNode.hasError;
  } finally {
    tree.delete();
  }
}

// The problems of one script; `tolerated` (optional) collects the ids of the limits that forgave its
// syntax errors.
export function problemsOf(parser, text, tolerated = []) {
  const tree = parser.parse(text);
  try {
    const root = tree.rootNode;
    let syntax = syntaxProblems(text, root);
    if (syntax.length) {
      const rule = TOLERATED.find((t) => {
        const rewritten = t.rewrite(text);
        return rewritten !== text && parsesCleanly(parser, rewritten);
      });
      if (rule) {
        tolerated.push(rule.id);
        syntax = [];
      }
    }
    return [...syntax, ...quoteProblems(text, root), ...valueProblems(text, root), ...ruleProblems(text, root)];
  } finally {
    tree.delete();
  }
}

// --- exceptions ---------------------------------------------------------------------------------------

// The exception list: findings of the fault rules that are harmless where they stand. Each entry:
//   { "rule": "<rule id>", "line": "<text the flagged line holds, or its context: an empty catch's try
//     statement, a bare verdict's unchecked step>",
//     "composer": "<source file, from the
//     repository root, that writes that line>", "reason": "<why it does no harm>",
//     "userSees": "<what the user is shown instead of a wrong reading or a false success>" }
// A known fault not mended yet is an entry with "fault" (what goes wrong for the user) instead of "reason"
// and "userSees": it lets that one line pass so a new finding still fails the check, and every run prints
// it, so the list of faults still open stays in sight until each is mended and its entry removed.
// An entry is stale, and fails the check, when a field is missing, when its composer file does not hold
// its line (as PowerShell text, or as it stands inside a C++ string literal), or, in a complete run, when
// it excused no collected script.
export function loadExceptions(file, root) {
  const problems = [];
  let entries = [];
  try {
    entries = JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    return { entries: [], problems: [`the exception list ${file} cannot be read: ${e.message}`] };
  }
  if (!Array.isArray(entries)) return { entries: [], problems: [`the exception list ${file} is not a list`] };
  const ruleIds = new Set(RULE_IDS);
  entries.forEach((entry, k) => {
    const name = `exception ${k + 1} (${entry?.rule ?? '?'}: ${JSON.stringify(entry?.line ?? '')})`;
    const fields = typeof entry?.fault === 'string' ? ['rule', 'line', 'composer', 'fault']
      : ['rule', 'line', 'composer', 'reason', 'userSees'];
    for (const field of fields) {
      if (typeof entry?.[field] !== 'string' || !entry[field].trim()) problems.push(`${name}: no "${field}"`);
    }
    if (typeof entry?.rule === 'string' && !ruleIds.has(entry.rule)) problems.push(`${name}: no rule "${entry.rule}"`);
    if (typeof entry?.composer !== 'string' || typeof entry?.line !== 'string' || !root) return;
    const path = join(root, entry.composer);
    if (!existsSync(path)) {
      problems.push(`${name}: the composer ${entry.composer} does not exist`);
      return;
    }
    if (!writes(readFileSync(path, 'utf8'), entry.line)) {
      problems.push(`${name}: ${entry.composer} no longer writes this line; remove the entry`);
    }
  });
  const sources = root ? new Sources(root) : null;
  const kept = entries.filter((e) => typeof e?.line === 'string' && typeof e?.rule === 'string');
  // Known to the list's own source tree, an entry excuses only what its composer wrote (see Sources).
  for (const e of kept) Object.defineProperty(e, 'sources', { value: sources, enumerable: false });
  return { entries: kept, problems };
}

// Whether a source file writes `text`: as PowerShell text (a .ps1 file, a raw literal), or as it stands
// inside a C++ string literal.
function writes(source, text) {
  return source.includes(text) || source.includes(text.replace(/\\/g, '\\\\').replace(/"/g, '\\"'));
}

// The files that compose scripts: what the application writes (C++ sources and its .ps1 files), then
// the tests that run scripts of their own; a line the application writes is the application's.
const COMPOSER_FOLDERS = ['app', 'tests'];
const COMPOSER_FILE = /\.(cpp|h|ps1)$/;
const NEIGHBOURS = 3;

// Who wrote a finding's line. Scripts reach the check without their composer, and two composers may write
// the same line (a "catch {}" after their own try): an exception must excuse its own composer's line
// only. The finding stands at its flagged line, or, for an entry that names its context (a bare verdict's
// unchecked step, an empty catch's try), at the nearest line holding the entry's text. Its composers are
// the files that write that line whole, else (a line built from pieces) those that write the entry's
// text, the application's files before the tests'; where several do, those that also write the most of
// the lines around it in the script (NEIGHBOURS on each side).
class Sources {
  constructor(root) {
    this.root = root;
    this.folders = null;
  }

  all() {
    if (this.folders) return this.folders;
    this.folders = COMPOSER_FOLDERS.map((top) => {
      const files = new Map();
      const walk = (folder) => {
        for (const name of readdirSync(join(this.root, folder))) {
          const relative = `${folder}/${name}`;
          const full = join(this.root, relative);
          if (statSync(full).isDirectory()) walk(relative);
          else if (COMPOSER_FILE.test(name)) files.set(relative, readFileSync(full, 'utf8'));
        }
      };
      if (existsSync(join(this.root, top))) walk(top);
      return files;
    });
    return this.folders;
  }

  // The files of the first folder that write `text`, with their contents.
  writers(text) {
    if (!text) return null;
    for (const files of this.all()) {
      const found = [...files.entries()].filter(([, source]) => writes(source, text));
      if (found.length) return found;
    }
    return null;
  }

  // The composers of the finding `problem` of the script `lines`, for an entry naming `part` of it.
  owners(lines, problem, part) {
    let row = problem.row;
    if (!problem.line.includes(part)) {
      const holding = lines.map((l, r) => (l.includes(part) ? r : -1)).filter((r) => r >= 0);
      if (holding.length) row = holding.reduce((a, b) => (Math.abs(b - problem.row) < Math.abs(a - problem.row) ? b : a));
    }
    const anchor = (lines[row] ?? '').replace(/\r$/, '').trim();
    const candidates = this.writers(anchor) ?? this.writers(part) ?? [];
    if (candidates.length < 2) return new Set(candidates.map(([file]) => file));
    const around = [];
    for (let r = row - NEIGHBOURS; r <= row + NEIGHBOURS; ++r) {
      const text = (lines[r] ?? '').replace(/\r$/, '').trim();
      if (r !== row && text.length >= 6) around.push(text);
    }
    const scored = candidates.map(([file, source]) => [file, around.filter((t) => writes(source, t)).length]);
    const best = Math.max(...scored.map(([, score]) => score));
    return new Set(scored.filter(([, score]) => score === best).map(([file]) => file));
  }
}

// The rule findings an entry excuses are dropped; `used` counts what each entry excused (entries of two
// composers that write the same line both count it). An entry from a list read with its source tree
// excuses a finding of its own composer only; `text` is the script the findings are of.
function excuse(problems, exceptions, used, text = '') {
  let lines = null;
  return problems.filter((p) => {
    if (p.kind !== 'rule') return true;
    let excused = false;
    exceptions.forEach((e, k) => {
      if (e.rule !== p.rule || !(p.line.includes(e.line) || p.context?.includes(e.line))) return;
      if (e.sources) {
        lines ??= text.split('\n');
        if (!e.sources.owners(lines, p, e.line).has(e.composer)) return;
      }
      used[k] = (used[k] ?? 0) + 1;
      excused = true;
    });
    return !excused;
  });
}

// --- report --------------------------------------------------------------------------------------------

const WIDTH = 150;

function clip(line, column) {
  if (line.length <= WIDTH) return { shown: line, caret: column };
  const start = Math.max(0, Math.min(column - WIDTH / 2, line.length - WIDTH));
  const prefix = start > 0 ? '…' : '';
  const suffix = start + WIDTH < line.length ? '…' : '';
  return { shown: prefix + line.slice(start, start + WIDTH) + suffix, caret: column - start + prefix.length };
}

const visible = (line) => line.replace(/\r$/, '').replace(/\t/g, ' ');

export function formatFailure(entry, problems) {
  const lines = entry.text.split('\n').map(visible);
  const origins = [...entry.origins];
  const more = origins.length > 1 ? ` (and ${origins.length - 1} more)` : '';
  const out = [];
  out.push(`FAILED  ${entry.via} script${entry.path ? ' ' + entry.path : ''}, run by ${entry.program}`);
  out.push(`  from ${origins[0]}${more}`);
  for (const p of problems.slice(0, 12)) {
    out.push(`  line ${p.row + 1}, column ${p.column + 1}: ${p.message}`);
    const line = lines[p.row] ?? '';
    const { shown, caret } = clip(line, p.column);
    out.push(`    ${String(p.row + 1).padStart(4)} | ${shown}`);
    out.push(`         | ${' '.repeat(Math.max(0, caret))}^`);
  }
  if (problems.length > 12) out.push(`  … ${problems.length - 12} more problems`);
  out.push('  the script begins:');
  for (let k = 0; k < Math.min(lines.length, 8); ++k) out.push(`    ${String(k + 1).padStart(4)} | ${clip(lines[k], 0).shown}`);
  if (lines.length > 8) out.push(`         | … ${lines.length - 8} more lines`);
  return out.join('\n');
}

// --- driver --------------------------------------------------------------------------------------------

export async function loadParser(modulesDir) {
  const require = createRequire(join(resolve(modulesDir), 'noop.js'));
  const { Parser, Language } = require('web-tree-sitter');
  await Parser.init();
  const language = await Language.load(require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
  const parser = new Parser();
  parser.setLanguage(language);
  return parser;
}

export function readLog(folder) {
  const records = [];
  const broken = [];
  if (!existsSync(folder)) return { records, broken };
  for (const name of readdirSync(folder).filter((n) => n.endsWith('.jsonl')).sort()) {
    const lines = readFileSync(join(folder, name), 'utf8').split('\n');
    lines.forEach((line, k) => {
      if (!line.trim()) return;
      try {
        records.push(JSON.parse(line));
      } catch (e) {
        broken.push(`${name}:${k + 1}: ${e.message}`);
      }
    });
  }
  return { records, broken };
}

// Checks every record; the same script collected by many tests is parsed once. `exceptions`: the
// entries of the exception list; `used[k]` counts the findings entry k excused.
export function checkRecords(parser, records, exceptions = [], used = []) {
  const unique = new Map();
  for (const record of records) {
    const { text, problems } = scriptOf(record);
    const key = `${record.via}\u0000${text}\u0000${problems.map((p) => p.message).join('\u0000')}`;
    let entry = unique.get(key);
    if (!entry) {
      entry = {
        text, pre: problems, via: record.via ?? '?', path: record.path, program: record.program ?? 'powershell',
        origins: new Set(),
      };
      unique.set(key, entry);
    }
    entry.origins.add(record.origin ?? '(unknown test)');
  }
  const failures = [];
  const tolerated = new Map();
  for (const entry of unique.values()) {
    const forgiven = [];
    const problems = excuse([...entry.pre, ...problemsOf(parser, entry.text, forgiven)], exceptions, used, entry.text)
      .sort((a, b) => a.row - b.row || a.column - b.column);
    if (problems.length) failures.push({ entry, problems });
    for (const id of forgiven) tolerated.set(id, (tolerated.get(id) ?? 0) + 1);
  }
  return { unique: unique.size, failures, tolerated };
}

async function main(argv) {
  let modules = process.env.VANTREL_PSCHECK_MODULES;
  const here = dirname(fileURLToPath(import.meta.url));
  let exceptionsFile = join(here, 'exceptions.json');
  let requireUsed = process.env.VANTREL_PSCHECK_COMPLETE === '1';
  const rest = [];
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--modules') modules = argv[++i];
    else if (argv[i] === '--exceptions') exceptionsFile = argv[++i];
    else if (argv[i] === '--require-used') requireUsed = true;
    else rest.push(argv[i]);
  }
  modules ??= join(here, '..', '..', 'build', 'linux', 'pscheck', 'node_modules');
  if (rest.length !== 1) {
    console.error('usage: check.mjs [--modules <node_modules folder>] <script log folder>');
    return 2;
  }
  if (!existsSync(join(modules, 'web-tree-sitter')) || !existsSync(join(modules, 'tree-sitter-powershell'))) {
    console.error(`PowerShell syntax check: the grammar is not installed in ${modules}; ` +
      'scripts/setup_pscheck.sh installs it (scripts/test.sh runs it).');
    return 2;
  }
  const parser = await loadParser(modules);
  const { records, broken } = readLog(rest[0]);
  const exceptions = loadExceptions(exceptionsFile, join(here, '..', '..'));
  const used = [];
  const { unique, failures, tolerated } = checkRecords(parser, records, exceptions.entries, used);
  for (const f of failures) console.log(formatFailure(f.entry, f.problems) + '\n');
  const stale = [...exceptions.problems];
  const unused = exceptions.entries.map((e, k) => (used[k] ? null : e)).filter(Boolean);
  for (const e of unused) {
    const line = `exception (${e.rule}: ${JSON.stringify(e.line)}, ${e.composer}) excused no collected script`;
    if (requireUsed) stale.push(line + '; remove the entry');
    else if (records.length) console.log(`note: ${line} (this run may not have collected every script)`);
  }
  for (const s of stale) console.log(`FAILED  ${s}`);
  const open = exceptions.entries.filter((e, k) => used[k] && typeof e.fault === 'string');
  for (const line of new Set(open.map((e) => `known fault, not mended yet (${e.rule}, ${e.composer}): ${e.fault}`)))
    console.log(line);
  for (const [id, count] of tolerated) {
    console.log(`${count} scripts parse only with the known grammar limit "${id}" worked around ` +
      '(see TOLERATED in tools/pscheck/check.mjs).');
  }
  for (const b of broken) console.log(`FAILED  unreadable log line ${b}`);
  const excused = used.reduce((a, b) => a + (b ?? 0), 0);
  console.log(`PowerShell syntax check: ${unique} distinct scripts from ${records.length} collected, ` +
    `${failures.length} failed${broken.length ? `, ${broken.length} unreadable log lines` : ''}` +
    `${stale.length ? `, ${stale.length} stale exceptions` : ''}; ${excused} rule findings excused by ` +
    `${used.filter(Boolean).length} of ${exceptions.entries.length} exceptions` +
    `${open.length ? ` (${open.length} of them known faults not mended yet)` : ''}.`);
  return failures.length || broken.length || stale.length ? 1 : 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = await main(process.argv.slice(2));
}
