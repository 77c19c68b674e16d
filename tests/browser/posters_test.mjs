// The timeline page of `reelbin timeline LIST -o OUT.html --posters` in
// headless Chromium: clips of red, green and blue media and one whose media
// is missing. Each poster is drawn on its clip's bar in its media's colour
// and shown in the clip's fields, the missing one says so, the page asks for
// nothing outside itself and logs no error.
//
//   node posters_test.mjs --reelbin BIN --chromium PATH --work DIR CASE
//
// Without Chromium, the npm packages or the ffmpeg program the case prints
// "SKIPPED: why" and passes, unless REELBIN_BROWSER_TESTS=required (CI).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { args, caseName, check, equal, launch, run, skip, work } from './harness.mjs';


function ffmpeg(...argv) {
  execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', ...argv], { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
}
function reelbin(...argv) {
  return execFileSync(args.reelbin, argv, { cwd: work, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The media, and the list of clips on them: a second in of each.
// FFmpeg's colour names: green is #008000.
const colours = { RED: [255, 0, 0], GREEN: [0, 128, 0], BLUE: [0, 0, 255] };
function makeList() {
  try {
    for (const name of Object.keys(colours)) {
      ffmpeg('-f', 'lavfi', '-i', `color=${name.toLowerCase()}:s=160x90:r=25:d=2`, '-c:v', 'mpeg4', '-q:v', '2',
        `${name.toLowerCase()}.mp4`);
    }
  } catch (error) {
    skip(`the ffmpeg program did not make the media (${error.message.split('\n')[0]})`);
  }
  fs.writeFileSync(path.join(work, 'list.csv'), 'name,file,in,out\n' +
    Object.keys(colours).map((name) => `${name},${name.toLowerCase()}.mp4,25,50\n`).join('') +
    'GONE,gone.mp4,0,25\n');
}

// The laid-out list as `reelbin list --frames` prints it, by name.
function listOf(...argv) {
  const lines = reelbin('list', ...argv, '--frames').trimEnd().split('\n').slice(1, -1);
  return Object.fromEntries(lines.map((line) => {
    const words = line.trim().split(/ +/);
    return [words[0], { tlIn: Number(words[4]), tlOut: Number(words[5]) }];
  }));
}

const browser = await launch();

async function open(file) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 720 });
  tab.setDefaultTimeout(60000);
  await tab.setRequestInterception(true);
  const url = `file://${file}`;
  const requested = [];
  tab.on('request', (request) => {
    // The posters are the page's own bytes (data: URLs); nothing else loads.
    if (request.url() === url || request.url().startsWith('data:image/jpeg;base64,')) {
      request.continue();
    } else {
      requested.push(request.url());
      request.abort();
    }
  });
  tab.on('console', (message) => {
    if (message.type() === 'error') check(false, `console error: ${message.text()}`);
  });
  tab.on('pageerror', (error) => check(false, `page error: ${error.message}`));
  await tab.goto(url, { waitUntil: 'load' });
  await tab.waitForFunction(() => window.reelbinViewer && window.reelbinViewer.stats.firstPaint > 0);
  return { tab, requested };
}

const cases = {
  async posters_show_on_the_bars_and_in_the_fields() {
    makeList();
    const options = ['--fps', '25', '--spacing', '10'];
    let err = '';
    try {
      execFileSync(args.reelbin, ['timeline', 'list.csv', ...options, '--posters', '-o', 'page.html'],
        { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      err = String(error.stderr);
      check(false, `timeline --posters failed: ${err}`);
    }
    const list = listOf('list.csv', ...options);
    const { tab, requested } = await open(path.join(work, 'page.html'));
    // Every poster is drawn once its image has loaded.
    await tab.waitForFunction(() => document.getElementById('timeline').dataset.posters === '3');
    const v = await tab.evaluate(() => {
      const c = document.getElementById('timeline');
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, frame0: Number(c.dataset.frame0), scale: Number(c.dataset.scale) };
    });
    for (const [name, colour] of Object.entries(colours)) {
      // The poster stands at the bar's right end, inside it.
      const x = v.left + (list[name].tlOut - v.frame0) * v.scale - 12;
      const y = v.top + 40 + 12;
      const got = await tab.evaluate((px, py) => {
        const c = document.getElementById('timeline');
        const r = c.getBoundingClientRect();
        const d = c.getContext('2d').getImageData(Math.round((px - r.left) * devicePixelRatio),
          Math.round((py - r.top) * devicePixelRatio), 1, 1).data;
        return [d[0], d[1], d[2]];
      }, x, y);
      check(got.every((value, k) => Math.abs(value - colour[k]) <= 40), `${name}'s poster on its bar: ${got}`);
      // And in its fields, under the pointer.
      await tab.mouse.move(v.left + ((list[name].tlIn + list[name].tlOut) / 2 - v.frame0) * v.scale, y);
      const shown = await tab.evaluate(() => {
        const image = document.querySelector('#info img.poster');
        return image ? { width: image.naturalWidth, heading: document.querySelector('#info h2').firstChild.textContent } : null;
      });
      check(shown !== null && shown.width === 96 && shown.heading === name, `${name}'s fields show its poster: ${JSON.stringify(shown)}`);
    }
    await tab.mouse.move(v.left + ((list.GONE.tlIn + list.GONE.tlOut) / 2 - v.frame0) * v.scale, v.top + 52);
    const gone = await tab.evaluate(() => [...document.querySelectorAll('#info dt')]
      .filter((dt) => dt.textContent === 'Poster').map((dt) => dt.nextElementSibling.textContent));
    equal(JSON.stringify(gone), JSON.stringify(['media missing']), 'the fields of the clip whose media is missing');
    equal(JSON.stringify(requested), '[]', 'requests outside the page');
    const bytes = fs.statSync(path.join(work, 'page.html')).size;
    const plain = reelbin('timeline', 'list.csv', ...options, '-o', 'plain.html') === '' &&
      fs.statSync(path.join(work, 'plain.html')).size;
    console.log(`page with posters: ${bytes} bytes, without: ${plain} bytes, ${((bytes - plain) / 3).toFixed(0)} bytes a poster`);
    await tab.close();
  },
};

await run(browser, cases);
