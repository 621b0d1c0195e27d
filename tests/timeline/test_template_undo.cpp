// Text templates on the timeline: the text panel's done as one undo step that
// puts the captions back exactly, the captions of a deleted template after a
// project was opened again, and the caption pictures the folder keeps.
#include "HostFixtures.h"
#include "KFLabel.h"
#include "KFCaptionPictures.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackUndoManager.h"
#include "KFVideoSubtitleView.h"
#include "TemplatePackage.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tltest;

namespace {

KFTrackUndoManager& undoManager() { return KFTrackUndoManager::sharedManager(); }

constexpr int kTitle = 4; // the sample template's text layer
constexpr int kBlock = 3; // its colour block

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

struct TemplateUndo : ::testing::Test {
    void SetUp() override
    {
        undoManager().removeAllRecords();
        VETextBuilder::setShared(&KFTextCaptionBuilder::shared());
        newComposition();
        host = std::make_unique<KFTrackMainView>();
        host->resize(1000, 300);
        host->setSecondWidth(50);
        host->show();
        window.resize(kW, kH);
        overlay = new KFVideoSubtitleView(&window);
        overlay->setGeometry(0, 0, kW, kH);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        config = rwtest::makeTemplatePackage();
        ASSERT_FALSE(config.isEmpty());
    }
    void TearDown() override
    {
        overlay->setMaterialModel(nullptr);
        if (host)
            for (KFTrackMaterialView* v : canvas()->contentView()->findChildren<KFTrackMaterialView*>()) {
                v->removeMaterialOfVirualVideo();
                v->removeTextMaterialOfVirualVideo();
            }
        host.reset();
        undoManager().removeAllRecords();
        VETextBuilder::setShared(nullptr);
    }
    // A fresh preview composition in place of the shared one, as opening a project makes.
    static void newComposition()
    {
        tltest::freshPreviewComposition(kW, kH);
    }
    static VE_COMPOSITION comp() { return VEMediaManager::shareVirualVideo().hVirualVideo(); }
    KFTrackContent* canvas() { return host->contentView(); }
    KFTrackMaterialModelPtr templateItem(double origin, const QString& package = {}) const
    {
        auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, package.isEmpty() ? config : package, origin, 0, 3);
        item->setSelectedSubtitle(kTitle);
        return item;
    }
    // The template placed on the text row and built into the preview.
    KFTrackMaterialView* add(double origin, const QString& package = {})
    {
        KFTrackMaterialView* v = place(*canvas(), templateItem(origin, package), 2);
        v->addMaterialToVirualVideo(v->materialModel());
        return v;
    }
    std::shared_ptr<KFSubtitleTextModel> title(KFTrackMaterialView* v)
    {
        return std::dynamic_pointer_cast<KFSubtitleTextModel>(v->materialModel()->subtitleArray().value(kTitle));
    }
    // The text panel opened on the title, `edit` made to its layer through the
    // overlay, and done: what the panel and the preview area do.
    void editTitle(KFTrackMaterialView* v, const std::function<void(KFSubtitleTextModel&)>& edit)
    {
        overlay->setMaterialModel(v->materialModel());
        auto layer = title(v);
        ASSERT_TRUE(layer);
        edit(*layer);
        overlay->subtitleChangeTextInEdit(layer);
        overlay->subtitleDoneClickedInEdit(layer);
    }
    void undo() { undoOn(canvas()); }
    void redo() { redoOn(canvas()); }
    // The text in white of the preview at `t` µs: its bounds.
    static QRect renderedText(int64_t t)
    {
        std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
        EXPECT_EQ(rdve::testing::renderFrame(comp(), t, kW, kH, bgra.data()), 1);
        QRect out;
        for (int y = kH / 2; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 4;
                if (QColor(bgra[i + 2], bgra[i + 1], bgra[i]).lightness() > 230)
                    out |= QRect(x, y, 1, 1);
            }
        return out;
    }

    static constexpr int kW = 640, kH = 360;
    std::unique_ptr<KFTrackMainView> host;
    QWidget window;
    KFVideoSubtitleView* overlay = nullptr;
    QString config;
};

// What a caption shows: its picture's bytes, place, angle and animation.
struct Look {
    QByteArray picture;
    QString text;
    SLIDE_RECT place{};
    double angle = 0;
    int motion = 0;
    double motionTime = 0;
    static Look of(const KFSubtitleTextModel& l)
    {
        return {bytesOf(l.filePath), l.textContent, l.rtShow, l.angle, l.motion, l.motionTime};
    }
};

