// Seeds as the programs take them: 0 ... 2^64 - 1, written in decimal
// digits only. A JavaScript number cannot hold every one, so they stay
// BigInt or text.
export const LargestSeed = (1n << 64n) - 1n;

// The seed a text stands for, or null when it is not one.
export function parseSeed(text) {
  if (!/^[0-9]{1,20}$/.test(text)) {
    return null;
  }
  const seed = BigInt(text);
  return seed <= LargestSeed ? seed : null;
}

// A fresh seed drawn from the browser's random source.
export function randomSeed() {
  const words = new BigUint64Array(1);
  crypto.getRandomValues(words);
  return words[0];
}
