import { CircleAlert, FileText, FolderOpen } from "lucide-react";
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import type { Editor } from "grapesjs";
import { errorText } from "../bridge/bridge";
import { cacheSitePage, getManifest, triggerSync } from "../bridge/commands";
import { useReportFailure } from "../bridge/failure-report";
import { useTheme } from "../theme/ThemeProvider";
import { Button } from "../ui/Button";
import { joinClassNames } from "../ui/join-class-names";
import { batchAfterFrame } from "./canvas/after-frame";
import { zoomedIn, zoomedOut, type DeviceKey } from "./canvas/canvas-style";
import { HybridPagePreview, type CanvasHandle } from "./canvas/HybridPagePreview";
import { replaceChildren } from "./canvas/lean-definitions";
import { componentWithId, revealComponent, showAsDeleted } from "./canvas/page-elements";
import { CollapsePanelButton } from "./CollapsePanelButton";
import { EditorLoading } from "./EditorLoading";
import { FloatingBar } from "./FloatingBar";
import { SpacingControls } from "./overlay/SpacingControls";
import { pageOptions } from "./page-options";
import { CurrentEditor } from "./styling/current-editor";
import { useSelectionStyle } from "./styling/use-selection-style";
import { StyleToolbar } from "./toolbar/StyleToolbar";
import { SourceEditor, type SourceEditorHandle } from "./source/SourceEditor";
import { PageTreePanel } from "./tree/PageTreePanel";
import { buildTree } from "./tree/page-tree";
import { useProjectStructure } from "./tree/use-project-structure";
import { useElementHeight } from "./use-element-height";
import { initialViewState, viewReducer } from "./view-state";

const WIDE_WINDOW_PX = 1024;

// Stores every dirty page, one after the other; a failure of any keeps all
// of them unsaved and asks for no sync.
export async function saveDirtyPages(
  pages: { path: string; html: string }[],
  store: (path: string, html: string) => Promise<unknown>,
): Promise<{ stored: string[] } | { error: string }> {
  const failures: string[] = [];
  for (const page of pages) {
    try {
      await store(page.path, page.html);
    } catch (failure) {
      failures.push(`${page.path}: ${errorText(failure)}`);
    }
  }
  if (failures.length) return { error: `Failed to cache HTML pages: ${failures.join("; ")}` };
  return { stored: pages.map((page) => page.path) };
}

