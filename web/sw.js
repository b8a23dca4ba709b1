// The service worker: keeps the page, the program and its package in a cache of this build, so Velmi
// starts with the network off after the first visit. scripts/web.sh writes BUILD and FILES above.
// A new build is a new sw.js: it fills a cache of its own name, takes over, and deletes the caches of
// every other build.
"use strict";
const CACHE = "velmi-" + BUILD;

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(CACHE);
        // Past the browser's HTTP cache: the files of this build, not what an older one left there.
        await cache.addAll(FILES.map((file) => new Request(file, {cache: "reload"})));
        await self.skipWaiting();
    })());
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name !== CACHE && name.startsWith("velmi-")) await caches.delete(name);
        }
        await self.clients.claim();
    })());
});

// The page's own files come from the cache first (the address's query, the test's script and window size,
// makes no other page); anything else, and a file missing from the cache, from the network.
self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith((async () => {
        const cache = await caches.open(CACHE);
        const hit = await cache.match(request, {ignoreSearch: request.mode === "navigate"});
        return hit || fetch(request);
    })());
});
