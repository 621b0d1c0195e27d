/*
 * Shows one library record as a tile, fetches its package on a click, and puts it on the timeline
 * by an add button or a drag. setItemModel resets the tile for a record and works out m_isDowned,
 * which decides whether a press selects or downloads and whether the add buttons appear.
 * setMaterialModel then attaches the media details of a file; it has to follow setItemModel, which
 * drops them for a new record. Tiles are reused, so late answers compare the record they were
 * started for with m_itemModel before touching the picture or state. Adding goes out as a
 * notification, dragging as mime data built when the drag starts.
 */
#include "SourceMaterialItem.h"

#include "CatalogueText.h"
#include "Dispatch.h"
#include "FlippedViews.h"
#include "KFPictureCache.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "LibraryResources.h"
#include "MaterialPackage.h"
#include "MaterialThumbnail.h"
#include "NotificationCenter.h"
#include "SourceMaterialType.h"
#include "VEMediaHelper.h"
#include "VEProxyStore.h"
#include "YZButton.h"

#include <QDrag>
#include <QScopedValueRollback>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <cmath>

using library::grey;

namespace {

using library::timeText;

const QColor kBlue(40, 135, 255);
const QRect kThumbFrame(0, 0, 80, 60);

SourceMaterialItem::DragRunner& dragRunner()
{
    // One runner serves every tile. It is returned by reference so that setDragRunner can replace
    // it.
    static SourceMaterialItem::DragRunner runner = [](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); };
    return runner;
}

YZButton* addButton(QWidget* parent, const QString& normal, const QString& hover, const QString& explain)
{
    auto* b = new YZButton(parent);
    // The hover picture goes in as the button's selected image. Buttons start hidden and appear
    // when the pointer is over a tile whose package is present.
    b->setDefaultImage(library::image(normal));
    b->setSelectedImage(library::image(hover));
    b->updateImage();
    b->setExplainString(explain);
    b->setFixedSize(20, 20);
    b->hide();
    return b;
}

} // namespace

void SourceMaterialItem::setDragRunner(DragRunner runner)
{
    // An empty runner restores the normal drag instead of leaving a function that cannot be
    // called.
    dragRunner() = runner ? std::move(runner) : [](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); };
}

