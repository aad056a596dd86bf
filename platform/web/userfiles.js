// dotmorph in a browser: the user's own files. Pictures dropped on a frame of the canvas or
// picked with the "Pictures" button become that frame's picture; "Record" records the run from
// its first frame as a pointer script and downloads it, "Play" and ?script=URL play one.
'use strict';
(() => {
  // Without the page's own script there is no program to hand files to (the page says so).
  if (typeof Module === 'undefined') return;
  // The most a picture's centred square may measure on a side: as many pixels as the program
  // reads from a bitmap file.
  const MaxSide = 4096;
  // The most bytes a picture file or a script may have, as on the desktop: a larger one is
  // refused by its size, before any of it is read.
  const MaxFileBytes = 64 << 20;
  // The first bytes of a bitmap file, which hold its headers.
  const HeadBytes = 256;

  const canvas = document.getElementById('screen');

  // The line about the user's files: Texts, cut to what its room holds, and Summary, which
  // stays in sight after them. Embedded, where the page shows no bar, it shows over the canvas.
  function say(Texts, Alert, Summary = '') {
    const p = document.getElementById('files-line');
    const text = document.createElement('span');
    text.textContent = Texts.join(' ');
    p.replaceChildren(text);
    if (Summary) {
      const more = document.createElement('span');
      more.textContent = ' ' + Summary;
      p.append(more);
    }
    p.className = [Alert ? 'alert' : '', Summary ? 'summed' : ''].join(' ').trim();
    p.setAttribute('role', Alert ? 'alert' : 'status');
    p.title = p.textContent;
    if (Module.dmNote) Module.dmNote(p.textContent, Alert);
  }

  // The frame under a point of the page, in the canvas's pixels however large it is shown;
  // -1 outside every frame.
  function frameAt(ClientX, ClientY) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return -1;
    const x = Math.floor(((ClientX - r.left) * canvas.width) / r.width);
    const y = Math.floor(((ClientY - r.top) * canvas.height) / r.height);
    // The program places its frames: it says which one is there.
    const m = program();
    return m ? m._dm_picture_slot_at(x, y) : -1;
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
    // Nothing of a file too large for any bound is read: its size says so.
    if (File.size > MaxFileBytes) return [`${File.name} is too large (more than ${MaxFileBytes >> 20} MiB); ${keeps}`, true];
    let head;
    try {
      head = new Uint8Array(await File.slice(0, HeadBytes).arrayBuffer());
    } catch (e) {
      return [`${File.name} can't be read (${e.message || e}); ${keeps}`, true];
    }
    let taken;
    if (head[0] === 0x42 && head[1] === 0x4d) {
      // "BM": a bitmap file, read by the program's own reader, as the pictures beside it are;
      // one its headers refuse is not copied in.
      m.HEAPU8.set(head, m._dm_script_piece());
      if (!m._dm_picture_bmp_head(head.length, File.size)) return [`${File.name} is not a bitmap file dotmorph can read; ${keeps}`, true];
      let bytes;
      try {
        bytes = new Uint8Array(await File.arrayBuffer());
      } catch (e) {
        return [`${File.name} can't be read (${e.message || e}); ${keeps}`, true];
      }
      taken = withBytes(m, bytes, at => m._dm_picture_bmp(Frame, at, bytes.length));
      if (!taken) return [`${File.name} is not a bitmap file dotmorph can read; ${keeps}`, true];
    } else {
      let image;
      try {
        image = await createImageBitmap(File, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      } catch {
        return [`${File.name} is not a picture (PNG, JPEG, GIF, WebP or BMP); ${keeps}`, true];
      }
      // Only the centred square is used (the program says which): it is copied out pixel for
      // pixel, over black.
      const box = m._malloc(12);
      m._dm_cover_square(image.width, image.height, box);
      const [left, top, side] = new Int32Array(m.HEAPU8.buffer, box, 3);
      m._free(box);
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
      context.drawImage(image, left, top, side, side, 0, 0, side, side);
      image.close();
      const rgba = context.getImageData(0, 0, side, side).data;
      taken = withBytes(m, rgba, at => m._dm_picture_rgba(Frame, at, side, side));
      if (!taken) return [`${File.name} is too large; ${keeps}`, true];
    }
    // The program has no picture colours to replace (its layout was refused, or a picture of
    // its own could not be read), or it has ended.
    if (taken !== 1) return [`${File.name}: the demo has no picture colours to change; ${keeps}`, true];
    return [`${File.name} is now frame ${Frame}'s picture: it shows the next time the dots assemble there.`, false];
  }

  // Files are handed over one after another, in the order they came.
  let queue = Promise.resolve();
  function giveAll(Pairs, Extra = []) {
    queue = queue.then(async () => {
      const texts = [], alert = [];
      for (const [frame, file] of Pairs) {
        let text, bad;
        try {
          [text, bad] = await give(frame, file);
        } catch (e) {
          // What the browser could not do (a canvas too large for its memory, say).
          [text, bad] = [`${file.name} can't be used (${e.message || e}); frame ${frame} keeps its picture.`, true];
        }
        texts.push(text);
        alert.push(bad);
      }
      // One file left out is named; more are summed up.
      if (Extra.length === 1) texts.push(`${Extra[0].name} is not used: there are three frames.`);
      const summary = Extra.length > 1 ? `… and ${Extra.length} more files not used.` : '';
      say(texts, alert.some(a => a) || Extra.length > 0, summary);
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

  // Recordings. A run is its pointer script from the first frame on, so both recording and
  // playing start the demo over: the page loads again with "record" or "play" in its address.
  const query = new URLSearchParams(location.search);
  const Stored = 'dotmorph-play';  // the key of the script to play, kept in the tab across the reload
  const Download = 'dotmorph-recording.txt';

  // This page's address with parameters set, or removed where the value is null.
  function address(Changes) {
    const q = new URLSearchParams(location.search);
    for (const [k, v] of Object.entries(Changes)) {
      if (v === null) q.delete(k);
      else q.set(k, v);
    }
    const text = q.toString().replace(/=(&|$)/g, '$1');
    return location.pathname + (text ? '?' + text : '') + location.hash;
  }

  const record = document.getElementById('record');
  if (query.has('record')) {
    Module.dmRecord = true;
    record.textContent = 'Stop';
    record.setAttribute('aria-pressed', 'true');
    say(['Recording from the first frame: Stop ends it and downloads the script.'], false);
  }
  record.addEventListener('click', () => {
    if (!Module.dmRecord) {
      location.assign(address({ record: '', play: null, script: null }));
      return;
    }
    Module.dmRecord = false;
    record.textContent = 'Record';
    record.setAttribute('aria-pressed', 'false');
    history.replaceState(null, '', address({ record: null }));
    const m = program();
    if (!m || !m._dm_record_stop()) {
      say(['Nothing was recorded.'], true);
      return;
    }
    const bytes = m.dmRecording;
    m.dmRecording = null;
    const frames = new TextDecoder().decode(bytes).split('\n').filter(l => /\d/.test(l) && l[0] !== '#').length;
    Module.dmDownload(new Blob([bytes], { type: 'text/plain' }), Download);
    say([`Recorded ${frames} frames into ${Download}.`], false);
  });

  // The text the program left at At, up to its 0.
  const textAt = (M, At) => new TextDecoder().decode(M.HEAPU8.subarray(At, M.HEAPU8.indexOf(0, At)));

  // Checks a script file as the player reads it, a piece at a time through the program's own
  // small buffer, so that however long the file is the program's memory does not grow: "" when
  // it is good, else the reader's message.
  async function check(M, File) {
    const piece = M._dm_script_piece_size();
    const Slice = 4 << 20;
    M._dm_script_check_start();
    let more = true;
    for (let at = 0; more && at < File.size; at += Slice) {
      const bytes = new Uint8Array(await File.slice(at, at + Slice).arrayBuffer());
      for (let i = 0; more && i < bytes.length; i += piece) {
        const part = bytes.subarray(i, i + piece);
        M.HEAPU8.set(part, M._dm_script_piece());
        more = !!M._dm_script_check_feed(part.length);
      }
    }
    return M._dm_script_check_end() ? '' : textAt(M, M._dm_script_error());
  }

  // The frames a second a recording was made at, from its last line ("# N frames in S s: F
  // frames a second"), given the script's last bytes; 0 when it does not say.
  function recordedRate(Tail) {
    const m = /(?:^|\n)# \d+ frames in [\d.]+ s: (\d+) frames a second\s*$/.exec(new TextDecoder().decode(Tail));
    return m ? Number(m[1]) : 0;
  }
  const tailOf = Pieces => {
    const last = Pieces.slice(-2);
    const all = new Uint8Array(last.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of last) all.set(p, (at += p.length) - p.length);
    return all.subarray(Math.max(0, all.length - 256));
  };

  // The script to play is kept across the reload as the file itself, in the site's IndexedDB
  // under a key of this tab (kept in its session storage), and taken out again on the load.
  const Store = 'scripts';
  function database() {
    return new Promise((resolve, reject) => {
      const open = indexedDB.open('dotmorph', 1);
      open.onupgradeneeded = () => open.result.createObjectStore(Store);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
  }
  async function keep(File, Rate) {
    const db = await database();
    const key = `${Date.now()}-${Math.random()}`;
    try {
      await new Promise((resolve, reject) => {
        const t = db.transaction(Store, 'readwrite');
        t.objectStore(Store).put({ name: File.name, file: File, rate: Rate }, key);
        t.oncomplete = resolve;
        t.onerror = t.onabort = () => reject(t.error);
      });
    } finally {
      db.close();
    }
    sessionStorage.setItem(Stored, key);
  }
  async function takeKept(Key) {
    const db = await database();
    try {
      return await new Promise((resolve, reject) => {
        const t = db.transaction(Store, 'readwrite');
        const get = t.objectStore(Store).get(Key);
        t.objectStore(Store).delete(Key);
        t.oncomplete = () => resolve(get.result);
        t.onerror = t.onabort = () => reject(t.error);
      });
    } finally {
      db.close();
    }
  }

  const tooLong = `the script is longer than ${MaxFileBytes >> 20} MiB`;
  const playing = Pieces => ({ pieces: Pieces, piece: 0, offset: 0 });

  // Play: the script is checked as the player reads it before anything plays.
  const scripts = document.createElement('input');
  scripts.type = 'file';
  scripts.id = 'script-file';
  scripts.accept = '.txt,text/plain';
  scripts.hidden = true;
  document.body.append(scripts);
  document.getElementById('play').addEventListener('click', () => scripts.click());
  scripts.addEventListener('change', async () => {
    const file = scripts.files[0];
    scripts.value = '';
    if (!file) return;
    const m = program();
    if (!m) {
      say([`${file.name}: the demo is not running yet.`], true);
      return;
    }
    if (file.size > MaxFileBytes) {
      say([`${file.name}: ${tooLong}; nothing plays.`], true);
      return;
    }
    let why, rate;
    try {
      why = await check(m, file);
      rate = recordedRate(new Uint8Array(await file.slice(Math.max(0, file.size - 256)).arrayBuffer()));
    } catch (e) {
      say([`${file.name} can't be read (${e.message || e}); nothing plays.`], true);
      return;
    }
    if (why) {
      say([`${file.name}: ${why}; nothing plays.`], true);
      return;
    }
    try {
      await keep(file, rate);
    } catch {
      say([`${file.name} can't be kept while the page starts over; served beside the page, ?script=${encodeURIComponent(file.name)} plays it.`], true);
      return;
    }
    location.assign(address({ play: '', record: null, script: null }));
  });

  // While a script plays: a progress bar of its frames, the choice of its pace and Stop, in
  // place of Record and Play. The pace is the one the recording was made at where its last
  // line says it, else the display's; or as fast as the page can.
  const progress = document.getElementById('progress');
  const pace = document.getElementById('pace');
  const stopPlay = document.getElementById('stop-play');
  const Paces = { recorded: () => Module.dmPlayRate, display: () => 0, fastest: () => -1 };
  pace.addEventListener('change', () => program()?._dm_play_pace(Paces[pace.value]()));
  stopPlay.addEventListener('click', () => program()?._dm_play_stop());
  function showPlaying(On) {
    for (const e of [progress, pace, stopPlay]) e.hidden = !On;
    for (const id of ['record', 'play']) document.getElementById(id).hidden = On;
  }
  Module.dmPlaying = () => {
    const m = program();
    const options = [['display', "The display's rate"], ['fastest', 'As fast as it can']];
    if (Module.dmPlayRate > 0) options.unshift(['recorded', `As recorded, ${Module.dmPlayRate}/s`]);
    pace.replaceChildren(...options.map(([value, text]) => new Option(text, value)));
    pace.value = options[0][0];
    m._dm_play_pace(Paces[pace.value]());
    const all = m._dm_play_frames_in_script();
    progress.max = Math.max(all, 1);
    showPlaying(true);
    const watch = () => {
      if (!m._dm_play_playing()) {
        const focused = document.activeElement === stopPlay || document.activeElement === pace;
        showPlaying(false);
        if (focused) document.getElementById('play').focus();
        return;
      }
      const played = m._dm_play_frames_played();
      progress.value = played;
      progress.setAttribute('aria-valuetext', `${played} of ${all} frames`);
      requestAnimationFrame(watch);
    };
    watch();
  };

  // Lines said with the program's first line about the user's files, once.
  const notes = [];
  const sayNow = (Text, Alert) => say([Text, ...notes.splice(0)], Alert);
  Module.dmFilesSay = sayNow;

  // Holds the program's start until Work, which sets the script if any, has ended.
  function beforeStart(Work) {
    Module.preRun = [].concat(Module.preRun || [], () => {
      Module.addRunDependency('script');
      Work().finally(() => Module.removeRunDependency('script'));
    });
  }

  if (query.has('script')) {
    // A script from this site only; the program does not start before it is here. An address
    // that also asks to play a kept script plays the one it names.
    const asked = query.get('script');
    if (query.has('play')) {
      const key = sessionStorage.getItem(Stored);
      sessionStorage.removeItem(Stored);
      history.replaceState(null, '', address({ play: null }));
      if (key) takeKept(key).catch(() => {});
      notes.push('(?play is ignored: ?script= names the script to play.)');
    }
    let target = null;
    try {
      if (asked !== '') target = new URL(asked, location.href);
    } catch {}
    if (asked === '') {
      sayNow('?script= names no script; nothing plays.', true);
    } else if (!target || target.origin !== location.origin) {
      sayNow(`${asked}: only a script from this site plays; nothing plays.`, true);
    } else {
      beforeStart(async () => {
        try {
          const r = await fetch(target, { mode: 'same-origin', credentials: 'same-origin' });
          if (!r.ok) throw new Error(`${r.status} ${r.statusText}`.trim());
          // The length it gives and the bytes as they come are held to the bound: nothing past
          // it is kept.
          const pieces = [];
          let total = Number(r.headers.get('Content-Length'));
          if (total > MaxFileBytes) throw tooLong;
          total = 0;
          const reader = r.body.getReader();
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            total += value.length;
            if (total > MaxFileBytes) {
              reader.cancel().catch(() => {});
              throw tooLong;
            }
            pieces.push(value);
          }
          Module.dmScript = { name: asked, ...playing(pieces) };
          Module.dmPlayRate = recordedRate(tailOf(pieces));
        } catch (e) {
          if (e === tooLong) sayNow(`${asked}: ${tooLong}; nothing plays.`, true);
          else sayNow(`${asked} can't be fetched (${e.message || e}); nothing plays.`, true);
        }
      });
    }
  } else if (query.has('play')) {
    const key = sessionStorage.getItem(Stored);
    sessionStorage.removeItem(Stored);
    history.replaceState(null, '', address({ play: null }));
    if (key) {
      beforeStart(async () => {
        try {
          const kept = await takeKept(key);
          if (kept) {
            Module.dmScript = { name: kept.name, ...playing([new Uint8Array(await kept.file.arrayBuffer())]) };
            Module.dmPlayRate = kept.rate || 0;
          } else sayNow('The script to play is gone; nothing plays.', true);
        } catch (e) {
          sayNow(`The script to play can't be read (${e.message || e}); nothing plays.`, true);
        }
      });
    }
  }
})();
