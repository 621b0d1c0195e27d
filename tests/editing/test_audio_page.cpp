// The audio page: typed values and slider stops, what it sends to the engine
// for a clip and for a music item, reset, cancel, the preview's volume, and
// the sound the engine mixes with its settings.
#include "EditPanelFixture.h"

#include "../../kernel/src/audio_mixer.h"
#include "AudioSetUpView.h"
#include "KFEditPage.h"
#include "NotificationCenter.h"
#include "YZButton.h"

#include <QComboBox>
#include <QScrollArea>

#include <cmath>

using namespace edittest;

namespace {

constexpr int kRate = 44100;

// The speed notifications the page posted, in order ("changed 2", "up 2").
struct SpeedLog {
    SpeedLog()
    {
        auto& nc = NotificationCenter::defaultCenter();
        auto rec = [this](const char* what) {
            return [this, what](const Notification& n) {
                const VEAudioPtr a = n.userInfo.value(QStringLiteral("audio")).value<VEAudioPtr>();
                entries.push_back(std::string(what) + ' ' + (a ? QString::number(a->audioSpeed()).toStdString() : "-"));
                traceAt.push_back(calls().size());
            };
        };
        nc.addObserver(&owner, QStringLiteral("EditAudioSpeedChangedNotification"), rec("changed"));
        nc.addObserver(&owner, QStringLiteral("EditAudioSpeedMouseUpNotification"), rec("up"));
    }
    ~SpeedLog() { NotificationCenter::defaultCenter().removeObserver(&owner); }
    QObject owner;
    std::vector<std::string> entries;
    std::vector<size_t> traceAt;  // engine calls made before each notification
};

double number(const std::string& s) { return s.empty() ? NAN : std::stod(s); }

// The engine's mix over [t0, t0 + seconds), first channel.
std::vector<float> mixed(double t0, double seconds)
{
    auto m = rdve::AudioMixer::create(VEMediaManager::shareVirualVideo().hVirualVideo(), kRate, 2);
    std::vector<float> block(1024 * 2), mono;
    const int64_t start = std::llround(t0 * kRate), n = std::llround(seconds * kRate);
    for (int64_t p = start; p < start + n; p += 1024) {
        const int len = int(std::min<int64_t>(1024, start + n - p));
        EXPECT_EQ(m->mix(p, len, block.data()), 1);
        for (int i = 0; i < len; ++i)
            mono.push_back(block[size_t(i) * 2]);
    }
    return mono;
}

double rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

class AudioPage : public EditPanel {
protected:
    void TearDown() override
    {
        VEMediaManager::shareVirualVideo().setGlobalVolume(1.0);
        EditPanel::TearDown();
    }

    KFTrackMaterialModelPtr music(double seconds = 4)
    {
        static QString tone;
        if (tone.isEmpty())
            tone = rwtest::makeTone(4, 440, QStringLiteral("wav"));
        return engineClip(KFMaterialTypeAudio, seconds, tone);
    }
    // Opens the panel on a clip (its audio page's tab) or a music item.
    AudioSetUpView* openAudio(const KFTrackMaterialModelPtr& item)
    {
        const auto type = unsigned(item->materialType());
        open(item, type);
        const auto list = panel->editTypeArray();
        const int tab = int(list.indexOf(KFEditTabItemTypeAudio));
        if (tab > 0)
            clickTab(tab);
        auto* page = static_cast<AudioSetUpView*>(panel->page(KFEditTabItemTypeAudio));
        t::clearTrace();
        return page;
    }
    // Press and release on a slider at a fraction of its width.
    static void releaseAt(VideoSlider* s, double fraction)
    {
        const QPoint at(std::min(s->width() - 1, int(std::lround(fraction * s->width()))), s->height() / 2);
        wt::press(s, at);
        wt::release(s, at);
    }
};

} // namespace

