// The standalone 3D view: reads the scene the editor put into the page (or a
// shared scene from the page's own origin), builds it with three.js and lets
// a client orbit, cut and pass the view on. Bundled with three.js into the
// page's one inline script at build time; the page's content security policy
// names that script by its digest.

import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const $ = (id) => document.getElementById(id);
const fill = (text, ...args) => text.replace(/\{(\d+)\}/g, (m, i) => String(args[Number(i)] ?? m));

// ---- Languages -----------------------------------------------------------

// The page's languages by their own names; texts are looked up by their
// Russian wording, and a text without an entry shows in Russian.
const LANGUAGES = [
  ['en', 'English', 'en-GB'], ['ru', 'Русский', 'ru'], ['de', 'Deutsch', 'de'],
  ['fr', 'Français', 'fr'], ['es', 'Español', 'es'], ['pt', 'Português', 'pt-BR'],
  ['it', 'Italiano', 'it'], ['pl', 'Polski', 'pl'], ['tr', 'Türkçe', 'tr'],
  ['zh', '中文', 'zh-CN'], ['ja', '日本語', 'ja'], ['ko', '한국어', 'ko'],
];
const TEXTS = {
  en: {
    '{0} / {1} точек': '{0} / {1} points',
    'В файле нет коллизий': 'The file holds no clashes',
    'В этом файле отсутствуют данные сцены.': 'This file holds no scene data.',
    'Вид и слои': 'View and layers',
    'Для просмотра требуется WebGL 2. Откройте файл в браузере с аппаратным ускорением.':
      'Viewing needs WebGL 2. Open the file in a browser with hardware acceleration.',
    'Загрузка сцены…': 'Loading the scene…',
    'Закрыть': 'Close',
    'Исходный вид': 'Initial view',
    'Контур бокса': 'Box outline',
    'Копировать ссылку': 'Copy link',
    'ЛКМ — орбита · ПКМ — панорама · колесо — масштаб': 'LMB — orbit · RMB — pan · wheel — zoom',
    'Модель': 'Model',
    'Не удалось загрузить сцену: {0}': 'Could not load the scene: {0}',
    'Не удалось сохранить HTML. Можно скопировать ссылку на вид.':
      'Could not save the HTML. You can copy the link to the view.',
    'Пакет сцены неполный.': 'The scene package is incomplete.',
    'Пакет сцены повреждён или превышает лимит просмотра.':
      'The scene package is damaged or over the viewing limit.',
    'Пакет сцены повреждён.': 'The scene package is damaged.',
    'Параллельная проекция': 'Parallel projection',
    'Перспектива': 'Perspective',
    'Поделиться видом': 'Share view',
    'Просмотр временно недоступен. Попробуйте позже.': 'Viewing is unavailable for now. Try again later.',
    'Реестр коллизий': 'Clash register',
    'Секущий бокс': 'Section box',
    'Сервер не вернул данные сцены.': 'The server returned no scene data.',
    'Сечения': 'Sections',
    'Скачайте HTML, чтобы передать собеседнику геометрию и текущий вид одним файлом.':
      'Download the HTML to pass on the geometry and the current view as one file.',
    'Скачать HTML с этим видом': 'Download HTML with this view',
    'Скопируйте выделенную ссылку.': 'Copy the selected link.',
    'Скопируйте ссылку на текущий вид или скачайте автономный HTML.':
      'Copy the link to the current view or download the standalone HTML.',
    'Снимок PNG': 'PNG snapshot',
    'Срок действия ссылки истёк или владелец её отозвал.': 'The link has expired or its owner withdrew it.',
    'Ссылка скопирована': 'Link copied',
    'Сцена слишком большая для просмотра по ссылке.': 'The scene is too large to view by link.',
    'Тепловая карта отклонений': 'Deviation heat map',
    'Файл сцены превышает лимит просмотра.': 'The scene file is over the viewing limit.',
    'Формат сцены не поддерживается.': 'The scene format is not supported.',
  },
};

function chooseLanguage() {
  const known = (code) => LANGUAGES.some(([c]) => c === code);
  const asked = new URLSearchParams(location.search).get('lang');
  if (asked && known(asked)) return asked;
  try {
    const stored = localStorage.getItem('dor.lang');
    if (stored && known(stored)) return stored;
  } catch { /* storage refused on a file page: go on */ }
  if (location.hostname.endsWith('.ru')) return 'ru';
  for (const preferred of navigator.languages ?? [navigator.language]) {
    const code = String(preferred).toLowerCase().split('-')[0];
    if (known(code)) return code;
  }
  return 'en';
}