SourceMaterialItem::SourceMaterialItem(QWidget* parent)
    : QWidget(parent)
{
    library::initResources();
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_Hover, true);

    m_materialImageView = new UndraggedImageView(this);
    m_materialImageView->setGeometry(kThumbFrame);
    m_materialImageView->setLayerBackgroundColor(grey(25));
    // Lets presses and moves on the picture reach the tile's own mouse handlers.
    m_materialImageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    m_videoImageView = new KFImageView(this);
    m_videoImageView->hide();

    m_nameField = KFLabel::labelWithString(QString(), this);
    m_nameField->setGeometry(0, 62, kWidth, 20);
    m_nameField->setAlignment(Qt::AlignHCenter);
    // A long file name keeps its end (the number and the extension that tell
    // one clip from the next); the whole name is the tile's tip.
    m_nameField->setLineBreakMode(KFTextFieldBase::TruncatingMiddle);
    QFont f = m_nameField->font();
    f.setPixelSize(12);
    m_nameField->setFont(f);
    m_nameField->setTextColor(grey(185));
    m_nameField->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    m_lengthLabel = new QLabel(this);
    m_lengthLabel->setAlignment(Qt::AlignCenter);
    QFont lf = m_lengthLabel->font();
    lf.setPixelSize(10);
    m_lengthLabel->setFont(lf);
    m_lengthLabel->setStyleSheet(QStringLiteral("QLabel{color: white; background: rgba(0,0,0,150); border-radius: 2px;}"));
    m_lengthLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_lengthLabel->hide();

    m_downImageView = new KFImageView(this);
    m_downImageView->setImage(library::image(QStringLiteral("ico_download")));
    // QRect::right() is 79 and bottom() is 59 for this 80 by 60 frame, so the icon sits at (62,
    // 42) and leaves two pixels free at the right and below.
    m_downImageView->setGeometry(kThumbFrame.right() - 17, kThumbFrame.bottom() - 17, 16, 16);
    m_downImageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_downImageView->hide();

    // The frame of a cached or selected tile and the download prompt, over the thumbnail.
    const QRect maskFrame(0, kThumbFrame.y(), kThumbFrame.width() - 1, kThumbFrame.height());
    auto* mask = new KFView(this);
    mask->setGeometry(maskFrame);
    mask->setLayerBackgroundColor(Qt::transparent);
    mask->setLayerBorderWidth(2);
    mask->setLayerBorderColor(kBlue);
    mask->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    mask->hide();
    m_maskView = mask;

    m_notDownView = new KFImageView(this);
    m_notDownView->setGeometry(maskFrame);
    m_notDownView->setImage(library::image(QStringLiteral("ico_xz2")));
    m_notDownView->setLayerBackgroundColor(QColor(0, 0, 0, 77));
    m_notDownView->setLayerBorderWidth(2);
    m_notDownView->setLayerBorderColor(kBlue);
    m_notDownView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_notDownView->hide();

    // What a download is doing or why it failed, over the thumbnail; the whole story in
    // its tip and in the grid's message line.
    m_messageLabel = new QLabel(this);
    m_messageLabel->setGeometry(maskFrame);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    QFont mf = m_messageLabel->font();
    mf.setPixelSize(10);
    m_messageLabel->setFont(mf);
    m_messageLabel->setStyleSheet(QStringLiteral("QLabel{color: rgb(255,214,120); background: rgba(0,0,0,170);}"));
    m_messageLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_messageLabel->hide();

    // The light copy of a heavy bin file being made: how far, and a way to stop it.
    m_proxyLabel = new QLabel(this);
    m_proxyLabel->setGeometry(0, kThumbFrame.y(), kThumbFrame.width() - 1, 14);
    m_proxyLabel->setFont(mf);
    m_proxyLabel->setStyleSheet(QStringLiteral("QLabel{color: white; background: rgba(0,0,0,170);}"));
    m_proxyLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_proxyLabel->hide();
    m_proxyCancel = new QPushButton(QStringLiteral("取消"), this);
    m_proxyCancel->setFont(mf);
    // Under the label's right end, so that the label's figure stays readable.
    m_proxyCancel->setGeometry(kThumbFrame.width() - 31, kThumbFrame.y() + 15, 30, 14);
    m_proxyCancel->setToolTip(QStringLiteral("停止制作轻量副本（预览将播放原文件）"));
    m_proxyCancel->hide();
    // proxySource() is read at the click, so the button stops the copy of the file shown at that
    // time, not of the one shown when the connection was made.
    connect(m_proxyCancel, &QPushButton::clicked, this, [this] { VEProxyStore::shared().cancel(proxySource()); });
    VEProxyStore& proxies = VEProxyStore::shared();
    // The store is shared, and its signals reach every tile. Comparing the source keeps another
    // file's progress off this one.
    connect(&proxies, &VEProxyStore::progressChanged, this, [this](const QString& source, double fraction) {
        if (source == proxySource())
            showProxyProgress(fraction);
    });
    connect(&proxies, &VEProxyStore::ready, this, [this](const QString& source, const QString&) {
        if (source == proxySource())
            showProxyProgress(-1);
    });
    connect(&proxies, &VEProxyStore::ended, this, [this](const QString& source, VEProxyStore::State) {
        if (source == proxySource())
            showProxyProgress(-1);
    });

    m_leftAddButton = addButton(this, QStringLiteral("btnAdd_Normal"), QStringLiteral("btnAdd_Hover"),
                                QStringLiteral("添加主视频"));
    // The pair covers x 14 to 34 and 46 to 66, the single button 30 to 50: both arrangements are
    // centred on x = 40, the middle of the thumbnail.
    m_leftAddButton->move(14, 20);
    m_pipAddButton = addButton(this, QStringLiteral("btnAddPip_Normal"), QStringLiteral("btnAddPip_Hover"),
                               QStringLiteral("添加画中画"));
    m_pipAddButton->move(46, 20);
    m_centerAddButton = addButton(this, QStringLiteral("btnAdd_Normal"), QStringLiteral("btnAdd_Hover"),
                                  QStringLiteral("添加到轨道"));
    m_centerAddButton->move(30, 20);
    // Lets eventFilter see a press on a button before the button does, which is how a drag can
    // begin there.
    for (YZButton* b : {m_leftAddButton, m_pipAddButton, m_centerAddButton})
        b->installEventFilter(this);
    connect(m_leftAddButton, &YZButton::clicked, this, [this] { addButtonAction(); });
    connect(m_centerAddButton, &YZButton::clicked, this, [this] { addButtonAction(); });
    connect(m_pipAddButton, &YZButton::clicked, this, [this] { pipAddButtonAction(); });

    m_isDowned = false;
    // Has to stay at the end: it touches the frame and all three buttons.
    setIsSelected(false);
}

