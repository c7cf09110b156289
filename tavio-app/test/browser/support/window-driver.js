// Run by tavio-driven-window in the application's page, in a script world of
// its own: works the Visual Editor as a user would, through the document's
// events alone, and reports each step as one JSON text. The test puts the
// plan before it: `const PLAN = { folders: [...], text: "!" };`.
(async () => {
  const report = (message) => window.webkit.messageHandlers.driver.postMessage(JSON.stringify(message));
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const until = async (what, find) => {
    const end = Date.now() + 90_000;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
      await sleep(50);
    }
  };
  // A mouse event at the element's left middle, of the view the element is shown in.
  const mouse = (view, element, type) => {
    const box = element.getBoundingClientRect();
    const init = { bubbles: true, cancelable: true, composed: true, view, clientX: box.x + 2, clientY: box.y + box.height / 2 };
    element.dispatchEvent(new view.MouseEvent(type, init));
  };
  const click = (view, element, types = ["mousedown", "mouseup", "click"]) => {
    for (const type of types) mouse(view, element, type);
  };
  // A user's pause between two steps: the editor takes some of its steps in later tasks.
  const pause = () => sleep(150);
  const button = (text) => Array.from(document.querySelectorAll("button")).find((found) => found.textContent.includes(text));

  report({ step: "loaded", href: location.href });
  try {
    (await until("the editor's rail button", () => document.querySelector('nav button[title="Visual Editor"]'))).click();
    await until("the editor", () => document.querySelector('[data-testid="visual-editor"][data-ready]'));
    for (const folder of PLAN.folders) {
      (await until(`the tree's ${folder}`, () => document.querySelector(`[role=treeitem][data-path="${folder}"]`))).click();
      // The canvas shows the folder's page once its compiled style sheet is in.
      const frame = await until(`the canvas of ${folder}`, () => {
        const iframe = document.querySelector("iframe.gjs-frame");
        const doc = iframe?.contentDocument;
        const shown = doc?.querySelector(`[data-source-file="${folder}/index.md"] #edit`);
        const styled = Array.from(doc?.querySelectorAll("style") ?? []).some((style) => style.textContent.includes("tailwindcss v4"));
        return shown && styled ? iframe : null;
      });
      const doc = frame.contentDocument;
      const view = frame.contentWindow;
      // Woken: the pointer comes to the payload's element and to each part
      // of the payload in it, then the element is selected.
      for (const part of [doc.querySelector("#c2"), ...doc.querySelectorAll("#c2 *")]) {
        for (const type of ["mouseover", "mousemove"]) mouse(view, part, type);
        await pause();
      }
      const edit = doc.querySelector("#edit");
      click(view, edit);
      await until(`the selection of ${folder}`, () => doc.querySelector("#c2.gjs-selected"));
      await pause();
      // Edited in place: a double click opens the text for editing, the text goes in at its end.
      click(view, edit, ["mousedown", "mouseup", "click", "mousedown", "mouseup", "click", "dblclick"]);
      const editable = await until(`the text editor of ${folder}`, () => doc.querySelector('[contenteditable="true"]'));
      editable.focus();
      const range = doc.createRange();
      range.selectNodeContents(doc.querySelector("#edit"));
      range.collapse(false);
      view.getSelection().removeAllRanges();
      view.getSelection().addRange(range);
      await pause();
      doc.execCommand("insertText", false, PLAN.text);
      await pause();
      click(view, doc.querySelector("#c1"));
      const source = await until(`the Markdown of ${folder}`, () => {
        const area = document.querySelector('[data-testid="source-text"]');
        return area?.value.includes(`Hello world.${PLAN.text}`) ? area : null;
      });
      const markdown = source.value;
      (await until("the save button", () => button("Save Changes"))).click();
      await until(`the save of ${folder}`, () => !button("Save Changes"));
      report({ step: "saved", folder, markdown });
    }
    report({ step: "done", href: location.href });
  } catch (failure) {
    // What the editor showed, to tell why.
    const canvas = document.querySelector("iframe.gjs-frame")?.contentDocument;
    report({
      step: "failed",
      error: String(failure?.message ?? failure),
      source: document.querySelector('[data-testid="source-text"]')?.value ?? null,
      canvas: canvas?.querySelector("main")?.outerHTML ?? null,
    });
  }
})();
