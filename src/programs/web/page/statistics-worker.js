// One statistics worker: counts its share of the study's blocks on its own
// thread with the study engine and hands the share back (as a shard's JSON,
// or the files themselves when it has the whole study), telling the page
// after every block.
import { instantiateVeldran } from './veldran-module.js';

self.onmessage = async ({ data }) => {
  const { compiled, study, index, count } = data;
  try {
    const veldran = await instantiateVeldran(compiled);
    const start = performance.now();
    const result = veldran.countShare(study, index, count, (report) => {
      self.postMessage({ kind: 'block', index, report, milliseconds: performance.now() - start });
    });
    if (result.failure) {
      self.postMessage({ kind: 'failed', index, message: result.failure });
      return;
    }
    self.postMessage({ kind: 'done', index, result, milliseconds: performance.now() - start });
  } catch (error) {
    self.postMessage({ kind: 'failed', index, message: String(error?.message ?? error) });
  }
};
