// The timeline page of `reelbin timeline INPUT -o OUT.html` in headless
// Chromium, driven as a user drives it: wheel, keys, buttons, the search box
// and the pointer. What it checks is what the page shows: its text, the
// fields under the pointer and the pixels of the canvas. Every expected value
// comes from `reelbin list --frames` of the same input, not from the page.
//
//   node viewer_test.mjs --reelbin BIN --samples DIR --work DIR --screenshots DIR CASE
//
// Without Chromium or the npm packages the case prints "SKIPPED: why" and
// passes, unless REELBIN_BROWSER_TESTS=required (CI), when it fails.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { args, caseName, check, equal, launch, run, skip, work } from './harness.mjs';

const shots = path.resolve(args.screenshots);
fs.mkdirSync(shots, { recursive: true });
const sample = path.join(path.resolve(args.samples), 'evening-bulletin.csv');

// ---- the tool ---------------------------------------------------------------
function reelbin(...argv) {
  return execFileSync(args.reelbin, argv, { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] });
}

// The laid-out list as `reelbin list --frames` prints it.
function listOf(input, ...options) {
  const lines = reelbin('list', input, '--frames', ...options).trimEnd().split('\n');
  const rows = lines.slice(1, -1).map((line) => {
    const words = line.replace(/^ +| +$/g, '').split(/ +/);  // names may hold other white space
    const [srcIn, srcOut, tlIn, tlOut, dur] = words.slice(-5).map(Number);
    return { name: words[0], file: words.slice(1, -5).join(' '), srcIn, srcOut, tlIn, tlOut, dur };
  });
  const count = Number(/^(\d+) clips?/.exec(lines[lines.length - 1])[1]);
  const start = rows.length ? Math.min(...rows.map((r) => r.tlIn)) : 0;
  const end = rows.length ? Math.max(...rows.map((r) => r.tlOut)) : 0;
  return { rows, count, start, end };
}

function page(input, name, ...options) {
  const out = path.join(work, `${name}.html`);
  reelbin('timeline', input, '-o', out, ...options);
  return out;
}

// n clips of 8-character names in name order, each from its own file, with
// a few marked ones; short enough, with spacing, for the timeline to hold
// them all (it stops at frame 10692000).
function generated(n) {
  const file = path.join(work, `generated-${n}.csv`);
  let text = 'name,file,in,out,dur,created,mark\n';
  for (let i = 0; i < n; i++) {
    const id = String(i).padStart(6, '0');
    const length = 20 + ((i * 7919) % 60);
    text += `C${String(i).padStart(7, '0')},/media/news/2026-12-30/evening-bulletin-${id}.mxf,0,${length},,,${i % 97 === 5 ? 1 : ''}\n`;
  }
  fs.writeFileSync(file, text);
  return file;
}

// n clips at 25 fps of 1 to 600 seconds each, as a server's clips run: far
// more than the timeline holds, so that most of them are clamped at its end.
function pastTheEnd(n) {
  const file = path.join(work, `past-the-end-${n}.csv`);
  const lines = ['name,file,in,out'];
  let seed = 12345;
  for (let i = 0; i < n; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const frames = 25 * (1 + Math.floor((seed / 2147483648) * 599));
    lines.push(`R${String(i).padStart(7, '0')},/media/share${i % 7}/day${i % 30}/take-${i}.mxf,0,${frames}`);
  }
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
  return file;
}
const LIMIT = 10692000;  // the clip space's last timeline in point

// The tool's standard error lines for a command, without its own name.
function stderrOf(...argv) {
  const run = spawnSync(args.reelbin, argv, { encoding: 'utf8', maxBuffer: 1 << 28 });
  return run.stderr.trimEnd().split('\n').filter(Boolean).map((line) => line.replace(/^reelbin: /, ''));
}

// ---- the browser ------------------------------------------------------------
const timecode = (frames, fps = 30) => {
  const s = Math.floor(frames / fps);
  const two = (v) => String(v).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}:${two(frames % fps)}`;
};
const grouped = (v) => v.toLocaleString('en-US');

const browser = await launch();

// Opens a page file, failing the case on any console error, page error or
// request that leaves the file.
async function open(file, width = 1280, height = 720, hash = '') {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height, hasTouch: true });
  tab.setDefaultTimeout(60000);
  await tab.setRequestInterception(true);
  const url = `file://${file}`;
  tab.on('request', (request) => {
    if (request.url().split('#')[0] !== url) {
      check(false, `${path.basename(file)} requested ${request.url()}`);
      request.abort();
    } else {
      request.continue();
    }
  });
  tab.on('console', (message) => {
    if (message.type() === 'error') check(false, `console error: ${message.text()}`);
  });
  tab.on('pageerror', (error) => check(false, `page error: ${error.message}`));
  await tab.goto(url + hash, { waitUntil: 'load' });
  await tab.waitForFunction(() => window.reelbinViewer && window.reelbinViewer.stats.firstPaint > 0);
  return tab;
}

