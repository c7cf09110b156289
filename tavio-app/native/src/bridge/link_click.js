// Opens the page's external links (target "_blank") in the system browser
// instead of the window. Every transport places this script in the page,
// right after its own `window.__TAVIO_IPC__.invoke(command, args)`, which it
// takes while it is there: the application's module takes it off the window.
(function () {
  var ipc = window.__TAVIO_IPC__;
  function onClick(event) {
    for (var element = event.target; element; element = element.parentElement) {
      if (!element.matches || !element.matches('a')) continue;
      var href = element.href;
      if (typeof href === 'string' && /^(https?:\/\/|mailto:|tel:)/.test(href) && element.target === '_blank') {
        ipc.invoke('plugin:shell|open', { path: href });
        event.preventDefault();
      }
      return;
    }
  }
  function install() {
    document.body.addEventListener('click', onClick);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    install();
  } else {
    window.addEventListener('DOMContentLoaded', install, true);
  }
})();
