#pragma once
// The blend and mask pages of picture-in-picture items: a grid of picture
// tiles read from a bundled property list ("BlendSetting", "MaskSetting").
// A click selects a tile, stores the choice in the clip and sends it; reset
// takes the first entry; cancel puts back the copy's choice.
//
// Blend entries are in code order (position n is code n); the first mask
// entry names no mask, so reset clears it. Mask names are the base names of
// PNG files that the composition builder's resourcePath finds.
#include "KFEditPage.h"

#include <QList>
#include <QString>

class KFFlippedView;
class QScrollArea;
class KFEditBlendItem;

struct KFEditBlendModel {
    int64_t type = 0;
    QString imageString;
    QString titleString;
    bool isSelected = false;
};

struct KFEditMaskImageModel {
    QString titleString;
    QString imageString;
    QString maskImageString;
    bool isSelected = false;
};

class KFEditBlendItemDelegate {
public:
    virtual ~KFEditBlendItemDelegate() = default;
    virtual void blendItemCilcked(KFEditBlendItem* item) = 0;
};

// One tile: the picture over its caption, a blue border when selected or
// while the pointer is over it.
class KFEditBlendItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 110;
    static constexpr int kHeight = 114;

    explicit KFEditBlendItem(QWidget* parent = nullptr);

    void setContent(const QString& imageString, const QString& titleString, bool selected);
    // The picture and the title alone (a null picture leaves the box black).
    void setPicture(const QImage& image);
    void setTitle(const QString& title);
    bool isSelected() const { return m_selected; }
    void setIsSelected(bool selected);
    bool isHovered() const { return m_hover; }
    // The picture's box inside the tile.
    static QRectF imageBox();
    int64_t viewTag = 0;
    KFEditBlendItemDelegate* mDelegate = nullptr;
    QString titleString() const { return m_title; }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QImage m_image;
    QString m_title;
    bool m_selected = false;
    bool m_hover = false;
};

// The grid both pages share.
class KFEditTileGridPage : public KFEditPage, public KFEditBlendItemDelegate {
    Q_OBJECT
public:
    int tileCount() const { return int(m_tiles.size()); }
    KFEditBlendItem* tile(int index) const { return m_tiles.value(index); }
    QScrollArea* scrollView() const { return m_scrollView; }
    VEMediaPtr media() const { return m_media; }

protected:
    KFEditTileGridPage(const QRect& frame, QWidget* parent);
    // Makes one tile per entry, in order, and lays them out.
    void buildTiles(int count);
    // Every tile shows its entry again.
    void reloadData();
    virtual void showEntry(KFEditBlendItem* item, int index) = 0;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    VEMediaPtr m_media;
    QList<KFEditBlendItem*> m_tiles;

private:
    void layoutTiles();
    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
};

class KFEditBlendView : public KFEditTileGridPage {
    Q_OBJECT
public:
    explicit KFEditBlendView(const QRect& frame, QWidget* parent = nullptr);

    // The entries of a blend list file (position order); empty when unreadable.
    static QList<KFEditBlendModel> readList(const QString& path);

    void setMedia(const VEMediaPtr& media) override;
    void resetParameters() override;
    void cancelParameters(const VEMediaPtr& originMedia) override;
    void blendItemCilcked(KFEditBlendItem* item) override;

    const QList<KFEditBlendModel>& dataSourceArray() const { return m_data; }

protected:
    void showEntry(KFEditBlendItem* item, int index) override;

private:
    QList<KFEditBlendModel> m_data;
};

class KFEditMaskImageView : public KFEditTileGridPage {
    Q_OBJECT
public:
    explicit KFEditMaskImageView(const QRect& frame, QWidget* parent = nullptr);

    static QList<KFEditMaskImageModel> readList(const QString& path);
    // The path of a mask's PNG, empty when there is none of that name.
    static QString maskPath(const QString& maskImageString);

    void setMedia(const VEMediaPtr& media) override;
    void resetParameters() override;
    void cancelParameters(const VEMediaPtr& originMedia) override;
    void blendItemCilcked(KFEditBlendItem* item) override;

    const QList<KFEditMaskImageModel>& dataSourceArray() const { return m_data; }

protected:
    void showEntry(KFEditBlendItem* item, int index) override;

private:
    // Stores the name in the clip and sends its PNG's path (null when none).
    void applyMask(const QString& name);
    QList<KFEditMaskImageModel> m_data;
};