void expectSame(const Look& got, const Look& want)
{
    EXPECT_FALSE(got.picture.isEmpty());
    EXPECT_TRUE(got.picture == want.picture);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.place.left, want.place.left);
    EXPECT_EQ(got.place.top, want.place.top);
    EXPECT_EQ(got.place.right, want.place.right);
    EXPECT_EQ(got.place.bottom, want.place.bottom);
    EXPECT_EQ(got.angle, want.angle);
    EXPECT_EQ(got.motion, want.motion);
    EXPECT_EQ(got.motionTime, want.motionTime);
}

} // namespace

TEST_F(TemplateUndo, DoneIsOneUndoStepThatPutsTheCaptionBackExactly)
{
    KFTrackMaterialView* v = add(1.0);
    canvas()->registerAddMaterial([&] {
        auto r = std::make_shared<KFUndoAddMaterialModel>();
        r->trackMaterialView = v;
        r->trackIndex = 2;
        return r;
    }());
    ASSERT_TRUE(title(v));
    const Look before = Look::of(*title(v));
    const QRect shownBefore = renderedText(1500000);

    // Text, style, place, angle and animation in one visit of the panel.
    editTitle(v, [](KFSubtitleTextModel& l) {
        l.textContent = QStringLiteral("Changed title");
        l.bold = true;
        l.angle = 15;
        l.motion = 2;
        l.motionTime = 0.8;
    });
    ASSERT_EQ(undoManager().undoArray().size(), 2);
    EXPECT_EQ(undoManager().undoArray().last()->undoType, KFUndoTypeEditText);
    const Look after = Look::of(*title(v));
    EXPECT_FALSE(after.picture == before.picture);
    EXPECT_NE(renderedText(1500000), shownBefore);

    Posts restored({QStringLiteral("EditTextChangeRtShowNotification")});
    undo();
    expectSame(Look::of(*title(v)), before);
    EXPECT_EQ(renderedText(1500000), shownBefore);
    // The preview's boxes are told to follow the layers put back.
    ASSERT_EQ(restored.got.size(), 1);
    EXPECT_EQ(kfnote::value<KFTrackMaterialModelPtr>(restored.got[0].userInfo, QStringLiteral("materialModel")),
              v->materialModel());
    EXPECT_EQ(undoManager().undoArray().size(), 1) << "one step, and the add stays";
    ASSERT_TRUE(title(v)->hCaption);

    redo();
    expectSame(Look::of(*title(v)), after);
    undo();
    expectSame(Look::of(*title(v)), before);
}

TEST_F(TemplateUndo, ADeletedTemplateLeavesNoCaptionAfterTheProjectWasOpenedAgain)
{
    // The template is opened in the text panel in the first project (left with
    // done, or left open), which is then closed and opened again.
    for (bool done : {true, false}) {
        SCOPED_TRACE(done ? "done" : "left open");
        KFTrackMaterialView* first = add(0.0);
        overlay->setMaterialModel(first->materialModel());
        if (done)
            overlay->subtitleDoneClickedInEdit(title(first));
        newComposition();
        const size_t before = rdve::testing::liveHandles("caption");
        canvas()->refreshUIWithCategoryArray(canvas()->dataSourceArray(), {{QStringLiteral("2"), {templateItem(0.0)}}});
        KFTrackMaterialView* reopened = canvas()->materialViewDic().value(QStringLiteral("2")).value(0);
        ASSERT_TRUE(reopened);
        ASSERT_EQ(reopened->materialModel()->subtitleArray().size(), 5);

        // Done on the reopened template, then the item is deleted.
        editTitle(reopened, [](KFSubtitleTextModel& l) { l.textContent = QStringLiteral("Second"); });
        EXPECT_EQ(rdve::testing::liveHandles("caption"), before + 5);
        reopened->setSelected(1);
        canvas()->deleteSelectedMaterialView();
        EXPECT_EQ(rdve::testing::liveHandles("caption"), before);
        EXPECT_TRUE(renderedText(500000).isEmpty());
    }
}

TEST_F(TemplateUndo, AProjectOpenedIntoThePreviewKeepsNoCaptionOfThePreviousOne)
{
    // A project opened while another is on the timeline, into the same preview
    // composition: the same template again (a save opened again, an archive
    // unpacked elsewhere), or nothing on the text row. The previous template's
    // captions are gone either way: left there, they are drawn under the new
    // ones (text drawn twice looks heavier than the export) or alone.
    const auto rows = canvas()->dataSourceArray(); // a copy: the canvas replaces its own
    for (bool again : {true, false}) {
        SCOPED_TRACE(again ? "the same template" : "no template");
        newComposition();
        const size_t before = rdve::testing::liveHandles("caption");
        add(0.0);
        ASSERT_EQ(rdve::testing::liveHandles("caption"), before + 5);
        ASSERT_FALSE(renderedText(500000).isEmpty());

        KFProjectManager::MaterialDic opened;
        if (again)
            opened.insert(QStringLiteral("2"), {templateItem(0.0)});
        canvas()->refreshUIWithCategoryArray(rows, opened);
        ASSERT_EQ(canvas()->allMaterialViews().size(), again ? 1 : 0);
        EXPECT_EQ(rdve::testing::liveHandles("caption"), before + (again ? 5 : 0));
        EXPECT_EQ(renderedText(500000).isEmpty(), !again);
        canvas()->refreshUIWithCategoryArray(rows, {});
        EXPECT_EQ(rdve::testing::liveHandles("caption"), before);
    }
}

