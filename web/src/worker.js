// The worker that runs one program once: a fresh instance of the refolder or the refolder-mail
// module over a file system of its own. The files are handed in as they are; those the program
// only reads stay where the browser keeps them (Emscripten's worker file system reads them on
// demand, with no copy in memory) and appear in the folder directory as links; the others are
// copied into memory, where the converter may append to them, rename and erase them.
//
// In:  {program: "refolder" | "refolder-mail", module: WebAssembly.Module, args: [string],
//       directory: "/NAME", inputs: [{name, file: Blob, readOnly: bool}],
//       take: "changes" | "json" | "listing" | {out: "/OUT", zip: bool}}
// Out: {type: "output", bytes: Uint8Array}          what refolder prints, at once
//      {type: "exit", code, errors: string, ...}    what the program left, by take:
//        "changes": files: [{name, data}], removed: [name]   the files refolder made or changed
//        "json":    json: the document it printed, or null
//        "listing": json: the document of list --json, each folder's messages packed
//                   (packListing)
//        {out}:     files: [{path, data, time}] under out, or zip: Uint8Array of them
//      {type: "failed", message}                   the module itself could not run
/* global createRefolder, createRefolderMail, fflate */
'use strict';

self.onmessage = (event) => {
  const { program, module, args, directory, inputs, take } = event.data;
  let FS = null;
  const touched = new Set();
  const output = [];
  const errors = [];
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
      result = collect(code);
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

  const collect = (code) => {
    const message = { type: 'exit', code, errors: decodeUtf8(errors) };
    if (take === 'changes') return collectChanges(FS, directory, inputs, touched, message);
    if (take === 'json' || take === 'listing') {
      try {
        message.json = JSON.parse(decodeUtf8(output));
      } catch {
        message.json = null;  // the program printed no document: its errors say why
      }
      if (take === 'listing' && message.json) return packListing(message);
      return { message, transfers: [] };
    }
    return collectTree(FS, take, message);
  };

  const create = program === 'refolder' ? createRefolder : createRefolderMail;
  create({
    arguments: args,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance), fail);
      return {};
    },
    refolderOutput(bytes) {
      if (take === 'changes') self.postMessage({ type: 'output', bytes }, [bytes.buffer]);
      else output.push(bytes);
    },
    refolderErrors(bytes) {
      errors.push(bytes);
    },
    preRun: [(instance) => {
      FS = instance.FS;
      tune(FS);
      prepare(FS, directory, inputs);
      if (take === 'changes') watchChanges(FS, directory, touched);
    }],
    quit,
    onExit: (code) => finish(code),
    onAbort: (what) => fail(`${program} stopped: ${what}`),
    print: () => {},
    printErr: () => {},
  }).catch((error) => fail(error && error.message ? error.message : error));
};

function decodeUtf8(chunks) {
  let length = 0;
  for (const chunk of chunks) length += chunk.length;
  const whole = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return new TextDecoder('utf-8').decode(whole);
}

// The fields of a listing's messages that the page shows, each as one text of all the
// messages' values: the page's thread takes a few long texts at once, where tens of thousands of
// messages would stand it still while they are copied one by one.
const ListedTexts = ['date', 'time', 'date_text', 'time_text', 'from', 'to', 'subject'];
// Between two values; JSON text never gives a lone surrogate.
const ValueSeparator = '\ud800';

function packListing(message) {
  const transfers = [];
  for (const folder of message.json.folders) {
    const messages = folder.messages;
    const packed = { count: messages.length, entry: new Uint32Array(messages.length),
      flags: new Uint8Array(messages.length) };
    messages.forEach((each, i) => {
      packed.entry[i] = each.entry;
      packed.flags[i] = (each.read ? 1 : 0) | (each.private ? 2 : 0);
    });
    for (const field of ListedTexts) {
      packed[field] = messages.map((each) => each[field] ?? '').join(ValueSeparator);
    }
    transfers.push(packed.entry.buffer, packed.flags.buffer);
    folder.messages = packed;
  }
  return { message, transfers };
}

// A file of the module's memory file system as bytes: Emscripten may keep it in a slice of its
// signed heap view.
function bytesOf(FS, path) {
  const node = FS.lookupPath(path).node;
  return node.contents
    ? new Uint8Array(node.contents.buffer, node.contents.byteOffset, node.usedBytes)
    : new Uint8Array(0);
}

