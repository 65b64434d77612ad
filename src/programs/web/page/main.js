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
const readout = byId('readout');
const cursor = byId('cursor');
const seedField = byId('seed');
const sliders = { NoiseLevel: byId('NoiseLevelSlider'), WindowStart: byId('WindowStartSlider') };
// The model's two choices, outside the settings file: each "spec", the
// modem's own, unless chosen; the address names them only when chosen.
const modelNames = ['noise', 'detector'];
const ownModel = { noise: 'spec', detector: 'spec' };

// What the page shows: the settings, the model, the seed and the run drawn
// from them.
const shown = { settings: { ...sample }, model: { ...ownModel }, seed: 0n, run: null };
// Timings of the page's own work, read by its speed test.
window.veldranTimings = { firstPicture: null, redraws: [] };

function fillSoloHarmonics() {
  const select = byId('SoloHarmonic');
  select.add(new Option(`0: all ${harmonics.length} carriers`, '0'));
  for (const k of harmonics) {
    select.add(new Option(`${k}: only the carrier on harmonic ${k}`, String(k)));
  }
}

// Where the page's messages stand: the address's and the run's at the top
// of the run, a control's beside it, a settings file's beside its button.
// A message stays until the next change.
const messages = {
  notice: byId('notice'), file: byId('file-message'), seed: byId('seed-message'),
  NoiseLevel: byId('NoiseLevel-message'), WindowStart: byId('WindowStart-message'),
};

function clearMessages() {
  for (const [where, element] of Object.entries(messages)) {
    element.textContent = '';
    element.classList.remove('refused', 'done');
    byId(where)?.removeAttribute('aria-invalid');
  }
}

// A new message in place of every one shown.
function say(where, text, refused = true) {
  clearMessages();
  const element = messages[where] ?? messages.notice;
  element.textContent = text;
  element.classList.add(refused ? 'refused' : 'done');
  if (refused && messages[where]) {
    byId(where)?.setAttribute('aria-invalid', 'true');
  }
}

// A value as a message quotes it: a long one by its start and its length,
// so that no value of any length widens the page. Such a value is refused
// whole, and is refused as well by its start.
const LongestQuoted = 32;
function quoted(text) {
  return text.length <= LongestQuoted ? text :
    `${text.slice(0, LongestQuoted - 8)}… (${text.length} characters)`;
}

function showSettings(settings) {
  for (const name of names) {
    byId(name).value = String(settings[name]);
    if (sliders[name]) {
      sliders[name].value = String(settings[name]);
    }
  }
  seedField.value = shown.seed.toString();
  for (const name of modelNames) {
    byId(name).value = shown.model[name];
  }
}

// Draws the shown settings and seed: the canvas takes the run's pixels.
function draw() {
  const start = performance.now();
  const run = new veldran.PageRun(shown.settings, shown.seed, shown.model);
  // The pixels are read where the run keeps them, in the module's memory.
  const view = run.pixels();
  const pixels = new Uint8ClampedArray(view.buffer, view.byteOffset, view.length);
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  shown.run?.delete();
  shown.run = run;
  if (document.activeElement === canvas) {
    describeSpot();
  }
  const timings = window.veldranTimings;
  if (timings.firstPicture === null) {
    timings.firstPicture = performance.now();
  } else {
    timings.redraws.push(performance.now() - start);
  }
  const variant = run.model();
  document.title = `veldran: seed ${shown.seed}${variant ? ` (${variant})` : ''}`;
  byId('model-note').textContent = variant ?
    `Model: ${variant}, a variant of the modem's own; the picture is drawn the same way, ` +
      'from what this model sends and decides.' :
    "Model: the modem's own (noise spec, detector spec).";
  byId('run-command').textContent = run.command();
}

function queryOf(settings, seed, model) {
  const query = new URLSearchParams();
  for (const name of names) {
    query.set(name, String(settings[name]));
  }
  query.set('seed', seed.toString());
  for (const name of modelNames) {
    if (model[name] !== ownModel[name]) {
      query.set(name, model[name]);
    }
  }
  return `?${query}`;
}

// Records the run shown in the address: a new entry, or the current one
// changed in place.
function remember(how) {
  const url = queryOf(shown.settings, shown.seed, shown.model);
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
    const text = quoted(query.get(name));
    const refusal = veldran.settingRefusal(`${name}=${text}`);
    if (refusal) {
      wrong.push(`${refusal}; the sample's ${name}=${sample[name]} is used`);
    } else {
      settings[name] = Number(text);
    }
  }
  const model = { ...ownModel };
  for (const name of modelNames) {
    if (!query.has(name)) {
      continue;
    }
    const text = quoted(query.get(name));
    const refusal = veldran.variantRefusal({ [name]: text });
    if (refusal) {
      wrong.push(`${refusal}; the modem's own ${name}, spec, is used`);
    } else {
      model[name] = text;
    }
  }
  let seed = query.has('seed') ? parseSeed(query.get('seed')) : null;
  if (query.has('seed') && seed === null) {
    wrong.push(`seed '${quoted(query.get('seed'))}' is not a number from 0 to 18446744073709551615; a new seed is drawn`);
  }
  const complete = seed !== null;
  seed ??= randomSeed();
  return { settings, model, seed, wrong, complete };
}

