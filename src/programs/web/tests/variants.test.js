// The model's variants on the page against the native programs of the same
// build: a variant's run (pixels, Save JSON, Save PNG and its text chunk,
// the command line it shows), the variant in the address and a refused one,
// studies of a variant and of the chain (CSV and JSON for several worker
// counts, the chain's table and plot), and the plots' bars and axes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  openBrowser, openPage, nativeSnapshot, canvasPixels, decodedPng, pixelDifference,
  downloaded, artifacts, fillStudy as fillStudyOf, runStudy as runStudyOf, nativeStudyFiles,
  savedStudyFiles,
} from './harness.js';

let site;
let url;
let browser;
let page;
const folder = mkdtempSync(join(tmpdir(), 'veldran-variants-web-'));

before(async () => {
  site = await openBrowser();
  ({ url, browser } = site);
  page = await openPage(browser, url + '?seed=1');
});

after(() => site?.close());

// The tEXt chunks of a PNG, in file order, as [keyword, text].
function textChunks(png) {
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'tEXt') {
      const data = png.subarray(at + 8, at + 8 + length);
      const zero = data.indexOf(0);
      chunks.push([data.toString('latin1', 0, zero), data.toString('latin1', zero + 1)]);
    }
    at += length + 12;
  }
  return chunks;
}

async function openRun(query) {
  await page.goto(url + query);
  await page.waitForSelector('body[data-ready=all]');
}

// The page's command line for its run, run as it stands with the files
// asked for.
async function nativeOfShownCommand() {
  const command = (await page.textContent('#run-command')).trim().split(/\s+/);
  assert.equal(command[0], 'veldran-snapshot');
  return nativeSnapshot(folder, command.slice(1));
}

const variants = [
  { noise: 'gaussian', detector: 'ideal', seed: '7', text: 'noise gaussian, detector ideal' },
  { noise: 'centred', detector: null, seed: '18446744073709551615', text: 'noise centred' },
  { noise: null, detector: 'exact-sectors', seed: '0', text: 'detector exact-sectors' },
];

for (const { noise, detector, seed, text } of variants) {
  test(`a run of ${text}: pixels, Save JSON and Save PNG as veldran-snapshot's, its command line and its name`, async () => {
    const model = [noise && `noise=${noise}`, detector && `detector=${detector}`].filter(Boolean);
    await openRun(`?NoiseLevel=40&seed=${seed}&${model.join('&')}`);
    const options = [...(noise ? ['--noise', noise] : []), ...(detector ? ['--detector', detector] : [])];
    const shownCommand = await page.textContent('#run-command');
    assert.ok(shownCommand.endsWith(` ${options.join(' ')}`), shownCommand);
    assert.match(shownCommand, new RegExp(`^veldran-snapshot --seed ${seed} `));
    const native = await nativeOfShownCommand();
    const own = await nativeSnapshot(folder, [...['PhaseMode=1', 'Modulate=1', 'PskOrder=4', 'RandomSymbols=1', 'SoloHarmonic=0', 'NoiseLevel=40',
        'WindowStart=10'].flatMap((s) => ['--set', s]), '--seed', seed, ...options]);
    assert.equal(native.json, own.json);
    const expected = await decodedPng(page, native.png);
    assert.deepEqual(pixelDifference(await canvasPixels(page), expected.pixels), { count: 0, first: null });

    const json = await downloaded(page, () => page.click('#save-json'));
    assert.equal(json.bytes.toString('utf8'), native.json);
    assert.ok(JSON.parse(native.json).model, 'the variant is named in the JSON');

    const png = await downloaded(page, () => page.click('#save-png'));
    assert.ok(png.bytes.equals(native.png), `Save PNG: ${png.bytes.length} bytes, veldran-snapshot's ${native.png.length}`);
    assert.deepEqual(textChunks(png.bytes), [['Model', text]]);
    const saved = await decodedPng(page, png.bytes);
    assert.deepEqual(pixelDifference(saved.pixels, expected.pixels), { count: 0, first: null });

    assert.match(await page.textContent('#model-note'), new RegExp(`^Model: ${text},`));
    assert.match(await page.title(), new RegExp(`\\(${text}\\)$`));
    assert.equal(await page.inputValue('#noise'), noise ?? 'spec');
    assert.equal(await page.inputValue('#detector'), detector ?? 'spec');
    assert.deepEqual(page.errors, []);
  });
}

