import type { Editor } from "grapesjs";
import { forwardRef, memo, useCallback, useImperativeHandle, useRef, useState } from "react";
import { ElementOverlay } from "../overlay/ElementOverlay";
import { CanvasCover } from "./CanvasCover";
import { canvasHandle } from "./canvas-handle";
import type { CanvasHandle, HybridPagePreviewProps } from "./canvas-interface";
import type { DeviceKey } from "./canvas-style";
import { PageDrafts, type DirtyPage } from "./page-drafts";
import { exportShown, noPageShown } from "./shown-page";
import { useCanvasEditor } from "./use-canvas-editor";
import { useCanvasZoom } from "./use-canvas-zoom";
import { usePageLoad } from "./use-page-load";
import { usePageFollow } from "./use-page-follow";
import { usePageMessages } from "./use-page-messages";

export type { CanvasHandle, DirtyPage, HybridPagePreviewProps };

// Drawn again only when its folder or a callback changes: the canvas follows
// its editor, not the view's state.
export const HybridPagePreview = memo(forwardRef<CanvasHandle, HybridPagePreviewProps>(function HybridPagePreview(
  props,
  ref,
) {
  const callbacks = useRef(props);
  callbacks.current = props;

  const containerRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<Editor | null>(null);
  const device = useRef<DeviceKey>("desktop");
  const [shown] = useState(noPageShown);
  const [drafts] = useState(() => new PageDrafts(() => editorRef.current && exportShown(editorRef.current, shown)));
  const reportDirty = useCallback(() => {
    callbacks.current.onHtmlDirtyChange?.(drafts.isDirty());
  }, [drafts]);

  const { tailwindRef, ready, selected } = useCanvasEditor(containerRef, editorRef, callbacks, shown, drafts, reportDirty);
  usePageMessages(editorRef);
  const { loading, loadError, reload, follow } = usePageLoad(props.selectedFolder, {
    editorRef,
    tailwindRef,
    ready,
    shown,
    drafts,
    reportDirty,
  });
  usePageFollow({ editorRef, shown, drafts, loading, follow, callbacks });
  const zoom = useCanvasZoom(editorRef, ready && !loading, callbacks);

  useImperativeHandle(
    ref,
    () => canvasHandle({ editorRef, callbacks, device, shown, drafts, reportDirty, zoom, reload }),
    [shown, drafts, reportDirty, zoom, reload],
  );

  const editor = editorRef.current;
  return (
    <div className="relative h-full w-full overflow-hidden bg-surface-canvas" data-testid="page-canvas">
      <div ref={containerRef} className="h-full w-full" />
      {ready && editor && <ElementOverlay editor={editor} selectedComponent={selected} />}
      <CanvasCover loading={loading} loadError={loadError} />
    </div>
  );
}));