const language = chooseLanguage();
const t = (text, ...args) => fill(language === 'ru' ? text : TEXTS[language]?.[text] ?? text, ...args);

// The page's own texts carry their Russian wording in data attributes.
function translatePage() {
  document.documentElement.lang = LANGUAGES.find(([c]) => c === language)[2];
  for (const element of document.querySelectorAll('[data-ru]')) element.textContent = t(element.dataset.ru);
  for (const element of document.querySelectorAll('[data-ru-label]')) {
    element.setAttribute('aria-label', t(element.dataset.ruLabel));
  }
  const select = $('lang-review');
  select.replaceChildren(...LANGUAGES.map(([code, name]) => {
    const option = document.createElement('option');
    option.value = code;
    option.textContent = name;
    option.selected = code === language;
    return option;
  }));
  select.addEventListener('change', () => {
    try {
      localStorage.setItem('dor.lang', select.value);
    } catch { /* the choice then lasts for this page only */ }
    const url = new URL(location.href);
    url.searchParams.set('lang', select.value);
    location.replace(url.href);
  });
}

class SceneError extends Error {}

// ---- Payload -------------------------------------------------------------

const MiB = 1024 * 1024;
const isCount = (v) => Number.isSafeInteger(v) && v >= 0;

// The unpacked size the payload announces; every block must continue the
// one before it, so a reader never trusts an offset it did not add up.
function announcedSize(payload) {
  let total = 0;
  for (const mesh of payload.meshes ?? []) {
    if (!isCount(mesh.offset) || !isCount(mesh.vertices) || !isCount(mesh.triangles)) {
      throw new SceneError('Пакет сцены повреждён.');
    }
    if (mesh.offset !== total) throw new SceneError('Пакет сцены повреждён.');
    total += 12 * (mesh.vertices + mesh.triangles);
  }
  for (const cloud of payload.clouds ?? []) {
    if (!isCount(cloud.offset) || !isCount(cloud.count)) throw new SceneError('Пакет сцены повреждён.');
    if (cloud.offset !== total) throw new SceneError('Пакет сцены повреждён.');
    total += cloud.count * (cloud.heat ? 20 : 16);
  }
  if (!Number.isSafeInteger(total)) throw new SceneError('Пакет сцены повреждён.');
  return total;
}

// Base64 text in pieces of 1 MiB of text (a multiple of 4 characters).
function* base64Pieces(text) {
  const step = MiB;
  for (let at = 0; at < text.length; at += step) {
    const binary = atob(text.slice(at, at + step));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    yield bytes;
  }
}

async function unpack(pieces, size) {
  const out = new Uint8Array(size);
  const stream = new DecompressionStream('gzip');
  const writer = stream.writable.getWriter();
  const feeding = (async () => {
    for (const piece of pieces) await writer.write(piece);
    await writer.close();
  })();
  const reader = stream.readable.getReader();
  let filled = 0;
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    if (filled + value.length > size) {
      reader.cancel().catch(() => {});
      throw new SceneError('Пакет сцены повреждён.');
    }
    out.set(value, filled);
    filled += value.length;
  }
  await feeding.catch(() => {
    throw new SceneError('Пакет сцены повреждён.');
  });
  if (filled < size) throw new SceneError('Пакет сцены неполный.');
  return out.buffer;
}

