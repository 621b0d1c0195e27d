#pragma once
// One tile of the clip-animation page: an animation's thumbnail and title in the look of
// the blend tiles, a badge while its package is not in the cache and, under the pointer,
// a download hint. A press on a cached tile asks the page to apply it; a press on a
// tile that is not cached downloads and unpacks the package and then asks the same.
// The tile without a package ("无动效") counts as cached.
#include "KFEditBlendView.h"
#include "MaterialModels.h"

class KFEditVideoDynamicItem;

class KFEditVideoDynamicItemDelegate {
public:
    virtual ~KFEditVideoDynamicItemDelegate() = default;
    virtual void dynamicItemClicked(KFEditVideoDynamicItem* tile) = 0;
    // Which editing the page is in: it changes with every clip the page is
    // given. A package that arrives after its editing ended applies nothing.
    virtual quint64 editingSerial() const { return 0; }
};

class KFEditVideoDynamicItem : public KFEditBlendItem {
    Q_OBJECT
public:
    explicit KFEditVideoDynamicItem(QWidget* parent = nullptr);

    // Shows the record: title, selection, cache state (a changed update time drops the
    // cached package) and thumbnail (from the cache, else fetched).
    void setItemModel(const MaterialItemModelPtr& record);
    MaterialItemModelPtr itemModel() const { return m_itemModel; }
    // Draws the selection and copies it to the record.
    void setIsSelected(bool selected);
    // The path of a record's package when it is in the cache and still current (its
    // stored update time is the record's), for a record no tile has shown yet. The
    // cache is only read.
    static void findCachedPackage(const MaterialItemModelPtr& record);
    // Downloads and unpacks the record's package (never applies it).
    void downPackage(const MaterialItemModelPtr& record);

    bool isDowned() const { return m_isDowned; }
    bool isBadgeShown() const { return m_badge; }
    bool isHintShown() const { return m_hint; }
    KFEditVideoDynamicItemDelegate* dynamicDelegate = nullptr;

signals:
    // A download ended; ok when the package is in the cache now.
    void downloadEnded(bool ok);
    // A download failed: the animation's name and why.
    void downloadFailed(const QString& name, const QString& message);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool hasPackage() const { return m_itemModel && !m_itemModel->file_package.isEmpty(); }
    void refreshCacheState();
    void loadThumbnail();
    void press();
    void downPackage(const MaterialItemModelPtr& record, bool applyWhenDone);

    MaterialItemModelPtr m_itemModel;
    bool m_isDowned = false;
    bool m_badge = false;
    bool m_hint = false;
};
