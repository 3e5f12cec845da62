// The fault rules: what a composed script must not do even when it parses. Each rule reads the
// tree-sitter syntax tree, never the text, except where the grammar leaves a construct as a bare token
// (RULE_LIMITS). A finding can be excused only by an entry of exceptions.json, which names the line, the
// composer, why it is harmless and what the user sees instead.
//
//   empty-catch      a catch block with no statement: the failure it caught leaves no trace, and what
//                    follows reads as if the step had worked.
//   silenced-result  a step silenced with -ErrorAction SilentlyContinue / Ignore (or -EA 0 / 4), with
//                    2>$null or *>$null, whose result is used: assigned (not to $null), tested in a
//                    condition, piped on to another command, returned, or printed as the script's own
//                    output. A refusal then reads as "nothing there". A step piped into Out-Null whose
//                    value is assigned or tested is flagged too: that value is always nothing.
//   bare-verdict     the script prints a success word ('OK', 'Done', 'Success', …) as a bare literal on
//                    a path that no condition guards, after a step whose failure nothing checked.
//
// Where exactly each rule looks is written at its function; what it cannot see is in RULE_LIMITS.

export const RULE_LIMITS = [
  {
    id: 'null-redirection-tokens',
    limit: 'The grammar reads "2>$null" and "*>$null" written without a blank as one bare argument token, ' +
      'not as a redirection.',
    handling: 'checked here: such a token counts as the redirection it is.',
  },
  {
    id: 'error-action-preference',
    limit: 'A step silenced by the preference ($ErrorActionPreference, which every direct run sets to ' +
      'SilentlyContinue) carries no parameter to see.',
    handling: 'not flagged: the rule looks at the step\'s own parameters and redirections. The preference ' +
      'set to Stop does count as a check for bare-verdict.',
  },
  {
    id: 'lookups',
    limit: 'Get-Command, Get-PSDrive, Get-Variable and Get-Process -Name look a name up in PowerShell\'s own ' +
      'tables or the ' +
      'process list; "no such name" is their one failure, and it is the answer the script asks for.',
    handling: 'not flagged by silenced-result when silenced (LOOKUPS).',
  },
  {
    id: 'error-variable',
    limit: 'A step told -ErrorVariable keeps its error although it is silenced.',
    handling: 'not flagged by silenced-result: the script is expected to read that variable.',
  },
  {
    id: 'functions',
    limit: 'A script-defined function\'s output is its caller\'s value, and a call may or may not use it.',
    handling: 'inside a function body, silenced-result flags only values assigned, tested, piped on or ' +
      'returned there; a verdict inside a function is not the script\'s verdict; a call to a function the ' +
      'script defines is not a step of bare-verdict (the function prints its own records).',
  },
  {
    id: 'steps-and-output',
    limit: 'Which commands change something and which print nothing comes from their verb, not from ' +
      'what they do.',
    handling: 'bare-verdict counts as a step every command but the reading verbs (READING_VERBS) and ' +
      'functions the script defines, and every Windows program; .NET and COM method calls are no steps (a ' +
      '.NET method that fails throws, which ends a direct run). silenced-result takes a step with a ' +
      'writing verb (QUIET_VERBS) and no -PassThru at the end of a statement as printing nothing.',
  },
  {
    id: 'guards',
    limit: 'Which check covers which step is not followed through variables.',
    handling: 'bare-verdict takes a step as checked when it was told -ErrorAction Stop (or follows ' +
      '$ErrorActionPreference = \'Stop\'), or when a condition that can leave (exit, throw, return, break) ' +
      'comes after it and before the verdict; loops and conditions around the verdict make it a ' +
      'conditional one, which is not flagged.',
  },
];

export const SUCCESS_WORDS = ['ok', 'done', 'success', 'succeeded', 'successful', 'completed', 'complete',
  'applied', 'terminé', 'réussi', 'fait'];

// Verbs that read or shape data: commands with them are no steps whose failure a verdict must check.
const READING_VERBS = new Set(['get', 'test', 'select', 'where', 'foreach', 'sort', 'measure', 'format',
  'write', 'convertto', 'convertfrom', 'join', 'split', 'resolve', 'compare', 'group', 'find', 'read',
  'out', 'add', 'start', 'new', 'wait', 'import']);
