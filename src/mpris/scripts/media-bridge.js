// The program's side of the Music page bridge, in a world of its own with the
// web channel (qwebchannel.js comes before this text). Passes the page's
// state texts to the program and the program's commands to the page.
(() => {
  'use strict';
  if (window.top !== window || typeof qt === 'undefined') {
    return;
  }
  new QWebChannel(qt.webChannelTransport, (channel) => {
    const port = channel.objects.melvaroMedia;
    if (!port) {
      return;
    }
    document.addEventListener('melvaro-media-state', (e) => {
      if (typeof e.detail === 'string' && e.detail.length <= 16384) {
        port.report(e.detail);
      }
    });
    port.command.connect((action) => {
      document.dispatchEvent(new CustomEvent('melvaro-media-command', {detail: String(action)}));
    });
    document.dispatchEvent(new CustomEvent('melvaro-media-request'));
  });
})();