TEST_F(TemplateUndo, TheCaptionFolderKeepsExactlyThePicturesStillNeeded)
{
    const QSet<QString> earlier = KFCaptionPictures::picturesOnDisk();
    KFTrackMaterialView* v = add(1.0);
    // Another template (a smaller box): pictures of its own, none shared with the first.
    KFTrackMaterialView* other = add(5.0, rwtest::makeTemplatePackage(rwtest::templateDescription(0.5, 0.5)));
    auto pictures = [](KFTrackMaterialView* view) {
        QSet<QString> out;
        for (const auto& l : view->materialModel()->subtitleArray())
            if (l && l->subtitleType != KFSubtitleTypeImage && l->subtitleType != KFSubtitleTypeVideo)
                out << absolute(l->filePath);
        return out;
    };
    const QSet<QString> otherPictures = pictures(other);
    ASSERT_EQ(otherPictures.size(), 2);
    const QString block = absolute(v->materialModel()->subtitleArray()[kBlock]->filePath);
    QStringList titles{absolute(title(v)->filePath)};
    auto retitle = [&](const QString& text) {
        editTitle(v, [&](KFSubtitleTextModel& l) { l.textContent = text; });
        titles << absolute(title(v)->filePath);
    };
    // Never edited, deleted: an undo builds it again, its pictures are no one's.
    other->setSelected(1);
    canvas()->deleteSelectedMaterialView();
    EXPECT_TRUE((KFCaptionPictures::picturesOnDisk() & otherPictures).isEmpty());
    retitle(QStringLiteral("One"));
    retitle(QStringLiteral("Two"));
    undo();                           // "Two" waits on the redo stack
    retitle(QStringLiteral("Three")); // and is dropped with it

    const QSet<QString> expected{block, titles[0], titles[1], titles[3]};
    EXPECT_EQ(KFCaptionPictures::picturesOnDisk() - earlier, expected);
    // Every step back finds its picture.
    for (int i : {3, 1, 0}) {
        SCOPED_TRACE(i);
        if (i < 3)
            undo();
        EXPECT_EQ(absolute(title(v)->filePath), titles[i]);
        EXPECT_TRUE(QFileInfo::exists(titles[i]));
    }
    // Closing the project takes its pictures, those of its history too.
    host.reset();
    EXPECT_TRUE((KFCaptionPictures::picturesOnDisk() & (expected | otherPictures)).isEmpty());
}

TEST_F(TemplateUndo, ADoneThatChangesNothingRecordsNothing)
{
    KFTrackMaterialView* v = add(1.0);
    ASSERT_TRUE(title(v));
    const Look before = Look::of(*title(v));
    const QSet<QString> pictures = KFCaptionPictures::picturesOnDisk();
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    // The panel opened on the title and done, with the panel's text handed
    // back to the box as the panel does, and with no change at all.
    for (bool handedBack : {false, true}) {
        SCOPED_TRACE(handedBack ? "text handed back" : "nothing handed back");
        overlay->setMaterialModel(v->materialModel());
        if (handedBack)
            overlay->subtitleChangeTextInEdit(title(v));
        overlay->subtitleDoneClickedInEdit(title(v));
        EXPECT_TRUE(undoManager().undoArray().isEmpty());
        EXPECT_EQ(KFCaptionPictures::picturesOnDisk(), pictures);
        EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
        expectSame(Look::of(*title(v)), before);
    }
}

// The clip's label on the timeline shows the text the user typed in place of
// the template's name; a change of style alone leaves it.
TEST_F(TemplateUndo, TheTimelineLabelFollowsTheTypedText)
{
    KFTrackMaterialView* v = add(1.0);
    const QString name = v->describeLabel()->stringValue();
    editTitle(v, [](KFSubtitleTextModel& l) { l.bold = true; });
    EXPECT_EQ(v->describeLabel()->stringValue(), name);
    editTitle(v, [](KFSubtitleTextModel& l) { l.textContent = QStringLiteral("Harbour at dawn\nsecond line"); });
    EXPECT_EQ(v->describeLabel()->stringValue(), QStringLiteral("Harbour at dawn second line"));
    EXPECT_EQ(v->nameLabel()->stringValue(), QStringLiteral("Harbour at dawn second line"));
    // Stored with the project as the clip's name.
    EXPECT_EQ(v->materialModel()->strDisplayText(), QStringLiteral("Harbour at dawn second line"));
}
