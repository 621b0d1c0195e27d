// What a clip view shows, painted by the view itself: cover, filmstrip, type
// icon, name or description, then (above the zoom segments when it has any)
// the transition badge and the border. The same parts as widgets are made
// only when something asks for one of them.
#include "KFFont.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFTrackLook.h"
#include "KFTrackMaterialView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>

using namespace kftl::look;

namespace {

constexpr double kNameFontSize = 14;
constexpr double kDescribeFontSize = 16;

// A label's text as KFLabel (not bordered, no bezel) draws it: 2 pt in from
// the sides, one line centred vertically. A clip too narrow for any of it
// (thousands of them, zoomed out) costs no font.
void paintLabelText(QPainter& p, const QRect& bounds, const QString& text, double fontSize, const QFont& base,
                    const QColor& color)
{
    const QRectF b(bounds);
    // A rect 4 wide or less is empty after this inset, so the check below returns before a font is
    // built.
    QRectF r = b.adjusted(2, 0, -2, 0);
    if (text.isEmpty() || r.isEmpty())
        return;
    // What the system font leaves unset is filled in from `base`, the view's own font.
    const QFont font = kf::systemFont(fontSize).resolve(base);
    const double line = QFontMetricsF(font).height();
    // A rect 20 high with a line of 17 moves down by 1.5 and becomes 17 high. One lower than the
    // line keeps its top, so the text starts there.
    if (r.height() > line) {
        r.moveTop(b.top() + (r.height() - line) * 0.5);
        r.setHeight(line);
    }
    KFTextFieldCell::drawLine(p, r, text, font, color, Qt::AlignLeft);
}

void paintBadge(QPainter& p, const QRect& bounds, const QImage& image, bool selected)
{
    // Fill, image, stroke: the border goes last so that the picture can't cover it.
    kf::fillRoundedRect(p, bounds, 0, kBadgeBackground);
    KFImageView::drawImageIn(p, bounds, image, KFImageView::ScaleProportionallyDown);
    kf::strokeInsideRect(p, bounds, 0, kBorderWidth, selected ? kBorderSelected : kBorder);
}

} // namespace

// Widget copies of what m_look describes. Once they exist, paintEvent stops after the background,
// and syncParts() carries each change of m_look over to them.
struct KFTrackMaterialView::Parts {
    KFImageView* cover;
    Filmstrip* filmstrip;
    KFImageView* icon;
    KFLabel* name;
    KFLabel* describe;
    KFImageView* badge;

    explicit Parts(KFTrackMaterialView* owner)
    {
        // Asking for the segments also makes their views. The last in the list is the rearmost,
        // and each part goes directly beneath it, so a later part still lies above the earlier
        // ones. m_parts is unset until this constructor returns, so nothing called from here may
        // rely on it.
        const auto part = [owner](QWidget* w) {
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            kftl::showWithoutPosting(w);
            // Under the zoom segments, as the view paints them.
            if (const auto zooms = owner->zoomViewsFrontToBack(); !zooms.isEmpty())
                w->stackUnder(zooms.last());
            return w;
        };
        const auto image = [&](KFImageView::ImageScaling scaling) {
            auto* v = new KFImageView(owner);
            v->setImageScaling(scaling);
            part(v);
            return v;
        };
        const auto label = [&](double fontSize) {
            auto* l = new KFLabel(owner);
            l->setBordered(false);
            l->setBezeled(false);
            l->setEditable(false);
            l->setSelectable(false);
            l->setDrawsBackground(false);
            l->setFont(kf::systemFont(fontSize));
            l->setTextColor(Qt::white);
            l->setMaximumNumberOfLines(1);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            part(l);
            return l;
        };
        cover = image(KFImageView::ScaleAxesIndependently);
        filmstrip = new Filmstrip(owner);
        part(filmstrip);
        icon = image(KFImageView::ScaleProportionallyUpOrDown);
        // syncParts() doesn't place the icon. paintParts() draws it in the same rect, so the two
        // must change together.
        icon->setGeometry(4, 4, 16, 16);
        name = label(kNameFontSize);
        describe = label(kDescribeFontSize);
        // Made without `part`, which would put it under the segments; the badge belongs above
        // them.
        badge = new KFImageView(owner);
        badge->setImageScaling(KFImageView::ScaleProportionallyDown);
        badge->setLayerBorderWidth(kBorderWidth);
        badge->setLayerBackgroundColor(kBadgeBackground);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        kftl::showWithoutPosting(badge);
    }
};

void KFTrackMaterialView::PartsDeleter::operator()(Parts* p) const
{
    delete p;  // the widgets themselves are the view's children
}

KFTrackMaterialView::Parts& KFTrackMaterialView::parts() const
{
    // The const getters below come through here, so merely asking for a label switches the view
    // from painting its parts to showing widgets.
    if (!m_parts) {
        auto* self = const_cast<KFTrackMaterialView*>(this);
        m_parts.reset(new Parts(self));
        // Child widgets cover what the view itself paints, so the border needs an overlay above
        // them.
        if (!m_overlay)
            self->m_overlay = new Overlay(self);
        self->raiseOverlay();
        // The new widgets are still empty: this fills them from m_look and repaints the view
        // without its painted parts.
        self->lookChanged();
    }
    return *m_parts;
}

KFLabel* KFTrackMaterialView::nameLabel() const
{
    return parts().name;
}

