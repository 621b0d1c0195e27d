// Template layer boxes and the layer overlay on the preview: the text box's
// grips and font-size resizing, the image box's drags, and the overlay's
// boxes, reports, notifications and engine captions (read from the call trace).
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFCropImageView.h"
#include "KFCropTextView.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleTemplate.h"
#include "KFTextCaretView.h"
#include "KFTextCaptionBuilder.h"
#include "TemplatePackage.h"
#include "KFVideoSubtitleView.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "rdve_testing.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace t = rdve::testing;
using enginetest::argsOf;

namespace {

void expectRect(const QRectF& got, const QRectF& want, double tol = 0.01)
{
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
    EXPECT_NEAR(got.width(), want.width(), tol);
    EXPECT_NEAR(got.height(), want.height(), tol);
}

// A press at `local` in `in`, a drag in two steps by `travel` and a release,
// all at window points fixed at the press (the box moves under the pointer).
void gesture(QWidget* window, QWidget* in, QPoint local, QPoint travel)
{
    const QPoint start = wt::inWindow(in, local);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
    QApplication::processEvents();
    if (!travel.isNull()) {
        for (const QPoint& step : {start + travel / 2, start + travel}) {
            QTest::mouseMove(window->windowHandle(), step);
            QApplication::processEvents();
        }
    }
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, start + travel);
    QApplication::processEvents();
}

struct BoxRecorder : KFCropTextViewDelegate, KFCropImageViewDelegate {
    int presses = 0;
    QList<QRectF> rects;
    std::function<void()> onPress;
    void cropTextViewMouseDown(KFCropTextView*, QMouseEvent*) override { ++presses; }
    void cropTextViewClipRectChanged(KFCropTextView*, const QRectF& r) override { rects << r; }
    void cropImageViewMouseDown(KFCropImageView*, QMouseEvent*) override
    {
        ++presses;
        if (onPress)
            onPress();
    }
    void cropImageViewClipRectChanged(KFCropImageView*, const QRectF& r) override { rects << r; }
};

struct Parent {
    QWidget window;
    Parent()
    {
        window.resize(640, 360);
        EXPECT_TRUE(wt::showActive(window));
    }
};

// Notifications of one name, with their layers.
struct Posts {
    QObject owner;
    QList<KFSubtitleBaseModelPtr> layers;
    explicit Posts(const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, name, [this](const Notification& n) {
            layers << n.userInfo.value(QStringLiteral("subtitleModel")).value<KFSubtitleBaseModelPtr>();
        });
    }
};

std::shared_ptr<KFSubtitleTextModel> textLayer(SLIDE_RECT r, const QString& text = QStringLiteral("字幕 Text"))
{
    auto l = std::make_shared<KFSubtitleTextModel>();
    l->subtitleType = KFSubtitleTypeText;
    l->rtShow = r;
    l->textContent = text;
    l->fontSize = 40;
    l->alpha = 1;
    l->heightPercentage = 1.3;
    return l;
}

std::shared_ptr<KFSubtitleImageModel> imageLayer(SLIDE_RECT r, const QString& path)
{
    auto l = std::make_shared<KFSubtitleImageModel>();
    l->subtitleType = KFSubtitleTypeImage;
    l->rtShow = r;
    l->filePath = path;
    return l;
}

} // namespace

