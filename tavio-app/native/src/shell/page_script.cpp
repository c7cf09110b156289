/*
 * Builds the JavaScript that links a page to the application, plus the envelope its replies travel
 * in. A page script is a common head, one transport and a common tail, joined into a single
 * function scope: invoke in the tail turns a call into JSON text, the transport's send carries it
 * out and answers with the reply's JSON text, and deliver in the head runs the callbacks the
 * transport receives. The web view's transport talks to a second script in another script world
 * through a message port, while the loopback one uses HTTP requests and takes its token from a
 * line placed before it.
 */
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
  const NativePromise = Promise;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const keysOf = Object.keys;
  const isArray = Array.isArray;
  const toText = String;
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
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
    for (const line of apply(split, toText(new NativeError().stack), ['\n'])) {
      const found = apply(exec, frameAddress, [line]);
      if (found && !isOwn(found[1])) return false;
    }
    return true;
  }
  // JSON of a call's arguments that looks up nothing on a prototype, so that
  // no toJSON a frame's script planted there sees or replaces them.
  function written(value) {
    if (value === null || typeof value !== 'object') return stringify(value);
    let out = '';
    if (isArray(value)) {
      for (let i = 0; i < value.length; i++) out += (i > 0 ? ',' : '') + (written(value[i]) ?? 'null');
      return '[' + out + ']';
    }
    const keys = keysOf(value);
    for (let i = 0; i < keys.length; i++) {
      const text = written(value[keys[i]]);
      if (text !== undefined) out += (out === '' ? '' : ',') + stringify(keys[i]) + ':' + text;
    }
    return '{' + out + '}';
  }
  // A callback the application runs: {"callback": id, "payload": ..}.
  function deliver(text) {
    const message = parse(text);
    runCallback(message.callback, message.payload);
  }
)js";

// The origin check runs before the first await, while the caller is still on the stack; after an
// await its frames would be gone. A call needs an argument object even when it has nothing to
// pass: invoke('x') has undefined for args, fails the check and goes out as
// {"cmd":"x","foreign":true}, while invoke('x', {a: 1}) sends {"cmd":"x","args":{"a":1}}. A reply
// of {"ok":false,"value":"no"} rejects the promise with "no".
constexpr std::string_view kTail = R"js(
  // A call from elsewhere goes without its arguments: the application
  // refuses it and says so. The transport answers the reply's JSON text,
  // which only becomes an object here, where no promise resolves with it.
  async function invoke(cmd, args) {
    const own = fromThisWindow(args);
    const call = '{"cmd":' + stringify(toText(cmd)) + (own ? ',"args":' + written(args) : ',"foreign":true') + '}';
    const reply = parse(await send(call));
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

// The web view's transport: one port to the bridge's own script, which runs
// in a world of its own where no script of a page or frame reaches. That
// script hands its port to this window once, as the document starts, before
// any frame exists; the first such message from this window is taken and
// seen by no other listener, and nothing else is ever taken.
constexpr std::string_view kWebView = R"js(
  const sourceOf = getter(MessageEvent.prototype, 'source');
  const dataOf = getter(MessageEvent.prototype, 'data');
  const portsOf = getter(MessageEvent.prototype, 'ports');
  const stopNow = Event.prototype.stopImmediatePropagation;
  const listen = EventTarget.prototype.addEventListener;
  const unlisten = EventTarget.prototype.removeEventListener;
  const setOnMessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage').set;
  const postToPort = MessagePort.prototype.postMessage;
  const pending = { __proto__: null };
  let lastCall = 0;
  let port = null;
  let portArrived;
  const portOpen = new NativePromise((resolve) => { portArrived = resolve; });
  // Replies are "id text", callbacks "0 text".
  function onPortMessage(event) {
    const message = apply(dataOf, event, []);
    const space = apply(indexOf, message, [' ']);
    const id = apply(slice, message, [0, space]);
    const text = apply(slice, message, [space + 1]);
    if (id === '0') return deliver(text);
    const answer = pending[id];
    delete pending[id];
    if (answer) answer(text);
  }
  function onWindowMessage(event) {
    if (apply(sourceOf, event, []) !== window || apply(dataOf, event, []) !== 'tavio-bridge') return;
    apply(stopNow, event, []);
    apply(unlisten, window, ['message', onWindowMessage]);
    port = apply(portsOf, event, [])[0];
    apply(setOnMessage, port, [onPortMessage]);
    portArrived();
  }
  apply(listen, window, ['message', onWindowMessage]);
  function send(call) {
    const id = '' + ++lastCall;
    return new NativePromise((resolve) => {
      pending[id] = resolve;
      apply(then, portOpen, [() => apply(postToPort, port, [id + ' ' + call])]);
    });
  }
)js";

