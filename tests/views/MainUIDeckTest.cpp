// The card deck of the main screen, driven like the application drives it: the real package (or a small
// catalogue fixture), a stage ticking on the manual clock, the fake audio engine, a fake analytics
// service, and remote keys, touches and swipes.

#include "views/MainUI.h"

#include "Game.h"
#include "platform/assets/ImageDecoder.h"
#include "platform/assets/WorkerPool.h"
#include "platform/audio/FakeAudioEngine.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Image.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/Tween.h"
#include "utils/AnalyticsService.h"
#include "utils/App.h"
#include "utils/AppData.h"
#include "utils/AppTrack.h"
#include "utils/ParentSettings.h"
#include "views/GameUI.h"
#include "views/ParentUI.h"
#include "views/SlideManager.h"
#include "views/TVButtonEvent.h"
#include "views/UIDirector.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmi::test {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_DIR = VELMI_SOURCE_DIR;
const fs::path FIXTURES = VELMI_FIXTURES;

class FakeAnalytics : public AnalyticsService {
public:
    std::vector<std::string> calls;
    void start(const std::string&, const std::string&) override {}
    void pause() override {}
    std::string deviceId() override { return "TD-1"; }
    void setAccount(const std::string&) override {}
    void setAccountLevel(const std::string&, int) override {}
    void customEvent(const std::string& e, const std::map<std::string, std::string>& p) override {
        calls.push_back(e + " " + (p.count(e) ? p.at(e) : std::string("?")));
    }
    void missionBegin(const std::string& m) override { calls.push_back("begin " + m); }
    void missionCompleted(const std::string& m) override { calls.push_back("completed " + m); }
    void missionFailed(const std::string&, const std::string&) override {}
    void reward(int, const std::string&) override {}
    void use(const std::string&, int) override {}

    /// The deck's own calls, without the sound button's.
    std::vector<std::string> deck() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("点击按扭", 0) != 0) out.push_back(c);
        return out;
    }
};

