// The browser side of TALVEN's web build, linked with --js-library.
//
// The game's C++ runs unchanged on emscripten's built-in SDL 1.2 and SDL_mixer
// emulation. Where that emulation falls short of what the game relies on, a
// function here takes its place; each says what it mends. The rest gives the
// page what a desktop gives the program: saves that outlive the process, a
// quit request when the page goes away, a save when it is hidden, a clock
// that stands still meanwhile, game pads and the page's own buttons.

var TalvenWebLibrary = {
  $TalvenWeb__deps: ['$SDL', '$FS', '$IDBFS', '$PATH_FS', '$Asyncify', '$callUserCallback'],
  $TalvenWeb__postset: 'TalvenWeb.install();',
  $TalvenWeb: {
    // The game's working directory: "data/" below it holds the pictures and
    // sounds (packed into talven.data), the two save files lie beside it.
    GAME_DIR: '/talven',
    SAVE_FILES: ['hiscore.tvn', 'autosave.tvn'],

    // The handheld's button numbers (devices/handheld_button.h), by the
    // names the page's controls carry.
    HANDHELD_BUTTONS: {
      Up: 0, Left: 2, Down: 4, Right: 6, Start: 8, Select: 9,
      L: 10, R: 11, A: 12, B: 13, X: 14, Y: 15,
    },

    // What the page can read: whether the program runs or how it ended, the
    // saves' state, and (when the page asks for it) the pacing probe.
    state: {
      running: false,
      exitStatus: null,    // main's status once the program has ended
      savesKept: true,     // false when IndexedDB cannot be used
      commitsPending: 0,   // saves written whose commit to IndexedDB has not ended
      commitErrors: 0,
    },
    // Pacing probe, kept only when the page sets Module.talvenProbe: when
    // each frame was shown and how long the game slept.
    probe: null,
    newProbe: function() {
      return {
        firstFlipMs: null,  // performance.now() at the first frame, i.e. since navigation began
        flips: [],          // performance.now() of the latest frames shown
        flipCount: 0,
        framesDrawn: 0,     // frames that changed the picture on the page
        sleptMs: 0,         // total time spent asleep in SDL_Delay and SDL_Flip
      };
    },
    FLIP_HISTORY: 4096,

    wakeGame: null,  // resumes the sleeping game at once; null while it runs
    leaving: false,  // the page is going away: the game runs to its end without sleeping
    database: null,
    pads: {},        // game pad index -> which of its buttons were down at the last poll
    sticks: {},      // game pad index -> the left stick's direction at the last poll

    install: function() {
      Module['talven'] = TalvenWeb;
      if (Module['talvenProbe']) TalvenWeb.probe = TalvenWeb.newProbe();
      TalvenWeb.clockStart = performance.now();
      var pageOnExit = Module['onExit'];
      Module['onExit'] = function(status) {
        TalvenWeb.state.running = false;
        TalvenWeb.state.exitStatus = status;
        if (pageOnExit) pageOnExit(status);
      };
      addOnPreRun(TalvenWeb.prepareFiles);
      window.addEventListener('pagehide', TalvenWeb.leave);
      document.addEventListener('visibilitychange', TalvenWeb.visibilityChanged);
      if (document.visibilityState == 'hidden') TalvenWeb.hiddenSince = performance.now();
    },

    // --- Files --------------------------------------------------------------

    savePath: function(name) {
      return TalvenWeb.GAME_DIR + '/' + name;
    },

    isSaveFile: function(path) {
      var full = PATH_FS.resolve(path);
      return TalvenWeb.SAVE_FILES.some(function(name) { return TalvenWeb.savePath(name) == full; });
    },

    // Before main: the working directory, the saves of earlier visits, a
    // commit of every save file the game renames into place, and the pads.
    prepareFiles: function() {
      SDL.queryJoysticks = TalvenWeb.pollPads;
      FS.mkdirTree(TalvenWeb.GAME_DIR);
      FS.chdir(TalvenWeb.GAME_DIR);
      var rename = FS.rename;
      FS.rename = function(oldPath, newPath) {
        rename(oldPath, newPath);
        if (TalvenWeb.isSaveFile(newPath)) TalvenWeb.commit(PATH_FS.resolve(newPath));
      };
      TalvenWeb.loadSaves();
    },

    // The saves live in IDBFS's database, one entry a file, in IDBFS's own
    // format under the game directory's paths. Only the two save files are
    // read and written there, never the whole directory (which holds data/
    // too). The database is the page's folder's own: "/talven" for a page at
    // the site's root, as it always was, "/talven /a/" for one at /a/, which
    // starts with a copy of the saves that the shared database held.
    ROOT_DATABASE: '/talven',
    databaseName: function() {
      var folder = location.pathname.replace(/[^/]*$/, '');
      return folder == '/' ? TalvenWeb.ROOT_DATABASE : TalvenWeb.ROOT_DATABASE + ' ' + folder;
    },

    // Added to the best score (mod 2^32) to make its check word
    // (persistence/save_files.h).
    SCORE_CHECK_ADDEND: 0x5A3C96E1,

    // An entry that the game can take as a save file: a file's mode and its
    // bytes. A directory, a link or anything else counts as no save at all,
    // and the game's next save replaces it.
    isSaveEntry: function(entry) {
      return !!entry && typeof entry.mode == 'number' && FS.isFile(entry.mode) &&
             ArrayBuffer.isView(entry.contents);
    },

    // The best score in a hiscore.tvn entry, or -1 when it holds none that
    // the game believes.
    bestIn: function(entry) {
      if (!TalvenWeb.isSaveEntry(entry) || entry.contents.byteLength < 8) return -1;
      var bytes = new DataView(entry.contents.buffer, entry.contents.byteOffset, 8);
      var score = bytes.getUint32(0, true);
      return ((score + TalvenWeb.SCORE_CHECK_ADDEND) >>> 0) == bytes.getUint32(4, true) ? score : -1;
    },

    // An entry read from the database becomes the game's file. Between the
    // game's calls (every event handler runs then), so no read is under way.
    takeEntry: function(path, entry) {
      if (!TalvenWeb.isSaveEntry(entry)) return;
      IDBFS.storeLocalEntry(path, entry, function() {});
      var best = path == TalvenWeb.savePath('hiscore.tvn') ? TalvenWeb.bestIn(entry) : -1;
      if (best >= 0 && Module['_talven_follow_best']) Module['_talven_follow_best'](best);
    },

    openDatabase: function(done) {
      var name = TalvenWeb.databaseName();
      delete IDBFS.dbs[name];  // a connection the browser closed is no use
      try {
        IDBFS.getDB(name, function(error, database) {
          if (error) return done(error);
          database.onclose = function() { if (TalvenWeb.database === database) TalvenWeb.database = null; };
          TalvenWeb.database = database;
          done(null, database);
        });
      } catch (error) {
        done(error);
      }
    },

    // The entries of the shared database, copied into a new folder's own.
    seedDatabase: function(done) {
      var name = TalvenWeb.databaseName();
      if (name == TalvenWeb.ROOT_DATABASE || !window.indexedDB || !indexedDB.databases) return done();
      indexedDB.databases().then(function(known) {
        var names = known.map(function(database) { return database.name; });
        if (names.indexOf(name) >= 0 || names.indexOf(TalvenWeb.ROOT_DATABASE) < 0) return done();
        var request = indexedDB.open(TalvenWeb.ROOT_DATABASE);
        request.onerror = function() { done(); };
        request.onsuccess = function() {
          var shared = request.result;
          TalvenWeb.readEntries(shared, function(entries) {
            shared.close();
            if (!entries) return done();
            TalvenWeb.openDatabase(function(error, database) {
              if (error) return done();
              var transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
              Object.keys(entries).forEach(function(path) {
                transaction.objectStore(IDBFS.DB_STORE_NAME).put(entries[path], path);
              });
              transaction.oncomplete = transaction.onabort = function() {
                database.close();  // loadSaves opens its own
                done();
              };
            });
          });
        };
      }, function() { done(); });
    },

    // path -> entry of the save files in the database, to callback.
    readEntries: function(database, callback) {
      var entries = {};
      try {
        var transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readonly');
        TalvenWeb.SAVE_FILES.forEach(function(name) {
          var path = TalvenWeb.savePath(name);
          transaction.objectStore(IDBFS.DB_STORE_NAME).get(path).onsuccess = function(event) {
            if (event.target.result !== undefined) entries[path] = event.target.result;
          };
        });
        transaction.oncomplete = function() { callback(entries); };
        transaction.onabort = function() { callback(null); };
      } catch (error) {
        console.warn('TALVEN could not read its saves:', error);  // no such store, or the database closed
        callback(null);
      }
    },

    loadSaves: function() {
      addRunDependency('talven-saves');
      function done(kept) {
        TalvenWeb.state.savesKept = kept;
        removeRunDependency('talven-saves');
        if (kept) TalvenWeb.listenForOtherPages();
      }
      TalvenWeb.seedDatabase(function() {
        TalvenWeb.openDatabase(function(error, database) {
          // Without IndexedDB (some private modes) the game runs, keeping nothing.
          if (error) {
            console.warn('TALVEN keeps no saves here:', error);
            return done(false);
          }
          TalvenWeb.readEntries(database, function(entries) {
            if (!entries) return done(false);
            Object.keys(entries).forEach(function(path) { TalvenWeb.takeEntry(path, entries[path]); });
            done(true);
          });
        });
      });
    },

    // Writes one save file's new content to IndexedDB in a transaction of its
    // own, committed at once: the write is on its way before the game goes on,
    // even when the page is being closed. It never throws into the game: a
    // database that the browser closed (its site data cleared) is opened
    // again once, and a write that still fails (a full quota) is said.
    commit: function(path) {
      IDBFS.loadLocalEntry(path, function(error, entry) {
        if (error) return;
        TalvenWeb.relaySave(path, entry);
        TalvenWeb.write(path, entry, false);
      });
    },

    write: function(path, entry, again) {
      var database = TalvenWeb.database;
      var transaction = null;
      try {
        if (database) transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      } catch (error) {
        console.warn('TALVEN opens its saves again:', error);  // the browser closed the database
        TalvenWeb.database = null;
      }
      if (!transaction) {
        if (again || !TalvenWeb.state.savesKept && !database) return TalvenWeb.savesLost('no database');
        return TalvenWeb.openDatabase(function(error) {
          if (error) return TalvenWeb.savesLost(error);
          TalvenWeb.write(path, entry, true);
        });
      }
      var state = TalvenWeb.state;
      state.commitsPending++;
      transaction.oncomplete = function() {
        state.commitsPending--;
        if (TalvenWeb.otherPages) TalvenWeb.otherPages.postMessage(path);
      };
      transaction.onabort = function() {
        state.commitsPending--;
        state.commitErrors++;
        TalvenWeb.savesLost(transaction.error);
      };
      var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
      if (path != TalvenWeb.savePath('hiscore.tvn')) {
        store.put(entry, path);
        if (transaction.commit) transaction.commit();
        return;
      }
      // A best is compared with the stored one as it is written, in the same
      // transaction: another page may have stored a higher one meanwhile,
      // which then stays, and becomes this game's too.
      store.get(path).onsuccess = function(event) {
        var stored = event.target.result;
        if (TalvenWeb.bestIn(stored) > TalvenWeb.bestIn(entry)) {
          TalvenWeb.takeEntry(path, stored);
        } else {
          store.put(entry, path);
        }
        if (transaction.commit) transaction.commit();
      };
    },

    // Said once, in words, by the page (Module.onSavesLost); the game goes on.
    savesLost: function(reason) {
      var state = TalvenWeb.state;
      console.warn('TALVEN could not keep a save:', reason);
      if (!state.savesKept && state.savesLostReason) return;
      state.savesKept = false;
      state.savesLostReason = String(reason && reason.name || reason);
      if (Module['onSavesLost']) Module['onSavesLost'](state.savesLostReason);
    },

    // Other pages of this install (tabs, windows) say which save they wrote;
    // it becomes this page's file too, so that a best never goes down and
    // RESUME resumes the game that was left last, whichever page left it.
    otherPages: null,
    listenForOtherPages: function() {
      if (!window.BroadcastChannel || TalvenWeb.otherPages) return;
      var channel = TalvenWeb.otherPages = new BroadcastChannel(TalvenWeb.databaseName());
      channel.onmessage = function(event) {
        var path = event.data;
        if (!TalvenWeb.isSaveFile(path) || !TalvenWeb.database) return;
        TalvenWeb.readEntries(TalvenWeb.database, function(entries) {
          if (entries && entries[path]) TalvenWeb.takeEntry(path, entries[path]);
        });
      };
    },

    // A page that is going away may lose a transaction still on its way
    // (Chromium drops it when it closes a tab that a service worker
    // controls), so the save goes to the service worker too, which outlives
    // the page and writes the same entry (sw.js).
    relaySave: function(path, entry) {
      var worker = navigator.serviceWorker && navigator.serviceWorker.controller;
      if (!TalvenWeb.leaving || !worker) return;
      worker.postMessage({ talvenSave: { database: TalvenWeb.databaseName(), store: IDBFS.DB_STORE_NAME,
                                         path: path, entry: entry } });
    },

    // --- Time and the end of the program ------------------------------------

    // The game's clock: milliseconds on the monotonic clock since start-up,
    // not counting the time the page was hidden. A wall clock set back or on
    // neither freezes the game nor makes it jump, and a game in a hidden page
    // stands still until the page is shown again.
    clockStart: 0,
    hiddenMs: 0,
    hiddenSince: null,
    skippedMs: 0,  // sleeps not slept while the page goes away

    exactTicks: function() {
      var now = TalvenWeb.hiddenSince === null ? performance.now() : TalvenWeb.hiddenSince;
      return now - TalvenWeb.clockStart - TalvenWeb.hiddenMs + TalvenWeb.skippedMs;
    },

    ticks: function() {
      return Math.floor(TalvenWeb.exactTicks());
    },

    // Hidden: the game in progress is saved at once and committed, since a
    // phone may end a hidden page's renderer without any further event; the
    // program goes on (a page shown again resumes it where it was).
    visibilityChanged: function() {
      var now = performance.now();
      if (document.visibilityState == 'hidden') {
        if (TalvenWeb.hiddenSince === null) TalvenWeb.hiddenSince = now;
        TalvenWeb.saveGameInProgress();
      } else if (TalvenWeb.hiddenSince !== null) {
        TalvenWeb.hiddenMs += now - TalvenWeb.hiddenSince;
        TalvenWeb.hiddenSince = null;
        if (TalvenWeb.wakeStill) TalvenWeb.wakeStill();
      }
    },

    // Only while the game sleeps between frames: its record is whole then,
    // and no other call into the program is under way.
    saveGameInProgress: function() {
      if (!TalvenWeb.wakeGame || TalvenWeb.leaving) return false;
      return Module['_talven_save_game_in_progress']() == 1;
    },

    // Marks the game as asleep and returns the function that wakes it, which
    // the page may also call sooner (to leave).
    suspend: function(wakeUp) {
      var asleepSince = performance.now();
      var woken = false;
      function wake() {
        if (woken) return;
        woken = true;
        TalvenWeb.wakeGame = null;
        if (TalvenWeb.probe) TalvenWeb.probe.sleptMs += performance.now() - asleepSince;
        callUserCallback(wakeUp);
      }
      TalvenWeb.wakeGame = wake;
      return wake;
    },

    // A timeout set from a timer's callback counts as nested, and browsers
    // stretch nested timeouts to 4 ms or more; one set from a message event
    // starts a fresh nesting. So a sleep shorter than that starts from a
    // message.
    //
    // A longer one (an efficient play frame's one sleep, a menu pass's) is
    // set at once, since the stretch cannot touch it and the hop through a
    // message made it end about 1 ms late in Chromium. It lasts until the
    // game's clock, SDL_GetTicks (whole milliseconds of TalvenWeb.ticks), has
    // advanced by ms: that is the clock on which the game measured what is
    // left of its frame. Ending ms after the call instead passes the next
    // whole millisecond in about as many frames as the timeout is late
    // (0.3 ms), and each such frame lasts 61 ms. A timeout takes whole
    // milliseconds and cuts off the rest, so the wait is rounded to the
    // nearest and checked again; it takes one timeout or two (more while
    // the page is hidden, when the clock stands still).
    NESTED_TIMEOUT_MS: 4,
    channel: null,
    afterMessage: [],

    sleep: function(ms, wakeUp) {
      var wake = TalvenWeb.suspend(wakeUp);
      if (ms >= TalvenWeb.NESTED_TIMEOUT_MS) {
        var until = TalvenWeb.ticks() + ms;
        var untilTicks = function() {
          if (TalvenWeb.ticks() >= until) {
            wake();
            return;
          }
          var left = TalvenWeb.hiddenSince === null ? until - TalvenWeb.exactTicks() : 250;
          setTimeout(untilTicks, Math.max(1, Math.round(left)));
        };
        untilTicks();
        return;
      }
      if (!TalvenWeb.channel) {
        TalvenWeb.channel = new MessageChannel();
        TalvenWeb.channel.port1.onmessage = function() { TalvenWeb.afterMessage.shift()(); };
      }
      TalvenWeb.afterMessage.push(function() { setTimeout(wake, ms); });
      TalvenWeb.channel.port2.postMessage(0);
    },

    // Until the browser draws its next frame (it calls the function just
    // before), as a desktop's SDL_Flip does with vsync on. After many frames
    // that showed nothing new (the title at rest), a longer wait that any
    // key, touch or click cuts short: the page then costs next to nothing.
    STILL_FRAMES: 30,
    STILL_WAIT_MS: 100,
    stillFrames: 0,
    wakeStill: null,

    waitForDisplay: function(wakeUp) {
      var wake = TalvenWeb.suspend(wakeUp);
      if (TalvenWeb.stillFrames < TalvenWeb.STILL_FRAMES) {
        requestAnimationFrame(wake);
        return;
      }
      var timer = setTimeout(function() { TalvenWeb.wakeStill(); }, TalvenWeb.STILL_WAIT_MS);
      TalvenWeb.wakeStill = function() {
        TalvenWeb.wakeStill = null;
        clearTimeout(timer);
        wake();
      };
    },

    // A press of the page's input: the next frame comes at the display's pace.
    inputArrived: function() {
      TalvenWeb.stillFrames = 0;
      if (TalvenWeb.wakeStill) TalvenWeb.wakeStill();
    },

    // The game draws into a canvas of its own; a frame reaches the page's
    // canvas only when it differs from the one shown, so a still picture
    // costs the browser no drawing at all. Returns whether it did.
    shown: null,
    showFrame: function() {
      var source = Module['canvas'];
      var target = Module['talvenScreen'];
      if (!target) return true;
      var pixels = new Uint32Array(source.getContext('2d').getImageData(0, 0, source.width, source.height).data.buffer);
      var shown = TalvenWeb.shown;
      if (shown && shown.length == pixels.length) {
        var same = true;
        for (var i = 0; i < pixels.length; i++) {
          if (pixels[i] !== shown[i]) {
            same = false;
            break;
          }
        }
        if (same) return false;
      }
      TalvenWeb.shown = pixels;
      target.getContext('2d').drawImage(source, 0, 0);
      return true;
    },

    // main's return, after it has slept at least once, reaches no caller:
    // this takes its status and ends the program as the desktop's normal exit
    // does, running the exit handler.
    watchMain: function() {
      if (Asyncify.asyncPromiseHandlers) return;
      Asyncify.asyncPromiseHandlers = {
        resolve: function(status) { exit(status); },
        reject: function(error) { throw error; },
      };
    },

    // Leaving the page is closing the window: the game gets its quit request
    // and runs to its end at once (saving a game in progress on the way),
    // since nothing that waits for a timer runs once the page has gone.
    leave: function() {
      if (!TalvenWeb.wakeGame) return;
      TalvenWeb.leaving = true;
      SDL.events.push({ type: 'unload' });  // SDL_QUIT
      TalvenWeb.wakeGame();
    },

    // --- Sound ---------------------------------------------------------------

    // Browsers let sound start only from a gesture they accept (a tap's end,
    // a click, a key; not a touch's start nor a pad's button). The page calls
    // this from each; it resolves to whether sound runs.
    startSound: function() {
      var context = SDL.audioContext;
      if (!context) return Promise.resolve(false);
      if (TalvenWeb.soundResting) return Promise.resolve(true);
      if (context.state != 'suspended') return Promise.resolve(context.state == 'running');
      return context.resume().then(function() { return context.state == 'running'; },
                                   function() { return false; });
    },

    soundWaiting: function() {
      return !!SDL.audioContext && SDL.audioContext.state != 'running' && !TalvenWeb.soundResting;
    },

    // A running audio context costs the browser a steady share of a core
    // even in silence, so it rests once no effect has started for a while,
    // and the next effect wakes it (the page may: it has been allowed to
    // play once).
    SOUND_REST_MS: 5000,
    soundResting: false,
    soundRestTimer: null,

    soundPlayed: function() {
      var context = SDL.audioContext;
      if (!context) return;
      if (TalvenWeb.soundResting) {
        TalvenWeb.soundResting = false;
        context.resume();
      }
      clearTimeout(TalvenWeb.soundRestTimer);
      TalvenWeb.soundRestTimer = setTimeout(function() {
        if (context.state != 'running') return;
        TalvenWeb.soundResting = true;
        context.suspend();
      }, TalvenWeb.SOUND_REST_MS);
    },

    // --- The handheld's buttons ------------------------------------------------

    // A press of one of the handheld's buttons, by its number, as a pad's
    // press reaches the game: a button press of joystick 0.
    pressButton: function(button) {
      SDL.events.push({ type: 'joystick_button_down', index: 0, button: button });
      TalvenWeb.inputArrived();
    },

    // --- Game pads ----------------------------------------------------------

    // A pad in the browser's standard layout, by the layout's button numbers,
    // mapped onto the handheld's buttons as the desktop maps a game
    // controller: the face buttons by position, shoulders, Back and Start,
    // the d-pad. Other buttons (triggers, stick presses, the guide) set none.
    STANDARD_TO_HANDHELD: [14, 13, 12, 15, 10, 11, -1, -1, 9, 8, -1, -1, 0, 4, 2, 6, -1],

    handheldButton: function(pad, button) {
      if (pad.mapping != 'standard') return button;  // its own numbers, as the handheld's joystick
      var handheld = TalvenWeb.STANDARD_TO_HANDHELD[button];
      return handheld === undefined ? -1 : handheld;
    },

    connectedPads: function() {
      return Array.prototype.filter.call(SDL.getGamepads(), function(pad) { return pad && pad.connected; });
    },

    // Button presses of every connected pad become presses of joystick 0.
    // A pad first seen starts with no button down, so the press with which a
    // browser reveals a pad counts.
    pollPads: function() {
      TalvenWeb.connectedPads().forEach(function(pad) {
        var down = TalvenWeb.pads[pad.index] || [];
        for (var i = 0; i < pad.buttons.length; i++) {
          var pressed = SDL.getJoystickButtonState(pad.buttons[i]);
          var button = TalvenWeb.handheldButton(pad, i);
          if (pressed && !down[i] && button >= 0) {
            TalvenWeb.pressButton(button);
            if (Module['onPadPress']) Module['onPadPress']();
          }
          down[i] = pressed;
        }
        TalvenWeb.pads[pad.index] = down;
        TalvenWeb.pollStick(pad);
      });
    },

    // The left stick moves as the d-pad: a push past PUSH along an axis is
    // one press of that direction; the stick must come back within RELEASE
    // before it presses again, and coming back presses nothing.
    STICK_PUSH: 0.5,
    STICK_RELEASE: 0.3,

    stickDirection: function(value, was) {
      if (value >= TalvenWeb.STICK_PUSH) return 1;
      if (value <= -TalvenWeb.STICK_PUSH) return -1;
      if (Math.abs(value) < TalvenWeb.STICK_RELEASE) return 0;
      return was;
    },

    pollStick: function(pad) {
      if (pad.mapping != 'standard' || pad.axes.length < 2) return;
      var was = TalvenWeb.sticks[pad.index] || [0, 0];
      var names = [['Left', 'Right'], ['Up', 'Down']];  // negative, positive per axis
      var now = [0, 1].map(function(axis) {
        var direction = TalvenWeb.stickDirection(pad.axes[axis], was[axis]);
        if (direction != 0 && direction != was[axis]) {
          TalvenWeb.pressButton(TalvenWeb.HANDHELD_BUTTONS[names[axis][direction > 0 ? 1 : 0]]);
          if (Module['onPadPress']) Module['onPadPress']();
        }
        return direction;
      });
      TalvenWeb.sticks[pad.index] = now;
    },
  },

  // Mends: SDL_Delay(1) lasting 4 ms or more (nested timeouts), which drew
  // every play frame out past its 60 ms; see TalvenWeb.sleep. It also lets the
  // page end the game at once when it goes away.
  SDL_Delay__deps: ['$TalvenWeb', '$Asyncify'],
  SDL_Delay: function(ms) {
    // (A call that is being resumed must still reach handleSleep, which
    // finishes the resumption.) A sleep skipped while the page goes away
    // still moves the game's clock on, which stands still in a hidden page:
    // a wait for the end of a frame ends.
    if (TalvenWeb.leaving && Asyncify.state == Asyncify.State.Normal) {
      TalvenWeb.skippedMs += ms;
      return;
    }
    TalvenWeb.state.running = true;
    TalvenWeb.watchMain();
    Asyncify.handleSleep(function(wakeUp) { TalvenWeb.sleep(ms, wakeUp); });
  },

  // The game's clock (see TalvenWeb.ticks): emscripten's counts on Date.now.
  SDL_GetTicks__deps: ['$TalvenWeb'],
  SDL_GetTicks: function() {
    return TalvenWeb.ticks();
  },

  // Mends: SDL_DisplayFormat is missing (a link error). Every surface here
  // already has the screen's format, so the conversion is a copy.
  SDL_DisplayFormat__deps: ['SDL_ConvertSurface'],
  SDL_DisplayFormat: function(surface) {
    return _SDL_ConvertSurface(surface, 0, 0);
  },

  // Mends: SDL_FillRect paints the colour with its alpha byte, so colour 0
  // (black, as the game-over dissolve uses it) painted nothing. The game's
  // surfaces have no alpha: the fill is opaque.
  SDL_FillRect__deps: ['$SDL'],
  SDL_FillRect: function(surface, rect, color) {
    var surfaceData = SDL.surfaces[surface];
    var area = rect ? SDL.loadRect(rect)
                    : { x: 0, y: 0, w: surfaceData.width, h: surfaceData.height };
    if (surfaceData.clipRect) area = SDL.intersectionOfRects(surfaceData.clipRect, area);
    var context = surfaceData.ctx;
    context.save();
    context.fillStyle = 'rgb(' + (color & 0xff) + ',' + ((color >> 8) & 0xff) + ',' + ((color >> 16) & 0xff) + ')';
    context.fillRect(area.x, area.y, area.w, area.h);
    context.restore();
    return 0;
  },

  // Mends: emscripten's SDL_Flip returns at once, so the title menu drew
  // hundreds of frames a second where the browser shows one each time it
  // draws the page, and kept a core busy. SDL_Flip waits for that moment, as
  // the desktop's does with vsync (which the desktop launcher turns on); a
  // play frame still lasts its 60 ms, of which the wait takes a part. While
  // the page is hidden the browser draws nothing and the game waits. The
  // frame reaches the page only when it changed (TalvenWeb.showFrame). It
  // also notes when each frame was shown, for the pacing probe.
  SDL_Flip__deps: ['$TalvenWeb', '$Asyncify'],
  SDL_Flip: function() {
    if (Asyncify.state == Asyncify.State.Normal) {
      var changed = TalvenWeb.showFrame();
      TalvenWeb.stillFrames = changed ? 0 : TalvenWeb.stillFrames + 1;
      var probe = TalvenWeb.probe;
      if (probe) {
        var now = performance.now();
        if (probe.firstFlipMs === null) probe.firstFlipMs = now;
        probe.flips.push(now);
        if (probe.flips.length > TalvenWeb.FLIP_HISTORY) probe.flips.shift();
        probe.flipCount++;
        if (changed) probe.framesDrawn++;
      }
      if (TalvenWeb.leaving) return 0;
    }
    Asyncify.handleSleep(TalvenWeb.waitForDisplay);
    return 0;
  },

  // Mends: Mix_QuerySpec throws "TODO", which ended the program at start-up.
  // It reports what Mix_OpenAudio was given.
  Mix_QuerySpec__deps: ['$SDL'],
  Mix_QuerySpec: function(frequency, format, channels) {
    if (frequency) HEAP32[frequency >> 2] = SDL.mixerFrequency;
    if (format) HEAP16[format >> 1] = SDL.mixerFormat;
    if (channels) HEAP32[channels >> 2] = SDL.mixerNumChannels;
    return 1;
  },

  // Mends: Mix_PlayChannelTimed left the effect already on the channel
  // playing, so effects overlapped instead of cutting each other off. The
  // time limit stays ignored (the game always plays effects whole). It also
  // wakes the sound that rests between effects (TalvenWeb.soundPlayed).
  Mix_PlayChannelTimed__deps: ['$TalvenWeb', 'Mix_HaltChannel', 'Mix_PlayChannel'],
  Mix_PlayChannelTimed: function(channel, chunk, loops) {
    TalvenWeb.soundPlayed();
    if (channel >= 0) _Mix_HaltChannel(channel);
    return _Mix_PlayChannel(channel, chunk, loops);
  },

  // Mends: SDL_NumJoysticks counted the empty slots that browsers list even
  // with no pad at all, and SDL_JoystickOpen(0) then returned NULL, so the
  // game ended with status -3 before its first frame. Only connected pads
  // count, and button presses come from every pad, also from one that the
  // browser reveals only after start-up; see TalvenWeb.pollPads.
  SDL_NumJoysticks__deps: ['$TalvenWeb'],
  SDL_NumJoysticks: function() {
    return TalvenWeb.connectedPads().length;
  },

  // A handle for the index-th connected pad (its presses come through
  // TalvenWeb.pollPads, whatever is opened).
  SDL_JoystickOpen__deps: ['$TalvenWeb'],
  SDL_JoystickOpen: function(index) {
    return index >= 0 && index < TalvenWeb.connectedPads().length ? index + 1 : 0;
  },
};

mergeInto(LibraryManager.library, TalvenWebLibrary);
