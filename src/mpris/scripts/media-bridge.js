// The program's side of a page's media bridge, in a world of its own with the
// web channel (qwebchannel.js comes before this text). Passes the page's
// state texts to the program and the program's commands to the page.
//
// The page can send state events as fast as it likes: only the latest one
// waits, older ones are dropped, and it goes out once the program has taken
// the one before and a short while has passed, so a flood costs the program
// a few reports a second and nothing piles up on either side.
(() => {
  'use strict';
  if (window.top !== window || typeof qt === 'undefined') {
    return;
  }
  const kLongest = 16384;
  const kSpacingMs = 250;
  const kAnswerMs = 2000;
  const now = () => performance.now();
  // This document's own name: reports of the one before, still on their way
  // while the next loads, are told apart by it. The page's world cannot see it.
  const documentId = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16))
                         .join('');
  new QWebChannel(qt.webChannelTransport, (channel) => {
    const port = channel.objects.melvaroMedia;
    if (!port) {
      return;
    }
    let waiting = null; // the latest state not yet sent
    let inFlight = false;
    let timer = 0;
    let lastSent = -Infinity;
    function send() {
      timer = 0;
      if (waiting === null) {
        return;
      }
      let wait = lastSent + kSpacingMs - now();
      if (inFlight) {
        // An answer lost with a busy program must not silence the page.
        wait = Math.max(wait, lastSent + kAnswerMs - now());
      }
      if (wait > 0) {
        timer = setTimeout(send, wait);
        return;
      }
      const state = waiting;
      waiting = null;
      inFlight = true;
      lastSent = now();
      port.report(documentId, state, () => {
        inFlight = false;
        if (waiting !== null) {
          clearTimeout(timer);
          send();
        }
      });
    }
    document.addEventListener('melvaro-media-state', (e) => {
      if (typeof e.detail === 'string' && e.detail.length <= kLongest) {
        waiting = e.detail;
        if (!timer) {
          send();
        }
      }
    });
    port.command.connect((action, value) => {
      const detail = JSON.stringify({action: String(action), value: Number(value)});
      document.dispatchEvent(new CustomEvent('melvaro-media-command', {detail}));
    });
    document.dispatchEvent(new CustomEvent('melvaro-media-request'));
  });
})();