/// Holds back the workers that read the named files (ends of paths) of a load until each is released.
struct Gate {
    explicit Gate(std::vector<std::string> files) {
        for (auto& f : files)
            held[f] = false;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, bool> held; ///< file → released
    std::atomic<int> reads{0};

    std::function<void(const std::string&)> hook() {
        return [this](const std::string& source) {
            ++reads;
            std::unique_lock lock(mutex);
            for (auto& [file, released] : held) {
                if (!source.ends_with(file)) continue;
                cv.wait_for(lock, std::chrono::seconds(20), [&released] { return released; });
            }
        };
    }
    void release(const std::string& file = "") {
        {
            std::lock_guard lock(mutex);
            for (auto& [f, released] : held)
                if (file.empty() || f == file) released = true;
        }
        cv.notify_all();
    }
};

/// Holds every thread of the shared worker pool until released (or destroyed), so that a hook set on a
/// load just after it starts sees all of its files: the workers take the next file themselves.
class PoolPause {
public:
    PoolPause() : _state(std::make_shared<State>()) {
        const int threads = kite::WorkerPool::shared().threadCount();
        for (int i = 0; i < threads; ++i)
            kite::WorkerPool::shared().submit([state = _state] {
                std::unique_lock lock(state->mutex);
                ++state->inside;
                state->cv.notify_all();
                state->cv.wait(lock, [&] { return state->open; });
            });
        std::unique_lock lock(_state->mutex);
        _state->cv.wait(lock, [&] { return _state->inside == threads; });
    }
    ~PoolPause() { release(); }
    void release() {
        {
            std::lock_guard lock(_state->mutex);
            _state->open = true;
        }
        _state->cv.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        int inside = 0;
        bool open = false;
    };
    std::shared_ptr<State> _state;
};

struct Launch {
    // Each defaulted, so that designated initialisers may leave any out without a warning.
    bool sound = true;
    std::string aspect = App::ASPECT_1920X1080;
    fs::path catalogue = {};  ///< another card.xml in place of the package's
    fs::path installDir = {}; ///< another install folder for the card files
    bool host = false;        ///< the screen in a Game host, so that boxes can open over it
};

class DeckTest : public ::testing::Test {
public:
    void SetUp() override {
        loop = kite::EventLoop::useManualClock();
        kite::Tweens::clear();
        engine = std::make_shared<kite::FakeAudioEngine>();
        kite::AudioEngine::setInstance(engine);
        auto& rt = kite::Runtime::instance();
        rt.reset();
        rt.capabilities().manufacturer = "Android";
        storage =
            fs::temp_directory_path() /
            ("velmi-deck-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        fs::remove_all(storage);
        rt.setInstallDir(SOURCE_DIR);
        rt.setStorageDir(storage / "storage");
        AppData::resetForTests();
        analytics = std::make_shared<FakeAnalytics>();
        AppTrack::setService(analytics);
        kite::EventLog::setSink([this](const nlohmann::json& e) { onEvent(e); });
        kite::setTraceSink([this](std::string_view line) { traces.emplace_back(line); });
    }

    void TearDown() override {
        if (gate) gate->release();
        if (ui) {
            if (ui->sAssets) ui->sAssets->purge();
            ui->removeFromParent();
            ui->dispose();
            ui.reset();
        }
        if (host) {
            host->box()->removeChildren();
            host->removeFromParent();
            host.reset();
        }
        kite::Tweens::clear();
        kite::EventLog::setSink(nullptr);
        kite::setTraceSink(nullptr);
        AppTrack::setService(nullptr);
        kite::AudioEngine::setInstance(nullptr);
        AppData::resetForTests();
        kite::Runtime::instance().reset();
        std::error_code ec;
        fs::remove_all(storage, ec);
    }

    /// The main screen on a stage, started and resting on page 1 with item 1 focused.
    void launch(const Launch& how = {}) {
        App::setASPECT(how.aspect);
        int w = how.aspect == App::ASPECT_1920X1080 ? 1920 : 2048;
        int h = how.aspect == App::ASPECT_1920X1080 ? 1080 : 1536;
        UIDirector::init("TV", how.aspect, w, h);
        AppData::settings().set(AppData::BACKGROUND_MP3_KEY, how.sound);
        stage = std::make_shared<kite::Stage>(w, h);
        loop->addFrameListener([s = stage](double ms) { s->advanceTime(ms / 1000); }, 0);
        ui = UI::create<MainUI>();
        std::shared_ptr<kite::AssetManager> assets;
        if (how.catalogue.empty()) {
            assets = package(how.aspect);
        } else {
            assets = load(
                {how.catalogue.string(), ui->appFile("assets/sound"), ui->appFile("assets/ui/{0}/main")});
        }
        if (!how.installDir.empty()) kite::Runtime::instance().setInstallDir(how.installDir);
        if (how.host) {
            host = std::make_shared<Game>();
            stage->addChild(host);
            host->start(std::nullopt, std::nullopt);
        }
        ui->init(assets, false, [this] {
            if (host)
                host->showUI(ui);
            else
                stage->addChild(ui);
        });
        ASSERT_TRUE(loop->runUntil([this] { return ui->isInit(); }, 20000));
        loop->advance(2500);
        ASSERT_EQ(ui->mcMenu->currentFrame(), 33); // page 1 at rest
        engine->clearRecords();
        events.clear();
    }

    static std::shared_ptr<kite::AssetManager> load(const std::vector<std::string>& urls) {
        auto assets = std::make_shared<kite::AssetManager>();
        assets->enqueue(urls);
        bool done = false;
        assets->loadQueue([&done](double ratio) { done = ratio == 1; });
        kite::EventLoop::main().runUntil([&done] { return done; }, 30000);
        return assets;
    }

    /// The screen's own package of an aspect, loaded once for all tests.
    std::shared_ptr<kite::AssetManager> package(const std::string& aspect) {
        static std::map<std::string, std::shared_ptr<kite::AssetManager>> packages;
        auto& p = packages[aspect];
        if (!p) p = load(ui->urls());
        return p;
    }

    /// Opens category `type` as a tap on its item does and waits until the deck is shown.
    void open(int type) {
        ui->playMenu(type);
        ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
        shownAt = loop->now();
    }
    /// As open(), with the workers that read `held` files holding them back.
    void openHeld(int type, std::vector<std::string> held) {
        gate = std::make_shared<Gate>(std::move(held));
        PoolPause pause;
        ui->playMenu(type);
        ASSERT_TRUE(ui->sAssets);
        ui->sAssets->setWorkerHook(gate->hook());
        pause.release();
        ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
        shownAt = loop->now();
    }
    std::size_t loaded() const {
        return ui->sAssets->getTextureNames().size() + ui->sAssets->getSoundNames().size();
    }
    void finishLoad() {
        ASSERT_TRUE(loop->runUntil([this] { return !ui->sAssets || !ui->sAssets->isLoading(); }, 20000));
    }

    void tap(double x, double y) {
        stage->processTouch(1, kite::TouchPhase::Began, x, y);
        stage->processTouch(1, kite::TouchPhase::Ended, x, y);
    }
    /// A touch the window takes away (focus lost) before it is released.
    void cancelledTouch(double x0, double y0, double x1, double y1) {
        stage->processTouch(1, kite::TouchPhase::Began, x0, y0);
        stage->processTouch(1, kite::TouchPhase::Moved, x1, y1);
        stage->cancelTouches();
    }
    void swipe(double x0, double x1, double y) {
        stage->processTouch(1, kite::TouchPhase::Began, x0, y);
        stage->processTouch(1, kite::TouchPhase::Moved, (x0 + x1) / 2, y);
        stage->processTouch(1, kite::TouchPhase::Ended, x1, y);
    }

    void onEvent(const nlohmann::json& e) {
        events.push_back(e);
        std::string kind = e.value("kind", "");
        if (kind.rfind("sound.", 0) != 0 || !e.contains("name")) return;
        std::string name = e["name"].get<std::string>();
        // A card's recording: its id and "_cn" or "_en".
        bool card = name.size() > 3 && (name.ends_with("_cn") || name.ends_with("_en")) &&
                    std::all_of(name.begin(), name.end() - 3, [](char c) { return c >= '0' && c <= '9'; });
        if (!card) return;
        voice.push_back(kind.substr(6) + " " + name);
        voiceTimes.push_back(e["t"].get<double>());
    }

    std::vector<nlohmann::json> ofKind(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    /// Loop times at which the fake engine started `name` of the deck.
    std::vector<double> startsOf(const std::string& name) const {
        std::vector<double> out;
        auto sound = ui->sAssets ? ui->sAssets->getSound(name) : nullptr;
        for (const auto& p : engine->plays())
            if (sound && p.sound == sound && p.started) out.push_back(p.startAt);
        return out;
    }

    std::shared_ptr<kite::Container> card(int slot) const {
        return std::dynamic_pointer_cast<kite::Container>(ui->slide->images().at(slot).content);
    }
    std::shared_ptr<kite::MovieClip> decoration(int n) const {
        return ui->getClip("mc" + std::to_string(n), ui->mcBg);
    }

    std::shared_ptr<kite::EventLoop> loop;
    std::shared_ptr<kite::FakeAudioEngine> engine;
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<kite::Stage> stage;
    std::shared_ptr<Game> host;
    std::shared_ptr<MainUI> ui;
    std::shared_ptr<Gate> gate;
    fs::path storage;
    std::vector<nlohmann::json> events;
    std::vector<std::string> traces, voice;
    std::vector<double> voiceTimes;
    double shownAt = 0;
};

// The deck shows as soon as cards 1 to 3 are in, and is drawn at once; the rest of the category, and
// the pictures around card 1 but its own, wait until that frame has been drawn.
TEST_F(DeckTest, ShowsAfterTheFirstNineFilesAndLoadsTheRestOnceItsFirstFrameIsDrawn) {
    launch({.sound = false});
    kite::DisplayFramework framework([] { return std::make_shared<kite::Container>(); }, 1920, 1080,
                                     {0, 0, 1920, 1080});
    framework.start();
    // Card 3's English recording and the category's last file come late.
    gate = std::make_shared<Gate>(std::vector<std::string>{"/103_en.mp3", "/132_en.mp3"});
    PoolPause pause;
    ui->onTVEnter(); // OK on item 1
    ASSERT_TRUE(ui->sAssets);
    ui->sAssets->setWorkerHook(gate->hook());
    pause.release();
    ASSERT_TRUE(loop->runUntil([this] { return loaded() == 8; }, 20000));
    EXPECT_FALSE(ui->slide);                    // not all of cards 1 to 3 are in
    EXPECT_EQ(ui->sAssets->filesInFlight(), 1); // and nothing past them is read meanwhile
    EXPECT_EQ(gate->reads.load(), 9);
    gate->release("/103_en.mp3");
    ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
    EXPECT_EQ(loaded(), 9u);
    EXPECT_TRUE(loop->frameUrgent());
    EXPECT_TRUE(ui->sAssets->held());
    kite::WorkerPool::shared().waitIdle();
    loop->runDue();
    auto decoded = [this](const char* name) {
        return ui->sAssets->getTexture(name)->source()->bitmap() != nullptr;
    };
    EXPECT_TRUE(decoded("101"));
    EXPECT_FALSE(decoded("102"));
    EXPECT_EQ(analytics->deck(), (std::vector<std::string>{"加载卡片 开始1", "begin 分类:1"}));
    ASSERT_EQ(ofKind("deck.load").size(), 1u);
    EXPECT_EQ(ofKind("deck.load")[0]["type"], 1);
    EXPECT_EQ(ofKind("deck.shown")[0]["max"], 32);
    EXPECT_EQ(ui->maxNum, 32);
    EXPECT_FALSE(ui->mcMenu->visible());
    EXPECT_TRUE(ui->mcReturn->visible());
    EXPECT_EQ(ui->getChildAt(ui->numChildren() - 1), ui->slide); // above everything else

    auto first = card(0);
    EXPECT_EQ(first->scaleX(), 0);
    loop->advance(20); // one frame
    EXPECT_FALSE(ui->sAssets->held());
    EXPECT_TRUE(loop->runUntil([&] { return decoded("102") && decoded("103"); }, 20000));
    ASSERT_TRUE(loop->runUntil([this] { return loaded() == 95; }, 20000));
    EXPECT_TRUE(ui->sAssets->isLoading());
    EXPECT_EQ(ui->slide->images().size(), 2u);
    double largest = 0;
    for (int i = 0; i < 40; ++i) {
        loop->advance(50);
        largest = std::max(largest, first->scaleX());
    }
    EXPECT_GT(largest, 1.05); // back ease-out overshoots, then settles
    EXPECT_EQ(first->scaleX(), 1);
    EXPECT_EQ(first->scaleY(), 1);
    EXPECT_EQ(first->x(), 960);
    EXPECT_EQ(first->y(), 540);
    EXPECT_EQ(ui->mcBg->currentFrame(), 10);

    gate->release();
    finishLoad();
    EXPECT_EQ(ui->sAssets->getTextureNames().size(), 32u);
    EXPECT_EQ(ui->sAssets->getSoundNames().size(), 64u);
    EXPECT_EQ(analytics->deck(),
              (std::vector<std::string>{"加载卡片 开始1", "begin 分类:1", "加载卡片 完成1"}));
    EXPECT_TRUE(voice.empty()); // the sound is off
}

struct LayoutCase {
    std::string aspect;
    double pictureX, pictureY, pictureSize, boxW, boxH, boxX, cnY, enY;
};

class CardLayoutTest : public DeckTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CardLayoutTest, CardPartsLieWhereTheAspectPutsThem) {
    const LayoutCase& c = GetParam();
    launch({.sound = false, .aspect = c.aspect});
    open(4);
    auto content = card(0);
    auto picture = std::dynamic_pointer_cast<kite::Image>(content->getChildAt(content->numChildren() - 4));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->texture(), ui->sAssets->getTexture("401"));
    EXPECT_EQ(picture->x(), c.pictureX);
    EXPECT_EQ(picture->y(), c.pictureY);
    EXPECT_DOUBLE_EQ(picture->width(), c.pictureSize);
    EXPECT_DOUBLE_EQ(picture->height(), c.pictureSize);
    // Bottom to top: the frame's own art, the picture, the overlay, the Chinese and the English word.
    EXPECT_GE(content->getChildIndex(picture.get()), 1);
    auto overlay = content->getChildAt(content->numChildren() - 3);
    EXPECT_EQ(overlay->name(), "card");
    EXPECT_TRUE(std::dynamic_pointer_cast<kite::MovieClip>(overlay));
    EXPECT_EQ(overlay->x(), 0);
    EXPECT_EQ(overlay->y(), 0);
    // Its gloss is laid into the picture's pixels as they are decoded: the overlay is left undrawn.
    EXPECT_EQ(overlay->alpha(), 0);
    kite::WorkerPool::shared().waitIdle();
    loop->runDue();
    const auto glossed = picture->texture()->source()->bitmap();
    ASSERT_TRUE(glossed);
    std::ifstream in(SOURCE_DIR / "assets/jpg/4/401.jpg", std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const auto plain = kite::ImageDecoder::decode(file);
    ASSERT_TRUE(plain);
    auto shadeImage = std::dynamic_pointer_cast<kite::Image>(
        std::dynamic_pointer_cast<kite::Container>(overlay)->getChildAt(0));
    ASSERT_TRUE(shadeImage);
    const auto shade = shadeImage->texture()->readPixels();
    ASSERT_TRUE(shade);
    // The white brightest in the top left corner and faintest in the bottom right, each over its texel.
    for (const auto& [x, y, gx, gy] :
         {std::array{0, 0, 0, 0},
          std::array{plain->width - 1, plain->height - 1, shade->width - 1, shade->height - 1}}) {
        const double a = shade->pixels[(std::size_t(gy) * shade->width + gx) * 4 + 3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            const std::size_t i = (std::size_t(y) * plain->width + x) * 4 + c;
            EXPECT_NEAR(glossed->pixels[i], plain->pixels[i] * (1 - a) + 255 * a, 2)
                << x << "," << y << " " << c;
        }
    }
    struct Word {
        const char* name;
        double size, y;
    };
    int index = content->numChildren() - 2;
    for (const Word& word : {Word{"txtCn", 90, c.cnY}, Word{"txtEn", 60, c.enY}}) {
        SCOPED_TRACE(word.name);
        auto tf = std::dynamic_pointer_cast<kite::TextField>(content->getChildAt(index++));
        ASSERT_TRUE(tf);
        EXPECT_EQ(tf->name(), word.name);
        EXPECT_EQ(tf->boxWidth(), c.boxW);
        EXPECT_EQ(tf->boxHeight(), c.boxH);
        EXPECT_EQ(tf->x(), c.boxX);
        EXPECT_EQ(tf->y(), word.y);
        EXPECT_EQ(tf->fontSize(), word.size);
        EXPECT_EQ(tf->fontName(), ui->fontName);
        EXPECT_FALSE(tf->fontName().empty());
        EXPECT_EQ(tf->color(), 0xFF6600u);
        EXPECT_FALSE(tf->bold());
        EXPECT_EQ(tf->hAlign(), kite::HAlign::Center);
        EXPECT_EQ(tf->vAlign(), kite::VAlign::Center);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<kite::TextField>(content->getChildByName("txtCn"))->text(), "胡萝卜");
    EXPECT_EQ(std::dynamic_pointer_cast<kite::TextField>(content->getChildByName("txtEn"))->text(), "carrot");
    // The side slots lie 4000 units beside the centre.
    EXPECT_EQ(ui->slide->arrX,
              (std::vector<double>{UIDirector::width() / 2.0 - 4000, UIDirector::width() / 2.0,
                                   UIDirector::width() / 2.0 + 4000}));
    EXPECT_EQ(card(1)->x(), UIDirector::width() / 2 + 4000);
    EXPECT_EQ(card(1)->scaleX(), 0.4);
}

INSTANTIATE_TEST_SUITE_P(Aspects, CardLayoutTest,
                         ::testing::Values(LayoutCase{"1920x1080", -340, -447, 654, 655, 115, -324, 205, 298},
                                           LayoutCase{"2048x1536", -386, -520, 750, 770, 120, -399, 230,
                                                      345}),
                         [](const auto& info) { return "A" + info.param.aspect; });

TEST_F(DeckTest, CatalogueWithAByteOrderMarkGivesEveryWordWhole) {
    launch({.sound = false, .catalogue = FIXTURES / "deck/card.xml"});
    open(4);
    EXPECT_EQ(ui->maxNum, 4);
    EXPECT_EQ(ofKind("deck.load")[0]["files"], 12);
    auto words = [this](int slot) {
        auto c = card(slot);
        return std::dynamic_pointer_cast<kite::TextField>(c->getChildByName("txtCn"))->text() + "|" +
               std::dynamic_pointer_cast<kite::TextField>(c->getChildByName("txtEn"))->text();
    };
    EXPECT_EQ(words(0), "胡萝卜|baby  carrot");
    EXPECT_EQ(words(1), "西红柿|cherry\u00A0tomato");
    ui->onTVRight();
    EXPECT_EQ(words(2), "土豆| Sweet Potato ");
    finishLoad();
    ui->onTVRight();
    EXPECT_EQ(words(2), "一个非常非常长的中文词语|a very very long English phrase indeed");
}

TEST_F(DeckTest, SoundOnPronouncesCardOneAfterItsEntryAndEachNewCardOnce) {
    launch({.sound = true});
    open(4);
    loop->advance(1950);
    EXPECT_TRUE(voice.empty());
    loop->advance(100); // the entry tween ends
    ASSERT_EQ(voice, (std::vector<std::string>{"start 401_cn"}));
    double cnLength = ui->sAssets->getSound("401_cn")->lengthMs();
    loop->advance(cnLength + 400);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn", "start 401_en"}));
    // The English word starts 200 ms after the Chinese one has ended, on the engine's timeline.
    ASSERT_EQ(startsOf("401_cn").size(), 1u);
    ASSERT_EQ(startsOf("401_en").size(), 1u);
    EXPECT_NEAR(startsOf("401_en")[0] - (startsOf("401_cn")[0] + cnLength), 200, 0.5);
    EXPECT_TRUE(ui->isPlayingToFrame(decoration(4).get()));
    loop->advance(3000);

    voice.clear();
    ui->onTVRight(); // three tweens end together: three calls, one pronunciation opened once
    EXPECT_EQ(ofKind("deck.move").back()["current"], 2);
    loop->advance(900);
    loop->advance(ui->sAssets->getSound("402_cn")->lengthMs() + 200 + 100);
    loop->advance(3000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 402_cn", "end 402_cn", "start 402_en", "end 402_en"}));
    EXPECT_EQ(startsOf("402_cn").size(), 1u);
}

// The English follow-up waits 200 ms with the voice channel idle; what happens in that pause must not
// let the waiting word sound over something newer.
TEST_F(DeckTest, AnEnglishFollowUpBelongsToOneCardOfOneDeck) {
    launch({.sound = false});
    open(4);
    loop->advance(2500);
    const double cn401 = ui->sAssets->getSound("401_cn")->lengthMs();

    // A move in the pause: the next card is pronounced, the previous card's English never comes.
    ui->onTVEnter();
    loop->advance(cn401 + 100);
    ASSERT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn"}));
    ui->onTVRight();
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn"}));
    ui->onTVEnter();
    loop->advance(6000);
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "start 402_en"), 1);
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "start 401_en"), 0);
    ui->onTVLeft();
    loop->advance(1000);
    voice.clear();

    // A tap on the Chinese word in the pause: the Chinese again and nothing after it.
    ui->onTVEnter();
    loop->advance(cn401 + 100);
    tap(960, 780);
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn", "start 401_cn", "end 401_cn"}));
    voice.clear();

    // Back during the Chinese word and OK at once: the word plays out, the new deck's card 1 is not
    // preceded by the closed deck's English.
    ui->onTVEnter();
    loop->advance(cn401 / 2);
    ui->onTVBack();
    loop->advance(150);
    ui->playMenu(4);
    ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
    loop->advance(2100);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn"}));
    ui->onTVEnter();
    loop->advance(6000);
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "start 401_en"), 1);
}