TEST(CaptionBox, GripsAndTheirDrags)
{
    struct Case {
        const char* name;
        QRectF clip;
        double angle;
        QPoint press;  // in the box frame's own coordinates
        QPoint move;   // pointer travel
        unsigned grip;
        double askedHeight;  // 0: no font change asked
        QRectF clipAfter;    // checked when not empty
    };
    const Case cases[] = {
        {"12 inside the top-left corner", {100, 100, 64, 64}, 0, {16, 16}, {}, 4, 0, {}},
        {"12.5 inside is the body", {100, 100, 64, 64}, 0, {17, 17}, {}, 1, 0, {}},
        {"a turned box always moves", {100, 100, 64, 64}, 30, {20, 20}, {}, 1, 0, {}},
        {"top grip up 10 on 40", {100, 100, 120, 40}, 0, {64, 4}, {0, -10}, 5, 50, {}},
        {"bottom-right far left floors at 16", {100, 100, 120, 40}, 0, {124, 44}, {-100, 0}, 8, 16, {}},
        {"top-left straight down keeps the height", {100, 100, 120, 40}, 0, {4, 4}, {0, 30}, 4, 40, {}},
        {"a move stops at x = -width", {100, 100, 120, 40}, 0, {60, 24}, {-500, 0}, 1, 0, {-120, 100, 120, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent p;
        auto* box = new KFCropTextView(&p.window);
        BoxRecorder rec;
        box->mDelegate = &rec;
        box->setClipRect(c.clip);
        box->setEditabled(true);
        box->setAngle(c.angle);
        box->show();
        const double hp = box->heightPercentage();
        ASSERT_GT(hp, 0);
        // Presses on the text reach the box through the editor.
        const QPoint at = box->mapFromParent((c.clip.topLeft() - QPointF(4, 4)).toPoint() + c.press);
        gesture(&p.window, box, at, c.move);
        EXPECT_EQ(rec.presses, 1);
        EXPECT_EQ(box->touchPositon(), c.grip);
        if (c.askedHeight > 0) {
            EXPECT_NEAR(box->font().pointSizeF(), c.askedHeight / hp, 0.02 * c.askedHeight / hp);
        }
        if (!c.clipAfter.isEmpty()) {
            expectRect(box->clipRect(), c.clipAfter);
        }
        // A release reports a box that moved or changed its size; a click is no change.
        if (box->clipRect() == c.clip) {
            EXPECT_TRUE(rec.rects.isEmpty());
        } else {
            ASSERT_FALSE(rec.rects.isEmpty());
            expectRect(rec.rects.last(), box->clipRect());
        }
    }
}

TEST(CaptionBox, DoubleClickShowsTheBoxUprightAndTheEndOfEditingTurnsItBack)
{
    Parent p;
    auto* box = new KFCropTextView(&p.window);
    BoxRecorder rec;
    box->mDelegate = &rec;
    box->setClipRect(QRectF(200, 100, 160, 60));
    auto layer = textLayer({0, 0, 1, 1});
    layer->editable = true;
    layer->angle = 25;
    box->setTextModel(layer);
    box->show();
    ASSERT_EQ(box->angle(), 25);
    const QPoint at = box->rect().center();
    QTest::mousePress(box, Qt::LeftButton, {}, at);
    QTest::mouseRelease(box, Qt::LeftButton, {}, at);
    QTest::mouseDClick(box, Qt::LeftButton, {}, at);
    QTest::mouseRelease(box, Qt::LeftButton, {}, at);
    EXPECT_EQ(box->angle(), 0);
    EXPECT_GE(rec.rects.size(), 2);
    expectRect(rec.rects.last(), box->clipRect());
    box->richTextViewEndEdit(box->richTextView());
    EXPECT_EQ(box->angle(), 25);
}

TEST(CaptionBox, TextFromTheOwnerResizesSilentlyUntilTheNextPress)
{
    Parent p;
    auto* box = new KFCropTextView(&p.window);
    BoxRecorder rec;
    box->mDelegate = &rec;
    box->setClipRect(QRectF(200, 100, 160, 60));
    box->setEditabled(true);
    box->show();
    box->setIsNotSendDelegate(true);
    const QRectF before = box->clipRect();
    box->setContentText(QStringLiteral("a much longer caption text"));
    EXPECT_GT(box->clipRect().width(), before.width());
    EXPECT_NEAR(box->clipRect().center().x(), before.center().x(), 1.0);
    EXPECT_TRUE(rec.rects.isEmpty());
    wt::click(box, box->rect().center());
    EXPECT_FALSE(box->isNotSendDelegate());
}

TEST(ImageLayerBox, DragsKeepTheAspectAndClamp)
{
    // Clip (100, 100, 80, 40): frame 88 x 48, handle centres at 4, W/2, W - 4.
    struct Case {
        const char* name;
        QRectF clip;
        bool selected;
        QPoint press;  // box coordinates
        QPoint move;
        QRectF result;
    };
    const QRectF c0(100, 100, 80, 40);
    const Case cases[] = {
        {"move clamps at -width", c0, true, {44, 24}, {-500, 0}, {-80, 100, 80, 40}},
        {"move clamps at the bottom", c0, true, {44, 24}, {0, 900}, {100, 360, 80, 40}},
        {"bottom-left", c0, true, {4, 44}, {-20, 0}, {80, 100, 100, 50}},
        {"left", c0, true, {4, 24}, {-20, 0}, {80, 95, 100, 50}},
        {"top-left", c0, true, {4, 4}, {-20, 0}, {80, 90, 100, 50}},
        {"top", c0, true, {44, 4}, {0, -10}, {90, 90, 100, 50}},
        {"top-right", c0, true, {84, 4}, {20, 0}, {100, 90, 100, 50}},
        {"right", c0, true, {84, 24}, {20, 0}, {100, 95, 100, 50}},
        {"bottom-right", c0, true, {84, 44}, {20, 0}, {100, 100, 100, 50}},
        {"bottom", c0, true, {44, 44}, {0, 10}, {90, 100, 100, 50}},
        {"one-point floor", c0, true, {84, 44}, {-200, 0}, {100, 100, 2, 1}},
        {"corner straight up changes nothing", c0, true, {4, 44}, {0, -30}, c0},
        {"unselected: selected by the press and moved", c0, false, {44, 24}, {30, 20}, {130, 120, 80, 40}},
        {"a click", c0, true, {44, 24}, {}, c0},
        {"zero height only moves", {100, 100, 80, 0}, true, {4, 4}, {-20, 30}, {80, 130, 80, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent p;
        auto* box = new KFCropImageView(&p.window);
        BoxRecorder rec;
        rec.onPress = [box] { box->setEditabled(true); };  // as the overlay does
        box->mDelegate = &rec;
        box->setClipRect(c.clip);
        box->setEditabled(c.selected);
        box->show();
        gesture(&p.window, box, c.press, c.move);
        expectRect(box->clipRect(), c.result);
        // The release reports a box that moved or changed its size; a click is no change.
        if (box->clipRect() == c.clip) {
            EXPECT_TRUE(rec.rects.isEmpty());
        } else {
            ASSERT_EQ(rec.rects.size(), 1);
            expectRect(rec.rects.last(), c.result);
        }
        EXPECT_FALSE(std::isnan(box->clipRect().width()));
    }
}

class TemplateOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        if (!shared.hVirualVideo())
            shared.setHVirualVideo(rdVEVirtualVideoCreate());
        shared.setVideoFrameSize(QSizeF(640, 360));
        ASSERT_TRUE(shared.hVirualVideo());
        comp = shared.hVirualVideo();
        picture = rwtest::makeColorPicture(QStringLiteral("orange"), 64, 32);
        window.resize(640, 360);
        overlay = new KFVideoSubtitleView(&window);
        overlay->setGeometry(0, 0, 640, 360);
        ASSERT_TRUE(wt::showActive(window));
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        t::setTraceEnabled(false);
        t::clearTrace();
        // The captions made here go with the composition; the next user makes a new one.
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
        shared.setHVirualVideo(nullptr);
    }
    KFTrackMaterialModelPtr item(const KFTrackMaterialModel::SubtitleList& layers, int64_t selected,
                                 double at = 5.0, double in = 2.0, double out = 6.5)
    {
        auto m = rwtest::trackItem(KFMaterialTypeTextTemplate, QStringLiteral("/none/config.json"), at, in, out);
        m->setSubtitleArray(layers);
        m->setSelectedSubtitle(selected);
        return m;
    }
    // The sample template package on the preview composition at 1 s, its captions made.
    KFTrackMaterialModelPtr placedTemplate()
    {
        const QString config = rwtest::makeTemplatePackage();
        if (config.isEmpty())
            return nullptr;
        rdVESetFrameSize(comp, 640, 360);
        auto m = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 1.0, 0, 3);
        KFTextCaptionBuilder::shared().setUpText(config, m, 0, VEMediaManager::shareVirualVideo());
        return m;
    }
    VE_CAPTION captionFor(const QString& path)
    {
        VE_CAPTION c = rdVECreateCaption(comp, path.toUtf8().constData(), 0, 1000000, SLIDE_RECT{0, 0, 1, 1});
        rdVEAddCaption(comp, 0, c);
        return c;
    }

    QWidget window;
    KFVideoSubtitleView* overlay = nullptr;
    VE_COMPOSITION comp = nullptr;
    QString picture;
};

TEST_F(TemplateOverlay, BoxesFollowTheLayersAndOnlyTheSelectedOneIsEditable)
{
    EXPECT_EQ(overlay->clipRectFor(SLIDE_RECT{0.25f, 0.5f, 0.75f, 1.0f}), QRectF(160, 180, 320, 180));
    auto text = textLayer({0.1f, 0.1f, 0.4f, 0.3f});
    text->hCaption = captionFor(picture);
    auto image = imageLayer({0.5f, 0.5f, 0.9f, 0.9f}, picture);
    image->hCaption = captionFor(picture);
    auto bare = std::make_shared<KFSubtitleColorModel>();  // no picture: no box
    bare->subtitleType = KFSubtitleTypeColor;
    auto image2 = imageLayer({0.25f, 0.5f, 0.75f, 1.0f}, picture);
    image2->hCaption = captionFor(picture);
    t::clearTrace();
    const auto m = item({text, image, bare, image2}, 1);
    overlay->setMaterialModel(m);

    const auto hidden = argsOf("rdVESetCaptionStatus");
    ASSERT_EQ(hidden.size(), 3u);
    for (const auto& a : hidden)
        EXPECT_EQ(a.back(), "0");
    const QList<QWidget*> boxes = overlay->textViewArray();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_TRUE(qobject_cast<KFCropTextView*>(boxes[0]));
    EXPECT_TRUE(qobject_cast<KFCropImageView*>(boxes[1]));
    EXPECT_EQ(boxes[2], nullptr);
    EXPECT_EQ(overlay->selectedSubtitle(), 1);
    EXPECT_FALSE(qobject_cast<KFCropTextView*>(boxes[0])->editabled());
    EXPECT_TRUE(qobject_cast<KFCropImageView*>(boxes[1])->editabled());
    EXPECT_FALSE(qobject_cast<KFCropImageView*>(boxes[3])->editabled());
    EXPECT_TRUE(image->editable);
    EXPECT_FALSE(text->editable);
    expectRect(qobject_cast<KFCropImageView*>(boxes[3])->clipRect(), {160, 180, 320, 180});

    // Pressing the last box selects it (a layer past the empty slot), posts the exchange, and drags at once.
    Posts exchanged(QStringLiteral("SubtitleExchangeModelInVideoNotification"));
    Posts framed(QStringLiteral("SubtitleChangeFrameInVideoNotification"));
    auto* last = qobject_cast<KFCropImageView*>(boxes[3]);
    gesture(&window, last, last->rect().center(), QPoint(64, 0));
    EXPECT_EQ(overlay->selectedSubtitle(), 3);
    EXPECT_EQ(m->selectedSubtitle(), 3);
    ASSERT_EQ(exchanged.layers.size(), 1);
    EXPECT_EQ(exchanged.layers[0], image2);
    EXPECT_NEAR(image2->rtShow.left, 0.35f, 1e-5);
    EXPECT_NEAR(image2->rtShow.right, 0.85f, 1e-5);
    EXPECT_NEAR(image2->rtShow.top, 0.5f, 1e-5);
    EXPECT_TRUE(framed.layers.isEmpty());  // a picture box moves silently
    EXPECT_TRUE(image2->editable);
    EXPECT_FALSE(image->editable);
    EXPECT_FALSE(qobject_cast<KFCropImageView*>(boxes[1])->editabled());
}

TEST_F(TemplateOverlay, MovingATextBoxWritesItsLayerAndTellsThePanel)
{
    auto text = textLayer({0.25f, 0.5f, 0.75f, 1.0f});
    text->editable = true;
    overlay->setMaterialModel(item({text}, 0));
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
    ASSERT_TRUE(box);
    // The box fits the text; the layer keeps its place until it is edited.
    const SLIDE_RECT before = overlay->rtShowFor(box->clipRect());
    EXPECT_EQ(text->rtShow.left, 0.25f);
    EXPECT_EQ(text->rtShow.bottom, 1.0f);
    Posts framed(QStringLiteral("SubtitleChangeFrameInVideoNotification"));
    gesture(&window, box, box->rect().center(), QPoint(64, 0));
    EXPECT_NEAR(text->rtShow.left - before.left, 0.1f, 1e-4);
    EXPECT_NEAR(text->rtShow.right - before.right, 0.1f, 1e-4);
    EXPECT_NEAR(text->rtShow.top, before.top, 1e-4);
    ASSERT_FALSE(framed.layers.isEmpty());
    EXPECT_EQ(framed.layers.last(), text);

    // Typing reaches the layer and the panel; a text from the panel comes back
    // silently, and the layer takes the place the box takes for it.
    Posts texts(QStringLiteral("SubtitleChangeTextInVideoNotification"));
    QTest::mousePress(box->richTextView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(box->richTextView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(box->richTextView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(box->richTextView(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(box->richTextView()->editing());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("新"));
    QCoreApplication::sendEvent(box->richTextView(), &commit);
    EXPECT_TRUE(text->textContent.contains(QStringLiteral("新")));
    EXPECT_FALSE(texts.layers.isEmpty());
    const qsizetype told = texts.layers.size();
    auto edited = std::static_pointer_cast<KFSubtitleTextModel>(text->clone());
    edited->textContent = QStringLiteral("From the panel, a longer text");
    const qsizetype framedBefore = framed.layers.size();
    overlay->subtitleChangeTextInEdit(edited);
    EXPECT_EQ(box->contentText(), QStringLiteral("From the panel, a longer text"));
    EXPECT_EQ(texts.layers.size(), told);
    EXPECT_EQ(framed.layers.size(), framedBefore);
    const SLIDE_RECT followed = overlay->rtShowFor(box->clipRect());
    // The box grows for it (in height once it is as wide as a caption gets).
    EXPECT_GT((followed.right - followed.left) * (followed.bottom - followed.top),
              (before.right - before.left) * (before.bottom - before.top));
    EXPECT_FLOAT_EQ(text->rtShow.left, followed.left);
    EXPECT_FLOAT_EQ(text->rtShow.right, followed.right);
    EXPECT_FLOAT_EQ(text->rtShow.bottom, followed.bottom);
}

TEST_F(TemplateOverlay, EndingTheEditingRecreatesEveryCaption)
{
    auto text = textLayer({0.1f, 0.1f, 0.5f, 0.3f});
    text->angle = 12.7;
    text->motionTime = 0;
    text->motion = 3;
    auto image = imageLayer({0.5f, 0.5f, 0.9f, 0.9f}, picture);
    image->motionTime = 0.4;
    auto missing = imageLayer({0.5f, 0.5f, 0.9f, 0.9f}, QStringLiteral("/no/such/picture.png"));
    missing->hCaption = captionFor(picture);
    auto m = item({text, image, missing}, 0);
    overlay->setMaterialModel(m);
    t::clearTrace();
    overlay->subtitleDoneClickedInEdit(nullptr);

    const auto created = argsOf("rdVECreateCaption");
    ASSERT_EQ(created.size(), 3u);
    for (const auto& a : created) {
        EXPECT_EQ(a[2], "5000000");
        EXPECT_EQ(a[3], "9500000");
    }
    EXPECT_EQ(text->nTimelineStart, 5000000);
    EXPECT_EQ(text->nTimelineEnd, 9500000);
    EXPECT_FALSE(text->filePath.isEmpty());  // rendered at the overlay's size
    const auto times = argsOf("rdVESetCaptionAnimationTime");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].back(), "1000000");
    EXPECT_EQ(times[1].back(), "400000");
    const auto angles = argsOf("rdVESetCaptionAngle");
    ASSERT_FALSE(angles.empty());
    EXPECT_EQ(angles[0].back(), "12");
    EXPECT_TRUE(text->hCaption);
    EXPECT_TRUE(image->hCaption);
    EXPECT_EQ(missing->hCaption, nullptr);  // refused: no handle left on the layer
    EXPECT_EQ(argsOf("rdVEDeleteCaption").size(), 1u);
}

TEST_F(TemplateOverlay, DoneWithALayerRemovesTheBoxesLater)
{
    auto text = textLayer({0.1f, 0.1f, 0.5f, 0.3f});
    overlay->setMaterialModel(item({text}, 0));
    ASSERT_EQ(overlay->textViewArray().size(), 1);
    overlay->subtitleDoneClickedInEdit(text);
    EXPECT_EQ(overlay->textViewArray().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->textViewArray().isEmpty(); }, 10000));
    EXPECT_EQ(overlay->selectedSubtitle(), -1);
}

TEST_F(TemplateOverlay, ATurnedTextLayerIsTakenInItsTurnedRectangle)
{
    // Clip (192, 144, 256, 72) turned 90°: a 72 x 256 rectangle about (320, 180).
    auto turned = textLayer({0.3f, 0.4f, 0.7f, 0.6f});
    turned->angle = 90;
    turned->heightPercentage = 0;  // never rendered: the font size stays
    auto flat = textLayer({0.0f, 0.0f, 0.2f, 0.1f});
    overlay->setMaterialModel(item({flat, turned}, 1));
    EXPECT_EQ(turned->fontSize, 40);
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(1));
    ASSERT_TRUE(box);
    const QRectF clip = box->clipRect();

    // Inside the turned rectangle only, and inside the unturned one only.
    const QPointF c = clip.center();
    const QPoint turnedOnly(int(c.x()), int(c.y() - clip.width() / 2 + 3));
    const QPoint flatOnly(int(c.x() - clip.width() / 2 + 3), int(c.y()));
    ASSERT_GT(clip.width(), clip.height() + 10);
    struct Case {
        QPoint at;
        qint64 taken;
    };
    const Case cases[] = {{turnedOnly, 1}, {c.toPoint(), 1}, {flatOnly, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at.y());
        QTest::mousePress(overlay, Qt::LeftButton, {}, k.at);
        EXPECT_EQ(overlay->clickedIndex(), k.taken);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, k.at);
    }
    // A drag on the overlay moves the taken box; the release writes the layer.
    QTest::mousePress(overlay, Qt::LeftButton, {}, turnedOnly);
    QTest::mouseMove(overlay, turnedOnly + QPoint(20, 10));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, turnedOnly + QPoint(20, 10));
    expectRect(box->clipRect(), clip.translated(20, 10));
    EXPECT_EQ(box->angle(), 90);
    EXPECT_NEAR(turned->rtShow.left, (clip.x() + 20) / 640, 1e-5);
    EXPECT_EQ(overlay->clickedIndex(), -1);
}

