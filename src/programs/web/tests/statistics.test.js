// The statistics panel in a real browser: a small sweep gives the bytes
// veldran-stats writes for the same arguments, with one worker and with
// four; Cancel stops a study and leaves the page usable; and the rate per
// worker against the native one-thread rate with vectors of the page's width.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  serveSite, launchBrowser, openPage, downloaded, artifacts, run, nativeBin, median,
  fillStudy as fillStudyOf, runStudy as runStudyOf, nativeStudyFiles,
} from './harness.js';

let server;
let url;
let browser;
let page;
const folder = mkdtempSync(join(tmpdir(), 'veldran-stats-web-'));

before(async () => {
  ({ server, url } = await serveSite());
  browser = await launchBrowser();
  page = await openPage(browser, url + '?seed=1');
});

after(async () => {
  await browser?.close();
  server?.close();
});

const fillStudy = (study) => fillStudyOf(page, study);
const runStudy = () => runStudyOf(page);
const nativeFiles = () => nativeStudyFiles(page, folder);

const sweep = { sweep1: ['NoiseLevel', '10,20,40'], sweep2: ['PskOrder', '2,4,8'], runs: '4000',
  minErrors: '100', seed: '1' };

for (const workers of [1, 4]) {
  test(`a sweep on ${workers} worker(s) saves the CSV and JSON veldran-stats writes`, async () => {
    await fillStudy({ ...sweep, workers });
    assert.match(await page.textContent('#command'),
      /^veldran-stats --set PhaseMode=1 --set Modulate=1 --set PskOrder=4 --set RandomSymbols=1 --set SoloHarmonic=0 --set NoiseLevel=20 --set WindowStart=10 --sweep NoiseLevel=10,20,40 --sweep PskOrder=2,4,8 --runs 4000 --min-errors 100 --seed 1$/);
    await runStudy();
    const native = await nativeFiles();
    const csv = await downloaded(page, () => page.click('#save-csv'));
    assert.equal(csv.bytes.toString('utf8'), native.csv);
    const json = await downloaded(page, () => page.click('#save-study-json'));
    assert.equal(json.bytes.toString('utf8'), native.json);
    assert.equal(await page.locator('#points tbody tr').count(), 9);
    assert.equal(await page.locator('#rate-plot .scatterlayer .trace').count() > 0, true);
    assert.deepEqual(page.errors, []);
  });
}

// The runs veldran-stats' table counted, as its last line says them.
function nativeRuns(stdout) {
  return Number(stdout.match(/^(\d+) runs in /m)[1]);
}

for (const workers of [1, 8]) {
  test(`a study stopped by --min-errors counts the runs veldran-stats counts on ${workers} worker(s)`, async () => {
    await fillStudy({ sweep1: ['NoiseLevel', '0:99:11'], runs: '4000', minErrors: '100', seed: '1', workers });
    await runStudy();
    const native = await nativeFiles();
    const runs = nativeRuns(native.stdout);
    assert.equal(runs, 16192);
    const shown = await page.evaluate(() => window.veldranStudy);
    assert.equal(shown.runs, runs);
    assert.ok(shown.counted >= runs, JSON.stringify(shown));
    assert.match(await page.textContent('#study-status'),
      new RegExp(`^done: ${runs} runs used, ${shown.counted} counted, in [0-9.]+ s on ${workers} workers?, `));
    assert.equal((await downloaded(page, () => page.click('#save-csv'))).bytes.toString('utf8'), native.csv);
    assert.equal((await downloaded(page, () => page.click('#save-study-json'))).bytes.toString('utf8'), native.json);
  });
}

