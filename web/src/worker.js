// The worker that runs one conversion: a fresh instance of the refolder module over a file system
// of its own. The saved folders are handed in as they are (Emscripten's worker file system reads
// them from the browser's files on demand, with no copy in memory) and appear in the folder
// directory as links; the folder's other files are copied into memory, where the program may
// append to them, rename and erase them.
//
// In:  {module: WebAssembly.Module, args: [string], directory: "/NAME",
//       inputs: [{name, file: Blob, readOnly: bool}]}
// Out: {type: "output", bytes: Uint8Array}                   what the program writes, at once
//      {type: "exit", code, files: [{name, data}], removed: [name], views: [{name, data}]}
//      {type: "failed", message}                             the module itself could not run
/* global createRefolder */
'use strict';

self.onmessage = (event) => {
  const { module, args, directory, inputs } = event.data;
  let FS = null;
  const touched = new Set();
  let finished = false;

  const fail = (message) => {
    if (finished) return;
    finished = true;
    self.postMessage({ type: 'failed', message: String(message) });
  };

  const finish = (code) => {
    if (finished) return;
    let result;
    try {
      result = collect(FS, directory, inputs, touched, code);
    } catch (error) {
      fail(error && error.message ? error.message : error);
      return;
    }
    finished = true;
    self.postMessage(result.message, result.transfers);
  };
  // Emscripten ends the program through quit: with an ExitStatus when it exited, thrown on to
  // unwind the program at once as Emscripten itself does; with the error when something under it
  // failed (the browser short of memory, say).
  const quit = (code, reason) => {
    if (reason && reason.name !== 'ExitStatus') {
      fail(reason.message || reason);
      return;
    }
    finish(code);
    if (reason) throw reason;
  };

  const collect = (fs, dir, given, names, code) => {
    const files = [];
    const removed = [];
    const views = [];
    const buffers = new Set();
    const take = (name) => {
      const node = fs.lookupPath(`${dir}/${name}`).node;
      // Emscripten may keep a file in a slice of its signed heap view: give bytes.
      const data = node.contents
        ? new Uint8Array(node.contents.buffer, node.contents.byteOffset, node.usedBytes)
        : new Uint8Array(0);
      buffers.add(data.buffer);
      return data;
    };
    const existing = new Set(fs.readdir(dir));
    for (const name of [...names].sort()) {
      if (existing.has(name)) {
        files.push({ name, data: take(name) });
      } else if (given.some((input) => input.name === name)) {
        removed.push(name);
      }
    }
    // A table of a folder's messages needs its text file also when the run left it as it was.
    for (const { name } of files) {
      if (!/\.idx$/i.test(name)) continue;
      const textName = [...existing].find(
        (other) => other.toUpperCase() === name.toUpperCase().replace(/\.IDX$/, '.CNF'));
      if (textName && !names.has(textName) && !isLink(fs, `${dir}/${textName}`)) {
        views.push({ name: textName, data: take(textName) });
      }
    }
    return { message: { type: 'exit', code, files, removed, views }, transfers: [...buffers] };
  };

  createRefolder({
    arguments: args,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance), fail);
      return {};
    },
    refolderOutput(bytes) {
      self.postMessage({ type: 'output', bytes }, [bytes.buffer]);
    },
    preRun: [(instance) => {
      FS = instance.FS;
      tune(FS);
      prepare(FS, directory, inputs);
      watchChanges(FS, directory, touched);
    }],
    quit,
    onExit: (code) => finish(code),
    onAbort: (what) => fail(`the converter stopped: ${what}`),
    print: () => {},
    printErr: () => {},
  }).catch((error) => fail(error && error.message ? error.message : error));
};

// Two of Emscripten's file system habits that cost a conversion most of its time in a browser.
function tune(FS) {
  // Each read of a browser's file is a round trip to where the browser keeps it: read a few MiB
  // ahead rather than the 64 KiB that the program asks for.
  const ReadAhead = 4 * 1048576;
  const reader = new FileReaderSync();
  const workerOps = FS.filesystems.WORKERFS.stream_ops;
  const readFile = workerOps.read;
  workerOps.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    const wanted = Math.min(length, node.size - position);
    if (wanted <= 0) return 0;
    if (wanted > ReadAhead) return readFile(stream, buffer, offset, length, position);
    let ahead = node.readAhead;
    if (!ahead || position < ahead.start || position + wanted > ahead.start + ahead.bytes.length) {
      const end = Math.min(node.size, position + ReadAhead);
      ahead = node.readAhead = {
        start: position,
        bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))),
      };
    }
    const from = position - ahead.start;
    buffer.set(ahead.bytes.subarray(from, from + wanted), offset);
    return wanted;
  };
  // A message text file grows by a message at a time; Emscripten adds an eighth to a file's room
  // once it passes a MiB, which copies a large file dozens of times over. Doubling up to 64 MiB
  // and adding a quarter above copies it a few times.
  const MEMFS = FS.filesystems.MEMFS;
  MEMFS.expandFileStorage = (node, needed) => {
    const room = node.contents ? node.contents.length : 0;
    if (room >= needed) return;
    const grown = Math.floor(room < 64 * 1048576 ? room * 2 : room * 1.25);
    const contents = new Uint8Array(Math.max(needed, grown, 256));
    if (node.usedBytes > 0) contents.set(node.contents.subarray(0, node.usedBytes), 0);
    node.contents = contents;
  };
}

function prepare(FS, directory, inputs) {
  FS.mkdir('/input');
  FS.mkdir(directory);
  const readOnly = inputs.filter((input) => input.readOnly);
  FS.mount(FS.filesystems.WORKERFS,
    { blobs: readOnly.map((input, i) => ({ name: `f${i}`, data: input.file })) }, '/input');
  readOnly.forEach((input, i) => FS.symlink(`/input/f${i}`, `${directory}/${input.name}`));
  const reader = new FileReaderSync();
  for (const input of inputs) {
    if (input.readOnly) continue;
    FS.writeFile(`${directory}/${input.name}`, new Uint8Array(reader.readAsArrayBuffer(input.file)),
      { canOwn: true });
  }
  FS.chdir(directory);
}

function isLink(FS, path) {
  return FS.isLink(FS.lstat(path).mode);
}

// Notes every name in the folder directory that the program creates, writes, cuts, renames or
// erases: those are the files it gives back.
function watchChanges(FS, directory, touched) {
  const note = (path) => {
    const full = path.startsWith('/') ? path : `${FS.cwd()}/${path}`;
    const slash = full.lastIndexOf('/');
    if (full.slice(0, slash) === directory) touched.add(full.slice(slash + 1));
  };
  const wrap = (name, paths) => {
    const original = FS[name];
    FS[name] = function (...args) {
      const result = original.apply(this, args);
      for (const path of paths(args, result)) if (path) note(path);
      return result;
    };
  };
  const creating = 64 | 512;  // O_CREAT, O_TRUNC
  wrap('open', ([path, flags], stream) =>
    [typeof path === 'string' && typeof flags === 'number' && (flags & creating) ? stream.path : null]);
  wrap('write', ([stream]) => [stream.path]);
  wrap('truncate', ([path]) => [typeof path === 'string' ? path : null]);
  wrap('ftruncate', ([fd]) => [FS.getStream(fd).path]);
  wrap('rename', ([from, to]) => [from, to]);
  wrap('unlink', ([path]) => [path]);
}
