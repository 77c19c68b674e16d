// What every browser case shares: its arguments, the skip rule, Chromium and
// puppeteer-core, a deadline, a clean work folder, the checks and the run.
//
//   node CASES.mjs --work DIR [--chromium PATH] [other --name value] CASE
//
// Without Chromium or the npm packages a case prints "SKIPPED: why" and
// passes, unless REELBIN_BROWSER_TESTS=required (CI), when it fails.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const args = {};
const rest = [];
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a.startsWith('--')) args[a.slice(2)] = process.argv[++i];
  else rest.push(a);
}
export const caseName = rest[0];
const required = process.env.REELBIN_BROWSER_TESTS === 'required';

export function skip(why) {
  if (required) {
    console.log(`FAILED: ${why} (REELBIN_BROWSER_TESTS=required)`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${why}`);
  process.exit(0);
}

const chromium = [args.chromium, process.env.REELBIN_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']
  .find((p) => p && fs.existsSync(p));
if (!chromium) skip('no Chromium (apt-get install chromium, or set REELBIN_CHROMIUM)');
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  skip(`no puppeteer-core (npm ci in ${here})`);
}

// A case may not hang CI.
const deadline = setTimeout(() => {
  console.log(`FAILED: ${caseName} did not finish in 170 s`);
  process.exit(1);
}, 170000);

export const work = path.resolve(args.work);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

let failures = 0;
export function check(ok, what) {
  if (!ok) {
    failures++;
    console.log(`FAILED: ${what}`);
  }
}
export function equal(actual, expected, what) {
  check(actual === expected, `${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
}

// Chromium's sandbox stays on but for root, where it will not start.
export function launch() {
  const flags = ['--headless=new', '--disable-dev-shm-usage', '--no-first-run', '--disable-extensions',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args: flags, protocolTimeout: 120000 });
}

// Runs the case named on the command line and exits with its verdict.
export async function run(browser, cases) {
  try {
    if (!cases[caseName]) throw new Error(`no case ${caseName}`);
    await cases[caseName]();
  } catch (error) {
    check(false, `${caseName}: ${error.stack || error}`);
  } finally {
    await browser.close();
    clearTimeout(deadline);
  }
  console.log(failures ? `${caseName}: ${failures} check(s) FAILED` : `${caseName}: passed`);
  process.exit(failures ? 1 : 0);
}