async function sharedPayload(share) {
  if (!/^[0-9a-f]{32}$/.test(share)) throw new SceneError('Срок действия ссылки истёк или владелец её отозвал.');
  let response;
  try {
    response = await fetch('/api/s/' + share + '/review', { credentials: 'omit', cache: 'no-store' });
  } catch {
    throw new SceneError('Сервер не вернул данные сцены.');
  }
  if (response.status === 404) throw new SceneError('Срок действия ссылки истёк или владелец её отозвал.');
  if (response.status === 429 || response.status === 503) {
    throw new SceneError('Просмотр временно недоступен. Попробуйте позже.');
  }
  if (!response.ok || (response.headers.get('content-type') ?? '').split(';')[0].trim() !== 'application/octet-stream') {
    throw new SceneError('Сервер не вернул данные сцены.');
  }
  const declared = Number(response.headers.get('content-length') ?? 0);
  if (declared > 512 * MiB) throw new SceneError('Файл сцены превышает лимит просмотра.');
  const file = new Uint8Array(await response.arrayBuffer());
  if (file.length > 512 * MiB) throw new SceneError('Файл сцены превышает лимит просмотра.');
  const magic = [0x44, 0x4f, 0x52, 0x56, 0x45, 0x4b, 0x31, 0x0a];
  if (file.length < 32 || magic.some((b, i) => file[i] !== b)) throw new SceneError('Формат сцены не поддерживается.');
  const jsonLength = new DataView(file.buffer).getUint32(8, true);
  if (jsonLength > 64 * MiB || 12 + jsonLength + 20 > file.length) {
    throw new SceneError('Пакет сцены повреждён или превышает лимит просмотра.');
  }
  const payload = JSON.parse(new TextDecoder().decode(file.subarray(12, 12 + jsonLength)));
  const size = announcedSize(payload);
  if (size > 1024 * MiB) throw new SceneError('Сцена слишком большая для просмотра по ссылке.');
  return { payload, binary: await unpack([file.subarray(12 + jsonLength)], size) };
}

async function loadPayload() {
  const data = $('review-data');
  const bin = $('review-bin');
  if (data && bin) {
    const payload = JSON.parse(data.textContent);
    const size = announcedSize(payload);
    return { payload, binary: await unpack(base64Pieces(bin.textContent.trim()), size) };
  }
  const share = new URLSearchParams(location.search).get('share');
  if (/^https?:$/.test(location.protocol) && share !== null) return sharedPayload(share);
  throw new SceneError('В этом файле отсутствуют данные сцены.');
}

// ---- Scene ---------------------------------------------------------------

const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 0));

function colourOf(rgb) {
  return new THREE.Color().setRGB(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, THREE.SRGBColorSpace);
}

function matrixOf(values) {
  const m = new THREE.Matrix4();
  if (Array.isArray(values) && values.length === 16 && values.every(Number.isFinite)) m.fromArray(values);
  return m;
}

function materialFor(cache, alpha) {
  let material = cache.get(alpha);
  if (!material) {
    material = new THREE.MeshStandardMaterial({
      color: 0xffffff,
      side: THREE.DoubleSide,
      roughness: 0.84,
      metalness: 0,
      transparent: alpha < 255,
      opacity: alpha / 255,
      depthWrite: alpha >= 255,
    });
    cache.set(alpha, material);
  }
  return material;
}

// Builds the meshes a slice of about 12 ms at a time, so the page keeps
// answering while a large model comes in.
async function buildModel(payload, binary, group) {
  const geometries = [];
  let slice = performance.now();
  for (const mesh of payload.meshes ?? []) {
    const geometry = new THREE.BufferGeometry();
    const positions = new Float32Array(binary, mesh.offset, mesh.vertices * 3);
    const indices = new Uint32Array(binary, mesh.offset + mesh.vertices * 12, mesh.triangles * 3);
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(indices, 1));
    geometry.computeVertexNormals();
    geometry.computeBoundingBox();
    geometries.push(geometry);
    if (performance.now() - slice > 12) {
      await nextFrame();
      slice = performance.now();
    }
  }
  const materials = new Map();
  const shared = new Map();
  const bounds = new THREE.Box3();
  const box = new THREE.Box3();
  for (const instance of payload.instances ?? []) {
    const geometry = geometries[instance.mesh];
    if (!geometry) continue;
    const colour = Array.isArray(instance.color) ? instance.color : [181, 190, 196, 255];
    const alpha = Math.max(0, Math.min(255, Math.round(colour[3] ?? 255)));
    const matrix = matrixOf(instance.matrix);
    box.copy(geometry.boundingBox).applyMatrix4(matrix);
    bounds.union(box);
    if (matrix.determinant() < 0 || alpha < 255) {
      const material = materialFor(materials, alpha).clone();
      material.color = colourOf(colour);
      const object = new THREE.Mesh(geometry, material);
      object.matrixAutoUpdate = false;
      object.matrix.copy(matrix);
      group.add(object);
      continue;
    }
    const key = instance.mesh + ':' + alpha;
    if (!shared.has(key)) shared.set(key, { geometry, alpha, items: [] });
    shared.get(key).items.push({ matrix, colour });
  }
  for (const { geometry, alpha, items } of shared.values()) {
    const object = new THREE.InstancedMesh(geometry, materialFor(materials, alpha), items.length);
    items.forEach((item, i) => {
      object.setMatrixAt(i, item.matrix);
      object.setColorAt(i, colourOf(item.colour));
    });
    object.computeBoundingSphere();
    group.add(object);
  }
  return bounds;
}

