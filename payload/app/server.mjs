// Reference Korvale server for Windows: what the installer's packages carry as app\server.mjs,
// run by bin\node.exe. Two commands:
//   setup --code CODE --domain DOMAIN --data DIR [--vendor ORIGIN]
//       registers this server with the vendor site and writes DIR\config.json
//   run --data DIR
//       serves a status page on 127.0.0.1 until stopped
// Plain Node.js, no dependencies.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const DEFAULT_VENDOR_ORIGIN = 'https://korvale.com';
const REGISTER_PATH = '/api/servers/register';
const DEFAULT_STATUS_PORT = 8080;
const REGISTER_TIMEOUT_MS = 30000;
const STOP_GRACE_MS = 500;

function say(line) {
  process.stdout.write(`${line}\n`);
}

function stamp() {
  return new Date().toISOString();
}

// Parses "--name value" pairs; every option must be one of the allowed names, given once.
function parseOptions(args, allowed) {
  const options = {};
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i];
    if (!name.startsWith('--') || !allowed.includes(name.slice(2))) {
      throw new Error(`Unknown option ${printable(name)}.`);
    }
    if (i + 1 >= args.length) {
      throw new Error(`The option ${name} needs a value.`);
    }
    if (Object.hasOwn(options, name.slice(2))) {
      throw new Error(`The option ${name} is given twice.`);
    }
    options[name.slice(2)] = args[i + 1];
  }
  return options;
}

// Text from outside (arguments, vendor answers) is shown only as plain printable ASCII, so it
// cannot drive the console.
function printable(text) {
  return String(text).replace(/[^\x20-\x7e]/g, '?').slice(0, 300);
}

function checkSetupOptions(options) {
  const { code, domain, data } = options;
  if (!code || !domain || !data) {
    throw new Error('Usage: server.mjs setup --code CODE --domain DOMAIN --data FOLDER');
  }
  if (!/^[\x21-\x7e]+$/.test(code)) {
    throw new Error('The setup code holds characters that a setup code never has.');
  }
  if (!/^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$/.test(domain)) {
    throw new Error(`"${printable(domain)}" is not a server address (a host name such as chat.example.com).`);
  }
  if (!path.win32.isAbsolute(data) && !path.isAbsolute(data)) {
    throw new Error(`The data folder "${printable(data)}" is not a full path.`);
  }
}

// The vendor site: --vendor, else KORVALE_VENDOR_ORIGIN, else the "origin" of vendor.json beside
// this script (a release can name its own site there), else the public site.
function vendorOrigin(options, env, scriptDir) {
  let origin = options.vendor || env.KORVALE_VENDOR_ORIGIN;
  if (!origin) {
    try {
      origin = JSON.parse(readFileSync(path.join(scriptDir, 'vendor.json'), 'utf8')).origin;
    } catch {
      origin = undefined;
    }
  }
  origin = origin || DEFAULT_VENDOR_ORIGIN;
  let url;
  try {
    url = new URL(origin);
  } catch {
    throw new Error(`The vendor site "${printable(origin)}" is not a web address.`);
  }
  const loopback = ['localhost', '127.0.0.1', '[::1]'].includes(url.hostname);
  // The setup code travels to this site, so only an encrypted connection will do, except to a
  // test site on this very machine.
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && loopback)) {
    throw new Error(`The vendor site "${printable(origin)}" must be an https:// address.`);
  }
  return url.origin;
}

function postJson(target, body) {
  return new Promise((resolve, reject) => {
    const url = new URL(target);
    const client = url.protocol === 'https:' ? https : http;
    const payload = Buffer.from(JSON.stringify(body), 'utf8');
    const request = client.request(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Content-Length': payload.length },
      timeout: REGISTER_TIMEOUT_MS,
    }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
      response.on('error', reject);
    });
    request.on('timeout', () => request.destroy(new Error('no answer in time')));
    request.on('error', reject);
    request.end(payload);
  });
}

// What the vendor said about a refusal, without the code should the answer echo it.
function refusalReason(body, code) {
  let message = '';
  try {
    const parsed = JSON.parse(body);
    message = typeof parsed.message === 'string' ? parsed.message : '';
  } catch {
    message = '';
  }
  return printable(message.split(code).join('****'));
}

function writeConfig(dataDir, config) {
  mkdirSync(dataDir, { recursive: true });
  const target = path.join(dataDir, 'config.json');
  const temporary = `${target}.tmp`;
  // Written beside and renamed over, so a crash never leaves half a settings file.
  writeFileSync(temporary, `${JSON.stringify(config, null, 2)}\n`, 'utf8');
  renameSync(temporary, target);
}