// In turns, so that a busy machine slows both alike; the medians are kept
// with the other artifacts.
test('the default small study is not slower on 8 workers than on 1', async () => {
  await page.goto(url + '?seed=1');
  await page.waitForSelector('body[data-ready=all]');
  const seconds = { 1: [], 8: [] };
  for (let turn = 0; turn < 5; ++turn) {
    for (const workers of [1, 8]) {
      await page.fill('#workers', String(workers));
      await runStudy();
      seconds[workers].push(await page.evaluate(() => window.veldranStudy.seconds));
    }
  }
  const figures = { oneWorker: median(seconds[1]), eightWorkers: median(seconds[8]), seconds };
  writeFileSync(join(artifacts, 'statistics-workers.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(JSON.stringify({ oneWorker: figures.oneWorker, eightWorkers: figures.eightWorkers }));
  assert.ok(figures.eightWorkers <= figures.oneWorker, JSON.stringify(figures));
});

test('Cancel stops a study and the page stays usable', async () => {
  await fillStudy({ sweep1: ['NoiseLevel', '0:99:1'], runs: '100000000', minErrors: '0', seed: '3', workers: 2 });
  await page.click('#start-study');
  await page.waitForFunction(() => Number(document.querySelector('#points tbody tr td:nth-child(4)')?.textContent) > 0,
    null, { timeout: 60000 });
  await page.click('#cancel-study');
  assert.match(await page.textContent('#study-status'), /^cancelled/);
  assert.equal(await page.isDisabled('#start-study'), false);
  assert.equal(await page.isDisabled('#save-csv'), true);
  const seed = await page.inputValue('#seed');
  await page.locator('#picture').focus();
  await page.keyboard.press('n');
  await page.waitForFunction((s) => document.getElementById('seed').value !== s, seed);
  await fillStudy({ sweep1: ['WindowStart', '0,35'], runs: '1024', minErrors: '0', seed: '9', workers: 2 });
  await runStudy();
  const native = await nativeFiles();
  const csv = await downloaded(page, () => page.click('#save-csv'));
  assert.equal(csv.bytes.toString('utf8'), native.csv);
  await page.check('#reference');
  await fillStudy({ ...sweep, sweep2: undefined, runs: '2048', workers: 2 });
  await runStudy();
  await page.setViewportSize({ width: 1400, height: 1000 });
  await page.screenshot({ path: join(artifacts, 'statistics.png'), fullPage: true });
});

// The CSV's lines as objects of its columns.
function csvRows(text) {
  const [header, ...lines] = text.trim().split('\n').map((line) => line.split(','));
  return lines.map((line) => Object.fromEntries(header.map((name, i) => [name, line[i]])));
}

test('a sweep from low noise keeps the rate axis within the measured decades; the reference is in the command line and the files', async () => {
  await fillStudy({ sweep1: ['NoiseLevel', '0:99:11'], runs: '4000', minErrors: '100', seed: '18446744073709551616', workers: 4 });
  await page.click('#start-study');
  assert.equal(await page.textContent('#study-status'),
    '--seed: not an unsigned 64-bit decimal number: 18446744073709551616 (--seed takes 0 to 18446744073709551615)');
  await page.fill('#study-seed', '1');
  await page.check('#reference');
  assert.match(await page.textContent('#command'), / --seed 1 --reference$/);
  await runStudy();
  const native = await nativeFiles();
  const csv = (await downloaded(page, () => page.click('#save-csv'))).bytes.toString('utf8');
  assert.equal(csv, native.csv);
  assert.equal((await downloaded(page, () => page.click('#save-study-json'))).bytes.toString('utf8'), native.json);
  const rows = csvRows(csv);
  assert.deepEqual(rows.map((r) => r.reference).slice(0, 2), ['0', '6.429553e-04']);

  const plot = await page.evaluate(() => {
    const element = document.getElementById('rate-plot');
    return { range: element._fullLayout.yaxis.range, traces: element.data.map(({ name, x, y }) => ({ name, x, y })) };
  });
  const highs = rows.map((r) => Math.log10(Number(r.high)));
  const lows = rows.filter((r) => Number(r.errors) > 0).map((r) => Math.log10(Number(r.low)));
  const [bottom, top] = plot.range;
  const where = JSON.stringify({ range: plot.range, lows, highs });
  assert.ok(bottom <= Math.min(...lows, ...highs) && bottom >= Math.min(...highs) - 3.5, where);
  assert.ok(top >= Math.max(...highs) && top <= Math.max(...highs) + 0.5, where);
  // The reference drawn only inside the range, each value the CSV's figure.
  const reference = plot.traces.find((t) => t.name.endsWith('M-DPSK reference'));
  reference.y.forEach((y, i) => y !== null && assert.ok(Math.log10(y) >= bottom && Math.log10(y) <= top, `level ${reference.x[i]}: ${y}`));
  for (const row of rows.slice(1)) {
    const y = reference.y[reference.x.indexOf(Number(row.NoiseLevel))];
    assert.equal(y === null ? null : y, Math.log10(Number(row.reference)) >= bottom ? Number(row.reference) : null, row.NoiseLevel);
  }
  assert.equal(reference.y[0], null, 'level 1, written 0');
  await page.uncheck('#reference');
});

// Measured in turns, page then native, so that a busy machine slows both
// alike; the medians are kept with the other artifacts. The page counts
// with 128-bit vectors (four lanes, two vectors a value), so its rate is
// set against the native program on its lanes of 128-bit vectors, two
// (VELDRAN_LANES=2); the native rate on its widest lanes is kept beside it.
async function nativeRate(command, lanes) {
  const { stdout } = await run(join(nativeBin, 'veldran-stats'), [...command, '--threads', '1'],
    { env: { ...process.env, VELDRAN_LANES: lanes } });
  return Number(stdout.match(/: (\d+) runs\/s on 1 threads?\b/)[1]);
}

test('runs per second per worker against the native one-thread rate', async () => {
  await fillStudy({ sweep1: ['NoiseLevel', '20'], runs: '81920', minErrors: '0', seed: '5', workers: 1 });
  const command = (await page.textContent('#command')).trim().split(/\s+/).slice(1);
  const pageRates = [];
  const nativeRates = [];
  const nativeWidestRates = [];
  for (let i = 0; i < 5; ++i) {
    await runStudy();
    pageRates.push(await page.evaluate(() => window.veldranStudy.runsPerSecondPerWorker));
    nativeRates.push(await nativeRate(command, '2'));
    nativeWidestRates.push(await nativeRate(command, ''));
  }
  const figures = { pageRunsPerSecondPerWorker: median(pageRates), nativeRunsPerSecondOneThread: median(nativeRates),
    nativeRunsPerSecondOneThreadWidestLanes: median(nativeWidestRates), pageRates, nativeRates, nativeWidestRates };
  figures.ratio = figures.pageRunsPerSecondPerWorker / figures.nativeRunsPerSecondOneThread;
  writeFileSync(join(artifacts, 'statistics-speed.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(JSON.stringify({ page: figures.pageRunsPerSecondPerWorker, nativeTwoLanes: figures.nativeRunsPerSecondOneThread,
    nativeWidest: figures.nativeRunsPerSecondOneThreadWidestLanes, ratio: figures.ratio }));
  assert.ok(figures.ratio > 0.1, JSON.stringify(figures));
});
