// The composition's sound, as export and preview hear it (AudioMixer).
#include "../../kernel/src/audio_decoder.h"
#include "../../kernel/src/audio_mixer.h"
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "SoundCompare.h"
#include "rdve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace exporttest;

namespace {

constexpr int64_t S = 1000000;
constexpr int kRate = 44100;

// 4 s: 300, 500, 700 and 900 Hz, one second each.
std::string steps()
{
    return kmedia::make(QStringLiteral("steps.wav"),
                        {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1", "-f", "lavfi", "-i",
                         "sine=frequency=500:sample_rate=44100:duration=1", "-f", "lavfi", "-i",
                         "sine=frequency=700:sample_rate=44100:duration=1", "-f", "lavfi", "-i",
                         "sine=frequency=900:sample_rate=44100:duration=1", "-filter_complex",
                         "[0][1][2][3]concat=n=4:v=0:a=1", "-ac", "2"});
}

// A 440 Hz tone under white noise, 4 s.
std::string noisyTone()
{
    return kmedia::make(QStringLiteral("noisy.wav"),
                        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4", "-f", "lavfi", "-i",
                         "anoisesrc=color=white:amplitude=0.03:sample_rate=44100:duration=4", "-filter_complex",
                         "[0][1]amix=inputs=2:normalize=0", "-ac", "2"});
}

// 6 s of something like a voice: a pitch gliding about 130 Hz with its overtones, in
// three syllables a second.
std::string voice()
{
    QString harmonics = QStringLiteral("0");
    for (int k = 1; k <= 16; ++k)
        harmonics += QStringLiteral("+sin(%1*2*PI*(130*t-9.0946*cos(4.3982*t)))/%1").arg(k);
    return kmedia::make(QStringLiteral("voice.wav"),
                        {"-f", "lavfi", "-i",
                         QStringLiteral("aevalsrc='0.15*pow(max(0\\,sin(2*PI*3*t))\\,2)*(%1)':s=44100:d=6").arg(harmonics),
                         "-ac", "2"});
}

// 6 s of pink noise: every pitch at once, the low ones strongest.
std::string pinkNoise()
{
    return kmedia::make(QStringLiteral("pink.wav"),
                        {"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=6:seed=7",
                         "-ac", "2"});
}

// 6 s of white noise at `dbfs` (its RMS level).
std::string whiteNoise(double dbfs)
{
    const double amplitude = std::pow(10.0, dbfs / 20) * std::sqrt(3.0); // uniform noise: RMS = amplitude / sqrt 3
    return kmedia::make(QStringLiteral("white%1.wav").arg(dbfs),
                        {"-f", "lavfi", "-i",
                         QStringLiteral("anoisesrc=color=white:amplitude=%1:sample_rate=44100:duration=6:seed=3").arg(amplitude),
                         "-af", "pan=stereo|c0=c0|c1=c0"});
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override { c = rdVEVirtualVideoCreate(); }
    void TearDown() override { rdVEVirtualVideoDestory(c); }

    // First channel of the mix over [t0, t0 + seconds), read in blocks as playback would.
    std::vector<float> mix(double t0, double seconds, rdve::AudioMixer* m = nullptr)
    {
        std::unique_ptr<rdve::AudioMixer> own;
        if (!m) {
            own = rdve::AudioMixer::create(c, kRate, 2);
            m = own.get();
        }
        const int64_t start = int64_t(std::llround(t0 * kRate)), n = int64_t(std::llround(seconds * kRate));
        std::vector<float> block(1024 * 2), mono;
        for (int64_t p = start; p < start + n; p += 1024) {
            const int len = int(std::min<int64_t>(1024, start + n - p));
            EXPECT_EQ(m->mix(p, len, block.data()), 1);
            for (int i = 0; i < len; ++i)
                mono.push_back(block[size_t(i) * 2]);
        }
        return mono;
    }
    VE_AUDIO track(const std::string& path, int64_t tlStart, int64_t tlEnd, int64_t in = 0, int64_t out = 0)
    {
        VE_AUDIO a = rdVEAddAudioMedia(c, path.c_str(), in, out, tlStart, tlEnd, 1.0);
        EXPECT_NE(a, nullptr) << path;
        return a;
    }
    VE_MEDIA clip(const std::string& path, int64_t start, int64_t end)
    {
        VE_SCENE s = rdVECreateScene(start, end);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr) << path;
        EXPECT_GE(rdVEAddScene(c, s), 0);
        return m;
    }

    VE_COMPOSITION c = nullptr;
};

