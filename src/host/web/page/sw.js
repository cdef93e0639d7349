// The page's service worker: keeps the page, the program and the datafiles
// after the first visit, so that the show plays again without a network.
//
// The page registers it once its datafiles are in, so that what it keeps comes
// from the browser's cache rather than the network a second time. Everything
// of the site is answered from the cache of this build when it is there and
// fetched (and kept) when it is not. The build's version is in the
// cache's name: a new build comes with a new sw.js, which fills a cache of its
// own and, once no page of the old build is open, takes over and removes the
// old one.
const version = '@LUMORIX_BUILD@';
const cacheName = `lumorix-${version}`;
const pageFiles = ['./', 'index.html', 'page.js', 'page.css', 'keys.js', 'worker.js', 'audio-worklet.js', 'lumorix.js',
  'lumorix.wasm', 'manifest.webmanifest', 'icons/32.png', 'icons/192.png', 'icons/512.png', 'show/lumorix.dat', 'show/CT-VOICE.DRV'];
for (let n = 1; n <= 8; ++n) pageFiles.push(`show/lumorix${n}.dat`);

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(cacheName).then((c) => c.addAll(pageFiles)));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((n) => n.startsWith('lumorix-') && n !== cacheName).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (e) => {
  const request = e.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  // The page's address with any query is the page.
  const key = url.pathname.endsWith('/') ? new Request(new URL('./', location.href)) : new Request(url.origin + url.pathname);
  e.respondWith(caches.open(cacheName).then(async (cache) => {
    const kept = await cache.match(key);
    if (kept) return kept;
    const response = await fetch(request);
    if (response.ok && response.status === 200) cache.put(key, response.clone());
    return response;
  }));
});
