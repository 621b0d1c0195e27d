#pragma once
// The advanced export settings: quality, and for video the encoder, frame
// rate, picture size and bit rate, for audio the encoder, sampling rate,
// channels and bit rate. Done writes the shared settings (values of the user's
// own bounded: frame rate at least 1, bit rate at least 100, sizes 240 to 1920)
// and reports them with the quality; Cancel and the title bar write nothing.
#include "KFExportParameters.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QSize>
#include <QWidget>

class KFButton;
class KFLabel;
class KFSettingAudioView;
class KFSettingQualityView;
class KFSettingVideoView;

class KFSettingViewController : public QWidget
{
    Q_OBJECT
public:
    // What the export dialog hands over before the view is shown.
    KFSettingViewController(int qualityIndex, bool hasVideo, bool hasAudio, QWidget* parent = nullptr);

    // The height the export dialog gives the content: 560 with video, 368
    // without, 177 less without audio.
    static int contentHeight(bool hasVideo, bool hasAudio);

    int qualityIndex() const { return m_qualityIndex; }
    const QStringList& currentBitRateArray() const { return m_currentBitRateArray; }
    // The default video bit rates of each container by quality.
    static QMap<QString, QStringList> defaultBitRates();
    // The sound bit rates the qualities name for the sound formats (high, standard, normal).
    static QMap<QString, QStringList> defaultAudioBitRates();
    // The rates the qualities name for a container: its video rates, or for a sound
    // format its sound rates; empty when they name none.
    static QStringList qualityBitRates(const QString& format);
    // The size the encoder takes nearest to a typed one: each side from 240 to
    // 1920 and even, the shape kept as far as those bounds allow (a side typed
    // empty or below 1 counts as 240).
    static QSize encodableSize(int width, int height);
    // What Done changed in a custom size or frame rate typed, and why (empty when
    // it took them as typed).
    const QString& sizeNotice() const { return m_sizeNotice; }

    KFSettingQualityView* qualityView() const { return m_qualityView; }
    KFSettingVideoView* videoView() const { return m_videoView; }
    KFSettingAudioView* audioView() const { return m_audioView; }
    KFButton* cancelButton() const { return m_cancelButton; }
    KFButton* doneButton() const { return m_doneButton; }

    void doneButtonAction();
    void cancelButtonAction();

signals:
    void doneButtonClicked(KFSettingViewController* controller, KFExportModel& settings, int qualityIndex);
    void finished();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void settingQualitySelectedIndex(int index);
    // A bit rate chosen in a pane: the quality row shows the quality that names it, or none.
    void bitRateChosen();

    KFLabel* m_titleLabel;
    KFSettingQualityView* m_qualityView;
    KFSettingVideoView* m_videoView = nullptr;
    KFSettingAudioView* m_audioView = nullptr;
    KFButton* m_cancelButton;
    KFButton* m_doneButton;
    QStringList m_currentBitRateArray;
    int m_qualityIndex;
    QString m_sizeNotice;
    bool m_hasVideo;
    bool m_hasAudio;
};

// The application-modal window around the settings; closing it by its title
// bar is Cancel.
class KFSettingWindowController : public QDialog
{
    Q_OBJECT
public:
    KFSettingWindowController(int qualityIndex, bool hasVideo, bool hasAudio, QWidget* parent = nullptr);
    KFSettingViewController* contentViewController() const { return m_content; }
    static constexpr int kWidth = 600;

private:
    KFSettingViewController* m_content;
};
