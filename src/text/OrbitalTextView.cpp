/*
 * Builds the text panel and decides which of its pages are visible and which layer they edit.
 * Binding comes together in setSubtitleModel: bindTextItem calls it when an item is opened, and
 * three notifications call it while the item is being edited. It stores the layer and hands it, or
 * null, to the style, content and animation pages. Tab reports change visibility alone and leave
 * the binding as it is. The done, reset and restore actions write nothing to a layer here; they
 * post a notification carrying the layer or the item.
 */
#include "OrbitalTextView.h"

#include "NotificationCenter.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "VENotificationValues.h"
#include "VerbalContentView.h"

#include <QPainter>

namespace {
const QColor kPanelGrey(25, 25, 25);
} // namespace

OrbitalTextView::OrbitalTextView(const QRect& frame, QWidget* parent)
    : KFEditTextPage(parent)
{
    setGeometry(frame);
    m_segmentView = new KFEditSegmentView(this);
    m_segmentView->mDelegate = this;
    m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextStyle, KFEditTabItemTypeTextDynamic});
    m_styleView = new TextStyleView(this);
    m_effectView = new TextDynamicEffectView(this);
    // The starting state equals what setSubtitleModel sets up for no layer: two tabs, style page
    // visible, animation page hidden.
    m_effectView->hide();
    m_lineView = new QWidget(this);
    m_lineView->setAutoFillBackground(true);
    QPalette pal = m_lineView->palette();
    pal.setColor(QPalette::Window, kPanelGrey);
    m_lineView->setPalette(pal);
    m_contentView = new VerbalContentView(this);
    // layoutPages uses the pointers of all the children, so it has to come after the last of them
    // is created.
    layoutPages();

    auto& nc = NotificationCenter::defaultCenter();
    // The three names share one handler, which binds whatever layer comes under "subtitleModel". A
    // notification without that entry yields a null pointer and so clears the binding.
    for (const char* name : {"SubtitleChangeTextInVideoNotification", "SubtitleChangeFrameInVideoNotification",
                             "SubtitleExchangeModelInVideoNotification"}) {
        nc.addObserver(this, QString::fromLatin1(name), [this](const Notification& n) {
            setSubtitleModel(n.userInfo.value(QStringLiteral("subtitleModel")).value<KFSubtitleBaseModelPtr>());
        });
    }
}

void OrbitalTextView::install()
{
    KFEditTextPage::setFactory([](const QRect& frame, QWidget* parent) { return new OrbitalTextView(frame, parent); });
}

// ---- layout ----------------------------------------------------------------------------------

void OrbitalTextView::layoutPages()
{
    const int W = width(), H = height();
    // Heights are clamped at 0: a panel 30 high would otherwise ask for pages of -15.
    const int pageH = std::max(0, H - 45);
    // The tab bar is 190 wide and centred, so a panel 590 wide puts it at x = 200.
    m_segmentView->setGeometry((W - 190) / 2, 0, 190, 30);
    // The style and animation pages take the same rectangle, which works because one of them is
    // hidden whenever the other shows.
    m_styleView->setGeometry(0, 45, 306, pageH);
    m_effectView->setGeometry(0, 45, 306, pageH);
    // The strip was created after both pages, so it is stacked above them and covers their left 5
    // pixels.
    m_lineView->setGeometry(0, 45, 5, pageH);
    m_contentView->setGeometry(306 + 35, 30 + 50, 200, std::max(0, H - 80));
}

void OrbitalTextView::resizeEvent(QResizeEvent* e)
{
    KFEditTextPage::resizeEvent(e);
    layoutPages();
}

void OrbitalTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanelGrey);
}

void OrbitalTextView::showStylePage(bool style)
{
    m_styleView->setHidden(!style);
    m_effectView->setHidden(style);
}

// ---- binding ---------------------------------------------------------------------------------

