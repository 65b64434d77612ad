// The statistics panel: a study described by the arguments veldran-stats
// takes, dealt out block by block on this thread by the study engine and
// counted in module workers, shown live and written as the bytes
// veldran-stats writes.
import { drawCarrierPlot, drawChainPlot, drawRatePlot, loadPlotly } from './plots.js';
import { saveText } from './downloads.js';

const byId = (id) => document.getElementById(id);
const MostWorkers = 16;
// The blocks a worker holds at once: the next one waits in its queue while
// it counts, so that it does not idle while this thread is busy drawing.
const BlocksInHand = 4;
// How often the plots are drawn while a study runs, in milliseconds.
const PlotEvery = 1000;

const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

export function startStatistics({ veldran, compiled, baseSettings, names }) {
  const { harmonics } = veldran.geometry();
  const fields = {
    sweep1Name: byId('sweep1-name'), sweep1Values: byId('sweep1-values'),
    sweep2Name: byId('sweep2-name'), sweep2Values: byId('sweep2-values'),
    runs: byId('runs'), minErrors: byId('min-errors'), seed: byId('study-seed'),
    workers: byId('workers'), reference: byId('reference'),
    noise: byId('study-noise'), detector: byId('study-detector'),
    explain: byId('explain'), explainAt: byId('explain-at'), xAxis: byId('x-axis'),
  };
  const status = byId('study-status');
  const overall = byId('overall');
  const buttons = {
    start: byId('start-study'), cancel: byId('cancel-study'),
    csv: byId('save-csv'), json: byId('save-study-json'),
  };
  // The workers, made when a study first needs them and kept for the next.
  const pool = [];
  let studies = 0;
  let running = null;
  let finished = null;
  window.veldranStudy = null;

  for (const name of names) {
    fields.sweep1Name.add(new Option(name, name));
    fields.sweep2Name.add(new Option(name, name));
  }
  fields.sweep1Name.value = 'NoiseLevel';
  fields.sweep2Name.value = 'PskOrder';
  fields.workers.value = String(Math.min(navigator.hardwareConcurrency || 1, MostWorkers));

  // The study as veldran-stats' arguments: the seven --set of the base
  // point in file order, the sweeps, runs, min-errors and seed, the model's
  // variant and the chain (each left out when not chosen), and whether the
  // files take the reference.
  function studyArguments() {
    const base = baseSettings();
    const sweeps = [`${fields.sweep1Name.value}=${fields.sweep1Values.value.trim()}`];
    if (fields.sweep2Name.value) {
      sweeps.push(`${fields.sweep2Name.value}=${fields.sweep2Values.value.trim()}`);
    }
    return {
      sets: names.map((name) => `${name}=${base[name]}`),
      sweeps,
      runs: fields.runs.value.trim(),
      minErrors: fields.minErrors.value.trim(),
      seed: fields.seed.value.trim(),
      noise: chosen(fields.noise),
      detector: chosen(fields.detector),
      explain: fields.explain.checked,
      explainAt: chosen(fields.explainAt, ''),
      reference: fields.reference.checked,
    };
  }

  // A choice as an argument: left out while the control is disabled or
  // at its default.
  function chosen(field, otherwise = 'spec') {
    const value = field.value.trim();
    return field.disabled || value === otherwise ? undefined : value;
  }

  // The chain counts its own five models: the variant's choices give way
  // to it, and its rate is asked only with it.
  function explainChanged() {
    const explain = fields.explain.checked;
    fields.noise.disabled = explain;
    fields.detector.disabled = explain;
    fields.explainAt.disabled = !explain;
  }

  function commandOf(study) {
    return ['veldran-stats', ...study.sets.map((s) => `--set ${s}`),
      ...study.sweeps.map((s) => `--sweep ${s}`), `--runs ${study.runs}`,
      `--min-errors ${study.minErrors}`, `--seed ${study.seed}`,
      ...(study.noise ? [`--noise ${study.noise}`] : []),
      ...(study.detector ? [`--detector ${study.detector}`] : []),
      ...(study.explain ? ['--explain'] : []),
      ...(study.explainAt !== undefined ? [`--explain-at ${study.explainAt}`] : []),
      ...(study.reference ? ['--reference'] : [])].join(' ');
  }

  function showCommand() {
    byId('command').textContent = commandOf(studyArguments());
  }

  function workerCount() {
    const count = Number(fields.workers.value);
    return Number.isInteger(count) && count >= 1 && count <= MostWorkers ? count : null;
  }

  function pointName(settings, study) {
    return study.sweeps.map((sweep) => {
      const name = sweep.slice(0, sweep.indexOf('='));
      return `${name}=${settings[name]}`;
    }).join(' ');
  }

  function setRunning(isRunning) {
    buttons.start.disabled = isRunning;
    buttons.cancel.disabled = !isRunning;
    buttons.csv.disabled = isRunning || finished === null;
    buttons.json.disabled = isRunning || finished === null;
  }

  // A rate with its bar: the 95 % interval with the runs as clusters (the
  // files keep the plain Wilson interval beside it).
  function measured(x, errors, decided, [low, high]) {
    return { x, errors, decided, rate: decided > 0 ? errors / decided : null, low, high };
  }

  // What the rate is plotted against: the first swept setting, or Es/N0 or
  // Eb/N0 in dB of a full window where NoiseLevel is swept first (a point
  // without noise has none, and is left out).
  function xAxisOf(study) {
    const first = study.sweeps[0].slice(0, study.sweeps[0].indexOf('='));
    const axis = first === 'NoiseLevel' ? fields.xAxis.value : 'setting';
    if (axis === 'esn0') {
      return { title: 'Es/N0 (dB, full window)', of: (s) => decibels(veldran.esN0(s.NoiseLevel)) };
    }
    if (axis === 'ebn0') {
      return { title: 'Eb/N0 (dB, full window)', of: (s) => decibels(veldran.ebN0(s.NoiseLevel, s.PskOrder)) };
    }
    return { title: first, of: (s) => s[first] };
  }

  const decibels = (text) => (text === '' ? null : Number(text));

  // Curves against the first swept setting, one per value of the second.
  function rateCurves(points, study) {
    const second = study.sweeps[1]?.slice(0, study.sweeps[1].indexOf('='));
    const axis = xAxisOf(study);
    const curves = new Map();
    for (const point of points) {
      const key = second ? `${second}=${point.settings[second]}` : 'rate';
      if (!curves.has(key)) {
        curves.set(key, { name: key, points: [], chains: [], pskOrder: point.settings.PskOrder });
      }
      const x = axis.of(point.settings);
      if (x === null) {
        continue;
      }
      const curve = curves.get(key);
      curve.points.push(measured(x, point.errors, point.decided, point.interval));
      if (point.chain) {
        curve.chains.push({ x, steps: point.chain });
      }
    }
    const first = study.sweeps[0].slice(0, study.sweeps[0].indexOf('='));
    // The reference at every level between the first and the last, each
    // the figure veldran-stats writes in its reference column.
    const withReference = fields.reference.checked && first === 'NoiseLevel';
    for (const curve of curves.values()) {
      if (withReference) {
        const levels = points.filter((p) => (second ? `${second}=${p.settings[second]}` : 'rate') === curve.name)
          .map((p) => p.settings.NoiseLevel);
        const low = Math.max(1, Math.min(...levels));
        curve.reference = [];
        for (let level = low; level <= Math.max(...levels); ++level) {
          const x = axis.of({ NoiseLevel: level, PskOrder: curve.pskOrder });
          curve.reference.push([x, Number(veldran.referenceRate(curve.pskOrder, level))]);
        }
      }
    }
    return { xName: axis.title, curves: [...curves.values()] };
  }

  function carrierCurves(points, study) {
    return points.slice(0, 12).map((point) => ({
      name: pointName(point.settings, study),
      points: point.carriers
        .filter((c) => c.decided > 0)
        .map((c) => measured(c.harmonic, c.errors, c.decided, c.interval)),
    }));
  }

  let drawn = null;

  function drawPlots(points, study) {
    drawn = { points, study };
    const { xName, curves } = rateCurves(points, study);
    byId('rate-title').textContent = `Error rate against ${xName}`;
    byId('rate-figure').hidden = false;
    byId('carrier-figure').hidden = false;
    const explained = study.explain === true;
    byId('chain-figure').hidden = !explained;
    byId('chain-box').hidden = !explained;
    const plots = [drawRatePlot(byId('rate-plot'), xName, curves),
      drawCarrierPlot(byId('carrier-plot'), carrierCurves(points, study))];
    if (explained) {
      byId('chain-title').textContent = `The chain's rates against ${xName}, textbook to spec`;
      showChainTable(points, study);
      plots.push(drawChainPlot(byId('chain-plot'), xName, curves));
    }
    return Promise.all(plots);
  }

  const figure = (value) => (value === null || value === undefined ? '-' : Number(value).toPrecision(4));
  const interval = (pair) => (pair ? `${figure(pair[0])} to ${figure(pair[1])}` : '-');

  function fillTable(body, rows) {
    body.replaceChildren(...rows.map((cells) => {
      const tr = document.createElement('tr');
      for (const text of cells) {
        const td = document.createElement('td');
        td.textContent = String(text);
        tr.append(td);
      }
      return tr;
    }));
  }

  // Each point's five steps: {step, errors, decided, rate, interval, ratio,
  // ratioInterval}.
  function showChainTable(points, study) {
    const rows = [];
    for (const point of points) {
      for (const step of point.chain ?? []) {
        rows.push([pointName(point.settings, study), step.step, step.errors, step.decided,
          figure(step.rate), interval(step.interval), figure(step.ratio), interval(step.ratioInterval)]);
      }
    }
    fillTable(document.querySelector('#chain tbody'), rows);
  }

  // The losses in dB at the target rate, per curve, as the JSON has them.
  function showLosses(explain) {
    const box = byId('loss-box');
    box.hidden = !explain?.curves;
    if (box.hidden) {
      return;
    }
    const steps = explain.steps.map((s) => s.step);
    byId('loss-caption').textContent = `Each step's Es/N0 (dB) at the rate ${explain.at} and its ` +
      'loss against the textbook step (dB), interpolated on the sweep';
    const head = document.querySelector('#losses thead');
    fillTable(head, [['Curve', ...steps.map((s) => `${s}: Es/N0`), ...steps.slice(1).map((s) => `${s}: loss`)]]);
    head.querySelectorAll('td').forEach((td) => {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = td.textContent;
      td.replaceWith(th);
    });
    fillTable(document.querySelector('#losses tbody'), explain.curves.map((curve) => [
      Object.entries(curve.settings).map(([k, v]) => `${k}=${v}`).join(' ') || 'all',
      ...steps.map((s) => curve.esN0dBAtRate[s] ?? '-'),
      ...steps.slice(1).map((s) => curve.lossDb[s] ?? '-')]));
  }

  function showTable(rows) {
    const body = document.querySelector('#points tbody');
    body.replaceChildren(...rows.map((row) => {
      const tr = document.createElement('tr');
      for (const text of [row.name, row.esN0, row.ebN0, row.runs, row.errors, row.rate]) {
        const td = document.createElement('td');
        td.textContent = String(text);
        tr.append(td);
      }
      const td = document.createElement('td');
      const bar = document.createElement('progress');
      bar.max = 1;
      bar.value = row.progress;
      bar.setAttribute('aria-label', `progress of ${row.name}`);
      td.append(bar);
      tr.append(td);
      return tr;
    }));
  }

  function noiseFigures(settings) {
    return { esN0: veldran.esN0(settings.NoiseLevel) || '-',
      ebN0: veldran.ebN0(settings.NoiseLevel, settings.PskOrder) || '-' };
  }

  // A live point's chain, as the finished files name its parts.
  function liveChain(chain) {
    return chain?.map((step) => ({ step: step.step, errors: step.errors, decided: step.decided,
      rate: step.rate, interval: step.clusterInterval, ratio: step.ratio, ratioInterval: step.ratioInterval }));
  }

  function rateText(errors, decided) {
    return decided > 0 ? (errors / decided).toExponential(3) : '-';
  }

  // The live view: the table a few times a second, the plots (which hold
  // this thread far longer) once a second at most. The points a block came
  // back to since the last view are read again from the dealer.
  function showProgress() {
    const { study, points, changed, dealer } = running;
    for (const p of changed) {
      points[p].counts = dealer.point(p);
    }
    changed.clear();
    let done = 0;
    const rows = points.map(({ settings, counts }) => {
      const progress = counts.finished ? 1 : Math.min(1, counts.runs / Number(study.runs));
      done += progress;
      return { name: pointName(settings, study), ...noiseFigures(settings), runs: counts.runs,
        errors: counts.errors, rate: rateText(counts.decidedErrors, counts.decided), progress };
    });
    overall.value = done / points.length;
    showTable(rows);
    if (running.dealing) {
      status.textContent = `counting on ${plural(running.workers.length, 'worker')}: ` +
        `${plural(dealer.runs(), 'run')} used, ${running.counted} counted`;
    }
    const now = performance.now();
    if (drawn !== null && now - running.plotted < PlotEvery) {
      return Promise.resolve();
    }
    running.plotted = now;
    return drawPlots(points.map(({ settings, counts }) => ({
      settings, errors: counts.decidedErrors, decided: counts.decided, interval: counts.clusterInterval,
      chain: liveChain(counts.chain),
      carriers: counts.carriers.map(([errors, decided, , low, high], c) =>
        ({ harmonic: harmonics[c], errors, decided, interval: [low, high] })),
    })), study);
  }

  function scheduleProgress() {
    if (running && !running.shown) {
      running.shown = setTimeout(() => {
        if (running) {
          running.shown = null;
          showProgress();
        }
      }, 200);
    }
  }

  function poolWorker(index) {
    while (pool.length <= index) {
      const entry = { worker: null, ready: false, inHand: 0, lastPoint: -1 };
      entry.worker = new Worker(new URL('statistics-worker.js', import.meta.url), { type: 'module' });
      entry.worker.onmessage = ({ data }) => take(entry, data);
      entry.worker.onerror = (event) => take(entry, { kind: 'failed', message: event.message });
      entry.worker.postMessage({ kind: 'module', compiled });
      pool.push(entry);
    }
    return pool[index];
  }

  // Hands blocks to the workers that have room, in the dealer's order, each
  // to one of those holding the fewest; among them to one that counted
  // that point last, for it has the point's tables at hand.
  function deal() {
    const study = running;
    if (!study.dealing) {
      return;
    }
    for (;;) {
      const free = study.workers.filter((w) => w.ready && w.inHand < BlocksInHand);
      if (free.length === 0) {
        return;
      }
      const task = study.dealer.next();
      if (task.done) {
        if (study.inHand === 0) {
          finish();
        }
        return;
      }
      if (task.wait) {
        return;
      }
      const least = Math.min(...free.map((w) => w.inHand));
      const emptiest = free.filter((w) => w.inHand === least);
      const worker = emptiest.find((w) => w.lastPoint === task.point) ?? emptiest[0];
      worker.inHand += 1;
      worker.lastPoint = task.point;
      study.inHand += 1;
      worker.worker.postMessage({ kind: 'count', id: study.id, point: task.point, block: task.block });
    }
  }

  function take(entry, data) {
    if (data.kind === 'ready') {
      entry.ready = true;
      if (running?.workers.includes(entry)) {
        deal();
      }
      return;
    }
    if (!running || !running.workers.includes(entry) || (data.id !== undefined && data.id !== running.id)) {
      return;  // a block of a study finished or given up since
    }
    if (data.kind === 'block') {
      entry.inHand -= 1;
      running.inHand -= 1;
      running.counted += data.runs;
      running.countingMilliseconds += data.milliseconds;
      running.dealer.deliver(data.point, data.words);
      running.changed.add(data.point);
      scheduleProgress();
      deal();
    } else {
      const message = data.message;
      stop();
      status.textContent = `a worker failed: ${message}`;
      setRunning(false);
    }
  }

  function stop() {
    clearTimeout(running.shown);
    running.dealer.delete();
    running = null;
  }

  // A point of the finished JSON as the plots take it.
  function plotPointOf(p) {
    return {
      settings: p.settings, errors: p.errors, decided: p.decided, interval: p.clusterInterval,
      chain: p.explain?.steps.map((step) => ({ step: step.step, errors: step.errors,
        decided: step.decided, rate: step.rate, interval: step.clusterInterval,
        ratio: step.ratio?.value ?? null, ratioInterval: step.ratio?.interval ?? null })),
      carriers: p.carriers.map((c) => ({ harmonic: c.harmonic, errors: c.errors, decided: c.decided,
        interval: c.clusterInterval })),
    };
  }

  function finish() {
    // The study's time: until its last block is folded.
    const seconds = (performance.now() - running.started) / 1000;
    const { study, dealer, counted, countingMilliseconds, workers } = running;
    clearTimeout(running.shown);
    running = null;
    finished?.dealer.delete();
    finished = { study, dealer };
    const result = JSON.parse(dealer.files(fields.reference.checked).json);
    showTable(result.points.map((p) => ({ name: pointName(p.settings, study), esN0: p.esN0dB ?? '-',
      ebN0: p.ebN0dB ?? '-', runs: p.runs, errors: p.errors,
      rate: p.rate === null ? '-' : p.rate.toExponential(3), progress: 1 })));
    overall.value = 1;
    showLosses(result.explain);
    finished.points = result.points.map(plotPointOf);
    drawPlots(finished.points, study);
    const used = dealer.runs();
    // One worker's counting, without the time it waited for a block.
    const rate = countingMilliseconds > 0 ? (1000 * counted) / countingMilliseconds : 0;
    window.veldranStudy = { seconds, runs: used, counted, workers: workers.length, runsPerSecondPerWorker: rate };
    status.textContent = `done: ${plural(used, 'run')} used, ${counted} counted, in ${seconds.toFixed(2)} s ` +
      `on ${plural(workers.length, 'worker')}, ${Math.round(rate)} runs/s a worker`;
    setRunning(false);
  }

  // plotly.js takes a while to read in and to draw its first plot, on this
  // thread: it is read while the panel comes into sight, and a study waits
  // for its first plot before it deals its first block, so that neither
  // holds up the workers' blocks in the middle of a study.
  new IntersectionObserver((seen, observer) => {
    if (seen.some((entry) => entry.isIntersecting)) {
      observer.disconnect();
      loadPlotly();
    }
  }, { rootMargin: '300px' }).observe(byId('study'));

  async function start() {
    const study = studyArguments();
    const count = workerCount();
    if (count === null) {
      status.textContent = `workers must be a whole number from 1 to ${MostWorkers}`;
      return;
    }
    const described = veldran.studyPoints(study);
    if (described.refusal) {
      status.textContent = described.refusal;
      return;
    }
    finished?.dealer.delete();
    finished = null;
    window.veldranStudy = null;
    showLosses(null);
    studies += 1;
    const mine = {
      id: studies, study, started: performance.now(), dealer: new veldran.PageStudy(study),
      workers: Array.from({ length: count }, (_, i) => poolWorker(i)), inHand: 0, counted: 0,
      countingMilliseconds: 0, shown: null, changed: new Set(), dealing: false, plotted: performance.now(),
      points: described.points.map((settings) => ({ settings, counts: null })),
    };
    running = mine;
    running.points.forEach((point, p) => running.changed.add(p));
    for (const entry of running.workers) {
      // Blocks of an earlier study still in a worker's queue are dropped.
      entry.inHand = 0;
      entry.lastPoint = -1;
      entry.worker.postMessage({ kind: 'study', id: running.id, study });
    }
    setRunning(true);
    // The plots are read in and first drawn (which takes long, once) while
    // the workers get ready; only then is the first block dealt. Later the
    // blocks are dealt first, and the view drawn while they are counted.
    const firstPlots = drawn === null;
    if (firstPlots) {
      status.textContent = 'getting the workers and the plots ready';
      try {
        await showProgress();
      } catch (error) {
        if (running === mine) {
          stop();
          status.textContent = `the study does not start: ${error.message}`;
          setRunning(false);
        }
        return;
      }
    }
    if (running !== mine) {
      return;  // cancelled meanwhile
    }
    running.dealing = true;
    deal();
    if (!firstPlots && running === mine) {
      showProgress();
    }
  }

  function cancel() {
    if (!running) {
      return;
    }
    const runs = running.counted;
    stop();
    status.textContent = `cancelled after ${plural(runs, 'run')} counted; nothing to save`;
    setRunning(false);
  }

  // The reference is no part of the counting: a finished study's plot and
  // files take it or leave it as the box says.
  function referenceChanged() {
    if (!running && drawn) {
      drawPlots(drawn.points, drawn.study);
    }
  }

  let resizing = null;
  function redrawAfterResize() {
    clearTimeout(resizing);
    resizing = setTimeout(() => drawn && drawPlots(drawn.points, drawn.study), 250);
  }

  buttons.start.addEventListener('click', start);
  buttons.cancel.addEventListener('click', cancel);
  buttons.csv.addEventListener('click', () =>
    saveText(finished.dealer.files(fields.reference.checked).csv, 'veldran-stats.csv', 'text/csv'));
  buttons.json.addEventListener('click', () =>
    saveText(finished.dealer.files(fields.reference.checked).json, 'veldran-stats.json', 'application/json'));
  fields.reference.addEventListener('change', referenceChanged);
  fields.xAxis.addEventListener('change', referenceChanged);
  fields.explain.addEventListener('change', explainChanged);
  explainChanged();
  window.addEventListener('resize', redrawAfterResize);
  document.addEventListener('input', showCommand);
  document.addEventListener('change', showCommand);
  window.addEventListener('popstate', showCommand);
  showCommand();
  setRunning(false);
  document.body.dataset.ready = 'all';
}
