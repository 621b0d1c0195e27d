#pragma once
// The ground of the colour and beauty pages: rows of whole-number settings of a
// clip, each a slider, a number field and a reset button, in a scrolling
// content view. One integer is the slider's value, the field's value, the
// media's value and the engine's argument; 0 is neutral everywhere.
#include "KFEditPage.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QList>
#include <QString>

class KFFlippedView;
class KFLabel;
class QScrollArea;
class YZButton;

class KFValueRowsPage : public KFEditPage, public ProgressSliderDelegate, public RDTextFieldDelegate {
    Q_OBJECT
public:
    struct RowSpec {
        QString title;
        int64_t (VEMedia::*get)() const;
        void (VEMedia::*set)(int64_t);
        int (*engine)(VE_MEDIA, int);
        int minValue;      // the slider's and the field's limits
        int maxValue;
        int fieldTag;
        int resetTag;
    };

    int rowCount() const { return int(m_rows.size()); }
    VideoSlider* slider(int row) const { return m_rows.value(row).slider; }
    RDTextField* field(int row) const { return m_rows.value(row).field; }
    YZButton* resetButton(int row) const { return m_rows.value(row).reset; }
    QScrollArea* scrollView() const { return m_scrollView; }
    KFFlippedView* contentView() const { return m_contentView; }
    VEMediaPtr media() const { return m_media; }

    // Stores the media and shows its values; no engine call.
    void setMedia(const VEMediaPtr& media) override;
    // Every row of the live media whose value differs from the copy's takes
    // the copy's value, and only those rows reach the engine.
    void cancelParameters(const VEMediaPtr& originMedia) override;

    // Every field shows its slider's value.
    void changeValueLabelText();

    // A field's editing ended: its value within the row's limits (empty gives
    // 0), then textfieldValChange.
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

protected:
    // `contentHeight`: the rows' height where the page has room for it (a shorter
    // page closes them up). `resetImage`: the reset buttons' image, drawn from its
    // _Normal and _Down pictures.
    KFValueRowsPage(const QRect& frame, QWidget* parent, const QList<RowSpec>& rows, int contentHeight,
                    const QString& resetImage);

    struct RowControls {
        RowSpec spec;
        KFLabel* label = nullptr;
        VideoSlider* slider = nullptr;
        RDTextField* field = nullptr;
        YZButton* reset = nullptr;
    };
    int rowOfSlider(const VideoSlider* s) const;
    int rowOfField(const RDTextField* f) const;
    int rowOfReset(const YZButton* b) const;
    // The media takes the value and the row's engine setter receives it.
    void applyValue(int row, int value);
    // The reset button shows while the row's value is not 0.
    void showResetFor(int row, int value);
    // Slider and field at 0, the media and the engine at 0, the button hidden.
    void resetRow(int row);
    // The slider, media and engine take the field's value; the preview is
    // refreshed at once.
    void textfieldValChange(RDTextField* field);
    static void refreshPreviewNow();
    // A reset button's click.
    virtual void resetClicked(YZButton* button) = 0;

    QList<RowControls> m_rows;
    VEMediaPtr m_media;

private:
    void layoutRows();
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    int m_contentHeight;  // where there is room
};
