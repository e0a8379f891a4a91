// SPDX-License-Identifier: MIT
// The game's rules and play picture, built to WebAssembly
// (vorlen-player.wasm), loaded for the page's other scripts. The module
// stands alone: it needs from the page only the few system calls its C
// library makes, given here, and nothing is evaluated from text, so the
// page's policy may allow scripts from its own site alone with
// 'wasm-unsafe-eval'.
//
//   vorlenModule.load(url) -> Promise of a module object:
//     m.call.NAME(...)        the module's functions (web/src/module_exports.cpp)
//     m.put(uint8array)       bytes copied into the module: their address
//     m.release(address)      frees them
//     m.text(), m.errors()    the module's last text and error text
//     m.pixels(address)       640x480 RGBA bytes at an address, as a view
"use strict";

var vorlenModule = (function () {
    var WASI_EBADF = 8;
    var WASI_ESPIPE = 70;

    function load(url) {
        var memory = null;
        var exports = null;
        // What the C library asks of its system: the clock (the rules read it
        // once as a game starts, before the recorded seed replaces it),
        // writes to standard output and error (none are made; they are
        // dropped), and the end of the program (never reached).
        var imports = {
            env: {
                emscripten_notify_memory_growth: function () {}
            },
            wasi_snapshot_preview1: {
                clock_time_get: function (id, precision, at) {
                    var ns = BigInt(Date.now()) * 1000000n;
                    new DataView(memory.buffer).setBigUint64(at, ns, true);
                    return 0;
                },
                fd_write: function (fd, iovs, count, written) {
                    var view = new DataView(memory.buffer);
                    var total = 0;
                    for (var i = 0; i < count; i++)
                        total += view.getUint32(iovs + 8 * i + 4, true);
                    view.setUint32(written, total, true);
                    return 0;
                },
                fd_seek: function () {
                    return WASI_ESPIPE;
                },
                fd_close: function () {
                    return WASI_EBADF;
                },
                proc_exit: function (status) {
                    throw new Error("the player's module stopped with status " + status);
                }
            }
        };
        return fetch(url).then(function (response) {
            if (!response.ok)
                throw new Error("cannot fetch " + url + ": " + response.status);
            return response.arrayBuffer();
        }).then(function (bytes) {
            return WebAssembly.instantiate(bytes, imports);
        }).then(function (result) {
            exports = result.instance.exports;
            memory = exports.memory;
            exports._initialize();
            return wrap(exports, memory);
        });
    }

    function decodeText(memory, address, size) {
        return new TextDecoder("utf-8").decode(new Uint8Array(memory.buffer, address, size));
    }

    function wrap(exports, memory) {
        return {
            call: exports,
            put: function (bytes) {
                var address = exports.vorlen_alloc(bytes.length);
                if (!address)
                    throw new Error("the player's module has no room for " + bytes.length + " bytes");
                // The memory may have grown: a fresh view every time.
                new Uint8Array(memory.buffer, address, bytes.length).set(bytes);
                return address;
            },
            release: function (address) {
                exports.vorlen_free(address);
            },
            text: function () {
                return decodeText(memory, exports.vorlen_text(), exports.vorlen_text_size());
            },
            errors: function () {
                return decodeText(memory, exports.vorlen_errors(), exports.vorlen_errors_size());
            },
            pixels: function (address) {
                return new Uint8ClampedArray(memory.buffer, address, 640 * 480 * 4);
            },
            // A NUL-ended UTF-8 copy of a string, for the functions that take a name.
            putText: function (string) {
                var utf8 = new TextEncoder().encode(string);
                var withEnd = new Uint8Array(utf8.length + 1);
                withEnd.set(utf8);
                return this.put(withEnd);
            }
        };
    }

    return { load: load };
})();