// Commands among those verbs that do change something, and Windows' own reading aliases.
const STEP_COMMANDS = new Set(['out-file', 'add-content', 'add-appxpackage', 'add-mppreference',
  'start-service', 'start-process', 'start-scheduledtask', 'new-item', 'new-itemproperty',
  'new-netfirewallrule', 'new-scheduledtask', 'import-module', 'new-service']);
const READING_ALIASES = new Set(['echo', 'select', 'where', 'sort', 'foreach', '%', '?', 'measure', 'ft',
  'fl', 'gci', 'gi', 'gp', 'gc', 'ls', 'dir', 'cat', 'type', 'cd', 'pwd', 'gsv', 'gps', 'ps', 'gwmi',
  'gcim', 'iex', 'exit', 'return', 'tee']);
// Writing verbs that print nothing unless told -PassThru.
const QUIET_VERBS = new Set(['set', 'remove', 'stop', 'restart', 'clear', 'disable', 'enable', 'unregister',
  'copy', 'move', 'rename', 'suspend', 'resume', 'write', 'out', 'add', 'start', 'wait']);
const QUIET_COMMANDS = new Set(['new-itemproperty']);
const SILENT_VALUES = new Set(['silentlycontinue', 'ignore', '0', '4']);
const LOOKUPS = new Set(['get-command', 'gcm', 'get-psdrive', 'get-process', 'gps', 'ps', 'get-variable', 'gv']);

const commandName = (command) => {
  const name = command.namedChildren.find((c) => c.type === 'command_name' || c.type === 'command_name_expr');
  return name ? name.text : '';
};
const commandElements = (command) => command.namedChildren.find((c) => c.type === 'command_elements');
const args = (command) => {
  const elements = commandElements(command);
  return elements ? elements.namedChildren.filter((c) => c.type !== 'command_argument_sep') : [];
};

function parameter(command, names) {
  const list = args(command);
  for (let i = 0; i < list.length; ++i) {
    const a = list[i];
    if (a.type !== 'command_parameter') continue;
    const [name, attached] = a.text.split(/:(.*)/s);
    if (!names.includes(name.slice(1).toLowerCase())) continue;
    if (attached !== undefined && attached !== '') return attached.trim();
    const next = list[i + 1];
    return next && next.type !== 'command_parameter' ? next.text.trim() : '';
  }
  return null;
}