const text = (tab, selector) => tab.$eval(selector, (e) => e.textContent);
async function view(tab) {
  return tab.evaluate(() => {
    const c = document.getElementById('timeline');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, frame0: Number(c.dataset.frame0), scale: Number(c.dataset.scale) };
  });
}
// The page coordinates of the middle of the bar of the clip at tl frames in lane.
async function barPoint(tab, tlIn, tlOut, lane = 0) {
  const v = await view(tab);
  return { x: v.left + ((tlIn + tlOut) / 2 - v.frame0) * v.scale, y: v.top + 40 + lane * 30 + 16 };
}
// The canvas pixel at page coordinates, as [r, g, b].
async function pixel(tab, x, y) {
  return tab.evaluate((px, py) => {
    const c = document.getElementById('timeline');
    const r = c.getBoundingClientRect();
    const d = c.getContext('2d').getImageData(Math.round((px - r.left) * devicePixelRatio), Math.round((py - r.top) * devicePixelRatio), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, x, y);
}
const near = (a, hex) => {
  const b = [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
  return a.every((v, k) => Math.abs(v - b[k]) <= 24);
};

// The fields the page shows under the pointer, as { heading, File: ..., ... }.
async function fieldsAt(tab, x, y) {
  await tab.mouse.move(x, y);
  return tab.evaluate(() => {
    const info = document.getElementById('info');
    const out = { heading: info.querySelector('h2')?.firstChild?.textContent ?? '', text: info.textContent };
    const terms = info.querySelectorAll('dt');
    for (const dt of terms) out[dt.textContent] = dt.nextElementSibling.textContent;
    return out;
  });
}

// The page's fields of a clip equal the list's row.
function expectFields(fields, row, what) {
  equal(fields.heading, row.name, `${what}: name`);
  equal(fields.File, row.file, `${what}: file`);
  equal(fields['Source in'], `${timecode(row.srcIn)} (frame ${grouped(row.srcIn)})`, `${what}: source in`);
  equal(fields['Source out'], `${timecode(row.srcOut)} (frame ${grouped(row.srcOut)})`, `${what}: source out`);
  equal(fields['Timeline in'], `${timecode(row.tlIn)} (frame ${grouped(row.tlIn)})`, `${what}: timeline in`);
  equal(fields['Timeline out'], `${timecode(row.tlOut)} (frame ${grouped(row.tlOut)})`, `${what}: timeline out`);
  equal(fields.Duration, `${timecode(row.dur)} (${grouped(row.dur)} frame${row.dur === 1 ? '' : 's'})`, `${what}: duration`);
}

// The summary line states the list's count and span.
async function expectSummary(tab, list, what) {
  equal(await text(tab, '#count'), `${grouped(list.count)} clip${list.count === 1 ? '' : 's'}`, `${what}: count`);
  const length = list.end - list.start;
  equal(await text(tab, '#span'), `${timecode(list.start)} to ${timecode(list.end)} (${grouped(length)} frame${length === 1 ? '' : 's'})`,
    `${what}: span`);
}

// After fit the whole span is in view and fills most of the width.
async function expectFit(tab, list, what) {
  const v = await view(tab);
  const right = v.frame0 + v.width / v.scale;
  check(v.frame0 <= list.start && right >= list.end, `${what}: fit shows ${v.frame0}..${right}, not ${list.start}..${list.end}`);
  check((list.end - list.start) * v.scale >= 0.9 * v.width, `${what}: the span fills ${(list.end - list.start) * v.scale} of ${v.width} px`);
}

// Typing jumps to the first match; Enter goes to the next.
async function search(tab, query) {
  await tab.click('#search', { clickCount: 3 });
  await tab.keyboard.type(query);
}

async function shot(tab, name) {
  const height = await tab.evaluate(() => Math.ceil(document.documentElement.getBoundingClientRect().height) + 12);
  const size = tab.viewport() || { width: 1280, height: 720 };
  await tab.screenshot({ path: path.join(shots, `${name}.png`), clip: { x: 0, y: 0, width: size.width, height: Math.min(size.height, height) } });
}

// Wheel zoom about the clip's bar until the bar alone is under the pointer,
// then the fields there.
async function wheelTo(tab, row) {
  let fields = null;
  for (let k = 0; k < 120; k++) {
    const p = await barPoint(tab, row.tlIn, row.tlOut);
    await tab.mouse.move(p.x, p.y);
    await tab.mouse.wheel({ deltaY: -120 });
    const v = await view(tab);
    if (row.dur * v.scale > 40) {
      const q = await barPoint(tab, row.tlIn, row.tlOut);
      fields = await fieldsAt(tab, q.x, q.y);
      break;
    }
  }
  return fields;
}

// A timecode "HH:MM:SS:FF" as frames.
const framesOf = (tc, fps = 30) => {
  const [h, m, s, f] = tc.split(/[:;]/).map(Number);
  return ((h * 60 + m) * 60 + s) * fps + f;
};

// One wheel step about the given frame's pixel.
async function wheelAt(tab, frame, deltaY) {
  const v = await view(tab);
  await tab.mouse.move(Math.round(v.left + (frame - v.frame0) * v.scale), v.top + 52);
  await tab.mouse.wheel({ deltaY });
}

// The rows a search finds, in the order it steps through them: names that
// begin with the query, then names that hold it, then clips whose file
// holds it, each in name order; letter case ignored.
function matchesOf(list, query) {
  const q = query.toLowerCase();
  const name = (r) => r.name.toLowerCase();
  return [
    ...list.rows.filter((r) => name(r).startsWith(q)),
    ...list.rows.filter((r) => !name(r).startsWith(q) && name(r).includes(q)),
    ...list.rows.filter((r) => !name(r).includes(q) && r.file.toLowerCase().includes(q)),
  ];
}

// ---- the cases --------------------------------------------------------------
const cases = {
  async sample_shows_the_list() {
    const list = listOf(sample);
    // The output's name picks the page or the picture.
    for (const [name, start] of [['t.HTM', '<!DOCTYPE html>'], ['t.html', '<!DOCTYPE html>'], ['t.svg', '<?xml'], ['t.html.svg', '<?xml']]) {
      reelbin('timeline', sample, '-o', path.join(work, name));
      check(fs.readFileSync(path.join(work, name), 'utf8').startsWith(start), `-o ${name} writes what begins ${start}`);
    }
    const tab = await open(page(sample, 'sample'));
    await expectSummary(tab, list, 'sample');
    equal(await tab.title(), 'evening-bulletin · reelbin timeline', 'title');
    await expectFit(tab, list, 'sample at load');
    // At the whole list every clip is a bar of its own under the pointer.
    const football = list.rows.find((r) => r.name === 'FOOTBALL');
    const at = await barPoint(tab, football.tlIn, football.tlOut);
    expectFields(await fieldsAt(tab, at.x, at.y), football, 'FOOTBALL at the whole list');
    await shot(tab, 'sample-1-whole');

    // Gaps of the spacing: between CLOSE and CREDITS lies a 300-frame gap.
    const close = list.rows.find((r) => r.name === 'CLOSE');
    const credits = list.rows.find((r) => r.name === 'CREDITS');
    await search(tab, 'CLOSE');
    await tab.focus('#timeline');
    await tab.keyboard.press('Escape');
    const gap = await barPoint(tab, close.tlOut, credits.tlIn);
    const there = await fieldsAt(tab, gap.x, gap.y);
    equal(there.heading, 'Gap', 'between CLOSE and CREDITS');
    check(there.text.includes(`${credits.tlIn - close.tlOut} frames`) && there.text.includes('between CLOSE and CREDITS'),
      `the gap says ${there.text}`);
    await shot(tab, 'sample-2-zoomed');

    // The keys alone: [ steps back clip by clip, and stops at the first.
    await tab.keyboard.press('0');
    for (let k = 0; k <= list.count; k++) await tab.keyboard.press('[');
    const pinned = await tab.evaluate(() => document.getElementById('info').textContent);
    check(pinned.startsWith(`${list.rows[0].name}pinned`), `[ reaches the first clip: ${pinned}`);
    await tab.keyboard.press('Escape');

    // The wheel and a trackpad pinch (a wheel with Control) zoom about the
    // pointer: the frame under it stays there. A drag moves the view with
    // the pointer.
    const frameAt = async (x) => { const v = await view(tab); return v.frame0 + (x - v.left) / v.scale; };
    for (const pinch of [false, true]) {
      const x = (await view(tab)).left + 700;
      await tab.mouse.move(x, (await view(tab)).top + 56);
      const before = await frameAt(x);
      const scaleBefore = (await view(tab)).scale;
      if (pinch) await tab.keyboard.down('Control');
      await tab.mouse.wheel({ deltaY: -100 });
      if (pinch) await tab.keyboard.up('Control');
      check((await view(tab)).scale > scaleBefore * 1.1, `${pinch ? 'a pinch' : 'the wheel'} zooms in`);
      check(Math.abs((await frameAt(x)) - before) < 1, `${pinch ? 'a pinch' : 'the wheel'} zooms about the pointer`);
    }
    {
      // Two fingers spread from 100 to 300 pixels apart: three times the
      // zoom, about the frame between them.
      const v = await view(tab);
      const x = v.left + 600, y = v.top + 56;
      const between = await frameAt(x);
      const cdp = await tab.createCDPSession();
      const touch = (type, spread) => cdp.send('Input.dispatchTouchEvent', {
        type, touchPoints: spread === null ? [] : [{ x: x - spread, y, id: 1 }, { x: x + spread, y, id: 2 }] });
      await touch('touchStart', 50);
      for (let k = 1; k <= 10; k++) await touch('touchMove', 50 + 10 * k);
      await touch('touchEnd', null);
      const after = await view(tab);
      check(Math.abs(after.scale / v.scale - 3) < 0.01, `a touch pinch zooms as the fingers spread: ${after.scale / v.scale}`);
      check(Math.abs((await frameAt(x)) - between) * after.scale < 1, 'a touch pinch keeps the frame between the fingers');
    }
    {
      const v = await view(tab);
      const x = v.left + 600;
      const grabbed = await frameAt(x);
      await tab.mouse.move(x, v.top + 56);
      await tab.mouse.down();
      for (let k = 1; k <= 10; k++) await tab.mouse.move(x - 20 * k, v.top + 56);
      await tab.mouse.up();
      check(Math.abs((await frameAt(x - 200)) - grabbed) < 1, 'a drag keeps the grabbed frame under the pointer');
    }
    // Down to single frames: the ruler then counts frames.
    for (let k = 0; k < 40; k++) await tab.keyboard.press('+');
    const deepest = await view(tab);
    check(deepest.width / deepest.scale <= 20, `zoomed in all the way, ${deepest.width / deepest.scale} frames show`);
    // The fields follow the view under a pointer that stays put.
    const still = await frameAt((await view(tab)).left + 400);
    const beneath = list.rows.find((r) => r.tlIn <= still && still < r.tlOut);
    const info = await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent);
    equal(info, beneath ? beneath.name : 'Gap', 'the fields under a pointer that stayed put while the keys zoomed');
    await shot(tab, 'sample-4-frames');

    // Fit, by button and key, after zooming in.
    for (let k = 0; k < 6; k++) await tab.keyboard.press('+');
    await tab.click('#fit');
    await expectFit(tab, list, 'sample after the Fit button');
    for (let k = 0; k < 6; k++) await tab.click('#zoom-in');
    await tab.focus('#timeline');
    for (const [key, way] of [['ArrowRight', 1], ['ArrowLeft', -1]]) {
      const v = await view(tab);
      await tab.keyboard.press(key);
      const moved = (await view(tab)).frame0 - v.frame0;
      check(Math.abs(moved - (way * v.width) / v.scale / 8) < 1, `${key} pans an eighth of the view: ${moved} frames`);
    }
    await tab.keyboard.press('f');
    await expectFit(tab, list, 'sample after the F key');
    await tab.close();
  },

  async sample_finds_and_inspects() {
    const list = listOf(sample);
    const tab = await open(page(sample, 'sample'));
    // The search box: a prefix, its matches in name order, next and previous.
    await search(tab, 'NEWS');
    const news = matchesOf(list, 'NEWS');
    equal(await text(tab, '#matches'), `1 of ${news.length} matches`, 'NEWS matches');
    let fields = await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent);
    equal(fields, news[0].name, 'the first NEWS match is pinned');
    await tab.keyboard.press('Enter');
    equal(await text(tab, '#matches'), `2 of ${news.length} matches`, 'Enter goes to the next NEWS match');
    await tab.click('#prev');
    equal(await text(tab, '#matches'), `1 of ${news.length} matches`, 'previous goes back to the first');
    await tab.click('#prev');
    equal(await text(tab, '#matches'), `${news.length} of ${news.length} matches`, 'previous wraps to the last');
    fields = await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent);
    equal(fields, news[news.length - 1].name, 'the last NEWS match is pinned');
    await tab.click('#next');
    equal(await text(tab, '#matches'), `1 of ${news.length} matches`, 'next wraps to the first');
    await search(tab, 'NOSUCH');
    equal(await text(tab, '#matches'), 'no clip name or file holds “NOSUCH”', 'a query that matches nothing');

    // Hover over a found clip shows its fields; the pin holds them until
    // Escape, and a click pins another.
    const weather = list.rows.find((r) => r.name === 'WEATHER');
    await search(tab, 'WEATHER');
    await tab.focus('#timeline');
    await tab.keyboard.press('Escape');
    let p = await barPoint(tab, weather.tlIn, weather.tlOut);
    fields = await fieldsAt(tab, p.x, p.y);
    expectFields(fields, weather, 'WEATHER under the pointer');
    equal(fields.Mark, '0 (not marked)', 'WEATHER mark');
    await tab.mouse.click(p.x, p.y);
    const other = list.rows.find((r) => r.name === 'WEATHERA');
    const q = await barPoint(tab, other.tlIn, other.tlOut);
    fields = await fieldsAt(tab, q.x, q.y);
    equal(fields.heading, 'WEATHER', 'the pin holds while the pointer moves on');
    await tab.mouse.click(q.x, q.y);
    fields = await fieldsAt(tab, q.x, q.y);
    expectFields(fields, other, 'WEATHERA pinned by a click');
    await shot(tab, 'sample-3-one-clip');

    // Marked and special clips are set apart: orange under a dark stripe,
    // and hatched.
    const floods = list.rows.find((r) => r.name === 'FLOODS');
    await search(tab, 'FLOODS');
    p = await barPoint(tab, floods.tlIn, floods.tlOut);
    fields = await fieldsAt(tab, p.x, p.y);
    equal(fields.Mark, '1 (marked)', 'FLOODS mark');
    check(near(await pixel(tab, p.x, p.y + 4), '#e69f00'), 'a marked clip is orange');
    check(near(await pixel(tab, p.x, p.y - 12), '#1a1a1a'), 'a marked clip has a dark top stripe');
    const black = list.rows.find((r) => r.name === '::Black');
    await search(tab, '::B');
    p = await barPoint(tab, black.tlIn, black.tlOut);
    fields = await fieldsAt(tab, p.x, p.y);
    check(fields.Mark.includes('special clip'), `::Black is a special clip: ${fields.Mark}`);
    const colours = new Set();
    for (let dx = -6; dx <= 6; dx++) colours.add(JSON.stringify(await pixel(tab, p.x + dx, p.y - 9)));
    check([...colours].some((c) => near(JSON.parse(c), '#3b3b3b')) && [...colours].some((c) => near(JSON.parse(c), '#b8b8b8')),
      `a special clip is hatched: ${[...colours].join(' ')}`);
    check(![...colours].some((c) => near(JSON.parse(c), '#1f5fa8') || near(JSON.parse(c), '#14467f')), 'a special clip is not blue');
    await tab.close();
  },

  async overlaps_take_further_lanes() {
    // A negative spacing overlaps each clip with the one before (shorter
    // than the first clip, so that no in point wraps below 0).
    const list = listOf(sample, '--spacing', '-50');
    const tab = await open(page(sample, 'overlaps', '--spacing', '-50'));
    await expectSummary(tab, list, 'overlaps');
    const rate = await text(tab, '#rate');
    check(/· [2-8] lanes$/.test(rate), `the summary names the lanes: ${rate}`);
    // Some clip starts before the one before it ends; both are drawn, the
    // second in the lane below.
    const i = list.rows.findIndex((r, k) => k > 0 && r.tlIn < list.rows[k - 1].tlOut && r.dur > 100 && list.rows[k - 1].dur > 100);
    check(i > 0, 'the list overlaps');
    const second = list.rows[i];
    await search(tab, second.name);
    await tab.focus('#timeline');
    await tab.keyboard.press('Escape');
    const a = await barPoint(tab, second.tlIn, Math.min(second.tlOut, list.rows[i - 1].tlOut), 0);
    const b = await barPoint(tab, second.tlIn, Math.min(second.tlOut, list.rows[i - 1].tlOut), 1);
    const lane0 = await fieldsAt(tab, a.x, a.y);
    const lane1 = await fieldsAt(tab, b.x, b.y);
    const pair = [list.rows[i - 1].name, second.name];
    check(pair.includes(lane0.heading) && pair.includes(lane1.heading) && lane0.heading !== lane1.heading,
      `overlapping clips ${pair} in lanes 0 and 1: ${lane0.heading}, ${lane1.heading}`);
    check(!near(await pixel(tab, b.x, b.y), '#ffffff') && !near(await pixel(tab, b.x, b.y), '#e6e6e6'), 'lane 1 is drawn');
    await shot(tab, 'overlaps');
    await tab.close();
  },

  async untrusted_text_stays_text() {
    // Markup in the title (the file's name, which also holds the page
    // template's markers), names and files, a line separator that ends a
    // JavaScript string, and bytes that are not UTF-8.
    const title = '<b>&amp;"hostile"\'<script>@DATA@@TITLE@';
    const csv = path.join(work, `${title}.csv`);
    const file = '/media/</script><script>window.pwned=1</script><img src=x onerror="window.pwned=2">.mxf';
    fs.writeFileSync(csv, Buffer.concat([
      Buffer.from(`name,file,in,out\n"<b>&amp;",${file},0,100\n"A""'\u2028",/media/a.mxf,0,50\n`),
      Buffer.from('B,/media/'), Buffer.from([0xff, 0xfe, 0xe2, 0x80]), Buffer.from('.mxf,0,30\n')]));
    const list = listOf(csv, '--spacing', '10');
    const tab = await open(page(csv, 'hostile', '--spacing', '10'));
    equal(await tab.evaluate(() => window.pwned), undefined, 'no script ran from the data');
    equal(await tab.evaluate(() => document.querySelectorAll('img, b').length), 0, 'no element came from the data');
    await expectSummary(tab, list, 'hostile');
    equal(await tab.title(), `${title} · reelbin timeline`, 'a title with markup');
    equal(await text(tab, 'h1'), title, 'a heading with markup');
    for (const row of list.rows) {
      await search(tab, row.name.slice(0, 3));
      const p = await barPoint(tab, row.tlIn, row.tlOut);
      expectFields(await fieldsAt(tab, p.x, p.y), row, `the clip ${JSON.stringify(row.name)}`);
    }
    equal(list.rows.find((r) => r.name === 'B').file, '/media/\ufffd\ufffd\ufffd.mxf', 'bytes that are not UTF-8 show as U+FFFD');
    await tab.close();
  },

  async drop_frame_timecodes_match_the_list() {
    // Clips past the tenth minute, shown at 30 fps drop frame as the
    // tool's list shows them.
    const csv = path.join(work, 'drop.csv');
    let rows = 'name,file,in,out\n';
    for (let i = 0; i < 20; i++) rows += `D${String(i).padStart(2, '0')},/media/d${i}.mxf,0,${1000 + i * 37}\n`;
    fs.writeFileSync(csv, rows);
    const frames = listOf(csv);
    const shown = reelbin('list', csv, '--drop-frame').trimEnd().split('\n').slice(1, -1).map((line) => line.trim().split(/\s+/));
    const tab = await open(page(csv, 'drop', '--drop-frame'));
    check((await text(tab, '#span')).startsWith(`${shown[0][4]} to ${shown[shown.length - 1][5]} `), `drop-frame span: ${await text(tab, '#span')}`);
    for (let i = 0; i < frames.rows.length; i += 3) {
      await search(tab, frames.rows[i].name);
      const fields = await tab.evaluate(() => [...document.querySelectorAll('#info dd')].map((dd) => dd.textContent.split(' ')[0]));
      const [, srcIn, srcOut, tlIn, tlOut, dur] = fields;
      equal([srcIn, srcOut, tlIn, tlOut, dur].join(' '), shown[i].slice(2, 7).join(' '), `${frames.rows[i].name} at drop frame`);
    }
    await tab.close();
  },

  async edl_keeps_its_record_start() {
    // An EDL's own record start: the ruler, the span and the clips' timeline
    // points read as the record timecodes of its events.
    const edl = path.join(path.resolve(args.samples), 'evening-bulletin.edl');
    const events = fs.readFileSync(edl, 'utf8').split('\n').map((line) => line.split(/ +/))
      .filter((w) => /^\d{3}$/.test(w[0])).map((w) => ({ name: w[1], recordIn: w[6], recordOut: w[7] }));
    const list = listOf(edl);
    const tab = await open(page(edl, 'edl'));
    const span = await text(tab, '#span');
    check(span.startsWith(`${events[0].recordIn} to ${events[events.length - 1].recordOut} `), `the EDL's span: ${span}`);
    for (const event of events) {
      const row = list.rows.find((r) => r.name === event.name);
      await search(tab, event.name);
      await tab.focus('#timeline');
      await tab.keyboard.press('Escape');
      const p = await barPoint(tab, row.tlIn, row.tlOut);
      const fields = await fieldsAt(tab, p.x, p.y);
      equal(fields.heading, event.name, `the event ${event.name} under the pointer`);
      // Special clips stay out of EDLs, so none of these is one.
      equal(fields.Mark, '0 (not marked)', `${event.name}'s mark`);
      equal(`${fields['Timeline in']} ${fields['Timeline out']}`,
        `${event.recordIn} (frame ${grouped(row.tlIn)}) ${event.recordOut} (frame ${grouped(row.tlOut)})`, `${event.name}'s record points`);
    }
    await tab.keyboard.press('0');
    await shot(tab, 'edl');
    await tab.close();
  },

  async small_lists_load() {
    // No clip, one clip, a clip of no frames, and a list out of timeline
    // order (the layout off): the page loads, says so, answers its
    // controls, and shows each clip's fields where it lies.
    const lists = [
      ['none', '', []],
      ['one', 'ONE,/media/one.mxf,0,1\n', []],
      ['empty-clip', 'NIL,/media/nil.mxf,5,5\nTWO,/media/two.mxf,0,30\n', []],
      ['layout-off', 'B,/media/b.mxf,0,100\nA,/media/a.mxf,0,50\nC,/media/c.mxf,0,10\n', ['--spacing', '10692000']],
    ];
    for (const [name, body, options] of lists) {
      const csv = path.join(work, `${name}.csv`);
      fs.writeFileSync(csv, `name,file,in,out\n${body}`);
      const list = listOf(csv, ...options);
      const tab = await open(page(csv, name, ...options));
      await expectSummary(tab, list, name);
      await tab.focus('#timeline');
      for (const key of ['+', '-', 'ArrowLeft', ']', '[', '0', 'Escape']) await tab.keyboard.press(key);
      for (const row of list.rows.filter((r) => r.dur > 0)) {
        await search(tab, row.name);
        await tab.focus('#timeline');
        await tab.keyboard.press('Escape');
        // Clips that overlap lie in different lanes: one of them shows it.
        const lanes = Number((/· (\d+) lanes$/.exec(await text(tab, '#rate')) || [0, 1])[1]);
        let fields = null;
        for (let lane = 0; lane < lanes && !(fields && fields.heading === row.name); lane++) {
          const p = await barPoint(tab, row.tlIn, row.tlOut, lane);
          fields = await fieldsAt(tab, p.x, p.y);
          // Clips stacked on one another: pick it from the list there.
          if (/ clips in this pixel$/.test(fields.heading)) {
            await tab.mouse.click(p.x, p.y);
            await tab.evaluate((name) => [...document.querySelectorAll('#info ol.under button')]
              .find((b) => b.textContent.startsWith(`${name} · `))?.click(), row.name);
            fields = await tab.evaluate(() => {
              const out = { heading: document.querySelector('#info h2').firstChild.textContent };
              for (const dt of document.querySelectorAll('#info dt')) out[dt.textContent] = dt.nextElementSibling.textContent;
              return out;
            });
            await tab.keyboard.press('Escape');
          }
        }
        expectFields(fields, row, `${name}: ${row.name}`);
      }
      await tab.close();
    }
  },

  async piled_clips_draw_per_pixel() {
    // Clips clamped at the timeline's end stack on one frame. However many
    // the view holds, a drawing is a few shapes a pixel column of a lane, and
    // the stack is one shape that says how many it holds.
    const input = pastTheEnd(10000);
    const list = listOf(input, '--fps', '25');
    const stacked = list.rows.filter((r) => r.tlIn <= LIMIT && LIMIT < r.tlOut).length;
    check(stacked > 5000, `most clips stack at the end: ${stacked}`);
    const tab = await open(page(input, 'past-the-end', '--fps', '25'));
    const budget = async (what) => {
      const v = await view(tab);
      const items = await tab.evaluate(() => window.reelbinViewer.stats.items);
      check(items <= 3 * 8 * v.width, `${what}: ${items} shapes for ${v.width} pixels`);
    };
    await budget('the whole list');
    for (let k = 0; k < 30; k++) {
      await wheelAt(tab, LIMIT + 0.5, -400);
      await budget(`zoom step ${k} about the stack`);
    }
    const v = await view(tab);
    check(v.scale >= 90, `zoomed in to a frame: ${v.scale} px a frame`);
    const labels = await tab.evaluate(() => window.reelbinViewer.stats.labels.map((l) => l.text));
    check(labels.includes(`${grouped(stacked)} clips`) || labels.includes(grouped(stacked)),
      `the stack says it holds ${stacked} clips: ${labels}`);
    await shot(tab, 'past-the-end-1-stack');
    await tab.focus('#timeline');
    for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowRight', '-', '-', '+']) {
      await tab.keyboard.press(key);
      await budget(`after ${key}`);
    }
    await search(tab, list.rows[list.rows.length - 3].name);
    await budget('a search step into the stack');
    await tab.close();
  },

  async clamped_clips_are_marked() {
    // The load's notice of clamped clips, the lanes of the clips that fit
    // (one), and a band where the clamped ones stack.
    const input = pastTheEnd(10000);
    const said = stderrOf('list', input, '--fps', '25').find((line) => line.includes('clamped'));
    check(said !== undefined, 'the load says clips were clamped');
    const clamped = Number(/(\d+) clips clamped/.exec(said)[1]);
    const tab = await open(page(input, 'past-the-end', '--fps', '25'));
    equal(await text(tab, '#notice'), said.replace(/^.*?:\d+: /, ''), 'the clamped notice');
    const rate = await text(tab, '#rate');
    equal(rate, `25 fps · ${grouped(clamped)} clips stacked at the timeline's end`, 'the summary counts lanes without the stack');
    const labels = await tab.evaluate(() => window.reelbinViewer.stats.labels.map((l) => l.text));
    check(labels.includes(`${grouped(clamped)} clamped at the timeline's end`), `the band is named: ${labels}`);
    const p = await barPoint(tab, LIMIT, LIMIT + 1);
    let edge = false, band = false;
    for (let dx = -8; dx <= 8; dx++) {
      if (near(await pixel(tab, p.x + dx, p.y - 20), '#c0392b')) edge = true;
      const c = await pixel(tab, p.x + dx, p.y + 10);
      if (c[0] > c[1] + 20 && c[0] > c[2] + 20) band = true;
    }
    check(edge, 'a red edge where the stack begins');
    check(band, 'a red band over the lanes where the stack lies');
    await shot(tab, 'past-the-end-2-whole');
    await tab.close();
  },

  async stacked_clips_can_each_be_reached() {
    // Thirty clips of 100 frames, each starting 10 frames after the one
    // before: ten deep, past the eight lanes there are. Every clip over a
    // frame shows under the pointer in some lane, and a click keeps the
    // list of a stack to pick one from.
    const csv = path.join(work, 'ten-deep.csv');
    let body = 'name,file,in,out\n';
    for (let i = 0; i < 30; i++) body += `S${String(i).padStart(2, '0')},/media/deep/s${i}.mxf,0,100\n`;
    fs.writeFileSync(csv, body);
    const list = listOf(csv, '--spacing', '-90');
    const tab = await open(page(csv, 'ten-deep', '--spacing', '-90'));
    check((await text(tab, '#rate')).endsWith('· 8 lanes'), `eight lanes: ${await text(tab, '#rate')}`);
    const namesUnder = async (f, lane) => {
      const v = await view(tab);
      const fields = await fieldsAt(tab, v.left + (f - v.frame0) * v.scale, v.top + 40 + lane * 30 + 12);
      if (/^\d+ clips in this pixel$/.test(fields.heading)) {
        return tab.evaluate(() => [...document.querySelectorAll('#info ol.under button')].map((b) => b.textContent.split(' · ')[0]));
      }
      return fields.heading === 'Gap' || fields.heading === 'Nothing here' ? [] : [fields.heading];
    };
    for (const f of [95.5, 150.5, 205.5, 260.5]) {
      const seen = [];
      for (let lane = 0; lane < 8; lane++) seen.push(...await namesUnder(f, lane));
      const expected = list.rows.filter((r) => r.tlIn <= f && f < r.tlOut).map((r) => r.name);
      equal(seen.sort().join(' '), expected.sort().join(' '), `the clips over frame ${f}`);
    }
    // The last lane stacks the clips past the seventh: click, then pick.
    const v = await view(tab);
    const x = v.left + (150.5 - v.frame0) * v.scale, y = v.top + 40 + 7 * 30 + 12;
    await tab.mouse.click(x, y);
    const listed = await tab.evaluate(() => [...document.querySelectorAll('#info ol.under button')].map((b) => b.textContent.split(' · ')[0]));
    check(listed.length >= 2, `a stack in the last lane lists its clips: ${listed}`);
    await shot(tab, 'ten-deep-1-stack');
    const pick = listed[listed.length - 1];
    await tab.evaluate((name) => [...document.querySelectorAll('#info ol.under button')].find((b) => b.textContent.startsWith(`${name} `)).click(), pick);
    const fields = await tab.evaluate(() => {
      const out = { heading: document.querySelector('#info h2').firstChild.textContent };
      for (const dt of document.querySelectorAll('#info dt')) out[dt.textContent] = dt.nextElementSibling.textContent;
      return out;
    });
    expectFields(fields, list.rows.find((r) => r.name === pick), `${pick} picked from the stack`);
    await tab.close();
  },

  async load_notices_show_in_the_page() {
    // An EDL's dissolves, wipes, record order and renames: the page lists
    // what the tool says on standard error, line for line.
    const edl = path.join(path.resolve(args.samples), 'edl', 'every-feature.edl');
    const out = path.join(work, 'every-feature.html');
    const said = stderrOf('timeline', edl, '-o', out);
    check(said.some((line) => line.includes('dissolve')) && said.some((line) => line.includes('record order')),
      `the sample has dissolves and record order: ${said.join(' | ')}`);
    const tab = await open(out);
    const shownNotices = await tab.evaluate(() => [...document.querySelectorAll('#load-notices li')].map((li) => li.textContent));
    equal(shownNotices.join('\n'), said.join('\n'), 'the load\'s notices in the page');
    equal(await text(tab, '#load-said'), `What the load said: ${said.length} notices`, 'how many notices');
    check(await tab.evaluate(() => document.getElementById('load').open), 'notices of what was not applied show at once');
    await shot(tab, 'edl-notices');
    await tab.close();
  },

  async gaps_are_the_pointers_lanes() {
    // Clips overlapping by 50 frames alternate between two lanes; a gap
    // under the pointer runs from its lane's clip before to its lane's next.
    const list = listOf(sample, '--spacing', '-50');
    const tab = await open(page(sample, 'overlaps', '--spacing', '-50'));
    const v = await view(tab);
    const starts = new Set(list.rows.map((r) => r.tlIn)), ends = new Set(list.rows.map((r) => r.tlOut));
    let gaps = 0;
    for (const lane of [0, 1]) {
      for (let x = 20; x < v.width - 20; x += 9) {
        const fields = await fieldsAt(tab, v.left + x, v.top + 40 + lane * 30 + 12);
        if (fields.heading !== 'Gap') continue;
        const f = v.frame0 + x / v.scale;
        const m = /^Gap([\d,]+) frames? from (\S+) to (\S+?)(,|$)/.exec(fields.text);
        if (!m) { check(false, `a gap's text: ${fields.text}`); continue; }
        gaps++;
        const [from, to] = [framesOf(m[2]), framesOf(m[3])];
        check(from <= f + 1 / v.scale && f - 1 / v.scale <= to, `lane ${lane} at frame ${f.toFixed(0)}: ${fields.text}`);
        equal(Number(m[1].replace(/,/g, '')), to - from, `the gap's length at frame ${f.toFixed(0)}`);
        check((ends.has(from) || from === list.start) && (starts.has(to) || to === list.end),
          `a gap from a clip's end, or the list's start, to a clip's start, or the list's end: ${fields.text}`);
      }
    }
    check(gaps > 10, `the pointer met gaps in both lanes: ${gaps}`);
    await tab.close();
  },

  async escape_in_find_lets_go() {
    const list = listOf(sample);
    const tab = await open(page(sample, 'sample'));
    await search(tab, 'WEATHER');
    check(await tab.evaluate(() => document.querySelector('#info .pinned') !== null), 'a match is pinned');
    await tab.keyboard.press('Escape');
    equal(await tab.$eval('#search', (e) => e.value), '', 'Escape clears the box');
    check(await tab.evaluate(() => document.querySelector('#info .pinned') === null), 'Escape in the box lets go of the match');
    const other = list.rows.find((r) => r.name === 'WEATHERA');
    const p = await barPoint(tab, other.tlIn, other.tlOut);
    expectFields(await fieldsAt(tab, p.x, p.y), other, 'the pointer shows another clip after Escape');
    await tab.close();
  },

  async fields_stay_in_view() {
    // Eight lanes, and the clip's fields beside them in view at both sizes.
    const csv = path.join(work, 'ten-deep.csv');
    let body = 'name,file,in,out\n';
    for (let i = 0; i < 30; i++) body += `S${String(i).padStart(2, '0')},/media/deep/s${i}.mxf,0,100\n`;
    fs.writeFileSync(csv, body);
    const list = listOf(csv, '--spacing', '-90');
    for (const [width, height] of [[1280, 720], [1600, 900]]) {
      const tab = await open(page(csv, 'ten-deep', '--spacing', '-90'), width, height);
      const row = list.rows[0];
      const p = await barPoint(tab, row.tlIn, row.tlIn + 5);
      const fields = await fieldsAt(tab, p.x, p.y);
      expectFields(fields, row, `${width}x${height}: the first clip`);
      equal(fields.Created, undefined, 'a list without creation times shows none');
      const box = await tab.evaluate(() => {
        const dd = [...document.querySelectorAll('#info dt')].find((dt) => dt.textContent === 'Clip').nextElementSibling;
        const r = dd.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, right: r.right };
      });
      check(box.top >= 0 && box.bottom <= height && box.right <= width, `${width}x${height}: the Clip field lies in view: ${JSON.stringify(box)}`);
      await shot(tab, `ten-deep-${width}`);
      await tab.close();
    }
  },

  async created_times_show_exactly() {
    // A file time (100 ns ticks since 1601) reads as its date; every value,
    // past 2^53 too, shows as the list has it.
    const csv = path.join(work, 'created.csv');
    const times = { A: '133594528890000000', B: '9007199254740993', C: '1798815600' };
    fs.writeFileSync(csv, `name,file,in,out,created\n${Object.entries(times).map(([n, t]) => `${n},/media/${n}.mxf,0,900,${t}`).join('\n')}\n`);
    const list = listOf(csv);
    const tab = await open(page(csv, 'created'));
    const shown = {};
    for (const row of list.rows) {
      const p = await barPoint(tab, row.tlIn, row.tlIn + 5);
      shown[row.name] = (await fieldsAt(tab, p.x, p.y)).Created;
    }
    equal(shown.A, `${times.A} (2024-05-06 07:08:09 UTC)`, 'a file time and its date');
    equal(shown.B, times.B, 'a value past 2^53, exactly');
    equal(shown.C, times.C, 'a number that is no file time from 1980 on');
    await tab.close();
  },

  async hidden_characters_show_escaped() {
    // A right-to-left override and a zero-width space, in names and a file.
    const cases = [
      ['A\u202eB', '/media/\u202egnp.exe', 'A\\u202EB', '/media/\\u202Egnp.exe'],
      ['Z\u200bW', '/media/z\u200b.mxf', 'Z\\u200BW', '/media/z\\u200B.mxf'],
      ['PLAIN', '/media/plain.mxf', 'PLAIN', '/media/plain.mxf'],
    ];
    const csv = path.join(work, 'hidden-\u202eeulav.csv');  // the file's name is the page's title
    fs.writeFileSync(csv, `name,file,in,out\n${cases.map(([name, file]) => `${name},${file},0,900`).join('\n')}\n`);
    const list = listOf(csv, '--spacing', '30');
    const tab = await open(page(csv, 'hidden', '--spacing', '30'));
    const labels = await tab.evaluate(() => window.reelbinViewer.stats.labels.map((l) => l.text));
    equal(await tab.title(), 'hidden-\\u202Eeulav · reelbin timeline', 'the title, escaped');
    equal(await text(tab, 'h1'), 'hidden-\\u202Eeulav', 'the heading, escaped');
    for (const [name, file, shownName, shownFile] of cases) {
      const row = list.rows.find((r) => r.name === name);
      check(row && row.file === file, `the list holds ${JSON.stringify(name)}`);
      if (!row) continue;
      const p = await barPoint(tab, row.tlIn, row.tlOut);
      const fields = await fieldsAt(tab, p.x, p.y);
      equal(fields.heading, shownName, `the name ${JSON.stringify(name)}`);
      equal(fields.File, shownFile, `the file ${JSON.stringify(file)}`);
      check(labels.includes(shownName), `the canvas shows ${shownName}: ${labels}`);
    }
    await shot(tab, 'hidden-characters');
    await tab.close();
  },

  async names_readable_at_the_overview() {
    // The sample and a 58-clip rundown, whole: every name can be read, on
    // its bar (whole or cut with an ellipsis) or in the list of clips in view.
    const csv = path.join(work, 'rundown.csv');
    let body = 'name,file,in,out\n';
    for (let i = 0; i < 58; i++) body += `RUN${String(i).padStart(2, '0')}X,/media/rundown/item-${i}.mxf,0,${150 + ((i * 37) % 400)}\n`;
    fs.writeFileSync(csv, body);
    for (const [input, name] of [[sample, 'sample'], [csv, 'rundown']]) {
      const list = listOf(input);
      const tab = await open(page(input, name));
      const labels = await tab.evaluate(() => window.reelbinViewer.stats.labels.map((l) => l.text));
      const listed = await tab.evaluate(() => [...document.querySelectorAll('#in-view button')].map((b) => b.textContent));
      const names = list.rows.map((r) => r.name);
      equal(listed.join(' '), names.join(' '), `${name}: every clip in the list of clips in view`);
      for (const label of labels) {
        check(names.includes(label) || (label.endsWith('…') && names.some((n) => n.startsWith(label.slice(0, -1)))),
          `${name}: a label is a name or its start: ${label}`);
      }
      await shot(tab, `${name}-overview`);
      await tab.close();
    }
  },

  async search_any_part_any_case() {
    const list = listOf(sample);
    const tab = await open(page(sample, 'sample'));
    const queries = ['wea', 'WEA', 'forecast-map', 'NEWS', 'news/', '.MOV'];
    for (const query of queries) {
      const expected = matchesOf(list, query).map((r) => r.name);
      await search(tab, query);
      if (!expected.length) { equal(await text(tab, '#matches'), `no clip name or file holds “${query}”`, query); continue; }
      equal(await text(tab, '#matches'), `1 of ${expected.length} match${expected.length === 1 ? '' : 'es'}`, `${query}: matches`);
      const seen = [];
      for (let k = 0; k < expected.length; k++) {
        seen.push(await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent));
        await tab.keyboard.press('Enter');
      }
      equal(seen.join(' '), expected.join(' '), `${query}: Enter steps through the matches`);
    }
    await search(tab, 'nosuch');
    equal(await text(tab, '#matches'), 'no clip name or file holds “nosuch”', 'a query that matches nothing');
    await tab.close();
  },

  async ruler_marks_every_frame() {
    const tab = await open(page(sample, 'sample'));
    await tab.focus('#timeline');
    for (let k = 0; k < 40; k++) await tab.keyboard.press('+');
    const v = await view(tab);
    check(v.scale >= 90, `zoomed in all the way: ${v.scale} px a frame`);
    const missing = [];
    for (let r = Math.ceil(v.frame0); r <= v.frame0 + v.width / v.scale; r++) {
      const x = Math.round((r - v.frame0) * v.scale);
      if (x < 1 || x > v.width - 2) continue;
      if (!near(await pixel(tab, v.left + x, v.top + 25), '#1a1a1a')) missing.push(r);
    }
    equal(missing.join(' '), '', 'a tick at every frame');
    await shot(tab, 'ruler-frames');
    await tab.close();
  },

  async playhead_and_go_to_timecode() {
    // An EDL's record timecodes: typed into Go to, the view centres on the
    // event's first frame and the playhead reads it; a frame count goes to
    // that timeline frame.
    const edl = path.join(path.resolve(args.samples), 'evening-bulletin.edl');
    const events = fs.readFileSync(edl, 'utf8').split('\n').map((line) => line.split(/ +/))
      .filter((w) => /^\d{3}$/.test(w[0])).map((w) => ({ name: w[1], recordIn: w[6] }));
    const list = listOf(edl);
    const tab = await open(page(edl, 'edl'));
    await tab.focus('#timeline');
    for (let k = 0; k < 5; k++) await tab.keyboard.press('+');
    const middle = async () => { const v = await view(tab); return v.frame0 + v.width / 2 / v.scale; };
    for (const event of [events[1], events[events.length - 1]]) {
      const row = list.rows.find((r) => r.name === event.name);
      await tab.click('#goto', { clickCount: 3 });
      await tab.keyboard.type(event.recordIn);
      await tab.keyboard.press('Enter');
      check(Math.abs((await middle()) - row.tlIn) < 0.01, `${event.recordIn} centres on ${row.name}'s frame ${row.tlIn}: ${await middle()}`);
      equal(await text(tab, '#playhead'), event.recordIn, `the playhead at ${event.recordIn}`);
      await tab.click('#goto', { clickCount: 3 });
      await tab.keyboard.type(String(row.tlOut));
      await tab.keyboard.press('Enter');
      check(Math.abs((await middle()) - row.tlOut) < 0.01, `frame ${row.tlOut} centres there: ${await middle()}`);
    }
    await tab.click('#goto', { clickCount: 3 });
    await tab.keyboard.type('25:61:00:00');
    await tab.keyboard.press('Enter');
    equal(await text(tab, '#goto-status'), 'not a timecode or a frame count: “25:61:00:00”', 'a timecode that is none');
    // The playhead follows the pointer.
    const row = list.rows[2];
    await tab.keyboard.press('Escape');
    await tab.focus('#timeline');
    await tab.keyboard.press('0');
    const v = await view(tab);
    const x = Math.round(v.left + (row.tlIn + 0.5 - v.frame0) * v.scale);
    await tab.mouse.move(x, v.top + 52);
    const under = Math.floor(v.frame0 + (x - v.left) / v.scale);
    const start = framesOf(events[0].recordIn) - list.rows.find((r) => r.name === events[0].name).tlIn;
    equal(await text(tab, '#playhead'), timecode(start + under), 'the playhead under the pointer');
    await shot(tab, 'edl-go-to');
    await tab.close();
  },

  async deep_link_keeps_the_view() {
    const tab = await open(page(sample, 'sample'));
    await search(tab, 'FLOODS');
    await tab.focus('#timeline');
    await tab.keyboard.press('+');
    await tab.keyboard.press('ArrowRight');
    await new Promise((done) => setTimeout(done, 400));
    const before = await view(tab);
    const hash = await tab.evaluate(() => location.hash);
    check(/^#at=[\d.]+&span=[\d.]+&pin=FLOODS$/.test(hash), `the address keeps the view: ${hash}`);
    const again = await open(page(sample, 'sample'), 1280, 720, hash);
    const after = await view(again);
    check(Math.abs(after.scale / before.scale - 1) < 1e-3 && Math.abs(after.frame0 - before.frame0) * after.scale < 1,
      `the link opens the same view: ${JSON.stringify(before)} ${JSON.stringify(after)}`);
    const pinnedName = await again.evaluate(() => document.querySelector('#info h2').firstChild.textContent);
    equal(pinnedName, 'FLOODS', 'the link pins the same clip');
    check(await again.evaluate(() => document.querySelector('#info .pinned') !== null), 'and it is pinned');
    await tab.close();
    await again.close();
  },

  async marked_and_special_steps() {
    // M steps through the marked clips, S through the special ones, in
    // timeline order; Shift steps back; Z zooms to the pinned clip.
    const list = listOf(sample);
    const marked = fs.readFileSync(sample, 'utf8').split('\n').filter((l) => l && !l.startsWith('#')).slice(1)
      .map((l) => l.split(',')).filter((w) => w[6] && Number(w[6]) !== 0).map((w) => w[0]);
    const byTime = [...list.rows].sort((a, b) => a.tlIn - b.tlIn);
    const tab = await open(page(sample, 'sample'));
    await tab.focus('#timeline');
    await tab.keyboard.press('Home');
    const pinnedName = () => tab.evaluate(() => document.querySelector('#info h2')?.firstChild?.textContent ?? '');
    for (const [key, expected] of [['m', byTime.filter((r) => marked.includes(r.name))], ['s', byTime.filter((r) => r.name.startsWith('::'))]]) {
      await tab.keyboard.press('Escape');
      await tab.keyboard.press('0');
      await tab.keyboard.press('Home');
      const seen = [];
      for (let k = 0; k < expected.length; k++) { await tab.keyboard.press(key); seen.push(await pinnedName()); }
      equal(seen.join(' '), expected.map((r) => r.name).join(' '), `${key} steps through them`);
      await tab.keyboard.press(key);
      equal(await text(tab, '#goto-status'), `no further ${key === 'm' ? 'marked' : 'special'} clip`, `${key} past the last`);
      if (expected.length > 1) {
        await tab.keyboard.down('Shift');
        await tab.keyboard.press(key.toUpperCase());
        await tab.keyboard.up('Shift');
        equal(await pinnedName(), expected[expected.length - 2].name, `Shift+${key} steps back`);
      }
    }
    check(marked.length > 0, 'the sample has marked clips');
    const name = await pinnedName();
    const pinnedRow = list.rows.find((r) => r.name === name);
    await tab.keyboard.press('0');
    const whole = await view(tab);
    await tab.keyboard.press('z');
    const v = await view(tab);
    check(pinnedRow && v.frame0 <= pinnedRow.tlIn && pinnedRow.tlOut <= v.frame0 + v.width / v.scale && v.scale > 4 * whole.scale,
      `Z zooms to the pinned clip ${name}: ${JSON.stringify(v)}`);
    await tab.close();
  },

  async copy_list_help_theme_png() {
    const list = listOf(sample);
    const tab = await open(page(sample, 'sample'));
    // Copy: the fields as text, and a selected heading without its badge.
    await search(tab, 'WEATHERA');
    await tab.evaluate(() => { window.copied = null; navigator.clipboard.writeText = (t) => { window.copied = t; return Promise.resolve(); }; });
    await tab.focus('#timeline');
    await tab.keyboard.press('c');
    const row = list.rows.find((r) => r.name === 'WEATHERA');
    const copied = await tab.evaluate(() => window.copied);
    equal((copied || '').split('\n').slice(0, 4).join('\n'),
      `Name: WEATHERA\nFile: ${row.file}\nSource in: ${timecode(row.srcIn)} (frame ${grouped(row.srcIn)})\nSource out: ${timecode(row.srcOut)} (frame ${grouped(row.srcOut)})`,
      'C copies the fields as text');
    // The sample's row of that file gives its creation time.
    const created = fs.readFileSync(sample, 'utf8').split('\n').map((l) => l.split(',')).find((w) => w[1] === row.file)[5];
    // A number that is no file time of the clip space's own shows as it is.
    check((copied || '').includes(`\nCreated: ${created}\n`), `WEATHERA's creation time ${created}: ${copied}`);
    const selected = await tab.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('#info h2'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return getSelection().toString();
    });
    equal(selected, 'WEATHERA', 'a selected heading copies as the name alone');
    // The matches as a list: a click goes to one.
    await search(tab, 'wea');
    const expected = matchesOf(list, 'wea').map((r) => r.name);
    const listed = await tab.evaluate(() => [...document.querySelectorAll('#match-list button')].map((b) => b.textContent.split(' · ')[0]));
    equal(listed.join(' '), expected.join(' '), 'the matches listed');
    await tab.click(`#match-list button[data-match="${expected.length - 1}"]`);
    equal(await text(tab, '#matches'), `${expected.length} of ${expected.length} matches`, 'a listed match clicked');
    equal(await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent), expected[expected.length - 1], 'and pinned');
    // ? lists the shortcuts.
    await tab.focus('#timeline');
    await tab.keyboard.press('?');
    check(await tab.evaluate(() => document.getElementById('help').open), '? opens the shortcuts');
    const keys = await tab.evaluate(() => [...document.querySelectorAll('#shortcuts dt')].map((dt) => dt.textContent));
    for (const key of ['[ ]', 'M, Shift+M', 'Z', 'G', '?']) check(keys.includes(key), `the shortcuts name ${key}`);
    await shot(tab, 'sample-help');
    await tab.keyboard.press('Escape');
    check(!(await tab.evaluate(() => document.getElementById('help').open)), 'Escape closes the shortcuts');
    // PNG: the view as a picture file.
    const saved = await tab.evaluate(() => new Promise((done) => {
      HTMLAnchorElement.prototype.click = function click() { done({ href: this.href.slice(0, 22), download: this.download, size: this.href.length }); };
      document.getElementById('export').click();
    }));
    equal(saved.href, 'data:image/png;base64,', 'PNG saves a PNG');
    check(saved.download.endsWith('.png') && saved.size > 1000, `a PNG file of the view: ${saved.download}, ${saved.size}`);
    await tab.close();
    // The dark theme follows the system.
    const darkTab = await browser.newPage();
    await darkTab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await darkTab.setViewport({ width: 1280, height: 720 });
    await darkTab.goto(`file://${page(sample, 'sample')}`);
    await darkTab.waitForFunction(() => window.reelbinViewer && window.reelbinViewer.stats.firstPaint > 0);
    const back = await darkTab.evaluate(() => getComputedStyle(document.body).backgroundColor);
    equal(back, 'rgb(18, 18, 18)', 'a dark page');
    const v = await view(darkTab);
    check(near(await pixel(darkTab, v.left + 5, v.top + 20), '#1e1e1e'), 'a dark ruler');
    await shot(darkTab, 'sample-dark');
    await darkTab.close();
  },

  async overview_and_region_zoom() {
    // The overview strip moves the view: a click centres it, a drag of its
    // box carries it. A drag along the ruler zooms to the region it spans.
    const list = listOf(sample);
    const tab = await open(page(sample, 'sample'));
    const strip = async () => tab.evaluate(() => {
      const s = document.getElementById('overview');
      const r = s.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const middle = async () => { const v = await view(tab); return v.frame0 + v.width / 2 / v.scale; };
    const o = await strip();
    const perPixel = (list.end - list.start) / (o.width - 24);
    await tab.focus('#timeline');
    for (let k = 0; k < 4; k++) await tab.keyboard.press('+');
    const floods = list.rows.find((r) => r.name === 'FLOODS');
    const at = (floods.tlIn + floods.tlOut) / 2;
    await tab.mouse.click(o.left + 12 + (at - list.start) / perPixel, o.top + o.height / 2);
    check(Math.abs((await middle()) - at) <= perPixel, `a click on the overview centres on FLOODS: ${await middle()} for ${at}`);
    const fields = await fieldsAt(tab, (await barPoint(tab, floods.tlIn, floods.tlOut)).x, (await barPoint(tab, floods.tlIn, floods.tlOut)).y);
    equal(fields.heading, 'FLOODS', 'FLOODS lies in the middle then');
    // Drag the box 100 pixels to the right: the view moves 100 overview
    // pixels' worth of frames.
    const before = await middle();
    const box0 = Number(await tab.$eval('#overview', (s) => s.dataset.box0));
    const box1 = Number(await tab.$eval('#overview', (s) => s.dataset.box1));
    const grab = o.left + (box0 + box1) / 2;
    await tab.mouse.move(grab, o.top + o.height / 2);
    await tab.mouse.down();
    for (let k = 1; k <= 10; k++) await tab.mouse.move(grab + 10 * k, o.top + o.height / 2);
    await tab.mouse.up();
    check(Math.abs((await middle()) - before - 100 * perPixel) <= perPixel, `dragging the box carries the view: ${(await middle()) - before} for ${100 * perPixel}`);
    await shot(tab, 'sample-overview');
    // Home and End: the list's start and end at the zoom there is.
    await tab.focus('#timeline');
    await tab.keyboard.press('End');
    let e = await view(tab);
    const right = e.frame0 + e.width / e.scale;
    check(right >= list.end && (right - list.end) * e.scale <= 13, `End shows the list's end at the right: ${right} for ${list.end}`);
    await tab.keyboard.press('Home');
    e = await view(tab);
    check(e.frame0 <= list.start && (list.start - e.frame0) * e.scale <= 13, `Home shows the list's start at the left: ${e.frame0}`);
    // Drag along the ruler from one clip's start to another's end.
    await tab.keyboard.press('0');
    const [a, b] = [list.rows.find((r) => r.name === 'CULTURE'), list.rows.find((r) => r.name === 'FOOTBALL')];
    const v = await view(tab);
    const xa = Math.round(v.left + (a.tlIn - v.frame0) * v.scale), xb = Math.round(v.left + (b.tlOut - v.frame0) * v.scale);
    await tab.mouse.move(xa, v.top + 15);
    await tab.mouse.down();
    for (let k = 1; k <= 10; k++) await tab.mouse.move(xa + ((xb - xa) * k) / 10, v.top + 15);
    await tab.mouse.up();
    const w = await view(tab);
    const from = v.frame0 + (xa - v.left) / v.scale, to = v.frame0 + (xb - v.left) / v.scale;
    check(Math.abs(w.frame0 - from) * w.scale < 2 && Math.abs(w.frame0 + w.width / w.scale - to) * w.scale < 2,
      `a drag along the ruler shows ${from.toFixed(0)}..${to.toFixed(0)}: ${w.frame0.toFixed(0)}..${(w.frame0 + w.width / w.scale).toFixed(0)}`);
    await tab.close();
  },

  async filter_to_marked_clips() {
    // Marked clips alone: the others faded on the timeline, left out of the
    // clips in view and of the search, and [ ] step from marked to marked.
    const list = listOf(sample);
    const marked = fs.readFileSync(sample, 'utf8').split('\n').filter((l) => l && !l.startsWith('#')).slice(1)
      .map((l) => l.split(',')).filter((w) => w[6] && Number(w[6]) !== 0).map((w) => w[0]);
    const byTime = [...list.rows].sort((a, b) => a.tlIn - b.tlIn).filter((r) => marked.includes(r.name));
    check(byTime.length >= 2, `the sample has marked clips: ${marked}`);
    const tab = await open(page(sample, 'sample'));
    await tab.select('#filter', 'marked');
    equal(await text(tab, '#filter-count'), `${byTime.length} marked clips`, 'the filter counts them');
    const listed = await tab.evaluate(() => [...document.querySelectorAll('#in-view button')].map((b) => b.textContent));
    equal(listed.join(' '), byTime.map((r) => r.name).join(' '), 'the clips in view are the marked ones');
    const plain = list.rows.find((r) => !marked.includes(r.name) && !r.name.startsWith('::') && r.dur > 1500);
    let p = await barPoint(tab, plain.tlIn, plain.tlOut);
    check(near(await pixel(tab, p.x, p.y), '#c3ccd6'), `${plain.name}, not marked, is faded`);
    p = await barPoint(tab, byTime[0].tlIn, byTime[0].tlOut);
    check(near(await pixel(tab, p.x, p.y + 4), '#e69f00'), `${byTime[0].name}, marked, stays orange`);
    await shot(tab, 'sample-marked-only');
    await tab.focus('#timeline');
    const seen = [];
    for (let k = 0; k < byTime.length; k++) {
      await tab.keyboard.press(']');
      seen.push(await tab.evaluate(() => document.querySelector('#info h2').firstChild.textContent));
    }
    equal(seen.join(' '), byTime.map((r) => r.name).join(' '), '] steps through the marked clips');
    await search(tab, 'o');
    const found = matchesOf(list, 'o').filter((r) => marked.includes(r.name));
    equal(await text(tab, '#matches'), `1 of ${found.length} match${found.length === 1 ? '' : 'es'}`, 'the search finds marked clips alone');
    // Keys on the filter's list of options are the list's, not the timeline's.
    const before = await view(tab);
    await tab.focus('#filter');
    await tab.keyboard.press('ArrowRight');
    await tab.keyboard.press('0');
    const after = await view(tab);
    equal(after.frame0, before.frame0, 'keys on the filter leave the view');
    await tab.select('#filter', 'all');
    equal(await text(tab, '#filter-count'), '', 'every clip again');
    await search(tab, 'o');
    equal(await text(tab, '#matches'), `1 of ${matchesOf(list, 'o').length} matches`, 'the search finds every clip again');
    await tab.close();
  },

  async clips_10000() { await largeList(10000); },
  async clips_100000() { await largeList(100000); },
};

async function largeList(n) {
  const input = generated(n);
  const spacing = ['--spacing', n > 20000 ? '40' : '300'];
  const list = listOf(input, ...spacing);
  equal(list.count, n, 'the generated list loads whole');
  check(list.end < 10692000, `the generated list fits the timeline: it ends at ${list.end}`);
  const html = page(input, `clips-${n}`, ...spacing);
  console.log(`clips-${n}.html: ${fs.statSync(html).size} bytes, ${(fs.statSync(html).size / n).toFixed(1)} bytes a clip`);
  const tab = await open(html);
  await expectSummary(tab, list, `${n} clips`);
  await expectFit(tab, list, `${n} clips at load`);
  await shot(tab, `clips-${n}-1-whole`);

  // At the whole list, a pixel holds many clips and says so.
  const middle = list.rows[Math.floor(n / 2)];
  let p = await barPoint(tab, middle.tlIn, middle.tlOut);
  let fields = await fieldsAt(tab, p.x, p.y);
  check(/^[\d,]+ clips in this pixel$/.test(fields.heading), `a pixel of many clips: ${fields.heading}`);
  // One clip in 97 is marked: the columns stay the clips' blue, with the
  // marked share at their foot.
  const top = await pixel(tab, p.x, p.y - 10);
  check(top[2] > top[0] + 60, `a column of mostly unmarked clips is blue: ${top}`);
  let orange = 0, above = 0;
  for (let dx = -20; dx <= 20; dx++) {
    orange += near(await pixel(tab, p.x + dx, p.y + 7), '#e69f00') ? 1 : 0;
    above += near(await pixel(tab, p.x + dx, p.y + 1), '#e69f00') ? 1 : 0;
  }
  check(orange > 0 && above === 0, `the marked share shows as a foot of columns: ${orange} of 41 at the foot, ${above} above it`);

  // The wheel, about a known clip, zooms down to it.
  const known = list.rows[Math.floor(n * 0.7) + 3];
  fields = await wheelTo(tab, known);
  check(fields !== null, `the wheel reached ${known.name}`);
  if (fields) expectFields(fields, known, `${known.name} after wheel zoom`);
  await tab.mouse.wheel({ deltaY: 600 });
  await shot(tab, `clips-${n}-2-zoomed`);

  // The search box finds another, and the keys step to its neighbour.
  const other = list.rows[Math.floor(n * 0.3) + 1];
  await search(tab, other.name);
  equal(await text(tab, '#matches'), '1 of 1 match', `${other.name} matches once`);
  await tab.focus('#timeline');
  await tab.keyboard.press(']');
  const next = list.rows[Math.floor(n * 0.3) + 2];
  await tab.keyboard.press('Escape');
  p = await barPoint(tab, next.tlIn, next.tlOut);
  fields = await fieldsAt(tab, p.x, p.y);
  expectFields(fields, next, `${next.name} after the ] key`);
  await shot(tab, `clips-${n}-3-one-clip`);

  // Fit from there.
  await tab.keyboard.press('0');
  await expectFit(tab, list, `${n} clips after fit`);
  await tab.close();
}

await run(browser, cases);
