// flic.js, the decoder for other pages: import { loadFlic } from './flic.js'.
// flic.wasm is fetched from beside this file, once, on first use.
const loadFlic = makeFlicLoader(async () => {
  const url = new URL('flic.wasm', import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
});

export { loadFlic };
