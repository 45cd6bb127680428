// Runs the WebAssembly build of refolder under node the way a shell runs the native binary: in
// the working directory, with the arguments as given, its standard output as the raw bytes it
// writes and its exit code as node's; a SIGINT is a keyboard break (exit code 255).
//
//   node launcher.js BUILD/refolder.js ARGUMENT...
//
// The module runs in a worker thread, so that the main thread is free to take the break while the
// conversion runs.
'use strict';
const fs = require('fs');
const path = require('path');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

if (isMainThread) {
  const [modulePath, ...args] = process.argv.slice(2);
  if (!modulePath) {
    process.stderr.write('usage: node launcher.js refolder.js ARGUMENT...\n');
    process.exit(2);
  }
  const worker = new Worker(__filename, {
    workerData: { modulePath: path.resolve(modulePath), args, cwd: process.cwd() },
    stdout: false,
    stderr: false,
  });
  process.on('SIGINT', () => process.exit(255));
  worker.on('message', (code) => process.exit(code));
  worker.on('error', (error) => {
    process.stderr.write(`launcher: ${error && error.stack ? error.stack : error}\n`);
    process.exit(70);
  });
  worker.on('exit', () => process.exit(70));  // ended without an exit code
} else {
  const { modulePath, args, cwd } = workerData;
  const createRefolder = require(modulePath);
  let done = false;
  const finish = (code) => {
    if (done) return;
    done = true;
    parentPort.postMessage(code);
  };
  createRefolder({
    arguments: args,
    wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')),
    refolderOutput: (bytes) => {
      for (let at = 0; at < bytes.length;) at += fs.writeSync(1, bytes, at, bytes.length - at);
    },
    // Standard error written at once: console.error from a worker reaches the main thread later,
    // and lines still on their way when the program exits were lost.
    printErr: (text) => {
      const bytes = Buffer.from(`${text}\n`);
      for (let at = 0; at < bytes.length;) at += fs.writeSync(2, bytes, at, bytes.length - at);
    },
    preRun: [(module) => mountWorkingTree(module.FS, cwd)],
    // An ExitStatus when the program exited, thrown on to unwind it at once as Emscripten itself
    // does; the error when something under it failed.
    quit: (code, reason) => {
      if (reason && reason.name !== 'ExitStatus') {
        if (!done) process.stderr.write(`launcher: the module failed: ${reason.stack || reason}\n`);
        finish(70);
        return;
      }
      finish(code);
      if (reason) throw reason;
    },
    onExit: (code) => finish(code),
    onAbort: (what) => {
      process.stderr.write(`launcher: the module aborted: ${what}\n`);
      finish(134);
    },
  }).catch((error) => {
    process.stderr.write(`launcher: ${error && error.stack ? error.stack : error}\n`);
    finish(70);
  });
}

// The module sees the host's directory tree that holds the working directory at the same path,
// so the paths it prints are the native binary's, and ".." leads where it does on the host.
function mountWorkingTree(FS, cwd) {
  const top = '/' + cwd.split('/').filter((part) => part !== '')[0];
  if (top !== '/undefined') {
    try {
      FS.mkdir(top);
    } catch (error) {
      // Emscripten's own /tmp or /home is there already: the host's tree goes over it.
    }
    FS.mount(FS.filesystems.NODEFS, { root: top }, top);
  }
  FS.chdir(cwd);
}
