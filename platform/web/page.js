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
      status.textContent = 'dotmorph stopped: ' + what;
      status.className = 'alert';
      status.setAttribute('role', 'alert');
      status.hidden = false;
    },
    dmFit: fit,
  };

  // The canvas as large as the room allows, at 4:3. With room for
  // two or more device pixels per pixel of the canvas it is shown at the largest whole number
  // k of them, each pixel a sharp k x k block; with less it fills the room, scaled smoothly.
  // The room is the window less the bar, or the whole screen in fullscreen and embedded.
  function fit() {
    const alone = embed || document.fullscreenElement === stage;
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const height = alone ? window.innerHeight : Math.max(0, Math.floor(window.innerHeight - bar.offsetHeight));
    stage.style.height = alone ? '' : height + 'px';
    const roomX = Math.floor(width * ratio), roomY = Math.floor(height * ratio);
    const fitted = Math.min(roomX / canvas.width, roomY / canvas.height);
    const scale = fitted >= 2 ? Math.floor(fitted) : fitted;
    const w = Math.max(1, Math.floor(canvas.width * scale));
    const h = Math.max(1, Math.floor(canvas.height * scale));
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    // Centred at whole CSS pixels: Chromium puts a layer at half a pixel on the next whole one.
    canvas.style.left = Math.floor((roomX - w) / 2 / ratio) + 'px';
    canvas.style.top = Math.floor((roomY - h) / 2 / ratio) + 'px';
    canvas.classList.toggle('smooth', fitted < 2);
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

  // The controls row: a button's id and what it does.
  const Controls = {
    start: start,
    fullscreen: toggleFullscreen,
  };
  for (const id in Controls) document.getElementById(id).addEventListener('click', Controls[id]);
  document.getElementById('start').hidden = !module.dmHold;
  document.getElementById('fullscreen').hidden = !document.fullscreenEnabled;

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
  return module;
})();
