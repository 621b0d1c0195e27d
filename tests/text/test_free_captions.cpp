// Free caption boxes and the caption layer over the preview: the boxes built
// for an item's free captions, their engine captions (read from the call
// trace), their drawing and snapshots, and moving and resizing them on the
// layer with real mouse events.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFCaptionField.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFTextBgView.h"
#include "KFTextCaptionBuilder.h"
#include "NotificationCenter.h"
#include "TrackItems.h"
#include "VECodeParam.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace t = rdve::testing;
using enginetest::argsOf;
using enginetest::calls;

namespace {

// Counts the calls to one engine function recorded since the trace was last cleared. Its results
// mean something only when clearTrace runs right before the action under test.
int count(const std::string& function)
{
    return int(argsOf(function).size());
}

// The mean x of the pixels of `img` that are mostly red.
double redCentreX(const QImage& img)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The alpha limit drops faint anti-aliased edge pixels, which would otherwise pull the
            // mean towards the blurred side of a glyph.
            if (c.alpha() > 128 && c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                sum += x;
                ++n;
            }
        }
    // With no red pixel the result is -1, which is also less than any left-side limit. Callers
    // must therefore check for a non-negative value before comparing positions.
    return n ? sum / n : -1;
}

// The virtual video, its text layer and the background size live in shared objects that outlast a
// test. SetUp therefore installs a fresh set, and TearDown destroys the composition and clears the
// handle so that the next SetUp creates its own.
class FreeCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        if (!shared.hVirualVideo())
            shared.setHVirualVideo(rdVEVirtualVideoCreate());
        ASSERT_TRUE(shared.hVirualVideo());
        comp = shared.hVirualVideo();
        window.resize(400, 300);
        // The window owns the layer as its parent, and is itself destroyed after TearDown has run.
        // The shared video only borrows the pointer.
        layer = new KFTextBgView(&window);
        layer->setGeometry(0, 0, 400, 300);
        shared.setTextBGView(layer);
        // The same size as the layer, so a fraction means the same number of pixels on either
        // path: 0.1 is 40 px across and 30 px down.
        VECodeParam::sharedSingleton().setTextBgSize(QSizeF(400, 300));
        ASSERT_TRUE(wt::showActive(window));
        t::setTraceEnabled(true);
        // Cleared last, so that engine calls made while the fixture sets itself up do not enter a
        // test's counts.
        t::clearTrace();
    }
    void TearDown() override
    {
        t::setTraceEnabled(false);
        t::clearTrace();
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        // The shared video must let go of the layer here, while it still exists. The window
        // deletes it soon after, and a pointer left behind would dangle into the next test.
        shared.setTextBGView(nullptr);
        VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
        shared.setHVirualVideo(nullptr);
    }
    // A text item holding the given free captions, built through addTextField.
    KFTrackMaterialModelPtr itemWith(const QList<SubtitleParamPtr>& records, double origin = 0, double total = 3)
    {
        // The default times give an item that starts at 0 and lasts 3 s. The records are handed
        // over as shared pointers, so a test can read the caption handle and picture path that the
        // builder writes into its own record.
        auto m = rwtest::trackItem(KFMaterialTypeText, QStringLiteral("/none/config.json"), origin, 0, total);
        m->setSubtitleParamArray(records);
        KFTextCaptionBuilder::shared().addTextField(m, VEMediaManager::shareVirualVideo());
        return m;
    }
    static SubtitleParamPtr record(double l, double t, double r, double b, const QString& text = QStringLiteral("字幕 Caption"))
    {
        // The edges are fractions of the layer, with top and bottom measured downwards from its
        // upper edge. Box frames count y upwards instead, so tests that compare the two must flip
        // it. Inside this function the parameter t hides the namespace alias of the same name.
        auto p = std::make_shared<SubtitleParam>();
        p->left = l;
        p->top = t;
        p->right = r;
        p->bottom = b;
        p->textContent = text;
        p->fontSize = 30;
        return p;
    }
    // An index past the end gives a null pointer instead of failing. One test relies on this to
    // show that no box was built.
    KFTextField* box(const KFTrackMaterialModelPtr& m, int i) { return m->textParamFields().value(i).data(); }

    QWidget window;
    KFTextBgView* layer = nullptr;
    VE_COMPOSITION comp = nullptr;
};

} // namespace