function showQuery(search) {
  const { settings, model, seed, wrong, complete } = runOfQuery(search);
  shown.settings = settings;
  shown.model = model;
  shown.seed = seed;
  showSettings(settings);
  if (wrong.length > 0) {
    say('notice', ['The address asks for what the page cannot show; the picture shows the run with these in its place:',
      ...wrong.map((line) => `- ${line}`)].join('\n'));
  } else {
    clearMessages();
  }
  draw();
  return complete && wrong.length === 0;
}

// A control changed: its value checked by the setting's own rule. The run
// is drawn and, unless only previewed (a slider being dragged), recorded
// as a new entry of the history.
function takeControl(name, text, recorded = true) {
  const refusal = veldran.settingRefusal(`${name}=${quoted(text)}`);
  if (refusal) {
    say(name, refusal);
    return;
  }
  clearMessages();
  shown.settings = { ...shown.settings, [name]: Number(text) };
  showSettings(shown.settings);
  draw();
  if (recorded) {
    remember('push');
  }
}

// A model's choice changed: a new run of the same settings and seed.
function takeModel(name, text) {
  const refusal = veldran.variantRefusal({ [name]: text });
  if (refusal) {
    say('notice', refusal);
    return;
  }
  clearMessages();
  shown.model = { ...shown.model, [name]: text };
  draw();
  remember('push');
}

function takeSeed() {
  const seed = parseSeed(seedField.value.trim());
  if (seed === null) {
    say('seed', `seed '${quoted(seedField.value)}' is not a number from 0 to 18446744073709551615`);
    return;
  }
  clearMessages();
  shown.seed = seed;
  draw();
  remember('push');
}

function nextRun() {
  shown.seed = randomSeed();
  seedField.value = shown.seed.toString();
  clearMessages();
  draw();
  remember('push');
}

// The PNG file veldran-snapshot writes of the run shown, byte for byte.
function savePicture() {
  saveBlob(new Blob([shown.run.png()], { type: 'image/png' }), `veldran-${shown.seed}.png`);
}

function saveValues() {
  saveText(shown.run.json(), `veldran-${shown.seed}.json`, 'application/json');
}

// The line of a settings text the reader refused, as the reader splits
// lines (CR, CR LF or a lone LF; Ctrl-Z ends the text), or null past its end.
function lineOf(text, number) {
  const lines = text.split('\x1a')[0].split(/\r\n|\r|\n/);
  return number <= lines.length ? lines[number - 1] : null;
}

async function openSettingsFile(file) {
  const text = await file.text();
  const name = quoted(file.name);
  const read = veldran.readSettingsFile(text, name);
  if (read.refusal) {
    const line = lineOf(text, read.line);
    const found = line === null ? 'the file ends before it' : `it reads '${quoted(line)}'`;
    say('file', `${read.refusal[0]}\nLine ${read.line} must begin with ${read.reason}; ${found}. ` +
      'The settings stay as they were.');
    return;
  }
  shown.settings = read.settings;
  showSettings(shown.settings);
  say('file', `${name} read`, false);
  draw();
  remember('push');
}

function saveSettingsFile() {
  saveText(veldran.writeSettingsFile(shown.settings), 'VELDRAN.txt', 'text/plain');
}

// How the picture is shown: at the largest whole number of device pixels a
// dot at which it fits the viewport's width and height, with the settings
// beside it where that costs no scale, or above it; on a screen narrower
// than the picture, first and filling the width, smoothed (a dot cut to a
// fraction of a pixel would drop out unsmoothed). "Fit" fills the width at
// any scale, smoothed, and is remembered.
const layoutBox = byId('run-layout');
const fitButton = byId('fit-picture');
const FitKey = 'veldran-picture-fit';
const picture = { fit: false, width, dots: 1 };

function storedFit() {
  try {
    return localStorage.getItem(FitKey) === 'fit';
  } catch {
    return false;  // a page without storage forgets it
  }
}

function storeFit(fit) {
  try {
    localStorage.setItem(FitKey, fit ? 'fit' : 'whole');
  } catch {
    // The choice holds for this page only.
  }
}

// Device pixels a dot at which the picture fits `room` CSS pixels of width
// and the viewport's height, or null when not even one does.
function wholeScale(room) {
  const ratio = window.devicePixelRatio || 1;
  if (room < width) {
    return null;
  }
  const dots = Math.floor(Math.min((room * ratio) / width, (innerHeight * ratio) / height));
  return dots >= 1 ? dots : null;
}

