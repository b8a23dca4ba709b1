// The pipeline's reading rules that do not need its npm packages: sandhi, the contour each syllable gets,
// and tone marks.  node --test tools/pipeline/test/tones.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { CONTOURS, levelHz, sandhi, wordContours } from "../lib/tones.mjs";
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
    assert.equal(Math.round(levelHz(1)), 180);
    assert.equal(Math.round(levelHz(5)), 360);
    const st = (a, b) => 12 * Math.log2(levelHz(b) / levelHz(a));
    const ends = (key) => [CONTOURS[key].points[0][1], CONTOURS[key].points.at(-1)[1]];
    assert.ok(st(...ends("2")) >= 5, "tone 2 rises at least 5 semitones");
    assert.ok(-st(...ends("4")) >= 7, "tone 4 falls at least 7 semitones");
    const lowest = Math.min(...CONTOURS["3"].points.map((p) => p[1]));
    assert.ok(st(lowest, CONTOURS["3"].points[0][1]) >= 1.5 && st(lowest, ends("3")[1]) >= 4, "tone 3 dips and returns");
});

test("tone marks sit on the vowel pinyin puts them on", () => {
    const cases = [
        ["yan3 jing0", "yǎn jing"], ["lv4 se4", "lǜ sè"], ["gou3", "gǒu"], ["hui1", "huī"], ["liu4", "liù"],
        ["xue3 ren2", "xuě rén"], ["nv3 hai2", "nǚ hái"], ["er4", "èr"], ["zhi1", "zhī"], ["e2", "é"],
    ];
    for (const [numbers, marked] of cases) assert.equal(toneMarked(numbers), marked);
});