TEST_F(DeckTest, SoundOffEntersSilentlyOkPronouncesAndTheSoundButtonSwitchesMoves) {
    launch({.sound = false});
    open(4);
    loop->advance(4000);
    EXPECT_TRUE(voice.empty());
    events.clear();
    ui->onTVLeft(); // at card 1: nothing, and the menu's focus stays
    swipe(900, 1400, 540);
    loop->advance(1000);
    EXPECT_EQ(ui->slide->current(), 1);
    EXPECT_TRUE(ofKind("deck.move").empty());
    EXPECT_TRUE(ofKind("sound.start").empty()); // no effect either
    EXPECT_EQ(ui->tvm().index(), 0);

    ui->onTVEnter(); // OK pronounces whatever the setting
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn", "start 401_en", "end 401_en"}));
    voice.clear();

    swipe(1400, 900, 540); // finger to the left: the next card, in silence
    loop->advance(4000);
    EXPECT_EQ(ui->slide->current(), 2);
    EXPECT_TRUE(voice.empty());

    ui->onTVMenu(); // sound on while the deck is shown
    loop->advance(3000);
    EXPECT_TRUE(AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false));
    ui->onTVRight();
    loop->advance(4000);
    EXPECT_EQ(voice.front(), "start 403_cn");
    EXPECT_EQ(voice.back(), "end 403_en");
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "start 403_en"), 1);
    voice.clear();

    ui->onTVMenu(); // and off again
    loop->advance(3000);
    swipe(900, 1400, 540); // finger to the right: the previous card
    loop->advance(4000);
    EXPECT_EQ(ui->slide->current(), 2);
    EXPECT_TRUE(voice.empty());
}

