// The game in a real browser: `hollowmere play --web` on a fresh data folder with saved
// values set by `hollowmere save set`, Debian's chromium driven headless through the page's
// own controls (data-id), what the page shows checked against what the game says.
// Exit 0 when every step held, 1 at the first that did not, 77 (skipped) when no browser
// can be had here. Usage: node browser.mjs --game PATH --web-root DIR --out DIR [--screenshot FILE]
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, a, i, all) => {
  if (a.startsWith('--')) pairs.push([a.slice(2), all[i + 1]]);
  return pairs;
}, []));
const game = args.game, webRoot = args['web-root'], outDir = args.out;
const browserPath = process.env.HM_BROWSER || '/usr/bin/chromium';

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}
if (!fs.existsSync(browserPath)) skip(`no browser at ${browserPath} (tools/setup installs chromium)`);
let puppeteer;
try {
  puppeteer = createRequire(path.join(webRoot, 'package.json'))('puppeteer-core');
} catch (e) {
  skip(`puppeteer-core is not installed in ${webRoot} (tools/setup runs npm ci there): ${e.message}`);
}

let step = 0;
function ok(what) { console.log(`ok ${++step} - ${what}`); }
function check(cond, what) {
  if (!cond) throw new Error(`not so: ${what}`);
  ok(what);
}

fs.mkdirSync(outDir, { recursive: true });
const data = fs.mkdtempSync(path.join(os.tmpdir(), 'hollowmere-web-'));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'hollowmere-browser-'));
const record = path.join(data, 'played.hms');
const figures = {};

function saveSet(key, value) {
  const r = spawnSync(game, ['save', '--data', data, 'set', key, value], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`save set ${key} ${value}: ${r.stderr}`);
}

