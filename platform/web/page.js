// dotmorph's page around the program: fitting the canvas to the screen, fullscreen, the keys,
// the controls row and the start on request when the user prefers reduced motion.
'use strict';

var Module = (function () {
  const query = new URLSearchParams(location.search);
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const bar = document.getElementById('bar');
  const status = document.getElementById('status');
  const embed = query.has('embed');
  if (embed) document.documentElement.classList.add('embed');

  const module = {
    canvas: canvas,
    // With reduced motion the program shows its first frame and holds it until the user asks.
    dmHold: matchMedia('(prefers-reduced-motion: reduce)').matches,
    setStatus: function (text) {
      if (text && status.getAttribute('role') !== 'alert') status.textContent = text;
    },
    onAbort: function (what) {
      alert('dotmorph stopped: ' + what);
    },
    dmFit: fit,
  };

  // The page's line as an alert, which the program's own messages no longer replace.
  function alert(text) {
    status.textContent = text;
    status.className = 'alert';
    status.setAttribute('role', 'alert');
    status.hidden = false;
  }

  // The program comes in two builds: one with WebAssembly's vector instructions, which every
  // current browser runs, and one without them; a browser that accepts a tiny module with one
  // (a function making a vector) gets the first.
  const Vector = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11];
  // (Without WebAssembly at all, the program's own script says so when it starts.)
  const vectors = typeof WebAssembly === 'object' && WebAssembly.validate(new Uint8Array(Vector));
  const build = vectors ? 'dotmorph' : 'dotmorph-scalar';

  // The program's files: the pictures' package and the WebAssembly are fetched here and handed
  // to the program (its own loader would leave "Loading…" up and throw where nothing catches
  // it), then the program's script is added. The first file that is missing, fails to arrive or
  // can't be used is named in the page's line, and the program does not start.
  function load() {
    let failed = false;
    const fail = (file, why) => {
      if (failed) return;
      failed = true;
      alert('dotmorph could not load ' + file + ' (' + why + ')');
    };
    const get = file => fetch(file, { credentials: 'same-origin' }).then(
      r => (r.ok ? r.arrayBuffer() : Promise.reject(('HTTP ' + r.status + ' ' + r.statusText).trim())),
      () => Promise.reject('the request failed'));
    const wasm = get(build + '.wasm');
    wasm.catch(why => fail(build + '.wasm', why));
    get('dotmorph.data').then(data => {
      module.getPreloadedPackage = () => data;
      // Emscripten waits for the instance however long this takes.
      module.instantiateWasm = (imports, receive) => {
        wasm.then(bytes => WebAssembly.instantiate(bytes, imports).then(
          result => receive(result.instance),
          e => fail(build + '.wasm', String(e.message || e))), () => {});
        return {};
      };
      if (failed) return;
      // A script that arrives but does not run says so while it is being run.
      const broken = e => {
        if (e.filename && e.filename.endsWith('/' + build + '.js')) fail(build + '.js', e.message);
      };
      window.addEventListener('error', broken);
      const script = document.createElement('script');
      script.src = build + '.js';
      script.onload = () => window.removeEventListener('error', broken);
      script.onerror = () => fail(build + '.js', 'missing, or the request failed');
      document.body.appendChild(script);
    }, why => fail('dotmorph.data', why));
  }

  // The canvas as large as the room allows, at 4:3. With room for
  // two or more device pixels per pixel of the canvas it is shown at the largest whole number
  // k of them, each pixel a sharp k x k block; with less it fills the room, scaled smoothly.
  // The room is the window less the bar, or the whole screen in fullscreen and embedded.
  // With the bar, the stage is as tall as the canvas is shown and the bar follows it at once:
  // in portrait the two stand at the top, otherwise together in the middle of the window.
  function fit() {
    const alone = embed || document.fullscreenElement === stage;
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const barHeight = alone ? 0 : Math.ceil(bar.getBoundingClientRect().height);
    const height = Math.max(0, window.innerHeight - barHeight);
    const roomX = Math.floor(width * ratio), roomY = Math.floor(height * ratio);
    const fitted = Math.min(roomX / canvas.width, roomY / canvas.height);
    const scale = fitted >= 2 ? Math.floor(fitted) : fitted;
    const w = Math.max(1, Math.floor(canvas.width * scale));
    const h = Math.max(1, Math.floor(canvas.height * scale));
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    // Centred at whole CSS pixels: Chromium puts a layer at half a pixel on the next whole one.
    canvas.style.left = Math.floor((roomX - w) / 2 / ratio) + 'px';
    if (alone) {
      stage.style.height = '';
      document.body.style.paddingTop = '';
      canvas.style.top = Math.floor((roomY - h) / 2 / ratio) + 'px';
    } else {
      const shown = Math.ceil(h / ratio);
      stage.style.height = shown + 'px';
      canvas.style.top = '0px';
      const spare = Math.max(0, window.innerHeight - shown - barHeight);
      document.body.style.paddingTop = (window.innerHeight > width ? 0 : Math.floor(spare / 2)) + 'px';
    }
    canvas.classList.toggle('smooth', fitted < 2);
  }

  // Embedded, or in any frame, the demo runs while it can be seen: the page is visible and the
  // canvas at least partly in view. (A frame seldom has the focus, which a window's frames
  // follow otherwise.) The program learns of each change through dmOnVisible.
  const framed = embed || window.top !== window;
  module.dmFramed = framed;
  module.dmVisible = false;
  if (framed) {
    let inView = !window.IntersectionObserver;
    const tell = () => {
      const visible = document.visibilityState === 'visible' && inView;
      if (visible === module.dmVisible) return;
      module.dmVisible = visible;
      if (module.dmOnVisible) module.dmOnVisible(visible);
    };
    document.addEventListener('visibilitychange', tell);
    if (window.IntersectionObserver) {
      new IntersectionObserver(entries => {
        inView = entries[entries.length - 1].isIntersecting;
        tell();
      }).observe(canvas);
    }
    tell();
  } else {
    // A box's OK takes the focus; in a frame nothing takes it by itself.
    document.getElementById('box-ok').autofocus = true;
  }

  // Embedded, the page's messages show as a short line over the canvas that fades.
  const note = document.getElementById('note');
  let noteTimers = [];
  if (embed) {
    module.dmNote = (text, isAlert) => {
      noteTimers.forEach(clearTimeout);
      note.textContent = text;
      note.className = isAlert ? 'alert' : '';
      note.setAttribute('role', isAlert ? 'alert' : 'status');
      note.hidden = !text;
      if (!text) return;
      noteTimers = [setTimeout(() => note.classList.add('faded'), isAlert ? 6000 : 4000),
        setTimeout(() => (note.hidden = true), isAlert ? 7000 : 5000)];
    };
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.fullscreenEnabled) stage.requestFullscreen().catch(() => {});
  }

  function start() {
    if (!module.dmHold) return;
    module.dmHold = false;
    document.getElementById('start').hidden = true;
    if (module._dm_start) module._dm_start();
  }

  // Hands Blob to the browser as a download named Name.
  function download(Blob, Name) {
    const url = URL.createObjectURL(Blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = Name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  module.dmDownload = download;

  // A clip of the canvas as the demo runs, recorded by the browser (WebM with VP9 or VP8, or
  // MP4 where it records only that) until Clip is pressed again, at most 60 s, and downloaded.
  // Without a recorder there is no Clip button.
  const ClipTypes = [['video/webm;codecs=vp9', 'webm'], ['video/webm;codecs=vp8', 'webm'],
    ['video/webm', 'webm'], ['video/mp4', 'mp4']];
  const clipType = window.MediaRecorder && canvas.captureStream
    ? ClipTypes.find(([type]) => MediaRecorder.isTypeSupported(type)) : undefined;
  const MaxClipMs = 60000;
  const clipButton = document.getElementById('clip');
  let clip = null;
  function toggleClip() {
    if (clip) {
      clip.recorder.stop();
      return;
    }
    const [type, extension] = clipType;
    const stream = canvas.captureStream();
    const recorder = new MediaRecorder(stream, { mimeType: type });
    const pieces = [];
    const started = performance.now();
    clip = { recorder, timer: setTimeout(() => recorder.state !== 'inactive' && recorder.stop(), MaxClipMs) };
    recorder.ondataavailable = e => e.data.size && pieces.push(e.data);
    recorder.onstop = () => {
      clearTimeout(clip.timer);
      clip = null;
      stream.getTracks().forEach(t => t.stop());
      clipButton.textContent = 'Clip';
      clipButton.setAttribute('aria-pressed', 'false');
      const name = 'dotmorph.' + extension;
      download(new Blob(pieces, { type: type.split(';')[0] }), name);
      const seconds = ((performance.now() - started) / 1000).toFixed(1);
      if (module.dmFilesSay) module.dmFilesSay(`A clip of ${seconds} s saved as ${name}.`, false);
    };
    recorder.start(1000);
    clipButton.textContent = 'Stop clip';
    clipButton.setAttribute('aria-pressed', 'true');
  }

  // The controls row: a button's id and what it does.
  const Controls = {
    start: start,
    fullscreen: toggleFullscreen,
    clip: toggleClip,
    tour: () => {
      start();
      if (module._dm_tour) module._dm_tour();
    },
  };
  for (const id in Controls) document.getElementById(id).addEventListener('click', Controls[id]);
  document.getElementById('start').hidden = !module.dmHold;
  document.getElementById('fullscreen').hidden = !document.fullscreenEnabled;
  clipButton.hidden = !clipType;

  // F enters and leaves fullscreen, Escape leaves it; with the frames held, any key but the
  // ones that move the focus starts them. Nothing while a message box is up.
  const NotStarting = ['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'CapsLock'];
  document.addEventListener('keydown', e => {
    if (document.getElementById('box').open || e.ctrlKey || e.metaKey || e.altKey || e.repeat) return;
    if (!NotStarting.includes(e.key)) start();
    if (e.key === 'f' || e.key === 'F') {
      e.preventDefault();
      toggleFullscreen();
    } else if (e.key === 'Escape' && document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    }
  });
  // A click or a tap on the canvas starts held frames too (an embedded page has no button).
  canvas.addEventListener('pointerdown', start);

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  if (window.ResizeObserver) new ResizeObserver(fit).observe(bar);
  fit();
  load();
  return module;
})();
