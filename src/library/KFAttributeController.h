#pragma once
// The media-properties dialog of the bin: probes one file again and shows its name,
// location, duration, size and, by kind, the video and audio facts; OK closes it.
#include <QDialog>
#include <QString>

class KFButton;
class KFLabel;
class KFTrackMaterialModel;

class KFAttributeController : public QWidget {
    Q_OBJECT
public:
    explicit KFAttributeController(const QString& filePath, QWidget* parent = nullptr);

    QString filePath() const { return m_filePath; }
    KFLabel* titleLabel() const { return m_titleLabel; }
    KFButton* okButton() const { return m_okButton; }

    // The value fields, in the dialog's order.
    enum Field {
        Name, Location, Duration, FileSize, VideoEncoder, Resolution, FrameRate, BitRate,
        AudioEncoder, ChannelNum, AudioBitRate, FieldCount
    };
    KFLabel* field(Field f) const { return m_fields[f]; }
    // The text a field shows while the file's kind gives it none.
    static QString placeholderText() { return QStringLiteral("--"); }

    void reloadDataOfAttribute();
    void okButtonAction();
    // The video bit rate shown: the stream's own, else one worked out from the file's
    // size and length, else the placeholder.
    static QString videoBitRateText(const KFTrackMaterialModel& record);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_filePath;
    KFLabel* m_titleLabel = nullptr;
    KFButton* m_okButton = nullptr;
    KFLabel* m_fields[FieldCount] = {};
    KFLabel* m_captions[FieldCount] = {};
};

// The dialog's window: application-modal, centred, movable by its background.
class KFAttributeWindowController : public QDialog {
    Q_OBJECT
public:
    explicit KFAttributeWindowController(const QString& filePath, QWidget* parent = nullptr);
    KFAttributeController* contentViewController() const { return m_content; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    KFAttributeController* m_content = nullptr;
};
