/*
 * Plays the listen-and-find game's rules without any screen: a game is built from card ids and a
 * seed, then stepped by asking for a round, reading its choices and target, and picking. The call
 * order matters, because a round that is still open refuses to give way to the next, so each loop
 * picks the target before asking again. Many seeds and category sizes are run to catch deals that
 * break a rule only now and then. Dropping a card in the middle of a round is covered too.
 */
#include "views/FindGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using velmi::FindGame;

namespace {

// Ids are built as type times 100 plus a position from 1, so category(7, 3) gives 701, 702 and
// 703. No id is 0 or 999, which lets the tests use those as "no card".
std::vector<int> category(int type, int count) {
    std::vector<int> ids;
    for (int k = 1; k <= count; ++k)
        ids.push_back(type * 100 + k);
    return ids;
}

// Plays a whole game, picking every wrong choice before the right one in rounds of odd number.
TEST(FindGame, EveryRoundOffersThreeDistinctCardsOfTheCategoryWithTheTargetNeverTwiceInARow) {
    for (int count : {3, 4, 13, 32}) {
        for (std::uint32_t seed = 0; seed < 200; ++seed) {
            auto cards = category(7, count);
            FindGame game(cards, seed);
            // Zero matches no card id, so the first round passes the no-repeat check.
            int last = 0;
            while (game.nextRound()) {
                const auto& c = game.choices();
                ASSERT_EQ(c.size(), 3u);
                EXPECT_EQ(std::set<int>(c.begin(), c.end()).size(), 3u);
                for (int id : c)
                    EXPECT_NE(std::find(cards.begin(), cards.end(), id), cards.end());
                EXPECT_NE(std::find(c.begin(), c.end(), game.target()), c.end());
                EXPECT_NE(game.target(), last) << "seed " << seed << " round " << game.round();
                last = game.target();
                if (game.round() % 2) {
                    for (int id : c) {
                        if (id != game.target()) {
                            EXPECT_FALSE(game.pick(id));
                        }
                    }
                }
                EXPECT_TRUE(game.pick(game.target()));
            }
            EXPECT_TRUE(game.finished());
            EXPECT_EQ(game.round(), FindGame::ROUNDS);
            EXPECT_EQ(game.stars(), 2); // rounds 2 and 4 were found at the first pick
        }
    }
}

// With exactly five cards, five different targets mean that each card is asked once; the larger
// sizes leave some unasked.
TEST(FindGame, AGameAsksFiveDifferentWordsWhereTheCategoryHasFiveCards) {
    for (int count : {5, 6, 13, 26}) {
        for (std::uint32_t seed = 0; seed < 300; ++seed) {
            FindGame game(category(2, count), seed);
            std::set<int> targets;
            while (game.nextRound()) {
                targets.insert(game.target());
                game.pick(game.target());
            }
            EXPECT_EQ(targets.size(), std::size_t(FindGame::ROUNDS)) << count << " cards, seed " << seed;
        }
    }
}

TEST(FindGame, TheTargetStaysUntilFoundAndOnlyAFirstPickEarnsAStar) {
    FindGame game(category(4, 18), 42);
    ASSERT_TRUE(game.nextRound());
    int target = game.target();
    // The choices are distinct, so when the first one is the target the second must be wrong.
    int wrong = game.choices()[0] == target ? game.choices()[1] : game.choices()[0];
    EXPECT_FALSE(game.pick(wrong));
    EXPECT_FALSE(game.pick(wrong));
    EXPECT_TRUE(game.roundOpen());
    EXPECT_EQ(game.target(), target);
    EXPECT_EQ(game.misses(), 2);
    EXPECT_FALSE(game.nextRound()) << "a round still open cannot be skipped";
    EXPECT_FALSE(game.pick(999)) << "a card not on show counts for nothing";
    EXPECT_EQ(game.misses(), 2);
    EXPECT_TRUE(game.pick(target));
    EXPECT_EQ(game.stars(), 0);
    EXPECT_FALSE(game.pick(target)) << "no round is open";
    ASSERT_TRUE(game.nextRound());
    EXPECT_TRUE(game.pick(game.target()));
    EXPECT_EQ(game.stars(), 1);
}

TEST(FindGame, TooFewCardsMakeNoGameAndTheSameSeedTheSameGame) {
    // Three entries but only two different cards: the repeated 302 does not count towards the
    // three a round needs.
    FindGame small({301, 302, 302}, 1);
    EXPECT_FALSE(small.playable());
    EXPECT_FALSE(small.nextRound());
    FindGame a(category(2, 26), 9), b(category(2, 26), 9);
    while (a.nextRound()) {
        ASSERT_TRUE(b.nextRound());
        EXPECT_EQ(a.choices(), b.choices());
        // Both games must close their round, or the next call to nextRound would refuse and the
        // comparison would stop early.
        a.pick(a.target());
        b.pick(b.target());
    }
}

// A card dropped while its round is open: the round is dealt again under its number without it, and no
// later round offers it; with too few cards left no round is open and the game cannot go on.
TEST(FindGame, ADroppedCardIsDealtAgainOutOfItsRoundAndNeverOffered) {
    for (int count : {4, 8}) {
        SCOPED_TRACE(count);
        FindGame game(category(5, count), 3);
        ASSERT_TRUE(game.nextRound());
        int lost = game.choices()[1];
        game.pick(lost == game.target() ? game.choices()[0] : lost); // a miss, forgotten by the new deal
        game.drop(lost);
        ASSERT_TRUE(game.roundOpen());
        EXPECT_EQ(game.round(), 1);
        EXPECT_EQ(game.misses(), 0);
        EXPECT_EQ(game.choices().size(), 3u);
        std::set<int> targets;
        // Round 1 is already open and dealt again, so it is checked before nextRound is first
        // called.
        do {
            EXPECT_EQ(std::count(game.choices().begin(), game.choices().end(), lost), 0);
            EXPECT_EQ(std::set<int>(game.choices().begin(), game.choices().end()).size(), 3u);
            targets.insert(game.target());
            EXPECT_TRUE(game.pick(game.target()));
        } while (game.nextRound());
        EXPECT_TRUE(game.finished());
        // All five stars, although round 1 had a miss before the drop: the new deal gives that
        // round a fresh first pick.
        EXPECT_EQ(game.stars(), 5);
        // Eight cards less one leave seven, enough for five different targets. Four less one leave
        // three, so targets have to come back.
        if (count == 8) {
            EXPECT_EQ(targets.size(), 5u); // still five different words
        }
    }
    FindGame three(category(5, 3), 1);
    ASSERT_TRUE(three.nextRound());
    // Only 501 and 503 remain, one short of a deal.
    three.drop(502);
    EXPECT_FALSE(three.roundOpen());
    EXPECT_FALSE(three.playable());
    EXPECT_FALSE(three.nextRound());
}

} // namespace
