// The game's UI as HTML over the 3D view, laid out from the scene's object hierarchy: each
// panel, label, button, slider and image that is on screen, nested as in the scene. Every
// element carries data-id with the object's key (its id, as `look` names it). Taps and slides
// go back to the game; the page changes nothing itself.
import * as protocol from './protocol.js';

// A panel (an object holding controls, with none of its own) that holds buttons and is not on
// screen when the scene starts comes up as a dialog in the middle of the screen (the shop, the
// revive and pause panels); any other sits in the flow (the top bar, the HUD's notification).
function isScreen(o, model, children) {
  if (o.active) return false;
  const holdsButton = (key) => (children.get(key) ?? []).some((c) => c.button !== undefined || holdsButton(c.key));
  return holdsButton(o.key);
}

export class Overlay {
  constructor(root, send) {
    this.root = root;
    this.send = send;
    this.elements = new Map();
  }

  load(model) {
    this.root.replaceChildren();
    this.elements.clear();
    const children = new Map();
    for (const o of model.objects.values()) {
      if (o.kind !== 'ui') continue;
      const list = children.get(o.parent) ?? [];
      list.push(o);
      children.set(o.parent, list);
    }
    const build = (o, into) => {
      const el = this.make(o, children.has(o.key), isScreen(o, model, children));
      into.append(el);
      for (const c of children.get(o.key) ?? []) build(c, el.querySelector(':scope > .inside') ?? el);
    };
    for (const o of model.objects.values()) {
      if (o.kind !== 'ui') continue;
      const parent = model.objects.get(o.parent);
      if (!parent || parent.kind !== 'ui') build(o, this.root);
    }
  }

  make(o, holds, screen) {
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
      el.className = 'panel' + (screen ? ' screen' : '');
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
