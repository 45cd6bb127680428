// The page: takes a folder's files, opens its folders with refolder-mail (the messages, what a
// check finds, exports), runs the converter on them, shows what it printed, and gives the files
// back. Every program runs in a worker of its own, a fresh module each time.
//
// Built into one file together with the programs (WorkerSource holds Emscripten's loaders and
// the worker, ModuleBase64 and MailModuleBase64 the WebAssembly modules, ExampleBase64 the
// example folder); see build.mjs.
/* global WorkerSource, ModuleBase64, MailModuleBase64, ExampleBase64, MaxInputBytes, decodeCp437,
   fflate */
'use strict';

const FolderExtensions = ['SAV', 'CNF', 'IDX', 'TMP', 'SWP'];
// The files that name a folder to refolder-mail; a .tmp or .swp is only looked at beside them.
const FolderArguments = ['SAV', 'CNF', 'IDX'];

const ExitMeanings = {
  0: 'done (or the usage line shown)',
  3: 'no files found: no .sav file matches the folders to convert',
  4: 'the first line of an .idx file is not a message count',
  5: 'a .tmp file is left from an earlier run: remove or rename it',
  6: 'a path without a folder name',
  7: 'a file operation failed',
  8: 'the folder is full: it can hold no more than 65535 messages',
  255: 'cancelled, as by a keyboard break',
};

const $ = (id) => document.getElementById(id);

// What the page has been given: a directory it may write into, or files it may only read.
const source = { kind: 'none', directory: null, name: '', files: new Map() };
let run = null;  // the conversion going on: {job, snapshot, output}
let last = null;  // the last conversion that ended: {code, files, removed, snapshot}

function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toUpperCase();
}

function baseOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

function isFolderFile(name) {
  return FolderExtensions.includes(extensionOf(name)) && !name.includes('/');
}

function mebibytes(bytes) {
  return `${(bytes / 1048576).toFixed(bytes < 10 * 1048576 ? 1 : 0)} MiB`;
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function element(tag, properties = {}, children = []) {
  const made = document.createElement(tag);
  Object.assign(made, properties);
  for (const child of children) made.append(child);
  return made;
}

function plural(count, one, many = `${one}s`) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

// --- Running a program ----------------------------------------------------------------------

const Modules = { refolder: ModuleBase64, 'refolder-mail': MailModuleBase64 };
const compiled = {};
let workerAddress = null;

function compileModule(program) {
  if (!compiled[program]) compiled[program] = WebAssembly.compile(bytesOf(Modules[program]));
  return compiled[program];
}

// The directory the programs see the files in: the picked directory's name when it is a plain
// DOS name, FOLDER otherwise.
function directoryName() {
  return /^[A-Za-z0-9_-]{1,8}$/.test(source.name) ? `/${source.name}` : '/FOLDER';
}

class Cancelled extends Error {}

let spareWorker = null;

// A worker that has read its script and waits for its one run; the next one starts reading
// meanwhile.
function takeWorker() {
  const worker = spareWorker || newWorker();
  spareWorker = newWorker();
  return worker;
}

function newWorker() {
  if (!workerAddress) {
    workerAddress = URL.createObjectURL(new Blob([WorkerSource], { type: 'text/javascript' }));
  }
  return new Worker(workerAddress);
}

// Runs a program once in a worker of its own on the files ({name, file, readOnly}); take says
// what comes back (worker.js). Gives {done: a promise of the exit message, cancel()}.
function startProgram(program, { args, inputs, take, onOutput }) {
  const worker = takeWorker();
  let settle = null;
  const done = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  const end = (how, value) => {
    if (!settle) return;
    worker.terminate();
    settle[how](value);
    settle = null;
  };
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'output') {
      if (onOutput) onOutput(message.bytes);
    } else if (message.type === 'exit') {
      end('resolve', message);
    } else if (message.type === 'failed') {
      end('reject', new Error(message.message));
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    end('reject', new Error(event.message || 'the worker stopped'));
  };
  compileModule(program).then((module) => {
    if (!settle) return;
    worker.postMessage({ program, module, args, directory: directoryName(), inputs, take });
  }, (error) => end('reject', error));
  return { done, cancel: () => end('reject', new Cancelled('cancelled')) };
}

// --- Taking files ---------------------------------------------------------------------------

// The folder files of a directory, by name: {file, size, lastModified}.
async function readDirectory(directory) {
  const found = new Map();
  for await (const [name, handle] of directory.entries()) {
    if (handle.kind !== 'file' || !isFolderFile(name)) continue;
    const file = await handle.getFile();
    found.set(name, { file, size: file.size, lastModified: file.lastModified });
  }
  return found;
}

async function takeDirectory(directory) {
  source.kind = 'directory';
  source.directory = directory;
  source.name = directory.name;
  source.files = await readDirectory(directory);
  last = null;
  showFiles([]);
  openFolders(filesOf(source.files), 'chosen');
}

function takeFiles(fileList) {
  const ignored = [];
  source.kind = 'files';
  source.directory = null;
  source.name = '';
  source.files = new Map();
  for (const file of fileList) {
    if (!isFolderFile(file.name)) {
      ignored.push(file.name);
      continue;
    }
    source.files.set(file.name, { file, size: file.size, lastModified: file.lastModified });
  }
  last = null;
  showFiles(ignored);
  openFolders(filesOf(source.files), 'chosen');
}

// The files alone, by name.
function filesOf(taken) {
  return new Map([...taken].map(([name, { file }]) => [name, file]));
}

function totalSize(files) {
  let total = 0;
  for (const { size } of files.values()) total += size;
  return total;
}