SourceMaterialItem::~SourceMaterialItem() = default;

SourceMaterialItemDelegate* SourceMaterialItem::delegate() const
{
    return library::answering<SourceMaterialItemDelegate>(m_delegate);
}

bool SourceMaterialItem::isLocal() const
{
    return m_itemModel && m_itemModel->materialType() == SourceMaterialTypeLocal;
}

void SourceMaterialItem::setThumbnail(const QImage& image)
{
    // The tile keeps its own copy so that setItemModel can put the picture back when the same
    // record is shown again.
    m_materialImage = image;
    m_materialImageView->setImage(image);
}

void SourceMaterialItem::setIsSelected(bool on)
{
    m_isSelected = on;
    // Hovering uses this same frame, so leaveEvent sets it again from m_isSelected. Selecting
    // shows no buttons, but deselecting removes them.
    m_maskView->setVisible(on);
    if (!on)
        hiddenButton();
}

void SourceMaterialItem::hiddenButton()
{
    m_leftAddButton->hide();
    m_centerAddButton->hide();
    m_pipAddButton->hide();
}

void SourceMaterialItem::showCenterButton(bool pair)
{
    // The two arrangements exclude each other: either the single button or the main and
    // picture-in-picture pair.
    m_centerAddButton->setVisible(!pair);
    m_leftAddButton->setVisible(pair);
    m_pipAddButton->setVisible(pair);
}

bool SourceMaterialItem::judgeShowPIPIcon() const
{
    if (!m_itemModel)
        return false;
    switch (m_itemModel->materialType()) {
    case SourceMaterialTypeLocal: {
        // A local file is judged by the extension in its name, not by its content. One in neither
        // list gets the single add button, as do online types not named below.
        const QString ext = kf::extensionOfPath(m_itemModel->name);
        return kf::extensionInList(ext, kf::KFVideoExtensions) || kf::extensionInList(ext, kf::KFImageExtensions);
    }
    case SourceMaterialTypeOpening:
    case SourceMaterialTypeBackdrop:
    case SourceMaterialTypeSticker:
        return true;
    default:
        return false;
    }
}

// ---- showing a record ------------------------------------------------------------------------

void SourceMaterialItem::setItemModel(const MaterialItemModelPtr& record)
{
    // A grid reloads a tile for a changed mark with the same record: keep its picture.
    const bool sameRecord = record && record == m_itemModel;
    // Must be taken before the picture is cleared further down, since setThumbnail(QImage())
    // empties m_materialImage as well.
    const QImage kept = sameRecord ? m_materialImage : QImage();
    m_itemModel = record;
    m_downImageView->hide();
    m_notDownView->hide();
    showMessage(QString(), QString());
    setThumbnail(QImage());
    m_canDragging = false;
    m_nameField->setStringValue(record ? record->displayName() : QString());
    // Has to come after showMessage, which overwrites the tile's tip with its detail text.
    setToolTip(record ? record->displayName() : QString());
    // Another record makes the old length and light-copy progress wrong. On a reload of the same
    // record they stay.
    if (!sameRecord)
        setMaterialModel(nullptr);
    hiddenButton();
    setIsSelected(record && record->isSelected);
    if (!record) {
        m_isDowned = false;
        return;
    }
    const uint64_t type = record->materialType();
    // These two types have fixed pictures; loadThumbnail returns early for them and leaves the
    // picture alone.
    if (type == SourceMaterialTypeMusic)
        setThumbnail(library::image(QStringLiteral("imgMusic")));
    else if (type == SourceMaterialTypeSoundEffect)
        setThumbnail(library::image(QStringLiteral("imgSoundEffect")));

    if (type == SourceMaterialTypeLocal) {
        // A local file has no package to fetch, so it counts as present from the start and the
        // cache is not consulted.
        m_isDowned = true;
        // A reload for a changed mark ends here, without reading the picture from disk again.
        if (!kept.isNull()) {
            setThumbnail(kept);
        } else if (record->file_thumb.isEmpty()) {
            setThumbnail(library::image(QStringLiteral("imgMusic")));
        } else {
            // Read on the pool: a bin of hundreds of files fills without holding the window.
            const QString path = record->file_thumb;
            dispatch::globalAsync([path] { return KFPictureCache::shared().picture(path); },
                                  [this, record](QImage image) {
                                      // The tile may have been given another record while the
                                      // picture was being read; the late one is then dropped. An
                                      // unreadable picture is replaced by the music image.
                                      if (m_itemModel == record)
                                          setThumbnail(image.isNull() ? library::image(QStringLiteral("imgMusic"))
                                                                      : image);
                                  },
                                  this);
        }
        return;
    }
    // Sets m_isDowned, on which the next lines depend.
    refreshCacheState(record);
    m_downImageView->setVisible(!m_isDowned);
    // The failure text lives in the record, so it returns when the record is shown again, on
    // whichever tile.
    if (!m_isDowned && !record->downloadMessage.isEmpty())
        showMessage(tr("Download failed.\nClick to retry."), record->downloadMessage);
    loadThumbnail(record);
}