TEST_F(FreeCaptions, RecordsBecomeEngineCaptionsWithTheirTimesAnimationAndAngle)
{
    // Times go in as seconds and are expected in the trace as whole microseconds, written as text
    // because the trace holds its arguments as strings.
    struct Case {
        const char* name;
        double origin, total;
        int motion;
        double motionTime, angle;
        const char *start, *end, *animTime, *angleSent;
    };
    // The second case ends at 2 + 1.5 = 3.5 s, so the engine receives an end time and not a
    // length. The last one shows that the angle is cut towards zero: -12.9 is sent as -12, where
    // rounding would give -13.
    const Case cases[] = {
        {"a new record", 0, 3, 0, 0, 0, "0", "3000000", "0", "0"},
        {"start 2 s, length 1.5 s", 2, 1.5, 0, 0, 0, "2000000", "3500000", "0", "0"},
        {"animation time 0.75 s", 0, 3, 1, 0.75, 0, "0", "3000000", "750000", "0"},
        {"angle -12.9", 0, 3, 0, 0, -12.9, "0", "3000000", "0", "-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::clearTrace();
        auto p = record(0.1, 0.1, 0.5, 0.3);
        // Animation and angle have to be on the record before itemWith, because the engine caption
        // is created from it in there.
        p->motion = c.motion;
        p->setMotionTime(c.motionTime);
        p->angle = c.angle;
        const auto m = itemWith({p}, c.origin, c.total);
        ASSERT_EQ(m->textParamFields().size(), 1);
        ASSERT_TRUE(p->caption);
        const auto created = argsOf("rdVECreateCaption");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0][2], c.start);
        EXPECT_EQ(created[0][3], c.end);
        // The trace puts string arguments in quotes, so the expected path gets them too.
        EXPECT_EQ(QString::fromStdString(created[0][1]), u'"' + p->resultaddress + u'"');
        EXPECT_TRUE(QFileInfo::exists(p->resultaddress));
        EXPECT_EQ(argsOf("rdVESetCaptionAnimation").at(0).back(), std::to_string(c.motion));
        EXPECT_EQ(argsOf("rdVESetCaptionAnimationTime").at(0).back(), c.animTime);
        EXPECT_EQ(argsOf("rdVESetCaptionAngle").at(0).back(), c.angleSent);
        // The box is idle: hidden, its engine caption shown.
        EXPECT_TRUE(box(m, 0)->isHidden());
        EXPECT_EQ(box(m, 0)->parentWidget(), layer);
        EXPECT_EQ(box(m, 0)->orignparam()->textContent, p->textContent);
        // The box keeps a separate record with the same text as its original, so edits to the live
        // record do not reach the copy.
        EXPECT_NE(box(m, 0)->orignparam(), p);
    }
}

