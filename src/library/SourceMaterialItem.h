#pragma once
// The tile of every library grid: one record's thumbnail and name, whether its package
// is in the cache, and, under the pointer, one or two add buttons. A click on an online
// record that is not cached downloads (and unpacks) its package; a click on a cached
// tile goes to the grid; the add buttons announce the record to the timeline; dragging
// a cached tile carries the record's timeline item as JSON text. A tile dragged while its
// package downloads carries a PendingTileMimeData: the place it is dropped on waits for
// the download and adds the item then (or says why it cannot).
//
// Cache paths come only from KFFileManager's item methods; a record whose cache name
// would leave its folder is shown but never downloaded or added.
#include "KFTrackMaterialModel.h"
#include "MaterialModels.h"

#include <QImage>
#include <QMimeData>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class KFLabel;
class QDrag;
class QLabel;
class QMessageBox;
class QPushButton;
class SourceMaterialItem;
class UndraggedImageView;
class YZButton;
class KFImageView;

// The data of a drag of a tile whose package is still downloading: the tile (weak), whose
// downloaded() or downloadFailed() the drop target waits for before it adds anything.
// Its only format is format(); it holds the record's name there.
class PendingTileMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit PendingTileMimeData(SourceMaterialItem* tile);
    static QString format() { return QStringLiteral("application/x-reelwright-downloading-item"); }
    // The tile of a drag's data, or null when the data are no such drag's (or the tile is gone).
    static SourceMaterialItem* tileOf(const QMimeData* data);

private:
    QPointer<SourceMaterialItem> m_tile;
};

// Called only when the grid implements it; every method has an empty default.
class SourceMaterialItemDelegate {
public:
    virtual ~SourceMaterialItemDelegate() = default;
    virtual void sourceMaterialItemCilcked(SourceMaterialItem*) {}
    // globalPos: where the context menu should open.
    virtual void sourceMaterialItemRightClicked(SourceMaterialItem*, const QPoint& globalPos) { (void)globalPos; }
    // A bin tile probed its file again; the new record replaces the old one.
    virtual void sourceMaterialItemUpdateLocalJson(SourceMaterialItem*, const KFTrackMaterialModelPtr&) {}
};

class SourceMaterialItem : public QWidget {
    Q_OBJECT
public:
    explicit SourceMaterialItem(QWidget* parent = nullptr);
    ~SourceMaterialItem() override;

    static constexpr int kWidth = 80;
    static constexpr int kHeight = 84;

    // Shows the record (the look and the cache state are set afresh).
    void setItemModel(const MaterialItemModelPtr& record);
    MaterialItemModelPtr itemModel() const { return m_itemModel; }
    // A bin file's item: its length shows over the picture (a picture's has none).
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // The length shown over the picture ("m:ss"), empty when none is.
    QString lengthText() const;
    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    void setViewTag(int64_t tag) { m_viewTag = tag; }
    int64_t viewTag() const { return m_viewTag; }
    void setDelegate(QObject* owner) { m_delegate = owner; }

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool on);
    bool isDowned() const { return m_isDowned; }
    // Whether this tile's package download is running.
    bool isDownloading() const { return m_isDownloading; }

    // Whether the record may go to a picture-in-picture track.
    bool judgeShowPIPIcon() const;
    // YES shows the pair of add buttons and hides the centre one; NO the reverse.
    void showCenterButton(bool pair);
    void hiddenButton();

    void addButtonAction();
    void pipAddButtonAction();
    // A bin file the engine could not read has no length: it would become a
    // clip of length 0 that nobody sees. Answers true, and says so in a
    // message over `parent`, for such a record.
    static bool refuseUnreadable(const KFTrackMaterialModelPtr& record, QWidget* parent);
    // The message that a file named `name` cannot be read and was not added, over `parent`'s window.
    static QMessageBox* showUnreadable(const QString& name, QWidget* parent);
    // Downloads the record's package (nothing for a record that cannot be cached).
    void downPackage(const MaterialItemModelPtr& record);
    // The timeline item a drag of this tile carries, as JSON text (empty when none).
    QMimeData* dragMimeData();

    // The views, for the grids and the tests.
    UndraggedImageView* materialImageView() const { return m_materialImageView; }
    KFImageView* downImageView() const { return m_downImageView; }
    KFLabel* nameField() const { return m_nameField; }
    QWidget* maskView() const { return m_maskView; }
    KFImageView* notDownView() const { return m_notDownView; }
    YZButton* leftAddButton() const { return m_leftAddButton; }
    YZButton* centerAddButton() const { return m_centerAddButton; }
    YZButton* pipAddButton() const { return m_pipAddButton; }
    QImage materialImage() const { return m_materialImage; }
    // The line over the thumbnail while a download runs or after one failed (hidden otherwise).
    QLabel* messageLabel() const { return m_messageLabel; }
    // While the light copy (proxy) of a heavy bin file is made: how far it is, and 取消.
    QLabel* proxyLabel() const { return m_proxyLabel; }
    QPushButton* proxyCancelButton() const { return m_proxyCancel; }

    // How drags are run; tests replace it to read the drag without a drag loop.
    using DragRunner = std::function<void(QDrag*)>;
    static void setDragRunner(DragRunner runner);

signals:
    // The record's package is in the cache now (after a download and any unpacking).
    void downloaded();
    // A download of the record named `name` failed; the message says what went wrong.
    void downloadFailed(const QString& name, const QString& message);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    SourceMaterialItemDelegate* delegate() const;
    bool isLocal() const;
    void setThumbnail(const QImage& image);
    void refreshCacheState(const MaterialItemModelPtr& record);
    void loadThumbnail(const MaterialItemModelPtr& record);
    void didDownload(const MaterialItemModelPtr& record);
    void didFail(const MaterialItemModelPtr& record, const QString& message);
    void showMessage(const QString& text, const QString& detail);
    void rightMouseDown(const QPoint& globalPos);
    bool movedFar(const QPointF& p) const;
    void draggingItemView(const QPointF& p);
    bool eventFilter(QObject* watched, QEvent* event) override;
    KFTrackMaterialModelPtr reprobe(const KFTrackMaterialModelPtr& record, uint64_t type);
    void postItemAdd(int optType);
    // Shows how much of the bin file's proxy is made (fraction < 0: none is being made).
    void showProxyProgress(double fraction);
    QString proxySource() const;

    UndraggedImageView* m_materialImageView = nullptr;
    KFImageView* m_downImageView = nullptr;
    KFImageView* m_videoImageView = nullptr;
    KFLabel* m_nameField = nullptr;
    QWidget* m_maskView = nullptr;
    YZButton* m_leftAddButton = nullptr;
    YZButton* m_centerAddButton = nullptr;
    YZButton* m_pipAddButton = nullptr;
    KFImageView* m_notDownView = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_lengthLabel = nullptr;
    QLabel* m_proxyLabel = nullptr;
    QPushButton* m_proxyCancel = nullptr;
    QImage m_materialImage;
    bool m_isDowned = false;
    bool m_isDownloading = false;
    bool m_canDragging = false;
    bool m_inEnterEvent = false;
    QPointF m_originPoint;
    QPointer<QObject> m_delegate;
    MaterialItemModelPtr m_itemModel;
    KFTrackMaterialModelPtr m_materialModel;
    bool m_isSelected = false;
    int64_t m_viewTag = 0;
};