function tooLarge(files) {
  const total = totalSize(files);
  if (total <= MaxInputBytes) return '';
  return `These files come to ${mebibytes(total)}, more than the ${mebibytes(MaxInputBytes)} ` +
    'that this page converts at once. Convert fewer folders at a time, or use the refolder ' +
    'program itself, which takes folders of any size.';
}

function showFiles(ignored) {
  const table = $('file-table');
  const body = table.tBodies[0];
  body.replaceChildren();
  const names = [...source.files.keys()].sort();
  const uses = {
    SAV: 'OLX folder: read, converted', CNF: 'SPEED folder: read, added to',
    IDX: 'SPEED folder: read, added to', TMP: 'left by a stopped run: checked',
    SWP: 'left by a stopped run: checked',
  };
  for (const name of names) {
    const { size } = source.files.get(name);
    body.append(element('tr', {}, [
      element('td', { textContent: name }),
      element('td', { className: 'number', textContent: size.toLocaleString('en') }),
      element('td', { textContent: uses[extensionOf(name)] }),
    ]));
  }
  table.hidden = names.length === 0;
  const where = source.kind === 'directory' ? `in the directory ${source.name}` : 'chosen';
  $('file-caption').textContent = `${names.length} folder file(s) ${where}, ` +
    `${totalSize(source.files).toLocaleString('en')} bytes`;
  const notes = [];
  if (names.length === 0) notes.push('No folder files (.sav, .cnf, .idx, .tmp, .swp) among them.');
  if (ignored.length > 0) notes.push(`Not folder files, left aside: ${ignored.join(', ')}.`);
  const limit = tooLarge(source.files);
  if (limit) notes.push(limit);
  const status = $('files-status');
  status.textContent = notes.join(' ');
  status.classList.toggle('error', limit !== '');
  $('run').disabled = run !== null || limit !== '' ||
    !names.some((name) => extensionOf(name) === 'SAV');
  showAgain();
}

// --- The folders ----------------------------------------------------------------------------

// The folders on show: the files they are read from ({name: Blob}), whether those are the files
// chosen or what a conversion made of them, the folders refolder-mail listed, and the one open.
const shown = { files: new Map(), origin: 'chosen', folders: [], checked: false };
let listing = null;  // the jobs listing and checking the folders now
// The folders of the files chosen, with their findings, for the question before converting
// again; pending until their check has ended.
const question = { folders: [], pending: null, release: null };

function mailInputs(files) {
  return [...files].map(([name, file]) => ({ name, file, readOnly: true }));
}

function codePage() {
  return $('charset').value;
}

// The folder files to name to refolder-mail, each folder's files together, OLX first.
function folderArguments(files) {
  const rank = { SAV: 0, CNF: 1, IDX: 2 };
  return [...files.keys()].filter((name) => FolderArguments.includes(extensionOf(name)))
    .sort((a, b) => {
      const byName = baseOf(a).toUpperCase().localeCompare(baseOf(b).toUpperCase(), 'en');
      return byName || rank[extensionOf(a)] - rank[extensionOf(b)] || (a < b ? -1 : 1);
    });
}

// Lists the folders of the files with refolder-mail, and checks them; opens the folder whose
// path is openPath when there is one. The files chosen are the ones a conversion starts from:
// when an OLX folder among them has its SPEED folder beside it, the question before converting
// again waits for their check.
async function openFolders(files, origin, openPath = null) {
  const asking = origin === 'chosen';
  let mine = null;
  if (asking) {
    releaseQuestion();
    question.folders = [];
    if (hasPairs(files)) {
      mine = question.pending = new Promise((resolve) => {
        question.release = resolve;
      });
    }
  }
  const completed = await listFolders(files, origin, openPath);
  if (asking && completed) question.folders = shown.folders;
  if (asking && question.pending === mine) releaseQuestion();
  showAgain();
}

// Whether an OLX folder among the files has a SPEED folder of its name beside it.
function hasPairs(files) {
  const names = [...files.keys()];
  const speed = new Set(names.filter((name) => ['CNF', 'IDX'].includes(extensionOf(name)))
    .map((name) => baseOf(name).toUpperCase()));
  return names.some((name) => extensionOf(name) === 'SAV' && speed.has(baseOf(name).toUpperCase()));
}

function releaseQuestion() {
  if (question.release) question.release();
  question.release = null;
  question.pending = null;
}

// Gives true when it ended, false when another listing took its place.
async function listFolders(files, origin, openPath) {
  const state = (name) => {
    $('folders').dataset.state = name;
  };
  if (listing) for (const job of listing) job.cancel();
  listing = null;
  shown.files = files;
  shown.origin = origin;
  shown.folders = [];
  shown.checked = false;
  closeFolder();
  const names = folderArguments(files);
  $('folders').hidden = files.size === 0;
  $('folder-table').tBodies[0].replaceChildren();
  $('folder-notes').hidden = true;
  const status = $('folders-status');
  status.classList.remove('error');
  if (names.length === 0) {
    status.textContent = files.size === 0 ? '' : 'No folder among these files: an OLX folder is ' +
      'a .sav file, a SPEED folder a .cnf file with its .idx file.';
    $('folder-table').hidden = true;
    state('checked');
    return true;
  }
  state('reading');
  status.textContent = `Reading ${plural(names.length, 'folder file')}…`;
  const inputs = mailInputs(files);
  const options = ['--charset', codePage()];
  const list = startProgram('refolder-mail',
    { args: ['list', '--json', ...options, ...names], inputs, take: 'listing' });
  const jobs = [list];
  listing = jobs;
  let listed;
  try {
    listed = await list.done;
  } catch (error) {
    if (error instanceof Cancelled) return false;
    listing = null;
    status.textContent = `The folders could not be read in this page: ${error.message}.`;
    status.classList.add('error');
    state('checked');
    return true;
  }
  if (listing !== jobs) return false;
  shown.folders = listed.json ? listed.json.folders : [];
  for (const folder of shown.folders) folder.messages = unpackMessages(folder.messages);
  showNotes(listed.errors);
  status.textContent = describeFolders(origin);
  showFolders();
  // One folder opens at once; of more, the one asked for.
  const opening = shown.folders.length === 1 ? shown.folders[0]
    : shown.folders.find((each) => each.path === openPath);
  if (opening) openFolder(opening);
  state('listed');
  // The check reads every folder whole: it starts once the table is there.
  const check = startProgram('refolder-mail',
    { args: ['check', '--json', ...options, ...names], inputs, take: 'json' });
  jobs.push(check);
  let checked = null;
  try {
    checked = await check.done;
  } catch (error) {
    if (error instanceof Cancelled) return false;
  }
  if (listing !== jobs) return false;
  listing = null;
  applyFindings(checked);
  state('checked');
  return true;
}

