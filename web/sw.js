// TALVEN's service worker: every file of the page kept in one cache whose
// name carries the build's version, so that the game plays with no network
// after one visit. The build writes the version and the file list below
// (web/offline.cmake); a new build is a new sw.js, which the browser installs
// beside the old one. It takes over when the page says so, once the page has
// all its own files (so that no page mixes two builds), and serves from the
// next launch on, dropping the old cache. The saves live in IndexedDB, which
// this touches only to write a save that a closing page hands it.
'use strict';

var VERSION = '@TALVEN_OFFLINE_VERSION@';
var FILES = '@TALVEN_OFFLINE_FILES@'.split(' ');
var CACHE = 'talven-' + VERSION;

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    // Past the browser's own cache: the files of this very build.
    return cache.addAll(FILES.map(function(file) { return new Request(file, { cache: 'reload' }); }));
  }));
});

self.addEventListener('message', function(event) {
  if (event.data === 'take-over') self.skipWaiting();
  if (event.data && event.data.talvenSave) event.waitUntil(keepSave(event.data.talvenSave));
});

// A save file's entry that a page going away sent along: written into the
// page's own database as the page writes it, in case the page's own write
// was dropped with the page.
function keepSave(save) {
  return new Promise(function(resolve) {
    var request = indexedDB.open(save.database);
    request.onerror = function() { resolve(); };
    request.onsuccess = function() {
      var database = request.result;
      if (!database.objectStoreNames.contains(save.store)) {
        database.close();
        resolve();
        return;
      }
      var transaction = database.transaction([save.store], 'readwrite');
      transaction.objectStore(save.store).put(save.entry, save.path);
      transaction.oncomplete = transaction.onabort = function() {
        database.close();
        resolve();
      };
    };
  });
}

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) {
      return name.indexOf('talven-') == 0 && name != CACHE;
    }).map(function(name) { return caches.delete(name); }));
  }));
});

// The page's files from the cache (the page itself for the folder's address
// and for any query), everything else from the network.
self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (request.method != 'GET') return;
  var url = new URL(request.url);
  if (url.origin != self.location.origin) return;
  var scope = new URL(self.registration.scope);
  var name = url.pathname.slice(scope.pathname.length);
  if (name === '' || request.mode == 'navigate') name = 'index.html';
  if (FILES.indexOf(name) < 0) return;
  event.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(name).then(function(kept) { return kept || fetch(request); });
  }));
});
