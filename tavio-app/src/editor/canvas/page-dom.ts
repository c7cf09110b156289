// Reads and changes of documents and elements that hold a page's own
// markup. A page element's name or id can shadow its document's or its
// form's own properties (<img name="body"> is document.body, an input named
// "parentNode" is its form's parentNode), so these go through the
// prototypes' own getters and methods, each taken once, at its first use
// (this module is also loaded where there is no document at all).

type Method = (...args: never[]) => unknown;

function taken(find: () => Method): () => Method {
  let found: Method | undefined;
  return () => (found ??= find());
}

const reader = <T>(prototype: () => object, name: string) => {
  const get = taken(() => Object.getOwnPropertyDescriptor(prototype(), name)!.get! as Method);
  return (node: Node): T => Reflect.apply(get(), node, []) as T;
};
const caller = <T, A extends unknown[]>(prototype: () => object, name: string) => {
  const method = taken(() => Reflect.get(prototype(), name) as Method);
  return (node: Node, ...args: A): T => Reflect.apply(method(), node, args) as T;
};
const documentPrototype = () => Document.prototype;
const nodePrototype = () => Node.prototype;
const elementPrototype = () => Element.prototype;

export const documentElementOf = reader<HTMLElement>(documentPrototype, "documentElement");
export const bodyOf = reader<HTMLElement>(documentPrototype, "body");
export const headOf = reader<HTMLHeadElement>(documentPrototype, "head");
export const ownerDocumentOf = reader<Document>(nodePrototype, "ownerDocument");
export const parentNodeOf = reader<ParentNode | null>(nodePrototype, "parentNode");
export const firstChildOf = reader<ChildNode | null>(nodePrototype, "firstChild");
export const nextSiblingOf = reader<ChildNode | null>(nodePrototype, "nextSibling");
export const nodeTypeOf = reader<number>(nodePrototype, "nodeType");
export const childNodesOf = reader<NodeListOf<ChildNode>>(nodePrototype, "childNodes");
export const localNameOf = reader<string>(elementPrototype, "localName");
export const namespaceOf = reader<string | null>(elementPrototype, "namespaceURI");
export const attributesOf = reader<NamedNodeMap>(elementPrototype, "attributes");

export const attributeNamesOf = caller<string[], []>(elementPrototype, "getAttributeNames");
export const getAttribute = caller<string | null, [string]>(elementPrototype, "getAttribute");
export const setAttribute = caller<void, [string, string]>(elementPrototype, "setAttribute");
export const removeAttribute = caller<void, [string]>(elementPrototype, "removeAttribute");
export const appendTo = caller<void, (Node | string)[]>(elementPrototype, "append");
export const prependTo = caller<void, (Node | string)[]>(elementPrototype, "prepend");
export const closestOf = caller<Element | null, [string]>(elementPrototype, "closest");
export const replaceWith = caller<void, Node[]>(elementPrototype, "replaceWith");
export const createElementNS = caller<Element, [string | null, string]>(documentPrototype, "createElementNS");
export const createElementIn = caller<HTMLElement, [string]>(documentPrototype, "createElement");
export const createCommentIn = caller<Comment, [string]>(documentPrototype, "createComment");

const queryElement = caller<NodeListOf<Element>, [string]>(elementPrototype, "querySelectorAll");
const queryDocument = caller<NodeListOf<Element>, [string]>(documentPrototype, "querySelectorAll");
const queryFragment = caller<NodeListOf<Element>, [string]>(() => DocumentFragment.prototype, "querySelectorAll");

// Every element under `root` that matches `selector`.
export function queryAll(root: ParentNode, selector: string): Element[] {
  const type = nodeTypeOf(root as Node);
  const query =
    type === Node.DOCUMENT_NODE ? queryDocument : type === Node.DOCUMENT_FRAGMENT_NODE ? queryFragment : queryElement;
  return Array.from(query(root as Node, selector));
}
