// The timeline page's speed in headless Chromium, for two kinds of list at
// 10^4, 10^5 and 10^6 clips:
//   - tidy: 8-character names, a distinct file each, 3 to 8 frames long, all
//     on the timeline;
//   - past the end: 1 to 600 seconds at 25 fps, files in share folders, so
//     that most clips run past the timeline's end and the clip space stacks
//     them at its last frame.
// For each: the HTML's bytes a clip; the tool's time to write the page and,
// as its anchor in the same run, to load the same list and do nothing else
// (`reelbin shell INPUT` with no commands), three of each in turn, so that
// the page's own generation time is the difference of their medians; the first paint (from the start of
// navigation to the end of the first complete drawing); and the median and
// 95th percentile of a pan, a zoom and a search step in the densest views
// (the whole list, and for the list past the end its stack zoomed in to
// single frames), both from the input event's time stamp to the end of
// drawing, which includes the browser's wait for its next frame, and of the
// drawing alone; and as their anchor, the same inputs on a page that draws
// nothing, from the event's time stamp to its handler.
//
//   cmake --build --preset default --target reelbin-cli
//   (cd tests/browser && npm ci)
//   taskset -c 8-11 node bench/viewer/viewer_bench.mjs [--reelbin build/default/bin/reelbin]
//       [--sizes 10000,100000,1000000] [--loads 3] [--kinds tidy,past]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = { reelbin: path.join(repo, 'build/default/bin/reelbin'), sizes: '10000,100000,1000000', loads: '3', kinds: 'tidy,past' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const puppeteer = createRequire(path.join(repo, 'tests/browser/package.json'))('puppeteer-core');
const chromium = process.env.REELBIN_CHROMIUM || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'reelbin-viewer-bench-'));
const LIMIT = 10692000;  // the clip space's last timeline in point

const kinds = {
  tidy: {
    fps: 25,
    spacing: ['--spacing', '2'],
    list(n) {
      const lines = ['name,file,in,out'];
      for (let i = 0; i < n; i++) {
        const id = String(i).padStart(6, '0');
        lines.push(`C${String(i).padStart(7, '0')},/media/news/2026-12-30/evening-bulletin-${id}.mxf,0,${3 + ((i * 7919) % 6)}`);
      }
      return lines;
    },
    query: (n) => `C${String(n - 1).padStart(7, '0').slice(0, 5)}`,
  },
  past: {
    fps: 25,
    spacing: [],
    list(n) {
      const lines = ['name,file,in,out'];
      let seed = 12345;
      for (let i = 0; i < n; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const frames = 25 * (1 + Math.floor((seed / 2147483648) * 599));
        lines.push(`R${String(i).padStart(7, '0')},/media/share${i % 7}/day${i % 30}/take-${i}.mxf,0,${frames}`);
      }
      return lines;
    },
    query: (n) => `R${String(n - 1).padStart(7, '0').slice(0, 5)}`,
  },
};

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => { const v = sorted(values); return v.length ? v[Math.floor(v.length / 2)] : NaN; };
const quantile = (values, q) => { const v = sorted(values); return v.length ? v[Math.min(v.length - 1, Math.floor(v.length * q))] : NaN; };
const seconds = (argv) => {
  const begun = process.hrtime.bigint();
  execFileSync(args.reelbin, argv, { stdio: ['ignore', 'ignore', 'ignore'] });
  return Number(process.hrtime.bigint() - begun) / 1e9;
};

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--headless=new', '--disable-dev-shm-usage', '--no-first-run', '--disable-extensions'],
  protocolTimeout: 300000,
});
const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
console.log(`viewer benchmark: ${cores} cores available, ${os.cpus()[0]?.model ?? 'unknown CPU'}, Chromium ${await browser.version()}`);
console.log('times: page = the timeline command writing the page, load = the same list loaded alone, medians of 3 in turn;');
console.log('redraws in ms, median (p95): from the input event\'s time stamp to the end of drawing / the drawing alone');
console.log('list   clips      B/clip  page s  load s  first paint ms (loads)  view    pan                        zoom                       search step                first search');

const taken = async (tab) => tab.evaluate(() => {
  const s = window.reelbinViewer.stats;
  const out = { frames: s.frames.slice(), draws: s.draws.slice() };
  s.frames.length = 0;
  s.draws.length = 0;
  return out;
});
const both = (t) => `${median(t.frames).toFixed(1)} (${quantile(t.frames, 0.95).toFixed(1)}) / ${median(t.draws).toFixed(1)} (${quantile(t.draws, 0.95).toFixed(1)})`;

async function viewOf(tab) {
  return tab.evaluate(() => {
    const c = document.getElementById('timeline');
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, frame0: Number(c.dataset.frame0), scale: Number(c.dataset.scale) };
  });
}

// 60 drag moves and 60 wheel steps in and out about x.
async function measure(tab, x) {
  const v = await viewOf(tab);
  const y = v.y + 52;
  await taken(tab);
  await tab.mouse.move(x, y);
  await tab.mouse.down();
  for (let k = 0; k < 60; k++) await tab.mouse.move(x + (k % 2 ? 8 : -8), y);
  await tab.mouse.up();
  const pan = await taken(tab);
  for (let k = 0; k < 60; k++) {
    await tab.mouse.move(x, y);
    await tab.mouse.wheel({ deltaY: k % 2 ? 120 : -120 });
  }
  const zoom = await taken(tab);
  return { pan, zoom };
}
async function searchSteps(tab, query) {
  await tab.click('#search', { clickCount: 3 });
  await taken(tab);
  await tab.keyboard.type(query);
  // The first character typed also lowers every name and file once.
  const typed = await taken(tab);
  for (let k = 0; k < 60; k++) await tab.keyboard.press('Enter');
  const steps = await taken(tab);
  await tab.evaluate(() => { const s = document.getElementById('search'); s.value = ''; s.blur(); });
  steps.first = typed.frames[0];
  return steps;
}