// A folder's messages as the worker packed them, as list --json gives each.
function unpackMessages(packed) {
  const texts = {};
  for (const field of ['date', 'time', 'date_text', 'time_text', 'from', 'to', 'subject']) {
    texts[field] = packed.count === 0 ? [] : packed[field].split('\ud800');
  }
  const messages = new Array(packed.count);
  for (let i = 0; i < packed.count; i++) {
    messages[i] = {
      entry: packed.entry[i],
      read: (packed.flags[i] & 1) !== 0,
      private: (packed.flags[i] & 2) !== 0,
      date: texts.date[i] || null,
      time: texts.time[i] || null,
      date_text: texts.date_text[i],
      time_text: texts.time_text[i],
      from: texts.from[i],
      to: texts.to[i],
      subject: texts.subject[i],
    };
  }
  return messages;
}

function describeFolders(origin) {
  const count = shown.folders.length;
  const folders = plural(count, 'folder');
  if (origin === 'converted') {
    return `${folders} as the converter left them: these are the files to write back or ` +
      'download (section 4).';
  }
  return count === 0 ? 'No folder could be read: see the notes below.'
    : `${folders} among the files chosen: open one to read its messages, or to export it.`;
}

// What refolder-mail said on its standard error: folders it refused, files it skipped.
function showNotes(errors) {
  const notes = $('folder-notes');
  notes.textContent = errors;
  notes.hidden = errors === '';
}

function kindOf(folder) {
  return folder.format === 'speed' ? 'SPEED (.cnf and .idx)' : 'OLX (.sav)';
}

function showFolders() {
  const table = $('folder-table');
  const body = table.tBodies[0];
  body.replaceChildren();
  table.hidden = shown.folders.length === 0;
  $('folder-caption').textContent = shown.origin === 'converted'
    ? 'The folders after the conversion' : 'The folders among the files';
  for (const folder of shown.folders) {
    const open = element('button', { type: 'button', className: 'quiet', textContent: 'Open' });
    open.setAttribute('aria-label', `Open ${folder.path}`);
    open.addEventListener('click', () => openFolder(folder));
    folder.checkCell = element('td', { className: 'findings' });
    folder.row = element('tr', {}, [
      element('th', { scope: 'row', textContent: folder.path }),
      element('td', { textContent: kindOf(folder) }),
      element('td', {
        className: 'number', textContent: folder.messages.length.toLocaleString('en'),
      }),
      folder.checkCell,
      element('td', {}, [open]),
    ]);
    showFindings(folder);
    body.append(folder.row);
  }
}

const WeightNames = {
  loses: 'Mail lost', twice: 'Mail twice', changes: 'Changes', departure: 'Note',
  problem: 'Problem',
};

// The problems the listing met and the check's findings, each with what to do.
function showFindings(folder) {
  const items = [];
  for (const problem of folder.problems || []) {
    const { text, file, offset } = problem;
    items.push({ weight: 'problem', text, file, offset });
  }
  for (const finding of folder.findings || []) items.push(finding);
  const cell = folder.checkCell;
  cell.replaceChildren();
  if (items.length === 0) {
    cell.textContent = shown.checked ? 'Nothing found' : '';
    return;
  }
  const list = element('ul');
  for (const item of items) {
    const at = Number.isInteger(item.offset) ? ` at ${item.offset.toLocaleString('en')}` : '';
    const where = item.file ? ` (${item.file}${at})` : '';
    const entry = element('li', { className: `weight-${item.weight}` }, [
      element('strong', { textContent: `${WeightNames[item.weight] || item.weight}: ` }),
      element('span', { className: 'finding-text', textContent: item.text }), `${where}.`,
    ]);
    entry.dataset.weight = item.weight;
    if (item.kind) entry.dataset.kind = item.kind;
    if (item.advice) {
      entry.append(' ', element('em', { textContent: 'What to do: ' }),
        element('span', { className: 'finding-advice', textContent: item.advice }));
    }
    list.append(entry);
  }
  cell.append(list);
}

function applyFindings(checked) {
  // A check that could not run leaves the column to the listing's own problems.
  if (!checked || !checked.json || !Array.isArray(checked.json.folders)) return;
  shown.checked = true;
  const byPath = new Map(checked.json.folders.map((each) => [each.path, each.findings || []]));
  for (const folder of shown.folders) {
    folder.findings = byPath.get(folder.path) || [];
    if (folder.checkCell) showFindings(folder);
  }
}

// --- One folder's messages ------------------------------------------------------------------

const Overscan = 15;

// The open folder: its messages, the order shown (indexes into them), how they are sorted, and
// the rows in the table now (by their place in the order, from first to end).
const view = {
  folder: null, messages: [], searchText: null, keys: {}, order: [],
  sort: { key: 'entry', up: true },
  rowHeight: 0, first: 0, end: 0, rows: new Map(), frame: 0,
};