test('the modem\'s own model: no text chunk, the note says so, the command line names no variant', async () => {
  await openRun('?seed=4');
  const png = await downloaded(page, () => page.click('#save-png'));
  assert.deepEqual(textChunks(png.bytes), []);
  assert.match(await page.textContent('#model-note'), /the modem's own/);
  assert.doesNotMatch(await page.textContent('#run-command'), /--noise|--detector/);
  const native = await nativeOfShownCommand();
  assert.equal((await downloaded(page, () => page.click('#save-json'))).bytes.toString('utf8'), native.json);
});

test('the variant by keyboard goes into the address, a link of it is the run, and spec leaves it out', async () => {
  await openRun('?seed=9');
  const spec = await canvasPixels(page);
  await page.focus('#noise');
  await page.keyboard.press('End');  // gaussian, the last choice
  await page.waitForFunction(() => location.search.includes('noise=gaussian'));
  await page.selectOption('#detector', 'ideal');
  await page.waitForFunction(() => location.search.includes('detector=ideal'));
  const address = page.url();
  const shown = await canvasPixels(page);
  assert.notEqual(pixelDifference(shown, spec).count, 0);

  const other = await openPage(browser, address);
  assert.equal(await other.inputValue('#noise'), 'gaussian');
  assert.equal(await other.inputValue('#detector'), 'ideal');
  assert.equal(pixelDifference(await canvasPixels(other), shown).count, 0);
  await other.context().close();

  await page.goBack();
  await page.waitForFunction(() => !location.search.includes('detector='));
  assert.equal(await page.inputValue('#detector'), 'spec');
  await page.selectOption('#noise', 'spec');
  await page.waitForFunction(() => !location.search.includes('noise='));
  assert.equal(pixelDifference(await canvasPixels(page), spec).count, 0);
  assert.equal(await page.textContent('#notice'), '');
});

test('a hostile variant in the address is refused in sight, never as HTML, and the modem\'s own is drawn', async () => {
  await openRun('?seed=3');
  const spec = await canvasPixels(page);
  await openRun(`?seed=3&noise=${encodeURIComponent('<img src=x onerror=alert(1)>')}&detector=perfect`);
  const notice = await page.textContent('#notice');
  assert.match(notice, /noise: must be spec, centred or gaussian: <img src=x onerror=alert\(1\)>; the modem's own noise, spec, is used/);
  assert.match(notice, /detector: must be spec, exact-sectors or ideal: perfect; the modem's own detector, spec, is used/);
  assert.equal(await page.locator('#notice img').count(), 0);
  const box = await page.locator('#notice').boundingBox();
  assert.ok(box.y + box.height <= 900 && box.y >= 0, JSON.stringify(box));
  assert.equal(pixelDifference(await canvasPixels(page), spec).count, 0);
  assert.equal(await page.inputValue('#noise'), 'spec');
  assert.doesNotMatch(page.url(), /noise=|detector=/);
  assert.deepEqual(page.errors, []);
});

const fillStudy = (study) => fillStudyOf(page, study);
const runStudy = () => runStudyOf(page);
const nativeStudy = async () => {
  const { csv, json } = await nativeStudyFiles(page, folder);
  return { csv, json };
};

const variantStudy = { sweep1: ['NoiseLevel', '10,25,40'], sweep2: ['PskOrder', '2,8'], runs: '600',
  minErrors: '50', noise: 'gaussian', detector: 'ideal', reference: true };
const chainStudy = { sweep1: ['NoiseLevel', '15:45:10'], sweep2: ['PskOrder', '2,4'], runs: '500',
  minErrors: '0', explain: true, explainAt: '0.05', reference: false };

for (const workers of [1, 4, 8]) {
  test(`a study of a variant on ${workers} worker(s) saves veldran-stats' CSV and JSON`, async () => {
    await fillStudy({ ...variantStudy, workers });
    assert.match(await page.textContent('#command'),
      / --seed 1 --noise gaussian --detector ideal --reference$/);
    await runStudy();
    assert.deepEqual(await savedStudyFiles(page), await nativeStudy());
    assert.equal(await page.isHidden('#chain-figure'), true);
  });

  test(`a study of the chain (--explain) on ${workers} worker(s) saves veldran-stats' CSV and JSON`, async () => {
    // A variant chosen before gives way to the chain's own five models.
    await fillStudy({ ...chainStudy, workers, noise: 'centred' });
    assert.equal(await page.isDisabled('#study-noise'), true);
    assert.equal(await page.isEnabled('#explain-at'), true);
    assert.match(await page.textContent('#command'), / --seed 1 --explain --explain-at 0\.05$/);
    await runStudy();
    const native = await nativeStudy();
    assert.deepEqual(await savedStudyFiles(page), native);
    const points = JSON.parse(native.json).points;
    // The table: five steps a point, each rate as the file has it.
    const rows = await page.locator('#chain tbody tr').allTextContents();
    assert.equal(rows.length, points.length * 5);
    const cells = await page.locator('#chain tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.children].map((td) => td.textContent)));
    points.forEach((point, p) => point.explain.steps.forEach((step, s) => {
      const row = cells[p * 5 + s];
      assert.equal(row[1], step.step);
      assert.equal(Number(row[2]), step.errors);
      if (step.rate !== null) {
        assert.ok(Math.abs(Number(row[4]) - step.rate) <= 1e-3 * step.rate, `${row} ${step.rate}`);
      }
    }));
    // The plot: a curve a step and value of PskOrder, the five names.
    const names = await page.evaluate(() => document.getElementById('chain-plot').data
      .filter((t) => t.mode === 'lines+markers').map((t) => t.name));
    assert.deepEqual(names, ['PskOrder=2', 'PskOrder=4'].flatMap((c) =>
      ['textbook', 'shape', 'mean', 'rounding', 'spec'].map((s) => `${c}: ${s}`)));
    // The losses at the rate, as the JSON gives them.
    const losses = JSON.parse(native.json).explain.curves;
    assert.equal(await page.locator('#losses tbody tr').count(), losses.length);
    const lossRow = await page.locator('#losses tbody tr').first().textContent();
    assert.ok(lossRow.startsWith('PskOrder=2'), lossRow);
    assert.deepEqual(page.errors, []);
    if (workers === 8) {
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.locator('#chain-figure').scrollIntoViewIfNeeded();
      await page.locator('#chain-figure').screenshot({ path: join(artifacts, 'chain-1280.png') });
    }
  });
}

test('the plots\' bars are the cluster interval; the axes say symbol error rate and take Eb/N0', async () => {
  // A late window: its runs' errors come in bunches, the design effect is
  // well above 1 and the two intervals differ.
  await openRun('?WindowStart=33&seed=1');
  await fillStudy({ sweep1: ['NoiseLevel', '5,10,20'], sweep2: ['PskOrder', '8'], runs: '800',
    minErrors: '0', workers: 2 });
  await page.setChecked('#reference', true);
  await runStudy();
  const { json } = await savedStudyFiles(page);
  const points = JSON.parse(json).points;
  const trace = async (id) => page.evaluate((element) =>
    document.getElementById(element).data.filter((t) => t.mode === 'lines+markers').map((t) =>
      ({ x: t.x, y: t.y, plus: t.error_y.array, minus: t.error_y.arrayminus })), id);
  const [rate] = await trace('rate-plot');
  points.forEach((point, i) => {
    const [low, high] = point.clusterInterval;
    assert.ok(point.designEffect > 1.2, 'a point where the two intervals differ');
    assert.ok(Math.abs(rate.y[i] + rate.plus[i] - high) < 1e-12 * high);
    assert.ok(Math.abs(rate.y[i] - rate.minus[i] - low) < 1e-12 * high);
    assert.ok(Math.abs(rate.y[i] - rate.minus[i] - point.interval[0]) > 1e-6 * high, 'not the plain interval');
  });
  const carriers = await trace('carrier-plot');
  points.forEach((point, i) => point.carriers.forEach((carrier, c) => {
    assert.equal(carriers[i].x[c], carrier.harmonic);
    assert.ok(Math.abs(carriers[i].y[c] + carriers[i].plus[c] - carrier.clusterInterval[1]) < 1e-12);
  }));
  const axisTitle = (id) => page.evaluate((element) =>
    document.getElementById(element).layout.yaxis.title.text, id);
  assert.equal(await axisTitle('rate-plot'), 'symbol error rate');
  assert.equal(await axisTitle('carrier-plot'), 'symbol error rate');

  const table = await page.locator('#points tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [tr.children[1].textContent, tr.children[2].textContent]));
  assert.deepEqual(table, points.map((p) => [String(p.esN0dB), String(p.ebN0dB)]));

  await page.selectOption('#x-axis', 'ebn0');
  await page.waitForFunction(() => document.getElementById('rate-title').textContent.includes('Eb/N0'));
  const [againstEbN0] = await trace('rate-plot');
  assert.deepEqual(againstEbN0.x, points.map((p) => p.ebN0dB));
  assert.doesNotMatch(await page.textContent('#command'), /x-axis/);
  const reference = await page.evaluate(() => document.getElementById('rate-plot').data
    .find((t) => t.name.endsWith('M-DPSK reference')).x);
  assert.equal(reference[0], points[0].ebN0dB);
  await page.selectOption('#x-axis', 'setting');
});
