// Linked before the program (--pre-js): the storage folder /storage lives in the browser's IndexedDB
// (IDBFS) and is read in before main() runs, so that the settings are there when the program reads them.
// Where IndexedDB is missing, refused (private browsing) or does not answer within STORAGE_WAIT_MS, the
// folder stays in memory for this visit: Module.velmiStorage says so ({ok, reason}) and the program
// traces it and runs on with its defaults. HostPlatformWeb.cpp copies the folder out after every save.
(function () {
    var STORAGE_DIR = "/storage";
    var STORAGE_WAIT_MS = 3000;
    var state = (Module.velmiStorage = {dir: STORAGE_DIR, ok: false, reason: "", pending: 0, written: 0});
    var mount = function () {
        try {
            FS.mkdir(STORAGE_DIR);
        } catch (e) {
            // there already
        }
        try {
            if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB in this browser");
            FS.mount(IDBFS, {}, STORAGE_DIR);
        } catch (e) {
            state.reason = "cannot mount IndexedDB: " + e;
            return;
        }
        addRunDependency("velmi-storage");
        var settled = false;
        var settle = function (reason) {
            if (settled) return;
            settled = true;
            state.ok = !reason;
            state.reason = reason || "";
            removeRunDependency("velmi-storage");
        };
        var timer = setTimeout(function () {
            settle("IndexedDB did not answer within " + STORAGE_WAIT_MS + " ms");
        }, STORAGE_WAIT_MS);
        try {
            FS.syncfs(true, function (err) {
                clearTimeout(timer);
                settle(err ? "cannot read IndexedDB: " + err : "");
            });
        } catch (e) {
            clearTimeout(timer);
            settle("cannot read IndexedDB: " + e);
        }
    };
    if (!Module.preRun) Module.preRun = [];
    else if (typeof Module.preRun === "function") Module.preRun = [Module.preRun];
    Module.preRun.push(mount);
})();