TEST_F(FreeCaptions, BoxesAreBuiltByTypeAndPlacedFromTheFractions)
{
    auto text = record(0.1, 0.1, 0.35, 0.2);
    auto colour = record(0.5, 0.5, 0.75, 0.75);
    colour->type = 1;
    // A leftover picture path is set on purpose: building a colour box has to clear it, which is
    // checked below.
    colour->imageaddress = QStringLiteral("/somewhere.png");
    auto missingPicture = record(0.2, 0.2, 0.4, 0.4);
    missingPicture->type = 2;
    auto odd = record(0.2, 0.2, 0.4, 0.4);
    odd->type = 7;
    const auto m = itemWith({text, colour, missingPicture, odd});
    // Four records give two boxes. The picture record without a file and the record of unknown
    // type are skipped, and the boxes that remain keep the order of their records.
    ASSERT_EQ(m->textParamFields().size(), 2);
    EXPECT_EQ(box(m, 0)->param(), text);
    EXPECT_EQ(box(m, 1)->param(), colour);
    EXPECT_TRUE(colour->isBack);
    EXPECT_TRUE(colour->imageaddress.isEmpty());
    // A colour box keeps the size its fractions give, about its centre.
    const QRectF f = box(m, 1)->frame();
    // Worked through: x is 0.5 * 400 = 200 and the width 0.25 * 400 = 100. The lower edge lies at
    // 0.75 from the top, so y counted upwards is (1 - 0.75) * 300 = 75, and the height is 0.25 *
    // 300 = 75.
    EXPECT_NEAR(f.x(), 200, 0.01);
    EXPECT_NEAR(f.y(), 75, 0.01);
    EXPECT_NEAR(f.width(), 100, 0.01);
    EXPECT_NEAR(f.height(), 75, 0.01);
    // A text box takes the size of its text about the place's centre.
    const QRectF tf = box(m, 0)->frame();
    // The centre across is (0.1 + 0.35) / 2 = 0.225. Down from the top it is (0.1 + 0.2) / 2 =
    // 0.15, which counted upwards is 0.85. Only the centre is compared, since the size depends on
    // the font.
    EXPECT_NEAR(tf.center().x(), 0.225 * 400, 0.5);
    EXPECT_NEAR(tf.center().y(), 0.85 * 300, 0.5);
    // The skipped records leave no engine caption behind either.
    EXPECT_EQ(count("rdVECreateCaption"), 2);
}

TEST_F(FreeCaptions, SnapshotsPlaceTheCaptionAndNeverShareAFile)
{
    const auto a = record(0.1, 0.1, 0.3, 0.3);
    const auto b = record(0.5, 0.5, 0.7, 0.7);
    const auto m = itemWith({a, b});
    KFTextField* first = box(m, 0);
    // A frame in layer pixels with y upwards, chosen to differ from the record's place so that the
    // snapshot has to write new edges.
    first->setFrame(QRectF(40, 30, 100, 20));
    t::clearTrace();
    first->saveResultImage();
    // The frame turns back into fractions: 40 / 400 = 0.1 and 140 / 400 = 0.35 across. Its lower
    // edge at y 30 becomes 1 - 30 / 300 = 0.9 from the top, and its upper edge at y 50 becomes 1 -
    // 50 / 300 = 0.8333.
    EXPECT_NEAR(a->left, 0.1, 1e-6);
    EXPECT_NEAR(a->right, 0.35, 1e-6);
    EXPECT_NEAR(a->bottom, 0.9, 1e-6);
    EXPECT_NEAR(a->top, 0.8333333, 1e-6);
    const auto moved = argsOf("rdVESetCaptionShowRect");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(count("rdVEPreviewRefresh"), 1);
    EXPECT_TRUE(first->isHidden());

    // Two snapshots at once keep two files; a box's older snapshot goes.
    const QString old = a->resultaddress;
    // The saves follow each other at once, so file names that differed only by a coarse clock
    // could collide here.
    first->saveResultImage();
    box(m, 1)->saveResultImage();
    EXPECT_NE(a->resultaddress, b->resultaddress);
    EXPECT_TRUE(QFileInfo::exists(a->resultaddress));
    EXPECT_TRUE(QFileInfo::exists(b->resultaddress));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(a->resultaddress.startsWith(KFFileManager::sharedManager().subtitlesImagePath()));

    // Without a layer the edges stay.
    KFTextField loose(QRectF(0, 0, 50, 20));
    auto p = record(0.2, 0.3, 0.4, 0.5);
    loose.setParam(p);
    loose.saveResultImage();
    EXPECT_DOUBLE_EQ(p->left, 0.2);
    EXPECT_DOUBLE_EQ(p->bottom, 0.5);
}