// The anchor: a page that draws nothing, whose listeners keep the same
// record, so that what the browser itself takes from an event's time stamp
// to the page's handler shows beside the timeline page's figures.
const anchorPage = `<!DOCTYPE html><html><body style="margin:0"><div id="pad" tabindex="0" style="width:1280px;height:600px"></div><script>
const stats = { frames: [], draws: [], firstPaint: 1 };
window.reelbinViewer = { stats };
const keep = (e) => { stats.frames.push(performance.now() - e.timeStamp); stats.draws.push(0); };
const pad = document.getElementById('pad');
pad.addEventListener('wheel', (e) => { e.preventDefault(); keep(e); }, { passive: false });
pad.addEventListener('pointermove', (e) => { if (e.buttons) keep(e); });
pad.addEventListener('keydown', keep);
</script></body></html>`;

try {
  {
    const html = path.join(scratch, 'anchor.html');
    fs.writeFileSync(html, anchorPage);
    const tab = await browser.newPage();
    await tab.setViewport({ width: 1280, height: 720 });
    await tab.goto(`file://${html}`, { waitUntil: 'load' });
    const y = 300, x = 640;
    await tab.mouse.move(x, y);
    await tab.mouse.down();
    for (let k = 0; k < 60; k++) await tab.mouse.move(x + (k % 2 ? 8 : -8), y);
    await tab.mouse.up();
    const pan = await taken(tab);
    for (let k = 0; k < 60; k++) { await tab.mouse.move(x, y); await tab.mouse.wheel({ deltaY: k % 2 ? 120 : -120 }); }
    const zoom = await taken(tab);
    await tab.focus('#pad');
    for (let k = 0; k < 60; k++) await tab.keyboard.press('Enter');
    const keys = await taken(tab);
    console.log(`${'anchor: an empty page, event to its handler'.padEnd(72)}${both(pan).padEnd(27)}${both(zoom).padEnd(27)}${both(keys)}`);
    await tab.close();
  }
  for (const kindName of args.kinds.split(',')) {
    const kind = kinds[kindName];
    for (const n of args.sizes.split(',').map(Number)) {
      const csv = path.join(scratch, `${kindName}-${n}.csv`);
      fs.writeFileSync(csv, `${kind.list(n).join('\n')}\n`);
      const html = path.join(scratch, `${kindName}-${n}.html`);
      const common = ['--fps', String(kind.fps), ...kind.spacing];
      // Three of each, taken in turn, so that both see the same machine.
      const pageTimes = [], loadTimes = [];
      for (let k = 0; k < 3; k++) {
        pageTimes.push(seconds(['timeline', csv, '-o', html, ...common]));
        loadTimes.push(seconds(['shell', csv, ...common]));
      }
      const pageSeconds = median(pageTimes), loadSeconds = median(loadTimes);
      const bytes = fs.statSync(html).size;
      const paints = [];
      const rows = [];
      for (let load = 0; load < Number(args.loads); load++) {
        const tab = await browser.newPage();
        await tab.setViewport({ width: 1280, height: 720 });
        await tab.goto(`file://${html}`, { waitUntil: 'load', timeout: 300000 });
        await tab.waitForFunction(() => window.reelbinViewer && window.reelbinViewer.stats.firstPaint > 0, { timeout: 300000 });
        paints.push(await tab.evaluate(() => window.reelbinViewer.stats.firstPaint));
        if (load === 0) {
          // The whole list: every clip in view.
          let v = await viewOf(tab);
          const whole = await measure(tab, v.x + v.w / 2);
          await tab.focus('#timeline');
          await tab.keyboard.press('0');
          rows.push(['whole', whole.pan, whole.zoom, await searchSteps(tab, kind.query(n))]);
          if (kindName === 'past') {
            // The stack, zoomed in about its frame to the deepest zoom.
            await tab.focus('#timeline');
            await tab.keyboard.press('0');
            for (let k = 0; k < 40; k++) {
              v = await viewOf(tab);
              await tab.mouse.move(Math.round(v.x + (LIMIT + 0.5 - v.frame0) * v.scale), v.y + 52);
              await tab.mouse.wheel({ deltaY: -400 });
            }
            v = await viewOf(tab);
            const stack = await measure(tab, Math.round(v.x + (LIMIT + 0.5 - v.frame0) * v.scale));
            rows.push(['stack', stack.pan, stack.zoom, await searchSteps(tab, kind.query(n))]);
          }
        }
        await tab.close();
      }
      const head = `${kindName.padEnd(6)} ${String(n).padEnd(10)} ${(bytes / n).toFixed(1).padStart(6)}  ${pageSeconds.toFixed(2).padStart(6)}  ${loadSeconds.toFixed(2).padStart(6)}  ` +
        `${median(paints).toFixed(0).padStart(5)} (${paints.map((p) => p.toFixed(0)).join(', ')})`.padEnd(24);
      rows.forEach(([name, pan, zoom, step], k) => {
        console.log(`${k === 0 ? head : ' '.repeat(head.length)}${name.padEnd(8)}${both(pan).padEnd(27)}${both(zoom).padEnd(27)}${both(step).padEnd(27)}` +
          `${k === 0 && Number.isFinite(step.first) ? step.first.toFixed(0) : ''}`);
      });
    }
  }
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
