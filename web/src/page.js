// The page: takes a folder's files, runs the converter on them in a worker, shows what it printed
// and the messages of each folder it converted, and gives the files back.
//
// Built into one file together with the converter (WorkerSource holds Emscripten's loader and the
// worker, ModuleBase64 the WebAssembly module, ExampleBase64 the example folder); see build.mjs.
/* global WorkerSource, ModuleBase64, ExampleBase64, MaxInputBytes, decodeCp437, fflate */
'use strict';

const FolderExtensions = ['SAV', 'CNF', 'IDX', 'TMP', 'SWP'];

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
let run = null;  // the run going on: {worker, ...}
let last = null;  // the last run that ended: {code, files, removed, snapshot}
let compiled = null;

function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toUpperCase();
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
  showFiles([]);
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
  showFiles(ignored);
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
    'that this page takes at once. Convert fewer folders at a time, or use the refolder ' +
    'program itself, which takes folders of any size.';
}

function showFiles(ignored) {
  const table = $('file-table');
  const body = table.tBodies[0];
  body.replaceChildren();
  const names = [...source.files.keys()].sort();
  for (const name of names) {
    const { size } = source.files.get(name);
    const use = extensionOf(name) === 'SAV' ? 'saved folder, only read' : 'added to, or checked';
    body.append(element('tr', {}, [
      element('td', { textContent: name }),
      element('td', { className: 'number', textContent: size.toLocaleString('en') }),
      element('td', { textContent: use }),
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
  $('run').disabled = run !== null || limit !== '' || names.length === 0;
}

// --- Running --------------------------------------------------------------------------------

function compileModule() {
  if (!compiled) compiled = WebAssembly.compile(bytesOf(ModuleBase64));
  return compiled;
}

// The argument as DOS cut its command tail: at blanks, tabs and every byte up to 0x20.
function argumentsOf(text) {
  return text.split(/[\u0000-\u0020]+/).filter((word) => word !== '');
}

// The directory the converter sees the files in: the picked directory's name when it is a
// plain DOS name, FOLDER otherwise.
function directoryName() {
  return /^[A-Za-z0-9_-]{1,8}$/.test(source.name) ? `/${source.name}` : '/FOLDER';
}

function setRunning(running) {
  $('run').disabled = running;
  $('cancel').disabled = !running;
  for (const id of ['pick-directory', 'file-input', 'use-example', 'argument']) {
    $(id).disabled = running;
  }
}

async function startRun() {
  if (run) return;
  const consoleText = $('console');
  consoleText.textContent = '';
  $('exit-status').textContent = '';
  $('exit-status').classList.remove('error');
  $('results').hidden = true;
  for (const link of $('downloads').querySelectorAll('a[href^="blob:"]')) {
    URL.revokeObjectURL(link.href);
  }
  $('downloads').replaceChildren();
  $('folders').hidden = true;
  $('folder-tables').replaceChildren();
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

  const module = await compileModule();
  const worker = new Worker(URL.createObjectURL(
    new Blob([WorkerSource], { type: 'text/javascript' })));
  run = { worker, snapshot, output: [] };
  setRunning(true);
  const inputs = [...snapshot].map(([name, { file }]) => ({
    name, file, readOnly: extensionOf(name) === 'SAV',
  }));
  worker.onmessage = (event) => {
    const message = event.data;
    if (!run || run.worker !== worker) return;
    if (message.type === 'output') {
      run.output.push(message.bytes);
      consoleText.textContent += decodeCp437(message.bytes);
      consoleText.scrollTop = consoleText.scrollHeight;
    } else if (message.type === 'exit') {
      endRun();
      finishRun(message, snapshot);
    } else if (message.type === 'failed') {
      endRun();
      failRun(message.message);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (!run || run.worker !== worker) return;
    endRun();
    failRun(event.message || 'the worker stopped');
  };
  worker.postMessage({
    module, args: argumentsOf($('argument').value), directory: directoryName(), inputs,
  });
}

function endRun() {
  if (!run) return;
  run.worker.terminate();
  run = null;
  setRunning(false);
  showFiles([]);
}

function showExit(code) {
  const status = $('exit-status');
  const meaning = ExitMeanings[code] || 'an unknown code';
  status.textContent = `Exit code ${code}: ${meaning}.`;
  status.classList.toggle('error', code !== 0);
}

function cancelRun() {
  if (!run) return;
  endRun();
  showExit(255);
  $('exit-status').textContent += ' Nothing was written back; your files are as they were.';
}

function failRun(message) {
  const status = $('exit-status');
  status.textContent = `The converter could not finish in this page: ${message}. ` +
    'Nothing was written back. A browser tab that runs short of memory stops this way: ' +
    'convert fewer folders at a time.';
  status.classList.add('error');
}

function finishRun(message, snapshot) {
  const { code, files, removed, views } = message;
  last = { code, files, removed, views, snapshot, written: false };
  showExit(code);
  showResults();
  if (code === 0) showFolders();
}

// --- Giving the files back ------------------------------------------------------------------

// The .cnf files first and the .idx files last: an index never points at text not yet there.
function writingOrder(files) {
  const rank = (name) => ({ CNF: 0, IDX: 2 }[extensionOf(name)] ?? 1);
  return [...files].sort((a, b) => rank(a.name) - rank(b.name) || (a.name < b.name ? -1 : 1));
}

function showResults() {
  const { code, files } = last;
  $('results').hidden = false;
  const list = $('downloads');
  list.replaceChildren();
  for (const { name, data } of writingOrder(files)) {
    const link = element('a', {
      href: '#', download: name, textContent: `${name} (${data.length.toLocaleString('en')} bytes)`,
    });
    // The copy that a download needs is made when it is asked for, not for every file at once.
    link.addEventListener('click', () => {
      if (link.href.startsWith('blob:')) return;
      link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    });
    list.append(element('li', {}, [link]));
  }
  $('download-zip').hidden = files.length === 0;
  const writeBack = $('write-back');
  writeBack.hidden = !(code === 0 && source.kind === 'directory' && files.length > 0);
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

// --- The messages of each folder ------------------------------------------------------------

const CR = 13;
const LF = 10;

// The offsets at which the lines of bytes begin, from `from` on, at most `count` of them, and
// where the last one ends.
function lineStarts(bytes, from, count) {
  const starts = [];
  let at = from;
  while (at < bytes.length && starts.length < count) {
    starts.push(at);
    let end = bytes.indexOf(LF, at);
    if (end < 0) end = bytes.length - 1;
    at = end + 1;
  }
  return { starts, end: at };
}

function lineText(bytes, start) {
  let end = bytes.indexOf(LF, start);
  if (end < 0) end = bytes.length;
  if (end > start && bytes[end - 1] === CR) end -= 1;
  return decodeCp437(bytes, start, end);
}

const StatusMeanings = {
  ' ': 'unread', '-': 'read', '*': 'private, unread', '+': 'private, read',
};

// Every entry of an index, with what its block in the text file says.
function messagesOf(index, text) {
  const { starts } = lineStarts(index, 0, Infinity);
  const messages = [];
  for (let line = 1; line + 5 < starts.length; line += 6) {
    const offset = Number(lineText(index, starts[line]));
    const message = {
      number: messages.length + 1,
      offset,
      from: lineText(index, starts[line + 1]).trimEnd(),
      to: lineText(index, starts[line + 2]).trimEnd(),
      subject: lineText(index, starts[line + 4]).trimEnd(),
      status: '?', date: '', time: '',
    };
    if (text && Number.isInteger(offset) && offset < text.length) {
      const block = lineStarts(text, offset, 6).starts;
      if (block.length === 6) {
        const status = lineText(text, block[0]).charAt(0);
        message.status = StatusMeanings[status] || status;
        message.date = lineText(text, block[4]);
        message.time = lineText(text, block[5]);
      }
    }
    messages.push(message);
  }
  return messages;
}

// The block of a message: its eight header lines and as many more as the eighth says.
function blockText(text, offset) {
  const header = lineStarts(text, offset, 8);
  const count = header.starts.length === 8 ? Number(lineText(text, header.starts[7])) || 0 : 0;
  const whole = lineStarts(text, offset, 8 + count);
  return decodeCp437(text, offset, whole.end).replace(/\r\n/g, '\n');
}

const RowsAtOnce = 200;

function showFolders() {
  const { files, views } = last;
  const all = [...files, ...views];
  const byName = new Map(all.map((file) => [file.name.toUpperCase(), file]));
  const tables = $('folder-tables');
  for (const index of files.filter((file) => extensionOf(file.name) === 'IDX')) {
    const base = index.name.slice(0, index.name.lastIndexOf('.'));
    const text = byName.get(`${base.toUpperCase()}.CNF`);
    const messages = messagesOf(index.data, text ? text.data : null);
    tables.append(folderTable(base, messages, text ? text.data : null));
  }
  $('folders').hidden = tables.childElementCount === 0;
}

function folderTable(base, messages, text) {
  const section = element('section', { className: 'folder' });
  const headingId = `folder-${base.replace(/[^A-Za-z0-9_-]/g, '_')}`;
  section.setAttribute('aria-labelledby', headingId);
  section.append(element('h3', {
    id: headingId, textContent: `${base.toUpperCase()}: ${messages.length} message(s)`,
  }));
  const table = element('table', { className: 'messages' });
  table.append(element('caption', {
    textContent: `The messages of ${base.toUpperCase()}, from its new index`,
  }));
  const head = element('tr');
  for (const title of ['#', 'Status', 'Date', 'Time', 'From', 'To', 'Subject', 'Message']) {
    head.append(element('th', { scope: 'col', textContent: title }));
  }
  table.append(element('thead', {}, [head]));
  const body = element('tbody');
  table.append(body);
  section.append(element('div', { className: 'scroll' }, [table]));
  let shown = 0;
  const more = element('button', { type: 'button', className: 'quiet' });
  const showMore = () => {
    const rows = [];
    for (const message of messages.slice(shown, shown + RowsAtOnce)) {
      const open = element('button', { type: 'button', className: 'quiet', textContent: 'Read' });
      open.setAttribute('aria-label', `Read message ${message.number}: ${message.subject}`);
      open.disabled = !text;
      open.addEventListener('click', () => openMessage(base, message, text, open));
      rows.push(element('tr', {}, [
        element('td', { className: 'number', textContent: String(message.number) }),
        element('td', { textContent: message.status }),
        element('td', { className: 'field', textContent: message.date }),
        element('td', { className: 'field', textContent: message.time }),
        element('td', { className: 'field', textContent: message.from }),
        element('td', { className: 'field', textContent: message.to }),
        element('td', { className: 'field', textContent: message.subject }),
        element('td', {}, [open]),
      ]));
    }
    body.append(...rows);
    shown += rows.length;
    more.hidden = shown >= messages.length;
    more.textContent = `Show ${Math.min(RowsAtOnce, messages.length - shown)} more of ` +
      `${messages.length - shown} not shown`;
  };
  more.addEventListener('click', showMore);
  section.append(more);
  showMore();
  return section;
}

function openMessage(base, message, text, opener) {
  const dialog = $('message-dialog');
  $('message-title').textContent =
    `${base.toUpperCase()}, message ${message.number}: ${message.subject}`;
  $('message-text').textContent = blockText(text, message.offset);
  dialog.addEventListener('close', () => opener.focus(), { once: true });
  dialog.showModal();
  $('message-text').focus();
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
  $('cancel').addEventListener('click', cancelRun);
  $('write-back').addEventListener('click', writeBack);
  $('download-zip').addEventListener('click', downloadZip);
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
  compileModule().catch((error) => failRun(`the converter could not be loaded (${error.message})`));
}

start();
