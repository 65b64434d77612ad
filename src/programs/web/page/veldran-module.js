// The simulator's WebAssembly module: compiled once, instantiated by the page
// and by every statistics worker from the same compiled code.
import createVeldran from './veldran.js';

export async function compileVeldran() {
  const url = new URL('veldran.wasm', import.meta.url);
  try {
    return await WebAssembly.compileStreaming(fetch(url));
  } catch {
    // A server that does not call it application/wasm.
    const response = await fetch(url);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

export function instantiateVeldran(compiled) {
  return createVeldran({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
  });
}