void SourceMaterialItem::showMessage(const QString& text, const QString& detail)
{
    m_messageLabel->setText(text);
    m_messageLabel->setToolTip(detail);
    // The label lets the mouse through, so the tip has to be on the tile too. An empty text hides
    // the label.
    setToolTip(detail);
    m_messageLabel->setVisible(!text.isEmpty());
    m_messageLabel->raise();
}

void SourceMaterialItem::refreshCacheState(const MaterialItemModelPtr& record)
{
    KFFileManager& fm = KFFileManager::sharedManager();
    const QString item = record->cacheName();
    const QString category = record->categoryName;
    // Both names are needed to find a package in the cache. A record without a cache name or with
    // an unsafe category stops here, before any file access.
    if (item.isEmpty() || !KFFileManager::isSafeName(category)) {
        m_isDowned = false;  // cannot be cached: shown, never fetched
        return;
    }
    // The update time of a package is kept beside it when it is fetched (MaterialPackage):
    // showing an item writes nothing. A changed time replaces the package: the old one
    // goes at this showing.
    const nlohmann::json kept = fm.readMaterialItem(item, category);
    // A record time of "20" against a kept "10" removes the package, and the existence check below
    // then finds none, so the tile offers a download. With no time on either side nothing is
    // compared or removed.
    if (!record->update_time.isEmpty() && !kept.is_null() && timeText(kept) != record->update_time)
        fm.removeMaterialItem(item, category);
    // Must follow the removal, or a package just deleted would still count as present.
    m_isDowned = fm.isExistMaterialItem(item, category);
    // A package fetched without its time (by the project opener) is taken as the
    // server's current one from now on.
    if (m_isDowned && kept.is_null() && !record->update_time.isEmpty()) {
        // The job gets its own copies of the names and the time, so it does not depend on the tile
        // or the record.
        const std::string time = record->update_time.toStdString();
        dispatch::backgroundAsync([item, category, time] { KFFileManager::sharedManager().saveMaterialItem(item, category, time); });
    }
    // Adding and dragging refuse an empty path, so a package already in the cache needs its path
    // filled in here. A path already set is kept.
    if (m_isDowned && record->materialItemPath.isEmpty())
        record->materialItemPath = fm.getMaterialItemFilePath(item, category, int64_t(record->materialType()));
}

void SourceMaterialItem::loadThumbnail(const MaterialItemModelPtr& record)
{
    const uint64_t type = record->materialType();
    if (type == SourceMaterialTypeMusic || type == SourceMaterialTypeSoundEffect)
        return;
    const QString item = record->cacheName();
    if (!item.isEmpty()) {
        // The picture stored with the package is tried first. A missing or unreadable one gives a
        // null image and leads on to the fetch.
        const QImage cached(KFFileManager::sharedManager().readMaterialItemImage(item, record->categoryName));
        if (!cached.isNull()) {
            setThumbnail(cached);
            return;
        }
    }
    MaterialThumbnail::fetch(record, this, [this, record](const QImage& image) {
        if (m_itemModel != record)
            return;  // the tile shows another record by now
        m_materialImage = image;
        // A null answer is not drawn; what the tile shows stays as it is.
        if (!image.isNull())
            m_materialImageView->setImage(image);
    });
}

// ---- hover -----------------------------------------------------------------------------------

