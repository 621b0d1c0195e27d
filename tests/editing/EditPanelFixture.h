#pragma once
// The clip edit panel in a library area of its own, opened as the main window
// opens it, with the engine's call trace on and a clip built into the shared
// preview composition.
#include "../engine/EngineTrace.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditTextPage.h"
#include "KFEditViewManager.h"
#include "KFTextField.h"
#include "KFProjectManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "../controls/FieldTyping.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace edittest {

namespace t = rdve::testing;
using enginetest::argsOf;
using enginetest::calls;

inline size_t count(const std::string& function) { return argsOf(function).size(); }

// The last integer argument the engine got through `function` ("" when never called).
inline std::string lastArg(const std::string& function)
{
    const auto all = argsOf(function);
    return all.empty() ? std::string() : all.back().back();
}

// A text page that only records what the panel asks of it.
class TextPageDouble : public KFEditTextPage {
public:
    TextPageDouble(const QRect& frame, QWidget* parent) : KFEditTextPage(parent) { setGeometry(frame); }
    void doneButtonAction() override { ++dones; }
    void bindTextItem(const KFTrackMaterialModelPtr& model) override { bound = model; }
    void restoreCaptions(const KFTrackMaterialModelPtr&) override { ++restores; }
    KFTrackMaterialModelPtr bound;
    int dones = 0, restores = 0;
};

class EditPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        KFEditTextPage::setFactory([](const QRect& frame, QWidget* parent) { return new TextPageDouble(frame, parent); });
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        area = std::make_unique<QWidget>();
        area->resize(620, 760);
        libraryView = new QWidget(area.get());
        libraryView->setGeometry(area->rect());
        ASSERT_TRUE(wt::showActive(*area));
        panel = new KFEditMainView(area->rect());
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        delete panel;
        area.reset();
        for (auto& b : builders)
            b->removeMaterialOfVirualVideo();
        builders.clear();
        t::setTraceEnabled(false);
        t::clearTrace();
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        KFEditTextPage::setFactory(nullptr);
    }

    // A clip of a kind whose media the engine holds (built into the shared composition).
    KFTrackMaterialModelPtr engineClip(uint64_t kind = KFMaterialTypeVideo, double seconds = 2,
                                       QString path = QString())
    {
        static QString video;
        if (video.isEmpty())
            video = rwtest::makeTestVideo(2, 320, 240);
        auto item = rwtest::trackItem(kind, path.isEmpty() ? video : path, 0, 0, seconds);
        item->setWidth(320);
        item->setHeight(240);
        // Placed as the timeline places a new item, in the preview's shape.
        const QSizeF frame = VEMediaManager::shareVirualVideo().videoFrameSize();
        item->fitMissingPlacement(frame.height() > 0 ? frame.width() / frame.height() : 0.0);
        auto b = std::make_unique<VECompositionBuilder>();
        b->addMaterialToVirualVideo(item);
        builders.push_back(std::move(b));
        t::clearTrace();
        return item;
    }

    // Opens the panel on an item as the main window does.
    void open(const KFTrackMaterialModelPtr& item, unsigned type, unsigned showType = KFEditViewShowTypeEdit)
    {
        panel->setParent(area.get());
        panel->setGeometry(area->rect());
        panel->show();
        panel->raise();
        panel->setMaterialType(type);
        if (type == 7)
            panel->configText(item);
        else
            panel->setMaterialModel(item);
        KFEditViewManager::sharedManager().setEditViewShowType(showType);
        // The refreshes that showing the item scheduled are over before a test counts.
        QTest::qWait(150);
    }

    void clickTab(int index)
    {
        wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(index)));
    }

    std::unique_ptr<QWidget> area;
    QWidget* libraryView = nullptr;
    KFEditMainView* panel = nullptr;
    std::vector<std::unique_ptr<VECompositionBuilder>> builders;
};

} // namespace edittest
