// The timeline page's speed in headless Chromium: for lists of 10^4, 10^5
// and 10^6 clips, the HTML's bytes per clip, the first paint (from the start
// of navigation to the end of the first complete drawing, every clip drawn)
// and the redraw after a pan or zoom (from the input event's time stamp to
// the end of drawing), with the machine's core count.
//
//   cmake --build --preset default --target reelbin-cli
//   (cd tests/browser && npm ci)
//   node bench/viewer/viewer_bench.mjs [--reelbin build/default/bin/reelbin] [--sizes 10000,100000,1000000]
//
// Clips have 8-character names and distinct files like
// /media/news/2026-12-30/evening-bulletin-000123.mxf, and are short enough
// for the clip space's timeline (it ends at frame 10692000) to hold them all.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = { reelbin: path.join(repo, 'build/default/bin/reelbin'), sizes: '10000,100000,1000000', loads: '3' };
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const puppeteer = createRequire(path.join(repo, 'tests/browser/package.json'))('puppeteer-core');
const chromium = process.env.REELBIN_CHROMIUM || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'reelbin-viewer-bench-'));

function listOf(n) {
  const lines = ['name,file,in,out'];
  for (let i = 0; i < n; i++) {
    const id = String(i).padStart(6, '0');
    lines.push(`C${String(i).padStart(7, '0')},/media/news/2026-12-30/evening-bulletin-${id}.mxf,0,${3 + ((i * 7919) % 6)}`);
  }
  const file = path.join(scratch, `clips-${n}.csv`);
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
  return file;
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(v.length * q))] : NaN;
};

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--headless=new', '--disable-dev-shm-usage'],
  protocolTimeout: 300000,
});
const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
console.log(`viewer benchmark: ${cores} cores, ${os.cpus()[0]?.model ?? 'unknown CPU'}, Chromium ${await browser.version()}`);
console.log('Redraws: from the input event\'s time stamp to the end of drawing, and the drawing alone, medians (p95) in ms.');
console.log('clips      bytes/clip  first paint ms (loads)   wheel zoom: event / drawing   drag pan: event / drawing   keys: event / drawing');
const taken = async (tab) => tab.evaluate(() => {
  const s = window.reelbinViewer.stats;
  const out = { frames: s.frames.slice(), draws: s.draws.slice() };
  s.frames.length = 0;
  s.draws.length = 0;
  return out;
});
const both = (t) => `${median(t.frames).toFixed(1)} (${quantile(t.frames, 0.95).toFixed(1)}) / ${median(t.draws).toFixed(1)} (${quantile(t.draws, 0.95).toFixed(1)})`;
try {
  for (const n of args.sizes.split(',').map(Number)) {
    const html = path.join(scratch, `clips-${n}.html`);
    execFileSync(args.reelbin, ['timeline', listOf(n), '-o', html, '--spacing', '2'], { stdio: ['ignore', 'ignore', 'inherit'] });
    const bytes = fs.statSync(html).size;
    const paints = [];
    let wheel, drag, keys;
    for (let load = 0; load < Number(args.loads); load++) {
      const tab = await browser.newPage();
      await tab.setViewport({ width: 1280, height: 720 });
      await tab.goto(`file://${html}`, { waitUntil: 'load', timeout: 120000 });
      await tab.waitForFunction(() => window.reelbinViewer && window.reelbinViewer.stats.firstPaint > 0, { timeout: 120000 });
      paints.push(await tab.evaluate(() => window.reelbinViewer.stats.firstPaint));
      if (load === 0) {
        // Zoom in and out about a few points, drag, and pan with the keys;
        // from the whole list down to a few hundred frames.
        const box = await tab.$eval('#timeline', (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width }; });
        const y = box.y + 52;
        for (let k = 0; k < 60; k++) {
          await tab.mouse.move(box.x + box.w * (0.2 + 0.6 * ((k * 37) % 60) / 60), y);
          await tab.mouse.wheel({ deltaY: k % 30 < 15 ? -360 : 360 });
        }
        wheel = await taken(tab);
        await tab.mouse.move(box.x + box.w / 2, y);
        await tab.mouse.down();
        for (let k = 0; k < 60; k++) await tab.mouse.move(box.x + box.w / 2 + (k % 30 < 15 ? -k * 8 : k * 8), y);
        await tab.mouse.up();
        drag = await taken(tab);
        await tab.focus('#timeline');
        await tab.keyboard.press('0');
        for (let k = 0; k < 60; k++) await tab.keyboard.press(['+', 'ArrowRight', 'ArrowLeft', '-'][k % 4]);
        keys = await taken(tab);
      }
      await tab.close();
    }
    console.log(`${String(n).padEnd(10)} ${(bytes / n).toFixed(1).padStart(10)}  ${median(paints).toFixed(0).padStart(6)} (${paints.map((p) => p.toFixed(0)).join(', ')})`.padEnd(47) +
      `${both(wheel).padEnd(30)}${both(drag).padEnd(28)}${both(keys)}`);
  }
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
