import {
  ChevronDown,
  ChevronRight,
  Eye,
  EyeOff,
  FileText,
  Folder,
  FolderOpen,
  House,
  MessageSquare,
} from "lucide-react";
import { memo, useEffect, useRef, useState, type MouseEvent } from "react";
import { IconButton } from "../../ui/IconButton";
import { joinClassNames } from "../../ui/join-class-names";
import type { TreeNode } from "./page-tree";

export interface PageTreePanelProps {
  tree: TreeNode;
  expandedFolders: ReadonlySet<string>;
  selectedFolder: string | null;
  selectedFile: string | null;
  onToggleFolder: (path: string) => void;
  onSelectFolder: (path: string | null) => void;
  onSelectFile: (path: string) => void;
  isIgnored: (path: string) => boolean;
  getFolderInstructions: (path: string | null) => string | null;
  getFileInstructions: (path: string) => string | null;
  onSetFolderInstructions: (path: string, text: string) => Promise<void>;
  onSetFileInstructions: (path: string, text: string) => Promise<void>;
  onIgnoreFolder: (path: string) => Promise<void>;
  onUnignoreFolder: (path: string) => Promise<void>;
}

type EditInstructions = (path: string, text: string, isFile: boolean) => void;
type ToggleIgnore = (path: string, ignored: boolean) => void;

interface RowActions {
  isIgnored: (path: string) => boolean;
  getFolderInstructions: (path: string | null) => string | null;
  getFileInstructions: (path: string) => string | null;
  onToggleIgnore: ToggleIgnore;
  onEditInstructions: EditInstructions;
}

const stop = (handler: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  handler();
};

function InstructionsButton({ text, onClick }: { text: string | null; onClick: () => void }) {
  const has = !!text;
  return (
    <IconButton
      title={has ? "Edit instructions" : "Add instructions"}
      className={joinClassNames("shrink-0 rounded p-0.5", has ? "text-accent" : "text-text-muted opacity-0 group-hover:opacity-100")}
      onClick={stop(onClick)}
    >
      <MessageSquare className="h-3.5 w-3.5" />
    </IconButton>
  );
}

function IgnoreButton({ ignored, kind, onClick }: { ignored: boolean; kind: "folder" | "file"; onClick: () => void }) {
  return (
    <IconButton
      title={ignored ? `Show ${kind}` : `Hide ${kind}`}
      className={joinClassNames("shrink-0 rounded p-0.5", ignored ? "text-warning" : "text-text-muted opacity-0 group-hover:opacity-100")}
      onClick={stop(onClick)}
    >
      {ignored ? <EyeOff className="h-3.5 w-3.5" /> : <Eye className="h-3.5 w-3.5" />}
    </IconButton>
  );
}

function GuideLine({ depth }: { depth: number }) {
  if (depth < 1) return null;
  return <span className="absolute bottom-0 top-0 border-l border-black/10 dark:border-white/10" style={{ left: depth * 12 + 14 }} />;
}

function FileRow({
  node,
  depth,
  isSelected,
  actions,
  onSelect,
}: {
  node: TreeNode;
  depth: number;
  isSelected: boolean;
  actions: RowActions;
  onSelect: (path: string) => void;
}) {
  const ignored = actions.isIgnored(node.path);
  const instructions = actions.getFileInstructions(node.path);
  return (
    <div
      role="treeitem"
      data-path={node.path}
      className={joinClassNames(
        "group relative flex cursor-pointer items-center gap-1.5 rounded-md py-1 pr-2 hover:bg-accent/5",
        ignored && "opacity-50",
      )}
      style={{ paddingLeft: depth * 12 + 20 }}
      onClick={() => onSelect(node.path)}
    >
      <GuideLine depth={depth} />
      <FileText className={joinClassNames("h-3.5 w-3.5 shrink-0", isSelected ? "text-accent" : ignored ? "text-text-muted" : "text-text-muted/60")} />
      <span className={joinClassNames("flex-1 truncate text-[12px]", isSelected ? "text-text-primary" : "text-text-secondary")}>{node.name}</span>
      <InstructionsButton text={instructions} onClick={() => actions.onEditInstructions(node.path, instructions ?? "", true)} />
      <IgnoreButton ignored={ignored} kind="file" onClick={() => actions.onToggleIgnore(node.path, ignored)} />
    </div>
  );
}

