// The page: picks one of the programs, runs it as a WebAssembly module, shows
// its screen on the canvas, keeps its pace at the display's refresh and hands
// it the keys. The program decides what is shown and which key is which; the
// page draws what it is given and forwards the browser's events.
//
// One job a module: screen.js draws, pace.js keeps the frame rate, run.js is
// one run of a program, keys.js the keyboard and the touch keys, controls.js
// the controls, captures.js the screenshot and the recording, page.js the
// rest of the page.

import { Page } from './page.js';

window.plasmaPage = new Page();
