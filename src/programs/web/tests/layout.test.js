// The page as it meets a user on a laptop and on a phone: messages in
// sight, the picture at a whole scale or fitted, the picture first on a
// narrow screen, nothing wider than the screen, plots whose parts do not
// overlap; and the screenshots of both sizes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openBrowser, openPage, artifacts, boxOf, overlap } from './harness.js';

const laptop = { width: 1280, height: 900 };
const phone = { width: 390, height: 844 };

let site;
let url;
let browser;

before(async () => {
  site = await openBrowser();
  ({ url, browser } = site);
});

after(() => site?.close());

function pageWidth(page) {
  return page.evaluate(() => document.scrollingElement.scrollWidth);
}

// A sweep of NoiseLevel (and of a second setting, when given) with the
// reference, counted to the end.
async function sweepOn(page, { levels, second = '', values = '', runs = '4000', workers }) {
  await page.fill('#sweep1-values', levels);
  await page.selectOption('#sweep2-name', second);
  await page.fill('#sweep2-values', values);
  await page.fill('#runs', runs);
  await page.fill('#workers', String(workers));
  await page.check('#reference');
  await page.click('#start-study');
  await page.waitForFunction(() => document.getElementById('study-status').textContent.startsWith('done'),
    null, { timeout: 60000 });
}

