import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import type { Editor } from "grapesjs";
import { useReportFailure } from "../bridge/failure-report";
import { useTheme } from "../theme/ThemeProvider";
import { batchAfterFrame } from "./canvas/after-frame";
import { flushBeforeInput } from "./canvas/before-input";
import { zoomedIn, zoomedOut } from "./canvas/canvas-style";
import { HybridPagePreview, type CanvasHandle } from "./canvas/HybridPagePreview";
import { EditorLoadFailure } from "./EditorLoadFailure";
import { EditorLoading } from "./EditorLoading";
import { FloatingBar } from "./FloatingBar";
import { PagesPanel } from "./PagesPanel";
import { pageOptions } from "./page-options";
import { saveChanges } from "./save-pages";
import { SelectionTools } from "./SelectionTools";
import { SourcePanel } from "./SourcePanel";
import { CurrentEditor } from "./styling/current-editor";
import { useSelectionStyle } from "./styling/use-selection-style";
import type { SourceEditorHandle } from "./source/SourceEditor";
import { buildTree } from "./tree/page-tree";
import { useProjectStructure } from "./tree/use-project-structure";
import { useElementHeight } from "./use-element-height";
import { useFileList } from "./use-file-list";
import { canvasEventsFor, sourceEventsFor } from "./view-events";
import { initialViewState, viewReducer } from "./view-state";

const WIDE_WINDOW_PX = 1024;