function openFolder(folder) {
  view.folder = folder;
  view.messages = folder.messages;
  view.keys = {};
  view.searchText = null;
  view.sort = { key: 'entry', up: true };
  $('message-search').value = '';
  $('folder-view').hidden = false;
  $('folder-view-heading').textContent =
    `${folder.path}: ${kindOf(folder)}, ${plural(folder.messages.length, 'message')}`;
  $('message-caption').textContent = `The messages of ${folder.path}`;
  for (const each of shown.folders) each.row?.classList.toggle('open', each === folder);
  showExport(folder);
  arrange();
  $('folder-view-heading').scrollIntoView({ block: 'nearest' });
}

function closeFolder() {
  if (exporting) cancelExport();
  view.folder = null;
  view.messages = [];
  view.order = [];
  $('folder-view').hidden = true;
  clearRows();
}

// The order of the messages by key, ties in the folder's order; undated messages go last
// whichever way the dates run.
function sorted(order, key, up) {
  const messages = view.messages;
  const direction = up ? 1 : -1;
  if (key === 'entry') return up ? order : order.reverse();
  if (key === 'date') {
    view.keys.date ||= messages.map((message) =>
      (message.date ? `${message.date} ${message.time || ''}` : ''));
    const keys = view.keys.date;
    return order.sort((a, b) => (keys[a] === '') - (keys[b] === '') ||
      direction * (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0) || a - b);
  }
  const keys = sortKeys(key);
  return order.sort((a, b) => direction * (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0) ||
    a - b);
}

// What a name or subject sorts by: without letter case and accents, and with each run of digits
// as a number, so that "Part 9" comes before "Part 10". Made once a folder and field: a collator
// takes half a second over 65,535 messages, and the page would stand still meanwhile.
function sortKeys(field) {
  if (!view.keys[field]) {
    view.keys[field] = view.messages.map((message) => message[field].normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '').toLowerCase()
      .replace(/\d+/g, (digits) => digits.replace(/^0+(?=\d)/, '').padStart(12, '0')));
  }
  return view.keys[field];
}

// Filters by the search box and sorts; then shows the rows from the top.
function arrange() {
  const query = $('message-search').value.trim().toLowerCase();
  const all = view.messages.map((_, i) => i);
  // What a search looks in, made at the first search of a folder.
  if (query && !view.searchText) {
    view.searchText = view.messages.map((message) =>
      `${message.from}\n${message.to}\n${message.subject}`.toLowerCase());
  }
  const { key, up } = view.sort;
  view.order = sorted(query ? all.filter((i) => view.searchText[i].includes(query)) : all, key, up);
  for (const header of document.querySelectorAll('#message-table th[data-sort]')) {
    if (header.dataset.sort !== key) header.removeAttribute('aria-sort');
    else header.setAttribute('aria-sort', up ? 'ascending' : 'descending');
  }
  const total = view.messages.length;
  $('message-count').textContent = query
    ? `${plural(view.order.length, 'message')} of ${total.toLocaleString('en')} match`
    : plural(total, 'message');
  $('message-table').setAttribute('aria-rowcount', String(view.order.length + 1));
  clearRows();
  $('message-scroll').scrollTop = 0;
  renderRows();
}

function clearRows() {
  view.rows = new Map();
  view.first = 0;
  view.end = 0;
  $('message-table').tBodies[0].replaceChildren(spacer('above'), spacer('below'));
}

function spacer(where) {
  const row = element('tr', { className: `spacer ${where}` }, [element('td', { colSpan: 8 })]);
  row.setAttribute('aria-hidden', 'true');
  return row;
}

function statusOf(message) {
  return `${message.read ? 'read' : 'unread'}${message.private ? ', private' : ''}`;
}

function messageRow(message, position) {
  const read = element('button', { type: 'button', className: 'quiet', textContent: 'Read' });
  read.setAttribute('aria-label', `Read message ${message.entry}: ${visible(message.subject)}`);
  read.addEventListener('click', () => readMessage(view.folder, message, read));
  const row = element('tr', { className: 'message' }, [
    element('td', { className: 'number', textContent: String(message.entry) }),
    element('td', { textContent: statusOf(message) }),
    element('td', { className: 'field', textContent: message.date ?? visible(message.date_text) }),
    element('td', { className: 'field', textContent: message.time ?? visible(message.time_text) }),
    element('td', { className: 'field', textContent: visible(message.from) }),
    element('td', { className: 'field', textContent: visible(message.to) }),
    element('td', { className: 'field subject', textContent: visible(message.subject) }),
    element('td', {}, [read]),
  ]);
  row.setAttribute('aria-rowindex', String(position + 2));
  return row;
}

// Renders only the rows in view and a few around them; the spacers above and below stand for
// the others. Rows that stay in view are left where they are, so that a button keeps the focus.
function renderRows() {
  view.frame = 0;
  const scroller = $('message-scroll');
  const body = $('message-table').tBodies[0];
  const above = body.firstChild;
  const below = body.lastChild;
  const order = view.order;
  if (view.rowHeight === 0 && order.length > 0) {
    const probe = messageRow(view.messages[order[0]], 0);
    body.insertBefore(probe, below);
    view.rowHeight = probe.getBoundingClientRect().height;
    probe.remove();
  }
  const height = view.rowHeight || 32;
  const first = Math.max(0, Math.floor(scroller.scrollTop / height) - Overscan);
  const inView = Math.ceil(scroller.clientHeight / height);
  const end = Math.min(order.length, first + inView + 2 * Overscan);
  for (const [position, row] of view.rows) {
    if (position < first || position >= end) {
      row.remove();
      view.rows.delete(position);
    }
  }
  const keptFirst = Math.max(first, view.first);
  const keptEnd = Math.min(end, view.end);
  const kept = keptFirst < keptEnd ? view.rows.get(keptFirst) : below;
  for (let position = first; position < end; position++) {
    if (view.rows.has(position)) continue;
    const row = messageRow(view.messages[order[position]], position);
    view.rows.set(position, row);
    body.insertBefore(row, position < keptFirst ? kept : below);
  }
  view.first = first;
  view.end = end;
  above.firstChild.style.height = `${first * height}px`;
  below.firstChild.style.height = `${(order.length - end) * height}px`;
}

