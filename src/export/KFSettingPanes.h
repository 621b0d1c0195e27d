#pragma once
// The panes of the advanced export settings: the quality row, the video pane
// (encoder, frame rate, picture size, bit rate, with fields of the user's own
// behind "自定义") and the audio pane (encoder, sampling rate, channels, bit
// rate). The panes read the shared settings when made and change only their
// own buttons and fields; the dialog writes the settings on Done.
#include "KFExportParameters.h"
#include "KFLabel.h"

#include <QPushButton>
#include <QStringList>
#include <QWidget>

class KFButton;
class KFExportQualityView;
class KFSettingPopUpMenu;
class OnlyIntegerValueFormatter;

// A button whose title is the value in effect and whose menu lists the choices.
class KFExportPullDownButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KFExportPullDownButton(QWidget* parent = nullptr);
    void removeAllItems();
    void addItemsWithTitles(const QStringList& titles);
    QStringList itemTitles() const;
    QString title() const { return text(); }
    void setTitle(const QString& title) { setText(title); }
    int tag = 0;
    // Chooses the entry with this title as a click would (tests, keyboard).
    bool selectItemWithTitle(const QString& title);

signals:
    void popUpButtonAction(KFExportPullDownButton* button);
};

class KFSettingQualityView : public QWidget
{
    Q_OBJECT
public:
    explicit KFSettingQualityView(QWidget* parent = nullptr);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    KFExportQualityView* qualityView() const { return m_qualityView; }

signals:
    void settingQualitySelectedIndex(KFSettingQualityView* view, int index);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    KFLabel* m_nameLabel;
    KFExportQualityView* m_qualityView;
    int m_selectedIndex = 1;
};

class KFSettingVideoView : public QWidget, public KFLabelDelegate
{
    Q_OBJECT
public:
    explicit KFSettingVideoView(QWidget* parent = nullptr);
    ~KFSettingVideoView() override;

    // The default rate of a quality; shown unless the bit rate is the user's own.
    void setBitRateSting(const QString& rate);

    KFExportPullDownButton *encoderButton, *fpsButton, *resolutionButton, *bitRateButton;
    KFLabel *fpsCustomLabel, *resolutionWCustomLabel, *resolutionXLabel, *resolutionHCustomLabel, *bitRateCustomLabel;
    KFButton* warningButton;
    QWidget* warningValView;
    KFLabel* warningValLabel;
    KFSettingPopUpMenu* popUpMenu;

    void labelMouseDownOutView(KFLabel* label, QMouseEvent* event) override;

    // The most frames a second an export takes.
    static constexpr int kMostFps = 60;
    // A custom frame rate typed above kMostFps that leaving its field brought down to
    // it (0: none), for Done to say so.
    int fpsTypedOverLimit = 0;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initParameterData();
    void popUpButtonAction(KFExportPullDownButton* button);
    void settingPopUpMenuSelectedAtIndex(int index);
    void showResolutionFields(bool show);

    KFLabel *m_nameLabel, *m_encoderLabel, *m_fpsLabel, *m_resolutionLabel, *m_bitRateLabel;
    OnlyIntegerValueFormatter* m_formatter;
    QString m_bitRateString;
};

class KFSettingAudioView : public QWidget
{
    Q_OBJECT
public:
    explicit KFSettingAudioView(QWidget* parent = nullptr);
    KFExportPullDownButton *encoderButton, *samplingButton, *soundButton, *bitRateButton;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    KFLabel *m_nameLabel, *m_encoderLabel, *m_samplingLabel, *m_soundLabel, *m_bitRateLabel;
};