TEST_F(DeckTest, TapsOnThePictureAndTheWordsPronounceAndReport) {
    launch({.sound = false});
    open(4);
    finishLoad(); // its "完成" event comes before the taps' events, however busy the machine
    loop->advance(2500);
    analytics->calls.clear();

    tap(947, 400); // the picture's overlay: Chinese, then English
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn", "start 401_en", "end 401_en"}));
    voice.clear();

    tap(960, 780); // the Chinese word: nothing after it, though the last Chinese was followed by English
    EXPECT_TRUE(ui->isPlayingToFrame(decoration(3).get()));
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn"}));
    voice.clear();

    tap(960, 920); // the English word
    EXPECT_TRUE(ui->isPlayingToFrame(decoration(4).get()));
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_en", "end 401_en"}));

    EXPECT_EQ(analytics->deck(),
              (std::vector<std::string>{"点击图片 Image401", "点击中文 Textassets/mp3/401_cn.mp3",
                                        "点击英文 Text401_en.mp3"}));
}

TEST_F(DeckTest, TouchesTakenAwayByTheWindowNeitherPronounceNorMoveNorReturn) {
    launch({.sound = false});
    open(4);
    loop->advance(2500);
    events.clear();
    ASSERT_TRUE(ui->mcReturn);
    kite::Rect back = ui->mcReturn->getBounds(nullptr);
    double bx = back.x + back.width / 2, by = back.y + back.height / 2;
    // The picture, the two words, a swipe under way, the return button.
    for (auto [x0, y0, x1, y1] : {std::array<double, 4>{947, 400, 947, 400},
                                  {960, 780, 960, 780},
                                  {960, 920, 960, 920},
                                  {1500, 540, 300, 540},
                                  {bx, by, bx, by}}) {
        cancelledTouch(x0, y0, x1, y1);
        loop->advance(1500);
    }
    EXPECT_TRUE(voice.empty());
    EXPECT_TRUE(ofKind("deck.move").empty());
    ASSERT_TRUE(ui->slide);
    EXPECT_EQ(ui->slide->current(), 1);
    EXPECT_TRUE(ofKind("deck.return").empty());
    tap(947, 400); // and a real tap still pronounces
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_cn", "end 401_cn", "start 401_en", "end 401_en"}));
}

TEST_F(DeckTest, BackReturnsToThePageAndItemItLeftAndReopeningStartsAfresh) {
    launch({.sound = true});
    for (int i = 0; i < 3; ++i) {
        ui->onTVRight();
        loop->advance(3000);
    }
    ASSERT_EQ(ui->currentPage, 2);
    ASSERT_EQ(ui->tvm().index(), 3);
    ui->onTVEnter(); // OK on item 4
    ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
    loop->advance(2500);
    auto firstLoad = ui->sAssets;
    auto cardOne = card(0);
    events.clear();

    ui->onTVBack();
    EXPECT_FALSE(ui->slide);
    EXPECT_FALSE(ui->sAssets);
    EXPECT_TRUE(firstLoad->getTextureNames().empty()); // the category's files are freed
    EXPECT_FALSE(ui->mcReturn->visible());
    EXPECT_TRUE(ui->mcMenu->visible());
    EXPECT_EQ(ofKind("card.destroy").size(), 2u);
    EXPECT_EQ(ofKind("deck.return").size(), 1u);
    EXPECT_EQ(ofKind("menu.sequence").back()["name"], "p2-return");
    EXPECT_EQ(cardOne->parent(), nullptr);
    loop->advance(3000);
    EXPECT_EQ(ui->mcMenu->currentFrame(), 172); // page 2 at rest
    ASSERT_FALSE(ofKind("focus").empty());
    EXPECT_EQ(ofKind("focus").back()["index"], 3); // item 4 highlighted again
    EXPECT_EQ(ui->mcBg->currentFrame(), ui->mcBg->totalFrames());
    EXPECT_EQ(analytics->deck().back(), "completed 分类:4");

    ui->onTVEnter(); // the same category again: loaded again, from card 1
    ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
    EXPECT_NE(ui->sAssets, firstLoad);
    EXPECT_EQ(ui->slide->current(), 1);
    EXPECT_EQ(ofKind("deck.load").size(), 1u);
    EXPECT_EQ(ofKind("card.create").front()["index"], 1);
    EXPECT_TRUE(ui->sAssets->getTexture("401"));
}

