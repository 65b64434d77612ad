// The run on the page in a real browser against the native programs of the
// same build: pixels, saved files, settings files, links, the pointer and
// the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  serveSite, launchBrowser, openPage, nativeSnapshot, canvasPixels, decodedPng, pixelDifference,
  downloaded, sampleSettings, artifacts, run, nativeBin, boxOf,
} from './harness.js';

const names = ['PhaseMode', 'Modulate', 'PskOrder', 'RandomSymbols', 'SoloHarmonic', 'NoiseLevel',
  'WindowStart'];
const sample = { PhaseMode: 1, Modulate: 1, PskOrder: 4, RandomSymbols: 1, SoloHarmonic: 0,
  NoiseLevel: 20, WindowStart: 10 };

// Across the settings: every PskOrder, PhaseMode 3, solo carriers, both
// ends of WindowStart and of NoiseLevel, seeds up to 2^64 - 1.
const cases = [
  { settings: { PskOrder: 2, PhaseMode: 0, NoiseLevel: 0 }, seed: '1' },
  { settings: { PskOrder: 4 }, seed: '4' },
  { settings: { PskOrder: 8, PhaseMode: 2, NoiseLevel: 99 }, seed: '18446744073709551615' },
  { settings: { PhaseMode: 3 }, seed: '12345678901234567890' },
  { settings: { SoloHarmonic: 13 }, seed: '7' },
  { settings: { WindowStart: 0 }, seed: '0' },
  { settings: { WindowStart: 35, Modulate: 0 }, seed: '99' },
  { settings: { RandomSymbols: 0, SoloHarmonic: 29, NoiseLevel: 50 }, seed: '9223372036854775808' },
];

function queryOf(settings, seed) {
  const all = { ...sample, ...settings };
  return `?${names.map((n) => `${n}=${all[n]}`).join('&')}&seed=${seed}`;
}

function setArguments(settings) {
  const all = { ...sample, ...settings };
  return ['--settings', sampleSettings, ...names.flatMap((n) => ['--set', `${n}=${all[n]}`])];
}

let server;
let url;
let browser;
let page;
const folder = mkdtempSync(join(tmpdir(), 'veldran-web-'));

before(async () => {
  ({ server, url } = await serveSite());
  browser = await launchBrowser();
  page = await openPage(browser, url);
});

after(async () => {
  await browser?.close();
  server?.close();
});

for (const { settings, seed } of cases) {
  test(`the picture, Save JSON and Save PNG equal veldran-snapshot's for ${JSON.stringify(settings)} seed ${seed}`, async () => {
    await page.goto(url + queryOf(settings, seed));
    await page.waitForSelector('body[data-ready=all]');
    const native = await nativeSnapshot(folder, [...setArguments(settings), '--seed', seed]);
    const expected = await decodedPng(page, native.png);
    assert.equal(expected.width, 640);
    assert.deepEqual(pixelDifference(await canvasPixels(page), expected.pixels), { count: 0, first: null });
    const saved = await downloaded(page, () => page.click('#save-json'));
    assert.equal(saved.name, `veldran-${seed}.json`);
    assert.equal(saved.bytes.toString('utf8'), native.json);
    const png = await downloaded(page, () => page.click('#save-png'));
    assert.equal(png.name, `veldran-${seed}.png`);
    assert.ok(png.bytes.equals(native.png), `Save PNG: ${png.bytes.length} bytes, veldran-snapshot's ${native.png.length}`);
    assert.deepEqual(page.errors, []);
  });
}

// The page's own PNG encoder against the native one over many pictures:
// quiet and full ones, every order, solo carriers, the variants.
test('the PNG bytes of 40 runs equal veldran-snapshot\'s', async () => {
  const runs = Array.from({ length: 40 }, (_, i) => ({
    settings: { ...sample, PskOrder: [2, 4, 8][i % 3], PhaseMode: i % 4, Modulate: (i >> 2) % 2,
      RandomSymbols: (i >> 3) % 2, SoloHarmonic: [0, 0, 7, 29][i % 4], NoiseLevel: (i * 37) % 100,
      WindowStart: (i * 13) % 36 },
    seed: String(1000003n * BigInt(i) + 17n),
    model: [{}, { noise: 'gaussian' }, { detector: 'ideal' }, { noise: 'centred', detector: 'exact-sectors' }][i % 4],
  }));
  const pngs = await page.evaluate(async (all) => {
    const { compileVeldran, instantiateVeldran } = await import('./veldran-module.js');
    const veldran = await instantiateVeldran(await compileVeldran());
    return all.map(({ settings, seed, model }) => {
      const drawn = new veldran.PageRun(settings, BigInt(seed), model);
      const bytes = drawn.png();
      drawn.delete();
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    });
  }, runs);
  for (const [i, { settings, seed, model }] of runs.entries()) {
    const options = Object.entries(model).flatMap(([name, value]) => [`--${name}`, value]);
    const native = await nativeSnapshot(folder, [...setArguments(settings), '--seed', seed, ...options]);
    assert.ok(Buffer.from(pngs[i], 'base64').equals(native.png), JSON.stringify(runs[i]));
  }
});