void SourceMaterialItem::enterEvent(QEnterEvent*)
{
    // Showing a button under the pointer makes the application send this tile a fresh
    // enter: answer it once, and give each button its state without hiding it first, so
    // no show or hide of ours starts the round again.
    if (!m_itemModel || m_inEnterEvent)
        return;
    // Resets the flag on leaving the function, whichever way it is left.
    const QScopedValueRollback<bool> entering(m_inEnterEvent, true);
    // The cache is asked again at each enter, because the package may have arrived or gone since
    // the tile was filled.
    if (!isLocal()) {
        const QString item = m_itemModel->cacheName();
        m_isDowned = !item.isEmpty()
                     && KFFileManager::sharedManager().isExistMaterialItem(item, m_itemModel->categoryName);
    }
    // A present package gets the frame, an absent one the large prompt, which stands in for the
    // small corner icon until the pointer leaves.
    m_maskView->setVisible(m_isDowned);
    m_notDownView->setVisible(!m_isDowned);
    m_downImageView->hide();
    const bool pair = judgeShowPIPIcon();
    // With no package all three conditions are false, so no add button can show before there is
    // something to add.
    m_centerAddButton->setVisible(m_isDowned && !pair);
    m_leftAddButton->setVisible(m_isDowned && pair);
    m_pipAddButton->setVisible(m_isDowned && pair);
    m_materialImageView->setLayerBackgroundColor(Qt::black);
}

void SourceMaterialItem::leaveEvent(QEvent*)
{
    hiddenButton();
    m_maskView->hide();
    m_notDownView->hide();
    // Brings the corner icon back for a record whose package is still absent. The frame stays on a
    // selected tile.
    m_downImageView->setVisible(m_itemModel && !m_isDowned);
    m_maskView->setVisible(m_isSelected);
    m_materialImageView->setLayerBackgroundColor(grey(25));
}

// ---- click, download and unpacking -------------------------------------------------------------

void SourceMaterialItem::mousePressEvent(QMouseEvent* e)
{
    // An accepted press does not travel on to the parent widget.
    e->accept();
    if (e->button() == Qt::RightButton) {
        rightMouseDown(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton || !m_itemModel)
        return;
    if (m_isDowned) {
        m_originPoint = e->position();
        if (auto* d = delegate())
            d->sourceMaterialItemCilcked(this);
        // Set after the delegate call, because a reload through setItemModel in between would
        // clear it.
        m_canDragging = true;
    } else {
        downPackage(m_itemModel);
        // The press that starts the download may go on into a drag: its drop waits for the package.
        m_originPoint = e->position();
        // False when no download could be started, so such a press cannot become a drag. A
        // download still running from an earlier press keeps it true.
        m_canDragging = m_isDownloading;
    }
}

void SourceMaterialItem::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    m_canDragging = false;
}

void SourceMaterialItem::downPackage(const MaterialItemModelPtr& record)
{
    if (!record || record->materialType() == SourceMaterialTypeLocal)
        return;
    // Packages of the "effect" category are stored under the fixed name "file", the others under
    // the record's name.
    const QString fileName = record->categoryName == QLatin1String("effect") ? QStringLiteral("file") : record->name;
    // The tile can be destroyed before the download ends; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<SourceMaterialItem> self(this);
    const bool started = MaterialPackage::download(record, fileName, MaterialPackage::Done([self, record](bool ok, const QString& message) {
        if (!self)
            return;
        self->m_isDownloading = false;
        if (ok)
            self->didDownload(record);
        else
            self->didFail(record, message);
    }));
    // When the start is refused, the tile and any earlier failure text stay as they were.
    // Otherwise the old failure is forgotten, so a later showing does not bring it back.
    if (started) {
        m_isDownloading = true;
        record->downloadMessage.clear();
        showMessage(tr("Downloading…"), QString());
    }
}

void SourceMaterialItem::didFail(const MaterialItemModelPtr& record, const QString& message)
{
    // The label is written only if the tile still shows this record, but the signal below goes out
    // in either case, so a failure is not lost when the tile is reused.
    if (m_itemModel == record && !m_isDowned)
        showMessage(tr("Download failed.\nClick to retry."), message);
    emit downloadFailed(record->displayName(), message);
}