// Every card said leaves its two recordings' players in the screen's cache; they play from the deck's
// manager, which must go with the deck (a walk through the categories otherwise keeps one per category).
TEST_F(DeckTest, AClosedDeckKeepsNeitherItsManagerNorItsPlayers) {
    launch({.sound = true});
    for (bool playingOut : {false, true}) {
        open(1);
        finishLoad();
        loop->advance(2100 + 6000); // 101 said in both languages
        ui->onTVRight();
        loop->advance(900 + (playingOut ? 100 : 6000)); // 102 said, or still being said at Back
        std::weak_ptr<kite::AssetManager> deck = ui->sAssets;
        ASSERT_FALSE(deck.expired());
        ASSERT_TRUE(ui->mp3Manager().player("assets/mp3/101_cn.mp3"));
        ui->onTVBack();
        loop->advance(8000); // whatever was being said plays out
        EXPECT_FALSE(ui->mp3Manager().player("assets/mp3/101_cn.mp3")) << playingOut;
        EXPECT_FALSE(ui->mp3Manager().player("assets/mp3/101_en.mp3")) << playingOut;
        // A word still being said at Back keeps its player, and so the manager, until the voice's next
        // word; one said to its end keeps nothing.
        EXPECT_EQ(deck.expired(), !playingOut);
        ui->onTVEnter();
        ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
        loop->advance(2100); // the new deck's first word takes the voice
        EXPECT_TRUE(deck.expired()) << playingOut;
        ui->onTVBack();
        loop->advance(3000);
    }
}

TEST_F(DeckTest, TheBackgroundFollowsTheLatestOpeningOrClosing) {
    launch({.sound = false});
    const int last = ui->mcBg->totalFrames();
    open(4);
    loop->advance(200); // the deck look is half way in
    ui->onTVBack();
    loop->advance(3000);
    EXPECT_EQ(ui->mcBg->currentFrame(), last); // the menu look, no veil left over
    EXPECT_FALSE(ui->isPlayingToFrame(ui->mcBg.get()));

    open(4);
    loop->advance(100);
    ui->onTVBack(); // closing...
    loop->advance(100);
    open(4); // ...and opening again while the menu look comes back
    loop->advance(3000);
    EXPECT_EQ(ui->mcBg->currentFrame(), 10); // the deck look
}

TEST_F(DeckTest, ClosingBeforeTheLoadEndsCancelsItAndLateCallsDoNothing) {
    launch({.sound = true});
    openHeld(1, {"/120.jpg"});
    loop->advance(1000); // card 1 is still growing in
    auto load = ui->sAssets;
    ASSERT_TRUE(load->isLoading());
    ui->onTVBack();
    int readsAtClose = gate->reads;
    gate->release();
    ASSERT_TRUE(loop->runUntil([&] { return load->filesInFlight() == 0; }, 20000));
    EXPECT_FALSE(load->isLoading());
    EXPECT_TRUE(load->getSoundNames().empty());
    EXPECT_LE(gate->reads - readsAtClose, 3); // at most the files already being read

    // The entry tween ends after the close; handlers and progress reports come late.
    loop->advance(3000);
    auto e = TVButtonEvent::createEvent(ui->mcReturn, true, false, true, false);
    ui->playCardMp3();
    ui->onClickImage(*e);
    ui->onClickTxtCn(*e);
    ui->onClickTxtEn(*e);
    ui->onLoadCardsProgress(1);
    loop->advance(3000);
    EXPECT_TRUE(voice.empty());
    EXPECT_EQ(analytics->deck(),
              (std::vector<std::string>{"加载卡片 开始1", "begin 分类:1", "completed 分类:1"}));
}

TEST_F(DeckTest, CardAheadOfTheLoadShowsItsFrameAndWordsThenItsPicture) {
    launch({.sound = false});
    openHeld(4, {"/404.jpg"});
    loop->advance(2500);
    ui->onTVRight();
    ui->onTVRight(); // card 4 comes next to the centre before its picture
    ASSERT_FALSE(ui->sAssets->getTexture("404"));
    auto fourth = card(2);
    EXPECT_EQ(ofKind("card.create").back()["index"], 4);
    EXPECT_EQ(ofKind("card.create").back()["picture"], false);
    EXPECT_EQ(std::dynamic_pointer_cast<kite::TextField>(fourth->getChildByName("txtCn"))->text(), "玉米");
    auto holder = std::dynamic_pointer_cast<kite::Container>(fourth->getChildByName("picture"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->numChildren(), 0);
    EXPECT_LT(fourth->getChildIndex(holder.get()),
              fourth->getChildIndex(fourth->getChildByName("card").get()));
    EXPECT_EQ(fourth->getChildByName("card")->alpha(), 1); // the gloss drawn over the empty place

    gate->release();
    ASSERT_TRUE(loop->runUntil([&] { return holder->numChildren() == 1; }, 20000));
    auto picture = std::dynamic_pointer_cast<kite::Image>(holder->getChildAt(0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->texture(), ui->sAssets->getTexture("404"));
    EXPECT_EQ(picture->x(), -340);
    EXPECT_EQ(picture->y(), -447);
    EXPECT_DOUBLE_EQ(picture->width(), 654);
    EXPECT_EQ(fourth->getChildByName("card")->alpha(), 0); // now the picture's own
}

TEST_F(DeckTest, PackageWithoutItsCatalogueGivesTheMenuBackAtRestWithTheFocus) {
    launch({.sound = true, .catalogue = storage / "no-card.xml"});
    for (int attempt = 0; attempt < 2; ++attempt) { // a later choice tries again, and fails the same way
        SCOPED_TRACE(attempt);
        traces.clear();
        events.clear();
        ui->onTVEnter();
        EXPECT_FALSE(ui->sAssets);
        EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
            return t.find("catalogue") != std::string::npos;
        }));
        EXPECT_EQ(ofKind("deck.fail").size(), 1u);
        EXPECT_EQ(ofKind("menu.sequence").back()["name"], "p1-return");
        loop->advance(3000);
        EXPECT_TRUE(ui->mcMenu->visible());
        EXPECT_EQ(ui->mcMenu->currentFrame(), 74); // page 1 at rest
        ASSERT_FALSE(ofKind("focus").empty());
        EXPECT_EQ(ofKind("focus").back()["index"], 0);
    }
}

// Through category 1 (32 cards) and back, a move every 110 ms, faster than the slides end: once the
// workers have caught up, every live card's picture has its pixels, and no more than five pictures
// (the current card and two on each side) are held decoded at any time.
TEST_F(DeckTest, MovingFarAndFastEveryLiveCardHasItsPictureAndFewAreHeldDecoded) {
    launch({.sound = false});
    open(1);
    finishLoad();
    loop->advance(2500);
    const auto first = ui->sAssets->getTexture("101")->source();
    const std::size_t picture = std::size_t(first->width()) * std::size_t(first->height()) * 4;
    std::size_t most = 0;
    auto check = [&](int move) {
        SCOPED_TRACE("move " + std::to_string(move) + ", card " + std::to_string(ui->slide->current()));
        most = std::max(most, ui->sAssets->pixelBytes());
        kite::WorkerPool::shared().waitIdle();
        loop->runDue();
        for (const auto& block : ui->slide->images()) {
            auto content = std::dynamic_pointer_cast<kite::Container>(block.content);
            ASSERT_TRUE(content);
            std::shared_ptr<kite::Image> image;
            for (int i = 0; i < content->numChildren() && !image; ++i)
                image = std::dynamic_pointer_cast<kite::Image>(content->getChildAt(i));
            ASSERT_TRUE(image);
            EXPECT_TRUE(image->texture()->source()->hasPixels()) << image->name();
        }
        most = std::max(most, ui->sAssets->pixelBytes());
    };
    check(0);
    for (int move = 1; move <= 31; ++move) {
        ui->onTVRight();
        loop->advance(110);
        check(move);
    }
    EXPECT_EQ(ui->slide->current(), 32);
    for (int move = 32; move <= 62; ++move) {
        ui->onTVLeft();
        loop->advance(110);
        check(move);
    }
    EXPECT_EQ(ui->slide->current(), 1);
    EXPECT_LE(most, 5 * picture);
}

