// The statistics' plots, drawn by plotly.js: the rate against the swept
// setting (or Es/N0, Eb/N0) on a log axis with bars of the 95 % interval with
// the runs as clusters, points without an error as markers at their upper
// bound (not joined), the M-DPSK reference; the rate per carrier; and the
// five rates of the chain from the textbook to the modem's own model.
let plotly = null;

// plotly.js is large: it is loaded when the first plot is drawn.
export function loadPlotly() {
  plotly ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = new URL('plotly-basic.min.js', import.meta.url).href;
    script.onload = () => resolve(window.Plotly);
    script.onerror = () => reject(new Error('plotly-basic.min.js did not load'));
    document.head.append(script);
  });
  return plotly;
}

const options = { displaylogo: false, responsive: true };

// How far below the lowest upper bound the rate axis may reach: a point
// with no error and a tiny reference rate must not flatten the measured
// points against the top.
const DecadesBelowBounds = 3;

// The rate axis's range, as log10 of its ends, from the measured points and
// their intervals; null before anything is measured.
export function rateRange(points) {
  const decided = points.filter((p) => p.decided > 0);
  if (decided.length === 0) {
    return null;
  }
  const highs = decided.map((p) => p.high);
  const lows = decided.filter((p) => p.errors > 0).map((p) => p.low);
  const floor = Math.log10(Math.min(...highs)) - DecadesBelowBounds;
  const bottom = Math.max(Math.log10(Math.min(...lows, ...highs)), floor);
  const top = Math.log10(Math.max(...highs));
  const margin = Math.max(0.1, (top - bottom) * 0.05);
  return [bottom - margin, top + margin];
}

// A curve's points with errors as a line with error bars, and those
// without as upper-bound markers of their own.
function curveTraces(name, points, color, dash = 'solid') {
  const measured = points.map((p) => (p.errors > 0 ? p.rate : null));
  const traces = [{
    name,
    x: points.map((p) => p.x),
    y: measured,
    mode: 'lines+markers',
    connectgaps: false,
    line: { color, dash },
    marker: { color },
    error_y: {
      type: 'data', symmetric: false, color,
      array: points.map((p) => (p.errors > 0 ? p.high - p.rate : null)),
      arrayminus: points.map((p) => (p.errors > 0 ? p.rate - p.low : null)),
    },
  }];
  const bounded = points.filter((p) => p.errors === 0 && p.decided > 0);
  if (bounded.length > 0) {
    traces.push({
      name: `${name}: no error, 95 % bound`,
      x: bounded.map((p) => p.x),
      y: bounded.map((p) => p.high),
      mode: 'markers',
      marker: { symbol: 'triangle-down-open', size: 10, color },
    });
  }
  return traces;
}

const colours = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b',
  '#e377c2', '#7f7f7f', '#bcbd22', '#000000', '#0000aa'];

// The title stands in the figure's caption, above the plot, clear of the
// tool bar; the legend below the axis title, in room of its own.
function logLayout(xTitle, range) {
  return {
    xaxis: { title: { text: xTitle }, automargin: true },
    yaxis: {
      title: { text: 'symbol error rate' }, type: 'log', exponentformat: 'power', automargin: true,
      ...(range ? { range, autorange: false } : {}),
    },
    legend: { orientation: 'h', x: 0, xanchor: 'left', y: 0, yanchor: 'bottom', yref: 'container' },
    margin: { t: 36, r: 16, l: 56, b: 48 },
  };
}

// The legend takes room of its own below the plot, as many rows as the
// curves need at the plot's width: the plot grows by the legend's height,
// so that its axes keep theirs. The legend's last height is kept, so that
// a live redraw with the same curves is drawn once.
const legendHeights = new WeakMap();

// Below this width the legend's text is set smaller, so that a curve's
// name fits a phone's width.
const NarrowPlot = 500;

async function drawInto(element, traces, layout) {
  const Plotly = await loadPlotly();
  if (element.clientWidth < NarrowPlot) {
    layout.legend.font = { size: 10 };
  }
  const base = parseFloat(getComputedStyle(element).getPropertyValue('--plot-height')) *
    parseFloat(getComputedStyle(document.documentElement).fontSize);
  for (let pass = 0; pass < 2; ++pass) {
    const legendHeight = legendHeights.get(element) ?? 0;
    await Plotly.react(element, traces, { ...layout, height: Math.round(base + legendHeight) }, options);
    const legend = element.querySelector('.legend');
    const drawn = legend ? legend.getBoundingClientRect().height : 0;
    legendHeights.set(element, drawn);
    if (Math.abs(drawn - legendHeight) <= 2) {
      break;
    }
  }
}

// The points of a curve on an axis of `range`: nothing outside it is drawn.
function inside(values, range) {
  return values.map((y) => (range && y > 0 && Math.log10(y) >= range[0] && Math.log10(y) <= range[1] ? y : null));
}

// curves: [{name, points: [{x, errors, decided, rate, low, high}], reference}]
export async function drawRatePlot(element, xName, curves) {
  const range = rateRange(curves.flatMap((curve) => curve.points));
  const traces = [];
  curves.forEach((curve, i) => {
    const colour = colours[i % colours.length];
    traces.push(...curveTraces(curve.name, curve.points, colour));
    if (curve.reference && range) {
      traces.push({
        name: `${curve.name}: M-DPSK reference`,
        x: curve.reference.map(([x]) => x),
        y: inside(curve.reference.map(([, y]) => y), range),
        mode: 'lines',
        connectgaps: false,
        line: { color: colour, dash: 'dash', width: 1 },
      });
    }
  });
  await drawInto(element, traces, logLayout(xName, range));
}

const dashes = ['solid', 'dot', 'dash', 'longdash', 'dashdot', 'longdashdot'];

// The chain's steps at each point of each curve: a colour a step, a dash a
// curve. curves: [{name, chains: [{x, steps: [{step, errors, decided,
// rate, interval}]}]}]
export async function drawChainPlot(element, xName, curves) {
  const traces = [];
  const all = [];
  curves.forEach((curve, c) => {
    const steps = curve.chains[0]?.steps.map((step) => step.step) ?? [];
    steps.forEach((step, s) => {
      const points = curve.chains.map(({ x, steps: at }) => {
        const { errors, decided, interval } = at[s];
        return { x, errors, decided, rate: decided > 0 ? errors / decided : null, low: interval[0], high: interval[1] };
      });
      all.push(...points);
      const name = curves.length > 1 ? `${curve.name}: ${step}` : step;
      // A step's bounds go with its line in the legend, which names each step once.
      const [line, ...bounds] = curveTraces(name, points, colours[s % colours.length], dashes[c % dashes.length]);
      traces.push({ ...line, legendgroup: name },
        ...bounds.map((bound) => ({ ...bound, legendgroup: name, showlegend: false })));
    });
  });
  await drawInto(element, traces, logLayout(xName, rateRange(all)));
}

export async function drawCarrierPlot(element, curves) {
  const traces = curves.flatMap((curve, i) =>
    curveTraces(curve.name, curve.points, colours[i % colours.length]));
  const layout = logLayout('harmonic', rateRange(curves.flatMap((curve) => curve.points)));
  layout.xaxis.dtick = 2;
  await drawInto(element, traces, layout);
}