void SourceMaterialItem::didDownload(const MaterialItemModelPtr& record)
{
    // A reused tile took its own state in setItemModel, so this record's success must not mark it
    // as present.
    if (m_itemModel != record)
        return;
    showMessage(QString(), QString());
    m_isDowned = true;
    m_maskView->show();
    m_notDownView->hide();
    m_downImageView->hide();
    // A pointer already resting on the tile causes no new enter, so the buttons have to be shown
    // from here.
    if (underMouse())
        showCenterButton(judgeShowPIPIcon());
    emit downloaded();
}

// ---- adding ----------------------------------------------------------------------------------

void SourceMaterialItem::postItemAdd(int optType)
{
    const MaterialItemModelPtr& r = m_itemModel;
    // Without a path there is nothing to place. An online record also needs a cache name.
    if (!r || r->materialItemPath.isEmpty())
        return;
    if (!isLocal() && r->cacheName().isEmpty())
        return;
    // optType is 0 from the plain add buttons and 1 from the picture-in-picture button; together
    // with the record's type it selects the track type.
    const uint64_t t = r->switchMaterialTypeToTrackType(r->materialType(), optType);
    // The tile does not know who places the item: whoever observes this name reads the values by
    // these keys, so keys and value types must stay in step with the observers.
    NotificationCenter::defaultCenter().post(QStringLiteral("sourceItemAdd"), nullptr,
                                             {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(t)},
                                              {QStringLiteral("materialItemName"), r->displayName()},
                                              {QStringLiteral("materialItemPath"), r->materialItemPath},
                                              {QStringLiteral("openingTitle"),
                                               r->materialType() == SourceMaterialTypeTextOpening}});
}

QString SourceMaterialItem::proxySource() const
{
    // Empty for a still image or when no media details are attached, which also means that no
    // light copy is requested.
    return m_materialModel && !m_materialModel->isImage() ? m_materialModel->filePath() : QString();
}

void SourceMaterialItem::showProxyProgress(double fraction)
{
    // A negative fraction is the signal to hide both controls. Percentages are cut, not rounded:
    // 0.426 shows 42%.
    if (fraction < 0) {
        m_proxyLabel->hide();
        m_proxyCancel->hide();
        return;
    }
    m_proxyLabel->setText(QStringLiteral(" 轻量副本 %1%").arg(int(fraction * 100)));
    m_proxyLabel->show();
    m_proxyLabel->raise();
    m_proxyCancel->show();
    m_proxyCancel->raise();
}

void SourceMaterialItem::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    m_materialModel = model;
    // A heavy film in the bin gets its light copy for the preview, made in the background.
    const QString source = proxySource();
    // A non-empty source implies a model, so the pointer is not checked again. A length of 0 means
    // the file could not be measured, and no copy is requested for it.
    if (!source.isEmpty() && model->mediaTotalTime() > 0) {
        VEProxyStore& proxies = VEProxyStore::shared();
        proxies.request(source);
        // Read after the request, so a copy that is already being made shows its progress at once
        // instead of waiting for the next signal.
        const VEProxyStore::State state = proxies.state(source);
        showProxyProgress(state == VEProxyStore::State::Making ? proxies.progress(source) : -1);
    } else {
        showProxyProgress(-1);
    }
    const double seconds = model && !model->isImage() ? model->mediaTotalTime() : 0.0;
    // Written as a negation so that a length that is not a number is hidden too.
    if (!(seconds > 0)) {
        m_lengthLabel->clear();
        m_lengthLabel->hide();
        return;
    }
    // Rounded up, so 0.4 seconds shows 0:01 and not 0:00. 59.2 seconds gives 1:00, and 3725 gives
    // 1:02:05, with the hours part appearing from 3600 on.
    const int64_t whole = int64_t(std::ceil(seconds));
    const QString text = whole >= 3600 ? QStringLiteral("%1:%2:%3")
                                             .arg(whole / 3600)
                                             .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                                             .arg(whole % 60, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    m_lengthLabel->setText(text);
    // The box is as wide as its text plus 6 and is placed from the right: a width of 30 starts at
    // 79 − 30 − 2 = 47, so longer times grow to the left.
    const int w = m_lengthLabel->fontMetrics().horizontalAdvance(text) + 6;
    m_lengthLabel->setGeometry(kThumbFrame.right() - w - 2, kThumbFrame.bottom() - 15, w, 13);
    m_lengthLabel->show();
    m_lengthLabel->raise();
}

QString SourceMaterialItem::lengthText() const
{
    // Asks whether the label is shown within the tile, so the answer is right even while the tile
    // itself is off screen.
    return m_lengthLabel->isVisibleTo(this) ? m_lengthLabel->text() : QString();
}