namespace {
// Where the overlay's text boxes draw ink (their frames and grips left out), on black.
QRect inkOf(KFVideoSubtitleView* overlay)
{
    for (QWidget* w : overlay->textViewArray())
        if (auto* t = qobject_cast<KFCropTextView*>(w))
            t->setEditabled(false);
    QImage img(overlay->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        overlay->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) > 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}
} // namespace

// A text layer placed partly or wholly off the picture is drawn kept inside it:
// its box and its text on the overlay stand there too, and a press on that text
// takes the box and moves the layer's own place.
TEST_F(TemplateOverlay, ATextLayerPlacedPastTheEdgeIsShownAndTakenWhereItIsDrawn)
{
    struct Case {
        const char* name;
        SLIDE_RECT place;
    };
    const Case cases[] = {{"bottom past the edge", {0.3f, 0.747f, 0.7f, 1.226f}},
                          {"wholly below", {0.3f, 1.0f, 0.7f, 1.48f}},
                          {"left past the edge", {-0.2f, 0.3f, 0.2f, 0.5f}}};
    const QString words = QStringLiteral("这是一段很长很长的字幕文字");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same layer placed where it is drawn: what the box must show.
        const SLIDE_RECT drawn = KFSubtitleTemplate::keepInPicture(c.place);
        overlay->setMaterialModel(item({textLayer(drawn, words)}, 0));
        const QRect want = inkOf(overlay);
        ASSERT_FALSE(want.isEmpty());

        auto text = textLayer(c.place, words);
        overlay->setMaterialModel(item({text}, 0));
        auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
        ASSERT_TRUE(box);
        EXPECT_TRUE(QRectF(overlay->rect()).adjusted(-4, -4, 4, 4).contains(QRectF(box->geometry())));
        const QRect got = inkOf(overlay);
        ASSERT_FALSE(got.isEmpty()) << "no text drawn";
        EXPECT_NEAR(got.left(), want.left(), 1);
        EXPECT_NEAR(got.top(), want.top(), 1);
        EXPECT_NEAR(got.right(), want.right(), 1);
        EXPECT_NEAR(got.bottom(), want.bottom(), 1);
        // The layer keeps its place as saved until it is moved.
        EXPECT_EQ(text->rtShow.top, c.place.top);
        EXPECT_EQ(text->rtShow.bottom, c.place.bottom);

        // Pressed on its text and dragged up: the layer's place moves by the drag.
        gesture(&window, box, box->mapFrom(overlay, got.center()), QPoint(0, -36));
        EXPECT_NEAR(text->rtShow.top, c.place.top - 0.1f, 1e-4);
        EXPECT_NEAR(text->rtShow.bottom, c.place.bottom - 0.1f, 1e-4);
        EXPECT_NEAR(text->rtShow.left, c.place.left, 1e-4);
    }
    overlay->setMaterialModel(nullptr);
}

