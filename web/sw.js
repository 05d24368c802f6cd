// TALVEN's service worker: every file of the page kept in one cache whose
// name carries the install's scope and the build's version, so that the game
// plays with no network after one visit. The build writes the version and
// each file's size and SHA-256 below (web/offline.cmake); a new build is a new
// sw.js, which the browser installs beside the old one. A file is kept only
// when it is whole and of this build, and the build only as a whole set: a
// host that sends a file cut short, another build's file or its own page in
// place of a missing one fails the install, which the browser tries again at
// a later launch. The new build takes over when the page says so, once the
// page has all its own files (so that no page mixes two builds), and serves
// from the next launch on, dropping the old cache of this scope only. The
// saves live in IndexedDB, which this touches only to write a save that a
// closing page hands it.
'use strict';

var VERSION = '@TALVEN_OFFLINE_VERSION@';
// name -> [size in bytes, SHA-256 in hex] of every file but this one
var FILES = JSON.parse('@TALVEN_OFFLINE_FILES@');
var NAMES = Object.keys(FILES);
// Two installs on one site (/a/ and /b/) keep caches of their own.
var CACHE_PREFIX = 'talven ' + new URL(self.registration.scope).pathname + ' ';
var CACHE = CACHE_PREFIX + VERSION;
// Caches named before they carried the scope: one of them was this scope's.
var UNSCOPED_CACHE = /^talven-[0-9a-f]{16}$/;

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function(byte) {
    return (byte < 16 ? '0' : '') + byte.toString(16);
  }).join('');
}

// The file's response when it is whole and of this build, else a rejection
// that says what arrived. The browser's own cache answers when it holds the
// very same file (the page has just loaded it), so nothing is downloaded
// twice; it is asked to check with the server first.
// (The page itself as the folder's address, as it was opened.)
function fetchChecked(name) {
  return fetch(new Request(name == 'index.html' ? './' : name, { cache: 'no-cache' })).then(function(response) {
    if (!response.ok) throw new Error(name + ': status ' + response.status);
    return response.clone().arrayBuffer().then(function(body) {
      var wanted = FILES[name];
      if (body.byteLength != wanted[0]) {
        throw new Error(name + ': ' + body.byteLength + ' bytes, this build has ' + wanted[0]);
      }
      return crypto.subtle.digest('SHA-256', body).then(function(digest) {
        if (hex(digest) != wanted[1]) throw new Error(name + ': not the file of this build');
        return response;
      });
    });
  });
}

self.addEventListener('install', function(event) {
  event.waitUntil(Promise.all(NAMES.map(fetchChecked)).then(function(responses) {
    return caches.open(CACHE).then(function(cache) {
      return Promise.all(responses.map(function(response, i) { return cache.put(NAMES[i], response); }));
    }).catch(function(error) {
      return caches.delete(CACHE).then(function() { throw error; });
    });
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
      try {
        var transaction = database.transaction([save.store], 'readwrite');
        transaction.objectStore(save.store).put(save.entry, save.path);
        transaction.oncomplete = transaction.onabort = function() {
          database.close();
          resolve();
        };
      } catch {
        database.close();  // no such store, or a database closed meanwhile
        resolve();
      }
    };
  });
}

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) {
      return name != CACHE && (name.indexOf(CACHE_PREFIX) == 0 || UNSCOPED_CACHE.test(name));
    }).map(function(name) { return caches.delete(name); }));
  }));
});

// The page's files from the cache (the page itself for the folder's address
// and for any query), everything else from the network; a cache that lacks
// a file (the browser cleared it) leaves it to the network.
self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (request.method != 'GET') return;
  var url = new URL(request.url);
  if (url.origin != self.location.origin) return;
  var scope = new URL(self.registration.scope);
  if (url.pathname.indexOf(scope.pathname) != 0) return;
  var name = url.pathname.slice(scope.pathname.length);
  if (name === '' || request.mode == 'navigate') name = 'index.html';
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(name).then(function(kept) { return kept || fetch(request); });
  }));
});
