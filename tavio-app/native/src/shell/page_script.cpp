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
)js";

constexpr std::string_view kTail = R"js(
  async function invoke(cmd, args = {}) {
    const reply = await send(String(cmd), args ?? {});
    if (reply.ok) return reply.value;
    throw reply.value;
  }
  const ipc = Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback });
  Object.defineProperty(window, '__TAVIO_IPC__', { value: ipc });
})();
)js";

constexpr std::string_view kWebView = R"js(
  const handler = window.webkit.messageHandlers.tavio;
  function send(cmd, args) {
    return handler.postMessage(JSON.stringify({ nonce, cmd, args })).then((text) => JSON.parse(text));
  }
)js";

constexpr std::string_view kLoopback = R"js(
  const headers = { 'Content-Type': 'application/json', 'X-Tavio-Token': token };
  // Server-sent events over a POST, so that the request carries the token
  // and an Origin like every other bridge request. Calls wait until it is
  // open, so that no event of a listener registered by a call is missed.
  async function pump(response) {
    if (!response.ok) return;
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffered = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      buffered += value;
      let end;
      while ((end = buffered.indexOf('\n\n')) >= 0) {
        const block = buffered.slice(0, end);
        buffered = buffered.slice(end + 2);
        for (const line of block.split('\n')) {
          if (!line.startsWith('data: ')) continue;
          const message = JSON.parse(line.slice(6));
          runCallback(message.callback, message.payload);
        }
      }
    }
  }
  const eventsOpen = fetch('/events', { method: 'POST', headers, body: '{}' }).then(
    (response) => { pump(response); },
    () => {},
  );
  async function send(cmd, args) {
    await eventsOpen;
    const response = await fetch('/ipc', { method: 'POST', headers, body: JSON.stringify({ cmd, args }) });
    if (!response.ok) return { ok: false, value: 'Bridge request refused: ' + response.status };
    return response.json();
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
