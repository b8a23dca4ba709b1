// Packs rectangles onto atlas pages of at most PAGE × PAGE pixels: shelves of falling height, the tallest
// pictures first, a new page when one is full. Simple and stable: the same input gives the same layout.
export const PAGE = 2048;
const GAP = 2; // transparent pixels around each picture, so filtering never picks up a neighbour

/** `items` = [{ name, width, height }]; returns pages = [{ width, height, items: [{ ...item, x, y }] }]. */
export function pack(items) {
    const sorted = [...items].sort((a, b) => b.height - a.height || b.width - a.width || a.name.localeCompare(b.name));
    const pages = [];
    let page = null, shelfX = 0, shelfY = 0, shelfHeight = 0;
    const newPage = () => {
        page = { width: 0, height: 0, items: [] };
        pages.push(page);
        shelfX = 0; shelfY = 0; shelfHeight = 0;
    };
    for (const item of sorted) {
        if (item.width > PAGE || item.height > PAGE) throw new Error(`${item.name} is larger than an atlas page`);
        if (!page) newPage();
        if (shelfX + item.width > PAGE) {
            shelfY += shelfHeight + GAP;
            shelfX = 0;
            shelfHeight = 0;
        }
        if (shelfY + item.height > PAGE) newPage();
        page.items.push({ ...item, x: shelfX, y: shelfY });
        shelfX += item.width + GAP;
        shelfHeight = Math.max(shelfHeight, item.height);
        page.width = Math.max(page.width, shelfX - GAP);
        page.height = Math.max(page.height, shelfY + item.height);
    }
    return pages;
}
