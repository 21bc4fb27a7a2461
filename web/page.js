// The page: a file opened or dropped and played, the microphone, a tab's or
// the system's sound, full screen and the keys of `kelvane play`; the canvas
// at the device's pixel ratio. Every failure is told in one sentence.
import { Kelvane, KelvaneError, webAssemblySupported } from './kelvane.js';

const body = document.body;
const canvas = document.getElementById('display');
const media = document.getElementById('media');
const fileInput = document.getElementById('file');
const playButton = document.getElementById('play');
const seek = document.getElementById('seek');
const timeText = document.getElementById('time');
const microphoneButton = document.getElementById('microphone');
const sharedButton = document.getElementById('shared');
const fullscreenButton = document.getElementById('fullscreen');
const message = document.getElementById('message');

let kelvane = null;
let stream = null;
let fileUrl = null;
let fileName = '';

function setState(state) {
  body.dataset.state = state;
  playButton.textContent = state === 'playing' ? 'Pause' : 'Play';
  wake();
}

function tell(sentence) {
  message.textContent = sentence;
  message.hidden = false;
}

function clearMessage() {
  message.hidden = true;
  message.textContent = '';
}

function failed(sentence) {
  tell(sentence);
  setState('error');
}

function clock(seconds) {
  if (!Number.isFinite(seconds)) return '–:––';
  const whole = Math.floor(seconds);
  const minutes = Math.floor(whole / 60);
  const hours = Math.floor(minutes / 60);
  const ss = String(whole % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes % 60).padStart(2, '0')}:${ss}` : `${minutes}:${ss}`;
}

// The display, made once; its sound source changes.
async function display(source) {
  await kelvane.ready;
  await kelvane.setSource(source);
  await kelvane.start();
}

function stopStream() {
  if (stream) for (const track of stream.getTracks()) track.stop();
  stream = null;
}

async function openFile(file) {
  if (!file) return;
  clearMessage();
  stopStream();
  if (fileUrl) URL.revokeObjectURL(fileUrl);
  fileName = file.name;
  fileUrl = URL.createObjectURL(file);
  setState('loading');
  media.src = fileUrl;
  try {
    await display(media);
    await media.play();
  } catch (error) {
    // A file the browser cannot decode is told by the media element's error.
    if (media.error || (error && error.name === 'NotSupportedError')) return;
    reportError(error);
  }
}

function reportError(error) {
  if (error instanceof KelvaneError && error.kind === 'no-webassembly') {
    failed('This browser cannot run WebAssembly, which Kelvane needs.');
  } else if (error instanceof KelvaneError && error.kind === 'load') {
    failed('Kelvane could not be loaded: reload the page to try again.');
  } else if (error && error.name === 'NotAllowedError' && body.dataset.state === 'loading') {
    failed('The browser would not start the sound: press Play.');
    setState('paused');
  } else {
    failed(`Something went wrong: ${error && error.message ? error.message : error}.`);
  }
}

media.addEventListener('error', () => {
  if (!media.src || media.src !== fileUrl) return;
  failed(`This file cannot be played: the browser cannot decode “${fileName}”.`);
  playButton.disabled = true;
  seek.disabled = true;
});
media.addEventListener('loadedmetadata', () => {
  seek.max = Number.isFinite(media.duration) ? media.duration : 0;
  seek.disabled = !Number.isFinite(media.duration);
  playButton.disabled = false;
});
media.addEventListener('playing', () => setState('playing'));
media.addEventListener('pause', () => {
  if (body.dataset.state === 'playing') setState('paused');
});
media.addEventListener('ended', () => setState('paused'));
media.addEventListener('timeupdate', () => {
  if (document.activeElement !== seek) seek.value = media.currentTime;
  timeText.textContent = `${clock(media.currentTime)} / ${clock(media.duration)}`;
});

function togglePlay() {
  if (!fileUrl || media.error) return;
  if (media.paused) {
    media.play().catch(reportError);
    if (kelvane) kelvane.start().catch(reportError);
  } else {
    media.pause();
  }
}

function seekBy(seconds) {
  if (!fileUrl || media.error || !Number.isFinite(media.duration)) return;
  media.currentTime = Math.min(Math.max(0, media.currentTime + seconds), media.duration);
}

async function listenTo(getStream, denied, missing) {
  clearMessage();
  let taken;
  try {
    taken = await getStream();
  } catch (error) {
    if (error && (error.name === 'NotAllowedError' || error.name === 'SecurityError')) failed(denied);
    else if (error && error.name === 'NotFoundError') failed(missing);
    else failed(`The sound could not be opened: ${error && error.message ? error.message : error}.`);
    return;
  }
  if (taken.getAudioTracks().length === 0) {
    for (const track of taken.getTracks()) track.stop();
    failed(missing);
    return;
  }
  media.pause();
  stopStream();
  stream = taken;
  // The screen's picture is not needed: only its sound.
  for (const track of stream.getVideoTracks()) track.stop();
  try {
    await display(stream);
    setState('listening');
  } catch (error) {
    reportError(error);
  }
}

microphoneButton.addEventListener('click', () =>
  listenTo(
    () => navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } }),
    'The microphone was not allowed: allow it for this page to listen to it.',
    'No microphone was found.'));

if (navigator.mediaDevices && typeof navigator.mediaDevices.getDisplayMedia === 'function') {
  sharedButton.addEventListener('click', () =>
    listenTo(
      () => navigator.mediaDevices.getDisplayMedia({ video: true, audio: true, systemAudio: 'include' }),
      'Sharing was not allowed, so there is no sound to show.',
      'The shared tab or screen gave no sound: choose a tab and tick “Share tab audio”.'));
} else {
  sharedButton.hidden = true;
}
if (!navigator.mediaDevices || typeof navigator.mediaDevices.getUserMedia !== 'function') microphoneButton.hidden = true;

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => tell('This browser would not go full screen.'));
}

fileInput.addEventListener('change', () => openFile(fileInput.files[0]));
playButton.addEventListener('click', togglePlay);
fullscreenButton.addEventListener('click', toggleFullscreen);
seek.addEventListener('input', () => {
  media.currentTime = Number(seek.value);
});
canvas.addEventListener('dblclick', toggleFullscreen);

// Keys as in `kelvane play`; the browser's own Escape leaves full screen.
window.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const actions = {
    ' ': togglePlay,
    ArrowLeft: () => seekBy(-5),
    ArrowRight: () => seekBy(5),
    ArrowDown: () => seekBy(-30),
    ArrowUp: () => seekBy(30),
    Home: () => seekBy(-Infinity),
    f: toggleFullscreen,
    F: toggleFullscreen,
    F11: toggleFullscreen,
    Escape: () => document.fullscreenElement && document.exitFullscreen(),
  };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
}, { capture: true });

// A file dropped anywhere on the page.
window.addEventListener('dragover', (event) => {
  event.preventDefault();
  body.classList.add('dragging');
});
window.addEventListener('dragleave', () => body.classList.remove('dragging'));
window.addEventListener('drop', (event) => {
  event.preventDefault();
  body.classList.remove('dragging');
  const file = event.dataTransfer && event.dataTransfer.files[0];
  if (file) openFile(file);
});

// The controls fade while the picture plays and nothing moves.
let quietTimer = 0;
function wake() {
  body.classList.remove('quiet');
  clearTimeout(quietTimer);
  quietTimer = setTimeout(() => {
    if (body.dataset.state === 'playing' || body.dataset.state === 'listening') body.classList.add('quiet');
  }, 2500);
}
for (const name of ['pointermove', 'pointerdown', 'keydown']) window.addEventListener(name, wake);

if (!webAssemblySupported()) {
  failed('This browser cannot run WebAssembly, which Kelvane needs.');
} else {
  // The module loads at once, so that the canvas shows the display at rest.
  kelvane = new Kelvane(canvas);
  // Within reach of the console, and of the tests.
  window.kelvane = kelvane;
  kelvane.ready.then(() => {
    kelvane.drawFrame(new Int8Array(512), new Int8Array(512));
    body.dataset.module = kelvane.moduleName;
  }, reportError);
}
