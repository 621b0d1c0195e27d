// Caption editors on a dark ground, in the states a user sees them.
//   text-gallery                 shows the window
//   text-gallery --shot out.png  saves a picture of the window and quits
//   text-gallery --overlay ...   the layer overlay of a text template over a picture instead
#include "KFRichTextView.h"
#include "KFSubtitleView.h"
#include "KFVideoSubtitleView.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace {

// Builds one caption sample and returns it so the caller can restyle it; changes made after this
// call apply on top of the font, colour and text set here. The view hangs under the parent, and
// since every sample is created before the window is shown, it appears together with the window.
KFRichTextView* editor(QWidget* parent, QPoint at, const QString& text, const QColor& colour)
{
    auto* v = new KFRichTextView(parent);
    v->move(at);
    v->setAutoSetFrame(true);
    QFont f;
    // A pixel size, unlike a point size, does not change with the screen's DPI, so the spacing
    // between samples holds on any display.
    f.setPixelSize(48);
    v->setFont(f);
    v->setFontColor(colour);
    v->setContentText(text);
    return v;
}

QImage groundPicture(int w, int h)
{
    // A new QImage has undefined pixels; the gradient fill below covers the whole rectangle, so
    // none of them show.
    QImage ground(w, h, QImage::Format_RGB32);
    QPainter p(&ground);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 60));
    g.setColorAt(1, QColor(20, 40, 110));
    p.fillRect(ground.rect(), g);
    return ground;
}

