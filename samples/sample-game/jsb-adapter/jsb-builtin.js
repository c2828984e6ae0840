// The sample game's adapter: what the runtime expects of the script side
// before the game's own code runs.
(function () {
    var jsb = window.jsb = window.jsb || {};

    // Native code ties a child object's life to its owner's through this:
    // the owner keeps the child reachable for as long as the owner lives.
    jsb.registerNativeRef = function (owner, child) {
        if (!owner || !child) {
            return;
        }
        var refs = owner.__nativeRefs || (owner.__nativeRefs = []);
        if (refs.indexOf(child) < 0) {
            refs.push(child);
        }
    };

    // A console.log that survives a missing console.
    window.console = window.console || { log: log };
})();