// The flag given to disEdit chooses the path: false only sends the place again and shows the
// existing caption, true deletes it and creates another from a new picture.
TEST_F(FreeCaptions, EndingAnEditMovesOrRemakesTheCaption)
{
    const auto p = record(0.1, 0.1, 0.5, 0.3);
    const auto m = itemWith({p});
    KFTextField* b = box(m, 0);
    const VE_CAPTION before = p->caption;

    // Unchanged place: the engine answers 0 and nothing is refreshed.
    b->setIsVisable(true);
    // Cleared after the box is shown, because showing it sends a status of its own and the check
    // below reads the first status in the trace.
    t::clearTrace();
    b->disEdit(false);
    EXPECT_EQ(count("rdVESetCaptionShowRect"), 1);
    EXPECT_EQ(argsOf("rdVESetCaptionStatus").at(0).back(), "1");
    EXPECT_EQ(count("rdVEPreviewRefresh"), 0);
    EXPECT_EQ(count("rdVECreateCaption"), 0);

    // Changed: a new picture and a new caption.
    t::clearTrace();
    // Copied now, since ending the edit overwrites the path in the record.
    const QString oldPicture = p->resultaddress;
    b->disEdit(true);
    EXPECT_EQ(count("rdVEDeleteCaption"), 1);
    EXPECT_EQ(count("rdVECreateCaption"), 1);
    EXPECT_NE(p->resultaddress, oldPicture);
    EXPECT_TRUE(p->caption);
    (void)before;

    // Cancel or undo: the record comes back with the live handle.
    auto earlier = p->mutableCopy();
    earlier->textContent = QStringLiteral("Earlier");
    // The earlier record carries no handle, so restoring it has to take over the one in use.
    // Otherwise the old caption would stay in the engine with nothing pointing to it.
    earlier->caption = nullptr;
    const VE_CAPTION live = p->caption;
    t::clearTrace();
    b->restoreParam(earlier);
    EXPECT_EQ(b->param()->textContent, QStringLiteral("Earlier"));
    EXPECT_EQ(count("rdVEDeleteCaption"), 1);
    // Comparing the handle, and not just the number of calls, proves that the caption in use was
    // the one deleted.
    EXPECT_EQ(argsOf("rdVEDeleteCaption").at(0).back(), t::handleText(live));
    EXPECT_TRUE(b->param()->caption);
}

TEST_F(FreeCaptions, EditingFaceHidesTheTextCaptionAndTurnsTheBox)
{
    auto p = record(0.1, 0.1, 0.5, 0.3);
    p->angle = -12.9;
    const auto m = itemWith({p});
    KFTextField* b = box(m, 0);
    t::clearTrace();
    b->setIsVisable(true);
    EXPECT_FALSE(b->isHidden());
    // The box now draws the text itself, so the engine caption is hidden to keep the text from
    // appearing twice.
    EXPECT_EQ(argsOf("rdVESetCaptionStatus").at(0).back(), "0");
    EXPECT_DOUBLE_EQ(b->turnDegrees(), 0);  // no frame yet
    const QSize upright = b->size();
    b->setIsShowBorder(true);
    EXPECT_NEAR(b->turnDegrees(), -12.9, 1e-9);
    // A turned rectangle needs width * sin + height * cos of vertical room. A 100 by 40 box at
    // 12.9 degrees takes about 22 + 39 = 61 px, so the widget must grow or its corners would be
    // cut off.
    EXPECT_GT(b->height(), upright.height());  // the widget holds the turned box
    p->vertical = true;
    // Vertical text adds a quarter turn: -12.9 + 90 = 77.1. No setter of the box is called in
    // between, so the angle is worked out from the record at each request.
    EXPECT_NEAR(b->turnDegrees(), 77.1, 1e-9);
    b->setIsVisable(false);
    EXPECT_DOUBLE_EQ(b->turnDegrees(), 0);
}

