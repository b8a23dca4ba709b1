// The pipeline's reading rules that do not need its npm packages: sandhi, the contour each syllable gets,
// and tone marks.  node --test tools/pipeline/test/tones.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { CONTOURS, DECLINATION, GLIDE_MAX, GLIDE_MIN, levelHz, sandhi, TIER_STEP, wordContours, wordTier }
    from "../lib/tones.mjs";
import { toneMarked } from "../lib/pinyin.mjs";

test("third-tone sandhi turns every third tone before a third into a second", () => {
    const cases = [
        [[3, 3], "老鼠", [2, 3]],
        [[4, 3, 3], "大拇指", [4, 2, 3]],
        [[3, 3, 3], "展览馆", [2, 2, 3]],
        [[3, 0], "奶奶", [3, 0]], // a neutral tone does not count as a third
        [[3, 4], "手套", [3, 4]],
    ];
    for (const [tones, word, spoken] of cases) assert.deepEqual(sandhi(tones, [...word]), spoken, word);
});

test("一 and 不 change before other tones but not at a word's end or in numbers", () => {
    const cases = [
        [[1, 4], "一个", [2, 4]],
        [[1, 1], "一天", [4, 1]],
        [[1, 2], "一年", [4, 2]],
        [[2, 1], "十一", [2, 1]],
        [[1, 2, 1], "一十一", [1, 2, 1]],
        [[4, 4], "不要", [2, 4]],
        [[4, 1], "不吃", [4, 1]],
    ];
    for (const [tones, word, spoken] of cases) assert.deepEqual(sandhi(tones, [...word]), spoken, word);
});

test("each syllable gets the contour of its tone and place", () => {
    const keys = (reading, word) => wordContours(reading.split(" "), [...word]).map((s) => s.contour);
    assert.deepEqual(keys("ma3", "马"), ["3"]); // the full dipping third alone
    assert.deepEqual(keys("lao3 shu3", "老鼠"), ["2", "3"]);
    assert.deepEqual(keys("yan3 jing0", "眼睛"), ["3-half", "0-after3"]);
    assert.deepEqual(keys("da4 xiang4", "大象"), ["4-half", "4"]);
    assert.deepEqual(keys("xing1 xing0", "星星"), ["1", "0-after1"]);
    assert.deepEqual(keys("hu2 luo2 bo0", "胡萝卜"), ["2", "2", "0-after2"]);
    const neutral = wordContours(["ba4", "ba0"], [..."爸爸"])[1];
    assert.equal(neutral.syllable, "ba5");
    assert.ok(neutral.length < 1, "the neutral tone is short");
});

test("the contours span the register and keep their tones' shapes", () => {
    assert.equal(Math.round(levelHz(1)), 170);
    assert.equal(Math.round(levelHz(5)), 300);
    const st = (a, b) => 12 * Math.log2(levelHz(b) / levelHz(a));
    const ends = (key) => [CONTOURS[key].points[0][1], CONTOURS[key].points.at(-1)[1]];
    assert.ok(st(...ends("2")) >= 5, "tone 2 rises at least 5 semitones");
    assert.ok(-st(...ends("4")) >= 7, "tone 4 falls at least 7 semitones");
    const lowest = Math.min(...CONTOURS["3"].points.map((p) => p[1]));
    assert.ok(st(lowest, CONTOURS["3"].points[0][1]) >= 1.5 && st(lowest, ends("3")[1]) >= 4, "tone 3 dips and returns");
});

// A word's plan placed in time as the voice places it: voiced parts `spans` [from, to] in seconds, each
// syllable's sound starting (its cross-fade with the one before) 30 ms before the one before ends.
function timed(reading, word, spans) {
    return wordContours(reading.split(" "), [...word]).map((s, i) =>
        ({ ...s, offset: i ? spans[i - 1][1] - 0.02 : 0, from: spans[i][0], to: spans[i][1] }));
}
const semis = (a, b) => 12 * Math.log2(b / a);
const at = (tier, t) => tier[Math.round(t / TIER_STEP)][1];