KFTrackMaterialModelPtr SourceMaterialItem::reprobe(const KFTrackMaterialModelPtr& record, uint64_t type)
{
    // Probing gives a new record, not an update of the old one, so the type has to be set again
    // and callers must go on with the new record.
    KFTrackMaterialModelPtr fresh = VEMediaHelper::getLocalMediaInfo(record->filePath());
    fresh->setMaterialType(type);
    // A record that does not belong to the tile, such as one made for a drag, is just returned.
    // Callers may pass m_materialModel itself by reference, so after setMaterialModel the name
    // record refers to the new one.
    if (m_materialModel == record) {
        setMaterialModel(fresh);
        if (auto* d = delegate())
            d->sourceMaterialItemUpdateLocalJson(this, fresh);
    }
    return fresh;
}

bool SourceMaterialItem::refuseUnreadable(const KFTrackMaterialModelPtr& record, QWidget* parent)
{
    // No record means nothing to judge and is not a refusal. True means the message is already up
    // and the caller should stop.
    if (!record || record->mediaTotalTime() > 0)
        return false;
    showUnreadable(QFileInfo(record->filePath()).fileName(), parent);
    return true;
}

QMessageBox* SourceMaterialItem::showUnreadable(const QString& name, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("添加素材"),
                                tr("“%1” cannot be read (it is damaged or not a media file), so it was not added "
                                   "to the timeline.")
                                    .arg(name),
                                QMessageBox::Ok, parent ? parent->window() : nullptr);
    // The box deletes itself when closed, and open() returns without waiting, so the returned
    // pointer is good only while the box is up.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void SourceMaterialItem::addButtonAction()
{
    const MaterialItemModelPtr& r = m_itemModel;
    if (!r || r->materialItemPath.isEmpty())
        return;
    // With media details attached, the whole media record is posted. Otherwise postItemAdd sends
    // just the name, path and track type.
    if (m_materialModel) {
        const uint64_t t = r->switchMaterialTypeToTrackType(r->materialType(), 0);
        m_materialModel->setMaterialType(t);
        // A length of 0 gets one more probe before the refusal, since the file may have become
        // readable since. The probe replaces m_materialModel, so the next check judges the new
        // result.
        if (m_materialModel->mediaTotalTime() == 0.0)
            reprobe(m_materialModel, t);
        if (refuseUnreadable(m_materialModel, this))
            return;
        NotificationCenter::defaultCenter().post(QStringLiteral("sourceLocalItemAdd"), nullptr,
                                                 {{QStringLiteral("trackMaterialModel"),
                                                   QVariant::fromValue(m_materialModel)}});
        return;
    }
    postItemAdd(0);
}

void SourceMaterialItem::pipAddButtonAction()
{
    // Local media is tested here for being readable, but is then posted by its path like an online
    // item. The probe keeps the type the record already had.
    if (m_materialModel && isLocal()) {
        if (m_materialModel->mediaTotalTime() == 0.0)
            reprobe(m_materialModel, m_materialModel->materialType());
        if (refuseUnreadable(m_materialModel, this))
            return;
    }
    postItemAdd(1);
}

// ---- right click -------------------------------------------------------------------------------

void SourceMaterialItem::rightMouseDown(const QPoint& globalPos)
{
    if (!m_itemModel || !m_isDowned)
        return;
    // The buttons go away before the delegate takes over. The probe also comes first, so the
    // delegate finds a length if the file can give one.
    hiddenButton();
    if (m_materialModel && m_materialModel->mediaTotalTime() == 0.0)
        reprobe(m_materialModel, m_materialModel->materialType());
    if (auto* d = delegate())
        d->sourceMaterialItemRightClicked(this, globalPos);
}

// ---- drag ------------------------------------------------------------------------------------

void SourceMaterialItem::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    // A drag needs a press that armed it and the left button still held. A running download is
    // enough, since the drop can wait for it.
    if (!(m_isDowned || m_isDownloading) || !m_canDragging || !(e->buttons() & Qt::LeftButton))
        return;
    draggingItemView(e->position());
}

