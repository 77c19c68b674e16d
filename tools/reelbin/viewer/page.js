// The timeline viewer: decodes the page's clip columns into typed arrays and
// draws the visible part of the timeline on a canvas at every pan and zoom.
//
// Clips are kept in the order of their timeline in points (the "view
// order"; a laid-out list is already in it). endMax[i] is the largest end of
// the clips 0..i, so the first clip that can reach into a frame is found by
// binary search. Clips at least T.wide pixels wide are drawn one by one;
// narrower ones are summed per pixel column and lane (how many, how much of
// the column they cover, how many are marked or special), so the picture
// stays truthful when a million clips share a thousand pixels. A view of a
// few clips per pixel walks them; a view of far more takes each column's
// sums from running totals and finds the wide clips in a tree, so a redraw
// costs about the same at every size.
'use strict';
(() => {
  const T = {
    rulerHeight: 34, laneTop: 40, laneHeight: 30, barHeight: 24, pad: 12,
    wide: 3, maxLanes: 8, maxScale: 96, labelFont: '13px system-ui, sans-serif', rulerFont: '12px system-ui, sans-serif',
  };
  const colours = {
    extent: '#e6e6e6', ruler: '#1a1a1a', clip: ['#1f5fa8', '#14467f'], marked: '#e69f00', stripe: '#1a1a1a',
    special: '#3b3b3b', hatch: '#b8b8b8', label: '#ffffff', markedLabel: '#1a1a1a', select: '#ffbf00',
  };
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
    function bytes(i) {
      if (!(i >= 0 && i < count)) return new Uint8Array(0);
      p = blocks[Math.floor(i / block)];
      let length = 0;
      for (let k = i - (i % block); k <= i; k++) {
        const shared = Math.min(varint(), length);
        const size = Math.min(varint(), b.length - p);
        if (shared + size > scratch.length) {
          const grown = new Uint8Array(2 * (shared + size));
          grown.set(scratch.subarray(0, shared));
          scratch = grown;
        }
        scratch.set(b.subarray(p, p + size), shared);
        p += size;
        length = shared + size;
      }
      return scratch.slice(0, length);
    }
    return { count, bytes, text: (i) => decoder.decode(bytes(i)) };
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

  // Lanes: a clip takes the first lane free at its in point; the last lane
  // takes whatever the others cannot.
  const L = new Uint8Array(n);
  const laneEnd = [];
  for (let i = 0; i < n; i++) {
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

  // For views of far more clips than pixels: each lane's clips in view order
  // with running totals of duration, marked and special clips, so that a
  // column's sums are two binary searches away; and a tree of the longest
  // duration under each node over all clips, which picks out the clips wide
  // enough to draw one by one without walking the others.
  const laneClips = [];
  {
    const sizes = new Uint32Array(lanes);
    for (let i = 0; i < n; i++) sizes[L[i]]++;
    for (let l = 0; l < lanes; l++) {
      const m = sizes[l];
      laneClips.push({ size: 0, start: new Float64Array(m), dur: new Float64Array(m + 1), marked: new Int32Array(m + 1), special: new Int32Array(m + 1) });
    }
    for (let i = 0; i < n; i++) {
      const c = laneClips[L[i]];
      const k = c.size++;
      c.start[k] = S[i];
      c.dur[k + 1] = c.dur[k] + (E[i] - S[i]);
      c.marked[k + 1] = c.marked[k] + ((K[i] & (MARKED | SPECIAL)) === MARKED ? 1 : 0);
      c.special[k + 1] = c.special[k] + (K[i] & SPECIAL ? 1 : 0);
    }
  }
  let leaves = 1;
  while (leaves < n) leaves *= 2;
  const longest = new Float64Array(2 * leaves);
  for (let i = 0; i < n; i++) longest[leaves + i] = E[i] - S[i];
  for (let k = leaves - 1; k >= 1; k--) longest[k] = Math.max(longest[2 * k], longest[2 * k + 1]);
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
  // The last view index starting at or before frame f, or -1.
  function lastStartingBy(f) {
    let lo = 0, hi = n;
    while (lo < hi) { const mid = (lo + hi) >>> 1; if (S[mid] <= f) lo = mid + 1; else hi = mid; }
    return lo - 1;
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

  // ---- the page's text ------------------------------------------------------
  const $ = (id) => document.getElementById(id);
  const title = String(data.title || 'timeline');
  $('title').textContent = title;
  $('count').textContent = plural(n, 'clip', 'clips');
  $('span').textContent = `${timecode(recordStart + first)} to ${timecode(recordStart + last)} (${framesText(n ? last - first : 0)})`;
  const spacing = Number(data.spacing) || 0;
  // What the load said of clips clamped at the timeline's end, as text.
  if (data.clamped) {
    $('notice').textContent = String(data.clamped);
    $('notice').hidden = false;
  }
  $('spacing').textContent = `${framesText(spacing)} (${spacing < 0 ? '-' : ''}${timecode(Math.abs(spacing))})`;
  $('rate').textContent = `${fps} fps${drop ? ' drop frame' : ''}${lanes > 1 ? ` · ${plural(lanes, 'lane', 'lanes')}` : ''}`;
  const canvas = $('timeline');
  canvas.setAttribute('aria-label', `Timeline of ${title}: ${plural(n, 'clip', 'clips')}`);
  const visible = document.createElement('p');
  visible.id = 'visible';
  $('view').after(visible);

  // ---- drawing --------------------------------------------------------------
  const ctx = canvas.getContext('2d', { alpha: false });
  let W = 0, H = 0, dpr = 1;
  let v0 = 0, scale = 1;  // the frame at the left edge; pixels per frame
  let count = new Int32Array(0), marks = count, specials = count, cover = new Float32Array(0);
  let wide = new Int32Array(1024);  // view indices of the clips drawn one by one
  let selected = -1;  // view index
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
  const laneY = (lane) => T.laneTop + lane * T.laneHeight;

  let wides = 0;
  function keepWide(i) {
    if (wides === wide.length) { const grown = new Int32Array(2 * wides); grown.set(wide); wide = grown; }
    wide[wides++] = i;
  }

  // Few clips in view: each one is a bar of its own or adds to its columns.
  function walkClips(from, f0, f1) {
    for (let i = from; i < n && S[i] < f1; i++) {
      const x0 = (S[i] - f0) * scale, x1 = (E[i] - f0) * scale;
      if (x1 <= 0) continue;
      if (x1 - x0 >= T.wide) { keepWide(i); continue; }
      const base = L[i] * W;
      const a = x0 < 0 ? 0 : x0, b = x1 > W ? W : x1;
      const c0 = a | 0, c1 = Math.min(W - 1, b | 0);
      for (let c = c0; c <= c1; c++) {
        const part = Math.min(b, c + 1) - Math.max(a, c);
        if (part > 0) cover[base + c] += part;
      }
      const mid = base + Math.min(W - 1, ((a + b) / 2) | 0);
      count[mid]++;
      if (K[i] & SPECIAL) specials[mid]++;
      else if (K[i] & MARKED) marks[mid]++;
    }
  }

  // Many clips in view: each column sums the clips that start in it, from
  // the lane's running totals.
  function sumColumns(f0) {
    for (let l = 0; l < lanes; l++) {
      const c = laneClips[l], base = l * W;
      let lo = lowerBound(c.start, 0, c.size, f0);
      for (let col = 0; col < W && lo < c.size; col++) {
        const hi = lowerBound(c.start, lo, c.size, f0 + (col + 1) / scale);
        if (hi > lo) {
          const k = base + col;
          count[k] = hi - lo;
          cover[k] = (c.dur[hi] - c.dur[lo]) * scale;
          marks[k] = c.marked[hi] - c.marked[lo];
          specials[k] = c.special[hi] - c.special[lo];
        }
        lo = hi;
      }
    }
  }

  // The clips of view indices [lo, hi) at least T.wide pixels wide, found
  // by descending only into nodes that hold one.
  function pickWide(lo, hi, f0, f1) {
    const least = T.wide / scale;
    const stack = [1, 0, leaves];
    while (stack.length) {
      const size = stack.pop(), from = stack.pop(), k = stack.pop();
      if (from >= hi || from + size <= lo || longest[k] < least) continue;
      if (size === 1) {
        if (E[from] > f0 && S[from] < f1) keepWide(from);
        continue;
      }
      const half = size / 2;
      stack.push(2 * k + 1, from + half, half, 2 * k, from, half);
    }
  }

  function draw() {
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, W, H);
    const f0 = v0, f1 = v0 + W / scale;
    const ex0 = Math.max(0, (first - f0) * scale), ex1 = Math.min(W, (last - f0) * scale);
    ctx.fillStyle = colours.extent;
    if (ex1 > ex0) ctx.fillRect(ex0, T.laneTop - 3, ex1 - ex0, lanes * T.laneHeight);

    count.fill(0); cover.fill(0); marks.fill(0); specials.fill(0);
    wides = 0;
    const lo = firstEndingAfter(f0), hi = lastStartingBy(f1) + 1;
    if (hi - lo > 16 * W) {
      sumColumns(f0);
      pickWide(lo, hi, f0, f1);
    } else {
      walkClips(lo, f0, f1);
    }

    // Columns of many clips: a shade of the clip colour, paler where gaps
    // remain, with the share of special and then marked clips from the
    // bottom up.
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
        }
      }
      if (any) { ctx.fillStyle = columnShades[level]; ctx.fill(); }
    }
    const share = (part, k) => Math.max(3, Math.round(T.barHeight * part / count[k]));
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
    const box = (i) => {
      const x0 = (S[i] - f0) * scale, x1 = (E[i] - f0) * scale;
      const a = Math.max(-2, x0), b = Math.min(W + 2, x1);
      return [a, laneY(L[i]), Math.max(1, b - a - (x1 - x0 >= 6 ? 1 : 0)), T.barHeight];
    };
    const pass = (style, test) => {
      ctx.beginPath();
      let any = false;
      for (let k = 0; k < wides; k++) {
        const i = wide[k];
        if (!test(i)) continue;
        const [x, y, w, h] = box(i);
        ctx.rect(x, y, w, h);
        any = true;
      }
      if (any) { ctx.fillStyle = style; ctx.fill(); }
    };
    pass(colours.clip[0], (i) => K[i] === 0 && (row(i) & 1) === 0);
    pass(colours.clip[1], (i) => K[i] === 0 && (row(i) & 1) === 1);
    pass(colours.marked, (i) => (K[i] & (MARKED | SPECIAL)) === MARKED);
    pass(hatch, (i) => (K[i] & SPECIAL) !== 0);
    // Marked clips, special ones too, carry a dark stripe along their top.
    ctx.beginPath();
    for (let k = 0; k < wides; k++) {
      const i = wide[k];
      if (K[i] & MARKED) { const [x, y, w] = box(i); ctx.rect(x, y, w, 7); }
    }
    ctx.fillStyle = colours.stripe;
    ctx.fill();

    // Poster frames at the bar's right end, where the bar has room for one
    // and some of its name besides.
    const posterRoom = new Map();
    if (posters) {
      for (let k = 0; k < wides; k++) {
        const i = wide[k];
        const [x, y, w, h] = box(i);
        const image = posterOf(row(i));
        if (!image || !image.complete || image.naturalWidth === 0) continue;
        const ph = h - 4, pw = Math.round(ph * image.naturalWidth / image.naturalHeight);
        if (w < pw + 40) continue;
        ctx.drawImage(image, x + w - pw - 2, y + 2, pw, ph);
        posterRoom.set(i, pw + 4);
      }
    }
    canvas.dataset.posters = String(posterRoom.size);

    // Names wherever they fit.
    ctx.font = T.labelFont;
    ctx.textBaseline = 'middle';
    for (let k = 0; k < wides; k++) {
      const i = wide[k];
      const [x, y, barWidth] = box(i);
      const w = barWidth - (posterRoom.get(i) || 0);
      if (w < 24) continue;
      const name = names.text(row(i));
      const tw = ctx.measureText(name).width;
      if (tw + 8 > w) continue;
      const lx = Math.min(Math.max(x, 0), x + w - tw - 8) + 4;
      if (K[i] & SPECIAL) {
        ctx.fillStyle = colours.special;
        ctx.fillRect(lx - 3, y + 9, tw + 6, 15);
      }
      ctx.fillStyle = (K[i] & (MARKED | SPECIAL)) === MARKED ? colours.markedLabel : colours.label;
      ctx.fillText(name, lx, y + (K[i] & MARKED ? 16 : T.barHeight / 2 + 1));
    }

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

    drawRuler(f0, f1);
    canvas.dataset.frame0 = String(f0);
    canvas.dataset.scale = String(scale);
    visible.textContent = `Showing ${timecode(recordStart + Math.max(0, f0))} to ${timecode(recordStart + Math.max(0, f1))} (${framesText(Math.round(f1 - f0))} across ${W} pixels)`;
  }

  // The smallest step of frames, seconds, minutes or hours whose labels have
  // room; ticks fall on multiples of it in record frames.
  function rulerStep() {
    const room = 110 / scale;
    const steps = [1, 2, 5, 10];
    for (const s of [1, 2, 5, 10, 15, 30]) steps.push(s * fps);
    for (const m of [1, 2, 5, 10, 15, 30]) steps.push(m * 60 * fps);
    for (const h of [1, 2, 3, 6, 12, 24]) steps.push(h * 3600 * fps);
    for (const s of steps) if (s >= room) return s;
    let s = steps[steps.length - 1];
    while (s < room && s < 2 ** 52) s *= 2;
    return s;
  }
  function drawRuler(f0, f1) {
    ctx.fillStyle = '#f7f7f7';
    ctx.fillRect(0, 0, W, T.rulerHeight - 6);
    ctx.fillStyle = colours.ruler;
    ctx.fillRect(0, T.rulerHeight - 7, W, 1);
    const step = rulerStep();
    ctx.font = T.rulerFont;
    ctx.textBaseline = 'top';
    ctx.beginPath();
    const minor = step >= 5 ? step / 5 : step;
    // Record frames start at 0; no tick before.
    const from = Math.max(0, Math.ceil((recordStart + f0) / minor) * minor);
    for (let r = from, k = 0; r <= recordStart + f1 && k < 1000; r += minor, k++) {
      const x = Math.round((r - recordStart - f0) * scale) + 0.5;
      const major = r % step === 0;
      ctx.moveTo(x, T.rulerHeight - 7);
      ctx.lineTo(x, T.rulerHeight - (major ? 16 : 11));
      if (major) {
        const label = timecode(r);
        if (x + 3 + ctx.measureText(label).width <= W) ctx.fillText(label, x + 3, 3);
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
  function field(list, term, value) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }
  // A point as a timecode and its frame; timeline points as record
  // timecodes from the record start.
  const point = (frames, offset) => `${timecode(offset + frames)} (frame ${frames.toLocaleString('en-US')})`;
  function showClip(i, isPinned) {
    const r = row(i);
    const heading = document.createElement('h2');
    heading.textContent = names.text(r);
    if (isPinned) {
      const badge = document.createElement('span');
      badge.className = 'pinned';
      badge.textContent = 'pinned';
      heading.append(badge);
    }
    const list = document.createElement('dl');
    field(list, 'File', files.text(rowFile[r]));
    field(list, 'Source in', point(rowSrcIn[r], 0));
    field(list, 'Source out', point(rowSrcIn[r] + rowSrcLen[r], 0));
    field(list, 'Timeline in', point(rowStart[r], recordStart));
    field(list, 'Timeline out', point(rowEnd[r], recordStart));
    field(list, 'Duration', `${timecode(rowDur[r])} (${framesText(rowDur[r])})`);
    field(list, 'Mark', `${rowMark[r]}${rowMark[r] ? ' (marked)' : ' (not marked)'}${rowKind[r] & SPECIAL ? ' · special clip' : ''}`);
    field(list, 'Clip', `${(r + 1).toLocaleString('en-US')} of ${n.toLocaleString('en-US')} in name order`);
    if (posters) {
      const image = posterOf(r);
      if (image) {
        const dt = document.createElement('dt');
        dt.textContent = 'Poster';
        const dd = document.createElement('dd');
        const shown = document.createElement('img');
        shown.className = 'poster';
        shown.alt = `${names.text(r)} at its source in`;
        shown.src = image.src;
        dd.append(shown);
        list.append(dt, dd);
      } else {
        field(list, 'Poster', 'media missing');
      }
    }
    info.replaceChildren(heading, list);
  }
  function showText(heading, text) {
    const h = document.createElement('h2');
    h.textContent = heading;
    const p = document.createElement('p');
    p.className = 'hint';
    p.textContent = text;
    info.replaceChildren(h, p);
  }

  // What lies under the pixel at (x, y): a clip, several, or a gap.
  function under(x, y) {
    const lane = Math.floor((y - T.laneTop) / T.laneHeight);
    if (lane < 0 || lane >= lanes || y - laneY(lane) > T.barHeight) return null;
    const f = v0 + x / scale, slack = 0.5 / scale;
    let hits = 0, firstHit = -1, lastHit = -1, covered = 0, nearest = -1, distance = Infinity;
    for (let i = firstEndingAfter(f - slack); i < n && S[i] <= f + slack; i++) {
      if (L[i] !== lane || E[i] < f - slack) continue;
      hits++;
      if (firstHit < 0) firstHit = i;
      lastHit = i;
      covered += Math.min(E[i], f + slack) - Math.max(S[i], f - slack);
      const d = S[i] <= f && f < E[i] ? 0 : Math.min(Math.abs(S[i] - f), Math.abs(E[i] - f));
      if (d < distance) { distance = d; nearest = i; }
    }
    return { lane, f, hits, firstHit, lastHit, nearest, covered: Math.min(1, covered / (2 * slack)) };
  }
  function describe(spot) {
    if (pinned >= 0) return;
    if (!spot) { showText('Nothing here', 'Point at a clip to see its fields; click to pin them.'); return; }
    if (spot.hits === 1 || (spot.hits > 1 && (E[spot.nearest] - S[spot.nearest]) * scale >= T.wide)) {
      showClip(spot.nearest, false);
    } else if (spot.hits > 1) {
      showText(`${spot.hits.toLocaleString('en-US')} clips in this pixel`,
        `${names.text(row(spot.firstHit))} to ${names.text(row(spot.lastHit))}, ` +
        `${Math.round(spot.covered * 100)}% of it covered; zoom in to see them one by one.`);
    } else {
      const before = lastStartingBy(spot.f);
      const next = before + 1 < n ? before + 1 : -1;
      const from = before >= 0 ? E[before] : first;
      const to = next >= 0 ? S[next] : last;
      showText('Gap', `${framesText(Math.max(0, Math.round(to - from)))} from ${timecode(recordStart + from)} to ${timecode(recordStart + to)}` +
        (before >= 0 && next >= 0 ? `, between ${names.text(row(before))} and ${names.text(row(next))}` : ''));
    }
  }
  function pin(i) {
    pinned = i;
    selected = i;
    if (i >= 0) showClip(i, true);
    else showText('Unpinned', 'Point at a clip to see its fields; click to pin them.');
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

  // ---- search ---------------------------------------------------------------
  const encoder = new TextEncoder();
  const search = $('search'), matches = $('matches');
  let found = { lo: 0, hi: 0, list: null, at: -1, query: '' };
  function startsWith(bytes, prefix) {
    if (bytes.length < prefix.length) return false;
    for (let k = 0; k < prefix.length; k++) if (bytes[k] !== prefix[k]) return false;
    return true;
  }
  function compare(bytes, prefix) {  // the name against the prefix, over the prefix's length
    const m = Math.min(bytes.length, prefix.length);
    for (let k = 0; k < m; k++) if (bytes[k] !== prefix[k]) return bytes[k] - prefix[k];
    return bytes.length < prefix.length ? -1 : 0;
  }
  function find(query) {
    const prefix = encoder.encode(query);
    found = { lo: 0, hi: 0, list: null, at: -1, query };
    if (!prefix.length) return;
    if (data.sorted === true) {
      let lo = 0, hi = n;
      while (lo < hi) { const mid = (lo + hi) >>> 1; if (compare(names.bytes(mid), prefix) < 0) lo = mid + 1; else hi = mid; }
      let end = lo, top = n;
      while (end < top) { const mid = (end + top) >>> 1; if (compare(names.bytes(mid), prefix) <= 0) end = mid + 1; else top = mid; }
      found.lo = lo;
      found.hi = end;
    } else {
      const list = [];
      for (let r = 0; r < n; r++) if (startsWith(names.bytes(r), prefix)) list.push(r);
      found.list = list;
      found.hi = list.length;
    }
  }
  const matchCount = () => found.hi - found.lo;
  function step(by, event) {
    if (search.value !== found.query) find(search.value);
    const total = matchCount();
    if (!search.value) { matches.textContent = ''; return; }
    if (total === 0) { matches.textContent = `no clip begins with “${search.value}”`; return; }
    found.at = found.at < 0 ? (by > 0 ? 0 : total - 1) : (found.at + by + total) % total;
    const r = found.list ? found.list[found.at] : found.lo + found.at;
    matches.textContent = `${(found.at + 1).toLocaleString('en-US')} of ${plural(total, 'match', 'matches')}`;
    goTo(viewOf[r], event);
  }
  search.addEventListener('input', (e) => { find(search.value); step(1, e); });
  search.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); step(e.shiftKey ? -1 : 1, e); }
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
    pointers.set(e.pointerId, { x: pointerX(e), startX: pointerX(e) });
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
    if (dragged && dx !== 0) {
      canvas.classList.add('dragging');
      v0 -= dx / scale;
      redraw(e);
    }
  });
  const release = (e) => {
    if (!pointers.has(e.pointerId)) return;
    pointers.delete(e.pointerId);
    if (pointers.size < 2) pinch = null;
    canvas.classList.remove('dragging');
    if (e.type === 'pointerup' && !dragged && pointers.size === 0) {
      const spot = under(pointerX(e), pointerY(e));
      pin(spot && spot.nearest >= 0 && spot.hits > 0 ? spot.nearest : -1);
      redraw(e);
    }
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', () => {
    hovered = null;
    if (!pointers.size && pinned < 0) describe(null);
  });

  $('zoom-in').addEventListener('click', (e) => zoomAbout(W / 2, 2, e));
  $('zoom-out').addEventListener('click', (e) => zoomAbout(W / 2, 0.5, e));
  $('fit').addEventListener('click', (e) => { fit(); redraw(e); });

  window.addEventListener('keydown', (e) => {
    const target = e.target;
    if (target instanceof HTMLInputElement || e.altKey || e.ctrlKey || e.metaKey) return;
    const onButton = target instanceof HTMLButtonElement;
    const span = W / scale;
    switch (e.key) {
      case 'ArrowLeft': v0 -= span * (e.shiftKey ? 0.5 : 0.125); break;
      case 'ArrowRight': v0 += span * (e.shiftKey ? 0.5 : 0.125); break;
      case '+': case '=': zoomAbout(W / 2, 2, e); e.preventDefault(); return;
      case '-': case '_': zoomAbout(W / 2, 0.5, e); e.preventDefault(); return;
      case '0': case 'f': case 'F': fit(); break;
      case '[': case ']': {
        if (!n) return;
        const from = selected >= 0 ? selected : lastStartingBy(v0 + span / 2);
        const to = Math.min(n - 1, Math.max(0, from + (e.key === ']' ? 1 : from < 0 ? 1 : -1)));
        selected = to;
        pin(to);
        if (E[to] < v0 || S[to] > v0 + span) v0 = (S[to] + E[to]) / 2 - span / 2;
        break;
      }
      case 'Enter': if (onButton || selected < 0) return; pin(selected); break;
      case 'Escape': selected = -1; pin(-1); break;
      default: return;
    }
    e.preventDefault();
    redraw(e);
  });

  new ResizeObserver(() => { resize(); draw(); }).observe(canvas.parentElement);
  resize();
  draw();
  stats.firstPaint = performance.now();
})();