function buildClouds(payload, binary, group) {
  const bounds = new THREE.Box3();
  const point = new THREE.Vector3();
  for (const cloud of payload.clouds ?? []) {
    const view = new DataView(binary, cloud.offset, cloud.count * 16);
    const kept = [];
    const colours = [];
    for (let i = 0; i < cloud.count; ++i) {
      const at = i * 16;
      if (cloud.masked && view.getUint8(at + 15) === 0) continue;
      point.set(view.getFloat32(at, true), view.getFloat32(at + 4, true), view.getFloat32(at + 8, true));
      if (i % 16 === 0) bounds.expandByPoint(point);
      kept.push(point.x, point.y, point.z);
      colours.push(view.getUint8(at + 12) / 255, view.getUint8(at + 13) / 255, view.getUint8(at + 14) / 255);
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(kept, 3));
    geometry.setAttribute('color', new THREE.Float32BufferAttribute(colours, 3));
    const single = cloud.paint === 1;
    const material = new THREE.PointsMaterial({
      size: Math.min(20, Math.max(0.5, Number(cloud.size) || 2)),
      sizeAttenuation: false,
      vertexColors: !single,
      color: single && Array.isArray(cloud.color) ? colourOf(cloud.color) : 0xffffff,
      transparent: (cloud.opacity ?? 1) < 1,
      opacity: Number.isFinite(cloud.opacity) ? cloud.opacity : 1,
    });
    const points = new THREE.Points(geometry, material);
    points.visible = cloud.visible !== false;
    group.add(points);
  }
  return bounds;
}

// ---- View state ------------------------------------------------------------

function initialState(payload, bounds) {
  const camera = payload.camera ?? {};
  const vec = (v, d) => (Array.isArray(v) && v.length === 3 && v.every(Number.isFinite) ? v.slice() : d);
  let box;
  if (payload.section) {
    const s = payload.section;
    box = {
      pivot: vec(s.pivot, [0, 0, 0]), angle: Number(s.angle) || 0, tilt: Number(s.tilt) || 0,
      lo: vec(s.lo, [-1, -1, -1]), hi: vec(s.hi, [1, 1, 1]), active: true, outline: false,
    };
  } else {
    const b = bounds.isEmpty() ? new THREE.Box3(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1)) : bounds;
    const grow = Math.max(0.01, 0.01 * b.min.distanceTo(b.max));
    const centre = b.getCenter(new THREE.Vector3());
    box = {
      pivot: centre.toArray(), angle: 0, tilt: 0,
      lo: b.min.clone().sub(centre).subScalar(grow).toArray(),
      hi: b.max.clone().sub(centre).addScalar(grow).toArray(),
      active: false, outline: true,
    };
  }
  const opacity = Number(payload.model_opacity);
  return {
    v: 1,
    camera: {
      eye: vec(camera.eye, [10, -10, 10]), target: vec(camera.target, [0, 0, 0]),
      ortho: camera.ortho === true, halfHeight: Number.isFinite(camera.halfHeight) ? camera.halfHeight : undefined,
    },
    box,
    plane: { active: false, pivot: vec(camera.target, [0, 0, 0]), azimuth: 0, elevation: 0, offset: 0, slab: false, thickness: 1 },
    bim: {
      visible: payload.model_visible !== false,
      override: typeof payload.model_color === 'string',
      color: typeof payload.model_color === 'string' ? payload.model_color : '#7294aa',
      opacity: Number.isFinite(opacity) ? Math.max(0, Math.min(1, opacity)) : 1,
    },
    clouds: (payload.clouds ?? []).map((c) => ({
      visible: c.visible !== false, color: c.color, size: c.size, opacity: c.opacity, paint: c.paint ?? 0,
    })),
    lod: 'auto',
    heat: {
      thresholds: payload.heat?.thresholds ?? [30, 70, 150],
      colors: payload.heat?.colors ?? ['#168b83', '#e6bb40', '#e37139', '#bb3155'],
      onlyBeyondTolerance: false,
    },
    clash: null,
  };
}