function FolderRow({
  node,
  depth,
  expandedFolders,
  selectedFolder,
  selectedFile,
  onToggleFolder,
  onSelectFolder,
  onSelectFile,
  actions,
}: Pick<
  PageTreePanelProps,
  "expandedFolders" | "selectedFolder" | "selectedFile" | "onToggleFolder" | "onSelectFolder" | "onSelectFile"
> & {
  node: TreeNode;
  depth: number;
  actions: RowActions;
}) {
  const expanded = expandedFolders.has(node.path);
  const selected = selectedFolder === node.path;
  const ignored = actions.isIgnored(node.path);
  const instructions = actions.getFolderInstructions(node.path);
  const Chevron = expanded ? ChevronDown : ChevronRight;
  const Icon = expanded ? FolderOpen : Folder;
  return (
    <>
      <div
        role="treeitem"
        aria-expanded={expanded}
        data-path={node.path}
        className={joinClassNames(
          "group relative flex cursor-pointer items-center gap-1.5 rounded-md py-1 pr-2 hover:bg-accent/5",
          selected && "bg-accent/10 font-medium ring-1 ring-accent/20",
          ignored && "opacity-50",
        )}
        style={{ paddingLeft: depth * 12 + 8 }}
        onClick={() => onSelectFolder(node.path)}
      >
        <GuideLine depth={depth} />
        <button
          type="button"
          aria-label={expanded ? "Collapse folder" : "Expand folder"}
          className={joinClassNames("shrink-0", node.children.length === 0 && "invisible")}
          onClick={stop(() => onToggleFolder(node.path))}
        >
          <Chevron className="h-3.5 w-3.5 text-text-muted" />
        </button>
        <Icon className={joinClassNames("h-4 w-4 shrink-0", selected ? "text-accent" : ignored ? "text-text-muted" : "text-warning/80")} />
        <span className={joinClassNames("flex-1 truncate text-[13px]", ignored ? "text-text-muted" : "text-text-primary")}>{node.name}</span>
        <InstructionsButton text={instructions} onClick={() => actions.onEditInstructions(node.path, instructions ?? "", false)} />
        <IgnoreButton ignored={ignored} kind="folder" onClick={() => actions.onToggleIgnore(node.path, ignored)} />
      </div>
      {expanded && (
        <TreeChildren
          node={node}
          depth={depth + 1}
          expandedFolders={expandedFolders}
          selectedFolder={selectedFolder}
          selectedFile={selectedFile}
          onToggleFolder={onToggleFolder}
          onSelectFolder={onSelectFolder}
          onSelectFile={onSelectFile}
          actions={actions}
        />
      )}
    </>
  );
}

function TreeChildren(props: Omit<Parameters<typeof FolderRow>[0], "node"> & { node: TreeNode }) {
  const { node, depth, selectedFile, onSelectFile, actions } = props;
  return (
    <>
      {node.children
        .filter((child) => child.isFolder)
        .map((child) => (
          <FolderRow key={"d:" + child.path} {...props} node={child} depth={depth} />
        ))}
      {node.children
        .filter((child) => !child.isFolder)
        .map((child) => (
          <FileRow
            key={"f:" + child.path}
            node={child}
            depth={depth}
            isSelected={selectedFile === child.path}
            actions={actions}
            onSelect={onSelectFile}
          />
        ))}
    </>
  );
}

interface DialogState {
  path: string;
  isFile: boolean;
  text: string;
}