function onScroll() {
  if (!view.frame) view.frame = requestAnimationFrame(renderRows);
}

function sortBy(key) {
  const { sort } = view;
  view.sort = { key, up: sort.key === key ? !sort.up : true };
  arrange();
}

// Text from a folder as the page shows it: controls as their pictures, as refolder-mail shows
// them on a terminal; in a message's body, line breaks and tabs stay.
function visible(text, body = false) {
  return text.replace(body ? /[\u0000-\u0008\u000b-\u001f\u007f]/g : /[\u0000-\u001f\u007f]/g,
    (c) => String.fromCharCode(c === '\u007f' ? 0x2421 : 0x2400 + c.charCodeAt(0)))
    .replace(/[\u0080-\u009f]/g, '\ufffd');
}

let reading = null;  // the show of the message in the dialog

async function readMessage(folder, message, opener) {
  const dialog = $('message-dialog');
  $('message-title').textContent =
    `${folder.path}, message ${message.entry}: ${visible(message.subject)}`;
  $('message-header').replaceChildren();
  $('message-text').textContent = 'Reading the message…';
  const job = startProgram('refolder-mail', {
    args: ['show', '--json', '--charset', codePage(), folder.path, String(message.entry)],
    inputs: mailInputs(shown.files), take: 'json',
  });
  reading = job;
  dialog.addEventListener('close', () => {
    job.cancel();
    if (opener.isConnected) opener.focus();
    else $('message-search').focus();
  }, { once: true });
  dialog.showModal();
  $('message-text').focus();
  let result;
  try {
    result = await job.done;
  } catch (error) {
    if (error instanceof Cancelled) return;
    $('message-text').textContent = `The message could not be read in this page: ${error.message}.`;
    return;
  }
  if (reading !== job) return;
  const shownMessage = result.json && result.json.messages[0];
  if (!shownMessage) {
    $('message-text').textContent = result.errors || 'The message could not be read.';
    return;
  }
  const date = shownMessage.date && shownMessage.time
    ? `${shownMessage.date} ${shownMessage.time}`
    : `${shownMessage.date_text} ${shownMessage.time_text}`.trim();
  const fields = [
    ['From', shownMessage.from], ['To', shownMessage.to], ['Subject', shownMessage.subject],
    ['Date', date], ['Number', shownMessage.number], ['Reply to', shownMessage.reply_to],
    ['Board', shownMessage.board],
    ['Conference', `${shownMessage.conference_number} ${shownMessage.conference_name}`.trim()],
    ['Status', statusOf(shownMessage)],
  ];
  const header = $('message-header');
  for (const [name, value] of fields) {
    if (value === '' && name === 'Reply to') continue;
    header.append(element('dt', { textContent: name }),
      element('dd', { textContent: visible(value) }));
  }
  $('message-text').textContent = visible(shownMessage.body, true);
  if (result.errors) $('message-text').textContent += `\n${result.errors}`;
}

// --- Export ---------------------------------------------------------------------------------

const ExportFormats = [
  {
    format: 'mbox', button: 'Download as mbox', zip: false,
    help: 'One file of all the messages. Thunderbird: close it, copy the file into the ' +
      'directory of its Local Folders (Account Settings, Local Folders, Local Directory) and ' +
      'start it again: the file shows as a folder; or import it with the ImportExportTools NG ' +
      'add-on. Apple Mail: File, Import Mailboxes, Files in mbox format, and choose the ' +
      'directory that holds the file.',
  },
  {
    format: 'eml', button: 'Download as .eml files (zip)', zip: true,
    help: 'One file a message, in a zip. Unpack it: Thunderbird and Apple Mail open an .eml file ' +
      'with a double click, and file the messages into a folder when the files are dragged onto ' +
      'it.',
  },
  {
    format: 'maildir', button: 'Download as a Maildir (zip)', zip: true,
    help: 'For Unix-like systems: mutt, neomutt, notmuch, or Dovecot to serve it to any mail ' +
      'program. Unpack it with unzip, which gives each message its date; Thunderbird and Apple ' +
      'Mail do not read a Maildir themselves.',
  },
];

let exporting = null;  // the export going on: {job, button}

function showExport(folder) {
  if (exporting) cancelExport();
  const panel = $('export');
  panel.replaceChildren();
  panel.append(element('h4', { textContent: 'Export this folder for the mail programs of today' }),
    element('p', {
      className: 'help',
      textContent: `In the code page chosen above (${codePage()}). Dates have no zone on the ` +
        'boards of old: they are given as they stand.',
    }));
  const list = element('ul', { className: 'export-formats' });
  for (const { format, button, help } of ExportFormats) {
    const start = element('button', { type: 'button', textContent: button });
    start.dataset.format = format;
    start.addEventListener('click', () => exportFolder(folder, format, start));
    list.append(element('li', {}, [start, element('p', { className: 'help', textContent: help })]));
  }
  const cancel = element('button', {
    type: 'button', id: 'export-cancel', className: 'quiet', textContent: 'Cancel the export',
    disabled: true,
  });
  cancel.addEventListener('click', cancelExport);
  panel.append(list, element('div', { className: 'choices' }, [cancel]),
    element('p', { id: 'export-status', role: 'status' }),
    element('ul', { id: 'export-downloads' }));
}

