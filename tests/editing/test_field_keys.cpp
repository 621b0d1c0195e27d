// Keys in the number fields of the clip pages: Return and keypad Enter apply
// the typed value as a click outside the field does; Esc drops the typing.
#include "EditPanelFixture.h"

#include "AudioSetUpView.h"
#include "KFEditPage.h"
#include "PaletteView.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "SkinMainView.h"

#include <functional>

using namespace edittest;

namespace {

// Types into a field as a user does (a click into it, the text over its old
// one), then ends with a key.
void typeThenPress(KFTextFieldBase* field, const QString& text, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    wt::click(field, {5, 5});
    QWidget* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key, mods);
}

} // namespace

TEST_F(EditPanel, ReturnInANumberFieldOfEachPageAppliesItsValue)
{
    const auto video = engineClip(KFMaterialTypeVideo);
    const auto pip = engineClip(KFMaterialTypePIPVideo);
    const VEMedia& v = *video->media();
    struct Case {
        const char* name;
        KFTrackMaterialModelPtr item;
        KFEditTabItemType tab;
        std::function<RDTextField*(KFEditPage*)> field;
        Qt::Key key;
        const char* typed;
        const char* shown;
        std::function<double()> value;
        double expected;
        const char* engine;  // the call that carries the value, or none
    };
    const Case cases[] = {
        {"video scale", video, KFEditTabItemTypeVideo,
         [](KFEditPage* p) { return static_cast<SetUpMainVideoView*>(p)->scaleTextField(); }, Qt::Key_Return, "150",
         "150.0", [&] { return double(v.scale()); }, 1.5, nullptr},
        {"picture-in-picture zoom", pip, KFEditTabItemTypePipVideo,
         [](KFEditPage* p) { return static_cast<SetUpVideoView*>(p)->zoomTextField(); }, Qt::Key_Enter, "80", "80.0",
         [&] { return double(pip->media()->scale()); }, 0.8, nullptr},
        {"colour contrast", video, KFEditTabItemTypePalette,
         [](KFEditPage* p) { return static_cast<PaletteView*>(p)->field(PaletteView::Contrast); }, Qt::Key_Return, "40",
         "40", [&] { return double(v.contrast()); }, 40, "rdVESetMediaContrast"},
        {"beauty blur", video, KFEditTabItemTypeSkin,
         [](KFEditPage* p) { return static_cast<SkinMainView*>(p)->field(SkinMainView::Blur); }, Qt::Key_Enter, "30",
         "30", [&] { return double(v.beautyBlurIntensity()); }, 30, "rdVESetMediaBeautyBlurIntensity"},
        {"audio volume", video, KFEditTabItemTypeAudio,
         [](KFEditPage* p) { return static_cast<AudioSetUpView*>(p)->soundTextField(); }, Qt::Key_Return, "29", "29",
         [&] { return double(v.audioFactor()); }, 0.29, "rdVESetMediaFactor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.item, unsigned(c.item->materialType()));
        const int tab = int(panel->editTypeArray().indexOf(c.tab));
        ASSERT_GE(tab, 0);
        if (tab > 0)
            clickTab(tab);
        RDTextField* field = c.field(panel->page(c.tab));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());
        t::clearTrace();
        typeThenPress(field, QString::fromLatin1(c.typed), c.key,
                      c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(field->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_NEAR(c.value(), c.expected, 1e-6);
        if (c.engine) {
            EXPECT_EQ(count(c.engine), 1u);
        }

        // Esc drops what was typed since: the field shows the value in effect.
        t::clearTrace();
        typeThenPress(field, QStringLiteral("7"), Qt::Key_Escape);
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(field->stringValue(), QString::fromLatin1(c.shown));
        EXPECT_NEAR(c.value(), c.expected, 1e-6);
        if (c.engine) {
            EXPECT_EQ(count(c.engine), 0u);
        }
    }
}
