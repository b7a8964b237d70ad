// The player's input on the page: WASD and the arrows move, the mouse looks (with the
// pointer locked), space jumps, a click attacks; on a touch screen an on-screen stick, look
// by dragging, and jump and attack buttons. Gathered here, sent once per animation frame
// when something changed.
import * as protocol from './protocol.js';

const KEYS = {
  KeyW: [0, 1], ArrowUp: [0, 1], KeyS: [0, -1], ArrowDown: [0, -1],
  KeyA: [-1, 0], ArrowLeft: [-1, 0], KeyD: [1, 0], ArrowRight: [1, 0],
};
const MOUSE_DEGREES = 0.2;  // per pixel of mouse movement
const DRAG_DEGREES = 0.3;   // per pixel of a look drag
const STICK_RADIUS = 48;    // pixels

export class PageInput {
  constructor(canvas, send) {
    this.send = send;
    this.held = new Set();
    this.touchStick = [0, 0];
    this.look = [0, 0];
    this.presses = [];
    this.sentMove = [0, 0];
    this.seq = 0;
    this.lastKeyAt = null;  // performance.now() of the last key that moved the stick
    addEventListener('keydown', (e) => {
      if (e.target instanceof HTMLInputElement) return;
      if (KEYS[e.code]) { this.held.add(e.code); e.preventDefault(); if (!e.repeat) this.lastKeyAt = performance.now(); }
      if (e.code === 'Space' && !e.repeat) { this.presses.push('jump'); e.preventDefault(); }
    });
    addEventListener('keyup', (e) => { this.held.delete(e.code); });
    addEventListener('blur', () => this.held.clear());
    canvas.addEventListener('click', () => {
      if (document.pointerLockElement === canvas) this.presses.push('attack');
      else if (canvas.requestPointerLock) canvas.requestPointerLock();
    });
    addEventListener('mousemove', (e) => {
      if (document.pointerLockElement !== canvas) return;
      this.look[0] += e.movementX * MOUSE_DEGREES;
      this.look[1] -= e.movementY * MOUSE_DEGREES;
    });
    this.touch(canvas);
  }

  touch(canvas) {
    const pad = document.getElementById('touch');
    if (!('ontouchstart' in window) || !pad) return;
    pad.hidden = false;
    const stick = document.getElementById('stick');
    const knob = document.getElementById('stickKnob');
    let stickId = null, origin = null, lookId = null, lookAt = null;
    stick.addEventListener('touchstart', (e) => {
      const t = e.changedTouches[0];
      stickId = t.identifier;
      const r = stick.getBoundingClientRect();
      origin = [r.left + r.width / 2, r.top + r.height / 2];
      e.preventDefault();
    });
    canvas.addEventListener('touchstart', (e) => {
      const t = e.changedTouches[0];
      lookId = t.identifier;
      lookAt = [t.clientX, t.clientY];
    });
    addEventListener('touchmove', (e) => {
      for (const t of e.changedTouches) {
        if (t.identifier === stickId) {
          let dx = (t.clientX - origin[0]) / STICK_RADIUS, dy = (origin[1] - t.clientY) / STICK_RADIUS;
          const len = Math.hypot(dx, dy);
          if (len > 1) { dx /= len; dy /= len; }
          this.touchStick = [dx, dy];
          knob.style.transform = `translate(${dx * STICK_RADIUS}px, ${-dy * STICK_RADIUS}px)`;
        } else if (t.identifier === lookId) {
          this.look[0] += (t.clientX - lookAt[0]) * DRAG_DEGREES;
          this.look[1] -= (t.clientY - lookAt[1]) * DRAG_DEGREES;
          lookAt = [t.clientX, t.clientY];
        }
      }
    }, { passive: true });
    addEventListener('touchend', (e) => {
      for (const t of e.changedTouches) {
        if (t.identifier === stickId) { stickId = null; this.touchStick = [0, 0]; knob.style.transform = ''; }
        if (t.identifier === lookId) lookId = null;
      }
    });
    document.getElementById('touchJump').addEventListener('touchstart', (e) => { this.presses.push('jump'); e.preventDefault(); });
    document.getElementById('touchAttack').addEventListener('touchstart', (e) => { this.presses.push('attack'); e.preventDefault(); });
  }

  // The stick as the keys and the touch stick hold it.
  move() {
    let x = this.touchStick[0], y = this.touchStick[1];
    for (const code of this.held) { x += KEYS[code][0]; y += KEYS[code][1]; }
    return [Math.max(-1, Math.min(1, x)), Math.max(-1, Math.min(1, y))];
  }

  // Once per animation frame: a message when the stick moved, the view turned or a button was pressed.
  flush() {
    const move = this.move();
    const moved = move[0] !== this.sentMove[0] || move[1] !== this.sentMove[1];
    const turned = this.look[0] !== 0 || this.look[1] !== 0;
    if (!moved && !turned && this.presses.length === 0) return;
    this.seq += 1;
    this.send(protocol.input(this.seq, move, turned ? this.look : null, this.presses));
    this.sentMove = move;
    this.look = [0, 0];
    this.presses = [];
  }
}
