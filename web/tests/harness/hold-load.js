// SPDX-License-Identifier: MIT
// For Firefox's --screenshot, which pictures a page as its load event
// fires: the test's server holds the page's one image (/hold) until this
// script reports that the player has drawn the tick the address asks for,
// so the load event, and the picture, wait for the game's picture.
"use strict";

(function () {
    var wanted = new URLSearchParams(window.location.search).get("t");
    var canvas = document.getElementById("game");
    function look() {
        if (canvas.dataset.ready === "false" || canvas.dataset.tick === wanted)
            fetch("/drawn");
        else
            setTimeout(look, 20);
    }
    look();
})();