void OrbitalTextView::setSubtitleModel(const KFSubtitleBaseModelPtr& layer)
{
    // Stored before the pages are bound, and read later by the done and reset actions.
    m_subtitleModel = layer;
    const uint64_t kind = layer ? layer->subtitleType : 0;
    // No layer and kind 0 both get the full panel. The cast gives null for a missing layer or one
    // that is no KFSubtitleTextModel, which unbinds the style and content pages, while the
    // animation page still receives the layer as it is.
    if (!layer || kind == 0) {
        m_styleView->show();
        m_contentView->show();
        m_effectView->hide();
        m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextStyle, KFEditTabItemTypeTextDynamic});
        const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer);
        m_styleView->setTextModel(text);
        m_contentView->setTextModel(text);
        m_effectView->setSubtitleModel(layer);
    } else if (kind <= 4) {
        // Kinds 1 to 4 are animated only, so the single tab and the animation page remain.
        m_styleView->hide();
        m_contentView->hide();
        m_effectView->show();
        m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextDynamic});
        // The hidden pages are unbound too, so that neither can go on writing to the layer bound
        // before.
        m_styleView->setTextModel(nullptr);
        m_contentView->setTextModel(nullptr);
        m_effectView->setSubtitleModel(layer);
    }
}

void OrbitalTextView::editSegmentView(KFEditSegmentView*, int64_t index)
{
    // With a single tab, index 0 means the animation tab. Going on would read it as the style page
    // and show a page that has no layer.
    if (m_segmentView->titleTypeArray().size() < 2)
        return;
    if (index == 0)
        showStylePage(true);
    else if (index == 1)
        showStylePage(false);
}

void OrbitalTextView::clickBtn(int64_t index)
{
    showStylePage(index == 0);
}

// ---- the edit panel's page -----------------------------------------------------------------------

void OrbitalTextView::doneButtonAction()
{
    // Comes before the layer test, so the colour panel closes even when nothing is bound.
    TextStyleView::closeColorPanel();
    if (m_subtitleModel)
        NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleDoneClickedInEditNotification"), nullptr,
                                                 {{QStringLiteral("subtitleModel"), QVariant::fromValue(m_subtitleModel)}});
}

void OrbitalTextView::resetButtonAction()
{
    if (m_subtitleModel)
        NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleResetClickedInEditNotification"), nullptr,
                                                 {{QStringLiteral("subtitleModel"), QVariant::fromValue(m_subtitleModel)}});
}

void OrbitalTextView::bindTextItem(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    const auto& layers = model->subtitleArray();
    // A negative selection counts as 0, so the index can't be negative in the tests below.
    qint64 i = std::max<qint64>(0, model->selectedSubtitle());
    // A text item opens on a text layer, however it was opened (a double click on
    // the timeline selects none, the first layer is the template's background):
    // its panel is the whole text panel, styles included. A layer that is no text,
    // chosen on the picture afterwards, shows its animations alone.
    const auto isText = [&layers](qint64 k) {
        // The range test comes first because it guards layers.at(k). Both the class and the type
        // are checked: the pages need the cast to succeed, and setSubtitleModel chooses the tabs
        // by subtitleType.
        return k < layers.size() && std::dynamic_pointer_cast<KFSubtitleTextModel>(layers.at(k))
            && layers.at(k)->subtitleType == KFSubtitleTypeText;
    };
    if (!isText(i)) {
        // Takes the first text layer and records it as the item's selection. With a background, a
        // picture and a text and nothing selected, i starts at 0, fails the test and ends at 2. If
        // no layer is text, i and the item's selection stay as they were.
        for (qint64 k = 0; k < layers.size(); ++k)
            if (isText(k)) {
                i = k;
                model->setSelectedSubtitle(k);
                break;
            }
    }
    // Without a layer there, nothing of an earlier item stays bound.
    setSubtitleModel(i < layers.size() ? layers.at(i) : KFSubtitleBaseModelPtr());
}

void OrbitalTextView::restoreCaptions(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    // A text template's layers are edited on the picture's overlay, which puts them back.
    NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleCancelClickedInEditNotification"), nullptr,
                                             {{QStringLiteral("materialModel"), QVariant::fromValue(model)}});
}