// The bridge's own script, in its world: it forwards the page's calls to
// the message handler and the replies and callbacks back over the port.
constexpr std::string_view kWebViewWorld = R"js((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.tavio;
  const channel = new MessageChannel();
  const port = channel.port1;
  port.onmessage = (event) => {
    const message = String(event.data);
    const space = message.indexOf(' ');
    const id = message.slice(0, space);
    handler.postMessage(message.slice(space + 1)).then((reply) => port.postMessage(id + ' ' + reply));
  };
  window.__TAVIO_CALLBACK__ = (callback, payload) => port.postMessage('0 ' + JSON.stringify({ callback, payload }));
  window.postMessage('tavio-bridge', '*', [channel.port2]);
})();
)js";

// Expects a constant `token` declared ahead of it. eventsOpen settles when the /events response
// arrives or its request fails, so a failure there does not hold calls back for good; pump is
// deliberately not awaited, as it runs as long as the stream does. Network chunks may cut an event
// anywhere, so text is buffered up to a blank line: after 'data:
// {"callback":7,"payload":1}\n\nda', callback 7 runs with 1 and 'da' waits for the next chunk.
// Each data line must hold a whole JSON message. An HTTP failure such as status 403 becomes a
// rejection with "Bridge request refused: 403".
constexpr std::string_view kLoopback = R"js(
  // The secret lives on in this closure only: the element that carried it goes.
  if (document.currentScript) document.currentScript.remove();
  const headers = { __proto__: null, 'Content-Type': 'application/json', 'X-Tavio-Token': token };
  const request = fetch;
  const okOf = getter(Response.prototype, 'ok');
  const statusOf = getter(Response.prototype, 'status');
  const bodyOf = getter(Response.prototype, 'body');
  const textOf = Response.prototype.text;
  // A response resolves the request's promise: a then of its own stops the
  // lookup there, before a getter a frame's script plants further up sees it.
  Object.defineProperty(Response.prototype, 'then', { value: undefined });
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
          deliver(apply(slice, line, [6]));
        }
      }
    }
  }
  const eventsOpen = apply(then, post('/events', '{}'), [(response) => { pump(response); }, () => {}]);
  async function send(call) {
    await eventsOpen;
    const response = await post('/ipc', call);
    if (!apply(okOf, response, [])) {
      return '{"ok":false,"value":' + stringify('Bridge request refused: ' + apply(statusOf, response, [])) + '}';
    }
    return apply(textOf, response, []);
  }
)js";

// The result includes the surrounding quotes, with the text escaped by the writer, so it can stand
// in a script as a string literal: ab becomes "ab".
std::string json_string(std::string_view text) {
  json::Writer writer;
  writer.string(text);
  return writer.take();
}

// kHead opens the function that kTail closes, so neither is a valid script alone and the order is
// fixed. The transport runs in between: it may use the head's constants, such as apply and getter,
// but must not declare those names again, since a duplicate const is a syntax error that stops the
// whole script. It must define send(call), which takes one JSON text and answers a promise of the
// reply's JSON text.
std::string assemble(std::string_view transport) {
  std::string script(kHead);
  script += transport;
  script += kTail;
  return script;
}

}  // namespace

// The text is the same for every page. Calls made before the port arrives wait on portOpen. Ids
// count up from 1, which leaves 0 free to mark callbacks: the first call leaves as '1 {"cmd":..}'
// and its answer returns as '1 {"ok":..}', in whatever order answers come.
std::string web_view_page_script() { return assemble(kWebView); }

// This script posts its port once, so the page script must already be listening when that message
// is dispatched, and the text 'tavio-bridge' must match in both. It strips the id before the
// handler sees a call and puts it back before the reply, so the application deals only in plain
// JSON text. The handler name inside it must equal kMessageHandlerName.
std::string web_view_bridge_world_script() { return std::string(kWebViewWorld); }

std::string loopback_page_script(std::string_view token) {
  // The declaration must come before the transport, which reads token at once to build its request
  // headers. For the token ab the line is const token = "ab"; and the joined temporary lives until
  // assemble has copied it.
  return assemble("  const token = " + json_string(token) + ";\n" + std::string(kLoopback));
}

// The reply's JSON goes in unescaped, so it must already be one complete JSON value: Reply{true,
// "-7"} gives {"ok":true,"value":-7}. A default Reply has empty text and would give a result that
// the page's JSON.parse refuses.
std::string page_reply_text(const Reply& reply) {
  return std::string("{\"ok\":") + (reply.ok ? "true" : "false") + ",\"value\":" + reply.json + "}";
}

}  // namespace tavio::app