for (const [name, viewport] of [['1280 × 900', laptop], ['390 × 844', phone]]) {
  test(`at ${name} a refused address is said in the first screen until the next change`, async () => {
    const page = await openPage(browser, `${url}?PskOrder=5&NoiseLevel=30&seed=2`, { viewport });
    const notice = await boxOf(page, '#notice');
    assert.ok(notice.height > 0 && notice.y >= 0 && notice.y + notice.height <= viewport.height,
      JSON.stringify(notice));
    const text = await page.textContent('#notice');
    assert.match(text, /PskOrder=5.*PskOrder=4 is used/s);
    assert.match(text, /the picture shows/);
    assert.equal(await page.getAttribute('#notice', 'aria-live'), 'polite');
    // The picture is in the first screen too.
    assert.ok((await boxOf(page, '#picture')).y < viewport.height);
    await page.locator('#picture').hover();
    assert.equal(await page.textContent('#notice'), text);
    await page.selectOption('#PskOrder', '8');
    await page.waitForFunction(() => document.getElementById('notice').textContent === '');

    // A control's refusal beside the control.
    await page.fill('#NoiseLevel', '123');
    await page.press('#NoiseLevel', 'Enter');
    const [field, message] = [await boxOf(page, '#NoiseLevel'), await boxOf(page, '#NoiseLevel-message')];
    assert.match(await page.textContent('#NoiseLevel-message'), /NoiseLevel/);
    assert.ok(message.y >= field.y && message.y < field.y + field.height + 60, JSON.stringify({ field, message }));
    assert.equal(await page.getAttribute('#NoiseLevel', 'aria-invalid'), 'true');

    // A value of any length wraps inside its message.
    const long = '7'.repeat(5000);
    await page.fill('#seed', long);
    await page.press('#seed', 'Enter');
    assert.match(await page.textContent('#seed-message'), /\(5000 characters\)/);
    await page.goto(`${url}?seed=${long}&WindowStart=${long}`);
    await page.waitForSelector('body[data-ready=all]');
    assert.match(await page.textContent('#notice'), /seed '7+… \(5000 characters\)' is not a number/);
    assert.equal(await pageWidth(page), viewport.width);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('the picture takes the largest whole scale in device pixels; Fit fills the width, smoothed, and is remembered', async () => {
  const cases = [
    { viewport: { width: 1920, height: 1080 }, ratio: 1, width: 1280, dots: 2, layout: 'beside' },
    { viewport: laptop, ratio: 1, width: 640, dots: 1, layout: 'beside' },
    { viewport: laptop, ratio: 2, width: 960, dots: 3, layout: 'above' },
    { viewport: { width: 1024, height: 700 }, ratio: 2, width: 640, dots: 2, layout: 'beside' },
    { viewport: { width: 1600, height: 1000 }, ratio: 1, width: 1280, dots: 2, layout: 'above' },
    { viewport: { width: 1366, height: 768 }, ratio: 1.5, width: 640 * 2 / 1.5, dots: 2, layout: 'beside' },
  ];
  for (const { viewport, ratio, width, dots, layout } of cases) {
    const page = await openPage(browser, `${url}?seed=3`, { viewport, deviceScaleFactor: ratio });
    const box = await boxOf(page, '#picture');
    const where = JSON.stringify({ viewport, ratio, box });
    assert.ok(Math.abs(box.width - width) < 0.01, where);
    assert.ok(Math.abs(box.height - (width * 3) / 4) < 0.01, where);
    assert.ok(box.height <= viewport.height, where);
    assert.equal(await page.getAttribute('#run-layout', 'data-layout'), layout, where);
    assert.match(await page.textContent('#picture-scale'), new RegExp(`, ${dots} device pixels? a dot`), where);
    assert.equal(await page.$eval('#picture', (c) => getComputedStyle(c).imageRendering), 'pixelated');
    const [settings, readout] = [await boxOf(page, '#settings'), await boxOf(page, '#readout')];
    assert.ok(readout.y >= box.y + box.height, where);
    if (layout === 'beside') {
      assert.ok(settings.x >= box.x + box.width, where);
    } else {
      assert.ok(settings.y + settings.height <= box.y, where);
    }
    await page.context().close();
  }

  const page = await openPage(browser, `${url}?seed=3`, { viewport: laptop });
  await page.click('#fit-picture');
  const room = await boxOf(page, '#run-layout');
  const fitted = await boxOf(page, '#picture');
  assert.ok(Math.abs(fitted.width - room.width) < 0.5 && room.width > 1200, JSON.stringify({ room, fitted }));
  assert.equal(await page.$eval('#picture', (c) => getComputedStyle(c).imageRendering), 'auto');
  assert.equal(await page.getAttribute('#fit-picture', 'aria-pressed'), 'true');
  await page.screenshot({ path: join(artifacts, 'page-1280-fit.png') });
  await page.reload();
  await page.waitForSelector('body[data-ready=all]');
  assert.ok(Math.abs((await boxOf(page, '#picture')).width - room.width) < 0.5, 'the choice is remembered');
  await page.locator('#fit-picture').focus();
  await page.keyboard.press('Enter');
  assert.equal((await boxOf(page, '#picture')).width, 640);
  await page.context().close();
});

// The overlaps that would hide a part of a plot: its tool bar, title,
// legend and axis titles, each against the others.
async function plotParts(page, figure) {
  return page.evaluate((id) => {
    const root = document.getElementById(id);
    const part = (selector) => {
      const element = root.querySelector(selector);
      if (!element) {
        return null;
      }
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    };
    return {
      caption: part('figcaption'), plot: part('.plot'), modebar: part('.modebar'), legend: part('.legend'),
      xtitle: part('.xtitle'), ytitle: part('.ytitle'), area: part('.nsewdrag'),
    };
  }, figure);
}

test('on a phone the picture comes first, filling the width smoothed, and a study widens nothing', async () => {
  const page = await openPage(browser, `${url}?seed=1`, { viewport: phone });
  const [picture, settings] = [await boxOf(page, '#picture'), await boxOf(page, '#settings')];
  assert.ok(picture.y < phone.height && picture.y + picture.height <= settings.y, JSON.stringify({ picture, settings }));
  assert.ok(Math.abs(picture.width - (await boxOf(page, '#run-layout')).width) < 0.5);
  assert.equal(await page.$eval('#picture', (c) => getComputedStyle(c).imageRendering), 'auto');
  assert.equal(await page.isVisible('#rate-plot'), false, 'no empty plot box before a study');
  assert.equal(await page.isVisible('#carrier-plot'), false);
  await page.screenshot({ path: join(artifacts, 'page-390.png') });

  await sweepOn(page, { levels: '10,20,40', second: 'PskOrder', values: '2,4,8', runs: '2048', workers: 2 });
  await page.locator('#carrier-plot').hover();
  assert.equal(await pageWidth(page), phone.width);
  const table = [await boxOf(page, '#points-box'), await boxOf(page, '#points')];
  assert.ok(table[0].x + table[0].width <= phone.width, JSON.stringify(table));
  for (const figure of ['rate-figure', 'carrier-figure']) {
    const parts = await plotParts(page, figure);
    const named = Object.entries(parts).filter(([key, box]) => box && !['plot', 'area'].includes(key));
    for (let i = 0; i < named.length; ++i) {
      for (let j = 0; j < i; ++j) {
        assert.ok(!overlap(named[i][1], named[j][1]), `${figure}: ${named[i][0]} covers ${named[j][0]}: ${JSON.stringify(parts)}`);
      }
    }
    assert.ok(!overlap(parts.legend, parts.area), `${figure}: the legend covers the plot`);
    assert.ok(parts.legend.y + parts.legend.height <= parts.plot.y + parts.plot.height + 1 &&
      parts.legend.x + parts.legend.width <= parts.plot.x + parts.plot.width + 1, `${figure}: the legend leaves its box`);
    assert.ok(parts.area.height >= 150, `${figure}: the plot keeps its height: ${JSON.stringify(parts)}`);
  }
  await page.locator('#statistics').screenshot({ path: join(artifacts, 'statistics-390.png') });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the screenshots at 1280 × 900: the run, and the statistics after a sweep', async () => {
  const page = await openPage(browser, `${url}?seed=4`, { viewport: laptop });
  const box = await boxOf(page, '#picture');
  await page.mouse.move(box.x + 30 + 100 + 24 + 0.5, box.y + 30 + 320 + 0.5);
  await page.screenshot({ path: join(artifacts, 'page-1280.png') });
  await sweepOn(page, { levels: '0:99:11', workers: 4 });
  await page.locator('#statistics').scrollIntoViewIfNeeded();
  await page.locator('#statistics').screenshot({ path: join(artifacts, 'statistics-1280.png') });
  assert.equal(await pageWidth(page), laptop.width);
  await page.context().close();
});