const lastSegment = (path: string | null) => (path ? path.split("/").filter(Boolean).pop() ?? path : "");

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

  const loadFiles = useCallback(async () => {
    dispatch({ type: "load-started" });
    try {
      dispatch({ type: "loaded", files: await getManifest() });
    } catch (failure) {
      dispatch({ type: "load-failed", error: errorText(failure) });
      reportFailure(failure);
    }
  }, [reportFailure]);

  useEffect(() => {
    void loadFiles();
  }, [loadFiles]);

  const tree = useMemo(() => buildTree(files), [files]);
  const links = useMemo(() => pageOptions(files), [files]);
  const { snapshot, attach, handlers } = useSelectionStyle((family) => canvas.current?.loadFont(family));
  const onEditorRef = useCallback(
    (next: Editor | null) => {
      editorRef.current = next;
      setEditor(next);
      attach(next);
    },
    [attach],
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

  const canvasEvents = useMemo(
    () => ({
      onElementSelect: (id: string, file: string) => dispatch({ type: "element-selected", id, file }),
      onElementEdit: (id: string, html: string) => {
        if (applyingSource.current !== id) visualEdits.put(id, html);
      },
      onZoomChange: (percent: number) => dispatch({ type: "zoomed", percent }),
      onDeviceChange: (device: DeviceKey) => dispatch({ type: "device-changed", device }),
      onHtmlDirtyChange: (dirty: boolean) => dispatch({ type: "unsaved-changed", unsaved: dirty }),
    }),
    [visualEdits],
  );

  const sourceEvents = useMemo(() => {
    const componentById = (id: string) => (editorRef.current ? componentWithId(editorRef.current, id) : null);
    return {
      getChunksForFile: (file: string) => canvas.current?.getChunksForSourceFile(file) ?? [],
      onVisualEditProcessed: () => dispatch({ type: "visual-edit", edit: null }),
      onSourceChange: (id: string, html: string) => {
        const component = componentById(id);
        if (!component) return;
        applyingSource.current = id;
        try {
          replaceChildren(component, html);
        } finally {
          // The canvas reports its changes in microtasks queued by the change itself, which run first.
          queueMicrotask(() => (applyingSource.current = null));
        }
      },
      onChunkDeleted: (id: string) => {
        const component = componentById(id);
        if (component) showAsDeleted(component);
      },
      onActiveChunkChange: (id: string) => {
        if (!id) return;
        dispatch({ type: "element-focused", id });
        const editor = editorRef.current;
        const component = editor && componentWithId(editor, id);
        if (component) revealComponent(editor, component);
      },
    };
  }, []);

  // The page starts below the floating bar, however many rows it wraps into.
  const barHeight = useElementHeight(bar, !loading && loadError === null);

  const save = async () => {
    const handle = canvas.current;
    if (!handle) return;
    dispatch({ type: "save-error", error: null });
    const result = await saveDirtyPages(handle.getDirtyHtmlPages(), cacheSitePage);
    if ("error" in result) {
      // The user must see that nothing was saved; the pages all stay unsaved.
      dispatch({ type: "save-error", error: result.error });
      reportFailure(new Error(result.error));
      return;
    }
    if (result.stored.length) {
      handle.markHtmlBuffersSaved(result.stored);
      dispatch({ type: "unsaved-changed", unsaved: handle.getDirtyHtmlPages().length > 0 });
    }
    try {
      await triggerSync();
    } catch (failure) {
      reportFailure(failure);
    }
  };

  const reset = () => {
    canvas.current?.resetHtmlBuffers();
    source.current?.resetFileBuffers();
  };

  if (loading) return <EditorLoading />;
  if (loadError !== null) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-4 text-center" data-testid="visual-editor">
        <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-destructive/10 text-destructive">
          <CircleAlert className="h-7 w-7" />
        </div>
        <h2 className="text-lg font-medium text-text-primary">Something went wrong</h2>
        <p className="max-w-md text-sm text-text-secondary">{loadError}</p>
        <Button variant="raised" onClick={() => void loadFiles()}>
          Try Again
        </Button>
      </div>
    );
  }

  const floating = dark ? "bg-[#1a1a1a]/90 border-white/10 text-white/80" : "bg-white/90 border-black/10 text-black/70";
  return (
    <CurrentEditor.Provider value={editor}>
      <div className="flex h-full w-full overflow-hidden" data-testid="visual-editor" data-ready="true">
        {state.leftOpen ? (
          <aside className="group relative flex w-64 shrink-0 flex-col border-r border-border" data-testid="left-panel">
            <h2 className="px-4 pb-2 pt-4 text-[11px] uppercase tracking-wider text-text-muted">Pages</h2>
            <div className="flex-1 overflow-y-auto pb-4">
              <PageTreePanel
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
            </div>
            <CollapsePanelButton side="left" onClick={() => dispatch({ type: "panel-shown", side: "left", open: false })} />
          </aside>
        ) : (
          <button
            type="button"
            title={`Show ${selectedFolder || "Homepage"}`}
            className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-r py-3", floating)}
            onClick={() => dispatch({ type: "panel-shown", side: "left", open: true })}
          >
            <FolderOpen className="h-4 w-4" />
            <span className="text-xs [writing-mode:vertical-rl] rotate-180">{lastSegment(selectedFolder) || "Homepage"}</span>
          </button>
        )}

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
              {...canvasEvents}
            />
            {snapshot.selected && <SpacingControls selectedComponent={snapshot.selected} />}
            {snapshot.selected && (
              <StyleToolbar
                isVisible
                selectedComponent={snapshot.selected}
                componentType={snapshot.componentType}
                computedStyle={snapshot.computedStyle}
                gridSettings={snapshot.gridSettings}
                imageSettings={snapshot.imageSettings}
                linkSettings={snapshot.linkSettings}
                pageOptions={links}
                isDark={dark}
                {...handlers}
              />
            )}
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

        {state.rightOpen ? (
          <aside className="group relative flex w-80 shrink-0 flex-col border-l border-border shadow-lg" data-testid="right-panel">
            <SourceEditor
              ref={source}
              elementId={elementId}
              sourceFile={sourceFile}
              visualEdit={state.visualEdit}
              {...sourceEvents}
            />
            <CollapsePanelButton side="right" onClick={() => dispatch({ type: "panel-shown", side: "right", open: false })} />
          </aside>
        ) : (
          <button
            type="button"
            title={sourceFile ? `Show ${sourceFile}` : "No file selected"}
            disabled={!sourceFile}
            className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-l py-3 disabled:opacity-50", floating)}
            onClick={() => dispatch({ type: "panel-shown", side: "right", open: true })}
          >
            <FileText className="h-4 w-4" />
            {sourceFile && <span className="text-xs [writing-mode:vertical-rl]">{lastSegment(sourceFile)}</span>}
          </button>
        )}
      </div>
    </CurrentEditor.Provider>
  );
}
