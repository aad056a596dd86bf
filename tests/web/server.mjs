// A small static file server for the web build's folder, on 127.0.0.1 unless told otherwise.
//   node tests/web/server.mjs DIR [PORT [HOST]]   serves DIR (PORT 0 or none: any free port;
//                                                 HOST 0.0.0.0: every network of this machine)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.bmp': 'image/bmp',
};

// The addresses to open for a server on Host and Port: the host itself, or for a wildcard host
// this machine's own and then those of its networks (IPv4; IPv6 too for "::").
export function addresses(Host, Port, Interfaces = networkInterfaces()) {
  const url = a => `http://${a.includes(':') ? `[${a}]` : a}:${Port}/`;
  if (Host !== '0.0.0.0' && Host !== '::') return [url(Host)];
  const out = [url('127.0.0.1')];
  for (const list of Object.values(Interfaces)) {
    for (const i of list || []) {
      const v6 = i.family === 'IPv6' || i.family === 6;
      if (i.internal || (v6 && (Host !== '::' || i.address.startsWith('fe80')))) continue;
      out.push(url(i.address));
    }
  }
  return out;
}

// Serves Root on Host:Port; resolves to the listening server and its address.
export async function serve(Root, Port = 0, Host = '127.0.0.1') {
  const root = resolve(Root);
  const server = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': Types[extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(Port, Host, ok);
  });
  const { port } = server.address();
  return { server, port, url: addresses(Host, port)[0] };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, port, host = '127.0.0.1'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node server.mjs DIR [PORT [HOST]]');
    process.exit(2);
  }
  let served;
  try {
    served = await serve(dir, Number(port || 0), host);
  } catch (e) {
    if (e.code !== 'EADDRINUSE') throw e;
    console.log(`dotmorph: port ${port} is taken; any free port instead`);
    served = await serve(dir, 0, host);
  }
  const [first, ...others] = addresses(host, served.port);
  console.log(`dotmorph: serving ${resolve(dir)} at ${first} (Ctrl-C stops)`);
  if (others.length) {
    console.log('dotmorph: from a phone or another machine on the same network, open one of:');
    for (const a of others) console.log(`  ${a}`);
  }
}