TEST_F(FreeCaptions, TextIsAlignedAndOutlined)
{
    struct Case {
        int alignmentType;
        int where;  // -1 left, 0 centre, 1 right
    };
    // Types 0 to 2 and 3 to 5 repeat left, centre and right. Type 9 shows that this is no
    // remainder by three, which would put it left: it falls back to the centre.
    const Case cases[] = {{0, -1}, {3, -1}, {1, 0}, {4, 0}, {9, 0}, {2, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignmentType);
        KFTextField b(QRectF(0, 0, 300, 60), layer);
        // Two narrow letters in a 300 px box leave plenty of free space, so the three alignments
        // give clearly separate positions.
        auto p = record(0, 0, 0, 0, QStringLiteral("II"));
        p->fontColor = QColor(255, 0, 0);
        p->alignmentType = c.alignmentType;
        b.setParam(p);
        b.setContentText(p->textContent);
        b.setIsShowContent(true);
        const double x = redCentreX(b.renderImage(false));
        // Guards the comparison below: the -1 for a picture without red would pass as
        // left-aligned.
        ASSERT_GE(x, 0);
        if (c.where < 0)
            EXPECT_LT(x, 60);
        else if (c.where > 0)
            EXPECT_GT(x, 240);
        else
            EXPECT_NEAR(x, 150, 20);
    }

    KFTextField b(QRectF(0, 0, 300, 80), layer);
    auto p = record(0, 0, 0, 0, QStringLiteral("HH"));
    p->fontSize = 60;
    p->fontColor = QColor(255, 0, 0);
    p->strokeWidth = 2;
    // An invalid colour. The record itself is expected to hold white afterwards, so the default is
    // stored and not merely used while painting.
    p->bordColor = QColor();
    b.setParam(p);
    b.setContentText(p->textContent);
    const QImage img = b.renderImage(false);
    EXPECT_EQ(p->bordColor, QColor(Qt::white));
    int white = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++white;
        }
    // Red fill and transparent background both fail the pixel test above, so what is counted is
    // outline. The low limit leaves room for differences between fonts.
    EXPECT_GT(white, 20);
}

TEST_F(FreeCaptions, BoxesReportPressesAndOnlyEditedDrags)
{
    const auto m = itemWith({record(0.1, 0.1, 0.5, 0.4)});
    KFTextField* b = box(m, 0);
    QObject owner;
    QStringList seen;
    for (const char* name : {"MouseDownNotification", "MouseDraggedNotification", "MouseUpNotification"})
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(name),
                                                        [&seen](const Notification& n) { seen << n.name; });
    // Shown but not edited (no frame): a drag posts nothing.
    b->setIsVisable(true);
    b->setIsShowBorder(false);
    QApplication::processEvents();
    const QPoint c = b->rect().center();
    QTest::mouseMove(window.windowHandle(), wt::inWindow(b, c));
    // A press turns the frame on, so its drag is reported; check the first
    // press only turned the frame on and reported the press.
    wt::press(b, c);
    EXPECT_TRUE(b->isShowBorder());
    // The whole list is compared, so an extra notification would fail the test as well as a
    // missing one.
    ASSERT_EQ(seen, QStringList{QStringLiteral("MouseDownNotification")});
    wt::release(b, c);
    seen.clear();
    // A box whose frame is off again does not report its drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(5, 0)), b->mapToGlobal(QPointF(c + QPoint(5, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    // The press above left the frame on. The same hand-made move, with the left button held, is
    // now sent straight to the box twice, so the frame is the only thing that differs between
    // silence and a report.
    b->setIsShowBorder(false);
    QApplication::sendEvent(b, &move);
    EXPECT_TRUE(seen.isEmpty());
    b->setIsShowBorder(true);
    QApplication::sendEvent(b, &move);
    EXPECT_EQ(seen, QStringList{QStringLiteral("MouseDraggedNotification")});
}