// A text template's layers over a picture, as the preview shows them while
// the item is edited: a selected text layer, another text layer and a picture.
QWidget* overlayPage()
{
    // The page has no parent, so the caller must delete it. The overlay is its child and goes with
    // it.
    auto* page = new QLabel;
    page->setWindowTitle(QStringLiteral("Template layers"));
    page->setPixmap(QPixmap::fromImage(groundPicture(800, 450)));
    page->resize(800, 450);
    auto* overlay = new KFVideoSubtitleView(page);
    overlay->setGeometry(0, 0, 800, 450);

    auto title = std::make_shared<KFSubtitleTextModel>();
    title->subtitleType = KFSubtitleTypeText;
    title->textContent = QStringLiteral("周末旅行 Weekend");
    title->fontSize = 48;
    title->textColor = QColor(255, 230, 80);
    title->bold = true;
    title->strokeWidth = 8;
    title->borderColor = QColor(120, 30, 0);
    title->alpha = 1;
    // Taken as left, top, right and bottom fractions of the page, these values run from 0 to 1.
    // The sticker further down then spans 0.2 of 800 and 0.22 of 450, about 160 by 99 pixels,
    // close to its own 160 by 100.
    title->rtShow = SLIDE_RECT{0.2f, 0.15f, 0.8f, 0.32f};
    auto subtitle = std::make_shared<KFSubtitleTextModel>();
    subtitle->subtitleType = KFSubtitleTypeText;
    subtitle->textContent = QStringLiteral("二〇二六年 夏");
    subtitle->fontSize = 28;
    subtitle->textColor = Qt::white;
    subtitle->shadow = true;
    subtitle->alpha = 1;
    subtitle->angle = 8;
    subtitle->rtShow = SLIDE_RECT{0.3f, 0.72f, 0.7f, 0.82f};
    QImage sticker(160, 100, QImage::Format_ARGB32);
    sticker.fill(QColor(255, 120, 160));
    // The image model takes a path rather than pixels, so the sticker must be on disk before the
    // overlay gets the item. The name is fixed, and a later run overwrites the same file.
    const QString stickerPath = QDir::temp().filePath(QStringLiteral("text-gallery-sticker.png"));
    sticker.save(stickerPath);
    auto image = std::make_shared<KFSubtitleImageModel>();
    image->subtitleType = KFSubtitleTypeImage;
    image->filePath = stickerPath;
    image->rtShow = SLIDE_RECT{0.05f, 0.45f, 0.25f, 0.67f};

    auto item = KFTrackMaterialModel::create();
    item->setMaterialType(KFMaterialTypeTextTemplate);
    // The order matters for the next call: index 0 selects the title because it comes first here.
    item->setSubtitleArray({title, subtitle, image});
    item->setSelectedSubtitle(0);
    overlay->setMaterialModel(item);
    overlay->show();
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before any widget or pixmap. It also takes Qt's own options out of argc and argv,
    // so the loop below does not see them.
    QApplication app(argc, argv);
    QString shot;
    // Stopping one short of argc keeps argv[i + 1] a real argument, so a trailing --shot without a
    // name just shows the window. If the option is repeated, the last one wins: "--shot a.png
    // --shot b.png" saves b.png.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--shot"))
            shot = QString::fromLocal8Bit(argv[i + 1]);

    if (QCoreApplication::arguments().contains(QStringLiteral("--overlay"))) {
        QWidget* page = overlayPage();
        page->show();
        // The timer fires inside exec(), which gives the page time to be laid out and painted
        // before it is grabbed. The lambda holds references to locals, which stay alive because
        // exec() runs in this same block.
        if (!shot.isEmpty())
            QTimer::singleShot(300, [&] {
                page->grab().save(shot);
                app.quit();
            });
        const int r = app.exec();
        // Deleted by hand before returning, while the application object still exists.
        delete page;
        return r;
    }

    // Declared after app, so it is destroyed first and takes the child views created with new
    // along with it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Captions"));
    window.resize(900, 820);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(60, 70, 90));
    window.setPalette(pal);

    editor(&window, {20, 20}, QStringLiteral("普通文字 plain"), Qt::white);
    auto* bold = editor(&window, {20, 100}, QStringLiteral("粗体加描边"), QColor(255, 220, 0));
    bold->setIsBold(true);
    bold->setBorderWidth(12);
    bold->setBorderColor(QColor(200, 0, 0));
    auto* shadow = editor(&window, {20, 190}, QStringLiteral("阴影文字"), Qt::white);
    shadow->setHasShadow(true);
    shadow->setShadowOffset(QSizeF(4, -4));
    shadow->setShadowBlurRadius(4);
    shadow->setShadowColor(Qt::black);
    auto* italic = editor(&window, {20, 280}, QStringLiteral("斜体 Italic\n第二行"), QColor(120, 220, 255));
    italic->setItalic(0.3);
    italic->setIsUnderLine(true);
    italic->setTextAlignment(1);
    // Read as start and length, {2, 2} marks the third and fourth characters. The caret sample
    // below uses {2, 0}, an empty range that leaves just an insertion point after the second
    // character.
    auto* selected = editor(&window, {460, 20}, QStringLiteral("选中一段文字"), Qt::white);
    selected->setEditing(true);
    selected->setSelectedTextRange({2, 2});
    auto* caret = editor(&window, {460, 100}, QStringLiteral("光标在这里"), Qt::white);
    caret->setBorderWidth(8);
    caret->setBorderColor(Qt::black);
    caret->setEditing(true);
    caret->setSelectedTextRange({2, 0});
    // The lines differ in length on purpose of the sample: with equal lines an alignment could not
    // be seen.
    auto* right = editor(&window, {460, 190}, QStringLiteral("右对齐\n长一些的第二行"), Qt::white);
    right->setTextAlignment(2);
    right->setTextAlpha(0.6);

    // Free-standing caption views over a picture: a half-transparent picture
    // caption with its handles and frame, and a text caption.
    QImage ground(860, 380, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&ground);
        QLinearGradient g(0, 0, 860, 380);
        g.setColorAt(0, QColor(30, 90, 60));
        g.setColorAt(1, QColor(20, 40, 110));
        p.fillRect(ground.rect(), g);
    }
    auto* host = new QLabel(&window);
    host->setPixmap(QPixmap::fromImage(ground));
    host->setGeometry(20, 420, 860, 380);
    QImage logo(200, 120, QImage::Format_ARGB32);
    {
        // Fill first, since the new image's pixels are undefined and the text covers only some of
        // them.
        logo.fill(QColor(255, 160, 0));
        QPainter p(&logo);
        p.setPen(Qt::black);
        QFont f;
        f.setPixelSize(40);
        p.setFont(f);
        p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("台标"));
    }
    // The parent is the host label, so positions count from its corner: (10, 10) here is (30, 430)
    // in the window.
    auto* pictureCaption = new KFSubtitleView(QRectF(10, 10, 420, 360), host);
    pictureCaption->setSubtitle(logo);
    pictureCaption->setType(KFSubtitleView::PictureCaption);
    // 50 means half here, whereas setTextAlpha above took 0.6; the two classes use different
    // scales.
    pictureCaption->setSubtitleAlph(50);
    // 300 by 180 is the 200 by 120 logo enlarged 1.5 times, so its proportions are kept.
    pictureCaption->setClipRect(QRectF(60, 80, 300, 180));
    auto* textCaption = new KFSubtitleView(QRectF(440, 10, 410, 360), host);
    QFont captionFont;
    captionFont.setPixelSize(36);
    textCaption->setSubtitleFont(captionFont);
    textCaption->setSubtitleColor(QColor(255, 240, 120));
    textCaption->setSubtitleString(QStringLiteral("片尾字幕 The End"));
    textCaption->setType(KFSubtitleView::TextCaption);
    textCaption->setClipRect(QRectF(40, 120, 330, 110));

    window.show();
    if (!shot.isEmpty()) {
        QTimer::singleShot(300, [&] {
            window.grab().save(shot);
            app.quit();
        });
    }
    return app.exec();
}
