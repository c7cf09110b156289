#include "shell/page_script.h"

#include "json/writer.h"

namespace tavio::app {
namespace {

// The callback registry and `invoke`; the transport defines `send(cmd, args)`,
// answering a promise of {ok, value}.
constexpr std::string_view kHead = R"js((() => {
  'use strict';
  if (window.__TAVIO_IPC__) return;
  const callbacks = new Map();
  function newId() {
    const word = new Uint32Array(1);
    do crypto.getRandomValues(word); while (word[0] === 0 || callbacks.has(word[0]));
    return word[0];
  }
  function transformCallback(callback, once = false) {
    const id = newId();
    callbacks.set(id, { callback, once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  }

  // What a transport touches is taken now, and what it builds has no
  // prototype: a frame's script that replaces a method or adds a getter on
  // a prototype of this window later sees neither the secret nor a reply.
  // Promises are fixed for good, as every reply travels through them.
  Object.freeze(Promise.prototype);
  Object.freeze(Promise);
  // A call counts only when this window's own scripts make it. A script of
  // another frame that reaches invoke hands it an argument object of its own
  // realm, and its document's address is on the stack. What the check uses
  // is taken now too, before any other script could change it.
  const ownObject = Object.prototype;
  const getPrototypeOf = Object.getPrototypeOf;
  const apply = Reflect.apply;
  const split = String.prototype.split;
  const startsWith = String.prototype.startsWith;
  const exec = RegExp.prototype.exec;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const then = Promise.prototype.then;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const NativeError = Error;
  for (const name of ['prepareStackTrace', 'stackTraceLimit']) {
    const own = Object.getOwnPropertyDescriptor(NativeError, name);
    if (name === 'stackTraceLimit' && own === undefined) continue;
    Object.defineProperty(NativeError, name, { value: own && own.value, writable: false, configurable: false });
  }
  // Our pages' own scripts, and the scripts the web view places in them.
  const ownAddresses = [location.protocol + '//' + location.host + '/', 'user-script:'];
  function isOwn(address) {
    for (const own of ownAddresses) if (apply(startsWith, address, [own])) return true;
    return false;
  }
  const frameAddress = /((?:[a-z][a-z0-9+.-]*):[^\s()]*?):\d+:\d+\)?$/i;
  function fromThisWindow(args) {
    if (args === null || typeof args !== 'object' || getPrototypeOf(args) !== ownObject) return false;
    for (const line of apply(split, String(new NativeError().stack), ['\n'])) {
      const found = apply(exec, frameAddress, [line]);
      if (found && !isOwn(found[1])) return false;
    }
    return true;
  }
)js";

constexpr std::string_view kTail = R"js(
  async function invoke(cmd, args) {
    const reply = await send(String(cmd), args, fromThisWindow(args));
    if (reply.ok) return reply.value;
    throw reply.value;
  }
  // Handed to the application's own module, which takes it off the window
  // as it starts, before any frame exists: no script of a frame finds it
  // there later. The page's link clicks keep their own reference.
  const ipc = Object.freeze({ __proto__: null, invoke, transformCallback, unregisterCallback });
  Object.defineProperty(window, '__TAVIO_IPC__', { value: ipc, configurable: true });
})();
)js";

constexpr std::string_view kWebView = R"js(
  const handler = window.webkit.messageHandlers.tavio;
  const post = handler.postMessage.bind(handler);
  // A call from elsewhere goes without its arguments: the application refuses it and says so.
  function send(cmd, args, own) {
    const call = own ? { __proto__: null, nonce, cmd, args } : { __proto__: null, nonce, cmd, foreign: true };
    return apply(then, post(stringify(call)), [(text) => parse(text)]);
  }
  // The application runs callbacks through this, naming the secret.
  Object.defineProperty(window, '__TAVIO_CALLBACK__', {
    value: Object.freeze((secret, id, payload) => { if (secret === nonce) runCallback(id, payload); }),
  });
)js";

constexpr std::string_view kLoopback = R"js(
  // The secret lives on in this closure only: the element that carried it goes.
  if (document.currentScript) document.currentScript.remove();
  const headers = { __proto__: null, 'Content-Type': 'application/json', 'X-Tavio-Token': token };
  const request = fetch;
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const okOf = getter(Response.prototype, 'ok');
  const statusOf = getter(Response.prototype, 'status');
  const bodyOf = getter(Response.prototype, 'body');
  const jsonOf = Response.prototype.json;
  const pipeThrough = ReadableStream.prototype.pipeThrough;
  const getReader = ReadableStream.prototype.getReader;
  const read = ReadableStreamDefaultReader.prototype.read;
  const Decoder = TextDecoderStream;
  const post = (path, body) => request(path, { __proto__: null, method: 'POST', headers, body });
  // Server-sent events over a POST, so that the request carries the token
  // and an Origin like every other bridge request. Calls wait until it is
  // open, so that no event of a listener registered by a call is missed.
  async function pump(response) {
    if (!apply(okOf, response, [])) return;
    const reader = apply(getReader, apply(pipeThrough, apply(bodyOf, response, []), [new Decoder()]), []);
    let buffered = '';
    for (;;) {
      const chunk = await apply(read, reader, []);
      if (chunk.done) return;
      buffered += chunk.value;
      let end;
      while ((end = apply(indexOf, buffered, ['\n\n'])) >= 0) {
        const block = apply(slice, buffered, [0, end]);
        buffered = apply(slice, buffered, [end + 2]);
        for (let start = 0; start < block.length; ) {
          let stop = apply(indexOf, block, ['\n', start]);
          if (stop < 0) stop = block.length;
          const line = apply(slice, block, [start, stop]);
          start = stop + 1;
          if (!apply(startsWith, line, ['data: '])) continue;
          const message = parse(apply(slice, line, [6]));
          runCallback(message.callback, message.payload);
        }
      }
    }
  }
  const eventsOpen = apply(then, post('/events', '{}'), [(response) => { pump(response); }, () => {}]);
  // A call from elsewhere goes without its arguments: the application refuses it and says so.
  async function send(cmd, args, own) {
    const call = stringify(own ? { __proto__: null, cmd, args } : { __proto__: null, cmd, foreign: true });
    await eventsOpen;
    const response = await post('/ipc', call);
    if (!apply(okOf, response, [])) return { ok: false, value: 'Bridge request refused: ' + apply(statusOf, response, []) };
    return apply(jsonOf, response, []);
  }
)js";

std::string json_string(std::string_view text) {
  json::Writer writer;
  writer.string(text);
  return writer.take();
}

std::string assemble(std::string_view constant, std::string_view secret, std::string_view transport) {
  std::string script(kHead);
  script += "  const ";
  script += constant;
  script += " = ";
  script += json_string(secret);
  script += ";\n";
  script += transport;
  script += kTail;
  return script;
}

}  // namespace

std::string web_view_page_script(std::string_view nonce) { return assemble("nonce", nonce, kWebView); }

std::string loopback_page_script(std::string_view token) { return assemble("token", token, kLoopback); }

std::string page_reply_text(const Reply& reply) {
  return std::string("{\"ok\":") + (reply.ok ? "true" : "false") + ",\"value\":" + reply.json + "}";
}

}  // namespace tavio::app
