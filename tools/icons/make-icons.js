#!/usr/bin/env node
// Draws the application's mark (a slate-blue terminal window with a grey-blue title bar,
// three window dots and a green prompt) and writes it as SVG, PNG and ICO into frontend/.
// One shape list feeds both the SVG and the rasteriser, so every size shows the same mark.
// Usage: node tools/icons/make-icons.js [output-dir]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const OUT = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'frontend'));

// Geometry in the 512-unit view box.
const BODY = { x0: 40, y0: 72, x1: 472, y1: 440, r: 44 };
const BAR_BOTTOM = 144;
const COLORS = {
  body: [0x26, 0x33, 0x53],
  bar: [0x5b, 0x6b, 0x8a],
  red: [0xff, 0x5f, 0x57],
  amber: [0xff, 0xbd, 0x2e],
  green: [0x28, 0xc9, 0x40],
  prompt: [0x5f, 0xd4, 0xa0]
};
const DOTS = [[92, 'red'], [136, 'amber'], [180, 'green']].map(([cx, c]) => ({ cx, cy: 108, r: 14, c }));
const STROKE = 32;
const CHEVRON = [[124, 220], [204, 280], [124, 340]];
const UNDERSCORE = [[240, 340], [352, 340]];

const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');

function svg() {
  const b = BODY;
  const bar = `M${b.x0} ${BAR_BOTTOM}V${b.y0 + b.r}A${b.r} ${b.r} 0 0 1 ${b.x0 + b.r} ${b.y0}` +
    `H${b.x1 - b.r}A${b.r} ${b.r} 0 0 1 ${b.x1} ${b.y0 + b.r}V${BAR_BOTTOM}Z`;
  const line = (pts) => pts.map((p, i) => (i ? 'L' : 'M') + p[0] + ' ' + p[1]).join('');
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">',
    `<rect x="${b.x0}" y="${b.y0}" width="${b.x1 - b.x0}" height="${b.y1 - b.y0}" rx="${b.r}" fill="${hex(COLORS.body)}"/>`,
    `<path d="${bar}" fill="${hex(COLORS.bar)}"/>`,
    ...DOTS.map((d) => `<circle cx="${d.cx}" cy="${d.cy}" r="${d.r}" fill="${hex(COLORS[d.c])}"/>`),
    `<g fill="none" stroke="${hex(COLORS.prompt)}" stroke-width="${STROKE}" stroke-linecap="round" stroke-linejoin="round">`,
    `<path d="${line(CHEVRON)}"/>`,
    `<path d="${line(UNDERSCORE)}"/>`,
    '</g>',
    '</svg>',
    ''
  ].join('\n');
}

function inRoundRect(x, y, r) {
  if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) return false;
  const cx = Math.min(Math.max(x, r.x0 + r.r), r.x1 - r.r);
  const cy = Math.min(Math.max(y, r.y0 + r.r), r.y1 - r.r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r.r * r.r;
}

function segDist(x, y, a, b) {
  const dx = b[0] - a[0], dy = b[1] - a[1];
  const t = Math.max(0, Math.min(1, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

function onPolyline(x, y, pts) {
  for (let i = 1; i < pts.length; i++) if (segDist(x, y, pts[i - 1], pts[i]) <= STROKE / 2) return true;
  return false;
}

// The colour at a point of the view box, or null for transparent.
function sample(x, y) {
  if (onPolyline(x, y, CHEVRON) || onPolyline(x, y, UNDERSCORE)) return COLORS.prompt;
  for (const d of DOTS) if ((x - d.cx) ** 2 + (y - d.cy) ** 2 <= d.r * d.r) return COLORS[d.c];
  if (!inRoundRect(x, y, BODY)) return null;
  return y < BAR_BOTTOM ? COLORS.bar : COLORS.body;
}

// RGBA pixels, rows from the top, averaged over an n x n grid of samples per pixel.
function raster(size) {
  const n = size <= 48 ? 8 : 4;
  const px = Buffer.alloc(size * size * 4);
  const scale = 512 / size;
  for (let j = 0; j < size; j++) {
    for (let i = 0; i < size; i++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sj = 0; sj < n; sj++) {
        for (let si = 0; si < n; si++) {
          const c = sample((i + (si + 0.5) / n) * scale, (j + (sj + 0.5) / n) * scale);
          if (c) { r += c[0]; g += c[1]; b += c[2]; a++; }
        }
      }
      const o = (j * size + i) * 4;
      if (a) {
        px[o] = Math.round(r / a);
        px[o + 1] = Math.round(g / a);
        px[o + 2] = Math.round(b / a);
        px[o + 3] = Math.round((255 * a) / (n * n));
      }
    }
  }
  return px;
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0))
  ]);
}

// An ICO file of 32-bit BMP images (BGRA rows from the bottom, then an empty AND mask).
function ico(sizes) {
  const images = sizes.map((size) => {
    const rgba = raster(size);
    const head = Buffer.alloc(40);
    head.writeUInt32LE(40, 0);
    head.writeInt32LE(size, 4);
    head.writeInt32LE(size * 2, 8);
    head.writeUInt16LE(1, 12);
    head.writeUInt16LE(32, 14);
    const pixels = Buffer.alloc(size * size * 4);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const s = (y * size + x) * 4;
        const d = ((size - 1 - y) * size + x) * 4;
        pixels[d] = rgba[s + 2];
        pixels[d + 1] = rgba[s + 1];
        pixels[d + 2] = rgba[s];
        pixels[d + 3] = rgba[s + 3];
      }
    }
    const maskRow = Math.ceil(size / 32) * 4;
    return Buffer.concat([head, pixels, Buffer.alloc(maskRow * size)]);
  });
  const dir = Buffer.alloc(6 + 16 * sizes.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2);
  dir.writeUInt16LE(sizes.length, 4);
  let offset = dir.length;
  sizes.forEach((size, i) => {
    const e = 6 + 16 * i;
    dir[e] = size >= 256 ? 0 : size;
    dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4);
    dir.writeUInt16LE(32, e + 6);
    dir.writeUInt32LE(images[i].length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += images[i].length;
  });
  return Buffer.concat([dir, ...images]);
}

function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const s = svg();
  fs.writeFileSync(path.join(OUT, 'icon.svg'), s);
  fs.writeFileSync(path.join(OUT, 'orvel-logo.svg'), s);
  fs.writeFileSync(path.join(OUT, 'icon.png'), png(256, raster(256)));
  fs.writeFileSync(path.join(OUT, 'orvel-logo-180.png'), png(180, raster(180)));
  fs.writeFileSync(path.join(OUT, 'favicon.ico'), ico([16, 32, 48]));
}

if (require.main === module) main();
module.exports = { svg, raster, png, ico, sample };
