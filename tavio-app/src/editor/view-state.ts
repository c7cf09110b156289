import type { LocalManifestEntry } from "../bridge/commands";
import type { DeviceKey } from "./canvas/canvas-style";
import type { VisualEdit } from "./source/SourceEditor";
import { expandForSelection, toggleFolder } from "./tree/page-tree";

// What the Visual Editor's panels, bar and canvas share.
export interface ViewState {
  files: LocalManifestEntry[];
  loading: boolean;
  loadError: string | null;
  selectedFolder: string | null;
  expandedFolders: ReadonlySet<string>;
  sourceFile: string | null;
  elementId: string | null;
  // The canvas's edits the source panel has yet to take in, oldest first:
  // the latest of each element, none dropped for another's.
  visualEdits: readonly VisualEdit[];
  zoom: number;
  device: DeviceKey;
  leftOpen: boolean;
  rightOpen: boolean;
  unsaved: boolean;
  saveError: string | null;
}

export type ViewAction =
  | { type: "load-started" }
  | { type: "loaded"; files: LocalManifestEntry[] }
  | { type: "load-failed"; error: string }
  | { type: "folder-toggled"; path: string }
  | { type: "folder-selected"; path: string | null }
  | { type: "file-selected"; path: string }
  | { type: "element-selected"; id: string; file: string }
  | { type: "element-focused"; id: string }
  | { type: "visual-edit"; edit: VisualEdit }
  | { type: "visual-edit-taken"; edit: VisualEdit }
  | { type: "zoomed"; percent: number }
  | { type: "device-changed"; device: DeviceKey }
  | { type: "panel-shown"; side: "left" | "right"; open: boolean }
  | { type: "unsaved-changed"; unsaved: boolean }
  | { type: "save-error"; error: string | null };

// Both panels start open in a wide window, closed in a narrow one.
export function initialViewState(wide: boolean): ViewState {
  return {
    files: [],
    loading: true,
    loadError: null,
    selectedFolder: null,
    expandedFolders: new Set(),
    sourceFile: null,
    elementId: null,
    visualEdits: [],
    zoom: 100,
    device: "desktop",
    leftOpen: wide,
    rightOpen: wide,
    unsaved: false,
    saveError: null,
  };
}

export function viewReducer(state: ViewState, action: ViewAction): ViewState {
  switch (action.type) {
    case "load-started":
      return { ...state, loading: true, loadError: null };
    case "loaded":
      return { ...state, loading: false, files: action.files };
    case "load-failed":
      return { ...state, loading: false, loadError: action.error };
    case "folder-toggled":
      return { ...state, expandedFolders: toggleFolder(state.expandedFolders, action.path) };
    case "folder-selected":
      return {
        ...state,
        selectedFolder: action.path,
        expandedFolders: expandForSelection(state.expandedFolders, action.path),
      };
    // A file chosen in the tree is shown whole, in the source panel.
    case "file-selected":
      return { ...state, sourceFile: action.path, elementId: null, rightOpen: true };
    case "element-selected":
      return { ...state, elementId: action.id, sourceFile: action.file };
    case "element-focused":
      return { ...state, elementId: action.id };
    case "visual-edit":
      return { ...state, visualEdits: [...state.visualEdits.filter((edit) => edit.elementId !== action.edit.elementId), action.edit] };
    // Only the edit taken in leaves: one that came while it was being taken in stays.
    case "visual-edit-taken":
      return { ...state, visualEdits: state.visualEdits.filter((edit) => edit !== action.edit) };
    case "zoomed":
      return { ...state, zoom: action.percent };
    case "device-changed":
      return { ...state, device: action.device };
    case "panel-shown":
      return action.side === "left" ? { ...state, leftOpen: action.open } : { ...state, rightOpen: action.open };
    case "unsaved-changed":
      return { ...state, unsaved: action.unsaved };
    case "save-error":
      return { ...state, saveError: action.error };
  }
}
