// The timeline viewer: decodes the page's clip columns into typed arrays and
// draws the visible part of the timeline on a canvas at every pan and zoom.
//
// Clips are kept in the order of their timeline in points (the "view
// order"; a laid-out list is already in it). Each lane keeps its clips in
// that order with running totals, so that what a pixel column holds is a
// few binary searches away: in a lane whose clips never overlap, clips at
// least T.wide pixels wide are bars and the narrower ones are summed per
// column (how many, how much of the column they cover, how many are marked
// or special); in a lane whose clips overlap (past the lanes there are, or
// clamped at the timeline's end), each column counts the clips over it, and
// a stack of them is drawn once with its count. Either way a redraw costs a
// few steps a pixel, however many clips the view holds or piles up.
'use strict';
(() => {
  const T = {
    rulerHeight: 34, laneTop: 40, laneHeight: 30, barHeight: 24, pad: 12,
    wide: 3, maxLanes: 8, maxScale: 96, listUnder: 12, listInView: 60, listMatches: 50, stripHeight: 22,
    labelFont: '13px system-ui, sans-serif', rulerFont: '12px system-ui, sans-serif',
  };
  const colours = {
    extent: '#e6e6e6', ruler: '#1a1a1a', rulerBack: '#f7f7f7', clip: ['#1f5fa8', '#14467f'], marked: '#e69f00', stripe: '#1a1a1a',
    special: '#3b3b3b', hatch: '#b8b8b8', label: '#ffffff', markedLabel: '#1a1a1a', select: '#ffbf00',
    faded: '#c3ccd6', pile: '#0b2545', clamped: '#c0392b', clampedBand: 'rgba(192, 57, 43, 0.22)', back: '#ffffff', region: 'rgba(255, 191, 0, 0.2)',
  };
  // The dark theme follows the system's preference, as the page's style does.
  const light = { ...colours };
  const dark = { faded: '#3c4350', extent: '#2c2c2c', ruler: '#e8e8e8', rulerBack: '#1e1e1e', back: '#121212', pile: '#5c3d99', stripe: '#000000',
    clamped: '#ff7b6b', clampedBand: 'rgba(255, 123, 107, 0.25)' };
  const darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  const theme = () => Object.assign(colours, light, darkQuery && darkQuery.matches ? dark : {});
  theme();
  const MARKED = 1, SPECIAL = 2;
  const stats = { decodeMs: 0, firstPaint: 0, frames: [], draws: [] };
  window.reelbinViewer = { stats };

  // ---- decoding -------------------------------------------------------------
  function bytesOf(b64) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64);
    const text = atob(b64);
    const out = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }

  // n unsigned LEB128 varints (zigzagged when signed). A short column reads
  // as zeros; values beyond 2^53 lose their low bits, nothing worse.
  function varints(b64, n, signed) {
    const b = bytesOf(b64 || '');
    const out = new Float64Array(n);
    let p = 0;
    for (let i = 0; i < n && p < b.length; i++) {
      let c = b[p++];
      let v = c & 127;
      let mul = 128;
      while (c >= 128 && p < b.length && mul < 2 ** 70) {
        c = b[p++];
        v += (c & 127) * mul;
        mul *= 128;
      }
      out[i] = signed ? (v % 2 ? -(v + 1) / 2 : v / 2) : v;
    }
    return out;
  }

  // n zigzagged LEB128 varints, exact to 64 bits: creation times are file
  // times, past what a double holds exactly.
  function bigVarints(b64, n) {
    const b = bytesOf(b64 || '');
    const out = new BigInt64Array(n);
    let p = 0;
    for (let i = 0; i < n && p < b.length; i++) {
      let c = b[p++], v = BigInt(c & 127), shift = 7n;
      while (c >= 128 && p < b.length && shift < 70n) {
        c = b[p++];
        v |= BigInt(c & 127) << shift;
        shift += 7n;
      }
      out[i] = BigInt.asIntN(64, (v & 1n) ? -((v + 1n) >> 1n) : v >> 1n);
    }
    return out;
  }

  // A front-coded string table; entry i decodes from its block's start.
  function table(b64, count, block) {
    const b = bytesOf(b64 || '');
    block = Math.max(1, block | 0);
    const blocks = new Uint32Array(Math.ceil(count / block) + 1);
    let p = 0;
    const varint = () => {
      let c = b[p++] | 0, v = c & 127, mul = 128;
      while (c >= 128 && p < b.length && mul < 2 ** 35) { c = b[p++]; v += (c & 127) * mul; mul *= 128; }
      return v;
    };
    for (let i = 0; i < count; i++) {
      if (i % block === 0) blocks[i / block] = p;
      varint();
      const size = varint();
      p = Math.min(b.length, p + size);
    }
    let scratch = new Uint8Array(64);
    const decoder = new TextDecoder('utf-8');
    // The next entry into scratch, after one of `length` bytes; its length.
    function next(length) {
      const shared = Math.min(varint(), length);
      const size = Math.min(varint(), b.length - p);
      if (shared + size > scratch.length) {
        const grown = new Uint8Array(2 * (shared + size));
        grown.set(scratch.subarray(0, shared));
        scratch = grown;
      }
      scratch.set(b.subarray(p, p + size), shared);
      p += size;
      return shared + size;
    }
    function bytes(i) {
      if (!(i >= 0 && i < count)) return new Uint8Array(0);
      p = blocks[Math.floor(i / block)];
      let length = 0;
      for (let k = i - (i % block); k <= i; k++) length = next(length);
      return scratch.slice(0, length);
    }
    // Every entry in order, each followed by a NUL byte.
    function joinedBytes() {
      let out = new Uint8Array(Math.max(64, b.length * 2));
      let length = 0, at = 0;
      p = 0;
      for (let i = 0; i < count; i++) {
        if (i % block === 0) length = 0;
        const shared = Math.min(varint(), length);
        const size = Math.min(varint(), b.length - p);
        // The entry is the last one's first shared bytes and its own.
        if (at + shared + size + 1 > out.length) {
          const grown = new Uint8Array(2 * (at + shared + size + 1));
          grown.set(out.subarray(0, at));
          out = grown;
        }
        out.copyWithin(at, at - length - 1, at - length - 1 + shared);
        out.set(b.subarray(p, p + size), at + shared);
        p += size;
        length = shared + size;
        at += length;
        out[at++] = 0;
      }
      return out.subarray(0, at);
    }
    // Every entry in order, each decoded once.
    function all() {
      const out = new Array(count);
      let length = 0;
      p = 0;
      for (let i = 0; i < count; i++) {
        length = next(i % block === 0 ? 0 : length);
        out[i] = decoder.decode(scratch.subarray(0, length));
      }
      return out;
    }
    return { count, bytes, all, joinedBytes, text: (i) => decoder.decode(bytes(i)) };
  }

  const t0 = performance.now();
  const data = JSON.parse(document.getElementById('reelbin-data').textContent);
  const n = Math.max(0, Math.floor(Number(data.count) || 0));
  const fps = [24, 25, 30, 50, 60].includes(data.fps) ? data.fps : 30;
  const drop = data.drop === true && (fps === 30 || fps === 60);
  const recordStart = Math.max(0, Number(data.start) || 0);
  const names = table(data.names, n, data.block);
  const files = table(data.files, Math.max(0, Number(data.fileCount) || 0), data.block);
  // Poster frames (timeline --posters): a JPEG's base64 a row, '' where the
  // clip's media is missing; decoded into an image the first time a clip
  // needs one, and drawn once it has loaded.
  const posters = Array.isArray(data.posters) && data.posters.length === n ? data.posters : null;
  const posterImages = new Map();
  function posterOf(r) {
    if (!posters || typeof posters[r] !== 'string' || posters[r] === '') return null;
    let image = posterImages.get(r);
    if (!image) {
      image = new Image();
      image.onload = () => redraw();
      image.src = 'data:image/jpeg;base64,' + posters[r];
      posterImages.set(r, image);
    }
    return image;
  }

  // Row order (name order) columns.
  const rowStart = new Float64Array(n), rowEnd = new Float64Array(n);
  const rowDur = varints(data.dur, n, false);
  const rowSrcIn = varints(data.srcIn, n, false);
  const rowSrcLen = varints(data.srcLen, n, true);
  const rowMark = varints(data.mark, n, false);
  // Creation times as the list has them; absent when no clip has one.
  const rowCreated = data.created ? bigVarints(data.created, n) : null;
  const rowFile = new Uint32Array(n);
  const rowKind = new Uint8Array(n);
  {
    const gap = varints(data.gap, n, true);
    let end = 0;
    for (let i = 0; i < n; i++) {
      rowStart[i] = Math.max(0, end + gap[i]);
      end = rowEnd[i] = rowStart[i] + rowDur[i];
    }
    const file = varints(data.file, n, true);
    let index = 0;
    for (let i = 0; i < n; i++) {
      index += file[i];
      rowFile[i] = index;
      if (rowMark[i] !== 0) rowKind[i] = MARKED;
    }
    const specials = Math.min(n, Math.max(0, Math.floor(Number(data.specialCount) || 0)));
    const special = varints(data.special, specials, false);
    let row = 0;
    for (let i = 0; i < specials; i++) {
      row += special[i];
      if (row >= n) break;
      rowKind[row] |= SPECIAL;
    }
  }

  // View order: by timeline in point, name order among equals.
  let rowOf = null;  // view index -> row; null when they agree
  for (let i = 1; i < n; i++) {
    if (rowStart[i] < rowStart[i - 1]) {
      rowOf = Uint32Array.from({ length: n }, (_, k) => k).sort((a, b) => rowStart[a] - rowStart[b] || a - b);
      break;
    }
  }
  const S = rowOf ? Float64Array.from(rowOf, (r) => rowStart[r]) : rowStart;
  const E = rowOf ? Float64Array.from(rowOf, (r) => rowEnd[r]) : rowEnd;
  const K = rowOf ? Uint8Array.from(rowOf, (r) => rowKind[r]) : rowKind;
  const viewOf = new Uint32Array(n);  // row -> view index
  for (let i = 0; i < n; i++) viewOf[rowOf ? rowOf[i] : i] = i;
  const row = (i) => (rowOf ? rowOf[i] : i);
  const endMax = new Float64Array(n);
  for (let i = 0, m = -Infinity; i < n; i++) endMax[i] = m = Math.max(m, E[i]);

  // Clips the clip space clamped at its timeline's end start at or past its
  // last in point, where they stack one frame each.
  const limit = Number(data.limit) > 0 ? Number(data.limit) : Infinity;
  let clampedFrom = n;  // the first clamped view index
  while (clampedFrom > 0 && S[clampedFrom - 1] >= limit) clampedFrom--;
  // The first of them may start before it, cut short to end there.
  if (clampedFrom > 0 && E[clampedFrom - 1] >= limit && rowDur[row(clampedFrom - 1)] < rowSrcLen[row(clampedFrom - 1)]) clampedFrom--;
  const clampedCount = n - clampedFrom;

  // Lanes: a clip takes the first lane free at its in point; the last lane
  // takes whatever the others cannot, and the clamped stack shares the
  // first. Lanes the stack or the last lane overlap are drawn column by
  // column, the others clip by clip.
  const L = new Uint8Array(n);
  const laneEnd = [];
  for (let i = 0; i < clampedFrom; i++) {
    let lane = 0;
    while (lane < laneEnd.length && laneEnd[lane] > S[i]) lane++;
    if (lane >= T.maxLanes) lane = T.maxLanes - 1;
    if (lane >= laneEnd.length) laneEnd.push(0);
    laneEnd[lane] = Math.max(laneEnd[lane], E[i]);
    L[i] = lane;
  }
  const lanes = Math.max(1, laneEnd.length);
  const first = n ? S[0] : 0;
  const last = n ? endMax[n - 1] : 0;

  // Each lane's clips in view order: their points, the largest end so far
  // and whose it is, running totals of duration, marked and special clips,
  // and for a lane whose clips overlap its ends sorted and a tree of the
  // largest end under each node, which lists the clips at a frame without
  // walking the others.
  const laneClips = [];
  {
    const sizes = new Uint32Array(lanes);
    for (let i = 0; i < n; i++) sizes[L[i]]++;
    for (let l = 0; l < lanes; l++) {
      const m = sizes[l];
      laneClips.push({
        size: 0, idx: new Int32Array(m), start: new Float64Array(m), end: new Float64Array(m),
        reach: new Float64Array(m), reachAt: new Int32Array(m),
        dur: new Float64Array(m + 1), marked: new Int32Array(m + 1), special: new Int32Array(m + 1),
        overlaps: false, ends: null, leaves: 0, tree: null,
      });
    }
    for (let i = 0; i < n; i++) {
      const c = laneClips[L[i]];
      const k = c.size++;
      c.idx[k] = i;
      c.start[k] = S[i];
      c.end[k] = E[i];
      if (k > 0 && c.reach[k - 1] > S[i]) c.overlaps = true;
      const further = k === 0 || E[i] > c.reach[k - 1];
      c.reach[k] = further ? E[i] : c.reach[k - 1];
      c.reachAt[k] = further ? k : c.reachAt[k - 1];
      c.dur[k + 1] = c.dur[k] + (E[i] - S[i]);
      c.marked[k + 1] = c.marked[k] + ((K[i] & (MARKED | SPECIAL)) === MARKED ? 1 : 0);
      c.special[k + 1] = c.special[k] + (K[i] & SPECIAL ? 1 : 0);
    }
    for (const c of laneClips) {
      if (!c.overlaps) { c.ends = c.end; continue; }
      c.ends = Float64Array.from(c.end).sort();
      let leaves = 1;
      while (leaves < c.size) leaves *= 2;
      c.leaves = leaves;
      c.tree = new Float64Array(2 * leaves).fill(-Infinity);
      c.tree.set(c.end, leaves);
      for (let k = leaves - 1; k >= 1; k--) c.tree[k] = Math.max(c.tree[2 * k], c.tree[2 * k + 1]);
    }
  }
  stats.decodeMs = performance.now() - t0;

  // The first view index whose clip or an earlier one ends after frame f.
  function firstEndingAfter(f) {
    let lo = 0, hi = n;
    while (lo < hi) { const mid = (lo + hi) >>> 1; if (endMax[mid] > f) hi = mid; else lo = mid + 1; }
    return lo;
  }
  // The first index in [lo, hi) of sorted whose value is at least x.
  function lowerBound(sorted, lo, hi, x) {
    while (lo < hi) { const mid = (lo + hi) >>> 1; if (sorted[mid] < x) lo = mid + 1; else hi = mid; }
    return lo;
  }
  // The first index in [lo, hi) of sorted whose value is above x.
  function upperBound(sorted, lo, hi, x) {
    while (lo < hi) { const mid = (lo + hi) >>> 1; if (sorted[mid] <= x) lo = mid + 1; else hi = mid; }
    return lo;
  }
  // The last view index starting at or before frame f, or -1.
  function lastStartingBy(f) { return upperBound(S, 0, n, f) - 1; }

  // The clips of a lane that meet the frames [a, b] (a clip of no frames
  // meets them where it lies in them): how many, and the view indices of the
  // first `most` of them in view order.
  function clipsAt(lane, a, b, most) {
    const c = laneClips[lane];
    const started = upperBound(c.start, 0, c.size, b);
    if (!c.overlaps) {
      const from = upperBound(c.end, 0, started, a - 1e-9);
      const lo = from;
      const list = [];
      for (let k = lo; k < started && list.length < most; k++) list.push(c.idx[k]);
      return { total: started - lo, list };
    }
    const total = started - lowerBound(c.ends, 0, c.size, a);
    const list = [];
    const stack = [1, 0, c.leaves];
    while (stack.length && list.length < most) {
      const size = stack.pop(), from = stack.pop(), k = stack.pop();
      if (from >= started || c.tree[k] < a) continue;
      if (size === 1) { list.push(c.idx[from]); continue; }
      const half = size / 2;
      stack.push(2 * k + 1, from + half, half, 2 * k, from, half);
    }
    return { total: Math.max(total, list.length), list };
  }

  // ---- timecodes ------------------------------------------------------------
  const two = (v) => (v < 10 ? '0' : '') + v;
  function timecode(frames) {
    let f = Math.max(0, Math.floor(frames));
    if (drop) {
      const d = fps / 15, perMinute = fps * 60 - d, perTen = perMinute * 10 + d;
      const rest = f % perTen;
      f += 9 * d * Math.floor(f / perTen) + (rest > d ? d * Math.floor((rest - d) / perMinute) : 0);
    }
    const s = Math.floor(f / fps);
    return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}${drop ? ';' : ':'}${two(f % fps)}`;
  }
  const plural = (v, one, many) => `${v.toLocaleString('en-US')} ${v === 1 ? one : many}`;
  const framesText = (v) => plural(v, 'frame', 'frames');


  // Text as the tool's messages show it, and more: control characters as
  // \t, \r, \n or \xNN of their bytes, and the invisible ones that reorder
  // or hide text (bidirectional controls, zero-width characters, other
  // format characters) as \uXXXX, so that "/media/\u202Egnp.exe" cannot pass
  // for "/media/exe.png".
  const hidden = /[\p{Cc}\p{Cf}\u115F\u1160\u3164\uFFA0]/u;
  const hiddenAll = /[\p{Cc}\p{Cf}\u115F\u1160\u3164\uFFA0]/gu;
  const hex = (v, width) => v.toString(16).toUpperCase().padStart(width, '0');
  function shown(text) {
    if (!hidden.test(text)) return text;
    return text.replace(hiddenAll, (c) => {
      if (c === '\t') return '\\t';
      if (c === '\r') return '\\r';
      if (c === '\n') return '\\n';
      const code = c.codePointAt(0);
      if (code < 0x80) return `\\x${hex(code, 2)}`;
      if (code < 0xA0) return `\\xC2\\x${hex(code, 2)}`;
      return `\\u${hex(code, 4)}`;
    });
  }
  const nameOf = (i) => shown(names.text(row(i)));  // a view index's name, shown

  // ---- the page's text ------------------------------------------------------
  const $ = (id) => document.getElementById(id);
  const title = String(data.title || 'timeline');
  $('title').textContent = shown(title);
  document.title = `${shown(title)} · reelbin timeline`;
  $('count').textContent = plural(n, 'clip', 'clips');
  $('span').textContent = `${timecode(recordStart + first)} to ${timecode(recordStart + last)} (${framesText(n ? last - first : 0)})`;
  const spacing = Number(data.spacing) || 0;
  // What the load said of clips clamped at the timeline's end, as text.
  if (data.clamped) {
    $('notice').textContent = shown(String(data.clamped));
    $('notice').hidden = false;
  }
  $('spacing').textContent = `${framesText(spacing)} (${spacing < 0 ? '-' : ''}${timecode(Math.abs(spacing))})`;
  $('rate').textContent = `${fps} fps${drop ? ' drop frame' : ''}${lanes > 1 ? ` · ${plural(lanes, 'lane', 'lanes')}` : ''}` +
    (clampedCount ? ` · ${plural(clampedCount, 'clip', 'clips')} stacked at the timeline's end` : '');

  // Everything the load said, as the tool says it on standard error less
  // its own name, and how many of each kind it left out here.
  {
    const notices = Array.isArray(data.notices) ? data.notices : [];
    const counts = data.noticeCounts && typeof data.noticeCounts === 'object' ? data.noticeCounts : {};
    const input = shown(String(data.input || ''));
    const list = $('load-notices');
    const items = [];
    const kept = {};
    for (const notice of notices) {
      const kind = String(notice.kind);
      kept[kind] = (kept[kind] || 0) + 1;
      const li = document.createElement('li');
      const line = Math.floor(Number(notice.line) || 0);
      li.textContent = `${input}${line > 0 ? `:${line}` : ''}: ${shown(String(notice.text))}`;
      li.className = Number(notice.severity) === 2 ? 'error' : Number(notice.severity) === 1 ? 'warning' : 'info';
      li.dataset.kind = kind;
      items.push(li);
    }
    for (const [kind, total] of Object.entries(counts)) {
      const more = Math.floor(Number(total) || 0) - (kept[kind] || 0);
      if (more <= 0) continue;
      const li = document.createElement('li');
      li.className = 'more';
      li.textContent = `and ${plural(more, `further “${shown(kind)}” notice`, `further “${shown(kind)}” notices`)}`;
      items.push(li);
    }
    list.replaceChildren(...items);
    const said = Object.values(counts).reduce((sum, v) => sum + (Math.floor(Number(v)) || 0), 0) || notices.length;
    $('load-said').textContent = `What the load said: ${plural(said, 'notice', 'notices')}`;
    $('load').hidden = items.length === 0;
    // What was not read or not applied is shown at once; what the clips
    // became waits for a click.
    $('load').open = notices.some((v) => Number(v.severity) > 0 || v.kind === 'not applied');
  }

  const canvas = $('timeline');
  canvas.setAttribute('aria-label', `Timeline of ${shown(title)}: ${plural(n, 'clip', 'clips')}`);
  const visible = document.createElement('p');
  visible.id = 'visible';
  $('view').after(visible);

  // ---- drawing --------------------------------------------------------------
  const ctx = canvas.getContext('2d', { alpha: false });
  let W = 0, H = 0, dpr = 1;
  let v0 = 0, scale = 1;  // the frame at the left edge; pixels per frame
  // Per lane and pixel column: clips too narrow to draw one by one (how
  // many, how much of the column they cover, how many are marked or
  // special); in lanes whose clips overlap, the clip that alone covers the
  // column and how many do.
  let count = new Int32Array(0), marks = count, specials = count, owner = count, depth = count, cover = new Float32Array(0);
  // Clips drawn one by one (view index, left and right in pixels), and
  // stacks of clips (lane, left, right, how many at most).
  let barAt = new Int32Array(1024), barX0 = new Float64Array(1024), barX1 = new Float64Array(1024), bars = 0;
  let pileLane = new Int32Array(256), pileX0 = new Float64Array(256), pileX1 = new Float64Array(256), pileDepth = new Int32Array(256), piles = 0;
  let selected = -1;  // view index
  let only = 0;  // a filter: MARKED or SPECIAL clips alone; 0: every clip
  let hatch = null;

  function fitScale() { return Math.max(1e-9, (W - 2 * T.pad) / Math.max(1, last - first)); }
  function clampView() {
    scale = Math.min(T.maxScale, Math.max(fitScale() / 8, scale));
    const span = W / scale;
    v0 = Math.min(last - 0.1 * span, Math.max(first - 0.9 * span, v0));
  }
  function fit() {
    scale = fitScale();
    v0 = first - T.pad / scale;
  }

  function resize() {
    const centre = W ? v0 + W / 2 / scale : null;
    W = Math.max(100, Math.floor(canvas.parentElement.clientWidth));
    H = T.laneTop + lanes * T.laneHeight + 8;
    dpr = window.devicePixelRatio || 1;
    canvas.width = Math.round(W * dpr);
    canvas.height = Math.round(H * dpr);
    canvas.style.height = `${H}px`;
    count = new Int32Array(lanes * W);
    cover = new Float32Array(lanes * W);
    marks = new Int32Array(lanes * W);
    specials = new Int32Array(lanes * W);
    owner = new Int32Array(lanes * W);
    depth = new Int32Array(lanes * W);
    if (centre === null) fit(); else v0 = centre - W / 2 / scale;
    clampView();
    const pattern = document.createElement('canvas');
    pattern.width = pattern.height = 8;
    const p = pattern.getContext('2d');
    p.fillStyle = colours.special;
    p.fillRect(0, 0, 8, 8);
    p.strokeStyle = colours.hatch;
    p.lineWidth = 1.5;
    p.beginPath();
    p.moveTo(-2, 10); p.lineTo(10, -2); p.moveTo(6, 10); p.lineTo(10, 6); p.moveTo(-2, 2); p.lineTo(2, -2);
    p.stroke();
    hatch = ctx.createPattern(pattern, 'repeat');
  }

  // Shades of a colour towards white, for columns that gaps leave partly empty.
  const LEVELS = 5;
  function shades(hex) {
    const c = [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
    return Array.from({ length: LEVELS }, (_, level) => {
      const paler = 0.7 * (1 - (level + 1) / LEVELS);
      return `rgb(${c.map((v) => Math.round(v + (255 - v) * paler)).join(',')})`;
    });
  }
  const columnShades = shades(colours.clip[0]);
  let fadedShades = shades(colours.faded);
  const laneY = (lane) => T.laneTop + lane * T.laneHeight;

  function addBar(i, x0, x1) {
    if (bars === barAt.length) {
      const grow = (a) => { const g = new a.constructor(2 * a.length); g.set(a); return g; };
      barAt = grow(barAt); barX0 = grow(barX0); barX1 = grow(barX1);
    }
    barAt[bars] = i; barX0[bars] = x0; barX1[bars] = x1; bars++;
  }
  function addPile(lane, x0, x1, most) {
    if (piles === pileLane.length) {
      const grow = (a) => { const g = new a.constructor(2 * a.length); g.set(a); return g; };
      pileLane = grow(pileLane); pileX0 = grow(pileX0); pileX1 = grow(pileX1); pileDepth = grow(pileDepth);
    }
    pileLane[piles] = lane; pileX0[piles] = x0; pileX1[piles] = x1; pileDepth[piles] = most; piles++;
  }

  // A lane whose clips never overlap: clips wide enough are bars, the
  // others add up per column from the lane's running totals. Each step
  // draws a bar (at least T.wide pixels) or ends a column, so a lane costs
  // at most a few steps a pixel whatever it holds.
  function laneByClips(lane, f0, f1) {
    const c = laneClips[lane], base = lane * W;
    let k = upperBound(c.end, 0, c.size, f0);
    while (k < c.size && c.start[k] < f1) {
      const x0 = (c.start[k] - f0) * scale, x1 = (c.end[k] - f0) * scale;
      if (x1 - x0 >= T.wide) { addBar(c.idx[k], x0, x1); k++; continue; }
      const col = x0 < 0 ? 0 : Math.min(W - 1, Math.floor(x0));
      let hi = lowerBound(c.start, k + 1, c.size, f0 + (col + 1) / scale);
      // The last clip to begin in the column may run on as a bar.
      if (hi - 1 > k && (c.end[hi - 1] - c.start[hi - 1]) * scale >= T.wide) hi--;
      const at = base + col;
      count[at] += hi - k;
      marks[at] += c.marked[hi] - c.marked[k];
      specials[at] += c.special[hi] - c.special[k];
      if (hi - k === 1) {
        // A lone narrow clip covers the columns it crosses.
        const a = Math.max(0, x0), b = Math.min(W, x1);
        for (let col2 = col; col2 < b && col2 < W; col2++) cover[base + col2] += Math.max(0, Math.min(b, col2 + 1) - Math.max(a, col2));
      } else {
        cover[at] += (c.dur[hi] - c.dur[k]) * scale;
      }
      k = hi;
    }
  }

  // A lane whose clips overlap (the last lane, or the clamped stack): per
  // column, how many clips cover its middle. One clip wide enough is drawn
  // as a bar over the columns it alone covers; two or more are a stack that
  // says how many it holds. Each column is a few binary searches.
  function laneByColumns(lane, f0) {
    const c = laneClips[lane], base = lane * W;
    let sA = lowerBound(c.start, 0, c.size, f0), started = sA, ended = 0;
    for (let col = 0; col < W; col++) {
      const a = f0 + col / scale, m = a + 0.5 / scale, b = a + 1 / scale;
      const sB = lowerBound(c.start, sA, c.size, b);
      started = upperBound(c.start, started, c.size, m);
      ended = upperBound(c.ends, ended, c.size, m);
      const at = base + col;
      const deep = started - ended;
      owner[at] = -1;
      depth[at] = deep;
      if (deep === 1) {
        const j = c.reachAt[started - 1];
        if ((c.end[j] - c.start[j]) * scale >= T.wide) {
          owner[at] = c.idx[j];
        } else {
          count[at] += Math.max(1, sB - sA);
          cover[at] += Math.min(1, (Math.min(c.end[j], b) - Math.max(c.start[j], a)) * scale + (c.dur[sB] - c.dur[sA]) * scale);
          const i = c.idx[j];
          if (K[i] & SPECIAL) specials[at]++; else if (K[i] & MARKED) marks[at]++;
        }
      } else if (deep === 0 && sB > sA) {
        count[at] += sB - sA;
        cover[at] += (c.dur[sB] - c.dur[sA]) * scale;
        marks[at] += c.marked[sB] - c.marked[sA];
        specials[at] += c.special[sB] - c.special[sA];
      }
      sA = sB;
    }
    // Runs of columns of one clip become its bar, runs of stacks a stack.
    for (let col = 0; col < W;) {
      const at = base + col;
      let end = col + 1;
      if (owner[at] >= 0) {
        const i = owner[at];
        while (end < W && owner[base + end] === i) end++;
        addBar(i, Math.max(col, (S[i] - f0) * scale), Math.min(end, (E[i] - f0) * scale));
      } else if (depth[at] >= 2) {
        let most = depth[at];
        while (end < W && depth[base + end] >= 2) { most = Math.max(most, depth[base + end]); end++; }
        addPile(lane, col, end, most);
      }
      col = end;
    }
  }

  // Label widths, measured once each.
  const widths = new Map();
  function widthOf(text) {
    let w = widths.get(text);
    if (w === undefined) {
      if (widths.size > 20000) widths.clear();
      w = ctx.measureText(text).width;
      widths.set(text, w);
    }
    return w;
  }
  // The text, or as much of it as fits in room pixels with an ellipsis for
  // the rest; '' when not even one character does.
  function fitted(text, room) {
    if (widthOf(text) <= room) return text;
    const chars = Array.from(text);
    let lo = 0, hi = chars.length - 1;  // the most characters that fit with '…'
    while (lo < hi) {
      const mid = (lo + hi + 1) >>> 1;
      if (widthOf(`${chars.slice(0, mid).join('')}…`) <= room) lo = mid; else hi = mid - 1;
    }
    return lo > 0 ? `${chars.slice(0, lo).join('')}…` : '';
  }

  let labels = [];  // what the last drawing wrote on the timeline, for the tests
  function label(text, x, y, colour) {
    ctx.fillStyle = colour;
    ctx.fillText(text, x, y);
    labels.push({ text, x, y });
  }

  function draw() {
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = colours.back;
    ctx.fillRect(0, 0, W, H);
    const f0 = v0, f1 = v0 + W / scale;
    const ex0 = Math.max(0, (first - f0) * scale), ex1 = Math.min(W, (last - f0) * scale);
    ctx.fillStyle = colours.extent;
    if (ex1 > ex0) ctx.fillRect(ex0, T.laneTop - 3, ex1 - ex0, lanes * T.laneHeight);

    // Where the clamped clips stack: a band at least a few pixels wide.
    let clampX0 = 0, clampX1 = 0;
    if (clampedCount) {
      const a = (S[clampedFrom] - f0) * scale, b = (last - f0) * scale;
      clampX0 = Math.min(a, (a + b) / 2 - 4);
      clampX1 = Math.max(b, (a + b) / 2 + 4);
      if (clampX1 > 0 && clampX0 < W) {
        ctx.fillStyle = colours.clampedBand;
        ctx.fillRect(clampX0, T.laneTop - 3, clampX1 - clampX0, lanes * T.laneHeight);
      }
    }

    count.fill(0); cover.fill(0); marks.fill(0); specials.fill(0);
    bars = 0; piles = 0; labels = [];
    for (let lane = 0; lane < lanes; lane++) {
      if (laneClips[lane].overlaps) laneByColumns(lane, f0); else laneByClips(lane, f0, f1);
    }

    // Columns of many clips: a shade of the clip colour, paler where gaps
    // remain, with the share of special and then marked clips from the
    // bottom up.
    let items = 0;
    for (let level = 0; level < LEVELS; level++) {
      ctx.beginPath();
      let any = false;
      for (let lane = 0; lane < lanes; lane++) {
        const y = laneY(lane), base = lane * W;
        for (let c = 0; c < W; c++) {
          const k = base + c;
          if (count[k] === 0 && cover[k] === 0) continue;
          if (Math.min(LEVELS - 1, Math.floor(Math.max(cover[k], 0.2) * LEVELS - 1e-9)) !== level) continue;
          ctx.rect(c, y, 1, T.barHeight);
          any = true;
          items++;
        }
      }
      if (any) { ctx.fillStyle = (only ? fadedShades : columnShades)[level]; ctx.fill(); }
    }
    const share = (part, k) => Math.max(3, Math.round(T.barHeight * part / Math.max(1, count[k])));
    for (const [style, marked] of [[colours.special, false], [colours.marked, true]]) {
      ctx.beginPath();
      for (let lane = 0; lane < lanes; lane++) {
        const y = laneY(lane) + T.barHeight, base = lane * W;
        for (let c = 0; c < W; c++) {
          const k = base + c;
          const below = specials[k] ? share(specials[k], k) : 0;
          if (!marked && specials[k]) ctx.rect(c, y - below, 1, below);
          if (marked && marks[k]) { const h = share(marks[k], k); ctx.rect(c, y - below - h, 1, h); }
        }
      }
      ctx.fillStyle = style;
      ctx.fill();
    }

    // Clips wide enough to show one by one.
    const box = (k) => {
      const x0 = barX0[k], x1 = barX1[k];
      const a = Math.max(-2, x0), b = Math.min(W + 2, x1);
      return [a, laneY(L[barAt[k]]), Math.max(1, b - a - (x1 - x0 >= 6 ? 1 : 0)), T.barHeight];
    };
    const pass = (style, test) => {
      ctx.beginPath();
      let any = false;
      for (let k = 0; k < bars; k++) {
        if (!test(barAt[k])) continue;
        const [x, y, w, h] = box(k);
        ctx.rect(x, y, w, h);
        any = true;
      }
      if (any) { ctx.fillStyle = style; ctx.fill(); }
    };
    // Under a filter, the clips it leaves out are faded.
    const out = (i) => only !== 0 && (K[i] & only) === 0;
    pass(colours.faded, out);
    pass(colours.clip[0], (i) => !out(i) && K[i] === 0 && (row(i) & 1) === 0);
    pass(colours.clip[1], (i) => !out(i) && K[i] === 0 && (row(i) & 1) === 1);
    pass(colours.marked, (i) => !out(i) && (K[i] & (MARKED | SPECIAL)) === MARKED);
    pass(hatch, (i) => !out(i) && (K[i] & SPECIAL) !== 0);
    items += bars;
    // Marked clips, special ones too, carry a dark stripe along their top.
    ctx.beginPath();
    for (let k = 0; k < bars; k++) {
      if ((K[barAt[k]] & MARKED) && !out(barAt[k])) { const [x, y, w] = box(k); ctx.rect(x, y, w, 7); }
    }
    ctx.fillStyle = colours.stripe;
    ctx.fill();

    // Poster frames at the bar's right end, where the bar has room for one
    // and some of its name besides.
    const posterRoom = new Map();
    if (posters) {
      for (let k = 0; k < bars; k++) {
        const i = barAt[k];
        if (out(i)) continue;
        const [x, y, w, h] = box(k);
        const image = posterOf(row(i));
        if (!image || !image.complete || image.naturalWidth === 0) continue;
        const ph = h - 4, pw = Math.round(ph * image.naturalWidth / image.naturalHeight);
        if (w < pw + 40) continue;
        ctx.drawImage(image, x + w - pw - 2, y + 2, pw, ph);
        posterRoom.set(k, pw + 4);
      }
    }
    canvas.dataset.posters = String(posterRoom.size);

    // Names, shortened with an ellipsis where the bar is too short.
    ctx.font = T.labelFont;
    ctx.textBaseline = 'middle';
    for (let k = 0; k < bars; k++) {
      const i = barAt[k];
      const [x, y, barWidth] = box(k);
      const w = barWidth - (posterRoom.get(k) || 0);
      if (w < 16 || out(i)) continue;
      const left = Math.max(x, 0), right = Math.min(x + w, W);
      const name = fitted(nameOf(i), right - left - 8);
      if (!name) continue;
      const tw = widthOf(name);
      const lx = left + 4;
      if (K[i] & SPECIAL) {
        ctx.fillStyle = colours.special;
        ctx.fillRect(lx - 3, y + 9, tw + 6, 15);
      }
      label(name, lx, y + (K[i] & MARKED ? 16 : T.barHeight / 2 + 1),
        (K[i] & (MARKED | SPECIAL)) === MARKED ? colours.markedLabel : colours.label);
    }

    // Stacks of clips: dark, with how many they hold where that fits.
    ctx.beginPath();
    for (let k = 0; k < piles; k++) ctx.rect(pileX0[k], laneY(pileLane[k]), pileX1[k] - pileX0[k], T.barHeight);
    ctx.fillStyle = colours.pile;
    ctx.fill();
    items += piles;
    for (let k = 0; k < piles; k++) {
      const room = pileX1[k] - pileX0[k] - 6;
      const many = pileDepth[k].toLocaleString('en-US');
      const text = [`${many} clips`, many].find((t) => widthOf(t) <= room);
      if (text) label(text, Math.max(0, pileX0[k]) + 3, laneY(pileLane[k]) + T.barHeight / 2 + 1, colours.label);
    }
    items += labels.length;

    // The selected clip: a two-tone frame, and a pointer above it however
    // narrow it is.
    if (selected >= 0 && E[selected] >= f0 && S[selected] <= f1) {
      const x0 = (S[selected] - f0) * scale, x1 = (E[selected] - f0) * scale;
      const y = laneY(L[selected]);
      ctx.lineWidth = 3;
      ctx.strokeStyle = colours.stripe;
      ctx.strokeRect(x0 - 2, y - 2, Math.max(1, x1 - x0) + 4, T.barHeight + 4);
      ctx.lineWidth = 1.5;
      ctx.strokeStyle = colours.select;
      ctx.strokeRect(x0 - 2, y - 2, Math.max(1, x1 - x0) + 4, T.barHeight + 4);
      const mx = (x0 + x1) / 2;
      ctx.beginPath();
      ctx.moveTo(mx - 6, y - 10); ctx.lineTo(mx + 6, y - 10); ctx.lineTo(mx, y - 3); ctx.closePath();
      ctx.fillStyle = colours.select; ctx.fill();
      ctx.lineWidth = 1; ctx.strokeStyle = colours.stripe; ctx.stroke();
    }

    // The clamped stack's edge and what it is, on the ruler, whose own
    // labels keep clear of it.
    let clampText = '', clampLabelX = 0;
    const clampShown = clampedCount && clampX1 > 0 && clampX0 < W;
    if (clampShown) {
      ctx.font = T.rulerFont;
      clampText = `${clampedCount.toLocaleString('en-US')} clamped at the timeline's end`;
      const tw = widthOf(clampText);
      clampLabelX = clampX0 - tw - 8 >= 0 ? clampX0 - tw - 6 : Math.min(W - tw - 4, clampX1 + 6);
    }
    drawRuler(f0, f1, clampShown ? [clampLabelX - 4, clampLabelX + widthOf(clampText) + 4] : null);
    if (clampShown) {
      ctx.fillStyle = colours.clamped;
      ctx.fillRect(Math.round(clampX0) - 1, T.rulerHeight - 7, 2, H - T.rulerHeight + 7);
      ctx.font = T.rulerFont;
      ctx.textBaseline = 'top';
      label(clampText, clampLabelX, 3, colours.clamped);
    }
    canvas.dataset.frame0 = String(f0);
    canvas.dataset.scale = String(scale);
    stats.items = items;
    stats.labels = labels;
    visible.textContent = `Showing ${timecode(recordStart + Math.max(0, f0))} to ${timecode(recordStart + Math.max(0, f1))} (${framesText(Math.round(f1 - f0))} across ${W} pixels)`;
    listInView(f0, f1);
    drawStrip();
  }

  // The names of the clips in view as a list, while they are few enough to
  // read: every name at every zoom, whether or not its bar holds it.
  const inView = $('in-view');
  let listed = '';
  function listInView(f0, f1) {
    const lo = firstEndingAfter(f0), hi = lastStartingBy(f1) + 1;
    const shownClips = [];
    let total = 0;
    for (let i = lo; i < hi && total <= T.listInView; i++) {
      if (E[i] < f0 && !(S[i] === E[i] && S[i] >= f0)) continue;
      if (only && !(K[i] & only)) continue;
      total++;
      shownClips.push(i);
    }
    const key = total > T.listInView ? `many ${hi - lo}` : `${only}:${shownClips.join(',')}`;
    if (key === listed) return;
    listed = key;
    if (total > T.listInView || total === 0) {
      inView.replaceChildren();
      inView.hidden = true;
      return;
    }
    const buttons = shownClips.map((i) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'clip-name';
      b.textContent = nameOf(i);
      b.dataset.view = String(i);
      return b;
    });
    const heading = document.createElement('span');
    heading.className = 'in-view-heading';
    heading.textContent = `In view (${total.toLocaleString('en-US')}):`;
    inView.replaceChildren(heading, ...buttons);
    inView.hidden = false;
  }

  // The smallest step of frames, seconds, minutes or hours whose labels have
  // room; ticks fall on multiples of it in record frames, with minor ticks
  // between down to every frame.
  let labelRoom = 0;
  function rulerStep() {
    if (!labelRoom) { ctx.font = T.rulerFont; labelRoom = ctx.measureText(timecode(0)).width + 14; }
    const room = labelRoom / scale;
    const steps = [1, 2, 5, 10];
    for (const s of [1, 2, 5, 10, 15, 30]) steps.push(s * fps);
    for (const m of [1, 2, 5, 10, 15, 30]) steps.push(m * 60 * fps);
    for (const h of [1, 2, 3, 6, 12, 24]) steps.push(h * 3600 * fps);
    for (const s of steps) if (s >= room) return s;
    let s = steps[steps.length - 1];
    while (s < room && s < 2 ** 52) s *= 2;
    return s;
  }
  function drawRuler(f0, f1, avoid) {
    ctx.fillStyle = colours.rulerBack;
    ctx.fillRect(0, 0, W, T.rulerHeight - 6);
    ctx.fillStyle = colours.ruler;
    ctx.fillRect(0, T.rulerHeight - 7, W, 1);
    const step = rulerStep();
    ctx.font = T.rulerFont;
    ctx.textBaseline = 'top';
    ctx.beginPath();
    const minor = step % 5 === 0 ? step / 5 : step === 2 ? 1 : step;
    // Record frames start at 0; no tick before.
    const from = Math.max(0, Math.ceil((recordStart + f0) / minor) * minor);
    for (let r = from, k = 0; r <= recordStart + f1 && k < 1000; r += minor, k++) {
      const x = Math.round((r - recordStart - f0) * scale) + 0.5;
      const major = r % step === 0;
      ctx.moveTo(x, T.rulerHeight - 7);
      ctx.lineTo(x, T.rulerHeight - (major ? 16 : 11));
      if (major) {
        const text = timecode(r);
        const right = x + 3 + ctx.measureText(text).width;
        if (right <= W && !(avoid && right > avoid[0] && x + 3 < avoid[1])) { ctx.fillStyle = colours.ruler; ctx.fillText(text, x + 3, 3); }
      }
    }
    ctx.strokeStyle = colours.ruler;
    ctx.lineWidth = 1;
    ctx.stroke();
  }

  // Redraws now, from an input event; the time from the event to the end of
  // drawing, and of the drawing alone, are kept for the benchmark.
  let hovered = null;  // the pointer over the canvas, in canvas pixels
  function redraw(event) {
    const begun = performance.now();
    clampView();
    draw();
    // What is under a pointer that stays put changes with the view.
    if (hovered) describe(under(hovered.x, hovered.y));
    showPlayhead(hovered ? hovered.x : null);
    keepHash();
    if (event && event.timeStamp) {
      if (stats.frames.length >= 100000) { stats.frames.length = 0; stats.draws.length = 0; }
      const done = performance.now();
      stats.frames.push(done - event.timeStamp);
      stats.draws.push(done - begun);
    }
  }

  // ---- inspecting -----------------------------------------------------------
  const info = $('info');
  let pinned = -1;  // view index
  let pinnedSpot = null;  // a pinned stack or column of clips
  function field(list, term, value) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
  function headingOf(text, isPinned) {
    const heading = document.createElement('h2');
    heading.textContent = text;
    if (isPinned) {
      const badge = document.createElement('span');
      badge.className = 'pinned';
      badge.textContent = 'pinned';
      badge.setAttribute('aria-label', '(pinned)');
      heading.append(badge);
    }
    return heading;
  }
  // A point as a timecode and its frame; timeline points as record
  // timecodes from the record start.
  const point = (frames, offset) => `${timecode(offset + frames)} (frame ${frames.toLocaleString('en-US')})`;
  function showClip(i, isPinned) {
    const r = row(i);
    const list = document.createElement('dl');
    field(list, 'File', shown(files.text(rowFile[r])));
    field(list, 'Source in', point(rowSrcIn[r], 0));
    field(list, 'Source out', point(rowSrcIn[r] + rowSrcLen[r], 0));
    field(list, 'Timeline in', point(rowStart[r], recordStart));
    field(list, 'Timeline out', point(rowEnd[r], recordStart));
    field(list, 'Duration', `${timecode(rowDur[r])} (${framesText(rowDur[r])})`);
    field(list, 'Mark', `${rowMark[r]}${rowMark[r] ? ' (marked)' : ' (not marked)'}${rowKind[r] & SPECIAL ? ' · special clip' : ''}`);
    field(list, 'Clip', `${(r + 1).toLocaleString('en-US')} of ${n.toLocaleString('en-US')} in name order`);
    if (rowCreated && rowCreated[r] !== -1n) {
      // The number as the list has it, and, where it is a file time of the
      // clip space's own (100 ns ticks since 1601) from 1980 on, its date.
      const v = rowCreated[r];
      const since1970 = v - 116444736000000000n;
      const date = since1970 >= 3155328000000000n && since1970 < 864000000000000000n
        ? new Date(Number(since1970 / 10000n)) : null;
      field(list, 'Created', date ? `${v} (${date.toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC')})` : `${v}`);
    }
    if (posters) {
      const image = posterOf(r);
      if (image) {
        const dt = document.createElement('dt');
        dt.textContent = 'Poster';
        const dd = document.createElement('dd');
        const img = document.createElement('img');
        img.className = 'poster';
        img.alt = `${shown(names.text(r))} at its source in`;
        img.src = image.src;
        dd.append(img);
        list.append(dt, dd);
      } else {
        field(list, 'Poster', 'media missing');
      }
    }
    const parts = [headingOf(shown(names.text(r)), isPinned), list];
    if (isPinned) {
      const copy = document.createElement('button');
      copy.type = 'button';
      copy.id = 'copy';
      copy.textContent = 'Copy fields';
      copy.title = 'Copy the fields as text (C)';
      parts.push(copy);
    }
    info.replaceChildren(...parts);
  }
  function showText(heading, text) {
    const h = document.createElement('h2');
    h.textContent = heading;
    const p = document.createElement('p');
    p.className = 'hint';
    p.textContent = text;
    info.replaceChildren(h, p);
  }
  // Several clips under the pointer: the first of them to pick from.
  function showMany(spot, isPinned) {
    const p = document.createElement('p');
    p.className = 'hint';
    p.textContent = isPinned ? 'Pick a clip to see its fields; Escape lets go.'
      : 'Click to keep this list and pick a clip from it, or zoom in to see them one by one.';
    const list = document.createElement('ol');
    list.className = 'under';
    for (const i of spot.list) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'clip-name';
      b.dataset.view = String(i);
      b.textContent = `${nameOf(i)} · ${timecode(recordStart + S[i])}`;
      li.append(b);
      list.append(li);
    }
    const parts = [headingOf(`${spot.total.toLocaleString('en-US')} clips in this pixel`, isPinned), p, list];
    if (spot.total > spot.list.length) {
      const more = document.createElement('p');
      more.className = 'hint';
      more.textContent = `and ${(spot.total - spot.list.length).toLocaleString('en-US')} more: ] steps on from the last`;
      parts.push(more);
    }
    info.replaceChildren(...parts);
  }

  // What lies under the pixel at (x, y) in its lane: the clips that meet it
  // (how many, the first of them), the one clip that alone covers its frame
  // and is wide enough to point at, or a gap.
  function under(x, y) {
    const lane = Math.floor((y - T.laneTop) / T.laneHeight);
    if (lane < 0 || lane >= lanes || y - laneY(lane) > T.barHeight || !n) return null;
    const f = v0 + x / scale, slack = 0.5 / scale;
    const at = clipsAt(lane, f - slack, f + slack, T.listUnder);
    let single = at.total === 1 ? at.list[0] : -1;
    if (at.total > 1) {
      const exact = clipsAt(lane, f, f, 2);
      if (exact.total === 1 && (E[exact.list[0]] - S[exact.list[0]]) * scale >= T.wide) single = exact.list[0];
    }
    return { lane, f, total: at.total, list: at.list, single };
  }
  function describe(spot) {
    if (pinned >= 0 || pinnedSpot) return;
    if (!spot) { showText('Nothing here', 'Point at a clip to see its fields; click to pin them.'); return; }
    if (spot.single >= 0) { showClip(spot.single, false); return; }
    if (spot.total > 1) { showMany(spot, false); return; }
    // A gap in the pointer's lane: from the end of the lane's clips before
    // it to the next clip of the lane.
    const c = laneClips[spot.lane];
    const k = upperBound(c.start, 0, c.size, spot.f);
    const before = k > 0 ? c.idx[c.reachAt[k - 1]] : -1;
    const next = k < c.size ? c.idx[k] : -1;
    const from = before >= 0 ? c.reach[k - 1] : first;
    const to = next >= 0 ? S[next] : last;
    showText('Gap', `${framesText(Math.max(0, Math.round(to - from)))} from ${timecode(recordStart + from)} to ${timecode(recordStart + to)}` +
      (before >= 0 && next >= 0 ? `, between ${nameOf(before)} and ${nameOf(next)}` : ''));
  }
  function pin(i) {
    pinned = i;
    selected = i;
    pinnedSpot = null;
    if (i >= 0) showClip(i, true);
    else showText('Unpinned', 'Point at a clip to see its fields; click to pin them.');
  }
  function pinSpot(spot) {
    pin(-1);
    pinnedSpot = spot;
    showMany(spot, true);
  }

  // Brings view index i into view, zoomed so that it and its neighbours show
  // with room for its name.
  function goTo(i, event) {
    const length = Math.max(1, E[i] - S[i]);
    scale = Math.min(T.maxScale, Math.max(fitScale(), W / (length * 3 + 2 * Math.abs(spacing) + 20)));
    v0 = (S[i] + E[i]) / 2 - W / 2 / scale;
    pin(i);
    redraw(event);
  }
  // The names listed under the pointer and in view take the user to their clip.
  for (const panel of [info, inView]) {
    panel.addEventListener('click', (e) => {
      const b = e.target instanceof Element ? e.target.closest('button[data-view]') : null;
      if (b) goTo(Number(b.dataset.view), e);
    });
  }

  // ---- search ---------------------------------------------------------------
  // Any part of a name or a file path, letter case ignored. The names and
  // files are lowered once, at the first search, into one string each with
  // a separator no name holds, so that a query is a few native searches.
  const search = $('search'), matches = $('matches');
  let found = { list: new Uint32Array(0), at: -1, query: '' };
  let haystack = null;
  // A string table as one lowered string, its entries apart by NUL, and
  // where each begins: decoded and lowered in one piece each, which at a
  // million names is far quicker than string by string.
  function joined(table) {
    const text = new TextDecoder('utf-8').decode(table.joinedBytes()).toLowerCase();
    const starts = new Float64Array(table.count + 1);
    let k = 0;
    for (let at = 0; k < table.count; k++) {
      starts[k] = at;
      const end = text.indexOf('\u0000', at);
      at = end < 0 ? text.length + 1 : end + 1;
    }
    starts[table.count] = text.length + 1;
    return { text, starts };
  }
  // The entries of a joined table that hold q, each once: 2 where q begins
  // the entry, 1 where it lies further in. Matches come in order, so the
  // entry of each is found by walking on from the last.
  function holding(table, q, hit) {
    const { text, starts } = table;
    let k = 0;
    for (let from = text.indexOf(q); from >= 0;) {
      while (starts[k + 1] <= from) k++;
      hit[k] = from === starts[k] ? 2 : 1;
      from = text.indexOf(q, starts[k + 1]);
    }
  }
  // The matches in name order: names that begin with the query, then names
  // that hold it, then clips whose file holds it.
  function find(query) {
    found = { list: new Uint32Array(0), at: -1, query };
    const q = query.toLowerCase();
    if (!q || !n) return;
    if (!haystack) haystack = { names: joined(names), files: joined(files) };
    const nameHit = new Uint8Array(n), fileHit = new Uint8Array(files.count);
    holding(haystack.names, q, nameHit);
    holding(haystack.files, q, fileHit);
    const rank = new Uint8Array(n);
    let total = 0;
    for (let r = 0; r < n; r++) {
      rank[r] = only && !(rowKind[r] & only) ? 0 : nameHit[r] === 2 ? 3 : nameHit[r] === 1 ? 2 : fileHit[rowFile[r]] ? 1 : 0;
      if (rank[r]) total++;
    }
    const list = new Uint32Array(total);
    let k = 0;
    for (const wanted of [3, 2, 1]) for (let r = 0; r < n; r++) if (rank[r] === wanted) list[k++] = r;
    found.list = list;
  }
  function step(by, event) {
    if (search.value !== found.query) find(search.value);
    const total = found.list.length;
    if (!search.value) { matches.textContent = ''; return; }
    if (total === 0) { matches.textContent = `no clip name or file holds “${shown(search.value)}”`; return; }
    found.at = found.at < 0 ? (by > 0 ? 0 : total - 1) : (found.at + by + total) % total;
    matches.textContent = `${(found.at + 1).toLocaleString('en-US')} of ${plural(total, 'match', 'matches')}`;
    goTo(viewOf[found.list[found.at]], event);
  }
  search.addEventListener('input', (e) => { find(search.value); listMatches(); step(1, e); });
  search.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); step(e.shiftKey ? -1 : 1, e); }
    // Escape clears the box and lets go of the clip it pinned.
    if (e.key === 'Escape') {
      e.preventDefault();
      search.value = '';
      find('');
      listMatches();
      matches.textContent = '';
      selected = -1;
      pin(-1);
      redraw(e);
    }
  });
  $('next').addEventListener('click', (e) => step(1, e));
  $('prev').addEventListener('click', (e) => step(-1, e));

  // ---- zoom and pan ---------------------------------------------------------
  function zoomAbout(x, factor, event) {
    const f = v0 + x / scale;
    scale = Math.min(T.maxScale, Math.max(fitScale() / 8, scale * factor));
    v0 = f - x / scale;
    redraw(event);
  }
  const pointerX = (e) => e.clientX - canvas.getBoundingClientRect().left;
  const pointerY = (e) => e.clientY - canvas.getBoundingClientRect().top;
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? W : 1;
    const dx = e.deltaX * unit, dy = e.deltaY * unit;
    if (!e.ctrlKey && Math.abs(dx) > Math.abs(dy)) {
      v0 += dx / scale;
      redraw(e);
    } else {
      // A trackpad pinch arrives as a wheel with ctrlKey and small deltas.
      zoomAbout(pointerX(e), Math.exp(-dy * (e.ctrlKey ? 0.01 : 0.002)), e);
    }
  }, { passive: false });

  const pointers = new Map();
  let dragged = false, pinch = null;
  canvas.addEventListener('pointerdown', (e) => {
    canvas.setPointerCapture(e.pointerId);
    // A drag along the ruler, or with Shift, zooms to the region it spans.
    const region = e.pointerType === 'mouse' && (pointerY(e) < T.rulerHeight || e.shiftKey);
    pointers.set(e.pointerId, { x: pointerX(e), startX: pointerX(e), region });
    dragged = false;
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      // The frame between the fingers stays between them as they spread,
      // close or move together.
      const mid = (a.x + b.x) / 2;
      pinch = { distance: Math.abs(a.x - b.x) || 1, scale, frame: v0 + mid / scale };
    }
  });
  canvas.addEventListener('pointermove', (e) => {
    const p = pointers.get(e.pointerId);
    const x = pointerX(e);
    hovered = e.pointerType === 'mouse' ? { x, y: pointerY(e) } : null;
    showPlayhead(x);
    if (!p) { describe(under(x, pointerY(e))); return; }
    if (pointers.size === 2 && pinch) {
      p.x = x;
      const [a, b] = [...pointers.values()];
      const distance = Math.abs(a.x - b.x) || 1;
      dragged = true;
      scale = Math.min(T.maxScale, Math.max(fitScale() / 8, pinch.scale * distance / pinch.distance));
      v0 = pinch.frame - (a.x + b.x) / 2 / scale;
      redraw(e);
      return;
    }
    const dx = x - p.x;
    p.x = x;
    if (Math.abs(x - p.startX) > 3) dragged = true;
    if (p.region) {
      if (dragged) { draw(); drawRegion(p.startX, x); }
      return;
    }
    if (dragged && dx !== 0) {
      canvas.classList.add('dragging');
      v0 -= dx / scale;
      redraw(e);
    }
  });
  const release = (e) => {
    if (!pointers.has(e.pointerId)) return;
    const p = pointers.get(e.pointerId);
    pointers.delete(e.pointerId);
    if (pointers.size < 2) pinch = null;
    canvas.classList.remove('dragging');
    if (p.region && dragged) {
      const a = v0 + Math.min(p.startX, pointerX(e)) / scale, b = v0 + Math.max(p.startX, pointerX(e)) / scale;
      scale = Math.min(T.maxScale, W / Math.max(b - a, 1e-9));
      v0 = (a + b) / 2 - W / 2 / scale;
      redraw(e);
      return;
    }
    if (e.type === 'pointerup' && !dragged && pointers.size === 0) {
      const spot = under(pointerX(e), pointerY(e));
      if (spot && spot.single >= 0) pin(spot.single);
      else if (spot && spot.total > 1) pinSpot(spot);
      else pin(-1);
      redraw(e);
    }
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', () => {
    hovered = null;
    showPlayhead(null);
    if (!pointers.size && pinned < 0) describe(null);
  });

  $('zoom-in').addEventListener('click', (e) => zoomAbout(W / 2, 2, e));
  $('zoom-out').addEventListener('click', (e) => zoomAbout(W / 2, 0.5, e));
  $('fit').addEventListener('click', (e) => { fit(); redraw(e); });

  window.addEventListener('keydown', (e) => {
    const target = e.target;
    if (help.open) {
      if (e.key === 'Escape' || e.key === '?') { help.close(); e.preventDefault(); }
      return;
    }
    // Keys typed into a box or a list of options stay theirs.
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement) return;
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const onButton = target instanceof HTMLButtonElement;
    const span = W / scale;
    switch (e.key) {
      case 'ArrowLeft': v0 -= span * (e.shiftKey ? 0.5 : 0.125); break;
      case 'ArrowRight': v0 += span * (e.shiftKey ? 0.5 : 0.125); break;
      case '+': case '=': zoomAbout(W / 2, 2, e); e.preventDefault(); return;
      case '-': case '_': zoomAbout(W / 2, 0.5, e); e.preventDefault(); return;
      case '0': case 'f': case 'F': fit(); break;
      case 'Home': v0 = first - T.pad / scale; break;
      case 'End': v0 = last - (W - T.pad) / scale; break;
      case '[': case ']': {
        if (!n) return;
        if (only) {
          // Under a filter, the clip before or after of its kind.
          const to = nextOfKind(only, e.key === ']' ? 1 : -1);
          if (to >= 0) { selected = to; pin(to); if (E[to] < v0 || S[to] > v0 + span) v0 = (S[to] + E[to]) / 2 - span / 2; }
          break;
        }
        const from = selected >= 0 ? selected : lastStartingBy(v0 + span / 2);
        const to = Math.min(n - 1, Math.max(0, from + (e.key === ']' ? 1 : from < 0 ? 1 : -1)));
        selected = to;
        pin(to);
        if (E[to] < v0 || S[to] > v0 + span) v0 = (S[to] + E[to]) / 2 - span / 2;
        break;
      }
      case 'Enter': if (onButton || selected < 0) return; pin(selected); break;
      case 'Escape': selected = -1; pin(-1); break;
      case 'z': case 'Z': if (pinned < 0) return; goTo(pinned, e); e.preventDefault(); return;
      case 'm': case 'M': case 's': case 'S': {
        // The next (shifted: the previous) marked or special clip.
        const kind = e.key.toLowerCase() === 'm' ? MARKED : SPECIAL;
        const to = nextOfKind(kind, e.shiftKey ? -1 : 1);
        if (to < 0) { $('goto-status').textContent = `no further ${kind === MARKED ? 'marked' : 'special'} clip`; e.preventDefault(); return; }
        $('goto-status').textContent = '';
        goTo(to, e);
        e.preventDefault();
        return;
      }
      case 'c': case 'C': if (pinned < 0) return; copyFields(); break;
      case 'g': case 'G': $('goto').focus(); $('goto').select(); e.preventDefault(); return;
      case '?': toggleHelp(); break;
      default: return;
    }
    e.preventDefault();
    redraw(e);
  });

  // ---- what an editor reaches for -------------------------------------------
  // The playhead: the record timecode under the pointer, else at the view's
  // middle.
  const playhead = $('playhead');
  function showPlayhead(x) {
    const f = v0 + (x === null ? W / 2 : x) / scale;
    playhead.textContent = timecode(recordStart + Math.max(0, Math.floor(f)));
  }

  // A timecode (HH:MM:SS:FF, ';' before the frames at drop frame) as a
  // record frame, or null.
  function parseTimecode(text) {
    const m = /^(\d{1,2}):(\d{1,2}):(\d{1,2})[:;.](\d{1,2})$/.exec(text);
    if (!m) return null;
    const [h, mm, ss, ff] = m.slice(1).map(Number);
    if (mm > 59 || ss > 59 || ff >= fps) return null;
    let frames = ((h * 60 + mm) * 60 + ss) * fps + ff;
    if (drop) {
      const d = fps / 15, minutes = h * 60 + mm;
      if (mm % 10 !== 0 && ss === 0 && ff < d) return null;  // a timecode drop frame skips
      frames -= d * (minutes - Math.floor(minutes / 10));
    }
    return frames;
  }
  // Go to a timecode (a record point) or a frame count (a timeline frame):
  // the view centres there at the zoom it has.
  const gotoBox = $('goto'), gotoStatus = $('goto-status');
  function goToPoint(text, event) {
    const t = text.trim();
    let f = null;
    if (/^\d+$/.test(t)) f = Number(t);
    else if (parseTimecode(t) !== null) f = parseTimecode(t) - recordStart;
    if (f === null || !Number.isFinite(f)) { gotoStatus.textContent = `not a timecode or a frame count: “${shown(t)}”`; return; }
    v0 = f - W / 2 / scale;
    redraw(event);
    gotoStatus.textContent = `centred on ${timecode(recordStart + Math.max(0, f))}`;
  }
  gotoBox.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); goToPoint(gotoBox.value, e); }
    if (e.key === 'Escape') { e.preventDefault(); gotoBox.value = ''; gotoStatus.textContent = ''; canvas.focus(); }
  });

  // The next clip of a kind after the selected one, else from the view's
  // left edge (back: its right edge), in view order; -1 when there is none.
  function nextOfKind(kind, by) {
    let i = selected >= 0 ? selected : by > 0 ? firstEndingAfter(v0) - 1 : lastStartingBy(v0 + W / scale) + 1;
    for (i += by; i >= 0 && i < n; i += by) if (K[i] & kind) return i;
    return -1;
  }

  // The pinned clip's fields as text, one "Term: value" a line.
  function fieldsText() {
    const heading = info.querySelector('h2');
    const lines = [`Name: ${heading && heading.firstChild ? heading.firstChild.textContent : ''}`];
    for (const dt of info.querySelectorAll('dt')) lines.push(`${dt.textContent}: ${dt.nextElementSibling.textContent}`);
    return `${lines.join('\n')}\n`;
  }
  function copyFields() {
    const text = fieldsText();
    const done = () => { const b = $('copy'); if (b) b.textContent = 'Copied'; };
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
      done();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }
  info.addEventListener('click', (e) => { if (e.target instanceof Element && e.target.id === 'copy') copyFields(); });

  // The view as a PNG file.
  $('export').addEventListener('click', () => {
    const a = document.createElement('a');
    a.href = canvas.toDataURL('image/png');
    a.download = `${title.replace(/[^\w.-]+/g, '_')}-${timecode(recordStart + Math.max(0, v0)).replace(/[:;]/g, '-')}.png`;
    a.click();
  });

  // The filter: marked or special clips alone, for the drawing, the list
  // of clips in view, the search and the [ and ] steps.
  const filter = $('filter');
  function setFilter(value) {
    only = value === 'marked' ? MARKED : value === 'special' ? SPECIAL : 0;
    let total = 0;
    if (only) for (let i = 0; i < n; i++) if (K[i] & only) total++;
    $('filter-count').textContent = only ? plural(total, `${value} clip`, `${value} clips`) : '';
    listed = '';
    if (search.value) { find(search.value); listMatches(); matches.textContent = ''; }
    redraw(null);
  }
  filter.addEventListener('change', () => setFilter(filter.value));

  // The shortcuts, on ? and the help button.
  const help = $('help');
  function toggleHelp() {
    if (help.open) help.close(); else help.showModal();
  }
  $('help-button').addEventListener('click', toggleHelp);
  $('help-close').addEventListener('click', () => help.close());

  // The matches of a search as a list to pick from.
  const matchList = $('match-list');
  function listMatches() {
    const list = found.list;
    if (!list.length) { matchList.replaceChildren(); matchList.hidden = true; return; }
    const items = [];
    for (let k = 0; k < list.length && k < T.listMatches; k++) {
      const i = viewOf[list[k]];
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'clip-name';
      b.dataset.match = String(k);
      b.textContent = `${nameOf(i)} · ${timecode(recordStart + S[i])}`;
      items.push(b);
    }
    if (list.length > T.listMatches) {
      const more = document.createElement('span');
      more.className = 'hint';
      more.textContent = `and ${(list.length - T.listMatches).toLocaleString('en-US')} more`;
      items.push(more);
    }
    matchList.replaceChildren(...items);
    matchList.hidden = false;
  }
  matchList.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('button[data-match]') : null;
    if (!b) return;
    found.at = Number(b.dataset.match) - 1;
    step(1, e);
  });

  // The view in the address's fragment: the frame at the middle, the frames
  // across, and the pinned clip's name; a link to it opens the same view.
  let hashTimer = 0;
  function keepHash() {
    clearTimeout(hashTimer);
    hashTimer = setTimeout(() => {
      const parts = [`at=${Math.round((v0 + W / 2 / scale) * 100) / 100}`, `span=${Math.round((W / scale) * 100) / 100}`];
      if (pinned >= 0) parts.push(`pin=${encodeURIComponent(names.text(row(pinned)))}`);
      try { history.replaceState(null, '', `#${parts.join('&')}`); } catch { /* a page without history keeps no link */ }
    }, 150);
  }
  function openHash() {
    const params = new URLSearchParams(location.hash.slice(1));
    const at = Number(params.get('at')), span = Number(params.get('span'));
    if (params.has('span') && span > 0 && Number.isFinite(span)) scale = W / span;
    if (params.has('at') && Number.isFinite(at)) v0 = at - W / 2 / scale;
    clampView();
    const name = params.get('pin');
    if (name !== null) {
      const all = names.all();
      const r = all.indexOf(name);
      if (r >= 0) pin(viewOf[r]);
    }
  }

  // The region a drag along the ruler spans, over the drawing.
  function drawRegion(x0, x1) {
    ctx.fillStyle = colours.region;
    ctx.fillRect(Math.min(x0, x1), 0, Math.abs(x1 - x0), H);
    ctx.fillStyle = colours.ruler;
    ctx.fillRect(Math.min(x0, x1), 0, 1, H);
    ctx.fillRect(Math.max(x0, x1), 0, 1, H);
  }

  // The overview: the whole list at its width, how many clips begin in
  // each column, the clamped stack, and a box for the part in view; a click
  // or a drag there moves the view.
  const strip = $('overview');
  const sctx = strip.getContext('2d', { alpha: false });
  let stripImage = null, stripWidth = 0;
  const stripScale = () => (stripWidth - 2 * T.pad) / Math.max(1, last - first);
  function buildStrip() {
    stripWidth = W;
    strip.width = Math.round(W * dpr);
    strip.height = Math.round(T.stripHeight * dpr);
    strip.style.height = `${T.stripHeight}px`;
    const off = document.createElement('canvas');
    off.width = strip.width; off.height = strip.height;
    const o = off.getContext('2d', { alpha: false });
    o.setTransform(dpr, 0, 0, dpr, 0, 0);
    o.fillStyle = colours.rulerBack;
    o.fillRect(0, 0, W, T.stripHeight);
    const ss = stripScale();
    const counts = new Float64Array(W);
    let most = 1;
    for (let c = 0, lo = 0; c < W; c++) {
      const hi = lowerBound(S, lo, n, first + (c + 1 - T.pad) / ss);
      counts[c] = hi - lo;
      most = Math.max(most, hi - lo);
      lo = hi;
    }
    // Columns some clip covers are a low band; the clips that begin in a
    // column raise it, the more the higher.
    o.fillStyle = columnShades[1];
    for (let c = 0; c < W; c++) {
      const a = first + (c - T.pad) / ss, k = lastStartingBy(a + 1 / ss);
      if (k >= 0 && endMax[k] > a) o.fillRect(c, T.stripHeight - 8, 1, 6);
    }
    o.fillStyle = colours.clip[0];
    for (let c = 0; c < W; c++) {
      if (!counts[c]) continue;
      const h = Math.max(6, Math.round((T.stripHeight - 4) * Math.log1p(counts[c]) / Math.log1p(most)));
      o.fillRect(c, T.stripHeight - 2 - h, 1, h);
    }
    if (clampedCount) {
      o.fillStyle = colours.clamped;
      o.fillRect(Math.round(T.pad + (S[clampedFrom] - first) * ss) - 1, 0, 2, T.stripHeight);
    }
    stripImage = off;
  }
  function drawStrip() {
    if (stripWidth !== W || !stripImage) buildStrip();
    sctx.setTransform(1, 0, 0, 1, 0, 0);
    sctx.drawImage(stripImage, 0, 0);
    sctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const ss = stripScale();
    const x0 = T.pad + (v0 - first) * ss, x1 = T.pad + (v0 + W / scale - first) * ss;
    const a = Math.max(0, Math.min(W - 3, x0)), b = Math.max(a + 3, Math.min(W, x1));
    sctx.fillStyle = colours.region;
    sctx.fillRect(a, 0, b - a, T.stripHeight);
    sctx.lineWidth = 2;
    sctx.strokeStyle = colours.ruler;
    sctx.strokeRect(a + 1, 1, b - a - 2, T.stripHeight - 2);
    strip.dataset.box0 = String(x0);
    strip.dataset.box1 = String(x1);
  }
  let stripDrag = null;
  const stripFrame = (e) => first + (e.clientX - strip.getBoundingClientRect().left - T.pad) / stripScale();
  strip.addEventListener('pointerdown', (e) => {
    strip.setPointerCapture(e.pointerId);
    const f = stripFrame(e), middle = v0 + W / 2 / scale;
    const x = e.clientX - strip.getBoundingClientRect().left;
    const inBox = x >= Number(strip.dataset.box0) - 2 && x <= Number(strip.dataset.box1) + 2;
    // Grabbing the box keeps the frame grabbed under the pointer; elsewhere
    // the view centres where the pointer went down.
    stripDrag = { offset: inBox ? middle - f : 0 };
    v0 = f + stripDrag.offset - W / 2 / scale;
    redraw(e);
  });
  strip.addEventListener('pointermove', (e) => {
    if (!stripDrag) return;
    v0 = stripFrame(e) + stripDrag.offset - W / 2 / scale;
    redraw(e);
  });
  const stripUp = () => { stripDrag = null; };
  strip.addEventListener('pointerup', stripUp);
  strip.addEventListener('pointercancel', stripUp);

  new ResizeObserver(() => { resize(); draw(); }).observe(canvas.parentElement);
  if (darkQuery && darkQuery.addEventListener) {
    darkQuery.addEventListener('change', () => { theme(); fadedShades = shades(colours.faded); resize(); stripImage = null; draw(); });
  }
  fadedShades = shades(colours.faded);
  resize();
  openHash();
  showPlayhead(null);
  draw();
  stats.firstPaint = performance.now();
})();
