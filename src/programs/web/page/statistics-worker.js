// One statistics worker: counts the blocks the page hands it, one message
// a block, with the study engine, and hands each back as its words. It
// keeps no share of its own: which blocks are counted, and when a point
// stops, the page decides for all workers.
import { instantiateVeldran } from './veldran-module.js';

let module = null;
let study = { id: null, counter: null };

function take(veldran, data) {
  if (data.kind === 'study') {
    study.counter?.delete();
    study = { id: data.id, counter: new veldran.PageCounter(data.study) };
    return;
  }
  if (data.kind !== 'count' || data.id !== study.id) {
    return;  // a block of a study given up since
  }
  const start = performance.now();
  const counted = study.counter.count(data.point, data.block);
  const milliseconds = performance.now() - start;
  if (counted.failure) {
    self.postMessage({ kind: 'failed', id: data.id, message: counted.failure });
    return;
  }
  self.postMessage({ kind: 'block', id: data.id, point: data.point, words: counted.words,
    runs: counted.runs, milliseconds }, [counted.words.buffer]);
}

self.onmessage = async ({ data }) => {
  try {
    if (data.kind === 'module') {
      module = instantiateVeldran(data.compiled);
      await module;
      self.postMessage({ kind: 'ready' });
      return;
    }
    // Messages that come while the module is made wait for it, in order.
    take(await module, data);
  } catch (error) {
    self.postMessage({ kind: 'failed', id: data.id, message: String(error?.message ?? error) });
  }
};