TEST_F(Sound, UntouchedVoicesPassThroughSampleForSample)
{
    const std::string tone = rwtest::makeTone(4, 440, QStringLiteral("wav")).toStdString();
    const std::string video = rwtest::makeTestVideo(3, 160, 120, 25, true).toStdString();
    VE_AUDIO a = track(tone, 0, 3 * S);
    const std::vector<float> source = sound(tone, 0, 3, kRate);
    const std::vector<float> first = mix(0, 3);
    ASSERT_EQ(first.size(), source.size());
    EXPECT_GT(rms(source), 0.01);
    EXPECT_TRUE(first == source) << "a plain track is the decoded file";

    // Sending the untouched values back after an effect restores the sound exactly.
    rdVESetAudioMediaEffect(a, 5);
    rdVESetAudioMediaNsLevel(a, 3);
    EXPECT_FALSE(mix(0, 3) == source);
    rdVESetAudioMediaEffect(a, 0);
    rdVESetAudioMediaNsLevel(a, 0);
    EXPECT_TRUE(mix(0, 3) == source);

    // A clip's own sound, from its scene's start on; silent before.
    rdVEDeleteAudioMedia(a);
    VE_MEDIA m = clip(video, 1 * S, 3 * S);
    rdVESetMediaAudioEffect(m, 0);
    rdVESetMediaAudioNsLevel(m, 0);
    const std::vector<float> withClip = mix(0, 3), clipSound = sound(video, 0, 2, kRate);
    EXPECT_EQ(rms({withClip.begin(), withClip.begin() + kRate}), 0.0);
    EXPECT_TRUE(std::equal(clipSound.begin(), clipSound.end(), withClip.begin() + kRate));
    rdVESetMediaFactor(m, 2.f);
    EXPECT_NEAR(toneLevel(mix(1.5, 1), 440), 2 * toneLevel(sound(video, 0.5, 1, kRate), 440), 0.002);
}

struct EffectCase {
    int effect, ns;
    double pitch; // expected strongest frequency near 440 Hz; 0 = not checked
};

TEST_F(Sound, EveryVoiceEffectAndNoiseLevelChangesTheSound)
{
    const std::string src = noisyTone();
    ASSERT_FALSE(src.empty());
    VE_AUDIO a = track(src, 0, 4 * S);
    const std::vector<float> plain = mix(1, 1.5);
    const double semitone = std::pow(2.0, 1.0 / 12);
    std::vector<EffectCase> cases{{1, 0, 440 / std::pow(semitone, 4)}, {2, 0, 440 * std::pow(semitone, 4)},
                                  {3, 0, 440 / std::pow(semitone, 8)}, {4, 0, 440 * std::pow(semitone, 8)}};
    for (int e = 5; e <= 16; ++e)
        cases.push_back({e, 0, 0});
    for (int ns = 1; ns <= 4; ++ns)
        cases.push_back({0, ns, 440});
    // Power of everything but the 440 Hz tone.
    auto noisePower = [](const std::vector<float>& x) { return rms(x) * rms(x) - 0.5 * std::pow(toneLevel(x, 440), 2); };
    double previousNoise = noisePower(plain);
    for (const EffectCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << k.effect << ", noise level " << k.ns);
        rdVESetAudioMediaEffect(a, k.effect);
        rdVESetAudioMediaNsLevel(a, k.ns);
        const std::vector<float> out = mix(1, 1.5);
        ASSERT_EQ(out.size(), plain.size());
        double diff = 0, peak = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i]));
            diff += (out[i] - plain[i]) * double(out[i] - plain[i]);
            peak = std::max(peak, double(std::fabs(out[i])));
        }
        EXPECT_GT(std::sqrt(diff / double(out.size())), 0.05 * rms(plain));
        EXPECT_LE(peak, rdve::AudioMixer::kCeiling);
        EXPECT_GT(rms(out), 0.1 * rms(plain)) << "not silenced";
        if (k.pitch > 0) {
            EXPECT_NEAR(dominantFrequency(out, kRate, 200, 800), k.pitch, 0.03 * k.pitch);
        }
        if (k.ns > 0) { // each stronger level leaves less noise around the tone
            const double noise = noisePower(out);
            EXPECT_LT(noise, previousNoise);
            previousNoise = noise;
        }
    }
}