/// An install folder like the package, in which the named card files are written anew with `bytes`.
fs::path damagedInstall(const fs::path& root, int type, const std::map<std::string, std::string>& files) {
    fs::create_directories(root / "assets");
    for (const char* part : {"sound", "ui", "fonts", "card.xml"})
        if (fs::exists(SOURCE_DIR / "assets" / part))
            fs::create_symlink(SOURCE_DIR / "assets" / part, root / "assets" / part);
    for (const char* kind : {"jpg", "mp3"}) {
        fs::create_directories(root / "assets" / kind);
        for (const auto& folder : fs::directory_iterator(SOURCE_DIR / "assets" / kind)) {
            fs::path to = root / "assets" / kind / folder.path().filename();
            if (folder.path().filename() != std::to_string(type)) {
                fs::create_directory_symlink(folder.path(), to);
                continue;
            }
            fs::create_directory(to);
            for (const auto& entry : fs::directory_iterator(folder.path())) {
                auto damaged = files.find(entry.path().filename().string());
                if (damaged == files.end())
                    fs::create_symlink(entry.path(), to / entry.path().filename());
                else
                    std::ofstream(to / entry.path().filename(), std::ios::binary) << damaged->second;
            }
        }
    }
    return root;
}

std::string truncatedCopy(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, bytes.size() / 3);
}

// Card 101's picture and Chinese recording are empty, every file of card 103 is damaged, and card 105's
// picture is cut short: the deck opens all the same. Card 101 shows a plain pane and its words and says
// only its English; card 103, which has nothing, is left out; every lost file is named once.
TEST_F(DeckTest, DamagedCardFilesOpenWithWhatTheyHaveAndACardWithNothingIsLeftOut) {
    std::string garbage(3000, '\x5a');
    auto install = damagedInstall(storage / "install", 1,
                                  {{"101.jpg", ""},
                                   {"101_cn.mp3", ""},
                                   {"103.jpg", garbage},
                                   {"103_cn.mp3", garbage},
                                   {"103_en.mp3", ""},
                                   {"105.jpg", truncatedCopy(SOURCE_DIR / "assets/jpg/1/105.jpg")}});
    launch({.sound = true, .installDir = install});
    open(1);
    finishLoad();
    EXPECT_TRUE(ofKind("deck.fail").empty());
    EXPECT_EQ(ui->maxNum, 31);
    std::vector<std::string> lostFiles;
    for (const auto& e : ofKind("deck.card.fail")) {
        EXPECT_EQ(e["type"], 1);
        lostFiles.push_back(e["file"].get<std::string>() + " " + std::to_string(e["card"].get<int>()));
    }
    std::sort(lostFiles.begin(), lostFiles.end());
    // A picture cut short may still decode (its missing part drawn plain); if it does not, it is lost too.
    std::erase(lostFiles, "assets/jpg/1/105.jpg 105");
    EXPECT_EQ(lostFiles,
              (std::vector<std::string>{"assets/jpg/1/101.jpg 101", "assets/jpg/1/103.jpg 103",
                                        "assets/mp3/1/101_cn.mp3 101", "assets/mp3/1/103_cn.mp3 103",
                                        "assets/mp3/1/103_en.mp3 103"}));

    auto first = card(0);
    ASSERT_TRUE(first->getChildByName("placeholder"));
    EXPECT_FALSE(first->getChildByName("101"));
    EXPECT_EQ(std::dynamic_pointer_cast<kite::TextField>(first->getChildByName("txtEn"))->text(), "cat");
    loop->advance(6000); // grown in and pronounced: the English alone, at once
    EXPECT_EQ(voice, (std::vector<std::string>{"start 101_en", "end 101_en"}));
    EXPECT_TRUE(ofKind("sound.fail").empty());
    tap(960, 790); // the Chinese word: its recording is lost, so nothing sounds
    loop->advance(2000);
    EXPECT_EQ(voice.size(), 2u);
    EXPECT_TRUE(ofKind("sound.fail").empty());

    voice.clear();
    ui->onTVRight();
    loop->advance(6000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 102_cn", "end 102_cn", "start 102_en", "end 102_en"}));
    voice.clear();
    ui->onTVRight(); // the third card of the deck is 104: 103 has nothing to show
    loop->advance(6000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 104_cn", "end 104_cn", "start 104_en", "end 104_en"}));
    EXPECT_TRUE(card(1)->getChildByName("104"));
    // The game is offered the cards it can show: neither 101 (no picture) nor 103.
    auto cards = ui->gameCards();
    EXPECT_EQ(cards.size(), 30u - (ofKind("deck.card.fail").size() == 6 ? 1 : 0));
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](int id) { return id == 101 || id == 103; }), 0);
    EXPECT_TRUE(ui->mcPlay->visible());
}

// A card next to the centre whose picture is lost gets the pane in its place: an empty file while the
// card waits for it, or one cut short whose header reads but whose pixels are found not to decode after
// the picture was put on the card.
class LostPictureTest : public DeckTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LostPictureTest, ACardWhosePictureIsLostAfterItWasBuiltGetsThePane) {
    const bool cut = GetParam();
    auto install =
        damagedInstall(storage / (cut ? "cut" : "empty"), 4,
                       {{"404.jpg", cut ? truncatedCopy(SOURCE_DIR / "assets/jpg/4/404.jpg") : ""}});
    launch({.sound = false, .installDir = install});
    openHeld(4, {"/404.jpg"});
    loop->advance(2500);
    ui->onTVRight();
    ui->onTVRight();
    auto holder = std::dynamic_pointer_cast<kite::Container>(card(2)->getChildByName("picture"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->numChildren(), 0);
    gate->release();
    finishLoad();
    kite::WorkerPool::shared().waitIdle();
    loop->advance(100);
    ASSERT_EQ(holder->numChildren(), 1);
    EXPECT_EQ(holder->getChildAt(0)->name(), "placeholder");
    EXPECT_EQ(card(2)->getChildByName("card")->alpha(), 1); // the pane has the gloss drawn over it
    ASSERT_EQ(ofKind("deck.card.fail").size(), 1u);
    EXPECT_EQ(ofKind("deck.card.fail")[0]["file"], "assets/jpg/4/404.jpg");
    EXPECT_FALSE(ui->sAssets->getTexture("404"));
}

INSTANTIATE_TEST_SUITE_P(EmptyOrCutShort, LostPictureTest, ::testing::Bool());

TEST_F(DeckTest, CategoryWithNoCardToShowGivesTheMenuBack) {
    std::map<std::string, std::string> everything;
    for (const char* kind : {"jpg", "mp3"})
        for (const auto& entry : fs::directory_iterator(SOURCE_DIR / "assets" / kind / "4"))
            everything[entry.path().filename().string()] = "";
    auto install = damagedInstall(storage / "install", 4, everything);

    launch({.sound = true, .installDir = install});
    ui->playMenu(4);
    ASSERT_TRUE(loop->runUntil([this] { return !ui->sAssets; }, 20000));
    EXPECT_FALSE(ui->slide);
    ASSERT_EQ(ofKind("deck.fail").size(), 1u);
    EXPECT_EQ(ofKind("deck.fail")[0]["reason"], "no card can be shown");
    EXPECT_EQ(ofKind("deck.card.fail").size(), everything.size());
    EXPECT_TRUE(std::any_of(traces.begin(), traces.end(),
                            [](const std::string& t) { return t.find("category 4") != std::string::npos; }));
    EXPECT_TRUE(ui->mcMenu->visible());
    EXPECT_EQ(ofKind("menu.sequence").back()["name"], "p1-return");
    events.clear();
    loop->advance(3000);
    EXPECT_EQ(ui->mcMenu->currentFrame(), 74); // page 1 at rest
    EXPECT_FALSE(ofKind("focus").empty());
    EXPECT_EQ(analytics->deck(), (std::vector<std::string>{"加载卡片 开始4"}));

    open(1); // another category opens as usual
    EXPECT_EQ(ui->slide->current(), 1);
}

} // namespace
} // namespace velmi::test

