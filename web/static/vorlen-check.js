// SPDX-License-Identifier: MIT
// "Check a replay file": the file a visitor picks is checked in the browser
// by the game's own checker (vorlen-module.js), nothing sent anywhere, and
// each game's line shown as `vorlen --check-replay FILE` prints it. The
// page it runs on (web/README.md):
//
//   <form id="check-form" data-assets="/static/">   where vorlen-player.wasm is
//     <input type="file" id="check-file" accept=".vrp">
//     <pre id="check-output"></pre>      the lines of standard output
//     <pre id="check-reasons"></pre>     the reasons of any mismatch (optional)
//   </form>
"use strict";

(function () {
    // The largest file the checker reads (MAX_REPLAY_FILE_BYTES of the
    // replay format): anything larger is refused before it is read.
    var MAX_FILE_BYTES = 64 * 1024 * 1024;

    var form = document.getElementById("check-form");
    var input = document.getElementById("check-file");
    var output = document.getElementById("check-output");
    var reasons = document.getElementById("check-reasons");
    if (!form || !input || !output)
        return;
    var assets = form.dataset.assets || "/static/";
    var loading = null;

    function module() {
        if (!loading)
            loading = vorlenModule.load(assets + "vorlen-player.wasm");
        return loading;
    }

    function show(out, err) {
        output.textContent = out;
        if (reasons)
            reasons.textContent = err;
        form.dataset.checked = "true";
    }

    function check(file) {
        form.dataset.checked = "false";
        if (file.size > MAX_FILE_BYTES) {
            show("", "vorlen: cannot read replay " + file.name + ": the file is too large to be a replay\n");
            return;
        }
        show("checking " + file.name + "\u2026", "");
        form.dataset.checked = "false";
        Promise.all([module(), file.arrayBuffer()]).then(function (parts) {
            var m = parts[0];
            var bytes = new Uint8Array(parts[1]);
            var name = m.putText(file.name);
            var data = m.put(bytes);
            try {
                m.call.vorlen_check(name, data, bytes.length);
            } finally {
                m.release(data);
                m.release(name);
            }
            show(m.text(), m.errors());
        }).catch(function (error) {
            show("", "cannot check " + file.name + " here: " + error.message + "\n");
        });
    }

    // Nothing to send: the form checks what is picked, as it is picked.
    form.addEventListener("submit", function (event) {
        event.preventDefault();
        if (input.files.length > 0)
            check(input.files[0]);
    });
    input.addEventListener("change", function () {
        if (input.files.length > 0)
            check(input.files[0]);
    });
})();