// The add buttons sit over the middle of the tile, where users grab it: a press on one
// that moves on drags the tile, as a press anywhere else does, and adds nothing.
bool SourceMaterialItem::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<YZButton*>(watched);
    // Events of objects other than the tile's own buttons pass through unchanged.
    if (!button || button->parentWidget() != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_isDowned && m_itemModel) {
            // Converted to tile coordinates: a press at (5, 5) on the button at (14, 20) becomes
            // (19, 25), which can be compared with later moves. The press still goes on to the
            // button.
            m_originPoint = button->mapTo(this, e->position());
            m_canDragging = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_isDowned || !m_canDragging || !(e->buttons() & Qt::LeftButton))
            break;
        const QPointF p = button->mapTo(this, e->position());
        // Below the drag distance the move goes to the button as usual, so a slightly shaky click
        // still adds the item.
        if (!movedFar(p))
            break;
        button->setDown(false); // its release is no click now
        draggingItemView(p);
        // The move is consumed, so the button cannot take it as a reason to look pressed again.
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_canDragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QMimeData* SourceMaterialItem::dragMimeData()
{
    const MaterialItemModelPtr& r = m_itemModel;
    // nullptr tells draggingItemView to start no drag. The conditions are those of postItemAdd.
    if (!r || r->materialItemPath.isEmpty() || (!isLocal() && r->cacheName().isEmpty()))
        return nullptr;
    const uint64_t t = r->switchMaterialTypeToTrackType(r->materialType(), 0);
    // An item without attached details is probed from its package file. That record serves this
    // drag and is not stored in the tile.
    KFTrackMaterialModelPtr record = m_materialModel ? m_materialModel : VEMediaHelper::getNetworkMediaInfo(r->materialItemPath);
    if (record->mediaTotalTime() == 0.0)
        record = reprobe(record, t);
    // Only local files are refused for having no length; an online item is dragged even if its
    // length is 0.
    if (isLocal() && refuseUnreadable(record, this))
        return nullptr;
    // When the tile has media details, record points to them, so type, name and text mark change
    // there too.
    record->setMaterialType(t);
    const QString name = r->displayName();
    if (!name.isEmpty())
        record->setName(name);
    record->setHasTextVideo(t == KFMaterialTypeText);
    auto* data = new QMimeData;
    // The drop target gets the record as JSON text. The caller owns the returned data and passes
    // it to the drag.
    data->setText(record->toJsonString());
    return data;
}

bool SourceMaterialItem::movedFar(const QPointF& p) const
{
    // Either axis is enough: a move of (10, 0) counts, one of (9, 9) does not.
    return std::abs(p.x() - m_originPoint.x()) >= 10 || std::abs(p.y() - m_originPoint.y()) >= 10;
}

void SourceMaterialItem::draggingItemView(const QPointF& p)
{
    if (!movedFar(p))
        return;
    // Cleared before the data is built, so a refused file brings up its message once per press and
    // not again at each further move.
    m_canDragging = false;  // one press gives at most one drag
    // While the package is still downloading the data carries the tile itself, because there is no
    // file to describe yet.
    QMimeData* data = m_isDowned ? dragMimeData() : m_isDownloading ? new PendingTileMimeData(this) : nullptr;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    const QIcon icon = QFileIconProvider().icon(QFileInfo(m_itemModel->materialItemPath));
    const QPixmap pixmap = icon.pixmap(32, 32);
    drag->setPixmap(pixmap);
    // The picture's lower-left corner sits 16 points left of and below the pointer.
    drag->setHotSpot(QPoint(16, pixmap.height() / std::max(1.0, pixmap.devicePixelRatio()) - 16));
    dragRunner()(drag);
    // Deletion waits for the event loop, so the drag is not destroyed in the middle of the handler
    // that ran it.
    drag->deleteLater();
}

// ---- a drag while the package downloads --------------------------------------------------------

PendingTileMimeData::PendingTileMimeData(SourceMaterialItem* tile)
    : m_tile(tile)
{
    const MaterialItemModelPtr r = tile ? tile->itemModel() : nullptr;
    // The entry is written even without a tile or record, with an empty name, so a drop target can
    // recognise the drag by its format.
    setData(format(), r ? r->displayName().toUtf8() : QByteArray());
}

SourceMaterialItem* PendingTileMimeData::tileOf(const QMimeData* data)
{
    // Data of another class gives nullptr, so ordinary drags can be passed in and the result has
    // to be checked.
    const auto* pending = qobject_cast<const PendingTileMimeData*>(data);
    return pending ? pending->m_tile.data() : nullptr;
}
