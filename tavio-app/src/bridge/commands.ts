import { invoke } from "./bridge";

// One operation per command the interface sends. Replies come back unchanged;
// validation belongs to the views.

export interface UserInfo {
  email: string;
  user_id: string | null;
}

export interface SyncStatus {
  is_syncing: boolean;
  is_watching: boolean;
  pending_files: number;
  synced_files: number;
  last_sync: number | null;
  folder_path: string | null;
  // Why remote deletions are held back; null when none is.
  deletion_held: string | null;
  // The keys of the files whose remote deletion waits for confirmation.
  held_deletions: string[];
}

export interface LocalManifestEntry {
  path: string;
}

export interface SubdomainClaimResponse {
  subdomain: string;
  url: string;
}

export interface CustomDomainInfo {
  domain: string | null;
  status: string | null;
  url: string | null;
  cname_target: string;
}

export interface PublishResponse {
  files_published: number;
  files_deleted: number;
}

export interface ProjectStructure {
  version: number;
  globalInstructions: string | null;
  folders: Record<string, { instructions: string | null }>;
  files: Record<string, { instructions: string | null; ignore: boolean | null }>;
  ignorePatterns: string[];
}

export const login = (email: string, password: string) => invoke<UserInfo>("login", { email, password });
export const signup = (email: string, password: string) => invoke<UserInfo>("signup", { email, password });
export const logout = () => invoke<null>("logout");
export const checkAuth = () => invoke<UserInfo | null>("check_auth");
export const getAccessToken = () => invoke<string | null>("get_access_token");

export const getSyncStatus = () => invoke<SyncStatus>("get_sync_status");
export const selectFolder = (path: string) => invoke<null>("select_folder", { path });
export const revealFolder = (path: string) => invoke<null>("reveal_folder", { path });
export const startWatch = () => invoke<null>("start_watch");
export const stopWatch = () => invoke<null>("stop_watch");
export const triggerSync = () => invoke<null>("trigger_sync");
// Deletes on the service the held files among `keys`; answers how many went.
export const confirmHeldDeletions = (keys: string[]) => invoke<number>("confirm_held_deletions", { keys });
export const getManifest = () => invoke<LocalManifestEntry[]>("get_manifest");

export const getSubdomain = () => invoke<string | null>("get_subdomain");
export const claimSubdomain = (subdomain: string) => invoke<SubdomainClaimResponse>("claim_subdomain", { subdomain });
export const getCustomDomain = () => invoke<CustomDomainInfo | null>("get_custom_domain");
export const claimCustomDomain = (domain: string) => invoke<CustomDomainInfo>("claim_custom_domain", { domain });
export const publishSite = () => invoke<PublishResponse>("publish_site");

export const getSitePage = (path: string) => invoke<string>("get_site_page", { path });
export const cacheSitePage = (path: string, html: string) => invoke<null>("cache_site_page", { path, html });
export const readLocalSourceFile = (path: string) => invoke<string>("read_local_source_file", { path });

export const getShowDebugLogs = () => invoke<boolean>("get_show_debug_logs");
export const setShowDebugLogs = (show: boolean) => invoke<null>("set_show_debug_logs", { show });

export const syncProjectStructure = () => invoke<ProjectStructure>("sync_project_structure");
export const getProjectStructure = () => invoke<ProjectStructure>("get_project_structure");
export const setFolderInstructions = (path: string, instructions: string) =>
  invoke<null>("set_folder_instructions", { path, instructions });
export const setFileInstructions = (path: string, instructions: string) =>
  invoke<null>("set_file_instructions", { path, instructions });
export const ignoreFile = (path: string) => invoke<null>("ignore_file", { path });
export const unignoreFile = (path: string) => invoke<null>("unignore_file", { path });

export const pickFolder = () =>
  invoke<string | null>("plugin:dialog|open", {
    options: { directory: true, multiple: false, title: "Select your site folder" },
  });
export const openInBrowser = (url: string) => invoke<unknown>("plugin:shell|open", { path: url });

// The service's address as config.json names it, so the page sends its token to no other host.
export const getApiBaseUrl = () => invoke<string>("get_api_base_url");
// The application's version from its configuration.
export const getAppVersion = () => invoke<string>("plugin:app|version");
