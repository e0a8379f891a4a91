// SPDX-License-Identifier: MIT
// The player of a recorded game: plays it again from its seed and keys with
// the game's own rules, in WebAssembly (vorlen-module.js), at 60 ticks a
// second, draws each tick as the game draws it, and holds it to its record
// as it goes. The page it runs on (web/README.md has the whole contract):
//
//   <canvas id="game" width="640" height="480"
//           data-replay="/games/ID.vrp"   the replay file (required)
//           data-game="1"                 which of its games (default 1)
//           data-assets="/static/"></canvas>   where vorlen-player.wasm,
//                                          bmp/ and wav/ are (default /static/)
//   <div id="controls"></div>             filled with the controls here
//   <p id="verdict">...</p>               what the check found
//
// The address may carry ?t=N: the game opens at tick N, paused.
// Keys: SPACE plays and pauses, the left and right arrows step a tick.
"use strict";

(function () {
    var TICKS_PER_SECOND = 60;
    var TEXT_EVERY = 15;  // ticks between updates of the texts while playing
    var SPEEDS = [1, 2, 4, 8];
    var W = 640;
    var H = 480;

    var canvas = document.getElementById("game");
    if (!canvas || !canvas.dataset.replay)
        return;
    var verdict = document.getElementById("verdict");
    var controls = document.getElementById("controls");
    var assets = canvas.dataset.assets || "/static/";
    var gameNumber = parseInt(canvas.dataset.game || "1", 10);
    var context = canvas.getContext("2d");

    var m = null;              // the module
    var ticks = 0;             // the ticks recorded
    var tick = 0;              // the tick shown
    var playing = false;
    var speed = 1;
    var anchorTick = 0;        // the tick and the time playing was counted from
    var anchorTime = 0;
    var scheduled = false;
    var firstDifference = -1;  // the earliest tick seen to part from the record
    var proven = false;
    var checkedTo = 0;         // every tick up to this one was compared
    var firstPicture = true;
    var sound = { on: false, context: null, sweep: null, loading: false };
    var ui = {};

    function say(text) {
        setText(verdict, text);
    }

    function fetchBytes(url) {
        return fetch(url).then(function (response) {
            if (!response.ok)
                throw new Error("cannot fetch " + url + ": " + response.status + " " + response.statusText);
            return response.arrayBuffer();
        }).then(function (buffer) {
            return new Uint8Array(buffer);
        });
    }

    // Bytes handed to a module function that reads them at once, then freed.
    function withBytes(bytes, use) {
        var address = m.put(bytes);
        try {
            return use(address, bytes.length);
        } finally {
            m.release(address);
        }
    }

    function loadArt(kind, name, bytes) {
        if (withBytes(bytes, function (at, size) { return m.call.vorlen_load_art(kind, at, size); }) !== 0)
            throw new Error("cannot use " + name + ": " + m.text());
    }

    // ---- the game ---------------------------------------------------------

    // Runs `count` ticks; a catch sounds only when asked (playing at x1).
    function advance(count, audible) {
        if (count <= 0)
            return;
        var scoreBefore = m.call.vorlen_score();
        tick = m.call.vorlen_run(count);
        if (tick > checkedTo)
            checkedTo = tick;
        var d = m.call.vorlen_first_difference();
        if (d >= 0 && (firstDifference < 0 || d < firstDifference))
            firstDifference = d;
        if (m.call.vorlen_proven())
            proven = true;
        if (audible && m.call.vorlen_score() > scoreBefore)
            playSweep();
    }

    // Any tick, played again from the start when it lies behind.
    function seek(target) {
        target = Math.max(0, Math.min(ticks, target | 0));
        if (target < tick) {
            m.call.vorlen_start();
            tick = 0;
        }
        advance(target - tick, false);
        anchor();
        show();
    }

    function anchor() {
        anchorTick = tick;
        anchorTime = performance.now();
    }

    function setPlaying(on) {
        if (on && tick >= ticks)
            seek(0);
        playing = on;
        anchor();
        show();
    }

    function frame(now) {
        scheduled = false;
        if (playing) {
            var due = anchorTick + Math.floor((now - anchorTime) * TICKS_PER_SECOND * speed / 1000);
            advance(Math.min(due, ticks) - tick, speed === 1);
            if (tick >= ticks)
                playing = false;
        }
        draw();
        if (playing)
            schedule();
    }

    function schedule() {
        if (!scheduled) {
            scheduled = true;
            requestAnimationFrame(frame);
        }
    }

    function show() {
        schedule();
    }

    function draw() {
        var at = m.call.vorlen_draw();
        if (!at)
            return;
        context.putImageData(new ImageData(m.pixels(at), W, H), 0, 0);
        if (firstPicture) {
            firstPicture = false;
            performance.mark("vorlen-first-picture");
        }
        canvas.dataset.tick = String(tick);
        // While the game plays, the tick's number and the slider move a few
        // times a second: each change costs the page a layout and a paint.
        // A verdict other than "so far" shows at once.
        var settled = firstDifference >= 0 || proven;
        if (!playing || settled || tick % TEXT_EVERY === 0) {
            updateControls();
            updateVerdict();
        }
    }

    function setText(e, text) {
        if (e && e.textContent !== text)
            e.textContent = text;
    }

    function updateVerdict() {
        if (firstDifference >= 0)
            say("does not match its record from tick " + firstDifference);
        else if (proven)
            say("proven in your browser: score " + m.call.vorlen_recorded_score());
        else
            say("agrees with its record up to tick " + checkedTo + " of " + ticks);
    }

    // ---- sound --------------------------------------------------------------

    // The catch's sweep, from the game's own file; sound starts off and is
    // fetched only once the visitor turns it on.
    function toggleSound() {
        sound.on = !sound.on;
        if (sound.on && !sound.context) {
            var Context = window.AudioContext || window.webkitAudioContext;
            if (!Context) {
                sound.on = false;
                ui.sound.disabled = true;
                return;
            }
            sound.context = new Context();
            sound.loading = true;
            fetchBytes(assets + "wav/sweep_high.wav").then(function (bytes) {
                return sound.context.decodeAudioData(bytes.buffer);
            }).then(function (buffer) {
                sound.sweep = buffer;
            }).catch(function () {
                sound.on = false;
                ui.sound.disabled = true;
            }).then(function () {
                sound.loading = false;
                updateControls();
            });
        }
        if (sound.on && sound.context && sound.context.state === "suspended")
            sound.context.resume();
        updateControls();
    }

    function playSweep() {
        if (!sound.on || !sound.sweep)
            return;
        var source = sound.context.createBufferSource();
        source.buffer = sound.sweep;
        source.connect(sound.context.destination);
        source.start();
    }

    // ---- controls -----------------------------------------------------------

    function element(tag, attributes, text) {
        var e = document.createElement(tag);
        for (var name in attributes)
            e.setAttribute(name, attributes[name]);
        if (text)
            e.textContent = text;
        return e;
    }

    function buildControls() {
        if (!controls)
            return;
        ui.play = element("button", { type: "button", id: "play" }, "play");
        ui.play.addEventListener("click", function () { setPlaying(!playing); });
        controls.appendChild(ui.play);

        ui.speeds = [];
        var group = element("span", { class: "speeds", role: "group", "aria-label": "speed" });
        SPEEDS.forEach(function (s) {
            var b = element("button", { type: "button", "data-speed": String(s) }, "x" + s);
            b.addEventListener("click", function () {
                speed = s;
                anchor();
                updateControls();
            });
            ui.speeds.push(b);
            group.appendChild(b);
        });
        controls.appendChild(group);

        ui.seek = element("input", { type: "range", id: "seek", min: "0", max: String(ticks), step: "1",
                                     value: String(tick), "aria-label": "tick" });
        ui.seek.addEventListener("input", function () { seek(parseInt(ui.seek.value, 10)); });
        controls.appendChild(ui.seek);

        ui.clock = element("output", { id: "clock", "aria-live": "off" });
        controls.appendChild(ui.clock);

        ui.sound = element("button", { type: "button", id: "sound" }, "sound off");
        ui.sound.addEventListener("click", toggleSound);
        controls.appendChild(ui.sound);
    }

    function updateControls() {
        if (!ui.play)
            return;
        setText(ui.play, playing ? "pause" : "play");
        setPressed(ui.play, playing);
        ui.speeds.forEach(function (b) {
            setPressed(b, b.dataset.speed === String(speed));
        });
        if ((document.activeElement !== ui.seek || !playing) && ui.seek.value !== String(tick))
            ui.seek.value = String(tick);
        setText(ui.clock, "tick " + tick + " of " + ticks);
        setText(ui.sound, sound.on ? (sound.loading ? "sound on\u2026" : "sound on") : "sound off");
        setPressed(ui.sound, sound.on);
    }

    function setPressed(b, on) {
        var value = on ? "true" : "false";
        if (b.getAttribute("aria-pressed") !== value)
            b.setAttribute("aria-pressed", value);
    }

    // SPACE and the arrows, unless a control that takes them has the focus.
    function onKey(event) {
        var t = event.target;
        var tag = t && t.tagName;
        if (event.altKey || event.ctrlKey || event.metaKey)
            return;
        if (tag === "BUTTON" || tag === "SELECT" || tag === "TEXTAREA" ||
            (tag === "INPUT" && t !== ui.seek) || (t && t.isContentEditable))
            return;
        if (event.key === " " || event.key === "Spacebar") {
            event.preventDefault();
            setPlaying(!playing);
        } else if ((event.key === "ArrowLeft" || event.key === "ArrowRight") && t !== ui.seek) {
            event.preventDefault();
            playing = false;
            seek(tick + (event.key === "ArrowLeft" ? -1 : 1));
        }
    }

    // The largest whole number of device pixels per game pixel that fits
    // the window's width and height (at least one).
    function fit() {
        var ratio = window.devicePixelRatio || 1;
        var box = canvas.parentElement ? canvas.parentElement.clientWidth : window.innerWidth;
        var width = Math.min(box, document.documentElement.clientWidth || window.innerWidth);
        var scale = Math.max(1, Math.floor(Math.min(width * ratio / W, window.innerHeight * ratio / H)));
        // The height follows from the canvas's own 640x480 (the style's
        // height: auto), also when a window narrower than the picture
        // shrinks it.
        canvas.style.width = (W * scale / ratio) + "px";
    }

    // ---- start --------------------------------------------------------------

    function openingTick() {
        var t = new URLSearchParams(window.location.search).get("t");
        if (t === null || !/^[0-9]+$/.test(t))
            return -1;
        return Math.min(parseInt(t, 10), ticks);
    }

    function start(parts) {
        m = parts[0];
        loadArt(0, "bmp/background.bmp", parts[2]);
        loadArt(1, "bmp/icons2.bmp", parts[3]);
        loadArt(2, "bmp/font.pcx", parts[4]);
        if (withBytes(parts[1], function (at, size) { return m.call.vorlen_watch(at, size, gameNumber); }) !== 0)
            throw new Error("cannot play " + canvas.dataset.replay + ": " + m.text());
        ticks = m.call.vorlen_ticks();
        var opening = openingTick();
        buildControls();
        document.addEventListener("keydown", onKey);
        window.addEventListener("resize", fit);
        fit();
        if (opening >= 0) {
            seek(opening);
        } else {
            setPlaying(true);
        }
        canvas.dataset.ready = "true";
    }

    fit();
    say("loading the game\u2026");
    Promise.all([
        vorlenModule.load(assets + "vorlen-player.wasm"),
        fetchBytes(canvas.dataset.replay),
        fetchBytes(assets + "bmp/background.bmp"),
        fetchBytes(assets + "bmp/icons2.bmp"),
        fetchBytes(assets + "bmp/font.pcx")
    ]).then(start).catch(function (error) {
        canvas.dataset.ready = "false";
        say("cannot play this game here: " + error.message);
    });
})();
