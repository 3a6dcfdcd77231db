// Runs in the page's own world of every frame, before the page's scripts.
// Keeps the media session action handlers the frame registers, the media
// elements it plays (also ones never put into the document) and the Web
// Audio contexts it sends sound through, and carries out commands on them.
// A subframe sends its state to the top frame (a message only the top
// frame's hook reads); the top frame reports the state of the frame that
// started playing last as a JSON text in a "melvaro-media-state" event and
// takes "melvaro-media-command" events, passing them on to that frame. The
// program's side of the bridge, in a world of its own, sees only these texts.
(() => {
  'use strict';
  const top = window.top;
  const isTop = top === window;
  const doc = document;
  const CustomEvt = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const query = Document.prototype.querySelector;
  // A frame's own page may break its postMessage; it only silences itself.
  const post = (target, data) => {
    try {
      target.postMessage(data, '*');
    } catch (e) {
      // gone, or broken by the page
    }
  };
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const finite = Number.isFinite;
  const now = Date.now;
  const mediaProto = HTMLMediaElement.prototype;
  const originalPlay = mediaProto.play;
  const originalPause = mediaProto.pause;
  const describe = (proto, name) => Object.getOwnPropertyDescriptor(proto, name);
  const currentTime = describe(mediaProto, 'currentTime');
  const volumeOf = describe(mediaProto, 'volume');
  const rateOf = describe(mediaProto, 'playbackRate');
  const seekableOf = describe(mediaProto, 'seekable');
  const known = ['play', 'pause', 'previoustrack', 'nexttrack', 'stop'];
  const kFrameState = 'melvaro-media-frame-state';
  const kFrameCommand = 'melvaro-media-frame-command';
  const kMostFrames = 32;
  const kMostContexts = 16;
  const handlers = new Map();
  const watched = new WeakSet();
  const session = navigator.mediaSession;
  let current = null; // the media element this frame played last
  let startedAt = 0; // when this frame last started to play
  let seeks = 0; // jumps in the track, the page's or the program's
  let declared = null; // the page's own position state, with the time it was set
  let local = null; // this frame's state as last passed on
  let localKey = '';

  const text = (value) => (typeof value === 'string' ? value.slice(0, 512) : '');
  const number = (value, fallback) => (typeof value === 'number' && finite(value) ? value : fallback);
  const get = (descriptor, element) => descriptor.get.call(element);

  // Web Audio: every context that sound is sent through, found when the
  // page connects a node; weakly held, so a page making contexts in a loop
  // keeps none of them alive.
  const contexts = [];
  const ranOnce = new WeakSet();
  const suspendedByUs = new WeakSet();
  const Base = window.BaseAudioContext;
  const Offline = window.OfflineAudioContext;
  const contextState = Base ? describe(Base.prototype, 'state') : null;
  const nativeSuspend = window.AudioContext ? AudioContext.prototype.suspend : null;
  const nativeResume = window.AudioContext ? AudioContext.prototype.resume : null;

  function liveContexts() {
    const live = [];
    for (let i = contexts.length - 1; i >= 0; --i) {
      const context = contexts[i].deref();
      if (!context || contextState.get.call(context) === 'closed') {
        contexts.splice(i, 1);
      } else {
        live.push(context);
      }
    }
    return live;
  }

  function noteRunning(context) {
    if (contextState.get.call(context) === 'running') {
      ranOnce.add(context);
      startedAt = now();
    }
  }

  function track(context) {
    const watchable = Base && context instanceof Base && !(Offline && context instanceof Offline);
    if (!watchable || liveContexts().includes(context)) {
      return;
    }
    if (contexts.length >= kMostContexts) {
      contexts.shift();
    }
    contexts.push(new WeakRef(context));
    listen.call(context, 'statechange', () => {
      noteRunning(context);
      refresh();
    });
    noteRunning(context);
    refresh();
  }

  if (window.AudioNode) {
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (...args) {
      try {
        track(this.context);
      } catch (e) {
        // not a node of a context we can watch
      }
      return connect.apply(this, args);
    };
  }

  function webAudio() {
    let state = 'none';
    for (const context of liveContexts()) {
      const s = contextState.get.call(context);
      if (s === 'running') {
        return 'running';
      }
      if (ranOnce.has(context)) {
        state = 'suspended';
      }
    }
    return state;
  }

  function elementStatus() {
    if (current && !current.ended) {
      return current.paused ? 'paused' : 'playing';
    }
    const declaredState = session ? session.playbackState : 'none';
    return declaredState === 'playing' || declaredState === 'paused' ? declaredState : 'stopped';
  }

  // Where the track is: the playing element, else the page's position state.
  function position() {
    if (current) {
      const duration = number(current.duration, 0);
      // A stream served without ranges cannot jump.
      const ranges = get(seekableOf, current);
      return {
        position: number(get(currentTime, current), 0),
        duration: duration > 0 ? duration : 0,
        rate: number(get(rateOf, current), 1),
        seekable: duration > 0 && ranges.length > 0 && ranges.end(ranges.length - 1) > 0,
      };
    }
    if (declared) {
      const playing = elementStatus() === 'playing' || webAudio() === 'running';
      const moved = playing ? ((now() - declared.at) / 1000) * declared.rate : 0;
      return {
        position: Math.min(Math.max(declared.position + moved, 0), declared.duration),
        duration: declared.duration,
        rate: declared.rate,
        seekable: handlers.has('seekto') && declared.duration > 0,
      };
    }
    return {position: 0, duration: 0, rate: 1, seekable: false};
  }

  function snapshot() {
    const m = session && session.metadata;
    const art = m && m.artwork && m.artwork.length ? m.artwork[m.artwork.length - 1] : null;
    const where = position();
    return {
      status: elementStatus(),
      webAudio: webAudio(),
      title: m ? text(m.title) : '',
      artist: m ? text(m.artist) : '',
      album: m ? text(m.album) : '',
      artUrl: art ? text(art.src) : '',
      actions: known.filter((a) => handlers.has(a)),
      position: where.position,
      duration: where.duration,
      rate: where.rate,
      seekable: where.seekable,
      volume: current ? number(get(volumeOf, current), 1) : 1,
      seeks,
      hasMedia: current !== null || query.call(doc, 'audio, video') !== null,
      startedAt,
    };
  }

  // Passes this frame's state on when it changed: anything but the position,
  // or the position by more than where the track would be by now.
  function refreshLocal() {
    let fresh;
    try {
      fresh = snapshot();
    } catch (e) {
      return false; // the page broke its own metadata objects; report nothing
    }
    fresh.at = now();
    const {position: at, at: when, ...rest} = fresh;
    const key = stringify(rest);
    if (local && key === localKey) {
      const playing = local.status === 'playing' || local.webAudio === 'running';
      const expected = local.position + (playing ? ((when - local.at) / 1000) * local.rate : 0);
      if (Math.abs(at - expected) <= 1) {
        return false;
      }
    }
    local = fresh;
    localKey = key;
    return true;
  }

  // The top frame: the states of its subframes, by the window they came from.
  const frames = new Map();
  let last = '';
  const kStopped = {status: 'stopped', webAudio: 'none', title: '', artist: '', album: '',
                    artUrl: '', actions: [], position: 0, duration: 0, rate: 1,
                    seekable: false, volume: 1, seeks: 0, hasMedia: false, startedAt: 0, at: 0};

  // A subframe's state as the top frame keeps it: the known fields, each of
  // its kind and size, whatever the frame sent.
  function checked(state) {
    const out = {};
    for (const [field, usual] of Object.entries(kStopped)) {
      const value = state[field];
      if (typeof usual === 'string') {
        out[field] = text(value);
      } else if (typeof usual === 'number') {
        out[field] = number(value, usual);
      } else if (typeof usual === 'boolean') {
        out[field] = value === true;
      } else {
        out[field] = Array.isArray(value) ? known.filter((a) => value.includes(a)) : [];
      }
    }
    return out;
  }

  function chosen() {
    let best = null;
    let bestFrom = window;
    const active = (state) => state.status !== 'stopped' || state.webAudio !== 'none';
    const consider = (state, from) => {
      const bestActive = best && active(best);
      const playing = active(state);
      if (!best || (playing && (!bestActive || state.startedAt > best.startedAt)) ||
          (!playing && !bestActive && !best.hasMedia && state.hasMedia)) {
        best = state;
        bestFrom = from;
      }
    };
    consider(local || kStopped, window);
    for (const [from, state] of frames) {
      if (from.closed) {
        frames.delete(from);
      } else {
        consider(state, from);
      }
    }
    return {state: best, from: bestFrom};
  }

  function publish(force) {
    if (!local) {
      refreshLocal();
    }
    const {state} = chosen();
    const {startedAt: ignored, at, ...report} = state;
    const reportText = stringify(report);
    if (force || reportText !== last) {
      last = reportText;
      dispatch.call(doc, new CustomEvt('melvaro-media-state', {detail: reportText}));
    }
  }

  function refresh() {
    if (!refreshLocal()) {
      return;
    }
    if (isTop) {
      publish(false);
    } else {
      post(top, {[kFrameState]: local});
    }
  }

  function watch(element) {
    if (watched.has(element)) {
      return;
    }
    watched.add(element);
    for (const type of ['play', 'playing', 'pause', 'ended', 'emptied', 'seeked', 'ratechange',
                        'volumechange', 'durationchange']) {
      listen.call(element, type, () => {
        if (type === 'play' || type === 'playing') {
          if (current !== element || type === 'play') {
            startedAt = now();
          }
          current = element;
        } else if (type === 'seeked' && element === current) {
          ++seeks;
        }
        refresh();
      });
    }
  }

  mediaProto.play = function (...args) {
    watch(this);
    current = this;
    return originalPlay.apply(this, args);
  };
  // Elements in the document that start by themselves (autoplay); the
  // listeners watch() adds now miss this first play.
  listen.call(window, 'play', (e) => {
    if (e.target instanceof HTMLMediaElement) {
      watch(e.target);
      current = e.target;
      startedAt = now();
      refresh();
    }
  }, true);

  if (session) {
    const originalSet = MediaSession.prototype.setActionHandler;
    MediaSession.prototype.setActionHandler = function (action, handler) {
      const result = originalSet.call(this, action, handler);
      if (known.includes(action) || action === 'seekto') {
        if (typeof handler === 'function') {
          handlers.set(action, handler);
        } else {
          handlers.delete(action);
        }
        refresh();
      }
      return result;
    };
    const originalPosition = MediaSession.prototype.setPositionState;
    if (originalPosition) {
      MediaSession.prototype.setPositionState = function (state) {
        const result = originalPosition.call(this, state);
        // The engine has checked it by now: it throws on a bad state.
        const before = declared ? position().position : null;
        declared = state && typeof state === 'object' ? {
          duration: Math.min(Math.max(number(state.duration, 0), 0), 1e9),
          rate: number(state.playbackRate, 1) || 1,
          position: Math.max(number(state.position, 0), 0),
          at: now(),
        } : null;
        if (before !== null && declared && Math.abs(before - declared.position) > 1) {
          ++seeks;
        }
        refresh();
        return result;
      };
    }
  }

  // What played before plays again; a page that played nothing yet (one
  // loaded again for the key) starts its first media element.
  function play() {
    let resumed = false;
    for (const context of liveContexts()) {
      if (suspendedByUs.has(context) || (ranOnce.has(context) &&
                                         contextState.get.call(context) === 'suspended')) {
        suspendedByUs.delete(context);
        resumed = true;
        nativeResume.call(context).catch(() => {});
      }
    }
    const element = current || (resumed ? null : query.call(doc, 'audio, video'));
    if (element) {
      originalPlay.call(element).catch(() => {});
    }
  }

  function pause() {
    if (current) {
      originalPause.call(current);
    }
    for (const context of liveContexts()) {
      if (contextState.get.call(context) === 'running') {
        suspendedByUs.add(context);
        nativeSuspend.call(context).catch(() => {});
      }
    }
  }

  function run(action, value) {
    const handler = handlers.get(action === 'seek' ? 'seekto' : action);
    if (handler) {
      try {
        handler(action === 'seek' ? {action: 'seekto', seekTime: value} : {action});
      } catch (e) {
        // the page's own error; nothing to do here
      }
      return;
    }
    if (action === 'play') {
      play();
      return;
    }
    if (action === 'pause' || action === 'stop') {
      pause();
      return;
    }
    const element = current || query.call(doc, 'audio, video');
    if (!element) {
      return;
    }
    try {
      if (action === 'seek') {
        currentTime.set.call(element, value);
      } else if (action === 'volume') {
        volumeOf.set.call(element, Math.min(Math.max(value, 0), 1));
      } else if (action === 'rate') {
        rateOf.set.call(element, value);
      }
    } catch (e) {
      // a value the element refuses
    }
  }

  const commands = known.concat(['seek', 'volume', 'rate']);
  function command(action, value) {
    if (!commands.includes(action) || !finite(value)) {
      return;
    }
    if (!isTop) {
      run(action, value);
      return;
    }
    const {from} = chosen();
    if (from === window) {
      run(action, value);
    } else {
      post(from, {[kFrameCommand]: {action, value}});
    }
  }

  // Only what our hooks send, each from where it may come; the page's own
  // listeners never see these messages.
  listen.call(window, 'message', (e) => {
    const data = e.data;
    if (!data || typeof data !== 'object') {
      return;
    }
    if (isTop && kFrameState in data) {
      e.stopImmediatePropagation();
      const state = data[kFrameState];
      if (!e.source || e.source === window || !state || typeof state !== 'object') {
        return;
      }
      if (!frames.has(e.source) && frames.size >= kMostFrames) {
        return;
      }
      const kept = checked(state);
      kept.startedAt = Math.min(kept.startedAt, now());
      frames.set(e.source, kept);
      publish(false);
    } else if (!isTop && kFrameCommand in data) {
      e.stopImmediatePropagation();
      const order = data[kFrameCommand];
      if (e.source === top && order && typeof order === 'object') {
        command(String(order.action), Number(order.value));
      }
    }
  }, true);

  if (isTop) {
    listen.call(doc, 'melvaro-media-command', (e) => {
      let order = null;
      try {
        order = typeof e.detail === 'string' ? parse(e.detail) : null;
      } catch (error) {
        return;
      }
      if (order && order.action === 'report') {
        publish(true);
      } else if (order && typeof order === 'object') {
        command(String(order.action), Number(order.value));
      }
    });
    listen.call(doc, 'melvaro-media-request', () => publish(true));
  } else {
    // A frame going away or elsewhere stops counting at once.
    listen.call(window, 'pagehide', () => {
      current = null;
      declared = null;
      contexts.length = 0;
      refresh();
    });
    refresh();
  }
  // Metadata set or changed by the page, and state the events above miss.
  setInterval(refresh, 1000);
})();
