// What the browser tests share: the built page served on a free port, the
// browser (Debian's chromium, driven by playwright-core, nothing
// downloaded), the native programs of the same build and a folder for what
// the tests leave to look at.
import { createServer } from 'node:http';
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, '../../../..');
export const site = process.env.VELDRAN_SITE ?? join(repository, 'build-web/site');
export const nativeBin = process.env.VELDRAN_NATIVE_BIN ?? join(repository, 'build/bin');
export const artifacts = process.env.VELDRAN_WEB_ARTIFACTS ?? join(repository, 'build-web/test-artifacts');
export const sampleSettings = join(repository, 'examples/VELDRAN.txt');
mkdirSync(artifacts, { recursive: true });

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.txt': 'text/plain',
  '.svg': 'image/svg+xml',
};

// A static server of the built folder on a free port of 127.0.0.1.
export async function serveSite() {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(site, path === '/' ? 'index.html' : path));
    if (!file.startsWith(site)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VELDRAN_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A page of its own that fails the test on any error it logs or throws, and
// refuses every request that leaves the test server.
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (m) => m.type() === 'error' && page.errors.push(m.text()));
  const origin = new URL(url).origin;
  await context.route('**/*', (route) =>
    (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
  page.offSite = [];
  page.failed = [];
  page.on('response', (r) => r.status() >= 400 && page.failed.push(`${r.status()} ${r.url()}`));
  page.on('request', (r) => !r.url().startsWith(origin) && !r.url().startsWith('blob:') &&
    !r.url().startsWith('data:') && page.offSite.push(r.url()));
  if (url) {
    await page.goto(url);
    await page.waitForSelector('body[data-ready=all]');
  }
  return page;
}

export const run = promisify(execFile);

// An element's box on the page, in CSS pixels from the top of the viewport.
export function boxOf(page, selector) {
  return page.locator(selector).first().evaluate((element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
}

export function overlap(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The native program's run as files: its PNG and JSON bytes.
export async function nativeSnapshot(folder, args) {
  const png = join(folder, 'snapshot.png');
  const json = join(folder, 'snapshot.json');
  await run(join(nativeBin, 'veldran-snapshot'), [...args, '--png', png, '--json', json]);
  return { png: await readFile(png), json: await readFile(json, 'utf8') };
}

// The canvas's own pixels, at scale 1.
export function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }).then((base64) => Buffer.from(base64, 'base64'));
}

// A PNG's pixels as RGBA, decoded by the browser without colour conversion.
export function decodedPng(page, bytes) {
  return page.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([data], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    }
    return { width: bitmap.width, height: bitmap.height, pixels: btoa(text) };
  }, Buffer.from(bytes).toString('base64'))
    .then((decoded) => ({ ...decoded, pixels: Buffer.from(decoded.pixels, 'base64') }));
}

// How many pixels differ, and the first that does.
export function pixelDifference(a, b) {
  let count = 0;
  let first = null;
  for (let i = 0; i < Math.max(a.length, b.length); i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      first ??= { x: (i / 4) % 640, y: Math.floor(i / 4 / 640) };
      ++count;
    }
  }
  return { count, first };
}

export async function downloaded(page, action) {
  const [download] = await Promise.all([page.waitForEvent('download'), action()]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The built page served and a browser, for the whole of a test file:
// `close` ends both.
export async function openBrowser() {
  const { server, url } = await serveSite();
  const browser = await launchBrowser();
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// The built page served, a browser and one page of it open at `query`,
// for the whole of a test file: `close` ends all three.
export async function openSite(query = '') {
  const { server, url } = await serveSite();
  const browser = await launchBrowser();
  const page = await openPage(browser, url + query);
  return {
    page,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// A study typed into the statistics panel: the sweeps, runs, minimum
// errors, seed (1 unless given) and workers; the model's choices and the
// chain as given (spec and none unless given), the reference box only
// when given.
export async function fillStudy(page, study) {
  await page.selectOption('#sweep1-name', study.sweep1[0]);
  await page.fill('#sweep1-values', study.sweep1[1]);
  await page.selectOption('#sweep2-name', study.sweep2?.[0] ?? '');
  await page.fill('#sweep2-values', study.sweep2?.[1] ?? '');
  await page.fill('#runs', study.runs);
  await page.fill('#min-errors', study.minErrors);
  await page.fill('#study-seed', study.seed ?? '1');
  await page.fill('#workers', String(study.workers));
  // The chain off first: while on, the model's choices are disabled.
  await page.setChecked('#explain', false);
  await page.selectOption('#study-noise', study.noise ?? 'spec');
  await page.selectOption('#study-detector', study.detector ?? 'spec');
  await page.setChecked('#explain', study.explain === true);
  if (study.explain) {
    await page.fill('#explain-at', study.explainAt ?? '');
  }
  if (study.reference !== undefined) {
    await page.setChecked('#reference', study.reference);
  }
}

// Starts the study shown and waits until it is done.
export async function runStudy(page) {
  await page.click('#start-study');
  await page.waitForFunction(() => /^(done|a worker)/.test(document.getElementById('study-status').textContent),
    null, { timeout: 120000 });
  const status = await page.textContent('#study-status');
  if (!status.startsWith('done')) {
    throw new Error(status);
  }
}

// The command line the page shows for its study, run as it stands (the
// seven --set and no settings file, the sweeps, runs, min-errors, seed and
// the model's choices), with the files it writes and what it prints.
export async function nativeStudyFiles(page, folder) {
  const command = (await page.textContent('#command')).trim().split(/\s+/);
  if (command[0] !== 'veldran-stats') {
    throw new Error(`the command shown: ${command.join(' ')}`);
  }
  const csv = join(folder, 'native.csv');
  const json = join(folder, 'native.json');
  const { stdout } = await run(join(nativeBin, 'veldran-stats'),
    [...command.slice(1), '--csv', csv, '--json', json], { maxBuffer: 1 << 24 });
  return { csv: await readFile(csv, 'utf8'), json: await readFile(json, 'utf8'), stdout };
}

// Save CSV and Save JSON of the finished study, as text.
export async function savedStudyFiles(page) {
  return {
    csv: (await downloaded(page, () => page.click('#save-csv'))).bytes.toString('utf8'),
    json: (await downloaded(page, () => page.click('#save-study-json'))).bytes.toString('utf8'),
  };
}
