# The embedded file map: every key with its source, in one place. The files
# of frontend/ are the shell's own; the xterm.js files and the font come from the npm
# packages pinned by package-lock.json and are read from node_modules at build time.

set(ORVEL_FRONTEND_DIR "${ORVEL_REPO_ROOT}/frontend" CACHE PATH "The front end to embed")
set(ORVEL_NODE_MODULES_DIR "${ORVEL_REPO_ROOT}/node_modules" CACHE PATH
    "node_modules with the pinned npm packages (npm ci at the repository root)")

set(_fe "${ORVEL_FRONTEND_DIR}")
set(_nm "${ORVEL_NODE_MODULES_DIR}")
# vazirmatn 33.0.3: the variable font; both keys serve the same bytes.
set(_font "${_nm}/vazirmatn/fonts/webfonts/Vazirmatn[wght].woff2")

set(ORVEL_EMBEDDED_FILES
  "/index.html"          "${_fe}/index.html"
  "/app.js"              "${_fe}/app.js"
  "/words.js"            "${_fe}/words.js"
  "/settings.js"         "${_fe}/settings.js"
  "/text_input.js"       "${_fe}/text_input.js"
  "/tabs_panes.js"       "${_fe}/tabs_panes.js"
  "/keys_menus.js"       "${_fe}/keys_menus.js"
  "/style.css"           "${_fe}/style.css"
  "/splash.html"         "${_fe}/splash.html"
  "/favicon.ico"         "${_fe}/favicon.ico"
  "/icon.png"            "${_fe}/icon.png"
  "/icon.svg"            "${_fe}/icon.svg"
  "/orvel-logo.svg"      "${_fe}/orvel-logo.svg"
  "/orvel-logo-180.png"  "${_fe}/orvel-logo-180.png"
  "/vazirmatn.woff2"     "${_font}"
  "/vazirmatn-var.woff2" "${_font}"
  "/vendor/xterm/xterm.js"           "${_nm}/@xterm/xterm/lib/xterm.js"
  "/vendor/xterm/xterm.css"          "${_nm}/@xterm/xterm/css/xterm.css"
  "/vendor/xterm/LICENSE"            "${_nm}/@xterm/xterm/LICENSE"
  "/vendor/xterm/addon-fit.js"       "${_nm}/@xterm/addon-fit/lib/addon-fit.js"
  "/vendor/xterm/addon-search.js"    "${_nm}/@xterm/addon-search/lib/addon-search.js"
  "/vendor/xterm/addon-web-links.js" "${_nm}/@xterm/addon-web-links/lib/addon-web-links.js"
  "/vendor/xterm/addon-unicode11.js" "${_nm}/@xterm/addon-unicode11/lib/addon-unicode11.js"
)

# The scripts whose hashes the map carries, in this order.
set(ORVEL_EMBEDDED_SCRIPT_HASHES
  "/app.js"
  "/vendor/xterm/addon-web-links.js"
  "/vendor/xterm/addon-search.js"
  "/vendor/xterm/addon-fit.js"
  "/vendor/xterm/xterm.js"
)

unset(_fe)
unset(_nm)
unset(_font)