function storedState(payload) {
  const accept = (state) => (state && state.v === 1 && Array.isArray(state.clouds) &&
    state.clouds.length === (payload.clouds ?? []).length ? state : null);
  const hash = location.hash.match(/^#view=(.*)$/);
  try {
    if (hash) return accept(JSON.parse(decodeURIComponent(hash[1])));
  } catch { /* an unreadable link opens the initial view */ }
  const saved = $('review-view');
  try {
    if (saved) return accept(JSON.parse(saved.textContent));
  } catch { /* likewise */ }
  return null;
}

// ---- Viewer ----------------------------------------------------------------

class Viewer {
  constructor(canvas, context) {
    this.canvas = canvas;
    this.renderer = new THREE.WebGLRenderer({ canvas, context, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color('#e9eef1');
    const sky = new THREE.HemisphereLight('#ffffff', '#aabac1', 2.1);
    sky.position.set(0, 0, 1);
    this.scene.add(sky);
    const sun = new THREE.DirectionalLight('#fff6e8', 2);
    sun.position.set(3, -4, 8);
    this.scene.add(sun);
    this.perspective = new THREE.PerspectiveCamera(45, 1, 0.002, 20000);
    this.parallel = new THREE.OrthographicCamera(-1, 1, 1, -1, -20000, 20000);
    for (const camera of [this.perspective, this.parallel]) camera.up.set(0, 0, 1);
    this.camera = this.perspective;
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.zoomToCursor = true;
    this.controls.minDistance = 0.005;
    this.controls.maxDistance = 10000;
    this.controls.minZoom = 0.0001;
    this.controls.maxZoom = 10000;
    this.controls.addEventListener('change', () => this.request());
    this.model = new THREE.Group();
    this.clouds = new THREE.Group();
    this.scene.add(this.model, this.clouds);
    this.outline = new THREE.LineSegments(
      new THREE.EdgesGeometry(new THREE.BoxGeometry(1, 1, 1)),
      new THREE.LineBasicMaterial({ color: '#08796e', transparent: true, opacity: 0.72 }));
    this.outline.matrixAutoUpdate = false;
    this.scene.add(this.outline);
    this.pending = false;
    new ResizeObserver(() => this.resize()).observe(canvas.parentElement);
    this.resize();
  }

  resize() {
    const { clientWidth: w, clientHeight: h } = this.canvas.parentElement;
    this.renderer.setSize(Math.max(1, w), Math.max(1, h), false);
    this.aspect = Math.max(1, w) / Math.max(1, h);
    this.applyProjection();
    this.request();
  }

  request() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  draw() {
    this.renderer.render(this.scene, this.camera);
  }

  applyProjection() {
    const p = this.perspective;
    p.aspect = this.aspect;
    p.updateProjectionMatrix();
    const o = this.parallel;
    const half = this.halfHeight ?? 1;
    o.left = -half * this.aspect; o.right = half * this.aspect; o.top = half; o.bottom = -half;
    o.updateProjectionMatrix();
  }

  apply(state) {
    this.state = structuredClone(state);
    const c = state.camera;
    const eye = new THREE.Vector3(...c.eye);
    const target = new THREE.Vector3(...c.target);
    this.halfHeight = c.halfHeight ?? eye.distanceTo(target) * Math.tan(THREE.MathUtils.degToRad(22.5));
    this.camera = c.ortho ? this.parallel : this.perspective;
    this.camera.position.copy(eye);
    this.camera.zoom = 1;
    this.controls.object = this.camera;
    this.controls.target.copy(target);
    this.applyProjection();
    this.controls.update();
    $('view-label').textContent = t(c.ortho ? 'Параллельная проекция' : 'Перспектива');
    this.model.visible = state.bim.visible;
    this.model.traverse((o) => {
      if (!o.material) return;
      const m = o.material;
      m.userData.opacity ??= m.opacity;
      m.opacity = m.userData.opacity * state.bim.opacity;
      m.transparent = m.opacity < 1;
      m.depthWrite = m.opacity >= 1;
      m.needsUpdate = true;
    });
    this.clouds.children.forEach((points, i) => { points.visible = state.clouds[i]?.visible !== false; });
    this.applySections();
    this.request();
  }

  applySections() {
    const b = this.state.box;
    const rotation = new THREE.Matrix4().makeRotationFromEuler(new THREE.Euler(0, b.tilt, b.angle, 'ZYX'));
    const pivot = new THREE.Vector3(...b.pivot);
    const planes = [];
    if (b.active) {
      for (let k = 0; k < 3; ++k) {
        const axis = new THREE.Vector3().setFromMatrixColumn(rotation, k);
        const along = axis.dot(pivot);
        planes.push(new THREE.Plane(axis.clone(), -along - b.lo[k]));
        planes.push(new THREE.Plane(axis.clone().negate(), along + b.hi[k]));
      }
    }
    const p = this.state.plane;
    if (p.active) {
      const a = THREE.MathUtils.degToRad(p.azimuth);
      const e = THREE.MathUtils.degToRad(p.elevation);
      const n = new THREE.Vector3(Math.cos(e) * Math.cos(a), Math.cos(e) * Math.sin(a), Math.sin(e));
      const along = n.dot(new THREE.Vector3(...p.pivot));
      planes.push(new THREE.Plane(n.clone(), -along - p.offset));
      if (p.slab) planes.push(new THREE.Plane(n.clone().negate(), along + p.offset + Math.max(0.001, p.thickness)));
    }
    this.renderer.clippingPlanes = planes;
    const size = new THREE.Vector3(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]);
    const middle = new THREE.Vector3((b.hi[0] + b.lo[0]) / 2, (b.hi[1] + b.lo[1]) / 2, (b.hi[2] + b.lo[2]) / 2);
    this.outline.matrix.copy(new THREE.Matrix4().makeTranslation(pivot.x, pivot.y, pivot.z)
      .multiply(rotation).multiply(new THREE.Matrix4().makeTranslation(middle.x, middle.y, middle.z))
      .multiply(new THREE.Matrix4().makeScale(size.x, size.y, size.z)));
    this.outline.visible = b.outline;
    this.request();
  }

  current() {
    const state = structuredClone(this.state);
    state.camera.eye = this.camera.position.toArray();
    state.camera.target = this.controls.target.toArray();
    state.camera.ortho = this.camera === this.parallel;
    if (state.camera.ortho) state.camera.halfHeight = this.halfHeight / this.camera.zoom;
    return state;
  }
}

// ---- Page ------------------------------------------------------------------

function notice(text) {
  const line = $('notice');
  line.textContent = text;
  line.hidden = false;
  clearTimeout(notice.timer);
  notice.timer = setTimeout(() => { line.hidden = true; }, 3600);
}

function fileBase(title) {
  // eslint-disable-next-line no-control-regex
  return (title || 'DORVEK').replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').slice(0, 120);
}

function download(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function checkbox(parent, label, checked, changed) {
  const row = document.createElement('label');
  const input = document.createElement('input');
  input.type = 'checkbox';
  input.checked = checked;
  input.addEventListener('change', () => changed(input.checked));
  row.append(input, ' ', t(label));
  parent.append(row);
  return input;
}

function buildPanels(viewer, payload) {
  const layers = $('layers');
  layers.replaceChildren();
  checkbox(layers, 'Модель', viewer.state.bim.visible, (on) => {
    viewer.state.bim.visible = on;
    viewer.apply(viewer.current());
  });
  const sections = $('sections');
  sections.replaceChildren();
  checkbox(sections, 'Секущий бокс', viewer.state.box.active, (on) => {
    viewer.state.box.active = on;
    viewer.applySections();
  });
  checkbox(sections, 'Контур бокса', viewer.state.box.outline, (on) => {
    viewer.state.box.outline = on;
    viewer.applySections();
  });
  const rows = $('clash-rows');
  rows.replaceChildren();
  const clashes = payload.clashes ?? [];
  $('clash-count').textContent = clashes.length ? `${clashes.length} / ${clashes.length}` : t('В файле нет коллизий');
  for (const clash of clashes.slice(0, 100)) {
    const row = document.createElement('li');
    const distance = Number.isFinite(clash.distance_mm) ? clash.distance_mm.toFixed(1) : '—';
    row.textContent = `${clash.a} / ${clash.b} · ${clash.kind ?? ''} · ${clash.status ?? '—'} · ${distance}`;
    rows.append(row);
  }
  $('heat-panel').hidden = !(payload.clouds ?? []).some((c) => c.heat);
}

function savePage(viewer, payload, binary64) {
  try {
    const copy = document.documentElement.cloneNode(true);
    const find = (id) => copy.querySelector('#' + id);
    for (const id of ['layers', 'sections', 'clash-rows']) find(id)?.replaceChildren();
    find('share-dialog')?.removeAttribute('open');
    find('notice').hidden = true;
    const busy = find('busy');
    busy.hidden = false;
    busy.textContent = t('Загрузка сцены…');
    find('review-view')?.remove();
    const script = find('review-script');
    const view = document.createElement('script');
    view.type = 'application/json';
    view.id = 'review-view';
    view.textContent = JSON.stringify(viewer.current()).replace(/</g, '\\u003c');
    if (!find('review-data')) {
      const data = document.createElement('script');
      data.type = 'application/json';
      data.id = 'review-data';
      data.textContent = JSON.stringify(payload).replace(/</g, '\\u003c').replace(/>/g, '\\u003e').replace(/&/g, '\\u0026');
      const bin = document.createElement('script');
      bin.type = 'application/octet-stream';
      bin.id = 'review-bin';
      bin.textContent = binary64;
      script.before(data, bin);
    }
    script.before(view);
    const html = '<!DOCTYPE html>\n' + copy.outerHTML;
    download(fileBase(payload.title) + ' - вид.html', new Blob([html], { type: 'text/html' }));
  } catch {
    notice(t('Не удалось сохранить HTML. Можно скопировать ссылку на вид.'));
  }
}

async function main() {
  translatePage();
  const busy = $('busy');
  const canvas = $('scene');
  const context = canvas.getContext('webgl2', { antialias: true, preserveDrawingBuffer: true });
  if (!context) {
    busy.textContent = t('Для просмотра требуется WebGL 2. Откройте файл в браузере с аппаратным ускорением.');
    return;
  }
  let loaded;
  try {
    loaded = await loadPayload();
  } catch (error) {
    const reason = error instanceof SceneError ? error.message : 'Пакет сцены повреждён.';
    busy.textContent = t('Не удалось загрузить сцену: {0}', t(reason));
    return;
  }
  const { payload, binary } = loaded;
  if (typeof payload.title === 'string') {
    $('title').textContent = payload.title;
    document.title = payload.title + ' — DORVEK';
  }
  const viewer = new Viewer(canvas, context);
  const bounds = await buildModel(payload, binary, viewer.model);
  if (bounds.isEmpty()) bounds.union(buildClouds(payload, binary, viewer.clouds));
  else buildClouds(payload, binary, viewer.clouds);
  const initial = initialState(payload, bounds);
  viewer.apply(storedState(payload) ?? initial);
  buildPanels(viewer, payload);
  let points = 0;
  let total = 0;
  for (const cloud of payload.clouds ?? []) { points += cloud.count; total += cloud.total ?? cloud.count; }
  $('point-stats').textContent = total ? t('{0} / {1} точек', points, total) : '';

  $('reset').addEventListener('click', () => {
    history.replaceState(null, '', location.pathname + location.search);
    viewer.apply(initial);
    buildPanels(viewer, payload);
  });
  $('capture').addEventListener('click', () => {
    viewer.draw();
    canvas.toBlob((blob) => blob && download(fileBase(payload.title) + '.png', blob), 'image/png');
  });
  const dialog = $('share-dialog');
  $('share').addEventListener('click', () => {
    const link = location.href.split('#')[0] + '#view=' + encodeURIComponent(JSON.stringify(viewer.current()));
    history.replaceState(null, '', link);
    const web = /^https?:$/.test(location.protocol);
    $('share-link').hidden = !web;
    $('share-link').value = web ? link : '';
    $('copy-link').hidden = !web;
    $('share-help').textContent = web
      ? t('Скопируйте ссылку на текущий вид или скачайте автономный HTML.')
      : t('Скачайте HTML, чтобы передать собеседнику геометрию и текущий вид одним файлом.');
    dialog.showModal();
  });
  $('copy-link').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText($('share-link').value);
      notice(t('Ссылка скопирована'));
    } catch {
      $('share-link').select();
      notice(t('Скопируйте выделенную ссылку.'));
    }
  });
  $('save-html').addEventListener('click', () => {
    const bin = $('review-bin');
    savePage(viewer, payload, bin ? bin.textContent : '');
  });
  $('close-share').addEventListener('click', () => dialog.close());
  busy.hidden = true;
  viewer.request();
}

main();