async function setupCommand(args, scriptDir) {
  const options = parseOptions(args, ['code', 'domain', 'data', 'vendor']);
  checkSetupOptions(options);
  const origin = vendorOrigin(options, process.env, scriptDir);
  say(`Registering ${options.domain} with ${origin}...`);
  let answer;
  try {
    answer = await postJson(origin + REGISTER_PATH, { code: options.code, domain: options.domain });
  } catch (error) {
    throw new Error(`Couldn't reach the Korvale service at ${origin}: ${printable(error.message)}.`);
  }
  if (answer.status < 200 || answer.status > 299) {
    const reason = refusalReason(answer.body, options.code);
    throw new Error(`The Korvale service refused this setup code (HTTP ${answer.status})${reason ? `: ${reason}` : '.'}`);
  }
  let serverId;
  try {
    const parsed = JSON.parse(answer.body);
    serverId = typeof parsed.serverId === 'string' ? parsed.serverId : undefined;
  } catch {
    serverId = undefined;
  }
  writeConfig(options.data, { domain: options.domain, vendor: origin, serverId, registered: stamp() });
  say(`Registered. This server's address is ${options.domain}.`);
}

function readDomain(dataDir) {
  try {
    const config = JSON.parse(readFileSync(path.join(dataDir, 'config.json'), 'utf8'));
    return typeof config.domain === 'string' ? config.domain : '';
  } catch {
    return '';
  }
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function statusPage(domain) {
  const where = domain ? `for <b>${escapeHtml(domain)}</b>` : '(not set up yet)';
  return `<!doctype html>\n<html><head><meta charset="utf-8"><title>Korvale Server</title></head>\n` +
    `<body><h1>Korvale Server is running</h1><p>Serving ${where}.</p></body></html>\n`;
}

function statusPort(env) {
  const text = env.KORVALE_STATUS_PORT;
  if (text === undefined || text === '') {
    return DEFAULT_STATUS_PORT;
  }
  const port = Number(text);
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    throw new Error(`KORVALE_STATUS_PORT "${printable(text)}" is not a port number.`);
  }
  return port;
}

function runCommand(args) {
  const options = parseOptions(args, ['data']);
  if (!options.data) {
    throw new Error('Usage: server.mjs run --data FOLDER');
  }
  const port = statusPort(process.env);
  const domain = readDomain(options.data);
  const server = http.createServer((request, response) => {
    if (request.method === 'GET' && (request.url === '/' || request.url === '/index.html')) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(statusPage(domain));
    } else {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end('Not found\n');
    }
  });

  let stopping = false;
  const stop = (why) => {
    if (stopping) {
      return;
    }
    stopping = true;
    say(`${stamp()} Korvale Server stopping (${why}).`);
    server.close(() => {
      say(`${stamp()} Korvale Server stopped.`);
      process.exit(0);
    });
    server.closeAllConnections();
    // Whatever still holds the loop open must not keep the service waiting.
    setTimeout(() => process.exit(0), STOP_GRACE_MS).unref();
  };

  server.on('error', (error) => {
    const reason = error.code === 'EADDRINUSE' ? `port ${port} on 127.0.0.1 is already in use` : printable(error.message);
    say(`${stamp()} Korvale Server couldn't start: ${reason}.`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => {
    say(`${stamp()} Korvale Server running ${domain ? `for ${domain}` : '(not set up yet)'} on http://127.0.0.1:${port}/`);
  });

  if (process.env.KORVALE_STOP_ON_STDIN === '1') {
    process.stdin.on('end', () => stop('input closed'));
    process.stdin.on('error', () => stop('input closed'));
    process.stdin.resume();
  }
  process.on('SIGINT', () => stop('interrupted'));
  process.on('SIGTERM', () => stop('terminated'));
}

async function main(argv) {
  const [command, ...args] = argv;
  const scriptDir = path.dirname(fileURLToPath(import.meta.url));
  if (command === 'setup') {
    await setupCommand(args, scriptDir);
  } else if (command === 'run') {
    runCommand(args);
  } else {
    throw new Error('Usage: server.mjs setup --code CODE --domain DOMAIN --data FOLDER | run --data FOLDER');
  }
}

main(process.argv.slice(2)).catch((error) => {
  say(error.message);
  process.exit(1);
});
