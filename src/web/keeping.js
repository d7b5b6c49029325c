// What the page keeps in the browser: the image (with a generation, so a tab
// knows whether another one wrote it since), the backup that the first change
// of each run keeps of the image before it (unless the run judged that the
// backup stays: see webHost.backupStays in the page), and the claim of one tab on the
// image (Web Locks; a BroadcastChannel says to the others where it is open).
'use strict';

const AtsetupKeeping = (function () {
  const STORAGE_IMAGE = 'atsetup.image';
  const STORAGE_BACKUP = 'atsetup.backup';
  const LOCK_NAME = 'atsetup.image';
  const CHANNEL_NAME = 'atsetup';
  const DEFAULT_NAME = 'cmos.bin';

  // The page works without storage (some browsers refuse it to a page); it
  // then only forgets the image and the board between visits.
  function get(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  // '' when kept, else why not.
  function set(key, value) {
    try {
      localStorage.setItem(key, value);
      return '';
    } catch (e) {
      return e.message || String(e);
    }
  }

  function newGeneration() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    return String(Date.now()) + '-' + String(Math.random()).slice(2);
  }

  function encode(image, generation) {
    let binary = '';
    for (const byte of image.bytes) binary += String.fromCharCode(byte);
    return JSON.stringify({ name: image.name, modifiedAt: image.modifiedAt, bytes: btoa(binary),
                            generation: generation });
  }

  // {bytes, name, modifiedAt, generation} from a stored text; null when it
  // holds no image.
  function decode(text) {
    try {
      const kept = JSON.parse(text || 'null');
      if (!kept || typeof kept.bytes !== 'string') return null;
      const binary = atob(kept.bytes);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return {
        bytes: bytes,
        name: typeof kept.name === 'string' && kept.name ? kept.name : DEFAULT_NAME,
        modifiedAt: Number(kept.modifiedAt) || Date.now(),
        generation: typeof kept.generation === 'string' ? kept.generation : '',
      };
    } catch (e) {
      return null;
    }
  }

  // What this tab last read or wrote under STORAGE_IMAGE: another text there
  // is a change made elsewhere.
  let knownText = get(STORAGE_IMAGE);

  const keeping = {
    DEFAULT_NAME: DEFAULT_NAME,

    // The kept image, marked as the one this tab now knows.
    image() {
      knownText = get(STORAGE_IMAGE);
      const image = decode(knownText);
      if (image) image.kept = true;
      return image;
    },
    hasImage() { return get(STORAGE_IMAGE) !== null; },
    backup() { return decode(get(STORAGE_BACKUP)); },
    changedElsewhere() { return get(STORAGE_IMAGE) !== knownText; },

    // Replaces the kept image with image. backUp: keep the one it
    // replaces as the backup first. '' when done, else why not; a change
    // made elsewhere since this tab read the image is never overwritten.
    replace(image, backUp) {
      const stored = get(STORAGE_IMAGE);
      if (stored !== knownText) {
        return 'the image kept in this browser was changed in another tab since this one read ' +
          'it, and is left as it is';
      }
      if (backUp && stored !== null) {
        const problem = set(STORAGE_BACKUP, stored);
        if (problem) return 'the browser did not keep the backup (' + problem + ')';
      }
      const text = encode(image, newGeneration());
      const problem = set(STORAGE_IMAGE, text);
      if (problem) return 'the browser did not keep the image (' + problem + ')';
      knownText = text;
      return '';
    },

    get: get,
    set: set,
  };

  // --- one tab owns the image ------------------------------------------------

  const channel = window.BroadcastChannel ? new BroadcastChannel(CHANNEL_NAME) : null;
  let owner = false;
  let describe = () => '';
  let onLost = () => {};
  let onWhere = () => {};

  if (channel) {
    channel.onmessage = (event) => {
      const message = event.data || {};
      if (message.type === 'where' && owner) {
        channel.postMessage({ type: 'here', where: describe() });
      } else if (message.type === 'here') {
        onWhere(String(message.where || ''));
      } else if (message.type === 'taken' && owner) {
        // Without Web Locks this is how a tab learns it lost the image.
        if (!navigator.locks) lose();
      }
    };
  }

  function lose() {
    owner = false;
    onLost();
  }

  // Resolves true when this tab holds the image, false when another does.
  // steal: take it from the tab that holds it.
  function claim(steal) {
    if (!navigator.locks) {
      owner = true;
      if (steal && channel) channel.postMessage({ type: 'taken' });
      return Promise.resolve(true);
    }
    return new Promise((resolve) => {
      const how = steal ? { steal: true } : { ifAvailable: true };
      navigator.locks.request(LOCK_NAME, how, (lock) => {
        if (!lock) {
          resolve(false);
          return null;
        }
        owner = true;
        resolve(true);
        // Held as long as the tab lives, unless another tab takes it.
        return new Promise(() => {});
      }).catch(() => {
        // The request of a tab whose lock another tab took fails (AbortError).
        if (owner) lose();
        resolve(false);
      });
    });
  }

  keeping.ownership = {
    // describeOwner: what this tab says when asked where the image is open;
    // lost: called when another tab takes the image; where: called with what
    // the owning tab says.
    watch(describeOwner, lost, where) {
      describe = describeOwner;
      onLost = lost;
      onWhere = where;
    },
    claim: () => claim(false),
    takeOver: () => claim(true),
    owns: () => owner,
    ask() { if (channel) channel.postMessage({ type: 'where' }); },
    announce() { if (channel && owner) channel.postMessage({ type: 'here', where: describe() }); },
  };

  return keeping;
})();