test('Save PNG gives the pixels of veldran-snapshot, and S saves both files', async () => {
  const seed = '4';
  await page.goto(url + queryOf({}, seed));
  await page.waitForSelector('body[data-ready=all]');
  const native = await nativeSnapshot(folder, [...setArguments({}), '--seed', seed]);
  const saved = await downloaded(page, () => page.click('#save-png'));
  assert.equal(saved.name, `veldran-${seed}.png`);
  const [fromPage, fromNative] = [await decodedPng(page, saved.bytes), await decodedPng(page, native.png)];
  assert.deepEqual(pixelDifference(fromPage.pixels, fromNative.pixels), { count: 0, first: null });

  const names = [];
  const both = new Promise((done) => page.on('download', (d) => names.push(d.suggestedFilename()) === 2 && done()));
  await page.locator('#picture').focus();
  await page.keyboard.press('s');
  await both;
  assert.deepEqual(names.sort(), [`veldran-${seed}.json`, `veldran-${seed}.png`]);
});

test('a refused settings file shows the reader\'s line and why, and keeps the picture; a good one sets the controls', async () => {
  await page.goto(url + queryOf({}, '5'));
  await page.waitForSelector('body[data-ready=all]');
  const before = await canvasPixels(page);
  const lines = readFileSync(sampleSettings, 'utf8').split('\n');
  lines[32] = '3  PskOrder';
  await page.setInputFiles('#open-settings', { name: 'BAD.txt', mimeType: 'text/plain', buffer: Buffer.from(lines.join('\n')) });
  await page.waitForFunction(() => document.getElementById('file-message').textContent.includes('line number'));
  assert.match(await page.textContent('#file-message'),
    /^Error in file BAD\.txt line number 33\nLine 33 must begin with PskOrder's value, 2, 4 or 8; it reads '3 {2}PskOrder'\./);
  assert.equal(await page.getAttribute('#file-message', 'aria-live'), 'polite');
  // Next to the button that opened it.
  const [message, button] = [await boxOf(page, '#file-message'), await boxOf(page, '#open-settings-button')];
  assert.ok(message.y >= button.y && message.y - (button.y + button.height) < 60, JSON.stringify({ message, button }));
  assert.equal(await page.inputValue('#PskOrder'), '4');
  assert.equal(pixelDifference(await canvasPixels(page), before).count, 0);

  lines[32] = '8  PskOrder';
  lines[55] = '0  NoiseLevel';
  lines[60] = '35 WindowStart';
  await page.setInputFiles('#open-settings', { name: 'GOOD.txt', mimeType: 'text/plain', buffer: Buffer.from(lines.join('\n')) });
  await page.waitForFunction(() => document.getElementById('PskOrder').value === '8');
  assert.equal(await page.inputValue('#NoiseLevel'), '0');
  assert.equal(await page.inputValue('#WindowStart'), '35');
  assert.notEqual(pixelDifference(await canvasPixels(page), before).count, 0);
});

test('a saved settings file reads back in veldran-snapshot to the same seven values', async () => {
  const settings = { PhaseMode: 3, Modulate: 0, PskOrder: 2, RandomSymbols: 0, SoloHarmonic: 27, NoiseLevel: 7, WindowStart: 0 };
  await page.goto(url + queryOf(settings, '3'));
  await page.waitForSelector('body[data-ready=all]');
  const saved = await downloaded(page, () => page.click('#save-settings'));
  assert.equal(saved.name, 'VELDRAN.txt');
  const file = join(folder, 'saved-VELDRAN.txt');
  writeFileSync(file, saved.bytes);
  const { stdout } = await run(join(nativeBin, 'veldran-snapshot'), ['--settings', file, '--seed', '3', '--json', '-']);
  assert.deepEqual(JSON.parse(stdout).settings, settings);
});

test('a run\'s address shows the same pixels in a new page, and back returns to the run before', async () => {
  await page.goto(url + queryOf({}, '11'));
  await page.waitForSelector('body[data-ready=all]');
  await page.selectOption('#PskOrder', '8');
  await page.fill('#NoiseLevel', '60');
  await page.press('#NoiseLevel', 'Enter');
  await page.waitForFunction(() => location.search.includes('NoiseLevel=60'));
  const shown = await canvasPixels(page);
  const address = page.url();
  assert.match(address, /PskOrder=8/);

  const other = await openPage(browser, address);
  assert.equal(pixelDifference(await canvasPixels(other), shown).count, 0);
  await other.context().close();

  await page.click('#next-run');
  await page.waitForFunction((a) => location.href !== a, address);
  assert.notEqual(pixelDifference(await canvasPixels(page), shown).count, 0);
  await page.goBack();
  await page.waitForFunction((a) => location.href === a, address);
  assert.equal(await page.inputValue('#seed'), '11');
  assert.equal(pixelDifference(await canvasPixels(page), shown).count, 0);
});

test('Back after a slider\'s drag returns to the run before it: each run shown is one entry', async () => {
  // A page of its own: the history holds 50 entries at most.
  const page = await openPage(browser, url + '?seed=7');
  const entries = await page.evaluate(() => history.length);
  await page.selectOption('#PskOrder', '8');
  await page.waitForFunction(() => location.search.includes('PskOrder=8'));
  const chosen = page.url();
  const shown = await canvasPixels(page);
  // A drag of the thumb: pressed on it, moved in steps, released.
  const track = await page.locator('#NoiseLevelSlider').boundingBox();
  const y = track.y + track.height / 2;
  await page.mouse.move(track.x + (track.width * 20) / 99, y);
  await page.mouse.down();
  for (let step = 1; step <= 10; ++step) {
    await page.mouse.move(track.x + (track.width * (20 + 4 * step)) / 99, y);
  }
  await page.mouse.up();
  await page.waitForFunction(() => !location.search.includes('NoiseLevel=20'));
  assert.ok(Number(await page.inputValue('#NoiseLevel')) > 40);
  assert.equal(await page.evaluate(() => history.length), entries + 2);
  await page.goBack();
  await page.waitForFunction((a) => location.href === a, chosen);
  assert.equal(await page.inputValue('#PskOrder'), '8');
  assert.equal(await page.inputValue('#NoiseLevel'), '20');
  assert.equal(pixelDifference(await canvasPixels(page), shown).count, 0);
  await page.goBack();
  await page.waitForFunction(() => !location.search.includes('PskOrder=8'));
  assert.equal(await page.inputValue('#PskOrder'), '4');
  await page.context().close();
});

test('a bad value in the address is named and the sample\'s value used', async () => {
  await page.goto(`${url}?PskOrder=5&NoiseLevel=30&seed=2`);
  await page.waitForSelector('body[data-ready=all]');
  assert.match(await page.textContent('#notice'), /PskOrder/);
  assert.equal(await page.inputValue('#PskOrder'), '4');
  assert.equal(await page.inputValue('#NoiseLevel'), '30');
});

test('the pointer over an error mark names its harmonic and frame', async () => {
  const seed = '18446744073709551615';
  const settings = { PskOrder: 8, PhaseMode: 2, NoiseLevel: 99 };
  await page.goto(url + queryOf(settings, seed));
  await page.waitForSelector('body[data-ready=all]');
  const values = JSON.parse((await nativeSnapshot(folder, [...setArguments(settings), '--seed', seed])).json);
  const frame = values.frames.find((f) => f.carriers.some((c) => c.ErrorFlag));
  const carrier = frame.carriers.find((c) => c.ErrorFlag);
  // The mark's pixel: the viewport starts at (30, 30); frame f's band at
  // 140 (f - 1), harmonic k's column at 2 k + 50, the marks on row 375.
  const x = 30 + 140 * (frame.frame - 1) + 2 * carrier.k + 50;
  const y = 30 + 375;
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480);
  const readout = await page.textContent('#readout');
  assert.match(readout, new RegExp(`harmonic ${carrier.k} \\(carrier ${carrier.h}\\), frame ${frame.frame}`));
  assert.match(readout, /decided in error/);

  // The same mark reached from the keyboard: the picture focused, the
  // readout moved with the arrow keys.
  await page.mouse.move(box.x + ((x - 7.5) * box.width) / 640, box.y + ((y - 12.5) * box.height) / 480);
  await page.locator('#picture').focus();
  const [startX, startY] = (await page.textContent('#readout')).match(/\((\d+), (\d+)\)/).slice(1).map(Number);
  const moves = [[x - startX, 'ArrowRight', 'ArrowLeft'], [y - startY, 'ArrowDown', 'ArrowUp']];
  for (const [distance, forward, backward] of moves) {
    for (let i = 0; i < Math.abs(distance); ++i) {
      await page.keyboard.press(distance > 0 ? forward : backward);
    }
  }
  assert.equal(await page.textContent('#readout'), readout);
});

