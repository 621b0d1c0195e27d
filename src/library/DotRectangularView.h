#pragma once
// DotRectangularView: the dashed placeholder of the empty media bin, with an add
// picture and a hint; a click asks the owner to import.
//
// SourceLocalTypeFileButton: a button that draws its own title in Verdana 14, blue
// while its tag is the chosen one.
#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class KFLabel;
class KFImageView;

class DotRectangularViewDelegate {
public:
    virtual ~DotRectangularViewDelegate() = default;
    virtual void dotRectangularViewClick() = 0;
};

class DotRectangularView : public QWidget {
    Q_OBJECT
public:
    explicit DotRectangularView(QWidget* parent = nullptr);

    void setMDelegate(QObject* owner) { m_delegate = owner; }
    KFLabel* dotRectangularTitleLabel();
    KFImageView* dotAddImageView();
    // Clips the content to a rounded rectangle of this radius (0: none).
    void setCornerRadius(double r);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void layoutContent();

    QPointer<QObject> m_delegate;
    KFLabel* m_label = nullptr;
    KFImageView* m_image = nullptr;
    double m_radius = 0;
};

class SourceLocalTypeFileButton : public QPushButton {
    Q_OBJECT
public:
    explicit SourceLocalTypeFileButton(QWidget* parent = nullptr);

    QColor backgroundColor;
    QColor titleColor;
    int32_t selectIndex = 0;  // the tag of the chosen button
    int tag = 0;

protected:
    void paintEvent(QPaintEvent*) override;
};