// The files refolder made, changed or erased among the folder's files.
function collectChanges(FS, directory, inputs, names, message) {
  const files = [];
  const removed = [];
  const buffers = new Set();
  const existing = new Set(FS.readdir(directory));
  for (const name of [...names].sort()) {
    if (existing.has(name)) {
      const data = bytesOf(FS, `${directory}/${name}`);
      buffers.add(data.buffer);
      files.push({ name, data });
    } else if (inputs.some((input) => input.name === name)) {
      removed.push(name);
    }
  }
  Object.assign(message, { files, removed });
  return { message, transfers: [...buffers] };
}

// Every file under the output directory, with its time of last change, in byte order of the
// paths; in a zip, when asked, with the directories too (a Maildir's new and tmp are empty).
function collectTree(FS, { out, zip }, message) {
  const files = [];
  const directories = [];
  const walk = (path, relative) => {
    for (const name of FS.readdir(path).sort()) {
      if (name === '.' || name === '..') continue;
      const full = `${path}/${name}`;
      const inner = relative ? `${relative}/${name}` : name;
      const status = FS.stat(full);
      if (FS.isDir(status.mode)) {
        directories.push(inner);
        walk(full, inner);
      } else {
        files.push({ path: inner, data: bytesOf(FS, full), time: status.mtime.getTime() });
      }
    }
  };
  if (FS.analyzePath(out).exists) walk(out, '');
  if (zip) {
    message.zip = zipOf(files, directories);
    return { message, transfers: [message.zip.buffer] };
  }
  message.files = files;
  return { message, transfers: [...new Set(files.map((file) => file.data.buffer))] };
}

// The earliest and latest times a zip entry's own date and time can hold, in any zone.
const ZipTimeFirst = Date.UTC(1980, 0, 1, 12);
const ZipTimeLast = Date.UTC(2099, 11, 30);

// A zip of the files, each entry dated with its file's time. The zip's own date and time have
// no zone and are read as the unpacking machine's local time, so each entry also carries the
// time as seconds since 1970 (the extended timestamp that unzip and most tools take).
function zipOf(files, directories) {
  const entries = {};
  const dated = (time) => {
    const attributes = { mtime: new Date(Math.min(Math.max(time, ZipTimeFirst), ZipTimeLast)) };
    const seconds = Math.floor(time / 1000);
    if (seconds >= 0 && seconds <= 0xFFFFFFFF) {
      const stamp = new Uint8Array(5);
      stamp[0] = 1;  // the time of last change follows
      new DataView(stamp.buffer).setUint32(1, seconds, true);
      attributes.extra = { 0x5455: stamp };
    }
    return attributes;
  };
  for (const directory of directories) {
    entries[`${directory}/`] = [new Uint8Array(0), dated(Date.now())];
  }
  for (const { path, data, time } of files) entries[path] = [data, dated(time)];
  return fflate.zipSync(entries, { level: 6 });
}

// Two of Emscripten's file system habits that cost a run most of its time in a browser.
function tune(FS) {
  // Each read of a browser's file is a round trip to where the browser keeps it, and costs a few
  // milliseconds a MiB besides: read it in pieces of 16 MiB rather than the 64 KiB that the
  // program asks for, and keep the latest pieces, since refolder-mail reads a folder twice to
  // export it.
  const Piece = 16 * 1048576;
  const KeptPieces = 4;
  const reader = new FileReaderSync();
  const kept = new Map();  // the pieces kept, the one used last at the end
  let nextNode = 0;
  const pieceOf = (node, index) => {
    node.pieceKey ??= nextNode++;
    const key = `${node.pieceKey}:${index}`;
    let bytes = kept.get(key);
    if (bytes) {
      kept.delete(key);
    } else {
      const start = index * Piece;
      bytes = new Uint8Array(reader.readAsArrayBuffer(
        node.contents.slice(start, Math.min(node.size, start + Piece))));
      if (kept.size >= KeptPieces) kept.delete(kept.keys().next().value);
    }
    kept.set(key, bytes);
    return bytes;
  };
  const workerOps = FS.filesystems.WORKERFS.stream_ops;
  workerOps.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    const wanted = Math.max(0, Math.min(length, node.size - position));
    for (let done = 0; done < wanted;) {
      const at = position + done;
      const piece = pieceOf(node, Math.floor(at / Piece));
      const from = at % Piece;
      const count = Math.min(wanted - done, piece.length - from);
      buffer.set(piece.subarray(from, from + count), offset + done);
      done += count;
    }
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
  // Each file keeps its date, which a check compares (the index's against its text file's);
  // Emscripten would date them all now.
  for (const input of inputs) {
    const time = input.file.lastModified;
    if (Number.isFinite(time)) FS.utime(`${directory}/${input.name}`, time, time);
  }
  FS.chdir(directory);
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
