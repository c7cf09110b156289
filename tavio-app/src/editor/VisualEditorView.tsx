import {
  ChevronLeft,
  ChevronRight,
  CircleAlert,
  FileText,
  FolderOpen,
  Monitor,
  RefreshCw,
  RotateCcw,
  Smartphone,
  Tablet,
  ZoomIn,
  ZoomOut,
} from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../bridge/bridge";
import { cacheSitePage, getManifest, triggerSync, type LocalManifestEntry } from "../bridge/commands";
import { useTheme } from "../theme/ThemeProvider";
import { Button } from "../ui/Button";
import { joinClassNames } from "../ui/join-class-names";
import { ZOOM_MAX, ZOOM_MIN, zoomedIn, zoomedOut, type DeviceKey } from "./canvas/canvas-style";
import { EditorLoading } from "./EditorLoading";
import { HybridPagePreview, type CanvasHandle } from "./canvas/HybridPagePreview";
import { SpacingControls } from "./overlay/SpacingControls";
import { pageOptions } from "./page-options";
import { useSelectionStyle } from "./styling/use-selection-style";
import { StyleToolbar } from "./toolbar/StyleToolbar";
import { SourceEditor, type SourceEditorHandle, type VisualEdit } from "./source/SourceEditor";
import { PageTreePanel } from "./tree/PageTreePanel";
import { buildTree, expandForSelection, toggleFolder } from "./tree/page-tree";
import { useProjectStructure } from "./tree/use-project-structure";
import type { Editor } from "grapesjs";

const WIDE_WINDOW_PX = 1024;

export interface VisualEditorViewProps {
  onAuthError?: (failure: unknown) => void;
}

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
const deviceTitle = (device: DeviceKey) => `${device[0].toUpperCase()}${device.slice(1)} view`;

function FloatingButton({
  title,
  onClick,
  disabled,
  active,
  children,
}: {
  title: string;
  onClick: () => void;
  disabled?: boolean;
  active?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className={joinClassNames(
        "flex h-7 w-7 items-center justify-center rounded-full disabled:opacity-30",
        active ? "bg-accent text-white" : "hover:bg-accent/10",
      )}
    >
      {children}
    </button>
  );
}

