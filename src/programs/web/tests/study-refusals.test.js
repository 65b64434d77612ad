// The bad studies the page can be given, refused by the page's module with
// the very message veldran-stats gives for the same arguments, and said on
// the page when the statistics panel is given one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openSite, run, nativeBin } from './harness.js';

let site;
let page;

before(async () => {
  site = await openSite('?seed=1');
  ({ page } = site);
});

after(() => site?.close());

const sets = ['PhaseMode=1', 'Modulate=1', 'PskOrder=4', 'RandomSymbols=1', 'SoloHarmonic=0',
  'NoiseLevel=20', 'WindowStart=10'];
const study = { sets, sweeps: ['NoiseLevel=0,20'], runs: '1024', minErrors: '0', seed: '1' };

// Each a change to the study above, as veldran-stats would be given it.
const badStudies = [
  { runs: '0' },
  { runs: '512409557603043101' },
  { runs: '18446744073709550593' },
  { runs: '1e6' },
  { minErrors: '-1' },
  { sweeps: ['NoiseLevel='] },
  { sweeps: ['Noise=1'] },
  { sweeps: ['PskOrder=2', 'PskOrder=4'] },
  { sets: [...sets, 'PskOrder=3'] },
  { noise: 'pink' },
  { detector: '<b>ideal</b>' },
  { explain: true, noise: 'gaussian' },
  { explain: true, explainAt: '2' },
  { explainAt: '0.1' },
];

function commandLine(given) {
  return [...given.sets.flatMap((s) => ['--set', s]),
    ...given.sweeps.flatMap((s) => ['--sweep', s]), '--runs', given.runs,
    '--min-errors', given.minErrors, '--seed', given.seed,
    ...(given.noise ? ['--noise', given.noise] : []), ...(given.detector ? ['--detector', given.detector] : []),
    ...(given.explain ? ['--explain'] : []), ...(given.explainAt ? ['--explain-at', given.explainAt] : []),
    '--check'];
}

async function nativeRefusal(given) {
  const folder = mkdtempSync(join(tmpdir(), 'veldran-refusal-'));
  const refused = await run(join(nativeBin, 'veldran-stats'), commandLine(given), { cwd: folder })
    .then(() => null, (failure) => failure);
  assert.ok(refused, 'veldran-stats took it');
  assert.equal(refused.code, 2);
  // Its first line: a --set refused while the options are read is followed by
  // the usage line.
  return refused.stderr.split('\n')[0].replace(/^veldran-stats: /, '');
}

function pageRefusals(studies) {
  return page.evaluate(async (all) => {
    const { compileVeldran, instantiateVeldran } = await import('./veldran-module.js');
    const veldran = await instantiateVeldran(await compileVeldran());
    return all.map((one) => veldran.studyPoints(one).refusal ?? null);
  }, studies);
}

test('the page refuses each bad study with the message of veldran-stats', async () => {
  const studies = badStudies.map((change) => ({ ...study, ...change }));
  const refusals = await pageRefusals([study, ...studies]);
  assert.equal(refusals[0], null);
  for (const [i, given] of studies.entries()) {
    assert.equal(refusals[i + 1], await nativeRefusal(given), JSON.stringify(given));
  }
});

test('the statistics panel says why it does not start', async () => {
  await page.fill('#runs', '0');
  await page.click('#start-study');
  assert.equal(await page.textContent('#study-status'), '--runs: must be at least 1: 0');
  assert.equal(await page.isDisabled('#cancel-study'), true);
  assert.deepEqual(page.errors, []);
});