// A voice effect changes how a voice sounds, not how loud it is: every effect stays
// within 2 dB of the source's loudness (EBU R128), on a voice and on noise.
TEST_F(Sound, EveryVoiceEffectKeepsTheLoudness)
{
    for (const std::string& src : {voice(), pinkNoise()}) {
        ASSERT_FALSE(src.empty());
        SCOPED_TRACE(src);
        VE_AUDIO a = track(src, 0, 6 * S);
        const double plain = loudness(mix(0, 6));
        ASSERT_GT(plain, -40);
        for (int e = 1; e <= 16; ++e) {
            rdVESetAudioMediaEffect(a, e);
            EXPECT_NEAR(loudness(mix(0, 6)), plain, 2.0) << "effect " << e;
        }
        rdVEDeleteAudioMedia(a);
    }
}

TEST_F(Sound, SpeedKeepsThePitch)
{
    const std::string tone = rwtest::makeTone(8, 440, QStringLiteral("wav")).toStdString();
    const std::string st = steps();
    for (double speed : {2.0, 0.5}) {
        SCOPED_TRACE(speed);
        VE_AUDIO a = track(tone, 0, int64_t(8 / speed * S));
        rdVESetAudioMediaPlaySpeed(a, speed);
        EXPECT_NEAR(dominantFrequency(mix(0.5, 1), kRate, 300, 600), 440, 0.03 * 440);
        rdVEDeleteAudioMedia(a);
    }
    // Twice as fast: the second source second (500 Hz) is heard at 0.5 ... 1 s.
    VE_AUDIO b = track(st, 0, 2 * S);
    rdVESetAudioMediaPlaySpeed(b, 2.0);
    EXPECT_NEAR(dominantFrequency(mix(0.6, 0.3), kRate, 250, 950), 500, 15);
    EXPECT_NEAR(dominantFrequency(mix(1.6, 0.3), kRate, 250, 950), 900, 15);
}

TEST_F(Sound, CutTimelineVolumeAndFades)
{
    const std::string st = steps();
    // Source 1 ... 3 s played at 2 ... 4 s: silence, then 500 Hz, then 700 Hz, then silence.
    VE_AUDIO a = track(st, 2 * S, 4 * S, 1 * S, 3 * S);
    const std::vector<float> all = mix(0, 5);
    auto span = [&](double t0, double t1) {
        return std::vector<float>(all.begin() + int64_t(t0 * kRate), all.begin() + int64_t(t1 * kRate));
    };
    EXPECT_EQ(rms(span(0, 2)), 0.0);
    EXPECT_NEAR(dominantFrequency(span(2.1, 2.9), kRate, 250, 950), 500, 5);
    EXPECT_NEAR(dominantFrequency(span(3.1, 3.9), kRate, 250, 950), 700, 5);
    EXPECT_EQ(rms(span(4, 5)), 0.0);

    // A clip cut at 2 ... 4 s in a scene at 1 ... 3 s: 700 Hz, then 900 Hz.
    rdVEDeleteAudioMedia(a);
    VE_MEDIA m = clip(st, 1 * S, 3 * S);
    rdVESetMediaCutTime(m, 2 * S, 4 * S);
    EXPECT_NEAR(dominantFrequency(mix(1.1, 0.8), kRate, 250, 950), 700, 5);
    EXPECT_NEAR(dominantFrequency(mix(2.1, 0.8), kRate, 250, 950), 900, 5);
    rdVESceneDeleteMedia(m);

    // Half volume with a 1 s fade at each end of a 4 s track.
    const std::string tone = rwtest::makeTone(4, 440, QStringLiteral("wav")).toStdString();
    VE_AUDIO b = track(tone, 0, 4 * S);
    rdVESetAudioMediaVolFactor(b, 0.5);
    rdVESetAudioMediaFadeTime(b, 1 * S, 1 * S);
    const double full = toneLevel(sound(tone, 1.5, 1, kRate), 440);
    const std::vector<float> faded = mix(0, 4);
    auto level = [&](double t0, double t1) {
        return toneLevel(std::vector<float>(faded.begin() + int64_t(t0 * kRate), faded.begin() + int64_t(t1 * kRate)), 440);
    };
    EXPECT_LT(level(0, 0.2), 0.15 * 0.5 * full);
    EXPECT_NEAR(level(0.45, 0.55), 0.5 * 0.5 * full, 0.05 * full);
    EXPECT_NEAR(level(1.5, 2.5), 0.5 * full, 0.02 * full);
    EXPECT_LT(level(3.8, 4.0), 0.15 * 0.5 * full);
}