function InstructionsDialog({
  dialog,
  onChange,
  onCancel,
  onSave,
}: {
  dialog: DialogState;
  onChange: (text: string) => void;
  onCancel: () => void;
  onSave: () => void;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  return (
    // Above the editor's working area, which lies above the window's grain.
    <div className="fixed inset-0 z-[10001] flex items-center justify-center bg-black/50" onMouseDown={onCancel}>
      <div
        role="dialog"
        aria-label="Instructions"
        className="w-96 rounded-xl border border-border bg-surface-float p-4 shadow-xl"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <h2 className="mb-3 text-sm font-semibold text-text-primary">
          Instructions for {dialog.path === "/" ? "Homepage" : dialog.path}
        </h2>
        <textarea
          ref={area}
          className="h-32 w-full resize-none rounded-lg border border-border bg-surface-raised p-2 text-sm text-text-primary outline-none focus:ring-1 focus:ring-accent/50"
          placeholder={`Enter design instructions for this ${dialog.isFile ? "file" : "page"}...`}
          value={dialog.text}
          onChange={(event) => onChange(event.target.value)}
        />
        <div className="mt-3 flex justify-end gap-2">
          <button type="button" className="rounded-full px-4 py-1.5 text-xs text-text-secondary hover:bg-accent/5" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="rounded-full bg-accent px-4 py-1.5 text-xs font-medium text-white" onClick={onSave}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}

export const PageTreePanel = memo(function PageTreePanel(props: PageTreePanelProps) {
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const homeSelected = !props.selectedFolder;
  const homeInstructions = props.getFolderInstructions("/");

  const actions: RowActions = {
    isIgnored: props.isIgnored,
    getFolderInstructions: props.getFolderInstructions,
    getFileInstructions: props.getFileInstructions,
    onToggleIgnore: (path, ignored) => void (ignored ? props.onUnignoreFolder(path) : props.onIgnoreFolder(path)).catch(() => {}),
    onEditInstructions: (path, text, isFile) => setDialog({ path, text, isFile }),
  };

  const save = async () => {
    if (!dialog) return;
    try {
      if (dialog.isFile) await props.onSetFileInstructions(dialog.path, dialog.text);
      else await props.onSetFolderInstructions(dialog.path, dialog.text);
      setDialog(null);
    } catch (failure) {
      // The dialog stays open with its text.
      console.error("Failed to save instructions:", failure);
    }
  };

  return (
    <div role="tree" className="flex flex-col gap-0.5 px-2" data-testid="page-tree">
      <div
        role="treeitem"
        className={joinClassNames(
          "group flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 hover:bg-accent/5",
          homeSelected && "bg-accent/10 font-bold ring-1 ring-accent/20",
        )}
        onClick={() => props.onSelectFolder(null)}
      >
        <House className="h-4 w-4 text-accent" />
        <span className="flex-1 text-[13px] text-text-primary">Homepage</span>
        <InstructionsButton text={homeInstructions} onClick={() => setDialog({ path: "/", text: homeInstructions ?? "", isFile: false })} />
      </div>
      {props.tree.children.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-10 text-text-muted/50">
          <Folder className="h-10 w-10" />
          <span className="text-[11px] font-bold uppercase tracking-widest">No Files Found</span>
        </div>
      ) : (
        <TreeChildren
          node={props.tree}
          depth={0}
          expandedFolders={props.expandedFolders}
          selectedFolder={props.selectedFolder}
          selectedFile={props.selectedFile}
          onToggleFolder={props.onToggleFolder}
          onSelectFolder={props.onSelectFolder}
          onSelectFile={props.onSelectFile}
          actions={actions}
        />
      )}
      {dialog && (
        <InstructionsDialog
          dialog={dialog}
          onChange={(text) => setDialog({ ...dialog, text })}
          onCancel={() => setDialog(null)}
          onSave={() => void save()}
        />
      )}
    </div>
  );
});
