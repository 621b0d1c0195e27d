// Gallery of the shared controls, each in its states.
//   controls-gallery                 shows the window
//   controls-gallery --shot out.png  saves a picture of the window and quits
#include "ButtonExtension.h"
#include "CloseViewController.h"
#include "CustomBtn.h"
#include "FlippedViews.h"
#include "ImageCrop.h"
#include "IntegerFormatters.h"
#include "KFButton.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "KFScroller.h"
#include "KFStepper.h"
#include "RDTextField.h"
#include "SJProgressSlider.h"
#include "Sliders.h"
#include "SmallButtons.h"
#include "ViewFrame.h"
#include "YZButton.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

// Draws a 24 by 24 sample icon in the given colour, a triangle pointing right or else a rounded
// square, so the gallery needs no image files for its buttons.
static QImage drawnIcon(const QColor& color, bool play)
{
    QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill there would be noise around the
    // shape.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (play) {
        path.moveTo(7, 4);
        path.lineTo(20, 12);
        path.lineTo(7, 20);
        path.closeSubpath();
    } else {
        path.addRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
    }
    p.fillPath(path, color);
    return img;
}

// Small grey heading above a group of controls. The height is fixed at 16 and nothing adapts the
// width to the text, so a long heading needs a larger w. The parent owns the label.
static KFLabel* caption(const QString& text, QWidget* parent, int x, int y, int w = 200)
{
    KFLabel* l = KFLabel::labelWithString(text, parent);
    l->setFont(kf::systemFont(11));
    l->setTextColor(QColor(150, 150, 150));
    l->setGeometry(x, y, w, 16);
    return l;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString shot;
    // Stopping one short of the end keeps argv[i + 1] valid. A trailing --shot with no path after
    // it is therefore ignored and the window simply opens; if the option is repeated, the last
    // path wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--shot"))
            shot = QString::fromLocal8Bit(argv[i + 1]);

    // Lives on the stack after app, so it is destroyed before it. The controls created with new
    // below take it as parent and are deleted with it.
    KFView window;
    window.setWindowTitle(QStringLiteral("Controls gallery"));
    window.resize(1000, 700);
    ViewFrame::setBackgroundColor(&window, QColor(35, 35, 35));

    // ---- KFButton: the four looks, disabled, dialog look, check boxes
    caption(QStringLiteral("KFButton: normal / hover / highlight / selected / disabled (border on)"), &window, 20, 12, 560);
    const char* titles[] = {"Normal", "Hover", "Highlight", "Selected", "Disabled"};
    // The first four buttons get their state from the index, 0 to 3, in the order of the titles;
    // the fifth is disabled instead. With a step of 110 they start at x = 20, 130, 240, 350 and
    // 460, so the row ends at 560, clear of the next group at 600.
    for (int i = 0; i < 5; ++i) {
        auto* b = new KFButton(QString::fromLatin1(titles[i]), &window);
        b->setHasBorder(true);
        b->setGeometry(20 + i * 110, 32, 100, 30);
        if (i < 4)
            b->setButtonState(unsigned(i));
        else
            b->setEnabled(false);
    }
    caption(QStringLiteral("Dialog look (radius 3) and check boxes"), &window, 600, 12, 380);
    {
        auto* yes = new KFButton(QStringLiteral("确定"), &window);
        yes->setFont(kf::systemFont(12));
        for (auto* b : {yes}) {
            // One text colour for all four states, so the title looks the same whatever the mouse
            // does.
            const QColor t(204, 204, 204);
            b->setNormalColor(t); b->setHoverColor(t); b->setHighlightColor(t); b->setSelectedColor(t);
            b->setBackgroundNormalColor(QColor(15, 127, 255));
            b->setCornerNormalRadius(3);
            b->setTitle(b->title());
        }
        yes->setGeometry(600, 32, 90, 30);
        auto* cb1 = KFButton::checkBox(QStringLiteral("保持宽高比"), &window);
        cb1->setGeometry(700, 32, 120, 30);
        auto* cb2 = KFButton::checkBox(QStringLiteral("Ticked"), &window);
        cb2->setState(1);
        cb2->setGeometry(830, 32, 100, 30);
        for (KFButton* cb : {cb1, cb2}) {
            const QColor t(153, 153, 153);
            cb->setNormalColor(t); cb->setHoverColor(t); cb->setHighlightColor(t); cb->setSelectedColor(t);
            // All four backgrounds are cleared, so a check box shows the window behind it in every
            // state.
            cb->setBackgroundNormalColor(Qt::transparent); cb->setBackgroundHoverColor(Qt::transparent);
            cb->setBackgroundHighlightColor(Qt::transparent); cb->setBackgroundSelectedColor(Qt::transparent);
            cb->setTitle(cb->title());
        }
    }

    // ---- YZButton, KFToolButton, BaseButton, button extension
    caption(QStringLiteral("YZButton: default / hovered with explanation / dimmed; KFToolButton; BaseButton; extension grey"), &window, 20, 76, 700);
    auto* yz1 = new YZButton(&window);
    yz1->setDefaultImage(drawnIcon(QColor(160, 160, 160), true));
    yz1->setSelectedImage(drawnIcon(Qt::white, true));
    yz1->updateImage();
    yz1->setGeometry(20, 96, 30, 30);
    // Gets its hovered look only in the timer at the end, once the window is showing.
    auto* yz2 = new YZButton(&window);
    yz2->setDefaultImage(drawnIcon(QColor(160, 160, 160), true));
    yz2->setSelectedImage(drawnIcon(Qt::white, true));
    yz2->setExplainString(QStringLiteral("播放"));
    yz2->setGeometry(60, 96, 30, 30);
    auto* yz3 = new YZButton(&window);
    yz3->setDefaultImage(drawnIcon(QColor(160, 160, 160), false));
    yz3->updateImage();
    yz3->setCustomEnabel(false);
    yz3->setGeometry(100, 96, 30, 30);
    auto* tool = new KFToolButton(&window);
    tool->setImage(drawnIcon(QColor(200, 200, 200), false));
    tool->setGeometry(150, 96, 30, 30);
    // Its background colour is also set later, in the timer.
    auto* base1 = new BaseButton(&window);
    base1->setText(QStringLiteral("Base"));
    base1->setGeometry(200, 96, 70, 30);
    auto* ext = new QPushButton(QStringLiteral("Ext"), &window);
    kf::setButtonBackgroundColor(ext, Qt::red);
    kf::setButtonTitleColor(ext, Qt::white);
    ext->setFlat(true);
    ext->setGeometry(280, 96, 70, 30);

    // ---- CustomBtn
    caption(QStringLiteral("CustomBtn: default / link look / top corners r6 / pressed / double strike"), &window, 20, 146, 600);
    // Only placed, with no other setter called, so it shows the class's own defaults.
    auto* c1 = new CustomBtn(&window);
    c1->setGeometry(20, 166, 110, 32);
    auto* c2 = new CustomBtn(&window);
    c2->setTitle(QStringLiteral("本地素材"));
    c2->setTitleFont(kf::systemFont(14));
    c2->setTextAlignment(1);
    c2->setIsHighlighted(true);
    c2->setGeometry(140, 166, 110, 32);
    auto* c3 = new CustomBtn(&window);
    c3->setTitle(QStringLiteral("Tab"));
    c3->setTitleFont(kf::systemFont(13));
    c3->setTitleColor(Qt::white);
    c3->setBackgroundColor(QColor(68, 68, 68));
    // Read as bits, 3 selects two corners, the top ones named in the caption; the -1 used for the
    // next button has every bit set.
    c3->setRectCorners(3);
    c3->setRadius(6);
    c3->setTextAlignment(1);
    c3->setGeometry(260, 166, 110, 32);
    auto* c4 = new CustomBtn(&window);
    c4->setTitle(QStringLiteral("Up"));
    c4->setSelectedTitle(QStringLiteral("Pressed"));
    c4->setTitleFont(kf::systemFont(13));
    c4->setTitleColor(Qt::white);
    c4->setBackgroundColor(QColor(68, 68, 68));
    c4->setSelectedBackgroundColor(QColor(0, 114, 255));
    c4->setRectCorners(-1);
    c4->setRadius(6);
    c4->setTextAlignment(1);
    // Holds the pressed look without a real click, so the selected title and blue background can
    // be seen in a still picture.
    c4->setMouseDown(true);
    c4->setGeometry(380, 166, 110, 32);
    auto* c5 = new CustomBtn(&window);
    c5->setTitle(QStringLiteral("Strike"));
    c5->setTitleFont(kf::systemFont(14));
    c5->setTitleColor(QColor(230, 230, 230));
    c5->setTextUnderLineStyle(4);
    c5->setTextAlignment(2);
    c5->setGeometry(500, 166, 110, 32);

    // ---- Labels and fields
    caption(QStringLiteral("KFLabel (centred), editable KFLabel, RDTextField + stepper (integers), placeholder"), &window, 20, 214, 700);
    auto* l1 = KFLabel::labelWithString(QStringLiteral("项目名称 Label"), &window);
    l1->setTextColor(Qt::white);
    l1->setFont(kf::systemFont(14));
    l1->setLayerBorderWidth(1);
    l1->setLayerBorderColor(QColor(90, 90, 90));
    l1->setGeometry(20, 234, 160, 40);
    auto* l2 = new KFLabel(&window);
    l2->setStringValue(QStringLiteral("1920"));
    l2->setGeometry(190, 234, 100, 24);
    auto* f1 = new RDTextField(&window);
    f1->setStringValue(QStringLiteral("-25"));
    f1->setBezeled(false);
    f1->setBackgroundColor(QColor(25, 25, 25));
    f1->setTextColor(Qt::white);
    f1->setLayerBorderWidth(1);
    f1->setLayerBorderColor(QColor(153, 153, 153));
    f1->setFormatter(new OnlyIntegerValueHaveMinusFormatter(f1));
    f1->setGeometry(300, 234, 60, 24);
    // Placed two pixels right of the field, which ends at x = 360. No signal is connected between
    // the two here.
    auto* stepper = new KFStepper(&window);
    stepper->setGeometry(362, 234, 13, 24);
    // Given no value, so that the placeholder is what shows.
    auto* f2 = new RDTextField(&window);
    f2->setPlaceholderString(QStringLiteral("宽度"));
    f2->setGeometry(390, 234, 80, 24);

    // ---- Sliders
    caption(QStringLiteral("VideoSlider (blue, highlighted) / ruler cell / not highlighted / plain / LAD / RS / SJProgressSlider"), &window, 20, 290, 760);
    auto* s1 = VideoSlider::fromLayout(&window);
    s1->setMaxValue(100);
    // The position is given as a fraction, 0.35, although the maximum is 100.
    s1->setPercentage(0.35f);
    s1->setHighlighted(true);
    s1->setGeometry(20, 312, 220, 20);
    auto* s2 = new VideoSlider(&window);
    // The cell is handed over as a unique_ptr, so the slider owns it from here on.
    s2->setCell(std::make_unique<RulerSliderCell>());
    s2->setSlideable(true);
    s2->setMaxValue(1);
    s2->setPercentage(0.7f);
    s2->setHighlighted(true);
    s2->setGeometry(20, 340, 220, 20);
    auto* s3 = VideoSlider::fromLayout(&window);
    s3->setMaxValue(1);
    s3->setPercentage(0.5f);
    s3->setGeometry(20, 368, 220, 20);
    auto* s4 = new KFSliderControl(&window);
    s4->setDoubleValue(0.25);
    s4->setGeometry(20, 396, 220, 22);
    auto* lad = new LADSlider(&window);
    // The maximum goes in before the value, so that 6 already lies below it when it is set.
    lad->setMaxValue(10);
    lad->setDoubleValue(6);
    lad->setGeometry(260, 312, 24, 110);
    auto* rs = new KFSliderControl(&window);
    rs->setCell(std::make_unique<RSSliderCells>());
    rs->setMaxValue(1);
    rs->setDoubleValue(0.4);
    rs->setGeometry(300, 312, 24, 114);
    auto* sj = new SJProgressSlider(QRect(340, 360, 220, 16), &window);
    sj->maxValue = 1;
    sj->setTickrefresh(true);
    sj->setProgress(0.6f);

    // ---- Scroller, flipped view, mask, images
    caption(QStringLiteral("KFScroller (10 wide) in a scroll view; KFFlippedView; crop of a picture; save-changes dialog"), &window, 20, 440, 760);
    auto* area = new QScrollArea(&window);
    // The scroll area takes ownership of the bars it is given and deletes the ones they replace.
    area->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    area->setHorizontalScrollBar(new KFScroller(Qt::Horizontal));
    area->setFrameShape(QFrame::NoFrame);
    // Fills the square where the two bars meet, which would otherwise keep the default background.
    // It is created without a parent because the scroll area adopts it.
    auto* corner = new KFView;
    ViewFrame::setBackgroundColor(corner, QColor(25, 25, 25));
    area->setCornerWidget(corner);
    auto* doc = new KFFlippedView;
    ViewFrame::setBackgroundColor(doc, QColor(50, 50, 60));
    // Larger than the 200 by 200 scroll area in both directions, so both bars have something to
    // scroll.
    doc->resize(400, 500);
    for (int i = 0; i < 8; ++i) {
        auto* row = KFLabel::labelWithString(QStringLiteral("Row %1").arg(i + 1), doc);
        row->setTextColor(QColor(200, 200, 200));
        row->setGeometry(10, 10 + i * 30, 200, 24);
    }
    area->setWidget(doc);
    area->setGeometry(20, 460, 200, 200);
    // Must follow setWidget, which puts the bars back to zero. At 60 the first row, from y = 10 to
    // 34, is out of sight, the second is cut at the top and the third, at y = 70, is the first one
    // shown whole.
    area->verticalScrollBar()->setValue(60);

    QImage pic(200, 100, QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the picture is handed to the views and cropped
        // below.
        QPainter p(&pic);
        QLinearGradient g(0, 0, 200, 100);
        g.setColorAt(0, QColor(255, 120, 40));
        g.setColorAt(1, QColor(40, 120, 255));
        p.fillRect(pic.rect(), g);
        p.setPen(Qt::white);
        p.setFont(kf::systemFont(20, true));
        p.drawText(pic.rect(), Qt::AlignCenter, QStringLiteral("200×100"));
    }
    auto* full = new KFFlippedImageView(&window);
    full->setImage(pic);
    full->setGeometry(240, 460, 200, 100);
    auto* crop = new KFImageView(&window);
    // The rectangle holds left, top, right and bottom as fractions of the picture. For 200 by 100
    // that is x from 50 to 150 and y from 0 to 50, a piece of 100 by 50; the view is 102 by 52 to
    // leave a pixel for the border on each side, and the picture is not scaled.
    crop->setImage(ImageCrop::cropImageWithRect(pic, CROP_RECT{0.25f, 0.0f, 0.75f, 0.5f}));
    crop->setImageScaling(KFImageView::ScaleNone);
    crop->setLayerBorderWidth(1);
    crop->setLayerBorderColor(QColor(120, 120, 120));
    crop->setGeometry(240, 570, 102, 52);
    // Created after the full picture, so it is stacked above it, over its top left 60 by 40
    // pixels.
    auto* mask = new KFEventMaskView(&window);
    mask->setGeometry(240, 460, 60, 40);

    auto* closeVC = new CloseViewController(&window);
    QWidget* dlgView = closeVC->view();
    // Makes the dialog's view a child drawn inside the gallery, so it also appears in the saved
    // picture. Reparenting moves a widget to (0, 0) and hides it, so the move comes after and
    // window.show() further down brings it up with the rest.
    dlgView->setParent(&window);
    dlgView->move(540, 440);

    window.show();
    window.activateWindow();
    // Runs once the event loop is going and the window has had time to appear. Capturing by
    // reference works because everything used here is a local of main, which does not return
    // before app.exec() does.
    QTimer::singleShot(150, &window, [&] {
        // No real pointer is over the button, so the hover state, its image and the explanation
        // label are set by hand.
        yz2->setMouseIn(true);
        yz2->updateImage();
        yz2->warningLabelHiddenOrShow(yz2, yz2->explainString(), false);
        base1->setLayerBackgroundColor(QColor(59, 124, 247));
        if (!shot.isEmpty()) {
            // A second wait lets the changes just made take effect, so the picture is taken about
            // 300 ms after the window is shown. Without --shot this is skipped and the window
            // stays open.
            QTimer::singleShot(150, &window, [&] {
                // grab() renders the window and its children rather than copying the screen, so
                // other windows in front do not matter. The image format follows the file's
                // suffix; an unknown suffix or a path that cannot be written makes save return
                // false.
                const bool ok = window.grab().save(shot);
                // Ends app.exec() with this value, which main returns, so a script can tell from
                // the exit code whether the picture was written.
                app.exit(ok ? 0 : 1);
            });
        }
    });
    return app.exec();
}
