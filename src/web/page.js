// The page around atsetup: the board chooser, opening and keeping images,
// the keyboard, and the screen the program draws through Module.webHost.
'use strict';

(function () {
  const ROWS = 25;
  const STORAGE_IMAGE = 'atsetup.image';
  const STORAGE_BOARD = 'atsetup.board';
  const DEFAULT_NAME = 'cmos.bin';
  const LARGEST_IMAGE = 256;
  const CURSOR_KINDS = ['', 'underline', 'block'];

  const NAMED_KEYS = {
    Enter: '{Enter}', Escape: '{Esc}', Backspace: '{Bksp}', Tab: '{Tab}',
    PageUp: '{PgUp}', PageDown: '{PgDn}', Home: '{Home}', End: '{End}',
    ArrowUp: '{Up}', ArrowDown: '{Down}', ArrowLeft: '{Left}', ArrowRight: '{Right}',
    Insert: '{Ins}', Delete: '{Del}',
  };
  for (let n = 1; n <= 12; ++n) NAMED_KEYS['F' + n] = '{F' + n + '}';

  const $ = (id) => document.getElementById(id);
  const display = $('display');
  const screen = $('screen');
  const cursor = $('cursor');
  const params = new URLSearchParams(location.search);

  // One text node per row, so a row can change without touching the others.
  const rowNodes = [];
  for (let r = 0; r < ROWS; ++r) {
    const node = document.createTextNode('');
    rowNodes.push(node);
    screen.appendChild(node);
    if (r + 1 < ROWS) screen.appendChild(document.createTextNode('\n'));
  }

  const page = {
    module: null,
    running: false,
    pending: null,      // the image to start once the current run has stopped
    current: null,      // {bytes (null: none, as with a flat battery), name, modifiedAt}
    wroteThisRun: false,
    ended: null,        // how the last run ended
    clock: params.get('clock') || '',
  };

  const webHost = {
    keys: [],
    wake: null,
    stopRequested: false,
    image: new Uint8Array(0),
    setRow(row, text) { rowNodes[row].nodeValue = text; },
    setCursor(row, column, kind) {
      cursor.hidden = kind === 0;
      cursor.className = CURSOR_KINDS[kind] || '';
      cursor.style.setProperty('--row', row);
      cursor.style.setProperty('--column', column);
      cursor.dataset.row = row;
      cursor.dataset.column = column;
    },
    screenShown() {
      if (window.atsetupFirstScreenMillis === undefined) {
        window.atsetupFirstScreenMillis = performance.now();
      }
    },
    bell() {
      display.classList.add('bell');
      setTimeout(() => display.classList.remove('bell'), 150);
    },
    keepImage(bytes) {
      page.current = { bytes: bytes, name: page.current.name, modifiedAt: Date.now() };
      page.wroteThisRun = true;
      storeImage(page.current);
    },
    runEnded(how, status, message) {
      page.ended = { how: how, status: status, message: message };
    },
  };

  function setStatus(text) { $('status').textContent = text; }
  function setMessage(text) {
    $('message').textContent = text;
    $('message').hidden = text === '';
  }

  // --- the page's storage ---------------------------------------------------

  // The page works without storage (some browsers refuse it to a page); it
  // then only forgets the image and the board between visits.
  function storageGet(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function storageSet(key, value) {
    try {
      localStorage.setItem(key, value);
      return '';
    } catch (e) {
      return e.message || String(e);
    }
  }

  function storeImage(image) {
    let binary = '';
    for (const byte of image.bytes) binary += String.fromCharCode(byte);
    const problem = storageSet(STORAGE_IMAGE, JSON.stringify({
      name: image.name, modifiedAt: image.modifiedAt, bytes: btoa(binary),
    }));
    if (problem) {
      setMessage('The browser did not keep the image (' + problem + '); download it to keep it.');
    }
  }

  function storedImage() {
    try {
      const kept = JSON.parse(storageGet(STORAGE_IMAGE) || 'null');
      if (!kept || typeof kept.bytes !== 'string') return null;
      const binary = atob(kept.bytes);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return {
        bytes: bytes,
        name: typeof kept.name === 'string' && kept.name ? kept.name : DEFAULT_NAME,
        modifiedAt: Number(kept.modifiedAt) || Date.now(),
      };
    } catch (e) {
      return null;
    }
  }

  function board() {
    const [cpu, chipset] = $('board').value.split('-');
    return { cpu386: cpu === '386' ? 1 : 0, chipset: chipset === 'extended' ? 1 : 0 };
  }

  // --- runs -----------------------------------------------------------------

  // Called straight, not through ccall: a run may be asleep in a key wait.
  function imageProblem(image) {
    const problem = page.module.UTF8ToString(page.module._atsetupImageProblem(
      image.bytes ? image.bytes.length : -1, board().chipset));
    return problem ? image.name + ': ' + problem : '';
  }

  // Powers the board on with image, switching off a board that runs first.
  function powerOn(image) {
    if (!page.module) return;
    const problem = imageProblem(image);
    if (problem) {
      setMessage(problem);
      return;
    }
    setMessage('');
    if (page.running) {
      page.pending = image;
      webHost.stopRequested = true;
      if (webHost.wake) webHost.wake();
      return;
    }
    launch(image);
  }

  function launch(image) {
    const b = board();
    page.current = image;
    page.running = true;
    page.wroteThisRun = false;
    page.ended = null;
    webHost.keys = [];
    webHost.stopRequested = false;
    webHost.image = image.bytes || new Uint8Array(0);
    document.body.dataset.run = 'running';
    $('again').hidden = true;
    $('download').hidden = true;
    setStatus('Running on ' + $('board').selectedOptions[0].textContent + ', image ' +
      (image.bytes ? image.name : 'none (as with a flat battery)') + '.');
    const secondsOff = image.bytes ? Math.max(0, (Date.now() - image.modifiedAt) / 1000) : 0;
    const done = page.module.ccall('atsetupRun', null,
      ['number', 'number', 'string', 'number', 'number', 'string'],
      [b.cpu386, b.chipset, image.name, image.bytes ? image.bytes.length : -1, secondsOff,
       page.clock],
      { async: true });
    Promise.resolve(done).then(runFinished, (error) => {
      page.running = false;
      setMessage('The program stopped: ' + error);
    });
    display.focus();
  }

  function runFinished() {
    page.running = false;
    const ended = page.ended || { how: 'returned', status: 0, message: '' };
    if (page.pending) {
      const next = page.pending;
      page.pending = null;
      launch(next);
      return;
    }
    document.body.dataset.run = 'ended';
    document.body.dataset.end = ended.how;
    $('again').hidden = ended.how === 'refused';
    $('download').hidden = !(page.wroteThisRun && page.current && page.current.bytes);
    const saved = page.wroteThisRun ? ' The image is kept in this browser; download it to take it along.' : '';
    if (ended.how === 'refused') {
      setStatus('Not started.');
      setMessage(ended.message);
    } else if (ended.how === 'restarted') {
      setStatus('Configuration saved; the machine restarts.' + saved);
    } else if (ended.status === 1) {
      setStatus('The machine was refused.' + saved);
    } else {
      setStatus('The program ended.' + saved);
    }
  }

  function download() {
    const image = page.current;
    if (!image || !image.bytes) return;
    const url = URL.createObjectURL(new Blob([image.bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = image.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // --- keys -----------------------------------------------------------------

  // The key's name in --keys terms: one character or {Name}; '' for none.
  function keyName(event) {
    if (event.isComposing || event.metaKey) return '';
    const letter = /^Key([A-Z])$/.exec(event.code);
    if (event.altKey) return letter && !event.ctrlKey ? '{Alt-' + letter[1] + '}' : '';
    if (event.ctrlKey) {
      if (!letter || event.shiftKey) return '';
      // Ctrl-C copies when there is something to copy.
      if (letter[1] === 'C' && String(window.getSelection())) return '';
      return String.fromCharCode(letter[1].charCodeAt(0) - 64);
    }
    if (NAMED_KEYS[event.key]) return NAMED_KEYS[event.key];
    if (event.key.length === 1 && event.key.charCodeAt(0) < 0x80) return event.key;
    return '';
  }

  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
        target instanceof HTMLButtonElement || target instanceof HTMLTextAreaElement) return;
    const name = keyName(event);
    if (!name || !page.running) return;
    event.preventDefault();
    webHost.keys.push(name);
    if (webHost.wake) webHost.wake();
  });

  // --- the controls ---------------------------------------------------------

  function initialBoard() {
    const cpu = params.get('cpu');
    const chipset = params.get('chipset');
    if (cpu || chipset) {
      return (cpu === '386' ? '386' : '286') + '-' + (chipset === 'none' ? 'none' : 'extended');
    }
    return storageGet(STORAGE_BOARD) || '286-extended';
  }

  $('board').value = initialBoard();
  if (!$('board').value) $('board').value = '286-extended';
  $('board').addEventListener('change', () => {
    storageSet(STORAGE_BOARD, $('board').value);
    if (page.current) powerOn(page.current);
  });
  $('fresh').addEventListener('click', () => {
    powerOn({ bytes: null, name: DEFAULT_NAME, modifiedAt: Date.now() });
  });
  $('again').addEventListener('click', () => { if (page.current) powerOn(page.current); });
  $('download').addEventListener('click', download);
  $('open').addEventListener('change', async () => {
    const file = $('open').files[0];
    $('open').value = '';
    if (!file) return;
    // Only the size is looked at before the program has it: a larger file is
    // refused without being read whole.
    const name = file.name || DEFAULT_NAME;
    const bytes = file.size <= LARGEST_IMAGE ? new Uint8Array(await file.arrayBuffer())
                                   : { length: file.size };
    const image = { bytes: bytes, name: name, modifiedAt: file.lastModified || Date.now() };
    const problem = imageProblem(image);
    if (problem) {
      setMessage(problem);
      return;
    }
    powerOn(image);
  });
  display.addEventListener('mousedown', () => display.focus());

  // For scripts driving the page: the program waits for a key and has none.
  window.atsetupWaitingForKey = () => page.running && webHost.wake !== null &&
    webHost.keys.length === 0;

  createAtsetup({ webHost: webHost }).then((module) => {
    page.module = module;
    powerOn(storedImage() || { bytes: null, name: DEFAULT_NAME, modifiedAt: Date.now() });
  }, (error) => {
    setStatus('The program could not be loaded: ' + error);
  });
})();