test('the keyboard alone changes a setting and draws the next run', async () => {
  await page.goto(url + queryOf({}, '21'));
  await page.waitForSelector('body[data-ready=all]');
  const before = await canvasPixels(page);
  await page.focus('#PskOrder');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => location.search.includes('PskOrder=8'));
  await page.locator('#picture').focus();
  await page.keyboard.press('n');
  await page.waitForFunction(() => !location.search.includes('seed=21'));
  assert.notEqual(pixelDifference(await canvasPixels(page), before).count, 0);
  for (const id of ['PhaseMode', 'NoiseLevel', 'seed', 'sweep1-name', 'runs', 'workers']) {
    assert.ok(await page.evaluate((i) => document.querySelector(`label[for="${i}"]`) !== null, id), id);
  }
  // Enter on "Open settings file" opens the file chooser.
  // (Listened for first: the browser hands the chooser to the test only
  // once it is told that someone listens.)
  const chosen = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Open settings file' }).focus();
  await page.keyboard.press('Enter');
  assert.equal((await chosen).isMultiple(), false);
});

test('the arrow keys move a cursor drawn over the picture, and the readout names a quantised value in words', async () => {
  await page.goto(url + queryOf({}, '8'));
  await page.waitForSelector('body[data-ready=all]');
  assert.equal(await page.isVisible('#cursor'), false);
  await page.locator('#picture').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const [x, y] = (await page.textContent('#readout')).match(/\((\d+), (\d+)\)/).slice(1).map(Number);
  const [picture, cursor] = [await boxOf(page, '#picture'), await boxOf(page, '#cursor')];
  const dot = picture.width / 640;
  const centre = { x: picture.x + (x + 0.5) * dot, y: picture.y + (y + 0.5) * dot };
  assert.ok(await page.isVisible('#cursor'));
  assert.ok(centre.x >= cursor.x && centre.x <= cursor.x + cursor.width &&
    centre.y >= cursor.y && centre.y <= cursor.y + cursor.height, JSON.stringify({ centre, cursor }));
  // Harmonic 7's column of frame 2, in the cosine band.
  await page.mouse.move(picture.x + (30 + 140 + 14 + 50 + 0.5) * dot, picture.y + (30 + 240 + 0.5) * dot);
  assert.match(await page.textContent('#readout'),
    /cosine of the phase difference: frame 2, harmonic 7 \(carrier 1\), DotQ -?\d+: the quantised dot product with frame 1, drawn (on|\d+ pixels? (above|below)) the row's zero line/);
  assert.equal(await page.isVisible('#cursor'), false, 'the pointer marks its own spot');
});

test('the first screen says what the picture\'s prompt is and leads to the statistics; nothing is missing', async () => {
  const fresh = await openPage(browser, url + queryOf({}, '6'), { viewport: { width: 1280, height: 900 } });
  const [picture, note] = [await boxOf(fresh, '#picture'), await boxOf(fresh, '#prompt-note')];
  assert.match(await fresh.innerText('#prompt-note'), /"for exit press ENTER" on the picture is the desktop program's prompt/);
  assert.ok(note.y > picture.y + picture.height && note.y < picture.y + picture.height + 80, JSON.stringify({ picture, note }));
  const link = fresh.getByRole('link', { name: 'Statistics' });
  const hint = await link.boundingBox();
  assert.ok(hint.y + hint.height <= 900, `the hint at ${hint.y}`);
  await link.click();
  await fresh.waitForFunction(() => location.hash === '#statistics');
  const title = await boxOf(fresh, '#stats-title');
  assert.ok(title.y >= 0 && title.y + title.height <= 900, JSON.stringify(title));
  // The page names its own icon, so that no browser asks for a missing one.
  assert.ok(await fresh.evaluate(async () => (await fetch(document.querySelector('link[rel~=icon]').href)).ok));
  await fresh.waitForLoadState('networkidle');
  assert.deepEqual(fresh.failed, []);
  assert.deepEqual(fresh.errors, []);
  await fresh.context().close();
});

test('on a narrow screen the picture shrinks to the width, keeping its shape; the readout stands below it', async () => {
  const narrow = await openPage(browser, url + queryOf({}, '4'), { viewport: { width: 400, height: 800 } });
  const shrunk = await narrow.locator('#picture').boundingBox();
  assert.ok(shrunk.width <= 400 && shrunk.width > 300, `width ${shrunk.width}`);
  assert.ok(Math.abs(shrunk.height - (shrunk.width * 3) / 4) < 1, `height ${shrunk.height}`);
  await narrow.context().close();
  const wide = await openPage(browser, url + queryOf({ NoiseLevel: 40 }, '4'), { viewport: { width: 1920, height: 1080 } });
  const box = await wide.locator('#picture').boundingBox();
  assert.equal(box.width, 1280);
  const readout = await wide.locator('#readout').boundingBox();
  assert.ok(readout.y >= box.y + box.height, 'the readout stands below the picture');
  await wide.mouse.move(box.x + 2 * (30 + 100 + 24) + 1, box.y + 2 * (30 + 320) + 1);
  await wide.screenshot({ path: join(artifacts, 'page.png') });
  assert.deepEqual(wide.offSite, []);
  await wide.context().close();
});
