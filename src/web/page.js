// The page around atsetup: the board chooser, opening and keeping images,
// the keyboard (the physical one, the on-screen key row and the device's own
// through an input), and the screen the program draws through Module.webHost.
'use strict';

(function () {
  const ROWS = 25;
  const LARGEST_IMAGE = 256;
  const LARGEST_CONFIG = 1 << 20;  // as the host reads an emulator's configuration
  const CURSOR_KINDS = ['', 'underline', 'block'];
  const BLINK_PERIOD_MS = 1070;
  const STORAGE_BOARD = 'atsetup.board';
  const STORAGE_KEY_ROW = 'atsetup.keyRow';
  // The type size the page is laid out at before it is fitted to the window.
  const BASE_FONT_PX = 16;
  const LARGEST_FONT_PX = 40;
  const SMALLEST_FONT_PX = 4;
  const CLAIM_ATTEMPTS = 4;
  const CLAIM_RETRY_MS = 250;
  const keeping = AtsetupKeeping;
  const ownership = keeping.ownership;

  const NAMED_KEYS = {
    Enter: '{Enter}', Escape: '{Esc}', Backspace: '{Bksp}', Tab: '{Tab}',
    PageUp: '{PgUp}', PageDown: '{PgDn}', Home: '{Home}', End: '{End}',
    ArrowUp: '{Up}', ArrowDown: '{Down}', ArrowLeft: '{Left}', ArrowRight: '{Right}',
    Insert: '{Ins}', Delete: '{Del}',
  };
  for (let n = 1; n <= 12; ++n) NAMED_KEYS['F' + n] = '{F' + n + '}';
  // The on-screen key row, by the names the --keys syntax gives them.
  const KEY_ROW = ['Esc', 'Enter', 'Bksp', 'PgUp', 'PgDn', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7',
                   'F8', 'F9', 'F10', 'Up', 'Down', 'Left', 'Right'];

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
    pendingMatch: null, // the emulator configuration to apply once the run has stopped
    current: null,      // {bytes (null: none, as with a flat battery), name, modifiedAt, kept}
    wroteThisRun: false,
    notKept: false,     // a change of this run was not kept (another tab held the image)
    ended: null,        // how the last run ended
    clock: params.get('clock') || '',
    chipsetChosen: params.has('chipset'),  // the board was chosen for the image in the page
    answered: false,    // a key was taken since the program last waited
    spokenRows: new Map(),
    firstScreenQueued: false,
  };

  // --- the screen ------------------------------------------------------------

  // The cursor blinks by a class changed twice a period, never by an animation
  // the browser would recompute every frame; it shows at once where it moves.
  const blink = {
    timer: 0,
    steady: window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches,
    restart() {
      clearTimeout(blink.timer);
      blink.timer = 0;
      cursor.classList.remove('off');
      if (cursor.hidden || blink.steady) return;
      blink.timer = setTimeout(blink.toggle, BLINK_PERIOD_MS / 2);
    },
    toggle() {
      cursor.classList.toggle('off');
      blink.timer = setTimeout(blink.toggle, BLINK_PERIOD_MS / 2);
    },
  };

  // The 80x25 screen takes the room the window gives it, in width and in
  // height, the type shrinking with it: every column stays in view, no row wraps.
  function fitScreen() {
    display.style.fontSize = BASE_FONT_PX + 'px';
    const wide = display.offsetWidth;
    const high = display.offsetHeight;
    const room = $('room').clientWidth;
    // The rest of the page (controls, key row, status) keeps its height.
    const around = document.body.getBoundingClientRect().height - high;
    const tall = window.innerHeight - around;
    let size = BASE_FONT_PX * Math.min(room / wide, tall > 0 ? tall / high : Infinity);
    size = Math.max(SMALLEST_FONT_PX, Math.min(LARGEST_FONT_PX, size));
    // Glyph widths round at some sizes: step down until it fits.
    for (let tries = 0; tries < 8; ++tries) {
      display.style.fontSize = size.toFixed(2) + 'px';
      if (display.offsetWidth <= room || size <= SMALLEST_FONT_PX) break;
      size *= 0.98;
    }
  }

  let fitQueued = false;
  function queueFit() {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(() => {
      fitQueued = false;
      fitScreen();
    });
  }

  // Rows the program changed in answer to a key, read out through the live
  // region when it next waits; what changes on its own (the clock) is not.
  function speak() {
    if (page.spokenRows.size === 0) return;
    const rows = [...page.spokenRows.keys()].sort((a, b) => a - b);
    $('spoken').textContent = rows.map((r) => rowNodes[r].nodeValue.trim()).filter(Boolean)
      .join('\n');
    page.spokenRows.clear();
  }

  const webHost = {
    keys: [],
    wake: null,
    stopRequested: false,
    // Set by the run before it starts: its first save leaves the backup as it
    // is (the kept image holds only the defaults a run wrote at start).
    backupStays: false,
    image: new Uint8Array(0),
    opening: new Uint8Array(0),  // an image's bytes while the page judges it
    config: new Uint8Array(0),   // an emulator configuration's bytes while it is applied
    matched(status, lines, error, bytes, unchanged) {
      page.matched = { status, lines, error, bytes, unchanged };
    },
    setRow(row, text) {
      rowNodes[row].nodeValue = text;
      if (page.answered) page.spokenRows.set(row, true);
    },
    setCursor(row, column, kind) {
      cursor.hidden = kind === 0;
      cursor.className = CURSOR_KINDS[kind] || '';
      cursor.style.setProperty('--row', row);
      cursor.style.setProperty('--column', column);
      cursor.dataset.row = row;
      cursor.dataset.column = column;
      blink.restart();
    },
    // The program waits for a key with this screen.
    waiting() {
      speak();
      page.answered = false;
      if (window.atsetupFirstScreenMillis === undefined && !page.firstScreenQueued) {
        page.firstScreenQueued = true;
        // The frame that shows the first screen: its text is in the page.
        requestAnimationFrame(() => {
          window.atsetupFirstScreenText = screen.textContent;
          window.atsetupFirstScreenMillis = performance.now();
        });
      }
    },
    bell() {
      display.classList.add('bell');
      setTimeout(() => display.classList.remove('bell'), 150);
    },
    keepImage(bytes) {
      const image = { bytes: bytes, name: page.current.name, modifiedAt: Date.now(), kept: true };
      const problem = ownership.owns()
        ? keeping.replace(image, !page.wroteThisRun && !webHost.backupStays)
        : 'another tab holds the image';
      if (problem) {
        image.kept = false;
        page.notKept = true;
        setMessage('This change was not kept: ' + problem + '. Download this tab\'s image to ' +
          'keep it.');
        $('download').hidden = false;
      }
      page.current = image;
      page.wroteThisRun = true;
      showBackup();
    },
    // The run is on the board whose chipset ports float: the image is an
    // emulator's, opened without a board chosen for it.
    boardFloats(notice) {
      chooseFloatingBoard();
      setStatus('Running on ' + boardName() + ', image ' + page.current.name + '.');
      setMessage(notice + '.');
    },
    runEnded(how, status, message, notice) {
      page.ended = { how: how, status: status, message: message, notice: notice };
    },
  };

  function setStatus(text) {
    $('status').textContent = text;
    queueFit();
  }
  function setMessage(text) {
    $('message').textContent = text;
    $('message').hidden = text === '';
    queueFit();
  }

  // The chooser lists the program's boards in its order: the index is the board.
  function board() { return $('board').selectedIndex; }
  // The chooser on the board of the same processor whose chipset ports float.
  function chooseFloatingBoard() {
    $('board').selectedIndex = page.module._atsetupFloatingBoard(board());
  }
  function boardName() {
    const option = $('board').selectedOptions[0];
    return option ? option.textContent : 'a board not yet chosen';
  }

  // --- runs -----------------------------------------------------------------

  // Called straight, not through ccall: a run may be asleep in a key wait.
  function imageProblem(image) {
    webHost.opening = image.bytes && image.bytes.subarray ? image.bytes : new Uint8Array(0);
    const problem = page.module.UTF8ToString(page.module._atsetupImageProblem(
      image.bytes ? image.bytes.length : -1, board(), page.chipsetChosen || image.kept ? 1 : 0));
    return problem ? image.name + ': ' + problem : '';
  }

  // Powers the board on with image, switching off a board that runs first.
  function powerOn(image) {
    if (!page.module || !ownership.owns()) return;
    const problem = imageProblem(image);
    if (problem) {
      setMessage(problem);
      return;
    }
    setMessage('');
    if (page.running) {
      page.pending = image;
      stopRun();
      return;
    }
    launch(image);
  }

  function stopRun() {
    webHost.stopRequested = true;
    if (webHost.wake) webHost.wake();
  }

  function launch(image) {
    page.current = image;
    page.running = true;
    page.wroteThisRun = false;
    page.ended = null;
    webHost.keys = [];
    webHost.stopRequested = false;
    page.notKept = false;
    webHost.backupStays = false;
    webHost.image = image.bytes || new Uint8Array(0);
    document.body.dataset.run = 'running';
    delete document.body.dataset.end;
    $('again').hidden = true;
    $('download').hidden = true;
    setStatus('Running on ' + boardName() + ', image ' +
      (image.bytes ? image.name : 'none (as with a flat battery)') + '.');
    ownership.announce();
    const secondsOff = image.bytes ? Math.max(0, (Date.now() - image.modifiedAt) / 1000) : 0;
    const done = page.module.ccall('atsetupRun', null,
      ['number', 'string', 'number', 'number', 'string', 'number', 'number', 'number'],
      [board(), image.name, image.bytes ? image.bytes.length : -1, secondsOff,
       page.clock, image.kept ? 1 : 0, page.chipsetChosen ? 1 : 0,
       keeping.backup() !== null ? 1 : 0],
      { async: true });
    Promise.resolve(done).then(runFinished, (error) => {
      page.running = false;
      setMessage('The program stopped: ' + error);
    });
    if (!touchFirst()) display.focus();
  }

  // Open emulator configuration: --match applied to the page's image while no
  // run is under way, then the board powered on with the image it made.
  function applyMatch(config) {
    const image = page.current || freshImage();
    webHost.config = config.bytes;
    webHost.image = image.bytes || new Uint8Array(0);
    page.matched = null;
    const secondsOff = image.bytes ? Math.max(0, (Date.now() - image.modifiedAt) / 1000) : 0;
    webHost.backupStays = false;
    page.module.ccall('atsetupMatch', null,
      ['number', 'number', 'string', 'number', 'number', 'number', 'number', 'number'],
      [board(), page.chipsetChosen ? 1 : 0, config.name, config.bytes.length,
       image.bytes ? image.bytes.length : -1, secondsOff, image.kept ? 1 : 0,
       keeping.backup() !== null ? 1 : 0]);
    const matched = page.matched;
    $('matched').textContent = matched.lines;
    $('matched').hidden = matched.lines === '';
    if (matched.status !== 0) {
      setMessage('atsetup: ' + matched.error);
      if (page.current) launch(page.current);
      return;
    }
    if (!page.chipsetChosen) chooseFloatingBoard();
    // The kept image holds the match already: nothing new is kept.
    if (!matched.unchanged) {
      page.current = { bytes: null, name: image.name, modifiedAt: Date.now(), kept: false };
      page.wroteThisRun = false;
      webHost.keepImage(matched.bytes);
    }
    launch(page.current);
    setMessage('');
    $('download').hidden = false;
  }

  function runFinished() {
    page.running = false;
    if (page.pendingMatch && ownership.owns()) {
      const config = page.pendingMatch;
      page.pendingMatch = null;
      page.pending = null;
      applyMatch(config);
      return;
    }
    const ended = page.ended || { how: 'returned', status: 0, message: '', notice: '' };
    if (page.pending && ownership.owns()) {
      const next = page.pending;
      page.pending = null;
      launch(next);
      return;
    }
    page.pending = null;
    document.body.dataset.run = 'ended';
    document.body.dataset.end = ended.how;
    if (!ownership.owns()) {
      // Keys typed here that the run did not take, or a change it could not
      // keep: what was done here is in no image.
      const lost = webHost.keys.length > 0 || page.notKept;
      showElsewhere('The image was taken over in another tab, and this tab stopped' +
        (lost ? '; the change made here was not kept.' : '.'));
      return;
    }
    $('again').hidden = ended.how === 'refused';
    if (page.wroteThisRun && page.current && page.current.bytes) $('download').hidden = false;
    let saved = page.wroteThisRun && page.current.kept ?
      ' The image is kept in this browser; download it to take it along.' : '';
    if (ended.notice) saved = ' ' + ended.notice + saved;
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

  // The board stays off: the kept image cannot go on it.
  function refuseKept(problem) {
    document.body.dataset.run = 'ended';
    document.body.dataset.end = 'refused';
    setStatus('Not started: the image kept in this browser does not fit the board. Choose ' +
      'another board, open an image or start fresh.');
    setMessage(problem);
  }

  function saveAs(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function showBackup() { $('download-backup').hidden = keeping.backup() === null; }

  // --- one tab owns the image -----------------------------------------------

  function describeOwner() {
    const image = page.current && page.current.bytes ? page.current.name : 'no image';
    return (page.running ? 'running on ' : 'last run on ') + boardName() + ', ' + image;
  }

  function showElsewhere(why) {
    document.body.dataset.owner = 'elsewhere';
    $('where').textContent = why;
    $('elsewhere').hidden = false;
    $('again').hidden = true;
    setStatus('Not running: the image is open in another tab of this browser.');
    ownership.ask();
    queueFit();
  }

  function lostImage() {
    page.pending = null;
    if (page.running) stopRun();
    else showElsewhere('The image was taken over in another tab, and this tab stopped.');
  }

  function heardWhere(where) {
    if (ownership.owns() || !where) return;
    $('where').textContent = 'The image is open in another tab of this browser (' + where + ').';
  }

  async function takeOver() {
    if (!(await ownership.takeOver())) return;
    document.body.dataset.owner = 'here';
    $('elsewhere').hidden = true;
    startFromKept();
  }

  // Powers on from the kept image (read now: another tab may have changed it).
  function startFromKept() {
    const image = keeping.image() || { bytes: null, name: keeping.DEFAULT_NAME,
                                       modifiedAt: Date.now(), kept: false };
    showBackup();
    const problem = imageProblem(image);
    if (problem) {
      page.current = image;
      refuseKept(problem);
      return;
    }
    powerOn(image);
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

  function sendKey(name) {
    if (!page.running) return;
    webHost.keys.push(name);
    page.answered = true;
    if (webHost.wake) webHost.wake();
  }

  function sendText(text) {
    for (const character of text || '') {
      const code = character.charCodeAt(0);
      if (code >= 0x20 && code < 0x7f) sendKey(character);
    }
  }

  // Keys that the focused control takes for itself, not for the program.
  function controlsKey(target, event) {
    if (target === $('type') || target === display || target === document.body) return false;
    if (target instanceof HTMLButtonElement) return ['Enter', ' ', 'Tab'].includes(event.key);
    return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
      target instanceof HTMLTextAreaElement || target instanceof HTMLDialogElement;
  }

  document.addEventListener('keydown', (event) => {
    if ($('fresh-dialog').open || controlsKey(event.target, event)) return;
    const name = keyName(event);
    if (!name || !page.running) return;
    event.preventDefault();
    sendKey(name);
  });

  // The device's own keyboard types into the input: what it inserts goes to
  // the program as keys, and the input stays empty.
  const typeInput = $('type');
  typeInput.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'insertCompositionText') return;
    event.preventDefault();
    if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') {
      sendText(event.data || (event.dataTransfer && event.dataTransfer.getData('text/plain')));
    } else if (event.inputType === 'deleteContentBackward') {
      sendKey('{Bksp}');
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      sendKey('{Enter}');
    }
  });
  typeInput.addEventListener('compositionend', (event) => {
    sendText(event.data);
    typeInput.value = '';
  });

  function buildKeyRow() {
    const row = $('key-buttons');
    for (const name of KEY_ROW) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.dataset.key = '{' + name + '}';
      row.appendChild(button);
    }
    // A press keeps the focus where it is, so the device's keyboard stays up.
    row.addEventListener('mousedown', (event) => event.preventDefault());
    row.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-key]');
      if (button) sendKey(button.dataset.key);
    });
  }

  function touchFirst() {
    return (window.matchMedia && matchMedia('(pointer: coarse)').matches) ||
      navigator.maxTouchPoints > 0;
  }

  function showKeyRow(shown) {
    $('keys').hidden = !shown;
    $('key-row').setAttribute('aria-pressed', shown ? 'true' : 'false');
    queueFit();
  }

  // --- the controls ---------------------------------------------------------

  // The boards as the program lists them: {name, cpu, chipset, label}, the
  // default first.
  function boardsOf(module) {
    return module.UTF8ToString(module._atsetupBoards()).split('\n').filter((line) => line)
      .map((line) => {
        const [name, cpu, chipset, label] = line.split('\t');
        return { name: name, cpu: cpu, chipset: chipset, label: label };
      });
  }

  // ?cpu= and ?chipset= as --cpu and --chipset take them, a name the program
  // does not know as the default board's; else the board chosen last.
  function initialBoard(boards) {
    const cpu = params.get('cpu');
    const chipset = params.get('chipset');
    if (cpu || chipset) {
      const known = (key, value) => boards.some((b) => b[key] === value) ? value : boards[0][key];
      const wanted = boards.find((b) => b.cpu === known('cpu', cpu) &&
                                        b.chipset === known('chipset', chipset));
      return (wanted || boards[0]).name;
    }
    return keeping.get(STORAGE_BOARD) || boards[0].name;
  }

  function fillBoards(module) {
    const boards = boardsOf(module);
    for (const b of boards) $('board').add(new Option(b.label, b.name));
    $('board').value = initialBoard(boards);
    if (!$('board').value) $('board').value = boards[0].name;
  }

  function freshImage() {
    return { bytes: null, name: keeping.DEFAULT_NAME, modifiedAt: Date.now(), kept: false };
  }

  $('board').addEventListener('change', () => {
    page.chipsetChosen = true;
    keeping.set(STORAGE_BOARD, $('board').value);
    if (page.current) powerOn(page.current);
  });
  $('fresh').addEventListener('click', () => {
    if (!ownership.owns()) return;
    if (!keeping.hasImage()) {
      powerOn(freshImage());
      return;
    }
    // Esc closes the dialog without a value: the last answer must not stand.
    $('fresh-dialog').returnValue = '';
    $('fresh-dialog').showModal();
  });
  $('fresh-dialog').addEventListener('close', () => {
    if ($('fresh-dialog').returnValue === 'fresh') powerOn(freshImage());
  });
  $('again').addEventListener('click', () => { if (page.current) powerOn(page.current); });
  $('download').addEventListener('click', () => {
    if (page.current && page.current.bytes) saveAs(page.current.bytes, page.current.name);
  });
  $('download-backup').addEventListener('click', () => {
    const backup = keeping.backup();
    if (backup) saveAs(backup.bytes, backup.name + '.bak');
  });
  $('take-over').addEventListener('click', takeOver);
  // The toggle leaves the focus where the keys go.
  $('key-row').addEventListener('mousedown', (event) => event.preventDefault());
  $('key-row').addEventListener('click', () => {
    showKeyRow($('keys').hidden);
    keeping.set(STORAGE_KEY_ROW, $('keys').hidden ? 'hidden' : 'shown');
  });
  $('open').addEventListener('change', async () => {
    const file = $('open').files[0];
    $('open').value = '';
    if (!file) return;
    $('matched').hidden = true;
    // Only the size is looked at before the program has it: a larger file is
    // refused without being read whole.
    const name = file.name || keeping.DEFAULT_NAME;
    const bytes = file.size <= LARGEST_IMAGE ? new Uint8Array(await file.arrayBuffer())
                                             : { length: file.size };
    const image = { bytes: bytes, name: name, modifiedAt: file.lastModified || Date.now(),
                    kept: false };
    // A file opened is read on the board it asks for (an emulator's goes on the
    // board whose chipset ports float) until the board is chosen for it.
    page.chipsetChosen = params.has('chipset');
    const problem = imageProblem(image);
    if (problem) {
      setMessage(problem);
      return;
    }
    powerOn(image);
  });
  $('open-config').addEventListener('change', async () => {
    const file = $('open-config').files[0];
    $('open-config').value = '';
    if (!file || !page.module || !ownership.owns()) return;
    if (file.size > LARGEST_CONFIG) {
      setMessage('atsetup: --match ' + file.name + ': more than 1 MiB; no emulator\'s ' +
        'configuration is that long');
      return;
    }
    const config = { bytes: new Uint8Array(await file.arrayBuffer()), name: file.name };
    if (page.running) {
      page.pendingMatch = config;
      stopRun();
      return;
    }
    applyMatch(config);
  });
  display.addEventListener('mousedown', () => display.focus());
  window.addEventListener('storage', (event) => {
    if (event.key === 'atsetup.backup') showBackup();
    if (event.key === 'atsetup.image' && ownership.owns() && keeping.changedElsewhere()) {
      setMessage('The image kept in this browser was changed in another tab; this tab will not ' +
        'overwrite it.');
    }
  });

  buildKeyRow();
  const keyRowChoice = keeping.get(STORAGE_KEY_ROW);
  showKeyRow(keyRowChoice ? keyRowChoice === 'shown' : touchFirst());
  window.addEventListener('resize', queueFit);
  if (window.ResizeObserver) {
    const watch = new ResizeObserver(queueFit);
    for (const id of ['controls', 'keys', 'below']) watch.observe($(id));
  }
  fitScreen();
  if (document.fonts) document.fonts.ready.then(queueFit);

  // For scripts driving the page: the program waits for a key and has none.
  window.atsetupWaitingForKey = () => page.running && webHost.wake !== null &&
    webHost.keys.length === 0;

  // A reload's new document may ask before the old one has let the image go:
  // it asks again a few times before it takes the image for held elsewhere.
  async function claimOnLoad() {
    for (let attempt = 1; ; ++attempt) {
      if (await ownership.claim()) return true;
      if (attempt === CLAIM_ATTEMPTS) return false;
      await new Promise((resolve) => setTimeout(resolve, CLAIM_RETRY_MS));
    }
  }

  ownership.watch(describeOwner, lostImage, heardWhere);
  const loaded = createAtsetup({ webHost: webHost }).then((module) => {
    fillBoards(module);
    return module;
  });
  Promise.all([loaded, claimOnLoad()]).then(([module, owns]) => {
    page.module = module;
    if (!owns) {
      showElsewhere('The image is open in another tab of this browser.');
      return;
    }
    document.body.dataset.owner = 'here';
    startFromKept();
  }, (error) => {
    setStatus('The program could not be loaded: ' + error);
  });
})();
