// The statistics panel: a study described by the arguments veldran-stats
// takes, counted in module workers share by share, shown live and merged
// into the bytes veldran-stats writes.
import { drawCarrierPlot, drawRatePlot } from './plots.js';
import { saveText } from './downloads.js';

const byId = (id) => document.getElementById(id);
const MostWorkers = 16;

export function startStatistics({ veldran, compiled, baseSettings, names }) {
  const { harmonics } = veldran.geometry();
  const fields = {
    sweep1Name: byId('sweep1-name'), sweep1Values: byId('sweep1-values'),
    sweep2Name: byId('sweep2-name'), sweep2Values: byId('sweep2-values'),
    runs: byId('runs'), minErrors: byId('min-errors'), seed: byId('study-seed'),
    workers: byId('workers'), reference: byId('reference'),
  };
  const status = byId('study-status');
  const overall = byId('overall');
  const buttons = {
    start: byId('start-study'), cancel: byId('cancel-study'),
    csv: byId('save-csv'), json: byId('save-study-json'),
  };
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
  // point in file order, the sweeps, runs, min-errors and seed.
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
    };
  }

  function commandOf(study) {
    return ['veldran-stats', ...study.sets.map((s) => `--set ${s}`),
      ...study.sweeps.map((s) => `--sweep ${s}`), `--runs ${study.runs}`,
      `--min-errors ${study.minErrors}`, `--seed ${study.seed}`].join(' ');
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

  // A point's counts added up over the workers: the runs and errors of
  // every share so far, the decisions (and so the rates) of the shares that
  // have finished the point.
  function pointTotals(point) {
    const totals = { runs: 0, errors: 0, decided: 0, decidedErrors: 0,
      carriers: harmonics.map(() => [0, 0]) };
    for (const [worker, progress] of point.progress) {
      const final = point.finals.get(worker);
      totals.runs += (final ?? progress).runs;
      totals.errors += (final ?? progress).errors;
    }
    for (const final of point.finals.values()) {
      totals.decided += final.decided;
      totals.decidedErrors += final.errors;
      final.carriers.forEach(([errors, decided], c) => {
        totals.carriers[c][0] += errors;
        totals.carriers[c][1] += decided;
      });
    }
    return totals;
  }

  function measured(x, errors, decided) {
    const [low, high] = veldran.wilson(errors, decided);
    return { x, errors, decided, rate: decided > 0 ? errors / decided : null, low, high };
  }

  // Curves against the first swept setting, one per value of the second.
  function rateCurves(points, study) {
    const [first, second] = study.sweeps.map((s) => s.slice(0, s.indexOf('=')));
    const curves = new Map();
    for (const point of points) {
      const key = second ? `${second}=${point.settings[second]}` : 'rate';
      if (!curves.has(key)) {
        curves.set(key, { name: key, points: [], pskOrder: point.settings.PskOrder });
      }
      curves.get(key).points.push(measured(point.settings[first], point.errors, point.decided));
    }
    const withReference = fields.reference.checked && first === 'NoiseLevel';
    for (const curve of curves.values()) {
      if (withReference) {
        const levels = curve.points.map((p) => p.x);
        const low = Math.max(1, Math.min(...levels));
        curve.reference = [];
        for (let level = low; level <= Math.max(...levels); ++level) {
          curve.reference.push([level, veldran.referenceRate(curve.pskOrder, level)]);
        }
      }
    }
    return { xName: first, curves: [...curves.values()] };
  }

  function carrierCurves(points, study) {
    return points.slice(0, 12).map((point) => ({
      name: pointName(point.settings, study),
      points: point.carriers
        .filter((c) => c.decided > 0)
        .map((c) => measured(c.harmonic, c.errors, c.decided)),
    }));
  }

  function drawPlots(points, study) {
    const { xName, curves } = rateCurves(points, study);
    drawRatePlot(byId('rate-plot'), xName, curves);
    drawCarrierPlot(byId('carrier-plot'), carrierCurves(points, study));
  }

  function showTable(rows) {
    const body = document.querySelector('#points tbody');
    body.replaceChildren(...rows.map((row) => {
      const tr = document.createElement('tr');
      for (const text of [row.name, row.runs, row.errors, row.rate]) {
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

  function rateText(errors, decided) {
    return decided > 0 ? (errors / decided).toExponential(3) : '-';
  }

  // The live view, at most a few times a second.
  function showProgress() {
    const study = running.study;
    let done = 0;
    const rows = running.points.map((point) => {
      const totals = pointTotals(point);
      const progress = point.finals.size === running.count ? 1 :
        Math.min(1, totals.runs / Number(study.runs));
      done += progress;
      point.totals = totals;
      return { name: pointName(point.settings, study), runs: totals.runs, errors: totals.errors,
        rate: rateText(totals.decidedErrors, totals.decided), progress };
    });
    overall.value = done / running.points.length;
    showTable(rows);
    const live = running.points.map((point) => ({
      settings: point.settings, errors: point.totals.decidedErrors, decided: point.totals.decided,
      carriers: point.totals.carriers.map(([errors, decided], c) =>
        ({ harmonic: harmonics[c], errors, decided })),
    }));
    drawPlots(live, study);
    status.textContent = `counting on ${running.count} workers: ${rows.reduce((n, r) => n + r.runs, 0)} runs`;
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

  function stopWorkers() {
    for (const worker of running.workers) {
      worker.terminate();
    }
    clearTimeout(running.shown);
  }

  function finish() {
    const merged = running.count === 1 ? running.shares[0] :
      veldran.mergeShares(running.shares.map((result) => result.share));
    const { study, started, count } = running;
    stopWorkers();
    const runs = running.runsOf.reduce((a, b) => a + b, 0);
    const perWorker = running.runsOf.map((r, i) => (1000 * r) / running.milliseconds[i]);
    running = null;
    if (merged.refusal) {
      status.textContent = `the shares do not merge: ${merged.refusal}`;
      setRunning(false);
      return;
    }
    finished = { study, csv: merged.csv, json: merged.json };
    const result = JSON.parse(merged.json);
    showTable(result.points.map((p) => ({ name: pointName(p.settings, study), runs: p.runs,
      errors: p.errors, rate: p.rate === null ? '-' : p.rate.toExponential(3), progress: 1 })));
    overall.value = 1;
    drawPlots(result.points, study);
    const seconds = (performance.now() - started) / 1000;
    const rate = perWorker.reduce((a, b) => a + b, 0) / perWorker.length;
    window.veldranStudy = { seconds, runs, workers: count, runsPerSecondPerWorker: rate };
    status.textContent = `done: ${runs} runs in ${seconds.toFixed(2)} s on ${count} workers, ` +
      `${Math.round(rate)} runs/s per worker`;
    setRunning(false);
  }

  function start() {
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
    finished = null;
    window.veldranStudy = null;
    running = {
      study, count, started: performance.now(), shares: [], shown: null,
      runsOf: new Array(count).fill(0), milliseconds: new Array(count).fill(0),
      points: described.points.map((settings) => ({ settings, progress: new Map(), finals: new Map() })),
      workers: [],
    };
    const current = running;
    for (let index = 1; index <= count; ++index) {
      const worker = new Worker(new URL('statistics-worker.js', import.meta.url), { type: 'module' });
      worker.onmessage = ({ data }) => take(current, data);
      worker.onerror = (event) => take(current, { kind: 'failed', index, message: event.message });
      worker.postMessage({ compiled, study, index, count });
      running.workers.push(worker);
    }
    setRunning(true);
    showProgress();
  }

  function take(study, data) {
    if (study !== running) {
      return;
    }
    const slot = data.index - 1;
    if (data.kind === 'block') {
      const { report } = data;
      const point = running.points[report.point];
      const before = point.progress.get(data.index)?.runs ?? 0;
      point.progress.set(data.index, report);
      if (report.finished) {
        point.finals.set(data.index, report);
      }
      running.runsOf[slot] += report.runs - before;
      running.milliseconds[slot] = data.milliseconds;
      scheduleProgress();
    } else if (data.kind === 'done') {
      running.shares[slot] = data.result;
      running.milliseconds[slot] = data.milliseconds;
      if (running.shares.filter((s) => s !== undefined).length === running.count) {
        finish();
      }
    } else {
      stopWorkers();
      running = null;
      status.textContent = `a worker failed: ${data.message}`;
      setRunning(false);
    }
  }

  function cancel() {
    if (!running) {
      return;
    }
    stopWorkers();
    const runs = running.runsOf.reduce((a, b) => a + b, 0);
    running = null;
    status.textContent = `cancelled after ${runs} runs; nothing to save`;
    setRunning(false);
  }

  buttons.start.addEventListener('click', start);
  buttons.cancel.addEventListener('click', cancel);
  buttons.csv.addEventListener('click', () => saveText(finished.csv, 'veldran-stats.csv', 'text/csv'));
  buttons.json.addEventListener('click', () =>
    saveText(finished.json, 'veldran-stats.json', 'application/json'));
  document.addEventListener('input', showCommand);
  document.addEventListener('change', showCommand);
  window.addEventListener('popstate', showCommand);
  showCommand();
  setRunning(false);
  document.body.dataset.ready = 'all';
}