function setExporting(job, button) {
  exporting = job ? { job, button } : null;
  for (const each of $('export').querySelectorAll('button[data-format]')) each.disabled = !!job;
  $('export-cancel').disabled = !job;
}

function cancelExport() {
  if (!exporting) return;
  exporting.job.cancel();
  setExporting(null);
  $('export-status').textContent = 'The export was cancelled.';
}

async function exportFolder(folder, format, button) {
  if (exporting) return;
  const { zip } = ExportFormats.find((each) => each.format === format);
  const status = $('export-status');
  status.classList.remove('error');
  status.textContent = `Exporting ${folder.path}…`;
  const job = startProgram('refolder-mail', {
    args: ['export', `--${format}`, '--charset', codePage(), '/out', folder.path],
    inputs: mailInputs(shown.files), take: { out: '/out', zip },
  });
  setExporting(job, button);
  let result;
  try {
    result = await job.done;
  } catch (error) {
    if (error instanceof Cancelled) return;
    setExporting(null);
    status.textContent = `The export could not finish in this page: ${error.message}.`;
    status.classList.add('error');
    return;
  }
  setExporting(null);
  const notes = result.errors.trim();
  const made = zip ? result.zip && result.zip.length > 22 : result.files.length > 0;
  if (!made) {
    status.textContent = `Nothing was exported. ${notes}`;
    status.classList.add('error');
    return;
  }
  const name = zip ? `${folder.name}-${format}.zip` : result.files[0].path;
  const data = zip ? result.zip : result.files[0].data;
  const link = downloadLink(name, data, `${name} (${data.length.toLocaleString('en')} bytes)`,
    zip ? 'application/zip' : 'application/mbox');
  const item = element('li', {}, [link]);
  const note = renamedNote(name, 'Rename it after the download where the name matters.');
  if (note) item.append(note);
  $('export-downloads').replaceChildren(item);
  status.classList.toggle('error', result.code !== 0);
  status.textContent = result.code === 0 ? `Exported ${folder.path}:`
    : `Exported what reads cleanly of ${folder.path}; refolder-mail says: ${notes}`;
  link.click();
}

// --- Converting -----------------------------------------------------------------------------

// The argument as DOS cut its command tail: at blanks, tabs and every byte up to 0x20.
function argumentsOf(text) {
  return text.split(/[\u0000-\u0020]+/).filter((word) => word !== '');
}

// Whether the converter's argument takes the .sav file of this name: its name part against the
// pattern as DOS matches one (a "*" takes the rest of the name, a "?" one character or none).
// A directory in front is not looked at: the question is asked rather than missed.
function takesFolder(argument, name) {
  const start = Math.max(argument.lastIndexOf('\\'), argument.lastIndexOf(':')) + 1;
  const pattern = argument.slice(start).toUpperCase();
  const dot = pattern.indexOf('.');
  const want = (dot < 0 ? pattern : pattern.slice(0, dot)).slice(0, 8);
  const have = baseOf(name).toUpperCase();
  if (want === '') return false;
  for (let i = 0; i < 8; i++) {
    const w = want[i];
    if (w === '*') return true;
    if (w === undefined) return i >= have.length;
    if (w !== '?' && w !== have[i]) return false;
  }
  return have.length <= 8;
}

// The check's findings that the messages of the .sav files this run would convert are in their
// SPEED folders already. They come from the check of the files chosen: a conversion in this page
// always starts from those, whatever it made of them before.
function convertedAlready() {
  const words = argumentsOf($('argument').value);
  if (words.length !== 1) return [];
  const found = [];
  for (const folder of question.folders) {
    if (folder.format !== 'olx' || !takesFolder(words[0], folder.path)) continue;
    for (const finding of folder.findings || []) {
      if (Number.isInteger(finding.in) && finding.in > 0) found.push({ folder, finding });
    }
  }
  return found;
}

// The Convert button says how many messages are converted already.
function showAgain() {
  const button = $('run');
  const again = convertedAlready();
  if (again.length === 0) {
    button.textContent = 'Convert';
    return;
  }
  let inCount = 0;
  let ofCount = 0;
  for (const { finding } of again) {
    inCount += finding.in;
    ofCount += finding.of;
  }
  button.textContent = `Convert again (${inCount.toLocaleString('en')} of ` +
    `${ofCount.toLocaleString('en')} messages converted already)`;
}

// Asks before a run that would add messages a second time; true to go on.
function askAgain(again) {
  const dialog = $('again-dialog');
  const text = $('again-text');
  text.replaceChildren();
  text.append('The SPEED folders hold messages of these folders already:');
  const list = element('ul');
  for (const { folder, finding } of again) {
    list.append(element('li', { textContent: `${folder.path}: ${finding.text}.` }));
  }
  text.append(list, 'The converter adds every message of a folder behind those already there, ' +
    'so these would be there twice. Convert again?');
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'convert'),
      { once: true });
  });
}

function setRunning(running) {
  $('run').disabled = running;
  $('cancel').disabled = !running;
  for (const id of ['pick-directory', 'file-input', 'use-example', 'argument']) {
    $(id).disabled = running;
  }
}

let starting = false;  // a run waits for the check, or for the answer to the question

