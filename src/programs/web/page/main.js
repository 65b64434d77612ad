// The run on the page: the settings form, the picture, the seed, the link
// that holds them, the pointer readout and the saved files.
import { compileVeldran, instantiateVeldran } from './veldran-module.js';
import { parseSeed, randomSeed } from './seeds.js';
import { startStatistics } from './statistics.js';
import { saveBlob, saveText } from './downloads.js';

const compiled = await compileVeldran();
const veldran = await instantiateVeldran(compiled);

// The picture's size and the carriers' harmonics, as the core has them.
const { width, height, harmonics } = veldran.geometry();
const rules = veldran.settingRules();
const names = rules.map((rule) => rule.name);
const sample = veldran.sampleSettings();
const byId = (id) => document.getElementById(id);
const canvas = byId('picture');
canvas.width = width;
canvas.height = height;
const context = canvas.getContext('2d');
const message = byId('message');
const readout = byId('readout');
const seedField = byId('seed');
const sliders = { NoiseLevel: byId('NoiseLevelSlider'), WindowStart: byId('WindowStartSlider') };

// What the page shows: the settings, the seed and the run drawn from them.
const shown = { settings: { ...sample }, seed: 0n, run: null };
// Timings of the page's own work, read by its speed test.
window.veldranTimings = { firstPicture: null, redraws: [] };

function fillSoloHarmonics() {
  const select = byId('SoloHarmonic');
  select.add(new Option(`0: all ${harmonics.length} carriers`, '0'));
  for (const k of harmonics) {
    select.add(new Option(`${k}: only the carrier on harmonic ${k}`, String(k)));
  }
}

function say(text, refused = false) {
  message.textContent = text;
  message.classList.toggle('refused', refused);
}

function showSettings(settings) {
  for (const name of names) {
    byId(name).value = String(settings[name]);
    if (sliders[name]) {
      sliders[name].value = String(settings[name]);
    }
  }
  seedField.value = shown.seed.toString();
}

// Draws the shown settings and seed: the canvas takes the run's pixels.
function draw() {
  const start = performance.now();
  const run = new veldran.PageRun(shown.settings, shown.seed);
  // The pixels are read where the run keeps them, in the module's memory.
  const view = run.pixels();
  const pixels = new Uint8ClampedArray(view.buffer, view.byteOffset, view.length);
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  shown.run?.delete();
  shown.run = run;
  const timings = window.veldranTimings;
  if (timings.firstPicture === null) {
    timings.firstPicture = performance.now();
  } else {
    timings.redraws.push(performance.now() - start);
  }
  document.title = `veldran: seed ${shown.seed}`;
}

function queryOf(settings, seed) {
  const query = new URLSearchParams();
  for (const name of names) {
    query.set(name, String(settings[name]));
  }
  query.set('seed', seed.toString());
  return `?${query}`;
}

// Records the run shown in the address: a new entry, or the current one
// changed in place.
function remember(how) {
  const url = queryOf(shown.settings, shown.seed);
  if (how === 'push' && url !== location.search) {
    history.pushState(null, '', url);
  } else {
    history.replaceState(null, '', url);
  }
}

// The settings and the seed of an address: a setting left out takes the
// sample's value, a wrong one is named and the sample's value used; no seed
// or a wrong one draws a new one.
function runOfQuery(search) {
  const query = new URLSearchParams(search);
  const settings = { ...sample };
  const wrong = [];
  for (const name of names) {
    if (!query.has(name)) {
      continue;
    }
    const text = query.get(name);
    const refusal = veldran.settingRefusal(`${name}=${text}`);
    if (refusal) {
      wrong.push(`${refusal}; the sample's ${name}=${sample[name]} is used`);
    } else {
      settings[name] = Number(text);
    }
  }
  let seed = query.has('seed') ? parseSeed(query.get('seed')) : null;
  if (query.has('seed') && seed === null) {
    wrong.push(`seed '${query.get('seed')}' is not a number from 0 to 18446744073709551615; a new seed is drawn`);
  }
  const complete = seed !== null;
  seed ??= randomSeed();
  return { settings, seed, wrong, complete };
}

function showQuery(search) {
  const { settings, seed, wrong, complete } = runOfQuery(search);
  shown.settings = settings;
  shown.seed = seed;
  showSettings(settings);
  say(wrong.join('\n'), wrong.length > 0);
  draw();
  return complete && wrong.length === 0;
}

