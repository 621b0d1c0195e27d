// The timeline canvas with a clip of every type on the six rows, a library
// item being dragged over the picture-in-picture row (its drop shadow) and
// the add-track menu open.
//   timeline-gallery                 shows the window
//   timeline-gallery --shot out.png  saves a picture of the window and quits
#include "KFTrackCategoryView.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFTrackRuler.h"
#include "NSTrackMenuView.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

QImage swatch(const QColor& a, const QColor& b, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    return img;
}

// Writes the image to the temp folder and returns its path, because covers are passed as file
// paths. Each name gives one file, for example timeline-gallery-picture.png, and using a name
// again overwrites it.
QString saved(const QImage& img, const QString& name)
{
    const QString path = QDir::temp().filePath(QStringLiteral("timeline-gallery-%1.png").arg(name));
    img.save(path);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString shot;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--shot"))
            shot = QString::fromLocal8Bit(argv[i + 1]);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Timeline"));
    window.resize(1190, 350);
    // A child of window that lives on the stack. It must be declared after window: it is then
    // destroyed first and leaves the parent's child list, otherwise window would try to delete it.
    KFTrackContent canvas(&window);
    // The parts tile the window exactly: 90 for the headers plus 1100 is 1190 wide, and 30 for the
    // ruler plus 320 is 350 high.
    canvas.setGeometry(90, 30, 1100, 320);
    auto* ruler = new KFTrackRuler(&window);
    ruler->setGeometry(90, 0, 1100, 30);
    auto* headers = new KFTrackCategoryView(&window);
    headers->setGeometry(0, 30, 90, 320);
    KFTrackContent::CategoryList rows;
    // Category t lands at index t, so a clip's row number serves both as an index into this list
    // and as a canvas row.
    for (int64_t t : {0, 1, 2, 3, 4, 5})
        rows.append(KFTrackCategoryModel::create(t));
    canvas.setDataSourceArray(rows);
    headers->setDataSourceArray(rows);
    // Pixels per second: an 8 s clip is 140 pixels wide. The ruler is given the same number below,
    // and the two must stay equal for its marks to match the clips.
    canvas.setSecondWidth(17.5);

    const QImage video = swatch(QColor(200, 90, 40), QColor(40, 60, 160), 160, 90);
    const QString picture = saved(swatch(QColor(60, 170, 90), QColor(230, 220, 80), 160, 120), "picture");
    const QString effect = saved(swatch(QColor(160, 60, 200), QColor(240, 120, 200), 90, 90), "effect");

    struct Clip {
        uint64_t type;
        int row;
        double start, length;
        const char* name;
    };
    // Times are in seconds, and clips sharing a row must not overlap. Row 0 is packed end to end:
    // 0 to 8, 8 to 13, 13 to 17, 17 to 22. Type 9 is absent because the transition is attached to
    // a clip further down.
    const Clip clips[] = {
        {0, 0, 0, 8, "beach.mp4"},      {1, 0, 8, 5, "sunset.png"},     {2, 0, 13, 4, "star"},
        {3, 0, 17, 5, "Title"},         {4, 1, 2, 7, "inset.mp4"},      {5, 1, 11, 5, "logo.png"},
        {6, 1, 18, 4, "heart"},         {7, 2, 1, 9, "Opening words"},  {8, 3, 3, 6, "Warm filter"},
        {10, 3, 12, 6, "Snow effect"},  {11, 4, 4, 10, "Light leaks"},  {12, 5, 0, 20, "theme.mp3"},
    };
    KFTrackMaterialView* first = nullptr;
    for (const Clip& c : clips) {
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(c.type);
        m->setMediaOriginTime(c.start);
        // The right time is the clip's length, not its end on the timeline: sunset.png gets origin
        // 8 and right 5, not 13.
        m->setMediaRightTime(c.length);
        m->setMediaTotalTime(c.length);
        m->setName(QString::fromUtf8(c.name));
        m->setThumImage(video);
        m->setCover(c.type == 1 || c.type == 5 || c.type == 3 ? picture : effect);
        auto* v = new KFTrackMaterialView(canvas.contentView());
        // The row settles top and height only. Left 0 and width 10 are the same for every clip, so
        // the real place in time has to come from the model and second width set next.
        v->setFrame(QRectF(0, canvas.rowY(c.row), 10, KFTrackContent::rowHeight(*rows.at(c.row))));
        v->setMaterialModel(m);
        v->setSecondWidth(canvas.secondWidth());
        v->show();
        // Lists are keyed by the row number as text; the first clip of a row creates its list.
        canvas.materialViewDic()[QString::number(c.row)].append(v);
        // Reads the frame after the second width is set, so the placeholder width is not what gets
        // reported.
        canvas.refreshMaxSeekTime(v->frame().right());
        if (!first)
            first = v;
    }
    auto transition = KFTrackMaterialModel::create();
    transition->setMaterialType(9);
    transition->setMediaRightTime(1);
    transition->setCover(effect);
    first->refreshTransitionImageView(transition);
    // The zooms cover 1 to 3 s and 4.5 to 6.5 s, apart from each other and inside the 8 s clip.
    for (double s : {1.0, 4.5}) {
        auto z = std::make_shared<VEZoomModel>();
        z->setStartTime(s);
        z->setDurationTime(2);
        first->addZoomModelToTrackView(z);
    }
    first->setZoomSelectedIndex(1);
    // Picks inset.mp4, the first clip of row 1. This relies on the loop having filled that list,
    // as front() needs a non-empty one.
    canvas.materialViewDic()["1"].front()->setSelected(1);
    canvas.refreshContentFrame(canvas.maxSeekTime() * canvas.secondWidth());
    canvas.setSeekTime(9.5);
    canvas.cutView()->show();
    // The ruler keeps its own scale, range and seek time, so a change to the canvas values has to
    // be repeated here.
    ruler->setSecondWidth(17.5);
    ruler->setMaxSeekTime(canvas.maxSeekTime());
    ruler->setSeekTime(9.5);
    window.show();

    // A 4 s video from the library over free space of the picture-in-picture row.
    auto dragged = KFTrackMaterialModel::create();
    dragged->setMaterialType(0);
    dragged->setIsVideo(true);
    dragged->setMediaRightTime(4);
    dragged->setMediaTotalTime(4);
    QMimeData mime;
    mime.setText(dragged->toJsonString());
    // 24 s times 17.5 gives x = 420 in canvas coordinates. The last clip on that row ends at 18 +
    // 4 = 22 s, so the 4 s video fits at 24 to 28.
    const QPoint over(int(24 * 17.5), 110);
    // Enter goes before move, as in a real drag. sendEvent delivers at once, so stack objects
    // suffice, and no drop or leave follows, which keeps the shadow on screen.
    QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&canvas, &enter);
    QDragMoveEvent move(over, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&canvas, &move);

    NSTrackMenuView menu;
    auto entry = [](unsigned type, const char* image, const char* title) {
        return std::make_shared<KFTrackMenuModel>(
            KFTrackMenuModel{type, QString::fromLatin1(image), QString::fromUtf8(title)});
    };
    menu.setDataSource({entry(1, "imgTimeLine_PictureInVideo", "添加画中画轨道"), entry(2, "wrords", "添加文字轨道"),
                        entry(3, "imgTimeLine_Effect", "添加特效/滤镜轨道"), entry(4, "imgTimeLine_Overlay", "添加叠附轨道"),
                        entry(5, "music", "添加配乐轨道"), entry(0, "", ""), entry(6, "music", "移除所有空白轨道")});
    menu.showMenuInView(&window, QPointF(60, 38));

    if (!shot.isEmpty()) {
        // The exit code tells a calling script whether the picture was written: 0 if saved, 1 if
        // not, for instance when the folder does not exist.
        QTimer::singleShot(300, [&] {
            const bool ok = window.grab().save(shot);
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
