#pragma once
// The material-library panel of the main window: a column of eight tab rows on the left
// and, beside it, a page per tab (the media page with the bin and two online grids, six
// online grids and the music page). Every catalogue starts loading when the panel is
// created. The main window also uses the panel as the host of the edit views, which it
// lays over the panel's whole area; the panel lays out only its own two children.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "SourceSegmentView.h"

#include <cstdint>

class KFImageView;
class KFLabel;
class SourceLocalView;
class SourceMaterialView;
class SourceMenuItem;
class SourceMenuView;
class SourceMusicTabView;
class SourceTabView;

struct SourceMenuModel {
    QString image;
    QString selectedImage;
    QString title;
    bool isSelected = false;
};

class SourceMenuItemDelegate {
public:
    virtual ~SourceMenuItemDelegate() = default;
    virtual void sourceMenuItemCilcked(SourceMenuItem* row) = 0;
};

// One tab row: picture and title; hovered and selected rows show their "_Down" look.
class SourceMenuItem : public QWidget {
    Q_OBJECT
public:
    // A row too short for the 34-point picture shows it smaller (down to
    // kMinImageSide) with kCompactGaps points above, between and below.
    static constexpr int kMinImageSide = 16;
    static constexpr int kCompactGaps = 6;

    explicit SourceMenuItem(QWidget* parent = nullptr);

    KFImageView* imageView();
    KFLabel* nameField();

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    void setSelectedImage(const QImage& image) { m_selectedImage = image; }
    QImage selectedImage() const { return m_selectedImage.isNull() ? m_image : m_selectedImage; }
    void setHighlightedImage(const QImage& image) { m_highlightedImage = image; }
    QImage highlightedImage() const { return m_highlightedImage.isNull() ? m_image : m_highlightedImage; }
    bool hasHighlightedImage() const { return !m_highlightedImage.isNull(); }
    void setTextString(const QString& text);
    QString textString() const { return m_text; }
    void setTextColor(const QColor& c);
    QColor textColor() const { return m_textColor; }
    void setSelectedTextColor(const QColor& c) { m_selectedTextColor = c; }
    QColor selectedTextColor() const { return m_selectedTextColor.isValid() ? m_selectedTextColor : m_textColor; }
    void setHighlightedTextColor(const QColor& c) { m_highlightedTextColor = c; }
    QColor highlightedTextColor() const { return m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor; }
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    int64_t viewTag = 0;
    void setMDelegate(QObject* owner) { m_delegate = owner; }
    // The colour the background shows now.
    QColor backgroundColor() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void layoutContent();
    KFImageView* m_imageView = nullptr;
    KFLabel* m_nameField = nullptr;
    QImage m_image, m_selectedImage, m_highlightedImage;
    QString m_text;
    QColor m_textColor, m_selectedTextColor, m_highlightedTextColor;
    QColor m_background;
    bool m_selected = false;
    QPointer<QObject> m_delegate;
};

class SourceMenuViewDelegate {
public:
    virtual ~SourceMenuViewDelegate() = default;
    virtual void sourceMenuViewSelectedAtIndex(SourceMenuView* view, int64_t index) = 0;
};

// The tab column: rows of equal height, row 0 at the top, rebuilt for every frame.
class SourceMenuView : public QWidget, public SourceMenuItemDelegate {
    Q_OBJECT
public:
    explicit SourceMenuView(QWidget* parent = nullptr);
    void setDataSourceArray(const QList<SourceMenuModel>& models);
    void setMDelegate(QObject* owner) { m_delegate = owner; }
    int64_t selectIndex() const { return m_selectIndex; }
    QList<SourceMenuItem*> rows() const { return m_rows; }
    void sourceMenuItemCilcked(SourceMenuItem* row) override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setupView();
    int64_t m_selectIndex = 0;
    QList<SourceMenuModel> m_models;
    QList<SourceMenuItem*> m_rows;
    QPointer<QObject> m_delegate;
};

// The media page: a three-way bar over the bin and the openings and backdrops grids.
class SourceVideoTabView : public QWidget, public SourceSegmentViewDelegate {
    Q_OBJECT
public:
    explicit SourceVideoTabView(QWidget* parent = nullptr);
    SourceSegmentView* segmentView() const { return m_segmentView; }
    SourceLocalView* localView() const { return m_localView; }
    SourceMaterialView* openingView() const { return m_openingView; }
    SourceMaterialView* backdropView() const { return m_backdropView; }
    void requestMaterialCategory();
    void loadData() {}
    void sourceSegmentViewClickedAtIndex(SourceSegmentView* bar, int64_t index) override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    SourceSegmentView* m_segmentView = nullptr;
    SourceLocalView* m_localView = nullptr;
    SourceMaterialView* m_openingView = nullptr;
    SourceMaterialView* m_backdropView = nullptr;
};

// The page area: one page per tab.
class SourceTabView : public QWidget {
    Q_OBJECT
public:
    explicit SourceTabView(QWidget* parent = nullptr);
    // Shows page i (0 to 7); any other index hides every page.
    void setSelectIndex(int64_t index);
    QWidget* page(int index) const;
    SourceVideoTabView* videoTabView() const { return m_videoTabView; }
    SourceMaterialView* gridView(int tab) const;  // tabs 1 to 6
    SourceMusicTabView* musicTabView() const { return m_musicTabView; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* m_contentView = nullptr;
    SourceVideoTabView* m_videoTabView = nullptr;
    QList<SourceMaterialView*> m_grids;  // text, effect, transition, filter, overlay, sticker
    SourceMusicTabView* m_musicTabView = nullptr;
};

class SourceMainView : public QWidget, public SourceMenuViewDelegate {
    Q_OBJECT
public:
    explicit SourceMainView(QWidget* parent = nullptr);
    SourceMenuView* menuView() const { return m_menuView; }
    SourceTabView* tabView() const { return m_tabView; }
    void sourceMenuViewSelectedAtIndex(SourceMenuView* view, int64_t index) override;

    static constexpr int kColumnWidth = 90;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    SourceMenuView* m_menuView = nullptr;
    SourceTabView* m_tabView = nullptr;
};
