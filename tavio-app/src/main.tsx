import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { answerInTime, startAuthCheck } from "./app/first-auth";
import { loadFirstViewFaces } from "./app/first-faces";
import { ThemeProvider } from "./theme/ThemeProvider";
// The editor's own style sheets load with its code (see app/editor-chunk.ts).
import "./index.css";

// Asked before anything is drawn, so that the first render is the view the
// answer calls for, in its own faces.
const auth = startAuthCheck();
void answerInTime(Promise.all([auth, loadFirstViewFaces()]).then(([answer]) => answer)).then((early) =>
  createRoot(document.getElementById("root")!).render(
    <ThemeProvider>
      <App auth={auth} early={early} />
    </ThemeProvider>,
  ),
);
