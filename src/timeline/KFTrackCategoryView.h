#pragma once
// The column of track headers left of the tracks: one header per row with
// the row type's icon and, for every row but the main track, a running
// number per type (numbers follow creation, not position). Its rows line up
// with the canvas's (73 px tall rows, 33 px short ones, 2 px apart); it
// scrolls vertically without scroll bars and reports its visible rectangle.
#include "FlippedViews.h"
#include "KFTrackCategoryModel.h"

#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>

class KFImageView;
class KFLabel;
class KFTrackCategoryView;

class KFTrackCategoryViewDelegate {
public:
    virtual ~KFTrackCategoryViewDelegate() = default;
    virtual void trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& visible) = 0;
};

// One header.
class KFTrackCategoryItem : public QWidget {
    Q_OBJECT
public:
    explicit KFTrackCategoryItem(const QRect& frame, QWidget* parent = nullptr);
    KFImageView* imageView() const { return m_imageView; }
    KFLabel* numberLable() const { return m_numberLable; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KFImageView* m_imageView = nullptr;
    KFLabel* m_numberLable = nullptr;
};

class KFTrackCategoryView : public QWidget {
    Q_OBJECT
public:
    using CategoryList = QList<KFTrackCategoryModelPtr>;

    explicit KFTrackCategoryView(QWidget* parent = nullptr);

    KFTrackCategoryViewDelegate* mDelegate() const { return m_delegate; }
    void setMDelegate(KFTrackCategoryViewDelegate* d) { m_delegate = d; }
    QScrollArea* scrollView() const { return m_scrollView; }
    KFFlippedView* contentView() const { return m_contentView; }

    const CategoryList& dataSourceArray() const { return m_dataSourceArray; }
    // Rebuilds every header from the rows (the row models are shared, not copied).
    void setDataSourceArray(const CategoryList& rows);
    // Inserts a row before the first row of a greater type (else at the end).
    void addCategory(const KFTrackCategoryModelPtr& row);
    void addCategory(const KFTrackCategoryModelPtr& row, int index);
    // Headers top to bottom.
    const QList<KFTrackCategoryItem*>& items() const { return m_items; }
    // "视频", "画中画", "文字", "特效/滤镜", "叠附", "配乐"; "" for other types.
    static QString getTrackType(int64_t type);
    // Scrolls to a vertical position (the host follows the canvas with it).
    void scrollToY(int y);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString nextNumber(int64_t type);
    KFTrackCategoryItem* makeItem(const KFTrackCategoryModelPtr& row, double y, const QString& number);

    KFTrackCategoryViewDelegate* m_delegate = nullptr;
    QScrollArea* m_scrollView = nullptr;
    CategoryList m_dataSourceArray;
    KFFlippedView* m_contentView = nullptr;
    QWidget* m_bottomLineView = nullptr;
    QMap<QString, QString> m_categoryNameDic;
    QList<KFTrackCategoryItem*> m_items;
};
