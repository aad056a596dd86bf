// The page's server: the addresses it prints for a host, and the command on the loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { addresses } from './server.mjs';

const Here = dirname(fileURLToPath(import.meta.url));

describe('the server', () => {
  const Interfaces = {
    lo: [{ address: '127.0.0.1', family: 'IPv4', internal: true }, { address: '::1', family: 'IPv6', internal: true }],
    eth0: [
      { address: '192.168.1.20', family: 'IPv4', internal: false },
      { address: 'fe80::1', family: 'IPv6', internal: false },
      { address: '2001:db8::20', family: 'IPv6', internal: false },
    ],
    wlan0: [{ address: '10.0.0.7', family: 4, internal: false }],
  };
  const Cases = [
    ['127.0.0.1', ['http://127.0.0.1:8000/']],
    ['192.168.1.20', ['http://192.168.1.20:8000/']],
    ['0.0.0.0', ['http://127.0.0.1:8000/', 'http://192.168.1.20:8000/', 'http://10.0.0.7:8000/']],
    ['::', ['http://127.0.0.1:8000/', 'http://192.168.1.20:8000/', 'http://[2001:db8::20]:8000/', 'http://10.0.0.7:8000/']],
  ];
  for (const [host, want] of Cases) {
    test(`on ${host} it names ${want.length === 1 ? 'that address' : "this machine's and its networks' addresses"}`, () => {
      assert.deepEqual(addresses(host, 8000, Interfaces), want);
    });
  }

  test('the command serves the folder on 127.0.0.1 by default and prints the address', async () => {
    const child = spawn(process.execPath, [join(Here, 'server.mjs'), Here, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      let out = '';
      child.stdout.setEncoding('utf8');
      while (!out.includes('\n')) out += (await once(child.stdout, 'data'))[0];
      const url = out.match(/at (http:\/\/127\.0\.0\.1:\d+\/) /)?.[1];
      assert.ok(url, out);
      const res = await fetch(url + 'server.mjs');
      assert.equal(res.status, 200);
      assert.match(res.headers.get('content-type'), /^text\/javascript/);
      assert.equal((await fetch(url + '..%2fweb.sh')).status, 403);
    } finally {
      child.kill();
    }
  });
});
