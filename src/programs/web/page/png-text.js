// Text chunks put into a PNG: each [keyword, text] a tEXt chunk (keyword,
// a zero byte, the text, both Latin-1) right after the header chunk, before
// the pixels, where readers look for them.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

// The CRC-32 of the PNG format (ISO 3309) over a chunk's type and data.
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function latin1(text) {
  return Uint8Array.from(text, (character) => character.charCodeAt(0) & 0xff);
}

function textChunk(keyword, text) {
  const body = new Uint8Array([...latin1('tEXt'), ...latin1(keyword), 0, ...latin1(text)]);
  const chunk = new Uint8Array(body.length + 8);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, body.length - 4);
  chunk.set(body, 4);
  view.setUint32(4 + body.length, crc32(body));
  return chunk;
}

// The 8-byte signature and the header chunk: 4 length, 4 type, 13 data, 4 CRC.
const HeaderEnd = 8 + 4 + 4 + 13 + 4;

export function withTextChunks(png, texts) {
  if (texts.length === 0) {
    return png;
  }
  const chunks = texts.map(([keyword, text]) => textChunk(keyword, text));
  const size = png.length + chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  const out = new Uint8Array(size);
  out.set(png.subarray(0, HeaderEnd), 0);
  let at = HeaderEnd;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  out.set(png.subarray(HeaderEnd), at);
  return out;
}