TEST_F(TemplateOverlay, ANewSizeRebuildsTheBoxesAndKeepsTheSelection)
{
    auto a = textLayer({0.1f, 0.1f, 0.5f, 0.3f});
    auto b = imageLayer({0.5f, 0.5f, 0.9f, 0.9f}, picture);
    overlay->setMaterialModel(item({a, b}, 0));
    QPointer<QWidget> oldBox = overlay->textViewArray().value(1);
    wt::click(overlay->textViewArray().value(1), QPoint(20, 20));
    ASSERT_EQ(overlay->selectedSubtitle(), 1);
    t::clearTrace();
    overlay->resize(320, 180);
    QApplication::processEvents();
    EXPECT_FALSE(oldBox);  // built again
    EXPECT_EQ(overlay->selectedSubtitle(), 1);
    auto* box = qobject_cast<KFCropImageView*>(overlay->textViewArray().value(1));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->editabled());
    expectRect(box->clipRect(), {160, 90, 128, 72}, 0.05);
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 2u);  // the captions were made again first
}

TEST_F(TemplateOverlay, TypedTextShowsInTheRenderedFrameAfterDone)
{
    // A template on the preview composition, opened on its text layer.
    auto m = placedTemplate();
    ASSERT_TRUE(m);
    const auto& layers = m->subtitleArray();
    ASSERT_EQ(layers.size(), 5);
    const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[4]);
    ASSERT_TRUE(text);
    m->setSelectedSubtitle(4);
    overlay->setMaterialModel(m);
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(4));
    ASSERT_TRUE(box);
    const SLIDE_RECT before = text->rtShow;

    std::vector<uint8_t> bgra(640 * 360 * 4);
    auto whiteIn = [&](double x0, double x1, double y0, double y1) {
        int n = 0;
        for (double y = y0; y < y1; y += 0.004)
            for (double x = x0; x < x1; x += 0.004) {
                const size_t i = (size_t(y * 360) * 640 + size_t(x * 640)) * 4;
                n += QColor(bgra[i + 2], bgra[i + 1], bgra[i]).lightness() > 230;
            }
        return n;
    };
    // While edited, the caption is hidden.
    ASSERT_EQ(t::renderFrame(comp, 1500000, 640, 360, bgra.data()), 1);
    EXPECT_EQ(whiteIn(before.left, before.right, before.top, before.bottom), 0);

    // Typed at the end of "Title", with the platform's double click.
    QWidget* editor = box->richTextView();
    const QPoint end(editor->width() - 3, editor->height() / 2);
    QTest::mousePress(editor, Qt::LeftButton, {}, end);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, end);
    QTest::mouseDClick(editor, Qt::LeftButton, {}, end);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, end);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(" WIDE WIDE"));
    QCoreApplication::sendEvent(editor, &commit);
    EXPECT_EQ(text->textContent, QStringLiteral("Title WIDE WIDE"));
    EXPECT_GT(text->rtShow.right - text->rtShow.left, before.right - before.left);

    overlay->subtitleDoneClickedInEdit(text);
    ASSERT_TRUE(text->hCaption);
    ASSERT_EQ(t::renderFrame(comp, 1500000, 640, 360, bgra.data()), 1);
    const SLIDE_RECT after = text->rtShow;
    // The new text is drawn, also where the old one never reached.
    EXPECT_GT(whiteIn(after.left, before.left, after.top, after.bottom)
                  + whiteIn(before.right, after.right, after.top, after.bottom),
              10);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateOverlay, ThePictureOnScreenLosesTheCaptionsWhileTheBoxesShowThem)
{
    // The preview shows the last frame the engine published: one drawn with the
    // captions, before the editing took the item.
    ASSERT_EQ(rdVEPreviewInit(comp), 1);
    auto* screen = static_cast<QWidget*>(rdVEGetPreview(comp));
    ASSERT_TRUE(screen);
    screen->setParent(&window);
    screen->setGeometry(0, 0, 640, 360);
    screen->show();
    overlay->raise();
    auto m = placedTemplate();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->subtitleArray().size(), 5);
    const SLIDE_RECT green = m->subtitleArray()[3]->rtShow;
    auto greenOnScreen = [&] {
        const QColor c = screen->grab().toImage().pixelColor(int((green.left + green.right) / 2 * 640),
                                                             int((green.top + green.bottom) / 2 * 360));
        return c.green() > 200 && c.red() < 60 && c.blue() < 60;
    };
    ASSERT_EQ(rdVEPreviewSeek(comp, 1500000), 1);
    ASSERT_TRUE(QTest::qWaitFor(greenOnScreen, 5000)) << "the colour layer is on the screen before the editing";

    // The colour block's box is drawn by the overlay; the caption under it must
    // go from the screen as well, or an edited layer shows over its old picture.
    m->setSelectedSubtitle(4);
    overlay->setMaterialModel(m);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !greenOnScreen(); }, 3000))
        << "the hidden captions are still on the screen";

    // Done: the captions come back on the screen.
    overlay->subtitleDoneClickedInEdit(m->subtitleArray()[4]);
    EXPECT_TRUE(QTest::qWaitFor(greenOnScreen, 5000));
    rdVEPreviewStop(comp);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateOverlay, ATemplateTextLayerIsDrawnInItsBox)
{
    // The package's text layer has no "alpha": its box must still show the
    // text while the captions are hidden.
    auto m = placedTemplate();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->subtitleArray().size(), 5);
    // Behind the boxes, black: only the drawn text is white.
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    for (int selected : {4, 0}) {
        SCOPED_TRACE(selected);
        m->setSelectedSubtitle(selected);
        overlay->setMaterialModel(m);
        auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(4));
        ASSERT_TRUE(box);
        const QImage shot = box->grab().toImage();
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                white += QColor(shot.pixel(x, y)).lightness() > 230;
        EXPECT_GT(white, 20);
    }
    overlay->setMaterialModel(nullptr);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateOverlay, ADoubleClickOnTheSelectedBoxTakesTyping)
{
    auto m = placedTemplate();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->subtitleArray().size(), 5);
    const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[4]);
    m->setSelectedSubtitle(0);
    overlay->setMaterialModel(m);
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(4));
    ASSERT_TRUE(box);
    // As the pointer does it: a click selects the box, a double click opens it.
    const QPoint centre = box->rect().center();
    wt::click(box, centre);
    EXPECT_EQ(overlay->selectedSubtitle(), 4);
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, wt::inWindow(box, centre));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), box->richTextView());
    EXPECT_TRUE(box->richTextView()->editing());
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_End);
    QTest::keyClicks(nullptr, QStringLiteral("ab"));
    EXPECT_TRUE(text->textContent.contains(QStringLiteral("ab"))) << text->textContent.toStdString();
    overlay->setMaterialModel(nullptr);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}