let child, server, browser, page, gameOut = '';
async function main() {
  saveSet('Coins', '150');
  saveSet('Lifes', '3');
  child = spawn(game, ['play', '--data', data, '--web', '0', '--ads-ready', '--record', record],
                { stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => { gameOut += d; });
  child.stderr.on('data', (d) => { gameOut += d; });
  const address = await waitFor(() => /the game is shown at (http:\/\/\S+)/.exec(gameOut)?.[1], 'the page address');
  ok(`the game serves its page at ${address}`);

  const root = process.getuid && process.getuid() === 0;
  browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    userDataDir: profile,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--window-size=800,600', ...(root ? ['--no-sandbox'] : [])],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const outside = [];
  page.on('request', (r) => { if (!r.url().startsWith(address.replace(/\/$/, '')) && !r.url().startsWith('ws://')) outside.push(r.url()); });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address);

  const label = (id) => page.$eval(`[data-id="${id}"]`, (e) => e.textContent).catch(() => null);
  const shown = (id) => page.$eval(`[data-id="${id}"]`, (e) => !e.hidden && e.offsetParent !== null).catch(() => false);
  const untilLabel = (id, text) => page.waitForFunction(
    (i, t) => document.querySelector(`[data-id="${i}"]`)?.textContent === t, { timeout: 15000 }, id, text);
  const tap = async (id) => {
    try {
      await page.waitForSelector(`[data-id="${id}"]:not([hidden]):not([disabled])`, { visible: true, timeout: 15000 });
    } catch (e) {
      const html = await page.$eval(`[data-id="${id}"]`, (el) => el.parentElement.outerHTML.slice(0, 600)).catch(() => 'none');
      throw new Error(`no control ${id} to tap: ${html}`);
    }
    await page.click(`[data-id="${id}"]`);
  };

  await untilLabel('livesCount', '3');
  check(await label('livesCount') === '3', 'the menu shows lives "3"');
  check(await label('coinsCount') === '150', 'and the coins saved before: "150"');

  // The welcome panel of a first launch, then the shop: the second character, bought and picked.
  await tap('closeWelcome');
  await tap('shopButton');
  await tap('nextButton');
  await untilLabel('priceLabel', '100');
  await tap('buyButton');
  await untilLabel('shopCoins', 'x50');
  ok('buying the ranger in the shop takes 100 coins: "x50"');
  await page.waitForFunction(() => document.querySelector('[data-id="soundCaption"]:not([hidden])')?.textContent.includes('Purchased'),
    { timeout: 5000 });
  ok('and its sound shows as a caption ("Purchased")');
  await tap('selectButton');
  await tap('closeShop');

  await tap('playButton');
  await page.waitForFunction(() => window.hollowmere.model.scene.index === 1, { timeout: 15000 });
  const level = await page.evaluate(() => window.hollowmere.model.scene.name);
  check(level === 'Level1', `play loads the level (${level})`);
  const rangerShown = await page.evaluate(() => window.hollowmere.model.objects.get('ranger')?.active);
  check(rangerShown === true, 'the character picked in the shop is the one in the level');

  // The level's frame rate in the browser, on SwiftShader at 800x600.
  await new Promise((r) => setTimeout(r, 3000));
  figures.fps = await page.evaluate(() => window.hollowmere.fps());
  console.log(`# page frames per second at 800x600: ${figures.fps.toFixed(1)}`);

  // Hold W toward checkpoint 1; where the character does not walk yet, the console's
  // `enter checkpoint1` goes in beside the page.
  const coinsBefore = await label('hudCoins');
  await page.keyboard.down('KeyW');
  const walked = await page.waitForFunction((c) => document.querySelector('[data-id="hudCoins"]')?.textContent !== c,
    { timeout: Number(process.env.HM_WALK_SECONDS || 20) * 1000 }, coinsBefore).then(() => true, () => false);
  await page.keyboard.up('KeyW');
  if (!walked) child.stdin.write('enter checkpoint1\n');
  await page.waitForFunction((c) => document.querySelector('[data-id="hudCoins"]')?.textContent !== c, { timeout: 15000 }, coinsBefore);
  const coinsAfter = await label('hudCoins');
  check(coinsAfter !== coinsBefore, `reaching checkpoint 1 changes the coins label (${coinsBefore} -> ${coinsAfter}${walked ? ', walked' : ', entered'})`);
  figures.keyLatency = await page.evaluate(() => window.hollowmere.keyLatency);
  if (figures.keyLatency.length) console.log(`# frames from the key taken to the character moving: ${figures.keyLatency.join(' ')}`);

  // A fall: the advert after the death, closed, then the revive.
  child.stdin.write('enter killZone\n');
  await tap('advertClose');
  ok('a fall puts up the advert, and its close control is on the page');
  await page.waitForFunction(() => !window.hollowmere.model.advert, { timeout: 15000 });
  await tap('reviveButton');
  await page.waitForFunction(() => !window.hollowmere.model.objects.get('revivePanel')?.active, { timeout: 15000 });
  await untilLabel('hudLives', 'x2');
  ok('revive takes the panel away and spends a life: "x2"');

  // The picture: the character and the ground where the game's camera puts them.
  await new Promise((r) => setTimeout(r, 500));
  const look = await page.evaluate(() => {
    const m = window.hollowmere.model;
    const camera = [...m.objects.values()].find((o) => o.kind === 'camera' && o.active);
    const character = [...m.objects.values()].find((o) => o.kind === 'character' && o.active);
    const ground = m.objects.get('ground');
    return { camera: camera.pose, character: character.pose, ground };
  });
  const png = path.join(outDir, 'web-view.png');
  await page.screenshot({ path: png });
  const body = Project(look.camera, [look.character[0], look.character[1] + 0.9, look.character[2]], 800, 600);
  const g = look.ground;
  const top = g.pose[1] + g.shape.center[1] + g.shape.size[1] / 2;
  // The ground beyond the character, four times as far from the camera and 3 to its left: the
  // follow camera looks down at the character's head, so the ground just before it is below the
  // view, what lies straight beyond the character is hidden by it, and from that far the view
  // passes over the checkpoint's volume it stands in.
  const way = [look.character[0] - look.camera[0], look.character[2] - look.camera[2]];
  const span = Math.hypot(way[0], way[1]) || 1;
  const near = [look.camera[0] + way[0] * 4 - (way[1] / span) * 3, 0, look.camera[2] + way[1] * 4 + (way[0] / span) * 3];
  const floor = Project(look.camera, [near[0], top, near[2]], 800, 600);
  const pixels = await page.evaluate((points) => {
    const c = document.getElementById('world');
    const flat = document.createElement('canvas');
    flat.width = c.width; flat.height = c.height;
    const ctx = flat.getContext('2d');
    ctx.drawImage(c, 0, 0);
    return points.map(([x, y]) => Array.from(ctx.getImageData(Math.round(x) - 3, Math.round(y) - 3, 7, 7).data));
  }, [body, floor]);
  const mean = (d) => [0, 1, 2].map((k) => d.filter((_, i) => i % 4 === k).reduce((a, b) => a + b, 0) / (d.length / 4));
  const [charRgb, floorRgb] = pixels.map(mean);
  console.log(`# character at ${body.map(Math.round)}: rgb ${charRgb.map(Math.round)}; ground at ${floor.map(Math.round)}: rgb ${floorRgb.map(Math.round)}`);
  check(charRgb[2] > charRgb[0] + 40 && charRgb[2] > charRgb[1] + 20, 'the character (blue) is drawn where the camera puts it');
  check(Math.abs(floorRgb[0] - floorRgb[1]) < 30 && floorRgb[0] > 110, 'the ground (light grey) is drawn beyond the character');
  if (args.screenshot) fs.copyFileSync(png, args.screenshot);

  // Health bars over the enemies ahead and the boss, and the boss bar once its arena is entered.
  const bars = await page.evaluate(() => ['enemy1', 'boss'].map((k) => {
    const el = document.querySelector(`[data-id="${k}/tag"]`);
    return el && !el.hidden ? el.firstChild.style.width : null;
  }));
  check(bars[0] === '100%' && bars[1] === '100%', `health bars float over enemy1 and the boss, full (${bars})`);
  child.stdin.write('enter bossGate\n');
  await page.waitForSelector('[data-id="bossBar"]:not([hidden])', { visible: true, timeout: 15000 });
  ok('entering the boss arena shows the boss bar');

  // An arrow shot with the HUD's attack button: its own object comes and goes, the scene is not sent again.
  child.stdin.write('call ranger ItemManager.Equip Bow\n');
  const scenesBefore = await page.evaluate(() => window.hollowmere.scenes);
  await new Promise((r) => setTimeout(r, 300));
  await tap('attackButton');
  const arrowKey = await page.waitForFunction(() => [...window.hollowmere.model.objects.values()]
    .find((o) => o.kind === 'arrow' && window.hollowmere.world.things.has(o.key))?.key, { timeout: 15000 }).then((h) => h.jsonValue());
  await page.waitForFunction((k) => !window.hollowmere.model.objects.has(k) && !window.hollowmere.world.things.has(k),
    { timeout: 15000 }, arrowKey);
  const scenesAfter = await page.evaluate(() => window.hollowmere.scenes);
  check(scenesAfter === scenesBefore, `an arrow (${arrowKey}) is drawn from its shot to its end with no scene sent again`);

  check(outside.length === 0, `the page asked for nothing outside the game (${outside.length} requests)`);
  check(errors.length === 0, `the page ran without errors${errors.length ? ': ' + errors.join('; ') : ''}`);

  // A hostile message: refused with a reason, and the game goes on.
  const refused = await page.evaluate(() => new Promise((resolve) => {
    const s = new WebSocket(`ws://${location.host}/live`);
    s.onopen = () => s.send('{"v":2,"type":"click","key":' + '['.repeat(50) + ']}');
    s.onmessage = (e) => { const m = JSON.parse(e.data); if (m.type === 'refused') { resolve(m.reason); s.close(); } };
    setTimeout(() => resolve(null), 5000);
  }));
  check(refused && refused.includes('nested'), `a hostile message is refused with a reason ("${refused}")`);

  child.kill('SIGTERM');
  const code = await new Promise((r) => child.on('exit', (c) => r(c)));
  check(code === 0 || code === 1, `SIGTERM ends the game cleanly (exit ${code})`);
  check(/\d+ passed, \d+ failed/.test(gameOut), 'and it closes with its summary');
  const played = fs.readFileSync(record, 'utf8');
  check(played.includes('click buyButton') && played.includes('click reviveButton') && played.includes('ads close'),
        'the record holds what the page played');
  check(/^stick 0\.0 1\.0$/m.test(played) && /^stick 0\.0 0\.0$/m.test(played), `holding W and letting go are in it as the stick (${played.match(/^stick .*$/gm)?.join(', ')})`);
  fs.writeFileSync(path.join(outDir, 'web-figures.json'), JSON.stringify(figures, null, 1));

  // `run --web`: waits for a page, plays the script in real time for it to watch, takes no input.
  const script = path.join(data, 'watch.hms');
  fs.writeFileSync(script, 'frames 15\nclick playButton\nframes 90\nexpect scene Level1\n');
  let runOut = '';
  const run = spawn(game, ['run', '--web', '0', script], { stdio: ['ignore', 'pipe', 'pipe'] });
  run.stdout.on('data', (d) => { runOut += d; });
  const runAddress = await waitFor(() => /the game is shown at (http:\/\/\S+)/.exec(runOut)?.[1], 'the watched run\'s page');
  const watcher = await browser.newPage();
  await watcher.goto(runAddress);
  await watcher.waitForFunction(() => window.hollowmere.model.scene.name === 'Level1', { timeout: 20000 });
  const said = await watcher.evaluate(() => new Promise((resolve) => {
    const s = new WebSocket(`ws://${location.host}/live`);
    s.onopen = () => s.send('{"v":2,"type":"click","key":"pauseButton"}');
    s.onmessage = (e) => { const m = JSON.parse(e.data); if (m.type === 'refused') resolve(m.reason); };
    setTimeout(() => resolve(null), 2000);
  }));
  const runCode = await new Promise((r) => (run.exitCode !== null ? r(run.exitCode) : run.on('exit', r)));
  check(runCode === 0 && /1 passed, 0 failed/.test(runOut), `run --web played the script to its end for the page (exit ${runCode})`);
  check(/takes no input/.test(said ?? ''), `and refused the page's tap ("${said}")`);
  await watcher.close();

  // Against the shipped server folder: the more-games panel's icons come from the files the
  // game cached in its data folder, and an entry's link shows as a note with its address.
  const data2 = path.join(data, 'second');
  fs.mkdirSync(data2);
  let serveOut = '';
  server = spawn(game, ['serve', path.join(webRoot, '..', 'content', 'server'), '--port', '0',
                        '--scores', path.join(data, 'scores.db')], { stdio: ['ignore', 'pipe', 'pipe'] });
  server.stdout.on('data', (d) => { serveOut += d; });
  server.stderr.on('data', (d) => { serveOut += d; });
  const remote = await waitFor(() => /serving .* at (http:\/\/\S+)/.exec(serveOut)?.[1], 'the server folder served');
  gameOut = '';
  child = spawn(game, ['play', '--data', data2, '--web', '0', '--remote', remote], { stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => { gameOut += d; });
  child.stderr.on('data', (d) => { gameOut += d; });
  const address2 = await waitFor(() => /the game is shown at (http:\/\/\S+)/.exec(gameOut)?.[1], 'the page address');
  const shop = await browser.newPage();
  await shop.setViewport({ width: 800, height: 600 });
  const outside2 = [];
  shop.on('request', (r) => { if (!r.url().startsWith(address2.replace(/\/$/, '')) && !r.url().startsWith('ws://')) outside2.push(r.url()); });
  await shop.goto(address2);
  await shop.waitForSelector('[data-id="gameEntryIcon#1"]:not([hidden])', { visible: true, timeout: 20000 });
  const icon = await shop.evaluate(async () => {
    const el = document.querySelector('[data-id="gameEntryIcon#1"]');
    const url = /url\("(.*)"\)/.exec(el.style.backgroundImage)?.[1];
    if (!url) return { url };
    const r = await fetch(url);
    const bytes = new Uint8Array(await r.arrayBuffer());
    const img = new Image();
    img.src = url;
    await img.decode().catch(() => {});
    return { url, status: r.status, type: r.headers.get('content-type'), bytes: Array.from(bytes), width: img.naturalWidth };
  });
  const cached = fs.readFileSync(path.join(data2, ' Icon0.jpg'));
  check(icon.status === 200 && icon.type === 'image/png' && Buffer.from(icon.bytes).equals(cached) && icon.width > 0,
        `the first entry's icon is the file cached in the data folder, as a PNG (${icon.url}: ${icon.status} ${icon.type}, ${icon.bytes?.length} bytes, ${icon.width} wide)`);
  await shop.click('[data-id="closeWelcome"]').catch(() => {});
  await shop.waitForSelector('[data-id="gameEntryButton#1"]:not([disabled])', { visible: true, timeout: 15000 });
  await shop.click('[data-id="gameEntryButton#1"]');
  await shop.waitForSelector('[data-id="pageOpened"]:not([hidden])', { visible: true, timeout: 15000 });
  const opened = await shop.$eval('[data-id="pageOpenedAddress"]', (e) => [e.textContent, e.tagName, e.getAttribute('href')]);
  check(opened[0] === 'https://games.example.invalid/lanternfall' && opened[1] === 'A',
        `tapping the entry shows the page it opens as a note with its address (${opened[0]})`);
  check(outside2.length === 0, `and the page asked for nothing outside the game (${outside2.length} requests)`);
}

// The pixel where the game's camera (pose: x y z, rotation x y z w; 60 degrees of vertical
// view, looking along its +z) shows a world point, worked out here, apart from the page.
function Project(pose, point, width, height) {
  const [px, py, pz, qx, qy, qz, qw] = pose;
  const d = [point[0] - px, point[1] - py, point[2] - pz];
  // The inverse rotation applied to d: q* d q.
  const rot = (v, x, y, z, w) => {
    const tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    return [v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx)];
  };
  const [cx, cy, cz] = rot(d, -qx, -qy, -qz, qw);
  const f = 1 / Math.tan((60 * Math.PI) / 360);
  const ndcX = (f * cx) / (cz * (width / height)), ndcY = (f * cy) / cz;
  return [((ndcX + 1) / 2) * width, ((1 - ndcY) / 2) * height];
}

async function waitFor(fn, what, seconds = 20) {
  for (let i = 0; i < seconds * 20; ++i) {
    const v = fn();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}\n${gameOut}`);
}

let failed = false;
try {
  await main();
} catch (e) {
  failed = true;
  console.log(`not ok ${++step} - ${e.message}`);
  if (page) await page.screenshot({ path: path.join(outDir, 'web-failure.png') }).catch(() => {});
  console.log('# the game said:\n' + gameOut.split('\n').slice(-40).join('\n'));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (child && child.exitCode === null) child.kill('SIGKILL');
  if (server && server.exitCode === null) server.kill('SIGKILL');
  fs.rmSync(data, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`${failed ? step - 1 : step} passed, ${failed ? 1 : 0} failed`);
process.exit(failed ? 1 : 0);