TEST_F(AudioPage, TypedValuesStopAtTheirLimitsAndTravelToTheEngine)
{
    auto item = engineClip();
    item->media()->setAudioFadeOut(1500000);
    AudioSetUpView* page = openAudio(item);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_FALSE(page->isMusic());

    struct Case {
        RDTextField* field;
        const char* typed;
        const char* shown;
        const char* engine;
        std::vector<std::string> args;  // after the handle
    } cases[] = {
        {page->soundTextField(), "450", "400", "rdVESetMediaFactor", {"4"}},
        {page->soundTextField(), "", "100", "rdVESetMediaFactor", {"1"}},
        {page->soundTextField(), "29", "29", "rdVESetMediaFactor", {"0.29"}},
        // A fade goes with the other fade's slider value in one call.
        {page->easeInTextField(), "7", "5.00", "rdVESetMediaFadeTime", {"5000000", "1500000"}},
        {page->easeOutTextField(), "", "0.00", "rdVESetMediaFadeTime", {"5000000", "0"}},
        {page->easeOutTextField(), "2.5", "2.50", "rdVESetMediaFadeTime", {"5000000", "2500000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " typed \"" << c.typed << '"');
        t::clearTrace();
        typeInto(c.field, panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->stringValue(), QString::fromLatin1(c.shown));
        const auto args = argsOf(c.engine);
        ASSERT_EQ(args.size(), 1u);
        ASSERT_EQ(args[0].size(), c.args.size() + 1);
        for (size_t i = 0; i < c.args.size(); ++i)
            EXPECT_NEAR(number(args[0][i + 1]), number(c.args[i]), 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(item->media()->audioFactor(), 0.29f);
    EXPECT_EQ(item->media()->audioFadeIn(), 5000000);
    EXPECT_EQ(item->media()->audioFadeOut(), 2500000);
    EXPECT_TRUE(page->soundRefreshBtn()->isVisible());

    // Shown again, a volume of 29 % reads 29, not one less.
    wt::click(panel->cancelButton());
    item->media()->setAudioFactor(0.29f);
    openAudio(item);
    EXPECT_EQ(page->soundTextField()->intValue(), 29);
    EXPECT_EQ(page->soundSlider()->intValue(), 29);
    // Cancel took the fades back to the copy's.
    EXPECT_EQ(page->easeInTextField()->stringValue(), QStringLiteral("0.00"));
    EXPECT_EQ(page->easeOutTextField()->stringValue(), QStringLiteral("1.50"));
}

TEST_F(AudioPage, NoiseSliderSnapsToStopsAndShownLevelsAreSentAgain)
{
    auto item = engineClip();
    AudioSetUpView* page = openAudio(item);
    EXPECT_EQ(page->clearNoiseBtn()->state(), 0);
    wt::click(page->clearNoiseBtn());
    EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), "1");

    VideoSlider* s = page->audioSlider();
    struct Stop { double at; int stop; int level; } stops[] = {
        {0.0, 0, 1}, {0.2, 0, 1}, {0.25, 33, 2}, {0.49, 33, 2}, {0.5, 66, 3}, {0.74, 66, 3}, {0.75, 100, 4}, {1.0, 100, 4},
    };
    for (const Stop& c : stops) {
        SCOPED_TRACE(c.at);
        t::clearTrace();
        releaseAt(s, c.at);
        EXPECT_EQ(s->intValue(), c.stop);
        EXPECT_EQ(item->media()->audioNsLevel(), c.level);
        EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), std::to_string(c.level));
    }
    // While dragged, noise reduction is off; the release sets the stop.
    t::clearTrace();
    wt::press(s, {2, s->height() / 2});
    wt::moveTo(s, {s->width() / 3, s->height() / 2});
    EXPECT_EQ(item->media()->audioNsLevel(), 0);
    EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), "0");
    wt::release(s, {s->width() / 3, s->height() / 2});
    EXPECT_EQ(item->media()->audioNsLevel(), 2);
    // Switched off, the slider does not move and level 0 is sent.
    wt::click(page->clearNoiseBtn());
    EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), "0");
    releaseAt(s, 0.9);
    EXPECT_EQ(s->intValue(), 33);
    EXPECT_EQ(item->media()->audioNsLevel(), 0);
    wt::click(page->clearNoiseBtn());
    wt::click(panel->doneButton());

    // Showing a stored level: the slider of the last item does not decide it.
    struct Shown { int stored; int sent; int stop; } shown[] = {{2, 2, 33}, {7, 4, 100}, {0, 0, 0}, {3, 3, 66}};
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.stored);
        // The last item's slider stands at another stop.
        s->setIntValue(c.stop == 100 ? 33 : 100);
        auto other = engineClip();
        other->media()->setAudioNsLevel(c.stored);
        t::clearTrace();
        open(other, KFMaterialTypeVideo);
        EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), std::to_string(c.sent));
        EXPECT_EQ(other->media()->audioNsLevel(), c.sent);
        EXPECT_EQ(s->intValue(), c.stop);
        EXPECT_EQ(page->clearNoiseBtn()->state(), c.stored != 0 ? 1 : 0);
        wt::click(panel->doneButton());
    }
}

