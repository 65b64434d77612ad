// The page's speed in headless chromium, as medians: from navigation to the
// first picture, and a redraw after a control changes. The figures are kept
// beside the other artifacts; the bounds here only catch a page gone far
// beyond its targets (300 ms and 10 ms) on a loaded machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveSite, launchBrowser, openPage, artifacts, median } from './harness.js';

let server;
let url;
let browser;

before(async () => {
  ({ server, url } = await serveSite());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

test('first picture and redraw times', async () => {
  const firstPictures = [];
  const page = await openPage(browser, `${url}?seed=100`);
  for (let i = 0; i < 9; ++i) {
    await page.goto(`${url}?seed=${i}`);
    await page.waitForFunction(() => window.veldranTimings?.firstPicture);
    firstPictures.push(await page.evaluate(() => window.veldranTimings.firstPicture));
  }
  for (let level = 0; level < 40; ++level) {
    await page.fill('#NoiseLevel', String(level));
    await page.press('#NoiseLevel', 'Enter');
  }
  const redraws = await page.evaluate(() => window.veldranTimings.redraws);
  const figures = {
    firstPictureMilliseconds: median(firstPictures),
    redrawMilliseconds: median(redraws),
    firstPictures,
    redrawCount: redraws.length,
  };
  writeFileSync(join(artifacts, 'page-speed.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(JSON.stringify({ firstPicture: figures.firstPictureMilliseconds, redraw: figures.redrawMilliseconds }));
  assert.ok(redraws.length >= 39);
  assert.ok(figures.firstPictureMilliseconds < 3000, JSON.stringify(figures));
  assert.ok(figures.redrawMilliseconds < 100, JSON.stringify(figures));
  await page.context().close();
});

test('the lock file names no download addresses', async () => {
  const { readFileSync } = await import('node:fs');
  const lock = readFileSync(new URL('../package-lock.json', import.meta.url), 'utf8');
  assert.doesNotMatch(lock, /"resolved"/);
});
