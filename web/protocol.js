// The web view's wire protocol, the page's side (the game's is app/web/ViewProtocol.*;
// docs/web-view.md describes every message). The game sends a "hello", then the scene whole
// ("scene"), then per frame what changed ("frame": objects added and removed one by one,
// then the changed values of the rest); the page sends input, taps, slides and
// the advert's answers. SceneModel keeps the scene as the messages tell it.

export const VERSION = 2;

// The WebSocket's address for a page served at `location` (its token carried over).
export function liveAddress(location) {
  const token = new URLSearchParams(location.search).get('token');
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}/live` + (token ? `?token=${encodeURIComponent(token)}` : '');
}

// Where an image's downloaded picture is fetched.
export function pictureAddress(location, key) {
  const token = new URLSearchParams(location.search).get('token');
  return `/picture/${encodeURIComponent(key)}` + (token ? `?token=${encodeURIComponent(token)}` : '');
}

export const click = (key) => JSON.stringify({ v: VERSION, type: 'click', key });
export const slide = (key, value) => JSON.stringify({ v: VERSION, type: 'slide', key, value });
// action: "close" (the interstitial), "complete" or "leave" (the rewarded video).
export const advert = (action) => JSON.stringify({ v: VERSION, type: 'advert', action });
// move: [x, y] each -1..1 (x right, y forward); look: [yaw, pitch] degrees turned since the
// last message; press: some of "jump", "attack", "throw". seq counts the page's input messages.
export function input(seq, move, look, press) {
  const m = { v: VERSION, type: 'input', seq };
  if (move) m.move = move;
  if (look) m.look = look;
  if (press && press.length) m.press = press;
  return JSON.stringify(m);
}

// One object of the scene as the game tells it.
// { key, id, name, parent, kind, active, placement?, shape?, pose?, label?, button?, slider?, image?, health? }
export class SceneModel {
  constructor() {
    this.objects = new Map();
    this.scene = { index: -1, name: '' };
    this.advert = '';
    this.status = '';
    this.frame = -1;
    this.inputSeen = 0;
    this.takesInput = true;
    this.sounds = [];  // the latest sounds asked for: [key, "play NAME" | "once NAME" | "stop"]
    this.pages = [];   // pages the game opened, oldest first
  }

  // Applies one message of the game; returns what it was ("scene", "frame", "hello", "refused")
  // and what changed, for the views to follow: for a frame, the keys added, removed, posed,
  // shown and hidden, the overlay's keys, whether the overlay's objects came or went
  // (`layout`), and the sounds and pages of this frame. A message of another version is refused.
  apply(text) {
    const m = JSON.parse(text);
    if (m.v !== VERSION) throw new Error(`the game speaks protocol ${m.v}, this page ${VERSION}`);
    if (m.type === 'hello') {
      this.takesInput = m.input;
      return { type: 'hello' };
    }
    if (m.type === 'refused') return { type: 'refused', reason: m.reason };
    if (m.type === 'scene') {
      this.objects = new Map(m.objects.map((o) => [o.key, o]));
      this.scene = m.scene;
      this.advert = m.advert;
      this.status = m.status;
      this.frame = m.frame;
      return { type: 'scene' };
    }
    if (m.type !== 'frame') return { type: m.type };
    const changed = {
      type: 'frame', added: [], removed: [], poses: [], shown: [], hidden: [], ui: new Set(), layout: false,
      sounds: m.sounds ?? [], pages: m.pages ?? [], advert: false, status: false,
    };
    this.frame = m.frame;
    this.inputSeen = m.input;
    const each = (list, fn) => { if (list) for (const e of list) fn(e); };
    // What went, then what came (a key may go and come again in one frame).
    each(m.removed, (key) => {
      const o = this.objects.get(key);
      if (!o) return;
      this.objects.delete(key);
      changed.removed.push(key);
      if (o.kind === 'ui') changed.layout = true;
    });
    each(m.added, (o) => {
      this.objects.set(o.key, o);
      changed.added.push(o.key);
      if (o.kind === 'ui') changed.layout = true;
    });
    each(m.poses, ([key, ...pose]) => { const o = this.objects.get(key); if (o) { o.pose = pose; changed.poses.push(key); } });
    each(m.shown, (key) => { const o = this.objects.get(key); if (o) { o.active = true; changed.shown.push(key); changed.ui.add(key); } });
    each(m.hidden, (key) => { const o = this.objects.get(key); if (o) { o.active = false; changed.hidden.push(key); changed.ui.add(key); } });
    each(m.labels, ([key, text]) => { const o = this.objects.get(key); if (o) { o.label = text; changed.ui.add(key); } });
    each(m.buttons, ([key, on]) => { const o = this.objects.get(key); if (o) { o.button = on; changed.ui.add(key); } });
    each(m.sliders, ([key, value, min, max, movable]) => {
      const o = this.objects.get(key); if (o) { o.slider = [value, min, max, movable]; changed.ui.add(key); }
    });
    each(m.images, ([key, sprite, picture]) => { const o = this.objects.get(key); if (o) { o.image = [sprite, picture]; changed.ui.add(key); } });
    each(m.health, ([key, current, max]) => { const o = this.objects.get(key); if (o) o.health = [current, max]; });
    each(m.sounds, (s) => { this.sounds.push(s); if (this.sounds.length > 16) this.sounds.shift(); });
    each(m.pages, (p) => { this.pages.push(p); if (this.pages.length > 16) this.pages.shift(); });
    if ('advert' in m) { this.advert = m.advert; changed.advert = true; }
    if ('status' in m) { this.status = m.status; changed.status = true; }
    return changed;
  }
}