test("a word's tier glides between voiced syllables and keeps each tone's shape", () => {
    // 泳衣: a low half third meets a high first tone inside one voiced stretch (a gap of 5 ms).
    const plan = timed("yong3 yi1", "泳衣", [[0.01, 0.45], [0.455, 0.9]]);
    const tier = wordTier(plan, 0.92, "泳衣");
    let steepest = 0, moving = 0;
    for (let i = 2; i < tier.length; i++) {
        steepest = Math.max(steepest, Math.abs(semis(tier[i - 2][1], tier[i][1])));
        if (tier[i][0] > 0.3 && tier[i][0] < 0.6 && Math.abs(semis(tier[i - 1][1], tier[i][1])) > 0.08) moving++;
    }
    assert.ok(steepest <= 2.5, `no step over 2.5 st in 10 ms (${steepest.toFixed(2)})`);
    // Through the cross-fade (0.43 to 0.46 s) both syllables sound at one pitch: the next one's start.
    assert.ok(Math.abs(semis(at(tier, 0.43), at(tier, 0.46))) < 0.3, "the pitch holds through the cross-fade");
    const glide = moving * TIER_STEP;
    assert.ok(glide >= GLIDE_MIN - 0.01 && glide <= GLIDE_MAX + 0.01, `the glide lasts ${glide.toFixed(3)} s`);
    // The first sample of each voiced part sits on its contour's start, not on a neighbour's.
    assert.ok(Math.abs(semis(at(tier, 0.01), levelHz(2))) < 0.7, "yong3 starts on level 2");
    assert.ok(Math.abs(semis(at(tier, 0.9), levelHz(5))) < DECLINATION + 0.7, "yi1 ends near level 5");
});

test("across an unvoiced gap the pitch holds its contours and only turns in the gap", () => {
    const plan = timed("dian4 shi4", "电视", [[0.02, 0.35], [0.5, 0.85]]);
    const tier = wordTier(plan, 0.9, "电视");
    assert.ok(Math.abs(semis(at(tier, 0.5), at(tier, 0.53))) < 1, "the second syllable starts on its tone");
    assert.ok(semis(at(tier, 0.35), at(tier, 0.5)) > 3.5, "the half fall ends low and the next fall starts high");
});

test("declination and the seeded variation move a word gently and the same way every time", () => {
    const plan = timed("xing1 xing0", "星星", [[0.01, 0.4], [0.45, 0.7]]);
    const a = wordTier(plan, 0.72, "星星"), b = wordTier(plan, 0.72, "星星");
    assert.deepEqual(a, b);
    // Two level first tones of different words are not the same pitch to the hertz.
    const one = wordTier(timed("mao1", "猫", [[0.01, 0.5]]), 0.52, "猫");
    const other = wordTier(timed("hua1", "花", [[0.01, 0.5]]), 0.52, "花");
    assert.notEqual(one[50][1], other[50][1]);
    const level = one.slice(2, 100).map((p) => p[1]);
    const wander = semis(Math.min(...level), Math.max(...level));
    assert.ok(wander > 0.1 && wander < 1.2, `a level tone varies a few tenths of a semitone (${wander.toFixed(2)})`);
    const tone1 = wordTier(timed("fei1 ji1", "飞机", [[0.01, 0.4], [0.42, 0.8]]), 0.82, "飞机");
    const fall = semis(at(tone1, 0.8), at(tone1, 0.01));
    assert.ok(fall > 0.5 && fall < 2.6, `a word of two level tones falls about ${DECLINATION} st (${fall.toFixed(2)})`);
});

test("tone marks sit on the vowel pinyin puts them on", () => {
    const cases = [
        ["yan3 jing0", "yǎn jing"], ["lv4 se4", "lǜ sè"], ["gou3", "gǒu"], ["hui1", "huī"], ["liu4", "liù"],
        ["xue3 ren2", "xuě rén"], ["nv3 hai2", "nǚ hái"], ["er4", "èr"], ["zhi1", "zhī"], ["e2", "é"],
    ];
    for (const [numbers, marked] of cases) assert.equal(toneMarked(numbers), marked);
});
