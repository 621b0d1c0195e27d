#pragma once
// The clip edit panel, laid over the material library while one timeline item
// is edited: a tab bar over the pages that the item's type calls for (or, for
// a text item, the text page), and reset, cancel and done under them.
//
// The panel hands the item and its live media and audio to its pages and keeps
// copies of both as they were at the hand-over. Reset asks the current page to
// go back to its defaults, cancel asks every page of the list to restore the
// copies, and done reports the live objects with the copies
// ("EditVideoDoneNotification"), from which the timeline makes undo records.
//
// A visit of a clip runs from its hand-over to done or cancel. Another clip
// handed over meanwhile (a click on the timeline while the panel is open) ends
// the visit of a clip page as done does, the panel staying open: what the
// visit changed is kept, as one step to undo. The same clip handed over again
// goes on with its visit.
#include <nlohmann/json.hpp>
#include "KFEditEnum.h"
#include "KFEditSegmentView.h"
#include "KFEditSlotView.h"
#include "KFEditTextPage.h"
#include "KFMaterialType.h"
#include "VEAudio.h"
#include "VEMedia.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

class KFButton;
class KFEditPage;
class KFLabel;
class QStackedWidget;

class KFEditMainView : public KFEditSlotView, public KFEditSegmentViewDelegate {
    Q_OBJECT
public:
    explicit KFEditMainView(const QRect& frame, QWidget* parent = nullptr);
    ~KFEditMainView() override;

    unsigned materialType() const { return m_materialType; }
    // Chooses the page list of the type and builds its tabs; 7 shows the text page.
    // The pages of an item type; a clip without sound gets no 音频 page.
    void setMaterialType(unsigned type, bool withSound = true);
    // Hides the library's views and hands the item to the panel and its pages.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // Hands a text item over and binds the text page to it.
    void configText(const KFTrackMaterialModelPtr& model);
    // Whether a visit of a clip runs (from its hand-over to done or cancel).
    void dismiss() override;

    void resetButtonAction();
    void cancelButtonAction();
    void doneButtonAction();

    void editSegmentView(KFEditSegmentView* view, int64_t index) override;

    // ---- state, for the hub and tests ---------------------------------------------
    bool isTextPage() const { return m_textMode; }
    const QList<KFEditTabItemType>& editTypeArray() const { return m_editTypeArray; }
    int64_t currentIndex() const { return m_currentIndex; }
    VEMediaPtr media() const { return m_media; }
    VEMediaPtr originMedia() const { return m_originMedia; }
    VEAudioPtr audio() const { return m_audio; }
    VEAudioPtr originAudio() const { return m_originAudio; }
    // The page of a kind when it exists (pages are made on first use).
    KFEditPage* page(KFEditTabItemType type) const;
    KFEditTextPage* textView() const { return m_textView; }
    KFEditSegmentView* segmentView() const { return m_segmentView; }
    QStackedWidget* tabView() const { return m_tabView; }
    KFLabel* noParameterLabel() const { return m_noParameterLabel; }
    KFButton* resetButton() const { return m_resetButton; }
    KFButton* cancelButton() const { return m_cancelButton; }
    KFButton* doneButton() const { return m_doneButton; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // The panel hands no playhead back.
    void finish(bool handBackPlayhead) override;
    bool goesOnWith(const KFTrackMaterialModelPtr& next) const override;
    // The visit of a clip page ends as at done, the panel staying open; the
    // text panel's visit is ended by its overlay, with its own undo step.
    void endVisit() override;

private:
    void initView();
    void layoutViews();
    QRect tabViewFrame() const;
    QRect textPageFrame() const;
    void setupEditView(const QList<KFEditTabItemType>& list);
    void setupTextView();
    void setParameterViewsHidden(bool hidden);
    // `origin`: the copy the visit keeps, taken from the live object when null.
    void setMedia(const VEMediaPtr& media, const VEMediaPtr& origin = nullptr);
    void setAudio(const VEAudioPtr& audio, const VEAudioPtr& origin = nullptr);
    // Done's steps for the clip held (the text panel's with `text`), the panel
    // aside: ends the visit and answers the report of done.
    QVariantMap visitReport(KFEditTextPage* text);
    void restoreParameters();
    KFEditTextPage* ensureTextView();
    // The page of a kind, made when missing.
    KFEditPage* pageFor(KFEditTabItemType type);
    // Index of the page slot of a kind (kinds 0/1 and 3/4/5 share one page).
    static int slotOf(KFEditTabItemType type);
    // Whether the text steps run: only while the text panel is the open view.
    static bool textPanelOpen();
    void closePanel(KFButton* sender);

    unsigned m_materialType = 0;
    VEMediaPtr m_media, m_originMedia;
    VEAudioPtr m_audio, m_originAudio;
    nlohmann::json m_mediaBeforeOpen;  // the clip's stored values before it was shown
    bool m_changedBeforeOpen = false;  // the project's changed flag before the clip was shown
    SLIDE_RECT m_showRectBeforeOpen{};  // the clip's place before it was shown
    nlohmann::json m_mediaAfterOpen;  // the clip's stored values once it was shown
    QList<QPointer<KFEditPage>> m_pages;  // by slot
    QPointer<KFEditTextPage> m_textView;
    KFLabel* m_noParameterLabel = nullptr;
    KFEditSegmentView* m_segmentView = nullptr;
    QStackedWidget* m_tabView = nullptr;
    KFButton* m_resetButton = nullptr;
    KFButton* m_cancelButton = nullptr;
    KFButton* m_doneButton = nullptr;
    QList<KFEditTabItemType> m_editTypeArray;
    int64_t m_currentIndex = 0;
    bool m_textMode = false;
    bool m_visiting = false;
    bool m_visitOnText = false;  // the visit is the text panel's (its overlay ends it)
    QList<KFEditTabItemType> m_visitPages;  // the pages the visit began on
};
