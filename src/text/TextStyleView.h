#pragma once
// TextStyleView: the "样式" page of the text panel. It shows and edits the
// look of the text being edited (family, size, colour, bold, italic and
// underline, alignment, opacity, rotation, outline, shadow) and writes to the
// bound template text layer (textModel), announced with
// "SubtitleChangeTextInEditNotification" once per change.
//
// Its colours are edited in one shared, non-modal colour panel.

#include "KFSubtitleModels.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class KFStepper;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QScrollArea;
class YZButton;

// A button that draws a named picture; the name it shows is kept.
class TextImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextImageButton(QWidget* parent = nullptr);
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_imageName;
    int m_tag = 0;
};

// A button that shows a colour, framed by a light border.
class TextColorButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextColorButton(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color = Qt::white;
    int m_tag = 0;
};

class TextStyleView : public QWidget, public ProgressSliderDelegate, public RDTextFieldDelegate {
    Q_OBJECT
public:
    explicit TextStyleView(QWidget* parent = nullptr);
    // The rows' height, 32 points each: the last (the shadow) shows without scrolling
    // in the panel a 1366 x 768 screen leaves.
    static constexpr int kContentHeight = 232;

    KFSubtitleTextModelPtr textModel() const { return m_textModel; }
    void setTextModel(const KFSubtitleTextModelPtr& layer);

    int colorType() const { return m_colorType; }

    // Controls, for the panel's users and tests.
    QComboBox* fontComBox() const { return m_fontComBox; }
    TextColorButton* fontColorBtn() const { return m_fontColorBtn; }
    RDTextField* sizeTextField() const { return m_sizeTextField; }
    KFStepper* sizeStepper() const { return m_sizeStepper; }
    TextImageButton* boldBtn() const { return m_boldBtn; }
    TextImageButton* italicBtn() const { return m_italicBtn; }
    TextImageButton* underlineBtn() const { return m_underlineBtn; }
    // By tag 800 … 805.
    TextImageButton* alignmentButton(int tag) const;
    VideoSlider* alphaSlider() const { return m_alphaSlider; }
    RDTextField* alphaTextField() const { return m_alphaTextField; }
    YZButton* alphaRefreshBtn() const { return m_alphaRefreshBtn; }
    VideoSlider* rotateSlider() const { return m_rotateSlider; }
    RDTextField* rotateTextField() const { return m_rotateTextField; }
    YZButton* rotateRefreshBtn() const { return m_rotateRefreshBtn; }
    KFStepper* strokeStepper() const { return m_strokeStepper; }
    RDTextField* strokeTextField() const { return m_strokeTextField; }
    TextColorButton* strokeColorBtn() const { return m_strokeColorBtn; }
    TextColorButton* shadowColorBtn() const { return m_shadowColorBtn; }
    QCheckBox* shadowBtn() const { return m_shadowBtn; }

    // The shared colour panel (created on first use) and its closing.
    static QColorDialog* sharedColorPanel();
    static void closeColorPanel();
    // A colour chosen in the panel, for the colour `colorType` names.
    void didTextChangeColor(const QColor& colour);

    void postSubtitleChangeTextInEditNotification(const KFSubtitleTextModelPtr& layer);

    // Slider and field reports.
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void notify();
    void fontChosen(int index);
    void sizeStepped();
    void sizeEntered();
    // The size in the field and the layer.
    void storeSize(int v);
    void traitClicked(TextImageButton* button);
    void alignmentClicked(TextImageButton* button);
    void alphaSlid();
    void alphaEntered();
    void rotationSlid();
    void rotationEntered();
    void resetClicked(int tag);
    void strokeStepped();
    void strokeEntered();
    void shadowToggled(bool on);
    void openColorPanel(int type);
    void showTraits(bool bold, bool italic, bool underline);
    // Size, opacity (0–1), rotation, outline and shadow in their controls.
    void showValues(double fontSize, double alpha, double angle, double strokeWidth, const QColor& strokeColour,
                    bool shadow, const QColor& shadowColour);
    void releaseAlignments();
    void pressAlignment(int tag);

    KFSubtitleTextModelPtr m_textModel;
    QStringList m_fontNameArray;
    qint64 m_selectFontNameIndex = 0;
    bool m_isBold = false;
    bool m_isItalic = false;
    bool m_isUnderline = false;
    int m_selectBtnId = 0;
    int m_colorType = 0;
    bool m_showing = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_contentView = nullptr;
    QComboBox* m_fontComBox = nullptr;
    TextColorButton* m_fontColorBtn = nullptr;
    QWidget* m_sizeBgView = nullptr;
    RDTextField* m_sizeTextField = nullptr;
    KFStepper* m_sizeStepper = nullptr;
    TextImageButton* m_boldBtn = nullptr;
    TextImageButton* m_italicBtn = nullptr;
    TextImageButton* m_underlineBtn = nullptr;
    QList<TextImageButton*> m_alignmentBtns;
    VideoSlider* m_alphaSlider = nullptr;
    RDTextField* m_alphaTextField = nullptr;
    YZButton* m_alphaRefreshBtn = nullptr;
    VideoSlider* m_rotateSlider = nullptr;
    RDTextField* m_rotateTextField = nullptr;
    YZButton* m_rotateRefreshBtn = nullptr;
    QWidget* m_strokeBgView = nullptr;
    KFStepper* m_strokeStepper = nullptr;
    RDTextField* m_strokeTextField = nullptr;
    TextColorButton* m_strokeColorBtn = nullptr;
    TextColorButton* m_shadowColorBtn = nullptr;
    QCheckBox* m_shadowBtn = nullptr;
};
