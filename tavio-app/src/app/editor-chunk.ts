// What the editor brings when it is first opened: its code and the style
// sheets that only its views use.
import "../theme/editor-library.css";
import "../fonts/page-fonts.css";

export { VisualEditorView } from "../editor/VisualEditorView";
