// dotmorph in a browser: the user's own files. Pictures dropped on a frame of the canvas or
// picked with the "Pictures" button become that frame's picture.
'use strict';
(() => {
  // The three frames in the canvas's pixels: left and top inclusive, right and bottom not.
  const Frames = [[70, 60], [260, 180], [450, 300]];
  const Size = 120;
  // The most a picture's centred square may measure on a side: as many pixels as the program
  // reads from a bitmap file.
  const MaxSide = 4096;

  const canvas = document.getElementById('screen');

  function say(Texts, Alert) {
    const p = document.getElementById('files-line');
    p.textContent = Texts.join(' ');
    p.className = Alert ? 'alert' : '';
    p.setAttribute('role', Alert ? 'alert' : 'status');
  }

  // The frame under a point of the page, in the canvas's pixels however large it is shown;
  // -1 outside every frame.
  function frameAt(ClientX, ClientY) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return -1;
    const x = Math.floor(((ClientX - r.left) * canvas.width) / r.width);
    const y = Math.floor(((ClientY - r.top) * canvas.height) / r.height);
    return Frames.findIndex(([l, t]) => x >= l && x < l + Size && y >= t && y < t + Size);
  }

  function program() {
    const m = window.Module;
    return m && m._dm_picture_rgba && m.HEAPU8 ? m : null;
  }

  // Copies bytes into the program's memory for one call.
  function withBytes(M, Bytes, Call) {
    const at = M._malloc(Math.max(Bytes.length, 1));
    if (!at) return 0;
    try {
      M.HEAPU8.set(Bytes, at);
      return Call(at);
    } finally {
      M._free(at);
    }
  }

  // Hands one file to the program as frame Frame's picture. Resolves to the text that says
  // how it went, and whether that is an error.
  async function give(Frame, File) {
    const keeps = `frame ${Frame} keeps its picture.`;
    const m = program();
    if (!m) return [`${File.name}: the demo is not running yet; ${keeps}`, true];
    let bytes;
    try {
      bytes = new Uint8Array(await File.arrayBuffer());
    } catch (e) {
      return [`${File.name} can't be read (${e.message || e}); ${keeps}`, true];
    }
    let ok;
    if (bytes[0] === 0x42 && bytes[1] === 0x4d) {
      // "BM": a bitmap file, read by the program's own reader, as the pictures beside it are.
      ok = withBytes(m, bytes, at => m._dm_picture_bmp(Frame, at, bytes.length));
      if (!ok) return [`${File.name} is not a bitmap file dotmorph can read; ${keeps}`, true];
    } else {
      let image;
      try {
        image = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      } catch {
        return [`${File.name} is not a picture (PNG, JPEG, GIF, WebP or BMP); ${keeps}`, true];
      }
      // Only the centred square is used: it is copied out pixel for pixel, over black.
      const side = Math.min(image.width, image.height);
      if (side > MaxSide) {
        image.close();
        return [`${File.name} is too large (more than ${MaxSide} × ${MaxSide} pixels once cut square); ${keeps}`, true];
      }
      const square = document.createElement('canvas');
      square.width = square.height = side;
      const context = square.getContext('2d', { alpha: false, willReadFrequently: true });
      context.imageSmoothingEnabled = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, side, side);
      context.drawImage(image, Math.floor((image.width - side) / 2), Math.floor((image.height - side) / 2),
        side, side, 0, 0, side, side);
      image.close();
      const rgba = context.getImageData(0, 0, side, side).data;
      ok = withBytes(m, rgba, at => m._dm_picture_rgba(Frame, at, side, side));
      if (!ok) return [`${File.name} is too large; ${keeps}`, true];
    }
    return [`${File.name} is now frame ${Frame}'s picture: it shows the next time the dots assemble there.`, false];
  }

  // Files are handed over one after another, in the order they came.
  let queue = Promise.resolve();
  function giveAll(Pairs, Extra = []) {
    queue = queue.then(async () => {
      const texts = [], alert = [];
      for (const [frame, file] of Pairs) {
        const [text, bad] = await give(frame, file);
        texts.push(text);
        alert.push(bad);
      }
      for (const file of Extra) {
        texts.push(`${file.name} is not used: there are three frames.`);
        alert.push(true);
      }
      say(texts, alert.some(a => a));
    });
    return queue;
  }

  // Which frame each picked file goes to: one whose name begins with 0, 1 or 2 not followed
  // by another digit (0.png, 1-cat.jpg) goes to that frame; the others, in the order of their
  // names, go to the frames left, from frame 0 up.
  function assign(Files) {
    const files = Array.from(Files).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const taken = new Map(), rest = [];
    for (const file of files) {
      const m = /^([012])(?!\d)/.exec(file.name);
      if (m && !taken.has(Number(m[1]))) taken.set(Number(m[1]), file);
      else rest.push(file);
    }
    const extra = [];
    for (const file of rest) {
      const free = [0, 1, 2].find(f => !taken.has(f));
      if (free === undefined) extra.push(file);
      else taken.set(free, file);
    }
    return [Array.from(taken.entries()).sort((a, b) => a[0] - b[0]), extra];
  }

  // Dropping: on a frame, the first file becomes its picture. Anywhere else on the page a drop
  // does nothing, rather than the browser opening the file in place of the demo.
  const carriesFiles = e => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
  document.addEventListener('dragover', e => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = e.target === canvas && frameAt(e.clientX, e.clientY) >= 0 ? 'copy' : 'none';
  });
  document.addEventListener('drop', e => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    const frame = e.target === canvas ? frameAt(e.clientX, e.clientY) : -1;
    const file = e.dataTransfer.files[0];
    if (!file) return;
    if (frame < 0) {
      say([`${file.name}: drop a picture on one of the three frames.`], true);
      return;
    }
    giveAll([[frame, file]]);
  });

  const picker = document.createElement('input');
  picker.type = 'file';
  picker.id = 'picture-files';
  picker.multiple = true;
  picker.accept = 'image/png,image/jpeg,image/gif,image/webp,image/bmp,.bmp';
  picker.hidden = true;
  document.body.append(picker);
  picker.addEventListener('change', () => {
    const [pairs, extra] = assign(picker.files);
    picker.value = '';
    if (pairs.length) giveAll(pairs, extra);
  });
  document.getElementById('pictures').addEventListener('click', () => picker.click());
})();