const errorAction = (command) => {
  const value = parameter(command, ['erroraction', 'ea']);
  return value === null ? null : value.replace(/^['"]|['"]$/g, '').toLowerCase();
};

// -ErrorAction SilentlyContinue (or Ignore, 0, 4), 2>$null, *>$null: the step's errors go nowhere.
function silencer(command) {
  const action = errorAction(command);
  if (action !== null && SILENT_VALUES.has(action)) return `-ErrorAction ${parameter(command, ['erroraction', 'ea'])}`;
  for (const a of args(command)) {
    if (a.type === 'generic_token' && /^[2*]>\$null$/i.test(a.text)) return a.text;
    if (a.type === 'redirection' && /^[2*]>\s*\$null$/i.test(a.text.trim())) return a.text.trim().replace(/\s+/, '');
  }
  return null;
}

const hasParameter = (command, names) => parameter(command, names) !== null;
const chainCommands = (chain) => chain.namedChildren.filter((c) => c.type === 'command');
const isOutNull = (command) => /^out-null$/i.test(commandName(command));
const verbOf = (name) => (name.includes('-') ? name.split('-')[0].toLowerCase() : '');

const PASS_THROUGH = new Set(['statement_list', 'statement_block', 'script_block_body', 'pipeline_chain',
  'try_statement', 'finally_clause', 'program', 'block_name', 'named_block', 'named_block_list']);
const EXPRESSION_WRAPPERS = new Set(['logical_expression', 'bitwise_expression', 'comparison_expression',
  'additive_expression', 'multiplicative_expression', 'format_expression', 'range_expression',
  'array_literal_expression', 'unary_expression', 'expression_with_unary_operator', 'parenthesized_expression',
  'sub_expression', 'array_expression', 'member_access', 'element_access', 'cast_expression',
  'invokation_expression', 'argument_expression_list', 'argument_list', 'argument_expression',
  'logical_argument_expression', 'bitwise_argument_expression', 'comparison_argument_expression',
  'additive_argument_expression', 'multiplicative_argument_expression', 'format_argument_expression',
  'range_argument_expression', 'unary_argument_expression', 'expandable_string_literal',
  'expandable_here_string_literal', 'string_literal', 'hash_literal_expression', 'hash_literal_body',
  'hash_entry', 'key_expression', 'pre_increment_expression', 'command_elements', 'post_increment_expression']);
const CONDITIONS = new Set(['if_statement', 'elseif_clause', 'while_statement', 'do_statement',
  'switch_statement', 'switch_condition', 'for_statement', 'for_condition']);

// Why the value of `pipeline` is used, or null. `outputCounts`: the statement's output reaches the
// script's output unless something on the way takes it.
function valueUse(pipeline) {
  let node = pipeline;
  for (;;) {
    const parent = node.parent;
    if (!parent) return 'printed as the script\'s output';
    const t = parent.type;
    if (t === 'assignment_expression') {
      const left = parent.namedChildren[0];
      if (node.startIndex <= left.startIndex) return null;  // the variable side
      return /^\$null$/i.test(left.text.trim()) ? null : `assigned to ${left.text.trim()}`;
    }
    if (t === 'pipeline' || t === 'statement_list' && parent.parent?.type === 'program') {
      if (t === 'statement_list') return 'printed as the script\'s output';
      node = parent;
      continue;
    }
    if (CONDITIONS.has(t)) {
      if (node.type === 'statement_block') return null;
      return 'tested in a condition';
    }
    if (t === 'flow_control_statement') return /^return\b/i.test(parent.text) ? 'returned' : null;
    if (t === 'command') {
      // An argument of a command: its value goes where the command's goes (a script block given to
      // ForEach-Object or Where-Object included), and on down the pipeline when one follows.
      const chain = parent.parent;
      const rest = chain ? chainCommands(chain).filter((c) => c.startIndex > parent.startIndex) : [];
      if (rest.some((c) => !isOutNull(c))) return 'piped on';
      if (rest.length) return null;
      if (isQuietStatement(parent)) return null;
      node = parent;
      continue;
    }
    if (t === 'pipeline_chain') {
      const rest = chainCommands(parent).filter((c) => c.startIndex > node.startIndex);
      if (rest.length) return rest.some((c) => !isOutNull(c)) ? 'piped on' : null;
      node = parent;
      continue;
    }
    if (t === 'function_statement' || t === 'filter_statement' || t === 'class_statement' ||
        t === 'trap_statement') return null;
    if (t === 'catch_clause' || t === 'else_clause' || t === 'foreach_statement' || t === 'elseif_clauses' ||
        t === 'catch_clauses' || t === 'switch_body' || t === 'switch_clauses' || t === 'switch_clause' ||
        t === 'script_block' || t === 'script_block_expression' || PASS_THROUGH.has(t) ||
        EXPRESSION_WRAPPERS.has(t) || t === 'data_statement' || t === 'labeled_statement') {
      if (t === 'foreach_statement' && node.type !== 'statement_block') return 'tested in a condition';
      node = parent;
      continue;
    }
    node = parent;
  }
}

function isQuietStatement(command) {
  const name = commandName(command).toLowerCase();
  if (hasParameter(command, ['passthru'])) return false;
  return QUIET_COMMANDS.has(name) || QUIET_VERBS.has(verbOf(name)) && !/^(write-output|out-string)$/.test(name);
}

function walk(node, visit) {
  visit(node);
  for (const child of node.namedChildren) walk(child, visit);
}

// catch { } with nothing but blanks and comments in it.
function emptyCatches(root) {
  const found = [];
  walk(root, (node) => {
    if (node.type !== 'catch_clause') return;
    const block = node.namedChildren.find((c) => c.type === 'statement_block');
    if (block && !block.namedChildren.some((c) => c.type !== 'comment')) {
      const attempt = node.parent?.parent?.type === 'try_statement' ? node.parent.parent : node;
      found.push({ node, context: attempt.text, message: 'an empty catch: the failure it catches leaves no ' +
        'trace and what follows reads as success; print a failure record (or exit with a code) there' });
    }
  });
  return found;
}

function silencedResults(root) {
  const found = [];
  walk(root, (node) => {
    if (node.type !== 'command') return;
    const chain = node.parent;
    if (!chain || chain.type !== 'pipeline_chain') return;
    const pipeline = chain.parent;
    if (hasParameter(node, ['errorvariable', 'ev'])) return;
    if (LOOKUPS.has(commandName(node).toLowerCase())) return;
    const quiet = silencer(node);
    let use = null;
    let how = quiet;
    if (quiet) {
      const rest = chainCommands(chain).filter((c) => c.startIndex > node.startIndex);
      if (rest.some((c) => !isOutNull(c))) use = 'piped on';
      else if (!rest.length && !isQuietStatement(node)) use = valueUse(pipeline);
      else if (rest.length) use = valueUseIfAssignedOrTested(pipeline);
    } else if (isOutNull(node) && chainCommands(chain).length > 1) {
      how = '| Out-Null';
      use = directUse(pipeline);
    }
    if (use && quiet && isNative(node) && exitCodeReadAfter(pipeline)) use = null;
    if (!use) return;
    const name = commandName(node);
    found.push({
      node,
      message: how === '| Out-Null'
        ? `a step piped into Out-Null is ${use}: that value is always nothing`
        : `${name} is silenced (${how}) and its result is ${use}: a refusal then reads as nothing there; ` +
          'tell it -ErrorAction Stop inside a try that prints a failure record',
    });
  });
  return found;
}

// The value of `pipeline` itself assigned or tested, not through a block that holds it as a statement.
function directUse(pipeline) {
  let node = pipeline;
  for (let parent = node.parent; parent; node = parent, parent = parent.parent) {
    const t = parent.type;
    if (t === 'assignment_expression') {
      const left = parent.namedChildren[0];
      if (node.startIndex <= left.startIndex || /^\$null$/i.test(left.text.trim())) return null;
      return `assigned to ${left.text.trim()}`;
    }
    if (CONDITIONS.has(t)) return node.type === 'statement_block' ? null : 'tested in a condition';
    if (t === 'statement_list' || t === 'statement_block' || t === 'script_block') return null;
  }
  return null;
}

const isNative = (command) => {
  const name = commandName(command).toLowerCase();
  return /\.exe$/.test(name) || !name.includes('-') && !READING_ALIASES.has(name) && /^[a-z0-9_.]+$/.test(name);
};

// A program whose exit code the next statements read: its code is its answer, whatever it wrote.
function exitCodeReadAfter(pipeline) {
  // At each statement list around it (an @( ) holds one of its own), the next two statements.
  for (let node = pipeline; node.parent; node = node.parent) {
    if (node.parent.type !== 'statement_list') continue;
    const later = node.parent.namedChildren.filter((c) => c.startIndex >= node.endIndex).slice(0, 2);
    if (later.some((c) => /\$(global:)?LASTEXITCODE\b/i.test(c.text))) return true;
  }
  return false;
}

function valueUseIfAssignedOrTested(pipeline) {
  const use = valueUse(pipeline);
  return use && !use.startsWith('printed') ? use : null;
}

// A statement that prints only a string literal: 'OK', "Done", Write-Output 'OK', Write-Host 'OK', echo 'OK'.
function literalPrinted(statement) {
  if (statement.type !== 'pipeline') return null;
  const chain = statement.namedChildren.find((c) => c.type === 'pipeline_chain');
  if (!chain || chain.namedChildren.length !== 1) return null;
  let value = chain.namedChildren[0];
  if (value.type === 'command') {
    if (!/^(write-output|write-host|echo)$/i.test(commandName(value))) return null;
    const list = args(value);
    if (list.length !== 1) return null;
    value = list[0];
  }
  let literal = null;
  walk(value, (n) => {
    if (n.type === 'string_literal' && literal === null) literal = n;
  });
  if (!literal || literal.text.length + 2 < value.text.length) return null;
  if (literal.namedChildren.some((c) => c.type === 'expandable_string_literal' && c.namedChildren.length)) return null;
  const text = literal.text.replace(/^@?['"]|['"]@?$/g, '').trim();
  return SUCCESS_WORDS.includes(text.toLowerCase().replace(/[.!]$/, '')) ? text : null;
}

const FLOW_EXIT = /^(exit|throw|return|break)\b/i;

function leavesOnSomePath(node) {
  let leaves = false;
  walk(node, (n) => {
    if (n.type === 'flow_control_statement' && FLOW_EXIT.test(n.text)) leaves = true;
  });
  return leaves;
}

const GUARDS = new Set(['if_statement', 'switch_statement', 'trap_statement']);
const CONDITIONAL_ON_PATH = new Set(['if_statement', 'elseif_clause', 'else_clause', 'catch_clause',
  'switch_statement', 'switch_clause', 'foreach_statement', 'for_statement', 'while_statement', 'do_statement',
  'function_statement', 'filter_statement', 'script_block_expression', 'trap_statement', 'class_statement',
  'command', 'parenthesized_expression', 'sub_expression', 'array_expression', 'assignment_expression']);

function bareVerdicts(root) {
  const defined = new Set();
  walk(root, (n) => {
    if (n.type === 'function_statement') {
      const name = n.namedChildren.find((c) => c.type === 'function_name');
      if (name) defined.add(name.text.toLowerCase());
    }
  });
  const found = [];
  walk(root, (statement) => {
    const word = literalPrinted(statement);
    if (!word) return;
    for (let n = statement.parent; n; n = n.parent) if (CONDITIONAL_ON_PATH.has(n.type)) return;
    // Everything that ran before it, in order: the earlier statements of each block on its path.
    const before = [];
    for (let n = statement; n.parent; n = n.parent) {
      if (n.parent.type !== 'statement_list') continue;
      const earlier = n.parent.namedChildren.filter((c) => c.endIndex <= n.startIndex);
      before.unshift(...earlier);
    }
    before.sort((a, b) => a.startIndex - b.startIndex);
    let stopPreference = false;
    let unchecked = [];
    for (const s of before) {
      if (s.type === 'function_statement' || s.type === 'filter_statement') continue;
      walk(s, (n) => {
        if (n.type === 'assignment_expression' &&
            /^\$(global:|script:)?ErrorActionPreference$/i.test(n.namedChildren[0].text.trim())) {
          stopPreference = /stop/i.test(n.text.slice(n.namedChildren[0].text.length));
        }
        if (n.type !== 'command') return;
        const name = commandName(n).toLowerCase();
        if (!name || defined.has(name)) return;
        const native = !name.includes('-') && !READING_ALIASES.has(name) || /\.exe$/.test(name);
        if (!native && READING_VERBS.has(verbOf(name)) && !STEP_COMMANDS.has(name)) return;
        if (!native && !name.includes('-')) return;
        if (!native && (errorAction(n) === 'stop' || errorAction(n) === null && stopPreference)) return;
        unchecked.push(n);
      });
      // A condition that can leave checks what ran before it (its own condition's steps included).
      if (GUARDS.has(s.type) && leavesOnSomePath(s)) unchecked = [];
    }
    if (!unchecked.length) return;
    const step = unchecked[unchecked.length - 1];
    found.push({
      node: statement,
      context: step.text,
      message: `'${word}' is printed whatever happened: ${commandName(step)} (line ${step.startPosition.row + 1}) ` +
        'may have failed and nothing checked it before this verdict; print it only after a check of the ' +
        'steps\' results (their exit codes, -ErrorAction Stop in a try, or a read-back)',
    });
  });
  return found;
}

export const RULES = [
  { id: 'empty-catch', find: emptyCatches },
  { id: 'silenced-result', find: silencedResults },
  { id: 'bare-verdict', find: bareVerdicts },
];

// The rule findings of one parsed script, each with its rule id, position and the line's text.
export function ruleProblems(text, root) {
  const lines = text.split('\n');
  const problems = [];
  for (const rule of RULES) {
    for (const { node, message, context } of rule.find(root)) {
      const { row, column } = node.startPosition;
      problems.push({ row, column, kind: 'rule', rule: rule.id, message: `[${rule.id}] ${message}`,
        line: (lines[row] ?? '').replace(/\r$/, ''), context: context ?? '' });
    }
  }
  return problems;
}