function pictureLayout() {
  const style = getComputedStyle(layoutBox);
  const room = layoutBox.clientWidth;
  const panel = byId('settings');
  const panelWidth = parseFloat(getComputedStyle(panel).getPropertyValue('--panel-width')) *
    parseFloat(getComputedStyle(document.documentElement).fontSize);
  const besideRoom = room - panelWidth - parseFloat(style.columnGap || '0');
  const wide = room >= width;
  if (picture.fit) {
    return { layout: wide ? 'above' : 'stacked', width: room, dots: null };
  }
  const beside = wholeScale(besideRoom);
  const full = wholeScale(room);
  if (beside !== null && (full === null || beside >= full)) {
    return { layout: 'beside', dots: beside };
  }
  if (full !== null) {
    return { layout: 'above', dots: full };
  }
  return { layout: wide ? 'above' : 'stacked', width: Math.min(room, (innerHeight * width) / height), dots: null };
}

function fitPicture() {
  const ratio = window.devicePixelRatio || 1;
  const { layout, width: filled, dots } = pictureLayout();
  layoutBox.dataset.layout = layout;
  const shownWidth = dots === null ? filled : (dots * width) / ratio;
  canvas.style.width = `${shownWidth}px`;
  canvas.style.height = `${(shownWidth * height) / width}px`;
  layoutBox.style.setProperty('--picture-width', `${shownWidth}px`);
  canvas.classList.toggle('smooth', dots === null);
  Object.assign(picture, { width: shownWidth, dots });
  const scale = Math.round((shownWidth / width) * 100) / 100;
  byId('picture-scale').textContent = dots === null ? `${scale} ×, smoothed` :
    `${scale} ×, ${dots} device pixel${dots === 1 ? '' : 's'} a dot`;
  fitButton.setAttribute('aria-pressed', String(picture.fit));
  placeCursor();
}

function toggleFit() {
  picture.fit = !picture.fit;
  storeFit(picture.fit);
  fitPicture();
}

// The pixel the readout names: under the pointer, or moved with the arrow
// keys while the picture has the focus.
const spot = { x: width / 2, y: height / 2, keyed: false };

function describeSpot() {
  readout.textContent = `(${spot.x}, ${spot.y}) ${shown.run.describe(spot.x, spot.y)}`;
}

// The spot the keys move, marked on the picture while it has the focus (the
// pointer marks its own).
function placeCursor() {
  cursor.hidden = !(spot.keyed && document.activeElement === canvas);
  const dot = picture.width / width;
  cursor.style.left = `${spot.x * dot}px`;
  cursor.style.top = `${spot.y * dot}px`;
  cursor.style.setProperty('--dot', `${dot}px`);
}

function describePointer(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) * width) / box.width);
  const y = Math.floor(((event.clientY - box.top) * height) / box.height);
  if (x >= 0 && x < width && y >= 0 && y < height) {
    Object.assign(spot, { x, y, keyed: false });
    describeSpot();
    placeCursor();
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
  spot.keyed = true;
  describeSpot();
  placeCursor();
}

function typingInto(target) {
  return target.closest('input, select, textarea') !== null;
}

function listen() {
  for (const name of names) {
    byId(name).addEventListener('change', (event) => takeControl(name, event.target.value));
    // A slider's drag is drawn as it goes and is one change, at its release.
    sliders[name]?.addEventListener('input', (event) => takeControl(name, event.target.value, false));
    sliders[name]?.addEventListener('change', (event) => takeControl(name, event.target.value));
  }
  for (const name of modelNames) {
    byId(name).addEventListener('change', (event) => takeModel(name, event.target.value));
  }
  seedField.addEventListener('change', takeSeed);
  byId('next-run').addEventListener('click', nextRun);
  byId('save-png').addEventListener('click', savePicture);
  byId('save-json').addEventListener('click', saveValues);
  byId('save-settings').addEventListener('click', saveSettingsFile);
  byId('open-settings-button').addEventListener('click', () => byId('open-settings').click());
  byId('open-settings').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) {
      openSettingsFile(file);
    }
    event.target.value = '';
  });
  canvas.addEventListener('pointermove', describePointer);
  canvas.addEventListener('keydown', moveSpot);
  canvas.addEventListener('focus', () => {
    describeSpot();
    placeCursor();
  });
  canvas.addEventListener('blur', placeCursor);
  fitButton.addEventListener('click', toggleFit);
  window.addEventListener('popstate', () => showQuery(location.search));
  window.addEventListener('resize', fitPicture);
  // The room changes with the page's width (a scroll bar coming or going),
  // not only with the window's.
  let roomSeen = layoutBox.clientWidth;
  new ResizeObserver(() => {
    if (layoutBox.clientWidth !== roomSeen) {
      roomSeen = layoutBox.clientWidth;
      fitPicture();
    }
  }).observe(layoutBox);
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
picture.fit = storedFit();
fitPicture();
if (!showQuery(location.search)) {
  remember('replace');
}
listen();
document.body.dataset.ready = 'run';
startStatistics({ veldran, compiled, baseSettings: () => shown.settings, names });
