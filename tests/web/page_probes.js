// Injected by the browser check before the page's own scripts: it watches the
// page's sound from outside the game and stands in for a game pad.
(() => {
  const probe = window.talvenCheck = { audioContexts: [], soundsStarted: 0, mostAtOnce: 0 };

  // Every AudioContext the page makes, to see when sound may start.
  const PageAudioContext = window.AudioContext;
  window.AudioContext = class extends PageAudioContext {
    constructor(...options) {
      super(...options);
      probe.audioContexts.push(this);
    }
  };

  // How many copies of one sound play at the same time: an effect started on
  // a channel cuts off the one playing there, and each effect has a channel
  // of its own, so never more than one.
  const playing = new Map();  // decoded sound -> copies playing now
  const source = AudioBufferSourceNode.prototype;
  const start = source.start;
  const stop = source.stop;
  function ended(node) {
    if (!node.talvenPlaying) return;
    node.talvenPlaying = false;
    playing.set(node.buffer, playing.get(node.buffer) - 1);
  }
  source.start = function(...args) {
    probe.soundsStarted++;
    this.talvenPlaying = true;
    const copies = (playing.get(this.buffer) || 0) + 1;
    playing.set(this.buffer, copies);
    probe.mostAtOnce = Math.max(probe.mostAtOnce, copies);
    this.addEventListener('ended', () => ended(this));
    return start.apply(this, args);
  };
  source.stop = function(...args) {
    ended(this);
    return stop.apply(this, args);
  };

  // A pad in the standard layout that the browser reveals only when the check
  // says so (browsers show a pad once one of its buttons is pressed), in the
  // second of four slots as browsers list them.
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'check pad (STANDARD GAMEPAD)', index: 1, connected: true, mapping: 'standard',
                timestamp: 0, axes: [0, 0, 0, 0], buttons };
  let revealed = false;
  probe.pad = {
    press(button) {
      revealed = true;
      Object.assign(buttons[button], { pressed: true, touched: true, value: 1 });
      pad.timestamp++;
    },
    release(button) {
      Object.assign(buttons[button], { pressed: false, touched: false, value: 0 });
      pad.timestamp++;
    },
    axis(axis, value) {
      revealed = true;
      pad.axes[axis] = value;
      pad.timestamp++;
    },
  };
  navigator.getGamepads = () => [null, revealed ? pad : null, null, null];
})();
