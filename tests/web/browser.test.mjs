// The web page in Debian's Chromium (headless, SwiftShader's WebGL), driven by playwright-core: dist/web/
// served on 127.0.0.1, loaded at 1920x1080 by the remote's keys and at 2048x1536 by touch, each run a
// script in the program's own format (window.velmiScript) whose progress comes back as the program's
// events (window.velmiEvents). Checks the menu, card 1's words in order, a round of the game, the music
// switch over a reload, the exit to the blank page and a start with the server gone (the service worker);
// screenshots of the menu and a card at both aspects go to VELMI_WEB_SCREENS.
//
// Environment: VELMI_WEB_DIST (the page, default dist/web), VELMI_WEB_SCREENS (default build-web/screens),
// VELMI_CHROMIUM (the browser, default chromium on PATH). run.sh sets them up.
import {after, before, describe, test} from "node:test";
import assert from "node:assert/strict";
import {spawn, execFileSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {chromium} from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const dist = path.resolve(process.env.VELMI_WEB_DIST || path.join(repo, "dist/web"));
const screens = path.resolve(process.env.VELMI_WEB_SCREENS || path.join(repo, "build-web/screens"));
const browserPath = process.env.VELMI_CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const LONG = 120_000;

// --- The server ------------------------------------------------------------------------------------------
class Server {
    async start() {
        this.process = spawn("python3", [path.join(repo, "web/serve.py"), "--root", dist, "--port", "0", "--quiet"],
                             {stdio: ["ignore", "pipe", "inherit"]});
        const line = await new Promise((resolve, reject) => {
            this.process.stdout.once("data", (d) => resolve(d.toString()));
            this.process.once("exit", (code) => reject(new Error("serve.py ended with " + code)));
        });
        this.url = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(line)[1];
        return this.url;
    }
    async stop() {
        // A process ended by a signal keeps exitCode null: it has gone all the same.
        if (!this.process || this.process.exitCode !== null || this.process.signalCode !== null) return;
        const gone = new Promise((resolve) => this.process.once("exit", resolve));
        this.process.kill("SIGTERM");
        await gone;
    }
}

// --- A page and its events -------------------------------------------------------------------------------
// Before the page's own scripts: the events array, each event stamped with the page's clock (ms since
// navigation), and the script of this load.
function pageSetup({script}) {
    window.velmiEvents = [];
    window.velmiEventTimes = [];
    const push = Array.prototype.push;
    window.velmiEvents.push = function (...items) {
        for (let i = 0; i < items.length; ++i) window.velmiEventTimes.push(performance.now());
        return push.apply(this, items);
    };
    if (script) window.velmiScript = script;
}

class Run {
    constructor(page) {
        this.page = page;
        this.errors = [];
        // Every load's console, kept here when the page goes away (a failed script ends the run).
        this.console = [];
        // The program's events of every load, from the console: they stay when the page has gone.
        this.logged = [];
        page.on("pageerror", (e) => this.errors.push(String(e)));
        page.on("console", (m) => {
            this.console.push(m.text().slice(0, 300));
            if (m.text().startsWith("velmi-event ")) {
                try { this.logged.push(JSON.parse(m.text().slice("velmi-event ".length))); } catch (e) {}
            }
            if (m.type() === "error") this.errors.push(m.text());
            if (process.env.VELMI_WEB_VERBOSE) console.log("page:", m.text());
        });
    }
    // The events of the current load, as objects, each with "at" (ms since its navigation).
    async events() {
        return this.page.evaluate(() => (window.velmiEvents || []).map((e, i) => {
            const event = typeof e === "string" ? JSON.parse(e) : e;
            return {...event, at: window.velmiEventTimes[i], index: i};
        }));
    }
    // The first event of `kind` whose fields hold `fields`, waiting for it up to `ms`.
    // `after`: an event found before, so that only a later one counts.
    async waitFor(kind, fields = {}, ms = LONG, after = null) {
        const end = Date.now() + ms;
        for (;;) {
            const found = (await this.events()).find((e, i) => (!after || i > after.index) && matches(e, kind, fields));
            if (found) return found;
            if (Date.now() > end) {
                const seen = (await this.events()).map((e) => e.kind).slice(-15).join(", ");
                const page = this.page.url();
                throw new Error(`no ${kind} ${JSON.stringify(fields)} within ${ms} ms on ${page}; last events: ` +
                                `${seen}; the console's last lines:\n${this.console.slice(-25).join("\n")}`);
            }
            await new Promise((r) => setTimeout(r, 100));
        }
    }
    async screenshot(name) {
        fs.mkdirSync(screens, {recursive: true});
        const file = path.join(screens, name);
        // The program keeps the page busy; on a loaded machine a frame for the picture can take a while.
        await this.page.screenshot({path: file, timeout: 90_000});
        return file;
    }
}

function matches(event, kind, fields) {
    return event.kind === kind && Object.entries(fields).every(([k, v]) => event[k] === v);
}

// Card `card`'s words: the Chinese recording, then the English one about 200 ms after the Chinese one's
// end was reported, before any other card's word. (The pause is exact in the samples; the end's report
// comes up to a mix period late, or early when it is taken from the sample counter.)
function checkWords(events, card) {
    const voice = events.filter((e) => e.kind.startsWith("sound.") && e.channel === "voice");
    const starts = voice.filter((e) => e.kind === "sound.start");
    const cn = `${card}_cn`, en = `${card}_en`;
    assert.equal(starts[0]?.name, cn, `the first word is ${starts[0]?.name}, not ${cn}`);
    const cnEnd = voice.find((e) => e.kind === "sound.end" && e.name === cn);
    const enStart = starts.find((e) => e.name === en);
    assert.ok(cnEnd && enStart, `${cn} ended and ${en} started`);
    assert.ok(starts.slice(0, starts.indexOf(enStart)).every((e) => e.name === cn), "no other word between");
    const gap = enStart.t - cnEnd.t;
    timings.push(`${cn} end reported to ${en} start: ${gap.toFixed(1)} ms`);
    assert.ok(gap >= 100 && gap <= 400, `the pause between ${cn} and ${en} is ${gap} ms`);
}

// A grey picture is a blank canvas: a screenshot must have some spread of colours.
function looksDrawn(file) {
    const size = fs.statSync(file).size;
    assert.ok(size > 30_000, `${path.basename(file)} is ${size} bytes: an empty picture`);
}

// --- The scripts ---------------------------------------------------------------------------------------------
// The game by remote: in each of five rounds the three pictures in turn (one is the target; picks after
// the right one wait for the next round).
function remoteRounds() {
    const lines = [];
    for (let round = 1; round <= 5; ++round) {
        for (let k = 0; k < 3; ++k) lines.push("key Enter", "wait 150", "key Right", "wait 150");
        lines.push(round < 5 ? `await game.shown round=${round + 1} 60000` : "await game.end 60000");
    }
    return lines.join("\n");
}

const KEYS_SCRIPT = `
await menu.action action=rest frame=32 90000
wait 1500              # the menu's screenshot
key Enter              # category 1
await sound.end name=101_en channel=voice 90000
wait 1500              # the card's screenshot
key Down               # the focus on the play button
await deck.focus on=play 30000
wait 150
key Enter              # the game
await game.shown round=1 60000
${remoteRounds()}
await box.close ui=找一找 60000
key Back               # the card back to the menu
await menu.action action=rest 60000
wait 300
key Menu               # the music off (when let go), saved at once
await settings.save 30000
`;

const MENU_SCRIPT = `
await menu.action action=rest frame=32 90000
wait 3000              # time for the music to start, were it on
`;

// The square stage by touch: item 1 at (374, 780); a swipe to the left brings card 2; Back on the menu's
// first item opens the exit box, whose Yes is focused.
const TOUCH_SCRIPT = `
await menu.action action=rest frame=32 90000
wait 1500
tap 374 780            # category 1
await sound.end name=101_en channel=voice 90000
wait 1500
swipe 1500 768 500 768 250
await sound.start name=102_cn channel=voice 60000
key Back
await menu.action action=rest 60000
wait 300
key Back               # the exit box
await box.open ui=退出弹窗 30000
wait 300
key Enter              # Yes
`;

// --- The runs ------------------------------------------------------------------------------------------------
const server = new Server();
let browser;
let url;
const timings = [];

before(async () => {
    assert.ok(fs.existsSync(path.join(dist, "index.html")), `no page at ${dist}: run scripts/web.sh first`);
    url = await server.start();
    const args = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                  "--disable-gpu-sandbox", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--no-first-run"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    browser = await chromium.launch({executablePath: browserPath, headless: true, args});
});

// Closing a browser whose page has just gone away can hang: the closes get a time limit.
function bounded(promise, ms = 20_000) {
    return Promise.race([promise, new Promise((r) => setTimeout(r, ms).unref())]);
}

after(async () => {
    if (browser) await bounded(browser.close());
    await server.stop();
    for (const t of timings) console.log(t);
});

async function openContext(width, height, touch) {
    return browser.newContext({viewport: {width, height}, deviceScaleFactor: 1, hasTouch: touch});
}

async function load(context, page, script) {
    await context.addInitScript(pageSetup, {script});
    const run = new Run(page);
    const response = await page.goto(url, {waitUntil: "load"});
    return {run, response};
}

describe("1920x1080 by the remote's keys", () => {
    let context, page, run;

    before(async () => {
        context = await openContext(1920, 1080, false);
        page = await context.newPage();
    });
    after(async () => context && bounded(context.close()));

    test("the menu comes, card 1's words are asked for in order, a round of the game, the music off", async () => {
        ({run} = await load(context, page, KEYS_SCRIPT));
        // The browser holds the sound until a gesture: a key (one the program ignores) lets it go.
        const audio = await run.waitFor("audio");
        if (audio.locked) {
            await page.keyboard.press("Shift");
            await run.waitFor("audio", {locked: false}, 10_000);
        }
        await run.waitFor("menu.action", {action: "rest", frame: 32});
        looksDrawn(await run.screenshot("menu-1920x1080.png"));
        await run.waitFor("sound.end", {name: "101_en", channel: "voice"});
        looksDrawn(await run.screenshot("card-1920x1080.png"));
        checkWords(await run.events(), 101);
        const end = await run.waitFor("game.end");
        const picks = (await run.events()).filter((e) => e.kind === "game.pick");
        assert.ok(picks.length >= 5, `${picks.length} picks in the game`);
        assert.ok(end, "the game ended");
        // The game stops the music too: only Menu's own save counts (Menu acts when it is let go).
        const menuKey = await run.waitFor("key.hook", {hook: "onTVMenu"});
        await run.waitFor("settings.save", {}, 30_000, menuKey);
        const saves = (await run.events()).filter((e) => e.kind === "settings.save");
        assert.equal(saves.at(-1)?.settings?.backgroundMp3, false,
                     "the music switch was saved off: " + JSON.stringify(saves));
        // The start-up report's gateway is not reachable from the test: its failed fetch is the one error.
        assert.deepEqual(run.errors.filter((e) => !/Failed to load resource/.test(e)), [], "no page errors");
    });

    test("a reload keeps the music switch, and starts within the budgets", async () => {
        // The save is copied to IndexedDB after it is written: wait for that copy.
        await page.waitForFunction(() => window.Module?.velmiStorage?.pending === 0 &&
                                         window.Module.velmiStorage.written > 0, null, {timeout: 30_000});
        await context.addInitScript(pageSetup, {script: MENU_SCRIPT});
        await page.reload({waitUntil: "load"});
        const menu = await run.waitFor("menu.action", {action: "rest", frame: 32});
        await run.waitFor("quit", {}, 10_000).catch(() => {});
        await new Promise((r) => setTimeout(r, 3000));
        const events = await run.events();
        assert.ok(!events.some((e) => matches(e, "sound.start", {channel: "background"})),
                  "the music played after the reload");
        const storage = events.find((e) => e.kind === "storage");
        assert.ok(storage?.persistent, `storage: ${JSON.stringify(storage)}`);
        // With the package cached: the page's splash picture painted, then the menu's entry.
        const paint = await page.evaluate(() => {
            const image = performance.getEntriesByType("resource").find((r) => r.name.includes("splash/"));
            const fcp = performance.getEntriesByName("first-contentful-paint")[0];
            return {image: image ? image.responseEnd : null, fcp: fcp ? fcp.startTime : null};
        });
        const entry = events.find((e) => e.kind === "menu.action");
        timings.push(`1920x1080 reload: first paint ${paint.fcp?.toFixed(0)} ms, splash picture in ` +
                     `${paint.image?.toFixed(0)} ms, menu entry ${entry.at.toFixed(0)} ms, menu at rest ` +
                     `${menu.at.toFixed(0)} ms (from navigation)`);
        assert.ok(paint.fcp !== null && paint.fcp <= 1500, `the first frame came after ${paint.fcp} ms`);
        assert.ok(entry.at <= 3000, `the menu's entry came after ${entry.at} ms`);
    });

    test("with the server gone the service worker starts the page", async () => {
        await server.stop();
        await context.setOffline(true);
        await context.addInitScript(pageSetup, {script: MENU_SCRIPT});
        const response = await page.reload({waitUntil: "load"});
        assert.ok(response.fromServiceWorker(), "the page did not come from the service worker");
        await run.waitFor("menu.action", {action: "rest", frame: 32});
        await context.setOffline(false);
        url = await server.start();
    });
});

describe("2048x1536 by touch", () => {
    let context, page, run;

    before(async () => {
        context = await openContext(2048, 1536, true);
        page = await context.newPage();
    });
    after(async () => context && bounded(context.close()));

    test("taps open category 1, a swipe brings card 2, the exit box's Yes leaves the page", async () => {
        ({run} = await load(context, page, TOUCH_SCRIPT));
        await run.waitFor("menu.action", {action: "rest", frame: 32});
        looksDrawn(await run.screenshot("menu-2048x1536.png"));
        await run.waitFor("sound.end", {name: "101_en", channel: "voice"});
        looksDrawn(await run.screenshot("card-2048x1536.png"));
        // Yes ends the run: the page goes to the blank one, and its events go with it (the console's stay).
        await page.waitForURL(/bye\.html$/, {timeout: 60_000});
        checkWords(run.logged, 101);
        assert.ok(run.logged.some((e) => matches(e, "sound.start", {name: "102_cn", channel: "voice"})),
                  "the swipe brought card 2");
        assert.ok(run.logged.some((e) => e.kind === "quit"), "the run ended by Yes");
    });
});