TEST_F(Sound, LimiterKeepsLoudMixesBelowFullScale)
{
    const std::string tone = rwtest::makeTone(4, 440, QStringLiteral("wav")).toStdString();
    for (int i = 0; i < 4; ++i)
        rdVESetAudioMediaVolFactor(track(tone, 0, 4 * S), 4.0); // 16 x the tone: far past full scale
    const std::vector<float> out = mix(0, 3), one = sound(tone, 0, 3, kRate);
    double peak = 0, agree = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        peak = std::max(peak, double(std::fabs(out[i])));
        agree += double(out[i]) * one[i];
    }
    EXPECT_LE(peak, rdve::AudioMixer::kCeiling);
    EXPECT_GT(peak, 0.9 * rdve::AudioMixer::kCeiling);
    EXPECT_GT(agree, 0) << "the waveform keeps its sign (no wrap-around)";
    EXPECT_NEAR(dominantFrequency(std::vector<float>(out.begin() + kRate, out.end()), kRate, 300, 600), 440, 5);
}

// The preview mixes at the player's rate and a file at its own: every effect sounds
// the same at either (the robot voice's buzz once followed the rate: 375 Hz in the
// preview, 345 Hz in every file).
TEST_F(Sound, EveryVoiceEffectSoundsTheSameAtEveryMixingRate)
{
    const std::string src = voice();
    ASSERT_FALSE(src.empty());
    VE_AUDIO a = track(src, 0, 6 * S);
    for (int e = 0; e <= 16; ++e) {
        rdVESetAudioMediaEffect(a, e);
        // Moving the pitch stretches the sound in short pieces laid where they fit best:
        // at two rates a syllable's edges fall within half such a piece of each other,
        // and a window that holds a syllable's end within 2 dB.
        rwtest::SoundTolerance tol;
        if (e >= 1 && e <= 4) {
            tol.edgeMs = 20;
            tol.levelDb = 2;
        }
        const rwtest::SoundComparison d =
            rwtest::compareSounds(rwtest::previewSound(c, 3, 48000), rwtest::previewSound(c, 3, 44100), tol);
        std::printf("effect %d at 48 and 44.1 kHz: %s\n", e, qPrintable(d.text()));
        EXPECT_TRUE(d.alike()) << "effect " << e << ": " << d.text().toStdString();
    }
}

// A voice's sound fills its clip from start to end. An effect that stopped short left
// a few milliseconds of silence at the end (a click where the next clip joins),
// whether the file ends there or goes on; a time stretch (a speed, a moved pitch)
// whose lead was made up with silence started a sped-up clip up to 18 ms late,
// though the file has sound before the cut.
TEST_F(Sound, EveryVoiceEffectAndNoiseLevelFillsItsClipFromStartToEnd)
{
    const std::string tone = rwtest::makeTone(4, 440, QStringLiteral("wav")).toStdString();
    for (const double speed : {1.0, 2.0}) {
        // From the file's start, from its first second on, and to its end.
        for (const int64_t in : {int64_t(0), 1 * S, int64_t((4 - speed) * S)}) {
            VE_AUDIO a = track(tone, 0, 1 * S, in, in + int64_t(speed * S));
            rdVESetAudioMediaPlaySpeed(a, speed);
            for (int k = 0; k <= 20; ++k) { // none, effects 1-16, then noise levels 1-4
                rdVESetAudioMediaEffect(a, k <= 16 ? k : 0);
                rdVESetAudioMediaNsLevel(a, k <= 16 ? 0 : k - 16);
                const rwtest::SoundProfile p = rwtest::profileOf(rwtest::previewSound(c, 1.5));
                const std::string what = "effect " + std::to_string(k) + " at speed " + std::to_string(speed) +
                                         " of the file's " + std::to_string(in / 1e6) + " s on";
                ASSERT_EQ(p.items.size(), 1u) << what;
                std::printf("%s: the sound starts %.2f ms late and ends %.2f ms early\n", what.c_str(),
                            p.items.front().start * 1000, (1.0 - p.items.back().end) * 1000);
                // The robot voice is a train of pulses, the first of them within a
                // pulse's spacing (1 / 375 s) of the start.
                EXPECT_NEAR(p.items.front().start, 0.0, k == 15 ? 0.0032 : 0.0005) << what;
                EXPECT_NEAR(p.items.back().end, 1.0, 0.0005) << what;
            }
            rdVEDeleteAudioMedia(a);
        }
    }
}

