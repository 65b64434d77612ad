// The statistics' plots, drawn by plotly.js: the rate against the swept
// setting on a log axis with 95 % Wilson bars, points without an error as
// markers at their upper bound (not joined), the M-DPSK reference; and the
// rate per carrier.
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

// A curve's points with errors as a line with error bars, and those
// without as upper-bound markers of their own.
function curveTraces(name, points, color) {
  const measured = points.map((p) => (p.errors > 0 ? p.rate : null));
  const traces = [{
    name,
    x: points.map((p) => p.x),
    y: measured,
    mode: 'lines+markers',
    connectgaps: false,
    line: { color },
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
      name: `${name}: no error, 95 % upper bound`,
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

function logLayout(title, xTitle) {
  return {
    title: { text: title },
    xaxis: { title: { text: xTitle } },
    yaxis: { title: { text: 'symbol error rate' }, type: 'log', exponentformat: 'power' },
    legend: { orientation: 'h', y: -0.25 },
    margin: { t: 40, r: 20 },
  };
}

// curves: [{name, points: [{x, errors, decided, rate, low, high}], reference}]
export async function drawRatePlot(element, xName, curves) {
  const Plotly = await loadPlotly();
  const traces = [];
  curves.forEach((curve, i) => {
    const colour = colours[i % colours.length];
    traces.push(...curveTraces(curve.name, curve.points, colour));
    if (curve.reference) {
      traces.push({
        name: `${curve.name}: M-DPSK reference`,
        x: curve.reference.map(([x]) => x),
        y: curve.reference.map(([, y]) => y),
        mode: 'lines',
        line: { color: colour, dash: 'dash', width: 1 },
      });
    }
  });
  Plotly.react(element, traces, logLayout(`Error rate against ${xName}`, xName), options);
}

export async function drawCarrierPlot(element, curves) {
  const Plotly = await loadPlotly();
  const traces = curves.flatMap((curve, i) =>
    curveTraces(curve.name, curve.points, colours[i % colours.length]));
  const layout = logLayout('Error rate per carrier', 'harmonic');
  layout.xaxis.dtick = 2;
  Plotly.react(element, traces, layout, options);
}
