// The page around the game: its size in whole device pixels, the keys by
// their place, the touch controls, the sound's start, the messages for
// players, and the loading of the game (talven.js) with its settings.
(function() {
  'use strict';
  var body = document.body;
  var screen = document.getElementById('screen');
  var canvas = document.getElementById('canvas');
  var panel = document.getElementById('panel');
  var status = document.getElementById('status');
  var fullscreenButton = document.getElementById('fullscreen');
  var WIDTH = 320, HEIGHT = 240;

  var helpButton = document.getElementById('help');
  var main = document.querySelector('main');
  var MARGIN = 8, GAP = 10;
  var COMFORTABLE_PAD = 44, SMALLEST_PAD = 28;  // CSS px: a finger's size, and the least that still works

  // How big the game can be with the touch controls at pad CSS px, side by
  // side ("beside": left pad, game, right pad) or above them ("below"), or
  // with none ("plain"), in the room left beside the status line: the
  // largest whole step of device pixels, or where none fits, a smaller scale.
  function gameSize(layout, pad, roomX, roomY, statusHeight, ratio) {
    var padSide = 3 * pad + 2 * pad / 13;
    if (statusHeight) roomY -= statusHeight + GAP;
    if (layout == 'beside') roomX -= 2 * (padSide + GAP);
    if (layout == 'below') {
      roomY -= padSide + GAP;
      if (2 * padSide + GAP > roomX) return null;
    }
    var scale = Math.min(roomX / WIDTH, roomY / HEIGHT);
    if (scale <= 0) return null;
    var step = Math.floor(scale * ratio + 1e-6);
    return step >= 1 ? { width: step * WIDTH / ratio, step: step } : { width: scale * WIDTH, step: 0 };
  }

  // The layout with the largest game, where the controls keep their set size
  // (the --pad property) unless the game would be smaller than 320x240 CSS px
  // with them: then they shrink, down to a finger's size and, in the tightest
  // windows, below it. The legend shows where room is left, else Help shows it.
  function bestLayout(roomX, roomY, statusHeight, ratio, touch) {
    var setPad = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--pad')) || 52;
    var best = null;
    function better(a, b) {
      var keys = [[a.size.step > 0, b.size.step > 0], [Math.min(a.size.width, WIDTH), Math.min(b.size.width, WIDTH)],
                  [a.pad >= COMFORTABLE_PAD, b.pad >= COMFORTABLE_PAD], [a.size.width, b.size.width], [a.pad, b.pad]];
      for (var i = 0; i < keys.length; i++) if (keys[i][0] != keys[i][1]) return keys[i][0] > keys[i][1];
      return false;
    }
    (touch ? ['beside', 'below'] : ['plain']).forEach(function(layout) {
      for (var pad = setPad; pad >= Math.min(setPad, SMALLEST_PAD); pad -= 2) {
        var size = gameSize(layout, pad, roomX, roomY, statusHeight, ratio);
        var candidate = size && { layout: layout, pad: pad, size: size };
        if (candidate && (!best || better(candidate, best))) best = candidate;
        if (!touch) break;
      }
    });
    return best || { layout: touch ? 'below' : 'plain', pad: SMALLEST_PAD, size: { width: 32, step: 0 } };
  }

  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var full = !!document.fullscreenElement;
    var touch = body.classList.contains('touch');
    var roomX = window.innerWidth - 2 * MARGIN, roomY = window.innerHeight - 2 * MARGIN;
    var statusLine = status.parentNode;
    body.classList.remove('legend-inline');
    var chosen = null;
    // Twice: the status line may wrap differently once the layout is set.
    for (var pass = 0; pass < 2; pass++) {
      chosen = bestLayout(roomX, roomY, statusLine.offsetHeight, ratio, touch);
      body.classList.toggle('beside', chosen.layout == 'beside');
      body.classList.toggle('below', chosen.layout == 'below');
      body.style.setProperty('--pad-now', chosen.pad + 'px');
      screen.style.width = chosen.size.width + 'px';
      screen.style.height = chosen.size.width * HEIGHT / WIDTH + 'px';
    }
    if (!full && chosen.layout != 'beside') {
      body.classList.add('legend-inline');
      if (main.scrollHeight > window.innerHeight - 2 * MARGIN || main.scrollWidth > window.innerWidth - 2 * MARGIN) {
        body.classList.remove('legend-inline');
      }
    }
    helpButton.hidden = body.classList.contains('legend-inline') || full;
    screen.style.transform = '';
    var box = screen.getBoundingClientRect();
    var dx = (Math.round(box.left * ratio) - box.left * ratio) / ratio;
    var dy = (Math.round(box.top * ratio) - box.top * ratio) / ratio;
    if (dx || dy) screen.style.transform = 'translate(' + dx + 'px, ' + dy + 'px)';
    screen.dataset.step = chosen.size.step;
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  // Help shows the legend over the page where it is folded away; Escape, a
  // click or Help again hide it.
  function showHelp(shown) {
    body.classList.toggle('help-open', shown);
    helpButton.setAttribute('aria-expanded', String(shown));
    if (!shown) canvas.focus();
  }
  // A press of Help or Full screen leaves the keys' focus with the game (the
  // hint that the focus went away would move the buttons under the pointer).
  status.parentNode.addEventListener('mousedown', function(event) {
    if (event.target.tagName == 'BUTTON') event.preventDefault();
  });
  helpButton.addEventListener('click', function() { showHelp(!body.classList.contains('help-open')); });
  window.addEventListener('click', function(event) {
    if (body.classList.contains('help-open') && event.target != helpButton && event.target.tagName != 'A') {
      showHelp(false);
    }
  }, true);
  window.addEventListener('keydown', function(event) {
    if (event.code == 'Escape' && body.classList.contains('help-open')) {
      event.stopPropagation();
      showHelp(false);
    }
  }, true);

  // Full screen takes the largest step the whole display allows.
  if (document.fullscreenEnabled) {
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', function() {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(function() {});
      canvas.focus();
    });
  }

  function talven() { return window.Module && Module.talven; }

  // --- Keys ------------------------------------------------------------------

  // The keys the game reads, by where they sit on the keyboard (code), so
  // that every layout plays alike: Q, E, J, L, I, K are the QWERTY places.
  // Each goes to SDL under the key code it has on a QWERTY keyboard. They
  // reach the game while the screen has the focus, and the browser does not
  // act on them (Tab, Backspace, Space, the arrows); every other key keeps
  // its meaning in the browser. A key held down is one press, as on the
  // desktop: the browser's repeats are dropped.
  var GAME_KEYS = {
    ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Backspace: 8, Tab: 9,
    Space: 32, Enter: 13, NumpadEnter: 13, Escape: 27,
    KeyQ: 81, KeyE: 69, KeyJ: 74, KeyL: 76, KeyI: 73, KeyK: 75,
  };
  var sdlListeners = {};
  ['keydown', 'keyup', 'keypress'].forEach(function(type) {
    canvas.addEventListener(type, function(event) {
      var listener = sdlListeners[type];
      var keyCode = Object.prototype.hasOwnProperty.call(GAME_KEYS, event.code) ? GAME_KEYS[event.code] : undefined;
      if (!listener || keyCode === undefined) return;
      if (event.repeat) {
        event.preventDefault();
        return;
      }
      if (talven()) talven().inputArrived();
      listener({
        type: event.type, keyCode: keyCode, which: keyCode, charCode: event.charCode,
        location: event.location, repeat: false,
        preventDefault: function() { event.preventDefault(); },
      });
    });
  });

  // --- Touch controls ---------------------------------------------------------

  // Shown on a touch screen, or from the first touch on one that did not
  // say so. A press is the handheld's button, through the pads' path; each
  // finger is its own pointer, so a direction held with one does not stop
  // a shoulder pressed with another.
  function useTouch() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    fit();
  }
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();
  window.addEventListener('pointerdown', function(event) {
    if (event.pointerType == 'touch') useTouch();
  }, true);

  function press(button) {
    var game = talven();
    if (!game || !game.state.running) return;
    game.pressButton(game.HANDHELD_BUTTONS[button.dataset.button]);
    if (navigator.vibrate && navigator.userActivation && navigator.userActivation.hasBeenActive) {
      navigator.vibrate(12);
    }
  }
  Array.prototype.forEach.call(document.querySelectorAll('.pad button'), function(button) {
    button.addEventListener('pointerdown', function(event) {
      event.preventDefault();  // no focus taken from the game, no emulated mouse
      if (button.setPointerCapture) button.setPointerCapture(event.pointerId);
      button.classList.add('down');
      press(button);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
      button.addEventListener(type, function() { button.classList.remove('down'); });
    });
    // A keyboard or a screen reader presses it with a click of no pointer.
    button.addEventListener('click', function(event) {
      if (event.detail === 0) press(button);
    });
    button.addEventListener('contextmenu', function(event) { event.preventDefault(); });
  });
  canvas.addEventListener('contextmenu', function(event) { event.preventDefault(); });

  // --- Sound ------------------------------------------------------------------

  // Sound may start only at a gesture the browser accepts: every tap, click
  // and key tries. A pad's button is no such gesture; the page says so.
  var soundNoted = false;
  function startSound() {
    var game = talven();
    if (!game) return;
    game.startSound().then(function(running) {
      if (running && soundNoted) {
        soundNoted = false;
        startHint();
      }
    });
  }
  ['pointerdown', 'pointerup', 'touchend', 'click', 'keydown'].forEach(function(type) {
    window.addEventListener(type, startSound, true);
  });

  // --- The page's lines ---------------------------------------------------

  var savesNotice = null;  // once saves could not be kept, what the page says about it
  function showStatus(text) {
    status.textContent = savesNotice && !text ? savesNotice : text;
    fit();
  }

  var ended = false;
  function showEnd(text, hint, button) {
    document.getElementById('panel-text').textContent = text;
    document.getElementById('panel-hint').textContent = hint;
    document.getElementById('again').textContent = button;
    panel.classList.add('shown');
    showStatus('');
    document.getElementById('again').focus();
  }
  document.getElementById('again').addEventListener('click', function() {
    if (failed) forgetOffline().then(function() { location.reload(); });
    else location.reload();
  });
  // Once the game has ended, any key or a tap on the game starts it again.
  window.addEventListener('keydown', function(event) {
    if (ended && !event.repeat && !event.ctrlKey && !event.altKey && !event.metaKey) location.reload();
  });
  panel.addEventListener('click', function() { if (ended) location.reload(); });
  // A page kept in the back-forward cache has ended its game: start afresh.
  window.addEventListener('pageshow', function(event) { if (event.persisted) location.reload(); });

  function startHint() {
    var game = talven();
    if (game && !game.state.savesKept && !savesNotice) {
      showStatus('This browser keeps no saves for this page: games and best scores last until it is closed.');
    } else if (game && soundNoted) {
      showStatus('Sound starts at your first tap, click or key.');
    } else if (body.classList.contains('touch')) {
      showStatus('');
    } else {
      showStatus(document.activeElement === canvas ? '' : 'Click the game to give it the keys.');
    }
  }
  canvas.addEventListener('focus', startHint);
  canvas.addEventListener('pointerdown', function() { canvas.focus(); });
  canvas.addEventListener('blur', function() { if (talven() && talven().state.running) startHint(); });

  // A save that could not be written (a full quota, the site's data cleared
  // and the store gone) is said once; the game goes on.
  function savesLost(reason) {
    if (savesNotice) return;
    savesNotice = reason == 'QuotaExceededError'
      ? 'Your games and best scores are not being saved: this site\'s storage is full. ' +
        'Free some space in the browser\'s settings for this site to keep them.'
      : 'Your games and best scores are not being saved: the browser does not let this page keep them ' +
        '(a private window, or storage turned off for this site).';
    status.setAttribute('role', 'alert');
    showStatus('');
  }

  // --- Loading ------------------------------------------------------------

  // A file that does not arrive (or arrives broken) ends the load with a
  // line for players and a way to try again, never a hang or a developer's
  // message (those go to the console).
  var loaded = false;
  var failed = false;
  function loadFailed(detail) {
    if (failed) return;
    failed = true;
    if (detail) console.warn('TALVEN did not load:', detail);
    showEnd('Could not load the game: check the connection', '', 'Retry');
  }
  window.addEventListener('error', function(event) { if (!loaded) loadFailed(event.message); });
  window.addEventListener('unhandledrejection', function(event) { if (!loaded) loadFailed(String(event.reason)); });

  // Saves are worth keeping when storage runs short.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function() {});

  // emscripten's SDL listens for 'unload' only to drive a main loop that this
  // build does not use (the game leaves at 'pagehide', see talven_web.js); a
  // page with an unload listener is never kept in the back-forward cache.
  var addListener = window.addEventListener;
  window.addEventListener = function(type) {
    if (type !== 'unload') return addListener.apply(this, arguments);
  };

  // talven.data as this build packed it (web/offline.cmake writes its size
  // and SHA-256 here): a package cut short, of another build or a host's
  // page in its place ends in Retry, not in a game that waits for ever for
  // pictures it cannot decode. The game's loader takes it from here.
  var DATA_SIZE = Number('@TALVEN_DATA_SIZE@');
  var DATA_SHA256 = '@TALVEN_DATA_SHA256@';
  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function(byte) {
      return (byte < 16 ? '0' : '') + byte.toString(16);
    }).join('');
  }
  function fetchData() {
    return fetch('talven.data').then(function(response) {
      if (!response.ok) throw new Error('talven.data: status ' + response.status);
      return response.arrayBuffer();
    }).then(function(data) {
      if (data.byteLength != DATA_SIZE) {
        throw new Error('talven.data: ' + data.byteLength + ' bytes, this build has ' + DATA_SIZE);
      }
      // The offline copy was checked whole when it was kept. (Pages served
      // over plain http have no crypto.subtle: the size must do there.)
      if (navigator.serviceWorker && navigator.serviceWorker.controller) return data;
      if (!window.crypto || !crypto.subtle) return data;
      return crypto.subtle.digest('SHA-256', data).then(function(digest) {
        if (hex(digest) != DATA_SHA256) throw new Error('talven.data is not the one of this build');
        return data;
      });
    });
  }

  var query = new URLSearchParams(location.search);
  var gameCanvas = document.createElement('canvas');
  gameCanvas.width = WIDTH;
  gameCanvas.height = HEIGHT;
  gameCanvas.getContext('2d', { willReadFrequently: true });
  var data = null;
  window.Module = {
    // The game draws here; a frame that changed is copied to the page's
    // canvas (see talven_web.js).
    canvas: gameCanvas,
    talvenScreen: canvas,
    talvenProbe: !!window.talvenCheck,
    // SDL listens for keys through this stand-in for the canvas (see above).
    keyboardListeningElement: { addEventListener: function(type, listener) { sdlListeners[type] = listener; } },
    // The effects are decoded by Web Audio from talven.data, not by <audio>.
    noAudioDecoding: true,
    getPreloadedPackage: function(name, size) {
      if (size != data.byteLength) loadFailed('talven.js is of another build than talven.data');
      return data;
    },
    preRun: [function() {
      // The game's efficient pacing and a fresh seed each visit, unless the
      // page is asked for others (index.html?TALVEN_PACING=exact).
      var env = Module.ENV;
      ['TALVEN_PACING', 'TALVEN_SEED'].forEach(function(name) {
        if (query.has(name)) env[name] = query.get(name);
      });
      if (!('TALVEN_PACING' in env)) env.TALVEN_PACING = 'efficient';
      if (!('TALVEN_SEED' in env)) env.TALVEN_SEED = 'random';
    }],
    postRun: [function() {
      loaded = true;
      keepOffline();
      startHint();
    }],
    onPadPress: function() {
      if (talven().soundWaiting() && !soundNoted) {
        soundNoted = true;
        startHint();
      }
    },
    onSavesLost: savesLost,
    setStatus: function(text) { if (text && !failed) showStatus(text.replace(/\.\.\./, '…')); },
    onExit: function(code) {
      if (failed) return;
      ended = true;
      if (code === 0) {
        showEnd('TALVEN has ended.', 'Your games and best score are kept. Press any key or tap to play again.',
                'Play again');
      } else {
        showEnd('TALVEN could not start (status ' + code + ').', '', 'Play again');
      }
    },
    onAbort: function(what) {
      if (!loaded) {
        loadFailed(what);
        return;
      }
      console.warn('TALVEN stopped:', what);
      ended = true;
      showEnd('TALVEN stopped unexpectedly.', 'Your saves are kept.', 'Play again');
    },
  };
  canvas.focus();

  // Every file of the page is kept for playing offline (sw.js), from the
  // moment this page has them all and the game runs (so that the browser's
  // cache holds them and nothing is downloaded twice). A new build that the
  // browser has found takes over then too, and serves from the next launch.
  var offlineWanted = 'serviceWorker' in navigator && !query.has('no-offline');
  function takeOver(worker) {
    if (worker && loaded) worker.postMessage('take-over');
  }
  function keepOffline() {
    if (!offlineWanted) return;
    navigator.serviceWorker.register('sw.js').then(function(registration) {
      takeOver(registration.waiting);
      registration.addEventListener('updatefound', function() {
        var worker = registration.installing;
        worker.addEventListener('statechange', function() {
          if (worker.state == 'installed') takeOver(worker);
        });
      });
      if (registration.active && !registration.installing && !registration.waiting) {
        registration.update().catch(function() {});  // offline, or the server mid-way through a deploy
      }
    }).catch(function(error) {
      console.warn('TALVEN will not play offline:', error);
    });
  }

  // A page that did not start from the kept copy drops it, so that Retry
  // loads from the server, and the next good launch keeps a new one.
  function forgetOffline() {
    if (!offlineWanted || !navigator.serviceWorker.controller) return Promise.resolve();
    var prefix = 'talven ' + location.pathname.replace(/[^/]*$/, '') + ' ';
    return navigator.serviceWorker.getRegistration().then(function(registration) {
      return registration && registration.unregister();
    }).then(function() { return caches.keys(); }).then(function(names) {
      return Promise.all(names.filter(function(name) { return name.indexOf(prefix) == 0; })
                              .map(function(name) { return caches.delete(name); }));
    }).catch(function() {});
  }

  fetchData().then(function(verified) {
    data = verified;
    var script = document.createElement('script');
    script.src = 'talven.js';
    script.async = true;
    script.onerror = function() { loadFailed('talven.js did not arrive'); };
    document.body.appendChild(script);
  }, loadFailed);
})();
