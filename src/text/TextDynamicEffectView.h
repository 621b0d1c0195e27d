#pragma once
// TextDynamicEffectView: the caption animation page of the text panel, a
// scrolling grid of tiles, one per caption animation listed in the bundled
// "Setting.txt" ({"Data": [jpg names], "Name": [titles]}; the index of an
// entry is the engine's animation code). Choosing a tile gives the bound
// layer that animation; a second release on the same tile asks the preview to
// play the layer's clip with its animations
// ("SubtitleChangeMotionInEditNotification", the layer under "subtitleModel").
//
// EffectButton is a tile: it draws its picture and title itself and counts
// releases to tell a second press.

#include "KFSubtitleModels.h"

#include <QAbstractButton>
#include <QImage>
#include <QStringList>
#include <QWidget>

class EffectButton;
class QScrollArea;

class EffectButtonDelegate {
public:
    virtual ~EffectButtonDelegate() = default;
    virtual void effectButtonMouseUp(EffectButton* tile) = 0;
    virtual void effectButtonDoubleClickMouseUp(EffectButton* tile) = 0;
};

class EffectButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EffectButton(QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    void setDoubleClickCount(qint64 n) { m_doubleClickCount = n; }
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);
    void setPicture(const QImage& img) { m_picture = img; update(); }
    QImage picture() const { return m_picture; }
    void setTitle(const QString& t) { m_title = t; update(); }
    QString title() const { return m_title; }

    EffectButtonDelegate* delegate = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    int m_tag = 0;
    qint64 m_doubleClickCount = 0;
    int m_borderWidth = 0;
    QImage m_picture;
    QString m_title;
};

class TextDynamicEffectView : public QWidget, public EffectButtonDelegate {
    Q_OBJECT
public:
    // The list is read from `settingPath` (the bundled one when empty).
    explicit TextDynamicEffectView(QWidget* parent = nullptr, const QString& settingPath = QString());

    QScrollArea* dynamicScrollView() const { return m_scroll; }
    QWidget* effectContentView() const { return m_content; }
    QList<EffectButton*> tiles() const { return m_tiles; }

    KFSubtitleBaseModelPtr subtitleModel() const { return m_subtitleModel; }
    void setSubtitleModel(const KFSubtitleBaseModelPtr& layer);

    void effectButtonMouseUp(EffectButton* tile) override;
    void effectButtonDoubleClickMouseUp(EffectButton* tile) override;
    void postSubtitleChangeMotionInEditNotification(const KFSubtitleBaseModelPtr& layer);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void layoutTiles();
    // Frames the tile as the chosen one, writing nothing.
    void showChosen(EffectButton* tile);

    QScrollArea* m_scroll;
    QWidget* m_content;
    QList<EffectButton*> m_tiles;
    QStringList m_imageArray;
    QStringList m_titleArray;
    KFSubtitleBaseModelPtr m_subtitleModel;
};