namespace velmi::test {
namespace {

TEST_F(DeckTest, TheParentsChoicesChangeWhenCardsSpeakTheirOrderAndThePinyinLine) {
    ParentSettings::setPronounce(ParentSettings::Pronounce::Always);
    ParentSettings::setFirstLanguage(ParentSettings::Language::English);
    ParentSettings::setShowPinyin(true);
    launch({.sound = false});
    open(4);
    loop->advance(2100);
    // Always: card 1 speaks with the music off, English first.
    ASSERT_FALSE(voice.empty());
    EXPECT_EQ(voice.front(), "start 401_en");
    loop->advance(4000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 401_en", "end 401_en", "start 401_cn", "end 401_cn"}));

    auto current = [this] {
        for (auto& block : ui->slide->images())
            if (block.content && block.content->x() == UIDirector::width() / 2)
                return std::dynamic_pointer_cast<kite::Container>(block.content);
        return std::shared_ptr<kite::Container>();
    };
    ASSERT_TRUE(current());
    auto py = current()->getChildByName("txtPy");
    ASSERT_TRUE(py) << "the pinyin line";
    EXPECT_TRUE(py->visible());
    auto catalogue = ui->asset()->getXml("card");
    std::string expected;
    for (pugi::xml_node item : catalogue->document_element().children("Item"))
        if (std::string(item.attribute("Id").value()) == "401") expected = item.attribute("PY").value();
    EXPECT_EQ(std::dynamic_pointer_cast<kite::TextField>(py)->text(), expected);

    // Each mode against each music setting, on moves to the next card.
    struct Case {
        ParentSettings::Pronounce mode;
        bool music;
        bool speaks;
    };
    const Case cases[] = {{ParentSettings::Pronounce::WithMusic, false, false},
                          {ParentSettings::Pronounce::WithMusic, true, true},
                          {ParentSettings::Pronounce::Never, true, false},
                          {ParentSettings::Pronounce::Always, false, true}};
    int expectCard = 1;
    for (const Case& c : cases) {
        ParentSettings::setPronounce(c.mode);
        AppData::settings().set(AppData::BACKGROUND_MP3_KEY, c.music);
        ui->refreshDeckOptions();
        voice.clear();
        ui->onTVRight();
        ++expectCard;
        loop->advance(5000);
        EXPECT_EQ(ui->slide->current(), expectCard);
        EXPECT_EQ(!voice.empty(), c.speaks) << "mode " << int(c.mode) << " music " << c.music;
    }

    // Off again (as the corner's closing refreshes the deck): the live cards hide the line.
    ParentSettings::setShowPinyin(false);
    ui->refreshDeckOptions();
    ASSERT_TRUE(current());
    EXPECT_FALSE(current()->getChildByName("txtPy")->visible());
    ui->onTVRight();
    loop->advance(1000);
    EXPECT_FALSE(current()->getChildByName("txtPy")->visible());
}

} // namespace
} // namespace velmi::test

namespace velmi::test {
namespace {

// --- one voice at a time: quick moves, the play button, a box over the deck ----------------------------

TEST_F(DeckTest, AQuickRunOfMovesSaysOnlyTheCardItEndsOnAndOpensItsRecordingOnce) {
    launch({.sound = true});
    open(1);
    finishLoad();        // every card's recording is in before the manual clock moves on
    loop->advance(2100); // card 1 has grown in and is being said
    ASSERT_EQ(voice, (std::vector<std::string>{"start 101_cn"}));
    voice.clear();
    for (int k = 0; k < 4; ++k) {
        ui->onTVRight();
        loop->advance(150);
    }
    EXPECT_EQ(ui->slide->current(), 5);
    loop->advance(8000);
    std::vector<std::string> starts;
    for (const auto& v : voice)
        if (v.rfind("start ", 0) == 0) starts.push_back(v);
    EXPECT_EQ(starts, (std::vector<std::string>{"start 105_cn", "start 105_en"}));
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "stop 105_cn"), 0);
    EXPECT_EQ(startsOf("105_cn").size(), 1u) << "one pronunciation opens its recording once";
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "start 101_en"), 0) << "card 1 was left";

    // Back to a card while it is still being said: it goes on, it does not start again.
    voice.clear();
    ui->onTVEnter(); // 105 again, from its start
    loop->advance(100);
    ui->onTVLeft();
    loop->advance(150);
    ui->onTVRight();
    loop->advance(8000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 105_cn", "end 105_cn", "start 105_en", "end 105_en"}));
}

