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
  var legend = document.getElementById('legend');
  var fullscreenButton = document.getElementById('fullscreen');
  var leftPad = document.getElementById('left-pad');
  var rightPad = document.getElementById('right-pad');
  var WIDTH = 320, HEIGHT = 240;

  // The largest whole step in device pixels at which the game and what
  // counts beside it fit: the controls on a touch screen, the status line,
  // and the legend only in portrait outside full screen. The screen's CSS
  // size is then step * 320 / devicePixelRatio, placed on whole device pixels.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var full = !!document.fullscreenElement;
    var landscape = window.innerWidth > window.innerHeight;
    var touch = body.classList.contains('touch');
    var roomX = window.innerWidth - 16, roomY = window.innerHeight - 16;
    if (!full) roomY -= status.parentNode.offsetHeight + 10;
    if (!full && !landscape) roomY -= legend.offsetHeight + 10;
    if (touch && landscape) roomX -= leftPad.offsetWidth + rightPad.offsetWidth + 20;
    if (touch && !landscape) roomY -= Math.max(leftPad.offsetHeight, rightPad.offsetHeight) + 10;
    var step = Math.max(1, Math.floor(Math.min(roomX * ratio / WIDTH, roomY * ratio / HEIGHT)));
    screen.style.width = step * WIDTH / ratio + 'px';
    screen.style.height = step * HEIGHT / ratio + 'px';
    screen.style.transform = '';
    var box = screen.getBoundingClientRect();
    var dx = (Math.round(box.left * ratio) - box.left * ratio) / ratio;
    var dy = (Math.round(box.top * ratio) - box.top * ratio) / ratio;
    if (dx || dy) screen.style.transform = 'translate(' + dx + 'px, ' + dy + 'px)';
    screen.dataset.step = step;
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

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

  function showStatus(text) { status.textContent = text; }

  function showEnd(text, button) {
    document.getElementById('panel-text').textContent = text;
    document.getElementById('again').textContent = button;
    panel.classList.add('shown');
    showStatus('');
    document.getElementById('again').focus();
  }
  document.getElementById('again').addEventListener('click', function() { location.reload(); });
  // A page kept in the back-forward cache has ended its game: start afresh.
  window.addEventListener('pageshow', function(event) { if (event.persisted) location.reload(); });

  function startHint() {
    var game = talven();
    if (game && !game.state.savesKept) {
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
    showEnd('Could not load the game: check the connection', 'Retry');
  }
  window.addEventListener('error', function(event) { if (!loaded) loadFailed(event.message); });
  window.addEventListener('unhandledrejection', function(event) { if (!loaded) loadFailed(String(event.reason)); });

  // Saves are worth keeping when storage runs short.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function() {});

  var query = new URLSearchParams(location.search);
  var gameCanvas = document.createElement('canvas');
  gameCanvas.width = WIDTH;
  gameCanvas.height = HEIGHT;
  gameCanvas.getContext('2d', { willReadFrequently: true });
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
      if (offline) takeOver(offline.waiting);
      startHint();
    }],
    onPadPress: function() {
      if (talven().soundWaiting() && !soundNoted) {
        soundNoted = true;
        startHint();
      }
    },
    setStatus: function(text) { if (text && !failed) showStatus(text.replace(/\.\.\./, '…')); },
    onExit: function(code) {
      if (failed) return;
      showEnd(code === 0 ? 'TALVEN has ended.' : 'TALVEN could not start (status ' + code + ').', 'Play again');
    },
    onAbort: function(what) {
      if (!loaded) {
        loadFailed(what);
        return;
      }
      console.warn('TALVEN stopped:', what);
      showEnd('TALVEN stopped unexpectedly.', 'Play again');
    },
  };
  canvas.focus();

  // Every file of the page is kept for playing offline (sw.js). A new build
  // that the browser has found takes over once this page has all its files
  // (the game runs), and serves from the next launch on.
  var offline = null;
  function takeOver(worker) {
    if (worker && loaded) worker.postMessage('take-over');
  }
  if ('serviceWorker' in navigator && !query.has('no-offline')) {
    window.addEventListener('load', function() {
      navigator.serviceWorker.register('sw.js').then(function(registration) {
        offline = registration;
        takeOver(registration.waiting);
        registration.addEventListener('updatefound', function() {
          var worker = registration.installing;
          worker.addEventListener('statechange', function() {
            if (worker.state == 'installed') takeOver(worker);
          });
        });
      }).catch(function(error) {
        console.warn('TALVEN will not play offline:', error);
      });
    });
  }

  var script = document.createElement('script');
  script.src = 'talven.js';
  script.async = true;
  script.onerror = function() { loadFailed('talven.js did not arrive'); };
  document.body.appendChild(script);
})();
