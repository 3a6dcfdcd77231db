// Runs in the Music page's own world before the page's scripts. Keeps the
// media session action handlers the page registers and the media elements it
// plays (also ones never put into the document), reports their state as a
// JSON text in a "melvaro-media-state" event, and carries out the commands of
// "melvaro-media-command" events by calling those handlers, or by playing or
// pausing the current media element. The program's side of the bridge runs
// in a separate world and only ever sees these texts.
(() => {
  'use strict';
  if (window.top !== window) {
    return;
  }
  const doc = document;
  const CustomEvt = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const stringify = JSON.stringify;
  const mediaProto = HTMLMediaElement.prototype;
  const originalPlay = mediaProto.play;
  const known = ['play', 'pause', 'previoustrack', 'nexttrack', 'stop'];
  const handlers = new Map();
  const watched = new WeakSet();
  const session = navigator.mediaSession;
  let current = null;
  let last = '';

  const text = (value) => (typeof value === 'string' ? value.slice(0, 512) : '');

  function status() {
    if (current && !current.paused && !current.ended) {
      return 'playing';
    }
    // current is only ever an element that was played.
    if (current && current.paused && !current.ended) {
      return 'paused';
    }
    const declared = session ? session.playbackState : 'none';
    return declared === 'playing' || declared === 'paused' ? declared : 'stopped';
  }

  function snapshot() {
    const m = session && session.metadata;
    const art = m && m.artwork && m.artwork.length ? m.artwork[m.artwork.length - 1] : null;
    return stringify({
      status: status(),
      title: m ? text(m.title) : '',
      artist: m ? text(m.artist) : '',
      album: m ? text(m.album) : '',
      artUrl: art ? text(art.src) : '',
      actions: known.filter((a) => handlers.has(a)),
    });
  }

  function report(force) {
    let now;
    try {
      now = snapshot();
    } catch (e) {
      return; // the page broke its own metadata objects; report nothing
    }
    if (force || now !== last) {
      last = now;
      dispatch.call(doc, new CustomEvt('melvaro-media-state', {detail: now}));
    }
  }

  function watch(element) {
    if (watched.has(element)) {
      return;
    }
    watched.add(element);
    for (const type of ['play', 'playing', 'pause', 'ended', 'emptied']) {
      listen.call(element, type, () => {
        if (type === 'play' || type === 'playing') {
          current = element;
        }
        report(false);
      });
    }
  }

  mediaProto.play = function (...args) {
    watch(this);
    current = this;
    return originalPlay.apply(this, args);
  };
  // Elements in the document that start by themselves (autoplay).
  listen.call(window, 'play', (e) => {
    if (e.target instanceof HTMLMediaElement) {
      watch(e.target);
      current = e.target;
      report(false);
    }
  }, true);

  if (session) {
    const originalSet = MediaSession.prototype.setActionHandler;
    MediaSession.prototype.setActionHandler = function (action, handler) {
      const result = originalSet.call(this, action, handler);
      if (known.includes(action)) {
        if (typeof handler === 'function') {
          handlers.set(action, handler);
        } else {
          handlers.delete(action);
        }
        report(false);
      }
      return result;
    };
  }

  function run(action) {
    const handler = handlers.get(action);
    if (handler) {
      try {
        handler({action});
      } catch (e) {
        // the page's own error; nothing to do here
      }
      return;
    }
    if (!current) {
      return;
    }
    if (action === 'play') {
      originalPlay.call(current).catch(() => {});
    } else if (action === 'pause' || action === 'stop') {
      current.pause();
    }
  }

  listen.call(doc, 'melvaro-media-command', (e) => {
    const action = typeof e.detail === 'string' ? e.detail : '';
    if (action === 'playpause') {
      run(status() === 'playing' ? 'pause' : 'play');
    } else if (known.includes(action)) {
      run(action);
    }
  });
  listen.call(doc, 'melvaro-media-request', () => report(true));
  // Metadata set or changed by the page, and state the events above miss.
  setInterval(() => report(false), 1000);
})();