// A control changed: its value checked by the setting's own rule.
function takeControl(name, text, how) {
  const refusal = veldran.settingRefusal(`${name}=${text}`);
  if (refusal) {
    say(refusal, true);
    return;
  }
  say('');
  shown.settings = { ...shown.settings, [name]: Number(text) };
  showSettings(shown.settings);
  draw();
  remember(how);
}

function takeSeed(how) {
  const seed = parseSeed(seedField.value.trim());
  if (seed === null) {
    say(`seed '${seedField.value}' is not a number from 0 to 18446744073709551615`, true);
    return;
  }
  say('');
  shown.seed = seed;
  draw();
  remember(how);
}

function nextRun() {
  shown.seed = randomSeed();
  seedField.value = shown.seed.toString();
  say('');
  draw();
  remember('push');
}

function savePicture() {
  canvas.toBlob((blob) => saveBlob(blob, `veldran-${shown.seed}.png`), 'image/png');
}

function saveValues() {
  saveText(shown.run.json(), `veldran-${shown.seed}.json`, 'application/json');
}

async function openSettingsFile(file) {
  const text = await file.text();
  const read = veldran.readSettingsFile(text, file.name);
  if (read.refusal) {
    say(`${read.refusal[0]}: the settings stay as they were`, true);
    return;
  }
  shown.settings = read.settings;
  showSettings(shown.settings);
  say(`${file.name} read`);
  draw();
  remember('push');
}

function saveSettingsFile() {
  saveText(veldran.writeSettingsFile(shown.settings), 'VELDRAN.txt', 'text/plain');
}

// The picture at a whole multiple of its size, 2x where that fits with the
// readout beside it; on a narrow screen it shrinks to the width, keeping
// its shape.
function fitPicture() {
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
  const room = canvas.parentElement.clientWidth - 15 * rem;
  const scale = Math.max(1, Math.min(2, Math.floor(room / width)));
  canvas.style.width = `${width * scale}px`;
}

// The pixel the readout names: under the pointer, or moved with the arrow
// keys while the picture has the focus.
const spot = { x: width / 2, y: height / 2 };

function describeSpot() {
  readout.textContent = `(${spot.x}, ${spot.y}) ${shown.run.describe(spot.x, spot.y)}`;
}

function describePointer(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) * width) / box.width);
  const y = Math.floor(((event.clientY - box.top) * height) / box.height);
  if (x >= 0 && x < width && y >= 0 && y < height) {
    Object.assign(spot, { x, y });
    describeSpot();
  }
}

const arrowSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function moveSpot(event) {
  const step = arrowSteps[event.key];
  if (!step) {
    return;
  }
  event.preventDefault();
  const size = event.shiftKey ? 10 : 1;
  spot.x = Math.min(width - 1, Math.max(0, spot.x + step[0] * size));
  spot.y = Math.min(height - 1, Math.max(0, spot.y + step[1] * size));
  describeSpot();
}

function typingInto(target) {
  return target.closest('input, select, textarea') !== null;
}

function listen() {
  for (const name of names) {
    byId(name).addEventListener('change', (event) => takeControl(name, event.target.value, 'push'));
    sliders[name]?.addEventListener('input', (event) => takeControl(name, event.target.value, 'replace'));
    sliders[name]?.addEventListener('change', () => remember('push'));
  }
  seedField.addEventListener('change', () => takeSeed('push'));
  byId('next-run').addEventListener('click', nextRun);
  byId('save-png').addEventListener('click', savePicture);
  byId('save-json').addEventListener('click', saveValues);
  byId('save-settings').addEventListener('click', saveSettingsFile);
  byId('open-settings').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) {
      openSettingsFile(file);
    }
    event.target.value = '';
  });
  canvas.addEventListener('pointermove', describePointer);
  canvas.addEventListener('keydown', moveSpot);
  canvas.addEventListener('focus', describeSpot);
  window.addEventListener('popstate', () => showQuery(location.search));
  window.addEventListener('resize', fitPicture);
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || typingInto(event.target)) {
      return;
    }
    if (event.key === 'n' || event.key === 'N') {
      nextRun();
    } else if (event.key === 's' || event.key === 'S') {
      event.preventDefault();
      savePicture();
      saveValues();
    }
  });
}

fillSoloHarmonics();
fitPicture();
if (!showQuery(location.search)) {
  remember('replace');
}
listen();
document.body.dataset.ready = 'run';
startStatistics({ veldran, compiled, baseSettings: () => shown.settings, names });
