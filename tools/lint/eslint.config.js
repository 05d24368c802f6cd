// ESLint's recommended rules for the page's JavaScript, as the lint check
// (scripts/checks/11-lint.sh) runs them from the repository's root:
//   tools/lint/node_modules/.bin/eslint -c tools/lint/eslint.config.js
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["web/**/*.js", "tests/web/**/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      globals: { ...globals.browser },
    },
  },
  {
    // A library that emscripten links into its own output (--js-library):
    // its functions see emscripten's runtime, which is not the page's.
    files: ["web/talven_web.js"],
    languageOptions: {
      globals: {
        mergeInto: "readonly",
        LibraryManager: "readonly",
        Module: "readonly",
        SDL: "readonly",
        FS: "readonly",
        IDBFS: "readonly",
        PATH_FS: "readonly",
        Asyncify: "readonly",
        callUserCallback: "readonly",
        TalvenWeb: "readonly",
        HEAPU8: "readonly",
        HEAP8: "readonly",
        HEAP16: "readonly",
        HEAP32: "readonly",
        HEAPU32: "readonly",
        UTF8ToString: "readonly",
        stringToUTF8: "readonly",
        _free: "readonly",
        _malloc: "readonly",
        addOnPreRun: "readonly",
        addRunDependency: "readonly",
        removeRunDependency: "readonly",
        exit: "readonly",
        makeSetValue: "readonly",
        _SDL_ConvertSurface: "readonly",
        _Mix_HaltChannel: "readonly",
        _Mix_PlayChannel: "readonly",
      },
    },
    rules: {
      // Its functions stand in for C functions and keep their parameters,
      // used or not.
      "no-unused-vars": ["error", { args: "none" }],
    },
  },
];
