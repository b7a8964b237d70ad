// The page: connects to the game that serves it, keeps the scene as the game tells it, and
// draws it (3D, the UI overlay, names and health bars, the advert, the status line, what the
// game played and opened). Input goes back to the game; the game is the authority for
// everything shown.
import * as protocol from './protocol.js';
import { World } from './world.js';
import { Overlay } from './overlay.js';
import { PageInput } from './input.js';
import { Notes } from './notes.js';

const canvas = document.getElementById('world');
const tags = document.getElementById('tags');
const advertEl = document.getElementById('advert');
const statusEl = document.getElementById('status');
const connectionEl = document.getElementById('connection');

const model = new protocol.SceneModel();
const world = new World(canvas);
let socket = null;
const send = (text) => { if (socket && socket.readyState === WebSocket.OPEN && model.takesInput) socket.send(text); };
const overlay = new Overlay(document.getElementById('overlay'), send);
const input = new PageInput(canvas, send);
const notes = new Notes(document.getElementById('notes'));

// What tests and the curious read: the model, the drawing's numbers, the refusals heard.
const view = {
  model, world, refused: [], rendered: 0, messages: 0, scenes: 0,
  // Frames of the game from the input message `seq` being taken to the character's pose changing.
  keyLatency: [],
  fps: () => fps,
  project: (point) => world.project(point, canvas.clientWidth, canvas.clientHeight),
};
window.hollowmere = view;

function resize() { world.resize(canvas.clientWidth, canvas.clientHeight); }
addEventListener('resize', resize);
resize();

// Names over trigger volumes, health bars over enemies, placed each drawn frame.
const tagElements = new Map();
function tagsFor() {
  tags.replaceChildren();
  tagElements.clear();
  for (const o of model.objects.values()) {
    let el = null;
    if (o.kind === 'trigger' || o.kind === 'checkpoint' || o.kind === 'door') {
      el = document.createElement('div');
      el.className = 'tag';
      el.textContent = o.name;
    } else if (o.health && o.kind === 'enemy') {
      el = document.createElement('div');
      el.className = 'bar';
      el.append(document.createElement('div'));
    }
    if (!el) continue;
    el.dataset.id = `${o.key}/tag`;
    tags.append(el);
    tagElements.set(o.key, el);
  }
}
function placeTags() {
  for (const [key, el] of tagElements) {
    const o = model.objects.get(key);
    const lift = o.kind === 'enemy' ? 2.2 : 2.4;
    const at = o.active && o.pose ? view.project([o.pose[0], o.pose[1] + lift, o.pose[2]]) : null;
    el.hidden = !at;
    if (!at) continue;
    el.style.left = `${at[0]}px`;
    el.style.top = `${at[1]}px`;
    if (o.health) el.firstChild.style.width = `${o.health[1] > 0 ? (100 * o.health[0]) / o.health[1] : 0}%`;
  }
}

function showAdvert() {
  advertEl.hidden = !model.advert;
  advertEl.replaceChildren();
  if (!model.advert) return;
  const title = document.createElement('div');
  title.textContent = model.advert === 'interstitial' ? 'Advert' : 'Rewarded video';
  advertEl.append(title);
  const buttons = model.advert === 'interstitial' ? [['advertClose', 'Close', 'close']]
    : [['advertComplete', 'Watch to the end', 'complete'], ['advertLeave', 'Leave early', 'leave']];
  for (const [id, text, action] of buttons) {
    const b = document.createElement('button');
    b.dataset.id = id;
    b.textContent = text;
    b.addEventListener('click', () => send(protocol.advert(action)));
    advertEl.append(b);
  }
}

// The input message whose effect is awaited, and the character's pose then.
let awaited = null;
function characterPose() {
  for (const o of model.objects.values()) if (o.kind === 'character' && o.active) return o.pose?.join(',');
  return undefined;
}

function onMessage(text) {
  view.messages += 1;
  const changed = model.apply(text);
  if (changed.type === 'refused') { view.refused.push(changed.reason); return; }
  if (changed.type === 'scene') {
    view.scenes += 1;
    world.load(model);
    overlay.load(model);
    tagsFor();
    showAdvert();
    statusEl.textContent = model.status;
    return;
  }
  if (changed.type !== 'frame') return;
  world.update(model, changed);
  if (changed.layout) overlay.load(model);
  else overlay.update(model, changed);
  if (changed.added.length || changed.removed.length) tagsFor();
  notes.sounds(changed.sounds);
  notes.pages(changed.pages);
  if (changed.advert) showAdvert();
  if (changed.status) statusEl.textContent = model.status;
  if (awaited && model.inputSeen >= awaited.seq) {
    if (awaited.frame === undefined) awaited.frame = model.frame;
    if (characterPose() !== awaited.pose) {
      view.keyLatency.push(model.frame - awaited.frame);
      awaited = null;
    }
  }
}

function connect() {
  socket = new WebSocket(protocol.liveAddress(location));
  socket.addEventListener('open', () => { connectionEl.textContent = 'live'; });
  socket.addEventListener('message', (e) => onMessage(e.data));
  socket.addEventListener('close', () => {
    connectionEl.textContent = 'the game is gone; trying again';
    setTimeout(connect, 1000);
  });
}
connect();

let fps = 0, counted = 0, since = performance.now();
function draw() {
  const seqBefore = input.seq;
  input.flush();
  if (input.seq !== seqBefore && !awaited && input.lastKeyAt !== null) {
    awaited = { seq: input.seq, pose: characterPose() };
    input.lastKeyAt = null;
  }
  placeTags();
  world.render(model);
  view.rendered += 1;
  counted += 1;
  const now = performance.now();
  if (now - since >= 1000) { fps = (counted * 1000) / (now - since); counted = 0; since = now; }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