TEST(CaptionBox, APositiveAngleTurnsTheBoxClockwiseAsTheEngineDoes)
{
    // A wide text turned by +30 and by -30: clockwise on screen (y down) for a
    // positive angle, so its right end lies lower than its left end.
    Parent p;
    QPalette black = p.window.palette();
    black.setColor(QPalette::Window, Qt::black);
    p.window.setPalette(black);
    p.window.setAutoFillBackground(true);
    for (double angle : {30.0, -30.0}) {
        SCOPED_TRACE(angle);
        auto layer = textLayer({0.2f, 0.4f, 0.8f, 0.6f}, QStringLiteral("WWWWWWWWWW"));
        layer->angle = angle;
        KFCropTextView box(&p.window);
        box.setClipRect({128, 144, 384, 72});
        box.setTextModel(layer);
        box.show();
        QApplication::processEvents();
        const QImage shot = box.grab().toImage();
        double leftY = 0, rightY = 0;
        int left = 0, right = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)).lightness() > 200) {
                    if (x < shot.width() / 2) { leftY += y; ++left; } else { rightY += y; ++right; }
                }
        ASSERT_GT(left, 20);
        ASSERT_GT(right, 20);
        if (angle > 0)
            EXPECT_GT(rightY / right, leftY / left + 20);
        else
            EXPECT_LT(rightY / right, leftY / left - 20);
    }
}