KFLabel* KFTrackMaterialView::describeLabel() const
{
    return parts().describe;
}

KFImageView* KFTrackMaterialView::contentImageView() const
{
    return parts().cover;
}

KFImageView* KFTrackMaterialView::iconImageView() const
{
    return parts().icon;
}

KFImageView* KFTrackMaterialView::transitionImageView() const
{
    return parts().badge;
}

void KFTrackMaterialView::setDescribeText(const QString& text)
{
    m_look.describeText = text;
    lookChanged();
}

void KFTrackMaterialView::showItemName()
{
    if (!m_materialModel)
        return;
    const QString shown = m_materialModel->strDisplayText().isEmpty() ? m_materialModel->name()
                                                                      : m_materialModel->strDisplayText();
    // Both texts are set whichever is on show; m_look.name and m_look.describe decide that.
    m_look.nameText = shown;
    m_look.describeText = shown;
    lookChanged();
}

void KFTrackMaterialView::hideTransitionBadge()
{
    if (!m_look.badge)
        return;
    m_look.badge = false;
    lookChanged();
}

// Call this after changing m_look. Widgets, if made, are brought up to date; otherwise the repaint
// alone shows the change.
void KFTrackMaterialView::lookChanged()
{
    syncParts();
    update();
}

void KFTrackMaterialView::syncParts()
{
    if (!m_parts)
        return;
    const Parts& w = *m_parts;
    const auto setImage = [](KFImageView* v, const QImage& image) {
        // Copies of an unmodified QImage share a cache key, so an unchanged picture is recognised
        // without comparing pixels.
        if (v->image().cacheKey() != image.cacheKey())
            v->setImage(image);
    };
    const auto setText = [](KFLabel* l, const QString& text) {
        if (l->stringValue() != text)
            l->setStringValue(text);
    };
    setImage(w.cover, m_look.coverImage);
    w.cover->setGeometry(m_look.coverRect);
    w.cover->setVisible(m_look.cover);
    w.filmstrip->setGeometry(rect());
    setImage(w.icon, m_look.iconImage);
    w.icon->setVisible(m_look.icon);
    setText(w.name, m_look.nameText);
    w.name->setGeometry(m_look.nameRect);
    w.name->setVisible(m_look.name);
    setText(w.describe, m_look.describeText);
    w.describe->setGeometry(m_look.describeRect);
    w.describe->setVisible(m_look.describe);
    setImage(w.badge, m_look.badgeImage);
    w.badge->setGeometry(m_look.badgeRect);
    w.badge->setLayerBorderColor(m_look.badgeSelected ? kBorderSelected : kBorder);
    w.badge->setVisible(m_look.badge);
}

// The order matters: the overlay is raised last, so the border it paints ends up above the badge.
// Needed again whenever a segment is added or raised.
void KFTrackMaterialView::raiseOverlay()
{
    if (m_parts)
        m_parts->badge->raise();
    if (m_overlay)
        m_overlay->raise();
}

void KFTrackMaterialView::updateFilmstrip(const QRect& r)
{
    // With parts made, the view paints just its background, so the strip's own widget has to be
    // repainted.
    if (m_parts)
        m_parts->filmstrip->update(r);
    else
        update(r);
}

void KFTrackMaterialView::paintParts(QPainter& p, const QRect& dirty) const
{
    // Later drawing covers earlier: the filmstrip lies over the cover, and the icon and texts over
    // both. The creation order in Parts matches this.
    if (m_look.cover && !m_look.coverImage.isNull())
        KFImageView::drawImageIn(p, m_look.coverRect, m_look.coverImage, KFImageView::ScaleAxesIndependently);
    paintFilmstrip(p, dirty);
    paintWaveform(p, dirty, const_cast<KFTrackMaterialView*>(this));
    if (m_look.icon)
        KFImageView::drawImageIn(p, QRect(4, 4, 16, 16), m_look.iconImage, KFImageView::ScaleProportionallyUpOrDown);
    QColor text(Qt::white);
    if (!isEnabled())
        text.setAlphaF(0.5);
    if (m_look.name)
        paintLabelText(p, m_look.nameRect, m_look.nameText, kNameFontSize, font(), text);
    if (m_look.describe)
        paintLabelText(p, m_look.describeRect, m_look.describeText, kDescribeFontSize, font(), text);
}

void KFTrackMaterialView::paintBadgeAndBorder(QPainter& p) const
{
    // A badge widget draws itself, hence the m_parts test. placeBadge() leaves 2 at the right: a
    // clip 100 wide with a badge of 60 has it at x = 38. A clip 4 wide leaves it no width, and it
    // is skipped.
    if (m_look.badge && !m_parts && !m_look.badgeRect.isEmpty())
        paintBadge(p, m_look.badgeRect, m_look.badgeImage, m_look.badgeSelected);
    fillBorder(p, rect(), kBorderWidth, m_look.selected ? kBorderSelected : kBorder);
}

KFTrackMaterialView::Overlay::Overlay(KFTrackMaterialView* owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kftl::showWithoutPosting(this);
    // placeWidget() repeats this when the view is laid out, so the overlay keeps covering the
    // whole view.
    setGeometry(owner->rect());
    show();
}

void KFTrackMaterialView::Overlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The overlay starts at the view's origin and has its size, so the view's coordinates hold in
    // this painter unchanged.
    m_owner->paintBadgeAndBorder(p);
}