TEST_F(FreeCaptions, TheEngineCaptionFollowsEveryDragStep)
{
    const QString picture = QDir(KFFileManager::sharedManager().subtitlesImagePath()).filePath(QStringLiteral("pic.png"));
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(picture));
    // A text caption stays hidden during the drag because the box draws it, while a picture
    // caption stays visible. The expected status therefore depends on the kind of caption and not
    // on whether it is moved or resized.
    struct Case {
        const char* name;
        bool picture;
        bool corner;           // press the top-right corner grip instead of the body
        const char* status;    // while edited
    };
    const Case cases[] = {
        {"text caption moved", false, false, "0"},
        {"text caption resized", false, true, "0"},
        {"picture caption moved", true, false, "1"},
        {"picture caption resized", true, true, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = record(0.2, 0.2, 0.6, 0.5);
        if (c.picture) {
            p->type = 2;
            p->showRect = QRectF(0, 0, 0.4, 0.3);
        }
        const auto m = itemWith({p});
        if (c.picture) {
            // A picture record takes its item folder's picture: give it one directly.
            KFTextField* b = box(m, 0);
            ASSERT_EQ(b, nullptr);
            auto q = record(0.2, 0.2, 0.6, 0.5);
            // The frame, the record's edges and its show rectangle describe one place: 0.2 * 400 =
            // 80, 0.5 * 300 = 150 counted upwards, 160 px wide and 90 px high. If they disagreed,
            // the first drag step would make the caption jump.
            auto* pb = new KFTextField(QRectF(80, 150, 160, 90), layer);
            q->imageaddress = picture;
            q->showRect = QRectF(0.2, 0.5, 0.4, 0.3);
            pb->setParam(q);
            // This box bypasses the builder, so its engine caption has to be created here. Without
            // one there would be nothing for the drag to move.
            KFTextField::addToVirualVideo(*q);
            m->setTextParamFields({pb});
            // The checks after the drag read p, so it must point to the record that the box really
            // uses.
            p = q;
        }
        KFTextField* b = box(m, 0);
        ASSERT_TRUE(b);
        b->setIsVisable(true);
        b->setIsShowBorder(true);
        layer->setEditTextField(b);
        QApplication::processEvents();
        const double sizeBefore = p->fontSize;
        const QRectF before = b->frame();
        // The press point in the box widget's coordinates.
        const QPointF topRight(before.right(), before.bottom());  // y upward: top is the larger y
        // Turns the frame's corner into layer coordinates, where y runs downwards, and steps 2 px
        // inside it. For the picture box, right 240 and top 240 give the point (238, 62).
        const QPoint local = c.corner ? b->mapFrom(layer, QPoint(int(topRight.x()) - 2, 300 - int(topRight.y()) + 2))
                                      : b->rect().center();
        t::clearTrace();
        // Converted to window coordinates once, before the drag. The box moves under the pointer,
        // so converting its local point again at each step would add the movement twice.
        const QPoint start = wt::inWindow(b, local);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, start);
        QApplication::processEvents();
        EXPECT_EQ(layer->mousePoint(), c.corner ? 2u : 0u);
        // Each step goes 10 px right and 10 px up, and events are processed in between so that
        // both moves are handled one by one.
        for (const QPoint& step : {start + QPoint(10, -10), start + QPoint(20, -20)}) {
            QTest::mouseMove(window.windowHandle(), step);
            QApplication::processEvents();
        }
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, start + QPoint(20, -20));
        QApplication::processEvents();

        const auto rects = argsOf("rdVESetCaptionShowRect");
        const auto status = argsOf("rdVESetCaptionStatus");
        // One call for each move. The press and the release, which comes at the last move's point,
        // must send none.
        ASSERT_EQ(rects.size(), 2u);
        ASSERT_EQ(status.size(), 2u);
        for (const auto& s : status)
            EXPECT_EQ(s.back(), c.status);
        EXPECT_GE(count("rdVEPreviewRefresh"), 2);
        const QRectF after = b->frame();
        if (c.corner) {
            EXPECT_GT(after.width(), before.width());
            if (!c.picture)
                EXPECT_NE(p->fontSize, sizeBefore);  // the font follows the box
        } else {
            // Window y falls by 20 while frame y counts upwards, so both differences are +20. The
            // tolerance covers rounding to whole pixels.
            EXPECT_NEAR(after.center().x() - before.center().x(), 20, 1.5);
            EXPECT_NEAR(after.center().y() - before.center().y(), 20, 1.5);
            EXPECT_DOUBLE_EQ(p->fontSize, sizeBefore);
        }
        EXPECT_NEAR(p->left, after.left() / 400, 1e-5);
        // In a frame with y upwards, bottom() is the upper edge on screen. The moved picture box
        // has it at 260, so its top fraction is 40 / 300.
        EXPECT_NEAR(p->top, (300 - after.bottom()) / 300, 1e-5);
        // The boxes are children of the layer, which serves all cases. Left alive, they would lie
        // over the next case's box and could take its press.
        for (const auto& f : m->textParamFields())
            delete f.data();
    }
}
