import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { ThemeProvider } from "./theme/ThemeProvider";
// The editor library's and the toolbar's style sheets come first, as the page's
// own overrides them; the editor's code loads later, its styles do not.
import "grapesjs/dist/css/grapes.min.css";
import "./editor/toolbar/toolbar.css";
import "./index.css";

createRoot(document.getElementById("root")!).render(
  <ThemeProvider>
    <App />
  </ThemeProvider>,
);
