// Opens the page's external links (target "_blank") in the system browser
// instead of the window. Every transport places this script in the page,
// after its own `window.__TAVIO_IPC__.invoke(command, args)`.
(function () {
  function onClick(event) {
    for (var element = event.target; element; element = element.parentElement) {
      if (!element.matches || !element.matches('a')) continue;
      var href = element.href;
      if (typeof href === 'string' && /^(https?:\/\/|mailto:|tel:)/.test(href) && element.target === '_blank') {
        window.__TAVIO_IPC__.invoke('plugin:shell|open', { path: href });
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
