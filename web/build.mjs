// Builds the page into one HTML file that needs nothing else: its style, its script, the zip
// library, the worker (Emscripten's loader of the converter and ours) and the WebAssembly module
// are all inside, and its content security policy allows exactly those, by their hashes.
//
//   node web/build.mjs BUILD/wasm OUT/refolder.html
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [wasmDirectory, output] = process.argv.slice(2);
if (!wasmDirectory || !output) {
  console.error('usage: node web/build.mjs BUILD/wasm OUT/refolder.html');
  process.exit(2);
}

// The most that the page takes of files at once: the converter's output, its copy handed back
// and the downloads made of it each stay well inside what a browser tab may hold.
const MaxInputBytes = 256 * 1024 * 1024;

const read = (path) => readFileSync(path, 'utf8');
const source = (name) => read(join(here, 'src', name));
// A string of JavaScript that cannot end the script element it stands in.
const literal = (text) => JSON.stringify(text).replace(/<\//g, '<\\/');

const zipLibrary = read(join(here, 'node_modules', 'fflate', 'umd', 'index.js'));
const workerSource = [
  read(join(wasmDirectory, 'refolder.js')),
  read(join(wasmDirectory, 'refolder-mail.js')),
  zipLibrary,
  source('worker.js'),
].join('\n');
const base64Of = (name) => readFileSync(join(wasmDirectory, name)).toString('base64');
const script = [
  zipLibrary,
  '(() => {',
  `const MaxInputBytes = ${MaxInputBytes};`,
  `const WorkerSource = ${literal(workerSource)};`,
  `const ModuleBase64 = ${literal(base64Of('refolder.wasm'))};`,
  `const MailModuleBase64 = ${literal(base64Of('refolder-mail.wasm'))};`,
  `const ExampleBase64 = ${literal(readFileSync(join(here, '..', 'examples', 'mail.sav')).toString('base64'))};`,
  source('cp437.js'),
  source('page.js'),
  '})();',
].join('\n');
if (/<\/script/i.test(script)) throw new Error('the script would end its element early');
const style = source('style.css');

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
// Nothing may be fetched, framed, sent or submitted: the page's own inline script and style, its
// workers made from Blobs, and the WebAssembly compiled from its own bytes are all it runs.
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${hash(style)}`,
  "connect-src 'none'",
  "img-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

const limit = `${MaxInputBytes / 1048576} MiB`;
const page = source('page.html')
  .replace('@CSP@', () => policy)
  .replace('@LIMIT@', () => limit)
  .replace('@STYLE@', () => style)
  .replace('@SCRIPT@', () => script);
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, page);
console.log(`${output}: ${page.length.toLocaleString('en')} bytes, files up to ${limit}`);
