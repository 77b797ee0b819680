#!/usr/bin/env python3
"""Packs the browser's core into one script that opens from file:// with nothing beside it.

    scripts/pack-web.py SIMD_DIR SCALAR_DIR OUT_DIR [--page]

SIMD_DIR and SCALAR_DIR hold emscripten's farblabor-core.js and farblabor-core.wasm of the two
builds. OUT_DIR/farblabor-core.js defines createFarblaborCore(options): it picks the SIMD build
where the browser validates a SIMD instruction, else the scalar one (options.build names one),
unpacks that build's WebAssembly (gzip in base64, through DecompressionStream or the small
inflater below where a browser lacks it), and resolves to the module with the built-in
photograph (resources/demo.bmp as a PNG in base64) handed over. With --page it also writes OUT_DIR/farblabor.html, a
minimal page over the core (the built-in photograph on a canvas and the preset buttons), for
when the window's page is not there.
"""

import base64
import gzip
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

# A module with one function that splats a byte into a vector: valid only where SIMD is.
SIMD_PROBE = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
              65, 0, 253, 15, 253, 98, 11]


def deflated(data):
    """zlib at its strongest with the strategy meant for filtered rows: on the photograph's rows
    it packs 4 % smaller than the default strategy."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_FILTERED)
    return packer.compress(data) + packer.flush()


def photograph_png():
    """resources/demo.bmp (32 bits, rows bottom-up) as an 8-bit RGB PNG, each row filtered by
    whichever of PNG's filters leaves the smallest sum, which deflate then packs best; the pixels
    stay exactly the BMP's."""
    data = (ROOT / "resources/demo.bmp").read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    step = struct.unpack_from("<H", data, 28)[0] // 8
    stride = (width * step + 3) // 4 * 4
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        row = bytearray(3 * width)
        source = data[start:start + width * step]
        row[0::3] = source[2::step]
        row[1::3] = source[1::step]
        row[2::3] = source[0::step]
        rows.append(bytes(row))

    def paeth(a, b, c):
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        return a if pa <= pb and pa <= pc else (b if pb <= pc else c)

    packed = bytearray()
    above = bytes(3 * width)
    for row in rows:
        left = bytes(3) + row[:-3]
        upper_left = bytes(3) + above[:-3]
        candidates = [
            row,
            bytes((r - a) & 255 for r, a in zip(row, left)),
            bytes((r - b) & 255 for r, b in zip(row, above)),
            bytes((r - (a + b) // 2) & 255 for r, a, b in zip(row, left, above)),
            bytes((r - paeth(a, b, c)) & 255 for r, a, b, c in zip(row, left, above, upper_left)),
        ]
        kind = min(range(5), key=lambda k: sum(v if v < 128 else 256 - v for v in candidates[k]))
        packed.append(kind)
        packed += candidates[kind]
        above = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", deflated(bytes(packed))) + chunk(b"IEND", b""))


def packed(data):
    return base64.b64encode(gzip.compress(data, 9, mtime=0)).decode("ascii")


# A raw DEFLATE decoder for browsers without DecompressionStream (Firefox before 113): the
# gzip header is skipped, then stored, fixed and dynamic Huffman blocks are decoded.
INFLATE = r"""
function inflateGzip(bytes) {
  var at = 10, flags = bytes[3];
  if (flags & 4) at += 2 + (bytes[10] | bytes[11] << 8);
  if (flags & 8) while (bytes[at++]);
  if (flags & 16) while (bytes[at++]);
  if (flags & 2) at += 2;
  var out = new Uint8Array(bytes[bytes.length - 4] | bytes[bytes.length - 3] << 8 |
    bytes[bytes.length - 2] << 16 | bytes[bytes.length - 1] << 24 >>> 0), size = 0;
  var bit = 0, hold = 0;
  function bits(n) {
    while (bit < n) { hold |= bytes[at++] << bit; bit += 8; }
    var v = hold & ((1 << n) - 1); hold >>>= n; bit -= n; return v;
  }
  function table(lengths) {
    var counts = new Uint16Array(16), offsets = new Uint16Array(16), symbols = new Uint16Array(lengths.length);
    for (var i = 0; i < lengths.length; ++i) counts[lengths[i]]++;
    counts[0] = 0;
    for (i = 1; i < 16; ++i) offsets[i] = offsets[i - 1] + counts[i - 1];
    for (i = 0; i < lengths.length; ++i) if (lengths[i]) symbols[offsets[lengths[i]]++] = i;
    return { counts: counts, symbols: symbols };
  }
  function decode(t) {
    var code = 0, first = 0, index = 0;
    for (var len = 1; len < 16; ++len) {
      code |= bits(1); var count = t.counts[len];
      if (code - count < first) return t.symbols[index + (code - first)];
      index += count; first += count; first <<= 1; code <<= 1;
    }
    throw new Error("invalid deflate data");
  }
  var LB = [3,4,5,6,7,8,9,10,11,13,15,17,19,23,27,31,35,43,51,59,67,83,99,115,131,163,195,227,258];
  var LE = [0,0,0,0,0,0,0,0,1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5,0];
  var DB = [1,2,3,4,5,7,9,13,17,25,33,49,65,97,129,193,257,385,513,769,1025,1537,2049,3073,4097,6145,8193,12289,16385,24577];
  var DE = [0,0,0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13];
  var ORDER = [16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15];
  var last;
  do {
    last = bits(1); var type = bits(2);
    if (type === 0) {
      hold = 0; bit = 0;
      var len = bytes[at] | bytes[at + 1] << 8; at += 4;
      out.set(bytes.subarray(at, at + len), size); at += len; size += len; continue;
    }
    var lit, dist;
    if (type === 1) {
      var l = new Uint8Array(288);
      for (var i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      lit = table(l); var d = new Uint8Array(30).fill(5); dist = table(d);
    } else {
      var hlit = bits(5) + 257, hdist = bits(5) + 1, hclen = bits(4) + 4;
      var cl = new Uint8Array(19);
      for (i = 0; i < hclen; ++i) cl[ORDER[i]] = bits(3);
      var ct = table(cl), lengths = new Uint8Array(hlit + hdist);
      for (i = 0; i < hlit + hdist;) {
        var sym = decode(ct);
        if (sym < 16) lengths[i++] = sym;
        else if (sym === 16) { var prev = lengths[i - 1]; for (var r = 3 + bits(2); r--;) lengths[i++] = prev; }
        else if (sym === 17) { for (r = 3 + bits(3); r--;) lengths[i++] = 0; }
        else { for (r = 11 + bits(7); r--;) lengths[i++] = 0; }
      }
      lit = table(lengths.subarray(0, hlit)); dist = table(lengths.subarray(hlit));
    }
    for (;;) {
      sym = decode(lit);
      if (sym < 256) { out[size++] = sym; continue; }
      if (sym === 256) break;
      sym -= 257;
      var length = LB[sym] + bits(LE[sym]);
      var ds = decode(dist), back = DB[ds] + bits(DE[ds]);
      for (; length--; ++size) out[size] = out[size - back];
    }
  } while (!last);
  return out;
}
"""

LOADER = r"""// Farblabor's core as WebAssembly: both builds and the built-in photograph, packed by
// scripts/pack-web.py. createFarblaborCore(options) resolves to the module (web/API.md).
var createFarblaborCore = (function () {
  "use strict";
  var simdFactory = (function () { var module, exports, define; /*SIMD_GLUE*/
    return createFarblaborCore; })();
  var builds = {
    simd: { factory: simdFactory, wasm: "/*SIMD_WASM*/" },
    scalar: { factory: /*SCALAR_FACTORY*/, wasm: "/*SCALAR_WASM*/" }
  };
  var photograph = "/*PHOTOGRAPH*/";
  /*INFLATE*/
  function bytesOf(text) {
    var binary = atob(text), bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  function unpack(text) {
    var bytes = bytesOf(text);
    if (typeof DecompressionStream !== "function" || typeof Response !== "function")
      return Promise.resolve(inflateGzip(bytes));
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); },
      function () { return inflateGzip(bytes); });
  }
  function simd() {
    try { return WebAssembly.validate(new Uint8Array([/*SIMD_PROBE*/])); } catch (e) { return false; }
  }
  var factory = function (options) {
    options = Object.assign({}, options || {});
    var name = options.build || (simd() ? "simd" : "scalar");
    var build = builds[name];
    return unpack(build.wasm).then(function (wasm) {
      options.wasmBinary = wasm;
      return build.factory(options).then(function (core) {
        var png = bytesOf(photograph), address = core._fl_alloc(png.length);
        core.HEAPU8.set(png, address);
        core._fl_set_photograph(address, png.length);
        core._fl_free(address);
        core.farblaborBuild = name;
        return core;
      });
    });
  };
  factory.simdSupported = simd;
  return factory;
})();
if (typeof module === "object" && module.exports) module.exports = createFarblaborCore;
"""

PAGE = r"""<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<title>Farblabor</title>
<style>
body { font: 13px sans-serif; background: #f0f0f0; margin: 8px; }
#P5 { float: left; width: 201px; }
#P5 button { display: block; width: 169px; margin: 4px 16px; }
#I1 { image-rendering: pixelated; }
</style>
</head>
<body>
<div id="P5"></div>
<canvas id="I1" width="0" height="0"></canvas>
<dialog id="fehler"></dialog>
<script>/*CORE*/</script>
<script>
"use strict";
createFarblaborCore().then(function (core) {
  var call = function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return core.ccall(name, "number", args.map(function (a) { return typeof a === "string" ? "string" : "number"; }), args);
  };
  var canvas = document.getElementById("I1");
  function show() {
    var w = call("fl_view_width"), h = call("fl_view_height"), at = call("fl_view_rgba");
    canvas.width = w; canvas.height = h;
    canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(core.HEAPU8.buffer, at, w * h * 4).slice(), w, h), 0, 0);
  }
  function press(id) {
    if (call("fl_press", id) !== 0) {
      var box = document.getElementById("fehler");
      box.textContent = core.UTF8ToString(call("fl_error"));
      box.showModal();
    }
    show();
  }
  call("fl_start");
  JSON.parse(core.UTF8ToString(call("fl_operations"))).forEach(function (operation) {
    var button = document.createElement("button");
    button.textContent = operation.caption;
    button.title = operation.description;
    button.dataset.operation = operation.id;
    if (operation.control) button.id = operation.control;
    button.onclick = function () { press(operation.id); };
    document.getElementById("P5").appendChild(button);
  });
  show();
  document.body.dataset.ready = core.farblaborBuild;
});
</script>
</body>
</html>
"""


def glue(folder):
    # The glue ends by exporting its factory for node and AMD; inside the loader module, exports
    # and define are the wrapper's own empty locals, so nothing leaks.
    return (pathlib.Path(folder) / "farblabor-core.js").read_text()


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        sys.exit(__doc__)
    simd_dir, scalar_dir, out_dir = (pathlib.Path(a) for a in args)
    out_dir.mkdir(parents=True, exist_ok=True)
    loader = LOADER
    # Both builds' glue is the same script where their exports match: the page then carries it once,
    # each call of the factory making its own module around the WebAssembly it is given.
    simd_glue, scalar_glue = glue(simd_dir), glue(scalar_dir)
    scalar_factory = "simdFactory" if scalar_glue == simd_glue else (
        "(function () { var module, exports, define; " + scalar_glue
        + "\n      return createFarblaborCore; })()")
    for mark, text in (("/*SIMD_GLUE*/", simd_glue), ("/*SCALAR_FACTORY*/", scalar_factory),
                       ("/*SIMD_WASM*/", packed((simd_dir / "farblabor-core.wasm").read_bytes())),
                       ("/*SCALAR_WASM*/", packed((scalar_dir / "farblabor-core.wasm").read_bytes())),
                       # A PNG is deflated already: base64 alone.
                       ("/*PHOTOGRAPH*/", base64.b64encode(photograph_png()).decode("ascii")),
                       ("/*INFLATE*/", INFLATE),
                       ("/*SIMD_PROBE*/", ",".join(map(str, SIMD_PROBE)))):
        loader = loader.replace(mark, text, 1)
    (out_dir / "farblabor-core.js").write_text(loader)
    print(f"{out_dir / 'farblabor-core.js'}: {len(loader)} bytes")
    if "--page" in sys.argv:
        page = PAGE.replace("/*CORE*/", loader.replace("</script", "<\\/script"), 1)
        (out_dir / "farblabor.html").write_text(page)
        print(f"{out_dir / 'farblabor.html'}: {len(page)} bytes")


if __name__ == "__main__":
    main()
