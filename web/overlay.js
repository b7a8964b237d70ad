// The game's UI as HTML over the 3D view, laid out from the scene's object hierarchy: each
// panel, label, button, slider and image that is on screen, nested as in the scene. Every
// element carries data-id with the object's key (its id, as `look` names it). Taps and slides
// go back to the game; the page changes nothing itself.
import * as protocol from './protocol.js';

// Where the scene places a piece of the UI (its UiPlacement): one of nine places on the screen,
// each a column of what is placed there, in scene order. Anything else follows its parent, and
// an unplaced root sits at the top left.
const PLACES = ['top-left', 'top', 'top-right', 'left', 'center', 'right', 'bottom-left', 'bottom', 'bottom-right'];

export class Overlay {
  constructor(root, send) {
    this.root = root;
    this.send = send;
    this.elements = new Map();
  }

  load(model) {
    this.root.replaceChildren();
    this.elements.clear();
    const places = new Map();
    for (const p of PLACES) {
      const el = document.createElement('div');
      el.className = `place ${p}`;
      this.root.append(el);
      places.set(p, el);
    }
    const children = new Map();
    for (const o of model.objects.values()) {
      if (o.kind !== 'ui') continue;
      const list = children.get(o.parent) ?? [];
      list.push(o);
      children.set(o.parent, list);
    }
    const build = (o, into) => {
      const el = this.make(o, children.has(o.key));
      (places.get(o.placement) ?? into).append(el);
      for (const c of children.get(o.key) ?? []) build(c, el.querySelector(':scope > .inside') ?? el);
    };
    for (const o of model.objects.values()) {
      if (o.kind !== 'ui') continue;
      const parent = model.objects.get(o.parent);
      if (!parent || parent.kind !== 'ui') build(o, places.get('top-left'));
    }
  }

  make(o, holds) {
    let el;
    if (o.button !== undefined) {
      el = document.createElement('button');
      el.addEventListener('click', (e) => { e.stopPropagation(); this.send(protocol.click(o.key)); });
    } else if (o.slider !== undefined) {
      el = document.createElement('input');
      el.type = 'range';
      el.step = 'any';
      el.addEventListener('change', () => this.send(protocol.slide(o.key, Number(el.value))));
    } else if (o.image !== undefined && !holds) {
      el = document.createElement('div');
      el.className = 'image';
    } else if (o.label !== undefined && !holds) {
      el = document.createElement('span');
      el.className = 'label';
    } else {
      el = document.createElement('div');
      el.className = 'panel';
      const title = document.createElement('div');
      title.className = 'title';
      title.textContent = o.name;
      el.append(title);
      if (o.label !== undefined) {
        const text = document.createElement('span');
        text.className = 'label text';
        el.append(text);
      }
    }
    el.dataset.id = o.key;
    el.title = o.name;
    this.elements.set(o.key, el);
    this.refresh(o);
    return el;
  }

  refresh(o) {
    const el = this.elements.get(o.key);
    if (!el) return;
    el.hidden = !o.active;
    if (el.tagName === 'BUTTON') {
      el.textContent = o.label !== undefined ? o.label : o.name;
      el.disabled = !o.button;
    } else if (el.tagName === 'INPUT') {
      const [value, min, max, movable] = o.slider;
      el.min = String(min);
      el.max = String(max);
      if (document.activeElement !== el) el.value = String(value);
      el.disabled = !movable;
    } else if (el.className === 'image') {
      const [sprite, picture] = o.image;
      el.textContent = picture ? '' : sprite;
      const at = protocol.pictureAddress(location, o.key);
      el.style.backgroundImage = picture ? `url("${at}${at.includes('?') ? '&' : '?'}v=${Date.now()}")` : '';
    } else if (el.className === 'label') {
      el.textContent = o.label;
    } else {
      const text = el.querySelector(':scope > .text');
      if (text) text.textContent = o.label;
    }
  }

  update(model, changed) {
    for (const key of changed.ui) {
      const o = model.objects.get(key);
      if (o) this.refresh(o);
    }
  }
}
