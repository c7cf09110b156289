import type { Editor } from "grapesjs";
import type { Chunk } from "../source/chunk-tracker";
import type { DeviceKey } from "./canvas-style";
import type { DirtyPage } from "./page-drafts";

export interface CanvasHandle {
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  setDevice(device: string): void;
  getDevice(): DeviceKey;
  loadFont(family: string): void;
  getChunksForSourceFile(file: string): Chunk[];
  getDirtyHtmlPages(): DirtyPage[];
  // The page as the native side last gave or took it: what its edits were made on.
  getHeldHtmlPage(path: string): string | undefined;
  markHtmlBuffersSaved(paths: string[]): void;
  resetHtmlBuffers(): void;
  getEditor(): Editor | null;
}

export interface HybridPagePreviewProps {
  selectedFolder: string | null;
  onElementSelect?: (elementId: string, sourceFile: string, innerHtml: string, element: HTMLElement | null) => void;
  onElementEdit?: (elementId: string, innerHtml: string) => void;
  onEditorRef?: (editor: Editor | null) => void;
  onZoomChange?: (percent: number) => void;
  onHtmlDirtyChange?: (hasDirtyPages: boolean) => void;
  onDeviceChange?: (device: DeviceKey) => void;
  // A sync ended after the one last seen: files of the page may have changed on disk.
  onNewSync?: () => void;
}

// The callbacks of the canvas as they stand at the moment they are called.
export type CanvasCallbacks = { readonly current: HybridPagePreviewProps };