TEST_F(TemplateOverlay, ReopenedRightAfterDoneTheNewBoxesStay)
{
    // Done, and the panel opened again on the item before the old boxes went:
    // the boxes of the new editing stay and take presses.
    auto text = textLayer({0.1f, 0.1f, 0.5f, 0.3f});
    auto m = item({text}, 0);
    overlay->setMaterialModel(m);
    overlay->subtitleDoneClickedInEdit(text);
    overlay->setMaterialModel(m);
    ASSERT_EQ(overlay->textViewArray().size(), 1);
    QPointer<QWidget> box = overlay->textViewArray().value(0);
    QTest::qWait(400);  // past the removal the done left behind
    ASSERT_TRUE(box);
    EXPECT_EQ(overlay->textViewArray().size(), 1);
    wt::click(box, box->rect().center());
    EXPECT_EQ(overlay->selectedSubtitle(), 0);
    overlay->setMaterialModel(nullptr);
}

TEST_F(TemplateOverlay, TheCaretStandsAtTheDrawnGlyphsOfALongWrappedCaption)
{
    // A long Chinese caption at a large size in a box resized narrower than the
    // picture's wrap width (its picture wrapped it in 4 lines), typed into on the
    // picture: at every position the caret stands where the caption's layout draws
    // the glyphs, after each wrap and at each line's end, however the lines are
    // aligned. (The editor's own lines put it up to 2.5 pixels off.)
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    // Left, centred and right.
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        auto text = textLayer({0.2f, 0.1f, 0.8f, 0.9f},
                              QStringLiteral("这是一段很长很长的字幕文字，用来检查它在大字号时是否仍然留在画面之内"));
        text->fontSize = 120;
        text->numberOfLines = 4;
        text->textColor = Qt::white;
        text->textAlignment = uint64_t(alignment);
        auto m = item({text}, 0);
        overlay->setMaterialModel(m);
        auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
        ASSERT_TRUE(box);
        KFRichTextView* editor = box->richTextView();
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, wt::inWindow(box, box->rect().center()));
        QApplication::processEvents();
        ASSERT_TRUE(editor->editing());
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_End, Qt::ControlModifier);
        for (const QChar c : QStringLiteral("不会跑出去")) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(editor, &commit);
        }
        const QString typed = editor->contentText();
        ASSERT_TRUE(typed.endsWith(QStringLiteral("跑出去"))) << typed.toStdString();

        // The glyphs as drawn, white on black, with the caret taken out of the picture.
        editor->caretView()->hide();
        const QImage shot = editor->grab().toImage();
        const auto inkIn = [&](double x0, double x1, double y0, double y1) {
            int n = 0;
            for (int y = std::max(0, int(y0)); y < std::min(shot.height(), int(std::ceil(y1))); ++y)
                for (int x = std::max(0, int(x0)); x < std::min(shot.width(), int(std::ceil(x1))); ++x)
                    n += qGray(shot.pixel(x, y)) > 128;
            return n;
        };
        // The caret's places, in lines (a caret where a line wraps stands at the next one's start).
        struct Place {
            int index;
            QRectF caret;
        };
        QList<QList<Place>> lines;
        for (int i = 0; i <= typed.size(); ++i) {
            const QRectF r = editor->caretRectForIndex(i);
            ASSERT_FALSE(r.isNull()) << i;
            if (lines.isEmpty() || std::abs(lines.back().back().caret.y() - r.y()) > 1)
                lines.append(QList<Place>());
            lines.back().append({i, r});
        }
        ASSERT_GT(lines.size(), 2) << "the caption wraps";
        const double em = lines.front().front().caret.height() / 1.16; // a line is about 1.16 font sizes high
        ASSERT_GT(em, 30) << "a large size";
        for (qsizetype l = 0; l < lines.size(); ++l) {
            SCOPED_TRACE(l);
            const QList<Place>& line = lines.at(l);
            const double top = line.front().caret.top(), bottom = line.front().caret.bottom();
            // Each character's glyph lies between the caret before it and the one after it
            // (full-width glyphs: ink over most of the way, none over the carets' own columns
            // but for a touch of the next glyph's edge).
            const qsizetype chars = l + 1 < lines.size() ? line.size() : line.size() - 1;
            for (qsizetype c = 0; c < chars; ++c) {
                const double x0 = line.at(c).caret.x();
                const double x1 = c + 1 < line.size() ? line.at(c + 1).caret.x() : x0 + (x0 - line.at(c - 1).caret.x());
                SCOPED_TRACE(typed.mid(line.at(c).index, 1).toStdString());
                EXPECT_GT(inkIn(x0 + 0.1 * em, x1 - 0.1 * em, top, bottom), 0) << "no glyph after the caret";
            }
            const double first = line.front().caret.x();
            const double last = chars < line.size() ? line.back().caret.x()
                                                    : 2 * line.back().caret.x() - line.at(line.size() - 2).caret.x();
            EXPECT_EQ(inkIn(0, first - 0.5, top, bottom), 0) << "ink before the line's first caret";
            EXPECT_EQ(inkIn(last + 0.5, shot.width(), top, bottom), 0) << "ink after the line's last caret";
        }
        overlay->setMaterialModel(nullptr);
    }
}