// Each noise level takes away the decibels it says of steady noise (6, 12, 18, 24),
// loud noise as well as quiet.
TEST_F(Sound, EveryNoiseLevelTakesAwayWhatItSays)
{
    for (double dbfs : {-23.0, -35.0, -50.0}) {
        const std::string noise = whiteNoise(dbfs);
        ASSERT_FALSE(noise.empty());
        VE_AUDIO a = track(noise, 0, 6 * S);
        const double plain = rwtest::profileOf(rwtest::previewSound(c, 6)).levelOver(2, 6);
        EXPECT_NEAR(plain, dbfs, 0.5);
        for (int ns = 1; ns <= 4; ++ns) {
            rdVESetAudioMediaNsLevel(a, ns);
            const double level = rwtest::profileOf(rwtest::previewSound(c, 6)).levelOver(2, 6);
            std::printf("noise at %.1f dBFS, level %d: %.1f dB taken away\n", plain, ns, plain - level);
            EXPECT_NEAR(plain - level, 6 * ns, 1.5) << "level " << ns << " on noise at " << dbfs << " dBFS";
        }
        rdVEDeleteAudioMedia(a);
    }
}

// A mono file is heard at its own level on both sides; stereo and 5.1 keep theirs.
TEST_F(Sound, AMonoRecordingKeepsItsLevelOnBothSides)
{
    struct Case {
        const char* name;
        const char* pan; // the file's channels, each a copy of the tone
    };
    const Case cases[] = {{"mono", "mono|c0=c0"}, {"stereo", "stereo|c0=c0|c1=c0"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = kmedia::make(
            QStringLiteral("tone-%1.wav").arg(k.name),
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-af",
             QStringLiteral("volume=0.5,pan=%1").arg(k.pan)});
        VE_AUDIO a = track(path, 0, 2 * S);
        auto mixer = rdve::AudioMixer::create(c, kRate, 2);
        std::vector<float> block(size_t(kRate) * 2);
        ASSERT_EQ(mixer->mix(kRate / 2, kRate, block.data()), 1);
        double left = 0, right = 0;
        for (int i = 0; i < kRate; ++i) {
            left += double(block[size_t(i) * 2]) * block[size_t(i) * 2];
            right += double(block[size_t(i) * 2 + 1]) * block[size_t(i) * 2 + 1];
        }
        const double tone = 0.5 * 0.125 / std::sqrt(2.0); // lavfi's sine is 1/8 of full scale
        const double leftDb = 10 * std::log10(left / kRate) - 20 * std::log10(tone);
        const double rightDb = 10 * std::log10(right / kRate) - 20 * std::log10(tone);
        EXPECT_NEAR(leftDb, 0.0, 0.1);
        EXPECT_NEAR(rightDb, 0.0, 0.1);
        rdVEDeleteAudioMedia(a);
    }
}

TEST_F(Sound, ReadingFromAnyPositionMatchesReadingThrough)
{
    const std::string video = rwtest::makeTestVideo(4, 160, 120, 25, true).toStdString(); // AAC in mp4
    clip(video, 0, 4 * S);
    const std::vector<float> through = mix(0, 3.5);
    auto mixer = rdve::AudioMixer::create(c, kRate, 2);
    for (double t : {2.5, 0.7, 3.0}) { // backwards and forwards jumps on one mixer
        const std::vector<float> part = mix(t, 0.4, mixer.get());
        double worst = 0;
        const size_t at = size_t(std::llround(t * kRate));
        for (size_t i = 0; i < part.size(); ++i)
            worst = std::max(worst, double(std::fabs(part[i] - through[at + i])));
        EXPECT_LT(worst, 1e-4) << "at " << t << " s";
    }
    EXPECT_EQ(rdve::AudioMixer::create(nullptr, kRate, 2), nullptr);
    rdVEVirtualVideoDestory(c);
    std::vector<float> block(64);
    EXPECT_LT(mixer->mix(0, 32, block.data()), 0); // the composition is gone
    c = nullptr;
}

} // namespace