TEST_F(DeckTest, DownFocusesThePlayButtonOkThereOpensTheGameAndUpBackLeftRightComeBack) {
    launch({.sound = false});
    open(4);
    loop->advance(2500);
    auto play = ui->mcPlay;
    ASSERT_TRUE(play && play->visible());
    EXPECT_FALSE(play->filter());

    struct Case {
        const char* key;
        void (MainUI::*hook)();
        int current; // the card afterwards
    };
    const Case cases[] = {{"Up", &MainUI::onTVUp, 1},
                          {"Back", &MainUI::onTVBack, 1},
                          {"Right", &MainUI::onTVRight, 2},
                          {"Left", &MainUI::onTVLeft, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int before = ui->slide->current();
        ui->onTVDown();
        EXPECT_TRUE(ui->playButtonFocused());
        EXPECT_TRUE(play->filter()) << "the focus glow is on the play button";
        EXPECT_EQ(ui->slide->current(), before) << "Down moves no card";
        (ui.get()->*c.hook)();
        EXPECT_FALSE(ui->playButtonFocused());
        EXPECT_FALSE(play->filter());
        EXPECT_TRUE(ui->slide) << "Back with the play button focused keeps the deck";
        EXPECT_EQ(ui->slide->current(), c.current);
        loop->advance(1000);
    }
    // On the card, OK says it; on the play button, OK opens the game.
    ui->onTVEnter();
    EXPECT_TRUE(ofKind("box.request").empty());
    ui->onTVDown();
    ui->onTVEnter();
    ASSERT_EQ(ofKind("box.request").size(), 1u);
    EXPECT_EQ(ofKind("box.request")[0]["ui"], "找一找");
    EXPECT_FALSE(ui->playButtonFocused());
}

TEST_F(DeckTest, DownAndOkDuringAMoveOpenTheGameWithOnlyTheGamesWordsAndClosingLeavesTheDeckSilent) {
    launch({.sound = true, .host = true});
    open(1);
    finishLoad();
    loop->advance(2100); // 101_cn is being said
    ui->onTVRight();     // a move: card 2 would be said when it comes to rest
    loop->advance(150);
    ui->onTVDown();
    loop->advance(150);
    ui->onTVEnter();
    const double openedAt = loop->now();
    ASSERT_TRUE(loop->runUntil([this] { return !ofKind("game.shown").empty(); }, 20000));
    loop->advance(8000);
    auto box = std::dynamic_pointer_cast<GameUI>(host->box()->getChildAt(0));
    ASSERT_TRUE(box);
    int target = ofKind("game.round").at(0)["target"];
    std::vector<std::string> after;
    bool deckStopped = false;
    for (const auto& e : events) {
        if (e.value("kind", "") == "sound.stop" && e["name"] == "101_cn" && e["t"] == openedAt)
            deckStopped = true;
        if (e.value("kind", "") != "sound.start" || e["channel"] != "voice" || e["t"] < openedAt) continue;
        after.push_back(e["name"]);
    }
    EXPECT_TRUE(deckStopped) << "the deck's word stops as the game opens";
    ASSERT_FALSE(after.empty());
    for (const auto& name : after)
        EXPECT_TRUE(name == std::to_string(target) + "_cn" || name == std::to_string(target) + "_en") << name;

    // Back closes the game: its word stops at once, and the deck stays silent until a move.
    voice.clear();
    box->sayTarget();
    loop->advance(100);
    box->onTVBack();
    EXPECT_EQ(voice, (std::vector<std::string>{"start " + std::to_string(target) + "_cn",
                                               "stop " + std::to_string(target) + "_cn"}));
    loop->advance(8000);
    EXPECT_EQ(voice.size(), 2u);
    ui->onTVRight();
    loop->advance(1000);
    EXPECT_EQ(voice.back(), "start 103_cn");
}

// --- the sound button ---------------------------------------------------------------------------------

TEST_F(DeckTest, TheSoundButtonSwitchesWhenLetGoAndAHoldOrACancelledTouchLeavesTheSwitchAlone) {
    launch({.sound = true, .host = true});
    kite::Rect r = ui->mcSd->getBounds(nullptr);
    const double x = r.x + r.width / 2, y = r.y + r.height / 2;
    auto saves = [this] { return ofKind("settings.save").size(); };

    struct Case {
        const char* what;
        double heldMs;
        bool cancelled;
        bool switched;
    };
    for (Case c : {Case{"a short press", 300, false, true}, Case{"a press held 2 s", 2100, false, false},
                   Case{"a cancelled touch", 300, true, false}}) {
        SCOPED_TRACE(c.what);
        UIDirector::closeBox();
        loop->advance(1000);
        events.clear();
        analytics->calls.clear();
        const bool before = AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false);
        stage->processTouch(1, kite::TouchPhase::Began, x, y);
        EXPECT_EQ(saves(), 0u) << "nothing on the press";
        loop->advance(c.heldMs);
        if (c.cancelled)
            stage->cancelTouches();
        else
            stage->processTouch(1, kite::TouchPhase::Ended, x, y);
        loop->advance(3000);
        const bool now = AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false);
        EXPECT_EQ(now != before, c.switched);
        EXPECT_EQ(saves(), c.switched ? 1u : 0u);
        EXPECT_EQ(analytics->calls.size(), c.switched ? 1u : (c.heldMs >= 2000 ? 1u : 0u));
        EXPECT_EQ(!ofKind("box.request").empty(), c.heldMs >= 2000 && !c.cancelled) << "the corner";
        if (!c.switched) {
            EXPECT_TRUE(ui->backgroundMusicWanted());
        }
        if (c.switched) {
            // Back on for the next case, as the switch was.
            stage->processTouch(1, kite::TouchPhase::Began, x, y);
            stage->processTouch(1, kite::TouchPhase::Ended, x, y);
            loop->advance(3000);
        }
    }
    // The hold left the music on: it plays again once the corner has closed.
    UIDirector::closeBox();
    loop->advance(500);
    EXPECT_TRUE(AppData::settings().get(AppData::BACKGROUND_MP3_KEY).asBool(false));
    ASSERT_TRUE(ui->backgroundPlayer());
    EXPECT_TRUE(ui->backgroundPlayer()->running());
}

} // namespace
} // namespace velmi::test

namespace velmi::test {
namespace {

// --- a game asked for and not loaded yet ----------------------------------------------------------------

TEST_F(DeckTest, BackWhileTheGameLoadsClosesTheDeckAloneAndTheGameNeverOpens) {
    launch({.sound = true, .host = true});
    open(1);
    finishLoad();
    loop->advance(2500);
    auto press = [this](int code) {
        kite::KeyboardEvent event(code);
        kite::Runtime::instance().dispatchKey(event);
        kite::Runtime::instance().dispatchKeyUp(code);
        loop->advance(120); // past the key guard
    };
    press(kite::KeyCode::DOWN);
    {
        PoolPause pause; // the game's package stays loading
        press(kite::KeyCode::ENTER);
        ASSERT_EQ(UIDirector::pendingBoxes(), 1u);
        ASSERT_EQ(UIDirector::loadsUnderWay(), 1u);
        press(kite::KeyCode::BACK);
        EXPECT_FALSE(ui->slide) << "Back closes the deck";
        EXPECT_EQ(UIDirector::pendingBoxes(), 0u);
        EXPECT_EQ(UIDirector::loadsUnderWay(), 0u) << "the game's load is cancelled and freed";
        auto drops = ofKind("box.drop");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["ui"], "找一找");
        EXPECT_EQ(drops[0]["asker"], "主界面");
    }
    // Whatever the workers still finish of it delivers nothing.
    kite::WorkerPool::shared().waitIdle();
    loop->advance(5000);
    EXPECT_EQ(host->box()->numChildren(), 0);
    EXPECT_TRUE(ofKind("game.start").empty());
    EXPECT_TRUE(ofKind("box.open").empty());
    EXPECT_TRUE(ofKind("sound.fail").empty());
    // The menu goes on as after any Back: the music again, at rest with the focus.
    ASSERT_TRUE(ui->backgroundPlayer());
    EXPECT_TRUE(ui->backgroundPlayer()->running());
    EXPECT_EQ(ofKind("focus").back()["name"], "mcItem1");

    // The same category opens again, and its game with it, over the deck.
    voice.clear();
    press(kite::KeyCode::ENTER);
    ASSERT_TRUE(loop->runUntil([this] { return ui->slide != nullptr; }, 20000));
    finishLoad();
    loop->advance(2500);
    press(kite::KeyCode::DOWN);
    press(kite::KeyCode::ENTER);
    ASSERT_TRUE(loop->runUntil([this] { return !ofKind("game.shown").empty(); }, 20000));
    EXPECT_EQ(ofKind("game.start").size(), 1u);
    EXPECT_TRUE(ofKind("sound.fail").empty());
    ASSERT_FALSE(voice.empty());
    EXPECT_EQ(voice.front(), "start 101_cn") << "the new deck speaks from its first card";
}

TEST_F(DeckTest, AWordPlayingOutAfterBackStopsUnderABoxOverTheMenuAndNeverComesBack) {
    launch({.sound = true, .host = true});
    open(1);
    finishLoad();
    loop->advance(2100); // 101_cn is being said
    ASSERT_EQ(voice.back(), "start 101_cn");
    auto press = [this](int code) {
        kite::KeyboardEvent event(code);
        kite::Runtime::instance().dispatchKey(event);
        kite::Runtime::instance().dispatchKeyUp(code);
        loop->advance(120);
    };
    press(kite::KeyCode::BACK); // the deck closes; its word plays out
    EXPECT_EQ(voice.back(), "start 101_cn");
    press(kite::KeyCode::BACK); // on item 1 of the menu: the exit box
    EXPECT_EQ(voice.back(), "stop 101_cn");
    ASSERT_TRUE(loop->runUntil([this] { return host->box()->numChildren() == 1; }, 20000));
    loop->advance(500);
    press(kite::KeyCode::BACK); // closed again: the menu goes on
    ASSERT_EQ(host->box()->numChildren(), 0);
    loop->advance(3000);
    EXPECT_EQ(voice, (std::vector<std::string>{"start 101_cn", "stop 101_cn"}));
    EXPECT_TRUE(ofKind("sound.fail").empty());
}

} // namespace
} // namespace velmi::test