TEST_F(AudioPage, MusicSpeedIsStoredAndAnnouncedNotSent)
{
    auto item = music();
    SpeedLog log;
    AudioSetUpView* page = openAudio(item);
    EXPECT_TRUE(page->isMusic());
    EXPECT_EQ(panel->editTypeArray().size(), 1);
    for (QWidget* w : page->speedViews())
        EXPECT_TRUE(w->isVisible() || w == page->speedRefreshBtn());
    EXPECT_FALSE(page->speedRefreshBtn()->isVisible());
    // Showing the item announces its stored speed.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed 1", "up 1"}));

    struct Case { const char* typed; const char* shown; double speed; } cases[] = {
        {"0.05", "0.1", 0.1}, {"12", "10.0", 10}, {"", "1.0", 1}, {"2", "2.0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        log.entries.clear();
        t::clearTrace();
        typeInto(page->speedValTextField(), panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(page->speedValTextField()->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_DOUBLE_EQ(page->speedSlider()->doubleValue(), c.speed);
        EXPECT_DOUBLE_EQ(item->audio()->audioSpeed(), c.speed);
        const std::string v = QString::number(c.speed).toStdString();
        EXPECT_EQ(log.entries, (std::vector<std::string>{"changed " + v, "up " + v}));
        EXPECT_EQ(page->speedRefreshBtn()->isVisible(), c.speed != 1.0);
        EXPECT_EQ(count("rdVESetAudioMediaPlaySpeed"), 0u);
    }
    // The volume of music is sent on the audio handle, as a double.
    t::clearTrace();
    typeInto(page->soundTextField(), panel, QStringLiteral("150"));
    ASSERT_EQ(count("rdVESetAudioMediaVolFactor"), 1u);
    EXPECT_EQ(count("rdVESetMediaFactor"), 0u);
    EXPECT_DOUBLE_EQ(number(lastArg("rdVESetAudioMediaVolFactor")), 1.5);
}

TEST_F(AudioPage, ResetAndCancelSendOnlyWhatTheyMust)
{
    // A clip: cancel with nothing changed is silent; a changed fade-out comes
    // back with the copy's fade-in in one call.
    auto clip = engineClip();
    clip->media()->setAudioFadeIn(1000000);
    AudioSetUpView* page = openAudio(clip);
    wt::click(panel->cancelButton());
    EXPECT_EQ(count("rdVESetMediaFactor") + count("rdVESetMediaFadeTime") + count("rdVESetMediaAudioEffect") +
                  count("rdVESetMediaAudioNsLevel"),
              0u);

    openAudio(clip);
    typeInto(page->easeOutTextField(), panel, QStringLiteral("3"));
    t::clearTrace();
    wt::click(panel->cancelButton());
    ASSERT_EQ(argsOf("rdVESetMediaFadeTime").size(), 1u);
    EXPECT_EQ(argsOf("rdVESetMediaFadeTime")[0][1], "1000000");
    EXPECT_EQ(argsOf("rdVESetMediaFadeTime")[0][2], "0");
    EXPECT_EQ(clip->media()->audioFadeOut(), 0);
    // The controls stay as they were.
    EXPECT_EQ(page->easeOutTextField()->stringValue(), QStringLiteral("3.00"));

    // Reset of a clip: defaults everywhere, no speed notification.
    {
        SpeedLog log;
        clip->media()->setAudioEffect(5);
        clip->media()->setAudioFactor(2.f);
        openAudio(clip);
        EXPECT_EQ(page->audioComboBox()->currentIndex(), 5);
        wt::click(panel->resetButton());
        EXPECT_TRUE(log.entries.empty());
        EXPECT_FLOAT_EQ(clip->media()->audioFactor(), 1.f);
        EXPECT_EQ(clip->media()->audioFadeIn(), 0);
        EXPECT_EQ(clip->media()->audioEffect(), 0);
        EXPECT_EQ(lastArg("rdVESetMediaAudioEffect"), "0");
        EXPECT_EQ(lastArg("rdVESetMediaAudioNsLevel"), "0");
        EXPECT_FALSE(page->soundRefreshBtn()->isVisible());
        EXPECT_FALSE(page->easeInRefreshBtn()->isVisible());
        wt::click(panel->doneButton());
    }

    // Music: cancel unchanged posts nothing; reset announces speed 1 before
    // any engine call; cancel after a speed change announces the copy's speed.
    auto song = music();
    song->audio()->setAudioSpeed(2.0);
    SpeedLog log;
    openAudio(song);
    log.entries.clear();
    wt::click(panel->cancelButton());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(count("rdVESetAudioMediaVolFactor") + count("rdVESetAudioMediaFadeTime") +
                  count("rdVESetAudioMediaEffect") + count("rdVESetAudioMediaNsLevel"),
              0u);

    openAudio(song);
    log.entries.clear();
    log.traceAt.clear();
    wt::click(panel->resetButton());
    ASSERT_GE(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0], "changed 1");
    EXPECT_EQ(log.traceAt[0], 0u);
    EXPECT_DOUBLE_EQ(song->audio()->audioSpeed(), 1.0);
    log.entries.clear();
    t::clearTrace();
    wt::click(panel->cancelButton());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed 2", "up 2"}));
    EXPECT_DOUBLE_EQ(song->audio()->audioSpeed(), 2.0);
}

TEST_F(AudioPage, PreviewVolumeScalesTheItemShownLast)
{
    auto& shared = VEMediaManager::shareVirualVideo();
    auto post = [&](double v) {
        shared.setGlobalVolume(v);
        NotificationCenter::defaultCenter().post(QStringLiteral("VideoVolumeChangedNotification"));
    };
    auto clip = engineClip();
    clip->setHasAudioTrack(true);
    clip->media()->setAudioFactor(2.f);
    AudioSetUpView* page = openAudio(clip);
    shared.setGlobalVolume(0.5);
    typeInto(page->soundTextField(), panel, QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(number(lastArg("rdVESetMediaFactor")), 1.0);
    wt::click(panel->doneButton());

    // Closed, the page still follows the preview's volume for that clip.
    t::clearTrace();
    post(0.25);
    const std::string handle = t::handleText(clip->media()->hMedia());
    bool sentForClip = false;
    for (const auto& a : argsOf("rdVESetMediaFactor"))
        sentForClip |= a[0] == handle && std::abs(number(a[1]) - 0.5) < 1e-6;
    EXPECT_TRUE(sentForClip);

    // A clip without sound: nothing from the page.
    auto silent = engineClip();
    silent->setHasAudioTrack(false);
    openAudio(silent);
    wt::click(panel->doneButton());
    t::clearTrace();
    post(0.8);
    for (const auto& a : argsOf("rdVESetMediaFactor"))
        EXPECT_NE(a[0], t::handleText(silent->media()->hMedia()));

    // Music: the factor times the new volume, on the audio handle.
    auto song = music();
    openAudio(song);
    typeInto(page->soundTextField(), panel, QStringLiteral("300"));
    t::clearTrace();
    post(0.5);
    bool sentForSong = false;
    for (const auto& a : argsOf("rdVESetAudioMediaVolFactor"))
        sentForSong |= a[0] == t::handleText(song->audio()->hAudio()) && std::abs(number(a[1]) - 1.5) < 1e-6;
    EXPECT_TRUE(sentForSong);
}

TEST_F(AudioPage, TheMixFollowsVolumeFadeAndVoiceEffect)
{
    auto song = music();
    AudioSetUpView* page = openAudio(song);
    const double plain = rms(mixed(2.0, 0.5));
    ASSERT_GT(plain, 0.01);

    typeInto(page->soundTextField(), panel, QStringLiteral("200"));
    EXPECT_NEAR(rms(mixed(2.0, 0.5)) / plain, 2.0, 0.1);
    typeInto(page->soundTextField(), panel, QStringLiteral("100"));

    // A 2 s fade-in rises through its span.
    typeInto(page->easeInTextField(), panel, QStringLiteral("2"));
    const double early = rms(mixed(0.2, 0.2)), middle = rms(mixed(0.9, 0.2)), late = rms(mixed(1.6, 0.2));
    EXPECT_LT(early, middle);
    EXPECT_LT(middle, late);
    EXPECT_NEAR(rms(mixed(2.5, 0.5)) / plain, 1.0, 0.05);
    typeInto(page->easeInTextField(), panel, QStringLiteral("0"));

    // A voice effect chosen in the list changes the sound.
    const std::vector<float> before = mixed(2.0, 0.5);
    QComboBox* list = page->audioComboBox();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(song->audio()->audioEffect(), 1);
    EXPECT_EQ(lastArg("rdVESetAudioMediaEffect"), "1");
    const std::vector<float> after = mixed(2.0, 0.5);
    ASSERT_EQ(before.size(), after.size());
    double diff = 0;
    for (size_t i = 0; i < before.size(); ++i)
        diff += std::abs(double(before[i]) - after[i]);
    EXPECT_GT(diff / double(before.size()), 0.01);
}