async function startRun() {
  if (run || starting) return;
  starting = true;
  let go = true;
  try {
    while (question.pending) {
      $('exit-status').textContent = 'Checking the folders first…';
      await question.pending;
    }
    const again = convertedAlready();
    if (again.length > 0) go = await askAgain(again);
  } finally {
    starting = false;
  }
  if (!go) {
    $('exit-status').textContent = 'Nothing was converted.';
    $('exit-status').classList.remove('error');
    return;
  }
  const consoleText = $('console');
  consoleText.textContent = '';
  $('exit-status').textContent = '';
  $('exit-status').classList.remove('error');
  $('results').hidden = true;
  for (const link of $('downloads').querySelectorAll('a[href^="blob:"]')) {
    URL.revokeObjectURL(link.href);
  }
  $('downloads').replaceChildren();
  last = null;

  // What the converter gets is read now: the run compares it with the disk before writing back.
  let snapshot = source.files;
  if (source.kind === 'directory') {
    try {
      snapshot = await readDirectory(source.directory);
    } catch (error) {
      $('exit-status').textContent = `The directory could not be read: ${error.message}`;
      return;
    }
  }
  const limit = tooLarge(snapshot);
  if (limit) {
    $('exit-status').textContent = limit;
    $('exit-status').classList.add('error');
    return;
  }

  const inputs = [...snapshot].map(([name, { file }]) => ({
    name, file, readOnly: extensionOf(name) === 'SAV',
  }));
  const job = startProgram('refolder', {
    args: argumentsOf($('argument').value), inputs, take: 'changes',
    onOutput: (bytes) => {
      consoleText.textContent += decodeCp437(bytes);
      consoleText.scrollTop = consoleText.scrollHeight;
    },
  });
  // A listing or a check still at work would share the machine with the run: it is made again
  // once the run has ended.
  const relist = listing !== null;
  if (relist) {
    for (const each of listing) each.cancel();
    listing = null;
    $('folders-status').textContent = 'The folders are read again once the conversion has ended.';
  }
  run = { job, snapshot, relist };
  setRunning(true);
  let message;
  try {
    message = await job.done;
  } catch (error) {
    if (error instanceof Cancelled) return;  // cancelRun said what happened
    const relist = endRun();
    failRun(error.message);
    if (relist) relistChosen();
    return;
  }
  finishRun(message, snapshot, endRun());
}

// Ends the run; gives true when the folders of the files chosen are to be read again.
function endRun() {
  if (!run) return false;
  const { relist } = run;
  run = null;
  setRunning(false);
  showFiles([]);
  return relist;
}

function relistChosen() {
  openFolders(filesOf(source.files), 'chosen', view.folder ? view.folder.path : null);
}

function showExit(code) {
  const status = $('exit-status');
  const meaning = ExitMeanings[code] || 'an unknown code';
  status.textContent = `Exit code ${code}: ${meaning}.`;
  status.classList.toggle('error', code !== 0);
}

function cancelRun() {
  if (!run) return;
  run.job.cancel();
  const relist = endRun();
  showExit(255);
  $('exit-status').textContent += ' Nothing was written back; your files are as they were.';
  if (relist) relistChosen();
}

function failRun(message) {
  const status = $('exit-status');
  status.textContent = `The converter could not finish in this page: ${message}. ` +
    'Nothing was written back. A browser tab that runs short of memory stops this way: ' +
    'convert fewer folders at a time.';
  status.classList.add('error');
}

function finishRun(message, snapshot, relist) {
  const { code, files, removed } = message;
  last = { code, files, removed, snapshot, written: false };
  showExit(code);
  showResults();
  if (code !== 0) {
    if (relist) relistChosen();
    return;
  }
  // The folders as the run left them, with the first SPEED folder it wrote open: its path is the
  // name that the listing gives it, the first of its files named.
  const after = filesOf(snapshot);
  for (const name of removed) after.delete(name);
  for (const { name, data } of files) after.set(name, new Blob([data]));
  const wrote = new Set(files.filter(({ name }) => ['CNF', 'IDX'].includes(extensionOf(name)))
    .map(({ name }) => baseOf(name).toUpperCase()));
  const opened = folderArguments(after).find((name) =>
    extensionOf(name) !== 'SAV' && wrote.has(baseOf(name).toUpperCase()));
  openFolders(after, 'converted', opened || null);
}

// --- Giving the files back ------------------------------------------------------------------

// The .cnf files first and the .idx files last: an index never points at text not yet there.
function writingOrder(files) {
  const rank = (name) => ({ CNF: 0, IDX: 2 }[extensionOf(name)] ?? 1);
  return [...files].sort((a, b) => rank(a.name) - rank(b.name) || (a.name < b.name ? -1 : 1));
}

// A link that downloads data as name, made when it is first clicked.
function downloadLink(name, data, text, type = 'application/octet-stream') {
  const link = element('a', { href: '#', download: name, textContent: text });
  link.addEventListener('click', () => {
    if (link.href.startsWith('blob:')) return;
    link.href = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
  });
  return link;
}

// Browsers (Chromium among them) save a download whose name begins with "~" under "_" instead.
function renamedNote(name, keeps) {
  if (!name.startsWith('~')) return null;
  return element('span', {
    className: 'renamed',
    textContent: ` Your browser may save this file as ${name.replace(/^~/, '_')}: browsers do ` +
      `not let a download's name begin with ~. ${keeps}`,
  });
}

