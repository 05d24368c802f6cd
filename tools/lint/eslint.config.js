// ESLint's recommended rules for the page's JavaScript, as the lint check
// (scripts/checks/11-lint.sh) runs them from the repository's root:
//   tools/lint/node_modules/.bin/eslint -c tools/lint/eslint.config.js
import js from "@eslint/js";
import globals from "globals";

// What emscripten's JavaScript libraries see when linked with the game.
const emscriptenLibrary = Object.fromEntries([
  "mergeInto", "LibraryManager", "Module", "TalvenWeb", "SDL", "FS", "IDBFS", "PATH_FS", "Asyncify",
  "callUserCallback", "addOnPreRun", "addRunDependency", "removeRunDependency", "exit",
  "HEAP16", "HEAP32", "_SDL_ConvertSurface", "_Mix_HaltChannel", "_Mix_PlayChannel",
].map((name) => [name, "writable"]));

export default [
  js.configs.recommended,
  {
    files: ["web/**/*.js", "tests/web/**/*.js"],
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.browser } },
  },
  { files: ["web/talven_web.js"], languageOptions: { globals: emscriptenLibrary } },
  { files: ["web/page.js"], languageOptions: { globals: { Module: "writable" } } },
  { files: ["web/sw.js"], languageOptions: { globals: { ...globals.serviceworker } } },
];
