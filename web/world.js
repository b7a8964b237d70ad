// The level in 3D: the scene's colliders as boxes, spheres and capsules, the characters and
// enemies as capsules with a facing, trigger volumes as translucent volumes, arrows and thrown
// bodies in flight, the game's camera.
// The game's world has y up and z forward with the other hand than three.js's: every pose is
// mirrored along z on its way in, which also turns the game camera's forward into three's.
import * as THREE from 'three';

export const COLOURS = {
  ground: 0xd6d6cc, body: 0xa0703c, character: 0x1e5adc, enemy: 0xd22828, trigger: 0xe68c14,
  checkpoint: 0x14963c, door: 0x78461e, arrow: 0xf0e6b4, thrown: 0x8c5a2d, background: 0x1c2430,
};

const CHARACTER = { radius: 0.4, height: 1.8 };  // metres, when the scene gives no shape

export function toThree(pose) {
  return {
    position: new THREE.Vector3(pose[0], pose[1], -pose[2]),
    quaternion: new THREE.Quaternion(-pose[3], -pose[4], pose[5], pose[6]),
  };
}

function geometryOf(shape, kind) {
  if (!shape || shape.type === 'capsule' || kind === 'character' || kind === 'enemy') {
    const r = shape && shape.type === 'capsule' ? shape.radius : CHARACTER.radius;
    const h = shape && shape.type === 'capsule' ? shape.height : CHARACTER.height;
    return { geometry: new THREE.CapsuleGeometry(r, Math.max(0.01, h - 2 * r), 6, 12), lift: shape ? 0 : h / 2 };
  }
  if (shape.type === 'sphere') return { geometry: new THREE.SphereGeometry(shape.radius, 16, 12), lift: 0 };
  const [x, y, z] = shape.size;
  return { geometry: new THREE.BoxGeometry(Math.abs(x) || 0.01, Math.abs(y) || 0.01, Math.abs(z) || 0.01), lift: 0 };
}

export class World {
  constructor(canvas) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(COLOURS.background);
    this.camera = new THREE.PerspectiveCamera(60, 1, 0.1, 500);
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x445566, 1.6));
    const sun = new THREE.DirectionalLight(0xffffff, 1.4);
    sun.position.set(20, 40, 10);
    this.scene.add(sun);
    this.grid = new THREE.GridHelper(400, 200, 0x556070, 0x333c48);
    this.grid.position.y = -0.01;
    this.scene.add(this.grid);
    this.things = new Map();  // key -> { node, object }
    this.cameraKey = null;
  }

  resize(width, height) {
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / Math.max(1, height);
    this.camera.updateProjectionMatrix();
  }

  // The whole scene anew.
  load(model) {
    for (const key of [...this.things.keys()]) this.remove(key);
    this.cameraKey = null;
    for (const o of model.objects.values()) this.add(o);
  }

  add(o) {
    if (!o.pose) return;
    if (o.kind === 'camera') {
      if (!this.cameraKey || o.active) this.cameraKey = o.key;
      return;
    }
    const colour = COLOURS[o.kind] ?? COLOURS.body;
    const translucent = o.kind === 'trigger' || o.kind === 'checkpoint';
    const node = new THREE.Group();
    const { geometry, lift } = geometryOf(o.shape, o.kind);
    const material = new THREE.MeshLambertMaterial({
      color: colour, transparent: translucent, opacity: translucent ? 0.28 : 1, depthWrite: !translucent,
    });
    const mesh = new THREE.Mesh(geometry, material);
    if (o.shape) mesh.position.set(o.shape.center[0], o.shape.center[1], -o.shape.center[2]);
    mesh.position.y += lift;
    node.add(mesh);
    if (o.kind === 'character' || o.kind === 'enemy') {
      // The facing: a nose on the capsule's front (the game's +z, three's -z).
      const nose = new THREE.Mesh(new THREE.ConeGeometry(0.15, 0.4, 8), new THREE.MeshLambertMaterial({ color: 0xffffff }));
      nose.rotation.x = -Math.PI / 2;
      nose.position.set(0, mesh.position.y + 0.4, -0.5);
      node.add(nose);
    }
    this.scene.add(node);
    this.things.set(o.key, { node, object: o });
    this.place(o);
  }

  remove(key) {
    if (key === this.cameraKey) this.cameraKey = null;
    const t = this.things.get(key);
    if (!t) return;
    this.scene.remove(t.node);
    t.node.traverse((n) => { if (n.geometry) n.geometry.dispose(); if (n.material) n.material.dispose(); });
    this.things.delete(key);
  }

  place(o) {
    if (o.kind === 'camera') return;
    const t = this.things.get(o.key);
    if (!t) return;
    const { position, quaternion } = toThree(o.pose);
    t.node.position.copy(position);
    t.node.quaternion.copy(quaternion);
    t.node.visible = o.active;
  }

  // A frame's changes.
  update(model, changed) {
    for (const key of changed.removed) this.remove(key);
    for (const key of changed.added) {
      this.remove(key);
      const o = model.objects.get(key);
      if (o) this.add(o);
    }
    if (changed.removed.length && !this.cameraKey) {
      for (const o of model.objects.values()) if (o.kind === 'camera' && o.pose) this.cameraKey = o.key;
    }
    for (const key of [...changed.poses, ...changed.shown, ...changed.hidden]) {
      const o = model.objects.get(key);
      if (!o) continue;
      if (o.kind === 'camera' && o.active) this.cameraKey = key;
      this.place(o);
    }
  }

  // Where the game's camera is: its pose, taken as it is each frame.
  render(model) {
    const cam = this.cameraKey && model.objects.get(this.cameraKey);
    if (cam && cam.pose) {
      const { position, quaternion } = toThree(cam.pose);
      this.camera.position.copy(position);
      this.camera.quaternion.copy(quaternion);
    }
    this.renderer.render(this.scene, this.camera);
  }

  // The pixel where a world point of the game shows (x right, y down), or null behind the camera.
  project(point, width, height) {
    const v = new THREE.Vector3(point[0], point[1], -point[2]).project(this.camera);
    if (v.z > 1) return null;
    return [(v.x + 1) / 2 * width, (1 - v.y) / 2 * height];
  }
}