function showResults() {
  const { code, files } = last;
  $('results').hidden = false;
  const list = $('downloads');
  list.replaceChildren();
  const canWrite = code === 0 && source.kind === 'directory' && files.length > 0;
  for (const { name, data } of writingOrder(files)) {
    const item = element('li', {}, [
      downloadLink(name, data, `${name} (${data.length.toLocaleString('en')} bytes)`),
    ]);
    const note = renamedNote(name, 'SPEED finds no folder of another name: give it back its ' +
      `name, or take ${canWrite ? 'the write-back into the directory or ' : ''}the zip below, ` +
      'which keep the name.');
    if (note) item.append(note);
    list.append(item);
  }
  $('download-zip').hidden = files.length === 0;
  const writeBack = $('write-back');
  writeBack.hidden = !canWrite;
  writeBack.disabled = false;
  writeBack.textContent = `Write them into the directory ${source.name}`;
  const status = $('results-status');
  status.classList.toggle('error', code !== 0);
  if (code !== 0) {
    status.textContent = 'The run ended with an error, so nothing is written back. ' +
      (files.length > 0 ? 'Here is what the converter left, to look at:'
                        : 'The converter left no file behind.');
  } else if (files.length === 0) {
    status.textContent = 'The converter wrote no file.';
  } else if (source.kind === 'directory') {
    status.textContent = `${files.length} file(s) to write back into the directory ` +
      `${source.name}, or to download:`;
  } else {
    status.textContent = `${files.length} file(s) to download:`;
  }
}

// Why the disk no longer holds what the run read, one line a file; empty when it still does.
function changesOnDisk(before, now) {
  const changes = [];
  for (const [name, was] of before) {
    const is = now.get(name);
    if (!is) changes.push(`${name} is gone`);
    else if (is.size !== was.size) changes.push(`${name} changed size`);
    else if (is.lastModified !== was.lastModified) changes.push(`${name} changed its date`);
  }
  for (const name of now.keys()) if (!before.has(name)) changes.push(`${name} is new`);
  return changes;
}

async function writeBack() {
  if (!last || last.code !== 0 || last.written || source.kind !== 'directory') return;
  const button = $('write-back');
  const status = $('results-status');
  button.disabled = true;
  const directory = source.directory;
  try {
    if (directory.requestPermission &&
        await directory.requestPermission({ mode: 'readwrite' }) !== 'granted') {
      status.textContent = 'The browser did not allow writing into the directory: nothing was ' +
        'written. Download the files instead.';
      status.classList.add('error');
      button.disabled = false;
      return;
    }
    const changes = changesOnDisk(last.snapshot, await readDirectory(directory));
    if (changes.length > 0) {
      status.textContent = 'Nothing was written: the directory changed since the page read it ' +
        `(${changes.join('; ')}). Writing now could lose what changed. Download the files ` +
        'instead, or convert again.';
      status.classList.add('error');
      return;
    }
    for (const { name, data } of writingOrder(last.files)) {
      const handle = await directory.getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(data);
      await writable.close();
    }
    for (const name of last.removed) await directory.removeEntry(name);
    last.written = true;
    status.classList.remove('error');
    status.textContent = `Written into the directory ${source.name}: ` +
      `${writingOrder(last.files).map((file) => file.name).join(', ')}.`;
    source.files = await readDirectory(directory);
    showFiles([]);
    openFolders(filesOf(source.files), 'chosen', view.folder ? view.folder.path : null);
  } catch (error) {
    status.textContent = `Writing into the directory failed: ${error.message}. Download the ` +
      'files instead; the directory may hold some of them already.';
    status.classList.add('error');
  }
}

function downloadZip() {
  if (!last) return;
  const entries = {};
  for (const { name, data } of last.files) entries[name] = [data, { mtime: new Date() }];
  const button = $('download-zip');
  button.disabled = true;
  fflate.zip(entries, { level: 6 }, (error, zipped) => {
    button.disabled = false;
    if (error) {
      $('results-status').textContent = `The zip could not be made: ${error.message}`;
      return;
    }
    const link = element('a', {
      href: URL.createObjectURL(new Blob([zipped], { type: 'application/zip' })),
      download: 'refolder.zip',
    });
    document.body.append(link);
    link.click();
    link.remove();
  });
}

// --- Wiring ---------------------------------------------------------------------------------

function start() {
  if (typeof window.showDirectoryPicker === 'function') {
    const pick = $('pick-directory');
    pick.hidden = false;
    pick.addEventListener('click', async () => {
      let directory;
      try {
        directory = await window.showDirectoryPicker({ mode: 'readwrite' });
      } catch (error) {
        return;  // the user closed the picker
      }
      try {
        await takeDirectory(directory);
      } catch (error) {
        $('files-status').textContent = `The directory could not be read: ${error.message}`;
      }
    });
  }
  $('file-input').addEventListener('change', (event) => takeFiles(event.target.files));
  $('use-example').addEventListener('click', () => {
    takeFiles([new File([bytesOf(ExampleBase64)], 'mail.sav', { lastModified: Date.now() })]);
  });
  $('run-form').addEventListener('submit', (event) => {
    event.preventDefault();
    startRun();
  });
  $('argument').addEventListener('input', showAgain);
  $('cancel').addEventListener('click', cancelRun);
  $('write-back').addEventListener('click', writeBack);
  $('download-zip').addEventListener('click', downloadZip);
  $('charset').addEventListener('change', () => {
    openFolders(shown.files, shown.origin, view.folder ? view.folder.path : null);
  });
  $('message-search').addEventListener('input', arrange);
  $('message-scroll').addEventListener('scroll', onScroll, { passive: true });
  for (const header of document.querySelectorAll('#message-table th[data-sort]')) {
    header.querySelector('button').addEventListener('click', () => sortBy(header.dataset.sort));
  }
  document.addEventListener('keydown', (event) => {
    if (run && event.key === 'c' && event.ctrlKey && window.getSelection().isCollapsed) cancelRun();
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (!run && event.dataTransfer.files.length > 0) takeFiles(event.dataTransfer.files);
  });
  for (const program of Object.keys(Modules)) {
    compileModule(program).catch((error) =>
      failRun(`${program} could not be loaded (${error.message})`));
  }
  spareWorker = newWorker();
}

start();