export function VisualEditorView({ onAuthError }: VisualEditorViewProps) {
  const { resolvedTheme } = useTheme();
  const dark = resolvedTheme === "dark";
  const [files, setFiles] = useState<LocalManifestEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [elementId, setElementId] = useState<string | null>(null);
  const [sourceFile, setSourceFile] = useState<string | null>(null);
  const [visualEdit, setVisualEdit] = useState<VisualEdit | null>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [zoom, setZoom] = useState(100);
  const [device, setDevice] = useState<DeviceKey>("desktop");
  const [leftOpen, setLeftOpen] = useState(() => window.innerWidth >= WIDE_WINDOW_PX);
  const [rightOpen, setRightOpen] = useState(() => window.innerWidth >= WIDE_WINDOW_PX);
  const [unsaved, setUnsaved] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [expandedFolders, setExpandedFolders] = useState<ReadonlySet<string>>(new Set());
  const [selectedFolder, setSelectedFolder] = useState<string | null>(null);
  const canvas = useRef<CanvasHandle>(null);
  const source = useRef<SourceEditorHandle>(null);
  // The element whose content the source editor is putting in: the canvas's
  // report of that change is the source's own text coming back, not an edit.
  const applyingSource = useRef<string | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [barHeight, setBarHeight] = useState(0);
  const loader = useProjectStructure();
  const authError = useRef(onAuthError);
  authError.current = onAuthError;

  const loadFiles = useCallback(async () => {
    setLoading(true);
    setLoadError(null);
    try {
      setFiles(await getManifest());
    } catch (failure) {
      setLoadError(errorText(failure));
      authError.current?.(failure);
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    void loadFiles();
  }, [loadFiles]);

  const tree = useMemo(() => buildTree(files), [files]);
  const links = useMemo(() => pageOptions(files), [files]);
  const { snapshot, attach, handlers } = useSelectionStyle((family) => canvas.current?.loadFont(family));
  const onEditorRef = useCallback(
    (next: Editor | null) => {
      setEditor(next);
      attach(next);
    },
    [attach],
  );

  const componentById = (id: string) =>
    editor?.getWrapper()?.find(`#${CSS.escape(id)}`)[0] ?? null;

  const putSourceIn = (id: string, html: string) => {
    const component = componentById(id);
    if (!component) return;
    applyingSource.current = id;
    try {
      component.components(html);
    } finally {
      applyingSource.current = null;
    }
  };

  // The page starts below the floating bar, however many rows it wraps into.
  const ready = !loading && loadError === null;
  useLayoutEffect(() => {
    const element = bar.current;
    if (!ready || !element) return;
    const measure = () => setBarHeight(element.offsetHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ready]);

  const save = async () => {
    const handle = canvas.current;
    if (!handle) return;
    setSaveError(null);
    const result = await saveDirtyPages(handle.getDirtyHtmlPages(), cacheSitePage);
    if ("error" in result) {
      // The user must see that nothing was saved; the pages all stay unsaved.
      setSaveError(result.error);
      authError.current?.(new Error(result.error));
      return;
    }
    if (result.stored.length) {
      handle.markHtmlBuffersSaved(result.stored);
      setUnsaved(handle.getDirtyHtmlPages().length > 0);
    }
    try {
      await triggerSync();
    } catch (failure) {
      authError.current?.(failure);
    }
  };

  const reset = () => {
    canvas.current?.resetHtmlBuffers();
    source.current?.resetFileBuffers();
  };

  if (loading) {
    return <EditorLoading />;
  }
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
    <div className="flex h-full w-full overflow-hidden" data-testid="visual-editor" data-ready="true">
      {leftOpen ? (
        <aside className="group relative flex w-64 shrink-0 flex-col border-r border-border" data-testid="left-panel">
          <h2 className="px-4 pb-2 pt-4 text-[11px] uppercase tracking-wider text-text-muted">Pages</h2>
          <div className="flex-1 overflow-y-auto pb-4">
            <PageTreePanel
              tree={tree}
              expandedFolders={expandedFolders}
              selectedFolder={selectedFolder}
              selectedFile={sourceFile}
              onToggleFolder={(path) => setExpandedFolders((current) => toggleFolder(current, path))}
              onSelectFolder={(path) => {
                setSelectedFolder(path);
                setExpandedFolders((current) => expandForSelection(current, path));
              }}
              onSelectFile={(path) => {
                setSourceFile(path);
                setElementId(null);
                setRightOpen(true);
              }}
              isIgnored={loader.isIgnored}
              getFolderInstructions={loader.getFolderInstructions}
              getFileInstructions={loader.getFileInstructions}
              onSetFolderInstructions={loader.setFolder}
              onSetFileInstructions={loader.setFile}
              onIgnoreFolder={loader.ignore}
              onUnignoreFolder={loader.unignore}
            />
          </div>
          <button
            type="button"
            title="Collapse panel"
            className="absolute -right-3 top-1/2 z-10 hidden h-6 w-6 -translate-y-1/2 items-center justify-center rounded-full border border-border bg-surface-float group-hover:flex"
            onClick={() => setLeftOpen(false)}
          >
            <ChevronLeft className="h-4 w-4" />
          </button>
        </aside>
      ) : (
        <button
          type="button"
          title={`Show ${selectedFolder || "Homepage"}`}
          className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-r py-3", floating)}
          onClick={() => setLeftOpen(true)}
        >
          <FolderOpen className="h-4 w-4" />
          <span className="text-xs [writing-mode:vertical-rl] rotate-180">{lastSegment(selectedFolder) || "Homepage"}</span>
        </button>
      )}

      {/* The working area lies above the window's grain (body::after): the page is drawn as its own styles say. */}
      <main className="relative isolate z-[10000] min-w-0 flex-1" data-testid="editor-main">
        <div
          ref={bar}
          className="pointer-events-none absolute inset-x-0 top-0 z-20 flex flex-wrap items-center justify-end gap-2 px-4 py-3"
          data-testid="floating-bar"
        >
          {unsaved && (
            <>
              <button
                type="button"
                className="pointer-events-auto flex items-center gap-1.5 rounded-full bg-destructive px-3 py-1.5 text-xs font-medium text-white"
                onClick={reset}
              >
                <RotateCcw className="h-3.5 w-3.5" /> Reset
              </button>
              <button
                type="button"
                className="pointer-events-auto flex items-center gap-1.5 rounded-full bg-accent px-3 py-1.5 text-xs font-medium text-white"
                onClick={() => void save()}
              >
                <RefreshCw className="h-3.5 w-3.5" /> Save Changes
              </button>
            </>
          )}
          <div className={joinClassNames("pointer-events-auto flex items-center gap-1 rounded-full border px-2 py-1 shadow-lg", floating)}>
            {(["desktop", "tablet", "mobile"] as const).map((key) => {
              const Icon = key === "desktop" ? Monitor : key === "tablet" ? Tablet : Smartphone;
              return (
                <FloatingButton key={key} title={deviceTitle(key)} active={device === key} onClick={() => canvas.current?.setDevice(key)}>
                  <Icon className="h-3.5 w-3.5" />
                </FloatingButton>
              );
            })}
            <span className="mx-1 h-4 w-px bg-current opacity-20" />
            <FloatingButton
              title="Zoom out"
              disabled={zoom <= ZOOM_MIN}
              onClick={() => {
                setZoom(zoomedOut(zoom));
                canvas.current?.zoomOut();
              }}
            >
              <ZoomOut className="h-3.5 w-3.5" />
            </FloatingButton>
            <span className="w-10 text-center text-xs tabular-nums" data-testid="zoom-value">
              {zoom}%
            </span>
            <FloatingButton
              title="Zoom in"
              disabled={zoom >= ZOOM_MAX}
              onClick={() => {
                setZoom(zoomedIn(zoom));
                canvas.current?.zoomIn();
              }}
            >
              <ZoomIn className="h-3.5 w-3.5" />
            </FloatingButton>
            <span className="mx-1 h-4 w-px bg-current opacity-20" />
            <FloatingButton title="Reload" onClick={() => void loadFiles()}>
              <RefreshCw className="h-3.5 w-3.5" />
            </FloatingButton>
          </div>
        </div>
        <div className="absolute inset-x-0 bottom-0" style={{ top: barHeight }} data-testid="canvas-area" data-keep-inside>
          <HybridPagePreview
            ref={canvas}
            selectedFolder={selectedFolder}
            onElementSelect={(id, file) => {
              setElementId(id);
              setSourceFile(file);
            }}
            onElementEdit={(id, html) => {
              if (applyingSource.current !== id) setVisualEdit({ elementId: id, html });
            }}
            onEditorRef={onEditorRef}
            onZoomChange={setZoom}
            onDeviceChange={setDevice}
            onHtmlDirtyChange={setUnsaved}
          />
          {snapshot.selected && editor && <SpacingControls editor={editor} selectedComponent={snapshot.selected} />}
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

      {rightOpen ? (
        <aside className="group relative flex w-80 shrink-0 flex-col border-l border-border shadow-lg" data-testid="right-panel">
          <SourceEditor
            ref={source}
            elementId={elementId}
            sourceFile={sourceFile}
            visualEdit={visualEdit}
            getChunksForFile={(file) => canvas.current?.getChunksForSourceFile(file) ?? []}
            onVisualEditProcessed={() => setVisualEdit(null)}
            onSourceChange={putSourceIn}
            onChunkDeleted={(id) =>
              componentById(id)?.addStyle({ opacity: "0.3", "text-decoration": "line-through", "pointer-events": "none" })
            }
            onActiveChunkChange={(id) => {
              if (!id) return;
              setElementId(id);
              const component = componentById(id);
              if (component && editor) {
                editor.select(component);
                component.getEl()?.scrollIntoView({ behavior: "smooth", block: "center" });
              }
            }}
          />
          <button
            type="button"
            title="Collapse panel"
            className="absolute -left-3 top-1/2 z-10 hidden h-6 w-6 -translate-y-1/2 items-center justify-center rounded-full border border-border bg-surface-float group-hover:flex"
            onClick={() => setRightOpen(false)}
          >
            <ChevronRight className="h-4 w-4" />
          </button>
        </aside>
      ) : (
        <button
          type="button"
          title={sourceFile ? `Show ${sourceFile}` : "No file selected"}
          disabled={!sourceFile}
          className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-l py-3 disabled:opacity-50", floating)}
          onClick={() => setRightOpen(true)}
        >
          <FileText className="h-4 w-4" />
          {sourceFile && <span className="text-xs [writing-mode:vertical-rl]">{lastSegment(sourceFile)}</span>}
        </button>
      )}
    </div>
  );
}