export function VisualEditorView() {
  const { resolvedTheme } = useTheme();
  const dark = resolvedTheme === "dark";
  const reportFailure = useReportFailure();
  const [state, dispatch] = useReducer(viewReducer, window.innerWidth >= WIDE_WINDOW_PX, initialViewState);
  const { files, loading, loadError, selectedFolder, sourceFile, elementId, zoom, unsaved, saveError } = state;
  const [editor, setEditor] = useState<Editor | null>(null);
  // The same editor for the panels' callbacks, which stay the same objects so
  // that a panel is drawn again only when what it shows changed.
  const editorRef = useRef<Editor | null>(null);
  const canvas = useRef<CanvasHandle>(null);
  const source = useRef<SourceEditorHandle>(null);
  // The element whose content the source editor is putting in: the canvas's
  // report of that change is the source's own text coming back, not an edit.
  const applyingSource = useRef<string | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const loader = useProjectStructure();

  const loadFiles = useFileList(dispatch, reportFailure);

  const tree = useMemo(() => buildTree(files), [files]);
  const links = useMemo(() => pageOptions(files), [files]);
  // The style toolbar reads the selection once the frame that a click or a
  // letter changes is drawn: the click that ends an edit shows it closed first.
  const [styleReads] = useState(() => batchAfterFrame<() => void>((reads) => reads.forEach((read) => read())));
  useEffect(() => () => styleReads.cancel(), [styleReads]);
  const { snapshot, attach, handlers } = useSelectionStyle(
    (family) => canvas.current?.loadFont(family),
    (read) => styleReads.put("read", read),
  );
  const onEditorRef = useCallback(
    (next: Editor | null) => {
      if (next && next !== editorRef.current) flushBeforeInput(next, styleReads.flush);
      editorRef.current = next;
      setEditor(next);
      attach(next);
    },
    [attach, styleReads],
  );

  const treeEvents = useMemo(
    () => ({
      onToggleFolder: (path: string) => dispatch({ type: "folder-toggled", path }),
      onSelectFolder: (path: string | null) => dispatch({ type: "folder-selected", path }),
      onSelectFile: (path: string) => dispatch({ type: "file-selected", path }),
    }),
    [],
  );

  // The source panel takes in an edit of the canvas once the canvas has
  // drawn it: a keystroke in a long page shows its letter first.
  const [visualEdits] = useState(() =>
    batchAfterFrame<string>((edits) => {
      for (const [elementId, html] of edits) dispatch({ type: "visual-edit", edit: { elementId, html } });
    }),
  );
  useEffect(() => () => visualEdits.cancel(), [visualEdits]);

  const canvasEvents = useMemo(() => canvasEventsFor(dispatch, visualEdits, applyingSource), [visualEdits]);
  const sourceEvents = useMemo(() => sourceEventsFor(dispatch, editorRef, canvas, applyingSource), []);
  // The canvas's poll of the sync serves the source panel too.
  const followDisk = useCallback(() => source.current?.followDisk(), []);

  // The page starts below the floating bar, however many rows it wraps into.
  const barHeight = useElementHeight(bar, !loading && loadError === null);

  const save = async () => {
    const handle = canvas.current;
    if (handle) await saveChanges(handle, dispatch, reportFailure);
  };

  const reset = () => {
    canvas.current?.resetHtmlBuffers();
    source.current?.resetFileBuffers();
  };

  if (loading) return <EditorLoading />;
  if (loadError !== null) return <EditorLoadFailure error={loadError} onRetry={() => void loadFiles()} />;

  const floating = dark ? "bg-[#1a1a1a]/90 border-white/10 text-white/80" : "bg-white/90 border-black/10 text-black/70";
  return (
    <CurrentEditor.Provider value={editor}>
      <div className="flex h-full w-full overflow-hidden" data-testid="visual-editor" data-ready="true">
        <PagesPanel
          open={state.leftOpen}
          floating={floating}
          onShow={(open) => dispatch({ type: "panel-shown", side: "left", open })}
          tree={tree}
          expandedFolders={state.expandedFolders}
          selectedFolder={selectedFolder}
          selectedFile={sourceFile}
          {...treeEvents}
          isIgnored={loader.isIgnored}
          getFolderInstructions={loader.getFolderInstructions}
          getFileInstructions={loader.getFileInstructions}
          onSetFolderInstructions={loader.setFolder}
          onSetFileInstructions={loader.setFile}
          onIgnoreFolder={loader.ignore}
          onUnignoreFolder={loader.unignore}
        />

        {/* The working area lies above the window's grain (body::after): the page is drawn as its own styles say. */}
        <main className="relative isolate z-[10000] min-w-0 flex-1" data-testid="editor-main">
          <FloatingBar
            ref={bar}
            unsaved={unsaved}
            device={state.device}
            zoom={zoom}
            floating={floating}
            onReset={reset}
            onSave={() => void save()}
            onDevice={(key) => canvas.current?.setDevice(key)}
            onZoomOut={() => {
              dispatch({ type: "zoomed", percent: zoomedOut(zoom) });
              canvas.current?.zoomOut();
            }}
            onZoomIn={() => {
              dispatch({ type: "zoomed", percent: zoomedIn(zoom) });
              canvas.current?.zoomIn();
            }}
            onReload={() => void loadFiles()}
          />
          <div className="absolute inset-x-0 bottom-0" style={{ top: barHeight }} data-testid="canvas-area" data-keep-inside>
            <HybridPagePreview
              ref={canvas}
              selectedFolder={selectedFolder}
              onEditorRef={onEditorRef}
              onNewSync={followDisk}
              {...canvasEvents}
            />
            <SelectionTools snapshot={snapshot} handlers={handlers} pageOptions={links} isDark={dark} />
            {saveError !== null && (
              <p
                role="alert"
                className="absolute left-4 right-4 top-2 z-20 rounded-lg bg-destructive/90 px-3 py-2 text-xs text-white shadow-lg"
              >
                {saveError}
              </p>
            )}
          </div>
        </main>

        <SourcePanel
          ref={source}
          open={state.rightOpen}
          floating={floating}
          onShow={(open) => dispatch({ type: "panel-shown", side: "right", open })}
          elementId={elementId}
          sourceFile={sourceFile}
          visualEdit={state.visualEdits[0] ?? null}
          {...sourceEvents}
        />
      </div>
    </CurrentEditor.Provider>
  );
}
