// Serves static folders on 127.0.0.1 for trying the page, and for the tests
// that drive it:
//
//   node web/serve.mjs [--port N] [FOLDER]     (FOLDER: build/web/site)
//
// Only GET and HEAD, only files under the folders, with the types a browser
// needs (application/wasm for the module, text/javascript for modules).
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.wav': 'audio/wav',
  '.bin': 'application/octet-stream',
};

// mounts: { '/': folder, '/fixtures/': other folder, ... }; the longest
// prefix that a path starts with serves it. Resolves to the server once it
// listens (port 0: any free port; server.address().port tells).
export function serve(mounts, port = 0) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = createServer((request, response) => {
    const fail = (status, text) => {
      response.writeHead(status, { 'content-type': 'text/plain' });
      response.end(text + '\n');
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return fail(400, 'bad path');
    }
    const prefix = prefixes.find((p) => path.startsWith(p));
    if (prefix === undefined) return fail(404, 'not found');
    const root = resolve(mounts[prefix]);
    let file = normalize(join(root, path.slice(prefix.length)));
    if (file !== root && !file.startsWith(root + sep)) return fail(403, 'outside the folder');
    let stat;
    try {
      stat = statSync(file);
      if (stat.isDirectory()) {
        file = join(file, 'index.html');
        stat = statSync(file);
      }
    } catch {
      return fail(404, 'not found');
    }
    response.writeHead(200, {
      'content-type': types[extname(file)] || 'application/octet-stream',
      'content-length': stat.size,
      'cache-control': 'no-store',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).pipe(response);
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let port = 8080;
  let folder = join(fileURLToPath(new URL('..', import.meta.url)), 'build', 'web', 'site');
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port' && i + 1 < args.length && /^[0-9]+$/.test(args[i + 1]) && Number(args[i + 1]) < 65536) {
      port = Number(args[++i]);
    } else if (!args[i].startsWith('-')) {
      folder = args[i];
    } else {
      console.error('usage: node web/serve.mjs [--port N] [FOLDER]');
      process.exit(2);
    }
  }
  try {
    if (!statSync(join(folder, 'index.html')).isFile()) throw new Error();
  } catch {
    console.error(`serve: no index.html in ${folder} (build first: bash scripts/build)`);
    process.exit(1);
  }
  serve({ '/': folder }, port).then(
    (server) => console.log(`Kelvane: http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`),
    (error) => {
      console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.code || error.message}`);
      process.exit(1);
    });
}
